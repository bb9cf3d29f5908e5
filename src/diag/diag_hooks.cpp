/*
 * Holds one process-wide set of hooks; DiagShowHelp does nothing until a help hook is installed.
 */
#include "diag_hooks.h"

namespace {
DiagHooks& hooks()
{
    static DiagHooks h;
    return h;
}
} // namespace

void SetDiagHooks(DiagHooks h) { hooks() = std::move(h); }
const DiagHooks& diagHooks() { return hooks(); }

void DiagShowHelp(int helpId)
{
    if (hooks().showHelp)
        hooks().showHelp(helpId);
}
