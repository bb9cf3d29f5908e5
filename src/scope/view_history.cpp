/*
 * Keeps the views the user zoomed away from in a ring of kSlots entries and mirrors them into a
 * popup menu, newest first. head marks the oldest stored view and tail the next free slot, so
 * Count() is their distance modulo kSlots. Push, Pop and Reset each rebuild the menu right away,
 * so it never lags behind the ring.
 */
#include "view_history.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

#include "text_services.h"

void CViewHistory::SetMenu(QMenu* menu, std::function<void(const ScopeView&)> onPick)
{
    menu_ = menu;
    onPick_ = std::move(onPick);
    BuildMenu();
}

void CViewHistory::Reset()
{
    head = tail = 0;
    BuildMenu();
}

// The view always goes into slot tail. When the ring is full, head moves on first, dropping the
// oldest view. For example, with head 0 and tail 19 the view lands in 19, head becomes 1 and tail
// becomes 0, and Count() stays at 19.
void CViewHistory::Push(const ScopeView& view)
{
    ring[std::size_t(tail)] = view;
    if ((tail + 1) % kSlots == head)
        head = (head + 1) % kSlots;
    tail = (tail + 1) % kSlots;
    BuildMenu();
}

ScopeView CViewHistory::Pop()
{
    if (Count() == 0)
        return Empty();
    // Only tail steps back. The slot keeps its view, so it can still be returned after the menu is
    // rebuilt.
    tail = (tail + kSlots - 1) % kSlots;
    BuildMenu();
    return ring[std::size_t(tail)];
}

void CViewHistory::BuildMenu()
{
    // menu_ is a QPointer, so a destroyed menu reads as null and is skipped here.
    if (!menu_)
        return;
    menu_->clear();
    for (int k = 1; k <= Count(); ++k) {
        // k = 1 is the newest view, in slot tail - 1, wrapped past 0.
        const int slot = (tail + kSlots - k) % kSlots;
        const ScopeView v = ring[std::size_t(slot)];
        // Each window names its entries in its own section of the messages.
        QAction* a = menu_->addAction(GetFormMsg(menu_->parent(), 310, QStringLiteral("[%1] Max=%2 Min=%3 start=%4 end=%5"))
                                          .arg(slot).arg(v.max).arg(v.min).arg(v.start).arg(v.end));
        a->setData(QVariantList{v.start, v.end, v.max, v.min});
        // The menu is the connection's context, so the connection ends with the menu. The picked
        // view is rebuilt from the action's data in the order start, end, max, min.
        QObject::connect(a, &QAction::triggered, menu_, [this, a] {
            const QVariantList d = a->data().toList();
            if (onPick_ && d.size() == 4)
                onPick_({d[0].toInt(), d[1].toInt(), d[2].toInt(), d[3].toInt()});
        });
    }
}
