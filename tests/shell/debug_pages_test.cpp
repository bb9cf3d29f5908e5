/*
 * Tests that the debug pages' wrapping tab bar keeps every page name whole, visible and apart from
 * the others at several widths, and that its buttons follow the tabs even when a click removes
 * one. The remaining tests check that choosing, translating, putting away and reshowing the pages
 * keep the main form's header in step. tabFor finds a page's tab as the visible button on the tab
 * bar whose text is the page name. expectEveryTabInSight checks each tab against the pages'
 * rectangle, the width of its text and every tab before it. The fixture builds a shown 1000x700
 * main form per test and clears it, and bParaOpen, before the base TearDown.
 */
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "debug_pages.h"
#include "main_form.h"
#include "main_window_services.h"
#include "shell_fixture.h"
#include "wrapping_tab_bar.h"

namespace {

// The pages' tab for page index: the visible button that carries the page's name.
QAbstractButton* tabFor(const TDebugPages& pages, int index)
{
    // Matching on both the text and the tab bar as parent skips hidden leftover buttons and
    // same-named buttons elsewhere; the first match wins.
    for (QAbstractButton* b : pages.findChildren<QAbstractButton*>())
        if (b->isVisible() && b->text() == pages.tabText(index) && b->parentWidget() == pages.tabBar())
            return b;
    return nullptr;
}

// Every page's name is on screen whole, inside the pages' width, and no tab covers another.
void expectEveryTabInSight(const TDebugPages& pages)
{
    std::vector<QRect> shown;
    for (int i = 0; i < pages.count(); ++i) {
        SCOPED_TRACE(pages.tabText(i).toStdString());
        QAbstractButton* tab = tabFor(pages, i);
        ASSERT_NE(tab, nullptr);
        // The rectangle is put in the pages' coordinates so that containment and overlap compare
        // like with like.
        const QRect r(tab->mapTo(&pages, QPoint(0, 0)), tab->size());
        EXPECT_TRUE(pages.rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
        // Strictly wider than the text's advance, so a name that is clipped even by one pixel
        // fails.
        EXPECT_GT(r.width(), tab->fontMetrics().horizontalAdvance(pages.tabText(i)));
        // Each tab is checked against all the tabs recorded before it, so any overlapping pair is
        // caught once.
        for (const QRect& other : shown)
            EXPECT_FALSE(other.intersects(r));
        shown.push_back(r);
    }
}

struct DebugPagesFixture : ShellFixture {
    std::unique_ptr<TMain_F> main;

    void TearDown() override
    {
        // The form goes first, while the base fixture's state still exists.
        main.reset();
        // A test sets bParaOpen to true; clearing it here keeps the next test from inheriting it.
        bParaOpen = false;
        ShellFixture::TearDown();
    }
    TMain_F& make()
    {
        main = std::make_unique<TMain_F>();
        EXPECT_TRUE(main->initialized());
        main->resize(1000, 700);
        main->show();
        return *main;
    }
};

TEST_F(DebugPagesFixture, EveryTabShowsItsWholeNameAtAnyWidth)
{
    TDebugPages pages({});
    pages.show();
    for (int width : {600, 297, 200, 120}) {
        SCOPED_TRACE(width);
        pages.resize(width, 500);
        // Lets the resize and the re-wrap of the tabs happen before anything is measured.
        QCoreApplication::processEvents();
        expectEveryTabInSight(pages);
    }
    // At the panel's width the six names need more than one row, and the pages start below them.
    pages.resize(297, 500);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tabFor(pages, 0) && tabFor(pages, 5));
    EXPECT_GT(tabFor(pages, 5)->y(), tabFor(pages, 0)->y());
    // The current page must start at or below the bottom of the bar's last row.
    EXPECT_GE(pages.currentWidget()->mapTo(&pages, QPoint(0, 0)).y(), pages.tabBar()->geometry().bottom());
}

TEST(WrappingTabBar, ButtonsFollowTheTabsEvenWhenAClickRemovesOne)
{
    TWrappingTabBar bar;
    for (const char* name : {"one", "two", "three"})
        bar.addTab(name);
    bar.resize(300, 60);
    bar.show();
    // Choosing the last tab drops it, from within the click of its own button.
    QObject::connect(&bar, &QTabBar::currentChanged, &bar, [&bar](int index) {
        if (index == 2)
            bar.removeTab(2);
    });
    QTest::mouseClick(bar.tabButtonAt(2), Qt::LeftButton);
    // Flushes deferred deletions, so any button the bar disposed of is really gone before the
    // buttons are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(bar.count(), 2);
    // A removed index yields no button rather than a stale one.
    EXPECT_EQ(bar.tabButtonAt(2), nullptr);
    const QList<QToolButton*> buttons = bar.findChildren<QToolButton*>();
    // Exactly two visible buttons remain, one for each tab that is left.
    EXPECT_EQ(std::count_if(buttons.begin(), buttons.end(), [](QToolButton* b) { return b->isVisible(); }), 2);
    bar.setTabText(0, "first");
    EXPECT_EQ(bar.tabButtonAt(0)->text(), "first");
    EXPECT_EQ(bar.tabButtonAt(bar.currentIndex())->isChecked(), true);
}

TEST_F(DebugPagesFixture, ClickingATabChoosesItsPageAndNamesItInTheHeader)
{
    TMain_F& m = make();
    // The first call shows the pages on the state page, which the header names "Inf".
    m.actDebugInfExecute();
    TDebugPages& pages = *m.PageControlPrj;
    QCoreApplication::processEvents();
    expectEveryTabInSight(pages);
    EXPECT_EQ(m.HeaderControlPrj->section0->text(), "Inf");
    // The order is not sequential, so every click moves to a different page from the one shown.
    for (int i : {5, 0, 4, 3}) {
        SCOPED_TRACE(i);
        QAbstractButton* tab = tabFor(pages, i);
        ASSERT_NE(tab, nullptr);
        QTest::mouseClick(tab, Qt::LeftButton);
        EXPECT_EQ(pages.currentIndex(), i);
        for (int k = 0; k < pages.count(); ++k)
            EXPECT_EQ(tabFor(pages, k)->isChecked(), k == i) << k;
        EXPECT_EQ(m.HeaderControlPrj->section0->text(), pages.tabText(i));
    }
}

TEST_F(DebugPagesFixture, TranslatedPageNamesStayWholeInTheirTabs)
{
    QFile f(dir.filePath("Caption.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Captions with suffix .1 apply when nLangSW is 1, which is set below after the pages are up.
    f.write("[Main_F]\nTabSheet4.Cap.1=Register grid of the drive\nTabSheetMsg.Cap.1=Messages\n");
    f.close();
    ASSERT_TRUE(Init_INI_File());
    TMain_F& m = make();
    m.actDebugInfExecute();
    nLangSW = 1;
    // The captions are reloaded while the pages are already shown, so the long name must re-wrap
    // in place.
    LoadCaptions(&m);
    QCoreApplication::processEvents();
    TDebugPages& pages = *m.PageControlPrj;
    EXPECT_EQ(pages.tabText(5), "Register grid of the drive");
    expectEveryTabInSight(pages);
    // Putting the pages away shows the messages, whose translated caption the header takes.
    m.actDebugInfExecute();
    EXPECT_EQ(m.HeaderControlPrj->section0->text(), "Messages");
}

TEST_F(DebugPagesFixture, PutAwayPagesLeaveTheHeaderNamingTheMessages)
{
    TMain_F& m = make();
    m.actDebugInfExecute();
    EXPECT_EQ(m.HeaderControlPrj->section0->text(), "Inf");
    m.actDebugInfExecute();
    EXPECT_TRUE(m.PanelPrj->isVisible());
    // The memo may become visible only after events run, so the test polls for it instead of
    // checking once.
    EXPECT_TRUE(spinUntil([&] { return m.MemoMSG->isVisible(); }));
    EXPECT_EQ(m.HeaderControlPrj->section0->text(), "Message");
    // Shown again, they open on the state page as before.
    m.actDebugInfExecute();
    EXPECT_EQ(m.PageControlPrj->currentWidget(), m.PageControlPrj->tsInf);
    EXPECT_EQ(m.HeaderControlPrj->section0->text(), "Inf");
}

TEST_F(DebugPagesFixture, ShownPagesTellTheStateOfNowWithoutTheTimer)
{
    TMain_F& m = make();
    TDebugPages& pages = *m.PageControlPrj;
    // The globals are set before the pages show; the checks below prove that showing reads them
    // with Timer1 stopped.
    bOnLine = true;
    bParaOpen = true;
    m.actDebugInfExecute();
    EXPECT_FALSE(pages.CheckBox1->isChecked());
    EXPECT_FALSE(pages.Timer1->isActive());
    EXPECT_EQ(pages.Label4->text(), "ON-Line");
    EXPECT_TRUE(pages.cbPara->isChecked());
    m.actDebugInfExecute();
    // The pages are hidden, the state is changed, and then they are shown again, so the labels
    // must reflect the new values.
    bOnLine = false;
    bParaOpen = false;
    m.actDebugInfExecute();
    EXPECT_EQ(pages.Label4->text(), "OFF-Line");
    EXPECT_FALSE(pages.cbPara->isChecked());
}

} // namespace
