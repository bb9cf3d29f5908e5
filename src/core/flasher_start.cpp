/*
 * Turns the single-instance claim into the caller's next step: -1 to go on, or else the exit
 * status, which is 0 after raising the running copy and 1 after reporting a failed claim.
 */
#include "flasher_start.h"

#include <cstdio>

#include "prompter.h"
#include "single_instance.h"

int ClaimFlasherStart(torvel::SingleInstance& instance, const QString& program)
{
    switch (instance.claim()) {
    case torvel::SingleInstance::Claim::First:
        return -1;
    case torvel::SingleInstance::Claim::Raised:
        return 0;
    case torvel::SingleInstance::Claim::Failed:
        break;
    }
    // Ending in silence would look like a start that never happened.
    const QString text = program + QStringLiteral(" cannot start: ") + instance.failure();
    std::fprintf(stderr, "%s\n", qPrintable(text));
    prompter().error(nullptr, text, program);
    return 1;
}
