#include "language_switch.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QWidget>

#include "form_activation.h"
#include "main_form.h"
#include "text_services.h"

namespace {

// Top-level windows and the contents of MDI children: the forms of the old toolkit.
bool isForm(const QWidget* w)
{
    // Tool tips and pop-ups are the toolkit's own windows, like the old hint window.
    if (w->windowType() == Qt::ToolTip || w->windowType() == Qt::Popup)
        return false;
    return w->isWindow() || qobject_cast<const QMdiSubWindow*>(w->parentWidget()) != nullptr;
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

// A window behind the active one does not run its activation (that would talk to the drive), but
// the texts it builds itself follow the language at once, as its captions do.
void relabel(QWidget* form)
{
    if (FormActivation* activation = FormActivation::of(form))
        activation->relabel();
}

} // namespace

void ApplyLanguageToForms()
{
    if (Main_F)
        LoadCaptions(Main_F);
    for (QWidget* w : QApplication::allWidgets()) {
        if (w == Main_F || !isForm(w) || !w->isVisible() || qobject_cast<QMdiSubWindow*>(w))
            continue;
        LoadCaptions(w);
        if (isActiveForm(w))
            reactivate(w);
        else
            relabel(w);
    }
    if (Main_F && Main_F->isVisible())
        Main_F->ApplyToolHints();
    // Each window named itself in the status bar as it took its captions; the bar names the
    // window in use, whichever came last.
    if (Main_F) {
        QMdiSubWindow* current = Main_F->mdiArea ? Main_F->mdiArea->currentSubWindow() : nullptr;
        SetStatusText(1, current && current->widget() ? current->widget()->windowTitle() : Main_F->windowTitle());
    }
}
