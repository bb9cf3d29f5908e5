// The digital I/O window and the status monitor open over a drive that stops answering (the port
// stays open, no reply comes) or whose port goes away: the program keeps answering the user, each
// failure shows once with its own text, and the status bar says when the link is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "dio_form.h"
#include "guarded_text.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "mon_state_form.h"
#include "mon_value_text.h"
#include "program_fixture.h"
#include "scope_form.h"

namespace {

using torvel::sim::DriveFault;

struct SilentDrive : ProgramFixture {
    QPointer<TMonState_F> mon;
    QPointer<TDIO_F> dio;

    // The monitor polling behind the I/O window, which polls as the window in use.
    void openBoth()
    {
        mon = open<TMonState_F>("muMon", ChildKind::Mon);
        ASSERT_FALSE(mon.isNull());
        ASSERT_TRUE(SpinUntil([&] { return mon->ValueField(0)->text() != kMonNoValue; }, 5000));
        dio = open<TDIO_F>("muDIO", ChildKind::DIO);
        ASSERT_FALSE(dio.isNull());
        const auto seen = drive.requestsSeen();
        ASSERT_TRUE(SpinUntil([&] { return drive.requestsSeen() > seen + 6; }, 3000));
        ASSERT_TRUE(prompts.shown.empty()) << shownTexts();
    }
    QString dioState(const char* name) { return dio->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
    // The longest time the event loop left a 20 ms timer waiting over ms of real time.
    static int longestStall(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 worst = 0;
        QTimer ping;
        QObject::connect(&ping, &QTimer::timeout, [&] {
            worst = std::max(worst, clock.elapsed() - last);
            last = clock.elapsed();
        });
        ping.start(20);
        SpinFor(ms);
        return int(std::max(worst, clock.elapsed() - last));
    }
    void click(QPushButton* b)
    {
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(b, &e);
        }
    }
};

TEST_F(SilentDrive, TheProgramKeepsAnsweringAndEachFailureShowsOnce)
{
    openBoth();
    drive.injectFault(DriveFault::Silence, 0, -1);
    ASSERT_TRUE(SpinUntil([&] { return dioState("stDI1") == "-=====-"; }, 10000));
    ASSERT_TRUE(SpinUntil([&] { return !MonThd->isBusy(); }, 10000)) << "the monitor keeps knocking at a silent drive";
    EXPECT_LT(longestStall(1500), 300);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    // The failed item says why, in the link's own words.
    bool explained = false;
    for (int i = 0; i < mon->ItemCount(); ++i)
        explained = explained || (mon->ValueField(i)->text() == kMonFailed && !mon->ValueField(i)->toolTip().isEmpty());
    EXPECT_TRUE(explained);

    // One jog click, one box.
    click(dio->findChild<QPushButton*>(QStringLiteral("bbJogP")));
    SpinFor(600);
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();

    // The drive answers again: picking the windows brings their values back.
    drive.clearFaults();
    pick(mon);
    EXPECT_TRUE(SpinUntil([&] { return MonThd->isBusy(); }, 3000));
    pick(dio);
    EXPECT_TRUE(SpinUntil([&] { return dioState("stDI1") == "Off"; }, 3000));
}

TEST_F(SilentDrive, AClickInTheMonitorStartsItAgain)
{
    openBoth();
    pick(mon);
    drive.injectFault(DriveFault::Silence, 0, 1);
    ASSERT_TRUE(SpinUntil([&] { return !MonThd->isBusy(); }, 10000));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), mon->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(mon, &press);
    EXPECT_TRUE(SpinUntil([&] { return MonThd->isBusy(); }, 3000));
}

TEST_F(SilentDrive, ALostPortTakesTheProgramOffLine)
{
    openBoth();
    drive.unplug();
    EXPECT_TRUE(SpinUntil([&] { return !bOnLine; }, 10000));
    EXPECT_TRUE(SpinUntil([&] { return main->statusPanels[3]->text() == "OFF Line"; }, 3000));
}

TEST_F(SilentDrive, AClosedWindowsCaptionLeavesTheStatusBar)
{
    auto* scope = open<TScope_F>("muScope", ChildKind::Scope);
    ASSERT_NE(scope, nullptr);
    const QString caption = scope->windowTitle();
    ASSERT_EQ(main->statusPanels[1]->text(), caption);
    closeWindow(scope);
    EXPECT_NE(main->statusPanels[1]->text(), caption);
}

TEST(FailureText, EachThreadReadsItsOwnLastText)
{
    GuardedText text;
    text = QStringLiteral("the window's read failed");
    std::thread other([&] { text = QStringLiteral("the worker's lock was refused"); });
    other.join();
    EXPECT_EQ(text.get(), "the worker's lock was refused");
    EXPECT_EQ(text.own(), "the window's read failed");
}

} // namespace

namespace {

using MonitorWindow = ProgramFixture;

TEST_F(MonitorWindow, HelpShowsWholeAtTheOpeningSize)
{
    auto* mon = open<TMonState_F>("muMon", ChildKind::Mon);
    ASSERT_NE(mon, nullptr);
    auto* help = mon->findChild<QPushButton*>(QStringLiteral("BitBtn1"));
    ASSERT_NE(help, nullptr);
    auto* scroll = mon->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // Every pixel of the button lies in the part of the page the window shows as it opens.
    ASSERT_EQ(scroll->verticalScrollBar()->value(), 0);
    const QRect onPage = help->geometry();
    EXPECT_LE(onPage.bottom(), scroll->viewport()->height() - 1) << "cut at the bottom of the window";
    EXPECT_GE(help->width(), help->sizeHint().width());
    EXPECT_LE(onPage.right(), scroll->viewport()->width() - 1) << "cut on the right";
    EXPECT_LE(onPage.right(), help->parentWidget()->width() - 1);
    EXPECT_LE(onPage.bottom(), help->parentWidget()->height() - 1) << "cut at the bottom";
}

} // namespace
