#include "language_switch.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "form_activation.h"
#include "main_form.h"
#include "text_services.h"
#include "toolkit_language.h"

namespace {

// Top-level windows and the contents of MDI children: the forms of the old toolkit.
bool isForm(const QWidget* w)
{
    // Tool tips and pop-ups are the toolkit's own windows, like the old hint window.
    if (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
        return false;
    return w->isWindow() || qobject_cast<const QMdiSubWindow*>(w->parentWidget()) != nullptr;
}

// A minimised child hides its contents but is still an open window the user comes back to.
bool isOpen(const QWidget* w)
{
    if (const auto* sub = qobject_cast<const QMdiSubWindow*>(w->parentWidget()))
        return sub->isVisible();
    return w->isVisible();
}

bool isActiveForm(QWidget* w)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
        return sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub;
    return w == QApplication::activeWindow();
}

void reactivate(QWidget* form)
{
    if (FormActivation* activation = FormActivation::of(form))
        activation->rerun();
    else if (form->metaObject()->indexOfMethod("FormActivate()") >= 0)
        QMetaObject::invokeMethod(form, "FormActivate", Qt::DirectConnection);
}

// A window the switch does not activate again (behind the active one, minimised, or the one in
// use while a dialog has the focus) does not talk to the drive, but the texts it builds itself
// follow the language at once, as its captions do.
void relabel(QWidget* form)
{
    if (FormActivation* activation = FormActivation::of(form))
        activation->relabel();
}

} // namespace

void ApplyLanguageToForms()
{
    ApplyToolkitLanguage();
    if (Main_F)
        LoadCaptions(Main_F);
    // Taken first: an activation run again may close its window (a drive that no longer answers).
    std::vector<QPointer<QWidget>> forms;
    for (QWidget* w : QApplication::allWidgets())
        if (w != Main_F && isForm(w) && isOpen(w) && !qobject_cast<QMdiSubWindow*>(w))
            forms.emplace_back(w);
    for (const QPointer<QWidget>& w : forms) {
        if (!w || !isOpen(w))
            continue;
        LoadCaptions(w);
        if (isActiveForm(w))
            reactivate(w);
        else
            relabel(w);
    }
    if (Main_F)
        Main_F->Relabel();
    // Each window named itself in the status bar as it took its captions; the bar names the
    // window in use, whichever came last.
    if (Main_F) {
        QMdiSubWindow* current = Main_F->mdiArea ? Main_F->mdiArea->currentSubWindow() : nullptr;
        SetStatusText(1, current && current->widget() ? current->widget()->windowTitle() : Main_F->windowTitle());
    }
}
