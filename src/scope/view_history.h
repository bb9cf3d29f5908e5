#pragma once

#include <QPointer>
#include <array>
#include <functional>

#include "scope_view.h"

class QMenu;

// The views the user zoomed away from: a ring of 20 ring that keeps at most 19 views, dropping the
// oldest, listed newest first in a popup menu. Each menu entry carries its view as the action's
// data, so a translated or changed caption never changes what the entry restores.
class CViewHistory {
public:
    static constexpr int kSlots = 20;

    void SetMenu(QMenu* menu, std::function<void(const ScopeView&)> onPick);
    void Reset();
    void Push(const ScopeView& view);
    // The newest stored view, removed; an entry with start -1 when the ring is empty.
    ScopeView Pop();
    int Count() const { return (tail + kSlots - head) % kSlots; }
    ScopeView GetEntry(int slot) const { return ring[std::size_t(slot % kSlots)]; }
    void BuildMenu();

    static ScopeView Empty() { return {-1, 0, 0, 0}; }

private:
    std::array<ScopeView, kSlots> ring{};
    int head = 0;
    int tail = 0;
    QPointer<QMenu> menu_;
    std::function<void(const ScopeView&)> onPick_;
};
