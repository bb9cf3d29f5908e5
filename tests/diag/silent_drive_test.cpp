// The digital I/O window and the status monitor open over a drive that stops answering (the port
// stays open, no reply comes, as when the drive's process is stopped and later continued) or whose
// port goes away: the program keeps answering the user, each failure shows once with its own text,
// both windows keep asking at a slower pace and come back by themselves, and what the drive took
// late of the user's failed writes is undone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "alarm_form.h"
#include "dio_clicks.h"
#include "dio_form.h"
#include "drive_releases.h"
#include "event_loop_gaps.h"
#include "guarded_text.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "mon_state_form.h"
#include "mon_value_text.h"
#include "program_fixture.h"
#include "scope_form.h"
#include "setting_form.h"
#include "torvel_comm.h"
#include "user_wait.h"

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
        // The I/O window has shown a poll: its output buttons, down until then, show the drive's
        // forcing.
        ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() > 0; }, 3000));
        ASSERT_TRUE(SpinUntil([&] { return !dioChild<QPushButton>("sbDO1")->isChecked(); }, 3000));
        ASSERT_TRUE(prompts.shown.empty()) << shownTexts();
    }
    template <class T> T* dioChild(const char* name) { return dio->findChild<T*>(QString::fromLatin1(name)); }
    // The I/O window opened from the menu, once it has shown a poll.
    void openDio()
    {
        dio = open<TDIO_F>("muDIO", ChildKind::DIO);
        ASSERT_FALSE(dio.isNull());
        ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() > 0; }, 3000));
    }
    // DO1 forced, then the drive loses every request until the I/O window shows its poll failed.
    void forceDo1ThenGoDeaf()
    {
        ClickDio(dioChild<QPushButton>("sbDO1"));
        ASSERT_EQ(reg(0x0406), 1);
        drive.setDeaf(true);
        ASSERT_TRUE(SpinUntil([&] { return dioState("stDI1") == "-=====-"; }, 5000));
    }
    QString dioState(const char* name) { return dioChild<QLabel>(name)->text(); }
    bool dioLive() { return dioState("stDI1") == "Off" || dioState("stDI1") == "ON"; }
    // Value fields that show a value read from the drive.
    int monFresh()
    {
        int n = 0;
        for (int i = 0; i < mon->ItemCount(); ++i)
            n += mon->ValueField(i)->text() != kMonFailed && mon->ValueField(i)->text() != kMonNoValue;
        return n;
    }
    std::uint16_t reg(std::uint16_t a) { return drive.image().read(a); }
    // The longest time the event loop left a 20 ms timer waiting over ms of real time.
    static int longestStall(int ms)
    {
        EventLoopGaps gaps(20);
        SpinFor(ms);
        return gaps.longestMs();
    }
    // The event loop's longest gap and the share of the time it was kept from turning (beyond a
    // 10 ms timer's own period), over ms of real time while the user does nothing.
    struct LoopFigures {
        int longestMs;
        double blockedShare;
    };
    static LoopFigures loopFigures(int ms)
    {
        EventLoopGaps gaps;
        SpinFor(ms);
        return {gaps.longestMs(), gaps.blockedShare()};
    }
    // How long the handling of one user action kept the program from answering.
    template <class F> static int timed(F action)
    {
        QElapsedTimer t;
        t.start();
        action();
        return int(t.elapsed());
    }
    static void mouse(QPushButton* b, QEvent::Type type)
    {
        QMouseEvent e(type, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(b, &e);
    }
    // Index of the last request that matches, -1 when none does.
    template <class P> static int lastOf(const std::vector<SeenRequest>& seen, P match)
    {
        for (int i = int(seen.size()) - 1; i >= 0; --i)
            if (match(seen[std::size_t(i)]))
                return i;
        return -1;
    }
};

TEST_F(SilentDrive, BothWindowsKeepAskingAndComeBackByThemselves)
{
    openBoth();
    QElapsedTimer silent;
    silent.start();
    drive.hold(true);
    ASSERT_TRUE(SpinUntil([&] { return dioState("stDI1") == "-=====-"; }, 15000));
    // No value of the monitor looks live while the drive says nothing.
    ASSERT_TRUE(SpinUntil([&] { return monFresh() == 0; }, 15000)) << monFresh() << " values look live";
    bool explained = true;
    for (int i = 0; i < mon->ItemCount(); ++i)
        explained = explained && !mon->ValueField(i)->toolTip().isEmpty();
    EXPECT_TRUE(explained) << "a failed value does not say why";
    EXPECT_TRUE(dioChild<QTimer>("tmr1")->isActive());
    EXPECT_TRUE(MonThd->isBusy());
    // How long the program leaves the user waiting over a silent drive is a figure, not a limit:
    // every request gets the drive's whole wait, and a late reply is let pass before the next.
    std::printf("[ figure ] longest event-loop stall over a silent drive: %d ms\n", longestStall(2000));
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();

    // Each click gets its answer: the failure in one box at most, the control as before.
    auto* do1 = dioChild<QPushButton>("sbDO1");
    auto* servo = dioChild<QCheckBox>("ckForceSvOn");
    auto* jog = dioChild<QPushButton>("bbJogP");
    std::printf("[ figure ] click on DO1 over a silent drive: %d ms\n", timed([&] { do1->click(); }));
    std::printf("[ figure ] click on Forced Srv ON: %d ms\n", timed([&] { servo->click(); }));
    std::printf("[ figure ] jog press: %d ms\n", timed([&] { mouse(jog, QEvent::MouseButtonPress); }));
    std::printf("[ figure ] jog release: %d ms\n", timed([&] { mouse(jog, QEvent::MouseButtonRelease); }));
    SpinUntil([&] { return prompts.shown.size() >= 3; }, 1000);  // a click's box follows its click
    EXPECT_EQ(prompts.shown.size(), 3u) << shownTexts();  // DO1's, the servo's and the jog's
    EXPECT_FALSE(do1->isChecked());
    EXPECT_FALSE(servo->isChecked());

    // Silent for 3 s, then the drive takes what waited on the line.
    ASSERT_TRUE(SpinUntil([&] { return silent.elapsed() >= 3000; }, 6000));
    QElapsedTimer back;
    back.start();
    drive.hold(false);
    EXPECT_TRUE(SpinUntil([&] { return dioLive() && monFresh() > 0; }, 4000))
        << dioState("stDI1").toStdString() << ", " << monFresh() << " values live";
    std::printf("[ figure ] both windows live again %lld ms after the drive answers\n",
                static_cast<long long>(back.elapsed()));
    // The jog the drive took late is stopped; the forcings it took late are what the window shows,
    // and nothing the user saw fail is written again.
    EXPECT_TRUE(SpinUntil([&] { return !dio->jogging() && drive.tuningIo().motorSpeed() == 0; }, 3000));
    EXPECT_TRUE(SpinUntil([&] { return servo->isChecked() == (reg(0x021E) == 1) && do1->isChecked() == (reg(0x0406) == 1); }, 3000))
        << "the drive holds P2-30 = " << reg(0x021E) << ", P4-06 = " << reg(0x0406);
    // After the silence a click asks who answers before it writes, so over the silent drive the
    // clicks wrote nothing. A jog speed that did reach the drive is stopped after it.
    const auto seen = requests();
    if (const int speed = lastOf(seen, [](const SeenRequest& r) { return r.isWrite(0x0405, 100); }); speed >= 0)
        EXPECT_LT(speed, lastOf(seen, [](const SeenRequest& r) { return r.isWrite(0x0405, 5000); }));
    EXPECT_EQ(lastOf(seen, [](const SeenRequest& r) { return r.isWrite(0x021E, 0); }), -1);
    EXPECT_EQ(lastOf(seen, [](const SeenRequest& r) { return r.isWrite(0x0406, 0); }), -1);
    EXPECT_TRUE(SpinUntil([&] { return monFresh() == mon->ItemCount(); }, 3000)) << monFresh() << " values live";
    EXPECT_EQ(prompts.shown.size(), 3u) << shownTexts();
    // Leaving the window gives back what the drive holds.
    pick(mon);
    EXPECT_TRUE(SpinUntil([&] { return reg(0x021E) == 0 && reg(0x0406) == 0; }, 3000));
}

// While the drive takes no request the GUI thread sends none of its own: the I/O window's poll and
// the retries of what it gave back run on a worker, with the window open and after it closed. A
// click still gets its answer, and both windows come back by themselves.
TEST_F(SilentDrive, TheGuiThreadLeavesASilentDriveToTheWorkers)
{
    openBoth();
    if (!HasFatalFailure())
        forceDo1ThenGoDeaf();
    if (HasFatalFailure())
        return;
    auto before = DriveComm.GuiThreadRequests();
    const LoopFigures open = loopFigures(4000);
    EXPECT_EQ(DriveComm.GuiThreadRequests(), before) << "the GUI thread waited on a silent drive for nobody's click";
    std::printf("[ figure ] I/O window and monitor over a silent drive: longest gap %d ms, blocked %.1f %%\n",
                open.longestMs, 100 * open.blockedShare);
    std::printf("[ figure ] click on DO2 over the silent drive: %d ms\n",
                timed([&] { ClickDio(dioChild<QPushButton>("sbDO2")); }));
    EXPECT_FALSE(dioChild<QPushButton>("sbDO2")->isChecked());

    // The window closed: DO1's release is owed and retried without the GUI thread.
    closeWindow(dio);
    ASSERT_TRUE(dio.isNull());
    before = DriveComm.GuiThreadRequests();
    const LoopFigures owed = loopFigures(4000);
    EXPECT_EQ(DriveComm.GuiThreadRequests(), before) << "a retry ran on the GUI thread";
    std::printf("[ figure ] releases owed, monitor open, over a silent drive: longest gap %d ms, blocked %.1f %%\n",
                owed.longestMs, 100 * owed.blockedShare);

    QElapsedTimer back;
    back.start();
    drive.setDeaf(false);
    EXPECT_TRUE(SpinUntil([&] { return reg(0x0406) == 0 && monFresh() > 0; }, 5000));
    std::printf("[ figure ] the release taken and the monitor live again %lld ms after the drive answers\n",
                static_cast<long long>(back.elapsed()));
}

// The I/O window in front of the status monitor and the alarm window, over a drive that falls
// silent: the I/O window's poll asks who answers after every failed exchange, on its worker, and
// the GUI thread sends nothing of its own.
TEST_F(SilentDrive, ThreeWindowsOverASilentDriveLeaveTheEventLoopTurning)
{
    mon = open<TMonState_F>("muMon", ChildKind::Mon);
    ASSERT_FALSE(mon.isNull());
    ASSERT_TRUE(SpinUntil([&] { return monFresh() > 0; }, 5000));
    ASSERT_NE(open<TAlarm_f>("muAlarm", ChildKind::Alarm), nullptr);
    openDio();
    if (!HasFatalFailure())
        forceDo1ThenGoDeaf();
    if (HasFatalFailure())
        return;
    const auto before = DriveComm.GuiThreadRequests();
    const LoopFigures open = loopFigures(4000);
    EXPECT_EQ(DriveComm.GuiThreadRequests(), before) << "the GUI thread waited on a silent drive for nobody's click";
    std::printf("[ figure ] I/O window, monitor and alarm window over a silent drive: longest gap %d ms, "
                "blocked %.1f %%\n",
                open.longestMs, 100 * open.blockedShare);
    drive.setDeaf(false);
    EXPECT_TRUE(SpinUntil([&] { return dioLive(); }, 5000));
    EXPECT_EQ(reg(0x0406), 1);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// With the status monitor open behind it, the I/O window over a drive that has gone silent: a click
// on an output or an input is refused at once, with nothing sent, and a box says so, instead of
// waiting for the poll on the line and then for its own time-out.
TEST_F(SilentDrive, AClickOverASilentDriveIsRefusedAtOnceAndSaysSo)
{
    openBoth();
    if (HasFatalFailure())
        return;
    drive.setDeaf(true);
    ASSERT_TRUE(SpinUntil([&] { return dioState("stDI1") == "-=====-"; }, 5000));
    struct Click {
        const char* name;
        std::function<void()> press;
        std::function<bool()> shownAsBefore;
    };
    const Click clicks[] = {
        {"DO2", [&] { ClickDio(dioChild<QPushButton>("sbDO2")); }, [&] { return !dioChild<QPushButton>("sbDO2")->isChecked(); }},
        {"DI3 software control", [&] { ClickDio(dioChild<QCheckBox>("ckDI3")); }, [&] { return !dioChild<QCheckBox>("ckDI3")->isChecked(); }},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        drive.clearReceived();
        EventLoopGaps gaps;
        c.press();
        const int longest = gaps.longestMs();
        std::printf("[ figure ] %s clicked over a silent drive, monitor open: the event loop stopped %d ms at most\n",
                    c.name, longest);
        EXPECT_LT(longest, 300);
        ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 3000)) << "the window shows nothing of the click";
        EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
        EXPECT_TRUE(prompts.shown[0].text.contains("does not answer: nothing was sent to it")) << shownTexts();
        EXPECT_TRUE(c.shownAsBefore());
        for (const SeenRequest& r : requests())
            EXPECT_FALSE(r.function == 0x06 && r.address != 0x0004) << "a write went out: " << r.address;
    }
    // Once the drive answers again a click goes through.
    drive.setDeaf(false);
    ASSERT_TRUE(SpinUntil([&] { return dioLive(); }, 5000));
    ClickDio(dioChild<QPushButton>("sbDO2"));
    EXPECT_EQ(reg(0x0406), 2);
}

// The drive falls silent while the I/O window's poll is on the line, before the link knows it: a
// click then goes behind that exchange on the window's worker, so the event loop keeps turning
// through the poll's time-out and the click's own, and the click is refused with its box, nothing
// written. Lines paced at 9600 Bd, the monitor polling behind the window.
TEST_F(SilentDrive, AClickDuringTheFirstExchangeAfterTheDriveFallsSilentLeavesTheEventLoopTurning)
{
    drive.setPacing(true);
    openBoth();
    if (HasFatalFailure())
        return;
    auto* jog = dioChild<QPushButton>("bbJogP");
    struct Click {
        const char* name;
        std::function<void()> press;
        std::function<bool()> shownAsBefore;
    };
    const Click clicks[] = {
        {"DO2", [&] { dioChild<QPushButton>("sbDO2")->click(); }, [&] { return !dioChild<QPushButton>("sbDO2")->isChecked(); }},
        {"DI3 software control", [&] { dioChild<QCheckBox>("ckDI3")->click(); }, [&] { return !dioChild<QCheckBox>("ckDI3")->isChecked(); }},
        {"Forced Srv ON", [&] { dioChild<QCheckBox>("ckForceSvOn")->click(); }, [&] { return !dioChild<QCheckBox>("ckForceSvOn")->isChecked(); }},
        {"jog pressed and let go", [&] { mouse(jog, QEvent::MouseButtonPress); mouse(jog, QEvent::MouseButtonRelease); },
         [&] { return !dio->jogging(); }},
    };
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.name);
        drive.setDeaf(false);
        ASSERT_TRUE(SpinUntil([&] { return dioLive() && dio->clicksOut() == 0; }, 5000));
        prompts.shown.clear();
        std::atomic<bool> onTheLine{false};
        drive.goDeafAt([&onTheLine](std::uint8_t function, std::uint16_t address) {
            return function == 0x03 && address == 0x0406 && (onTheLine = true);
        });
        ASSERT_TRUE(SpinUntil([&] { return onTheLine.load(); }, 5000));
        drive.clearReceived();
        EventLoopGaps gaps;
        c.press();
        ASSERT_TRUE(DioClicksShown());
        const int longest = gaps.longestMs();
        std::printf("[ figure ] %s clicked during the first exchange after the drive fell silent: the event loop "
                    "stopped %d ms at most\n",
                    c.name, longest);
        EXPECT_LT(longest, 300);
        ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 3000)) << "the window shows nothing of the click";
        EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
        EXPECT_TRUE(c.shownAsBefore());
        for (const SeenRequest& r : requests())
            EXPECT_FALSE(r.function == 0x06 && r.address != 0x0004) << "a write went out: " << r.address;
    }
    // The drive back, a click goes through; the time from the click to its outcome is the wire's.
    drive.setDeaf(false);
    ASSERT_TRUE(SpinUntil([&] { return dioLive() && dio->clicksOut() == 0; }, 5000));
    QElapsedTimer wire;
    wire.start();
    dioChild<QPushButton>("sbDO2")->click();
    ASSERT_TRUE(DioClicksShown());
    std::printf("[ figure ] DO2 clicked over a drive that answers at 9600 Bd, monitor polling: outcome shown after %lld ms\n",
                static_cast<long long>(wire.elapsed()));
    EXPECT_EQ(reg(0x0406), 2);
    EXPECT_TRUE(dioChild<QPushButton>("sbDO2")->isChecked());
}

// Leaving or closing the I/O window while a click's write is on the line to a drive that has just
// fallen silent, and more clicks wait behind it: the event loop keeps turning, the clicks not begun
// send nothing, and the window's give-backs go out after the click on the line, never before it,
// until the drive takes them. A box tells what the drive did not take: the window's while it is
// there to show it, the main window's once it has closed.
TEST_F(SilentDrive, LeavingOrClosingWithClicksQueuedOverASilentDriveLeavesTheEventLoopTurning)
{
    openBoth();
    if (HasFatalFailure())
        return;
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closed" : "left");
        if (!dio)
            openDio();
        else
            pick(dio);
        ASSERT_TRUE(SpinUntil([&] { return dioLive() && dio->clicksOut() == 0; }, 5000));
        ClickDio(dioChild<QPushButton>("sbDO1"));
        ClickDio(dioChild<QCheckBox>("ckForceSvOn"));
        ASSERT_EQ(reg(0x0406), 1);
        ASSERT_EQ(reg(0x021E), 1);
        prompts.shown.clear();
        std::atomic<bool> onTheLine{false};
        drive.goDeafAt([&onTheLine](std::uint8_t function, std::uint16_t address) {
            return function == 0x06 && address == 0x0406 && (onTheLine = true);
        });
        drive.clearReceived();
        dioChild<QPushButton>("sbDO2")->click();
        mouse(dioChild<QPushButton>("bbJogP"), QEvent::MouseButtonPress);
        dioChild<QPushButton>("sbDO3")->click();
        ASSERT_TRUE(SpinUntil([&] { return onTheLine.load(); }, 5000));
        EventLoopGaps gaps;
        if (close)
            closeWindow(dio);
        else
            pick(mon);
        SpinFor(2500);
        const int longest = gaps.longestMs();
        std::printf("[ figure ] I/O window %s over a silent drive with clicks queued: the event loop stopped %d ms "
                    "at most\n",
                    close ? "closed" : "left", longest);
        EXPECT_LT(longest, 300);
        EXPECT_EQ(dio.isNull(), close);
        drive.setDeaf(false);
        EXPECT_TRUE(SpinUntil([&] {
            return reg(0x0406) == 0 && reg(0x021E) == 0 && DriveReleases::instance().empty();
        }, 8000)) << "P4-06 = " << reg(0x0406) << ", P2-30 = " << reg(0x021E);
        const auto seen = requests();
        const int clickWrite = lastOf(seen, [](const SeenRequest& r) { return r.isWrite(0x0406, 3); });
        int firstGiveBack = -1;
        for (std::size_t i = 0; i < seen.size() && firstGiveBack < 0; ++i)
            if (seen[i].isWrite(0x0406, 0) || seen[i].isWrite(0x021E, 0))
                firstGiveBack = int(i);
        EXPECT_GE(clickWrite, 0) << "the click on the line never went out";
        EXPECT_LT(clickWrite, firstGiveBack) << "a click's write went out after the window gave back";
        for (const SeenRequest& r : seen) {
            EXPECT_FALSE(r.function == 0x06 && r.address == 0x0405) << "the jog pressed behind the click went out";
            EXPECT_FALSE(r.function == 0x06 && r.address == 0x0406 && (r.value & 4)) << "DO3's click went out";
        }
        // The box of what the drive did not take comes when the worker tells it; a closed window's
        // from the main window.
        ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
        EXPECT_TRUE(prompts.shown[0].text.contains("Forced servo-on (P2-30 := 0)")) << shownTexts();
        if (close)
            EXPECT_EQ(prompts.shown[0].parent, main.get());
    }
}

// The exit waits for its own exchange over a silent drive (a close and a deactivation leave theirs
// to the window's worker): once the wait has lasted about half a second the pointer shows that the
// program is busy, and it is the usual one again when the wait is over. Looked at from inside the
// GUI thread's wait.
TEST_F(SilentDrive, ThePointerShowsBusyWhileTheUserWaitsForASilentDrive)
{
    struct Look {
        int waitedMs;
        bool busy;
    };
    std::vector<Look> looks;
    torvel::UserWait::setCheckInObserver([&](int waitedMs) {
        const QCursor* pointer = QGuiApplication::overrideCursor();
        looks.push_back({waitedMs, pointer && pointer->shape() == Qt::WaitCursor});
    });
    auto watch = [&](const char* what, const std::function<void()>& action) {
        SCOPED_TRACE(what);
        looks.clear();
        action();
        int longest = 0;
        for (const Look& l : looks) {
            longest = std::max(longest, l.waitedMs);
            if (l.waitedMs < torvel::UserWait::kBusyAfterMs) {
                EXPECT_FALSE(l.busy) << "busy after " << l.waitedMs << " ms";
            } else if (l.waitedMs >= torvel::UserWait::kBusyAfterMs + 100) {
                EXPECT_TRUE(l.busy) << "not busy after " << l.waitedMs << " ms";
            }
        }
        EXPECT_GE(longest, 700) << "the user did not wait on the drive";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer stays busy after the wait";
    };
    openBoth();
    if (!HasFatalFailure())
        forceDo1ThenGoDeaf();
    if (HasFatalFailure())
        return;
    prompts.shown.clear();
    watch("exit", [&] { EXPECT_EQ(runUntilClosed(), 0); });
    torvel::UserWait::setCheckInObserver({});
}

TEST_F(SilentDrive, AutoDetectAndCancelLeaveBothWindowsLiveWithTheForcingShown)
{
    openBoth();
    auto* do2 = dioChild<QPushButton>("sbDO2");
    auto* servo = dioChild<QCheckBox>("ckForceSvOn");
    ASSERT_TRUE(SpinUntil([&] { return !do2->isChecked(); }, 3000));
    ClickDio(do2);
    ClickDio(servo);
    ASSERT_EQ(reg(0x0406), 2);
    ASSERT_EQ(reg(0x021E), 1);

    TSetting_F settings(DriveComm, main.get());
    Setting_F = &settings;
    QTimer::singleShot(100, &settings, [&settings] { settings.bbAutoDetc->click(); });
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, &settings, [&] {
        if (boxShown(QStringLiteral("Auto Detection Success !")) && settings.bbCancel->isEnabled())
            settings.bbCancel->click();
    });
    cancel.start(50);
    main->actions["muSettingF"]->trigger();
    cancel.stop();
    Setting_F = nullptr;
    ASSERT_TRUE(boxShown(QStringLiteral("Auto Detection Success !"))) << shownTexts();
    EXPECT_TRUE(SpinUntil([&] { return dioLive() && monFresh() > 0; }, 2000)) << dioState("stDI1").toStdString();
    // The window shows the forcing the drive still holds.
    EXPECT_TRUE(SpinUntil([&] { return dioState("stDO2") == "ON"; }, 1000));
    EXPECT_TRUE(do2->isChecked());
    EXPECT_TRUE(servo->isChecked());
    EXPECT_EQ(reg(0x0406), 2);
    EXPECT_EQ(reg(0x021E), 1);
    EXPECT_TRUE(bOnLine);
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
