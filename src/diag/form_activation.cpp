/*
 * Runs a window's activation step from its QMdiSubWindow's aboutToActivate, or from its Show event
 * when it has no such parent. A ParentChange re-checks the parent, so a window later put into an
 * MDI area switches over.
 */
#include "form_activation.h"

#include <QEvent>
#include <QMdiSubWindow>
#include <QWidget>

FormActivation::FormActivation(QWidget* form, std::function<void()> step)
    : QObject(form), form_(form), step_(std::move(step))
{
    form->installEventFilter(this);
    attach();
}

void FormActivation::attach()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(form_->parentWidget());
    // inMdi_ keeps a single connection: once attached, a later ParentChange never connects again
    // and Show no longer runs the step.
    if (!sub || inMdi_)
        return;
    inMdi_ = true;
    // Queued: the drive conversation and any box it shows run after the activation is complete.
    connect(sub, &QMdiSubWindow::aboutToActivate, this, [this] { step_(); }, Qt::QueuedConnection);
}

bool FormActivation::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == form_) {
        if (e->type() == QEvent::ParentChange)
            attach();
        else if (e->type() == QEvent::Show && !inMdi_ && !form_->isMinimized())
            step_();
    }
    return QObject::eventFilter(watched, e);
}
