#include "form_activation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWidget>

#include "main_window_services.h"
#include "prompter.h"

namespace {

// How often a close that waits looks whether the user is done with the box.
constexpr int kCloseRetryMs = 25;

} // namespace

FormActivation::FormActivation(QWidget* form, std::function<void()> activate, std::function<void()> deactivate)
    : QObject(form), form_(form), activate_(std::move(activate)), deactivate_(std::move(deactivate))
{
    setObjectName(QStringLiteral("FormActivation"));
    form->installEventFilter(this);
    attach();
}

FormActivation* FormActivation::of(const QWidget* form)
{
    return form ? form->findChild<FormActivation*>(QStringLiteral("FormActivation"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void FormActivation::rerun()
{
    // A window that does nothing on activation still builds its own texts again.
    if (activate_)
        activate_();
    else
        relabel();
}

void FormActivation::relabel()
{
    if (relabel_)
        relabel_();
}

bool FormActivation::shown() const
{
    // A closed window is hidden before it is deleted; a refused close leaves it on screen.
    return sub_ ? !sub_->isHidden() : !form_->isHidden();
}

void FormActivation::attach()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(form_->parentWidget());
    if (!sub || sub == sub_)
        return;
    sub_ = sub;
    sub->installEventFilter(this);
    // The frame raises this signal only when the sub-window changes from inactive to active; the
    // area's own signal then tells which child took over.
    connect(sub, &QMdiSubWindow::aboutToActivate, this, [this] {
        if (!areaConnected_ && sub_ && sub_->mdiArea()) {
            areaConnected_ = true;
            connect(sub_->mdiArea(), &QMdiArea::subWindowActivated, this, &FormActivation::onAreaActivated);
        }
        if (active_)
            return;
        active_ = true;
        // The child the user leaves lets go first: what it gives back (a forced output, a forced
        // servo-on) reaches the drive before this one's first exchange. Both run in one queued step,
        // so that a box the first shows does not let the second run inside it.
        QPointer<FormActivation> left = activeSibling();
        if (left)
            left->active_ = false;
        QPointer<FormActivation> self = this;
        QTimer::singleShot(0, qApp, [left, self] {
            if (left && left->deactivate_ && left->shown())
                left->deactivate_();
            if (self && self->activate_ && self->shown())
                self->activate_();
        });
    });
}

FormActivation* FormActivation::activeSibling() const
{
    QMdiArea* area = sub_ ? sub_->mdiArea() : nullptr;
    if (!area)
        return nullptr;
    for (QMdiSubWindow* other : area->subWindowList()) {
        FormActivation* steps = other != sub_ ? FormActivation::of(other->widget()) : nullptr;
        if (steps && steps->active_)
            return steps;
    }
    return nullptr;
}

void FormActivation::onAreaActivated(QMdiSubWindow* now)
{
    // No active child: the program lost the focus (a message box, another program) or every child
    // is minimised. The window is still the one the user works in.
    if (!now || now == sub_ || !active_)
        return;
    active_ = false;
    runQueued(deactivate_);
}

void FormActivation::runQueued(const std::function<void()>& step)
{
    if (!step)
        return;
    QTimer::singleShot(0, this, [this, &step] {
        if (shown())
            step();
    });
}

void FormActivation::closeWhenAnswered()
{
    if (!closeLater_) {
        closeLater_ = new QTimer(this);
        closeLater_->setInterval(kCloseRetryMs);
        connect(closeLater_, &QTimer::timeout, this, [this] {
            if (InBoxOrMenu() && !bProgramEnding)
                return;
            closeLater_->stop();
            // At the program's end the main window closes its children itself, in its own order.
            if (bProgramEnding)
                return;
            if (sub_)
                sub_->close();
            else
                form_->close();
        });
    }
    closeLater_->start();
}

bool FormActivation::closeWaiting() const { return closeLater_ && closeLater_->isActive(); }

bool FormActivation::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Close && (sub_ ? watched == sub_ : watched == form_) && InBoxOrMenu() &&
        !bProgramEnding) {
        e->ignore();
        closeWhenAnswered();
        return true;
    }
    if (watched == form_) {
        if (e->type() == QEvent::ParentChange)
            attach();
        else if (e->type() == QEvent::Show && !sub_ && !form_->isMinimized()) {
            active_ = true;
            if (activate_)
                activate_();
        }
    }
    return QObject::eventFilter(watched, e);
}

namespace {

QMdiArea* frameOf(QWidget* asking)
{
    for (QWidget* top : {asking ? asking->window() : nullptr, QApplication::activeWindow()})
        if (auto* area = top ? top->findChild<QMdiArea*>() : nullptr)
            return area;
    return nullptr;
}

QMdiSubWindow* childHolding(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            return sub;
    return nullptr;
}

} // namespace

ChildKeptInUse::ChildKeptInUse(QWidget* asking)
{
    if (QMdiArea* area = frameOf(asking))
        inUse_ = area->currentSubWindow();
    // Before the box takes the focus: the frame may have it back before the box's loop ends.
    keep();
}

ChildKeptInUse::~ChildKeptInUse() { keep(); }

void ChildKeptInUse::keep() const
{
    QMdiSubWindow* sub = inUse_;
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    // Closed meanwhile, or another child was brought forward on purpose: nothing to keep.
    if (!area || sub->isHidden() || area->currentSubWindow() != sub)
        return;
    // A control still able to take the focus back, in this child or outside every child, keeps it.
    QWidget* last = sub->window()->focusWidget();
    if (last && last->isEnabled() && last->isVisible()) {
        const QMdiSubWindow* holder = childHolding(last);
        if (!holder || holder == sub)
            return;
    }
    // Taken now if the frame has the focus, otherwise when it has it back; the child gives it on to
    // its own control.
    sub->setFocus(Qt::OtherFocusReason);
}
