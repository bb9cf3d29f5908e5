/*
 * Checks the view history: Pop returns views newest first and a start of -1 once empty, at most 19
 * views are kept, and the attached menu lists them newest first and hands an entry's stored view
 * to the callback whatever its caption reads.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "view_history.h"

TEST(ViewHistory, PopReturnsViewsNewestFirstThenEmpty)
{
    CViewHistory h;
    h.Push({0, 100, 10, -10});
    h.Push({5, 50, 5, -5});
    EXPECT_EQ(h.Pop(), (ScopeView{5, 50, 5, -5}));
    EXPECT_EQ(h.Pop(), (ScopeView{0, 100, 10, -10}));
    EXPECT_EQ(h.Pop().start, -1);
    EXPECT_EQ(h.Count(), 0);
}

TEST(ViewHistory, KeepsTheLast19AndListsThemNewestFirst)
{
    QMenu menu;
    CViewHistory h;
    ScopeView picked{};
    h.SetMenu(&menu, [&](const ScopeView& v) { picked = v; });
    // 25 pushes keep only the last 19, i = 6..24, so the first menu item is view 24.
    for (int i = 0; i < 25; ++i)
        h.Push({i, i + 100, 1000 + i, -i});
    EXPECT_EQ(h.Count(), 19);
    const QList<QAction*> items = menu.actions();
    ASSERT_EQ(items.size(), 19);
    EXPECT_TRUE(items.first()->text().endsWith("Max=1024 Min=-24 start=24 end=124"));
    EXPECT_TRUE(items.last()->text().endsWith("start=6 end=106"));
    // The entry restores its view whatever its caption says.
    items[2]->setText(QStringLiteral("translated"));
    items[2]->trigger();
    EXPECT_EQ(picked, (ScopeView{22, 122, 1022, -22}));
    EXPECT_EQ(h.Count(), 19);  // picking only reads
    h.Reset();
    EXPECT_TRUE(menu.actions().isEmpty());
}
