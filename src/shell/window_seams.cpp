/*
 * Keeps the seam functions and the hidden-dialog registry in function-local statics, so both exist
 * on first use. Dialogs are held through QPointer, so a deleted dialog reads back as nullptr.
 */
#include "window_seams.h"

#include <QDialog>
#include <QPointer>
#include <map>

namespace {

WindowSeams& seams()
{
    static WindowSeams s;
    return s;
}

std::map<DialogKind, QPointer<QDialog>>& dialogs()
{
    static std::map<DialogKind, QPointer<QDialog>> d;
    return d;
}

} // namespace

void SetWindowSeams(WindowSeams s) { seams() = std::move(s); }

const WindowSeams& windowSeams() { return seams(); }

QDialog* HiddenDialog(DialogKind kind)
{
    auto it = dialogs().find(kind);
    return it == dialogs().end() ? nullptr : it->second.data();
}

// operator[] adds the kind or replaces its dialog; nullptr clears it.
void SetHiddenDialog(DialogKind kind, QDialog* dialog) { dialogs()[kind] = dialog; }
