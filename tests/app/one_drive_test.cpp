// Each window works with one drive from its first good exchange to its close, and what it changes
// in that drive is owed to that drive alone: the routes by which the cable comes to reach another
// drive (a silence, a lost answer, a question box held open, a language switch, a re-activation,
// Settings > OK) never let a write reach the other drive nor a word read from it pass for the
// window's drive's; the first drive gets what it is owed when it answers again. Every way out of the
// program gives back what is owed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <unistd.h>

#include "alarm_form.h"
#include "analog_zero_form.h"
#include "debug_pages.h"
#include "diag_log.h"
#include "dio_clicks.h"
#include "dio_form.h"
#include "drive_jobs.h"
#include "drive_releases.h"
#include "gain_form.h"
#include "link_globals.h"
#include "mon_state_form.h"
#include "mon_thread.h"
#include "para_list_form.h"
#include "para_workspace.h"
#include "port_lock.h"
#include "program_fixture.h"
#include "prompter.h"
#include "scope_form.h"
#include "setting_form.h"
#include "sys_inf_form.h"
#include "torvel_comm.h"
#include "user_steps.h"

namespace {

constexpr std::uint16_t kP0_00 = 0x0000, kP2_08 = 0x0208, kP2_30 = 0x021E, kP2_47 = 0x022F, kP3_06 = 0x0306,
                        kP4_06 = 0x0406, kP4_07 = 0x0407, kP4_10 = 0x040A;
constexpr std::uint16_t kFirstFirmware = 1012, kOtherFirmware = 1022;  // the other drive: P0-00 + 10
constexpr std::uint8_t kWrite = 0x06;

struct OneDrive : ProgramFixture {
    // The drive the windows begin with, as the program names it.
    const DriveIdentity first{0, 1, 0x00030002, kFirstFirmware};

    void TearDown() override
    {
        SpinUntil([] { return !DriveJobs::busy(); }, 5000);
        SetUnattended(false);
        ProgramFixture::TearDown();
    }
    std::uint16_t reg(std::uint16_t a) { return drive.image().read(a); }
    template <class T> static T* child(QWidget* form, const char* name)
    {
        auto* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The simulated drive plays another drive of the series at the same port and station (its
    // firmware version told apart), or the first one again.
    void playOther() { drive.image().write(kP0_00, kOtherFirmware); }
    void playFirst() { drive.image().write(kP0_00, kFirstFirmware); }
    // The drive silent for two seconds, the cable moved to the other drive meanwhile.
    void silenceThenOther()
    {
        drive.setDeaf(true);
        SpinFor(1000);
        playOther();
        SpinFor(1000);
        drive.setDeaf(false);
    }
    // Runs the event loop until rounds of the port lock's owner (the retry of what is owed, a
    // window's read again) have asked who answers `times` times, as the drive reads the device id
    // request, and those rounds are over: whatever they would send to the drive answering has gone
    // out by then.
    bool askedWhoAnswers(int owner = DriveReleases::kWorkerOwner, int times = 1)
    {
        auto asked = std::make_shared<std::atomic<int>>(0);
        drive.onRequest([asked, owner](std::uint8_t function, std::uint16_t) {
            if (function == 0x67 && nComOwner == owner)
                ++*asked;
        });
        const bool seen = SpinUntil([&] { return asked->load() >= times; }, 5000);
        drive.onRequest(nullptr);
        return seen && DriveReleases::instance().waitIdle(5000) && SpinUntil([] { return !DriveJobs::busy(); }, 5000);
    }
    void quietLine()
    {
        drive.waitIdle(1000);
        drive.clearReceived();
    }
    // Writes the drive read off the line since its requests were last cleared, but the monitor's
    // choice of its next item (register 4).
    QStringList writes()
    {
        QStringList w;
        for (const SeenRequest& r : requests())
            if ((r.function == kWrite && r.address != 0x0004) || r.function == 0x10)
                w << QStringLiteral("P%1-%2 := %3").arg(r.address >> 8).arg(r.address & 0xFF, 2, 10, QLatin1Char('0')).arg(r.value);
        return w;
    }
    // An auto-tuning run of `seconds` started from the tuning window, the drive tuning until it is
    // called off.
    void startAutoTuning(QWidget* gain, const char* seconds)
    {
        drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
        child<QTabWidget>(gain, "pgctlMethod")->setCurrentIndex(1);
        child<QLineEdit>(gain, "edTime")->setText(QString::fromLatin1(seconds));
        child<QPushButton>(gain, "bbCompute")->click();
        ASSERT_TRUE(AutoTuning) << shownTexts();
    }
    bool anyBoxContains(const QString& part) const
    {
        for (const auto& s : prompts.shown)
            if (s.text.contains(part))
                return true;
        return false;
    }
};

// ---- Changes of drive that nothing on the line shows ------------------------------------------

// The I/O window polling; the parameter list opened in front of it stops its poll, and nothing is on
// the line for longer than a poll round; the cable moves meanwhile. The I/O window brought back asks
// who answers before it reads anything.
TEST_F(OneDrive, AfterAQuietLineTheIoWindowAsksWhoAnswersBeforeItReadsAnything)
{
    QPointer<TDIO_F> dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_FALSE(dio.isNull());
    ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 5000));
    auto* list = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(list, nullptr);
    // The list's own first reads may still be on the line on a loaded machine: the cable moves only
    // once nothing went out for longer than a quiet line.
    bool quiet = false;
    for (int tries = 0; tries < 20 && !quiet; ++tries) {
        quietLine();
        SpinFor(CTorvel_COMM::kQuietLineMs + 300);
        quiet = requests().empty();
    }
    ASSERT_TRUE(quiet) << "the line was never quiet";
    playOther();
    const int shown = dio->pollsShown();
    pick(dio);
    ASSERT_TRUE(SpinUntil([&] { return !requests().empty(); }, 3000));
    EXPECT_EQ(requests().front().function, 0x67) << "the other drive was read before it was asked who it is";
    ASSERT_TRUE(SpinUntil([&] { return child<QLabel>(dio, "stDI1")->text() == "-=====-"; }, 5000));
    EXPECT_EQ(dio->pollsShown(), shown) << "the other drive's states were shown as the window's drive's";
}

// The status monitor and the I/O window polling without a pause long enough to break; the cable
// moves between two polls. Both find out within a few rounds, and the monitor's choice of its next
// item stops reaching the other drive.
TEST_F(OneDrive, APollThatNeverBreaksStillFindsAnotherDriveInItsDrivesPlace)
{
    QPointer<TMonState_F> mon = open<TMonState_F>("muMon", ChildKind::Mon);
    ASSERT_FALSE(mon.isNull());
    QPointer<TDIO_F> dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_FALSE(dio.isNull());
    ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 5000));
    playOther();
    ASSERT_TRUE(SpinUntil([&] { return child<QLabel>(dio, "stDI1")->text() == "-=====-"; }, 8000))
        << "the I/O window shows the other drive's states as its drive's";
    quietLine();
    ASSERT_TRUE(askedWhoAnswers(kMonLockOwner, 2));
    for (const SeenRequest& r : requests())
        EXPECT_FALSE(r.function == kWrite) << "the other drive got a write of register " << r.address;
}

// ---- Analog zero, alarm reset, read-backs --------------------------------------------------

TEST_F(OneDrive, AZeroingWhoseAnswerIsLostNeverReachesTheDriveAnsweringAfterIt)
{
    drive.image().write(0x0416, 37);
    auto* zero = open<TAnalogZero_F>("muAnalog", ChildKind::Analog);
    ASSERT_NE(zero, nullptr);
    prompts.shown.clear();
    // The command is lost on its way, and from it on another drive answers.
    drive.loseWrites(kP4_10, 7, 1);
    drive.onRequest([this](std::uint8_t function, std::uint16_t address) {
        if (function == kWrite && address == kP4_10)
            drive.image().write(kP0_00, kOtherFirmware);
    });
    quietLine();
    zero->bbSpeed->click();
    drive.onRequest(nullptr);
    ASSERT_TRUE(askedWhoAnswers());
    const QStringList w = writes();
    const auto command = w.indexOf("P4-10 := 7");
    ASSERT_GE(command, 0) << w.join(", ").toStdString();
    EXPECT_EQ(w.mid(command + 1), QStringList()) << "after the lost command the other drive got " << w.join(", ").toStdString();
    ASSERT_GE(prompts.shown.size(), 1u);
    const QString box = prompts.shown[0].text;
    EXPECT_TRUE(box.contains("another one (device id 0x00030002, firmware 1.022)")) << box.toStdString();
    EXPECT_TRUE(box.contains("Comm1, station 1 (device id 0x00030002, firmware 1.012):\nAnalog Zero: P2-08 is unlocked (P2-08)"))
        << box.toStdString();
    EXPECT_FALSE(anyBoxContains("I/O window")) << "a box speaks of the I/O window's debts: " << shownTexts();
    EXPECT_TRUE(drive.unlocked());

    // The first drive back: the lock owed to it reaches it.
    playFirst();
    EXPECT_TRUE(SpinUntil([&] { return !drive.unlocked(); }, 10000)) << "P2-08 stays unlocked in the first drive";
}

TEST_F(OneDrive, AnAlarmResetAnsweredAfterTheCableMovedWritesNothing)
{
    drive.image().write(0x020F, 22);  // DI6: CWL, so the reset asks first
    drive.diag().raiseAlarm(6);
    auto* alarm = open<TAlarm_f>("muAlarm", ChildKind::Alarm);
    ASSERT_NE(alarm, nullptr);
    ASSERT_EQ(alarm->StaticText4->text(), "6") << shownTexts();
    prompts.shown.clear();
    prompts.answers = {QMessageBox::Yes};
    // While the question is up there is no traffic: the cable moves to another drive, with an alarm
    // of its own.
    prompts.whileShown = [this](const ScriptedPrompter::Shown& shown) {
        if (shown.text.contains("Reset anyway?")) {
            playOther();
            drive.diag().raiseAlarm(9);
        }
    };
    quietLine();
    alarm->btAlarmReset->click();
    prompts.whileShown = nullptr;
    // The refusal's box: the reset's writes were kept back, and it owes nothing to retry.
    ASSERT_TRUE(SpinUntil([&] { return prompts.shown.size() >= 2; }, 5000)) << shownTexts();
    EXPECT_TRUE(writes().isEmpty()) << "the other drive got " << writes().join(", ").toStdString();
    EXPECT_EQ(reg(0x020F), 22);
    ASSERT_EQ(prompts.shown.size(), 2u) << shownTexts();
    EXPECT_TRUE(prompts.shown[1].text.contains("another one (device id 0x00030002, firmware 1.022)")) << shownTexts();
    EXPECT_EQ(alarm->StaticText4->text(), "6") << "the other drive's alarm is shown as the window's drive's";
    EXPECT_TRUE(DriveReleases::instance().empty());

    // The first drive back: the window reads its alarm again by itself.
    playFirst();
    EXPECT_TRUE(SpinUntil([&] { return alarm->StaticText4->text() == "9"; }, 10000));
}

TEST_F(OneDrive, ReadBacksAfterAFailureComeOnlyFromTheWindowsDrive)
{
    drive.image().write(0x0416, 37);
    drive.image().write(0x0417, 12);
    drive.diag().raiseAlarm(6);
    auto* alarm = open<TAlarm_f>("muAlarm", ChildKind::Alarm);
    ASSERT_NE(alarm, nullptr);
    auto* zero = open<TAnalogZero_F>("muAnalog", ChildKind::Analog);
    ASSERT_NE(zero, nullptr);
    ASSERT_EQ(zero->StaticText1->text(), "37");
    prompts.shown.clear();
    // Each window fails to read and reads again by itself once a drive answers.
    drive.setDeaf(true);
    alarm->bbShow->click();
    pick(zero);
    ASSERT_TRUE(alarm->alarmOwed());
    playOther();
    drive.diag().raiseAlarm(9);
    drive.image().write(0x0416, 55);
    drive.setDeaf(false);
    // Both windows' reads again (the port lock's owner 0x205 of either) asked, and were refused.
    ASSERT_TRUE(askedWhoAnswers(0x205, 2));
    EXPECT_EQ(alarm->StaticText4->text(), "6") << "the other drive's alarm is shown as the window's drive's";
    EXPECT_NE(zero->StaticText1->text(), "55") << "the other drive's offset is shown as the window's drive's";
    playFirst();
    EXPECT_TRUE(SpinUntil([&] { return alarm->StaticText4->text() == "9"; }, 10000));
}

// ---- Auto-tuning -----------------------------------------------------------------------------

TEST_F(OneDrive, AnAutoTuningRunIsNeverTakenForAnotherDrivesAndItsCallOffWaitsForItsDrive)
{
    AutoTuning = false;
    auto* gain = open<TGain_F>("muGain", ChildKind::Gain);
    ASSERT_NE(gain, nullptr);
    child<QPushButton>(gain, "bbUpload")->click();
    ASSERT_NO_FATAL_FAILURE(startAutoTuning(gain, "4"));
    prompts.shown.clear();
    silenceThenOther();
    quietLine();
    ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 20000)) << "the run never ended";
    for (const SeenRequest& r : requests())
        EXPECT_FALSE(r.isRead(kP2_47) || (r.function == kWrite && r.address == kP2_47))
            << "the run's register was asked of the other drive";
    EXPECT_FALSE(anyBoxContains("Auto Tuning Complete !")) << shownTexts();
    EXPECT_TRUE(DriveReleases::instance().owes(first, DriveReleases::Kind::TuningCallOff));
    EXPECT_TRUE(drive.tuningIo().running());

    // The tuning drive back: its run is called off.
    playFirst();
    EXPECT_TRUE(SpinUntil([&] { return !drive.tuningIo().running(); }, 10000)) << "the run goes on in the first drive";
}

// Stop refused while another drive answers, then the window closed: the call-off stays due to the
// run's drive, listed, written to nothing else, and given to that drive when it answers again.
TEST_F(OneDrive, ATuningWindowClosedAfterARefusedStopLeavesTheCallOffDueToItsDrive)
{
    AutoTuning = false;
    QPointer<TGain_F> gain = open<TGain_F>("muGain", ChildKind::Gain);
    ASSERT_FALSE(gain.isNull());
    ASSERT_NO_FATAL_FAILURE(startAutoTuning(gain, "30"));
    prompts.shown.clear();
    silenceThenOther();
    quietLine();
    child<QPushButton>(gain, "bbCompute")->click();  // Stop
    ASSERT_TRUE(AutoTuning) << "the stop was taken by another drive";
    ASSERT_TRUE(anyBoxContains("another one (device id 0x00030002, firmware 1.022)")) << shownTexts();
    prompts.shown.clear();
    closeWindow(gain);
    ASSERT_TRUE(gain.isNull());
    ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 3000)) << "closed with no word";
    EXPECT_TRUE(anyBoxContains("Comm1, station 1 (device id 0x00030002, firmware 1.012):\nAuto Controller Computation  "
                               "for Torv-B: An auto-tuning run still to be called off (P2-47 := 0)"))
        << shownTexts();
    EXPECT_TRUE(writes().isEmpty()) << "the other drive got " << writes().join(", ").toStdString();
    EXPECT_TRUE(drive.tuningIo().running());
    EXPECT_TRUE(AutoTuning) << "the scope may run while the drive still tunes";

    QElapsedTimer back;
    back.start();
    playFirst();
    EXPECT_TRUE(SpinUntil([&] { return !drive.tuningIo().running(); }, 10000)) << "the run goes on in the first drive";
    std::printf("[ figure ] the run called off %lld ms after its drive answers again\n", static_cast<long long>(back.elapsed()));
    EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000));
    EXPECT_FALSE(AutoTuning) << "the scope stays refused after the drive took the call-off";
}

TEST_F(OneDrive, ACallOffOwedToOneDriveIsNotDroppedByARunStartedOnAnother)
{
    AutoTuning = false;
    auto* gain = open<TGain_F>("muGain", ChildKind::Gain);
    ASSERT_NE(gain, nullptr);
    ASSERT_NO_FATAL_FAILURE(startAutoTuning(gain, "1"));
    drive.setDeaf(true);
    ASSERT_TRUE(SpinUntil([&] { return !AutoTuning; }, 15000)) << shownTexts();
    ASSERT_TRUE(DriveReleases::instance().owes(first, DriveReleases::Kind::TuningCallOff));
    // Another drive, not running anything, comes to answer; the user closes the window and starts a
    // run on that drive in a new one.
    QPointer<TGain_F> gone = gain;
    closeWindow(gain);
    ASSERT_TRUE(gone.isNull());
    drive.tuningIo().finishRun();
    playOther();
    drive.setDeaf(false);
    gain = open<TGain_F>("muGain", ChildKind::Gain);
    ASSERT_NE(gain, nullptr);
    child<QTabWidget>(gain, "pgctlMethod")->setCurrentIndex(1);
    child<QLineEdit>(gain, "edTime")->setText("10");
    child<QPushButton>(gain, "bbCompute")->click();
    ASSERT_TRUE(AutoTuning) << shownTexts();
    EXPECT_TRUE(DriveReleases::instance().owes(first, DriveReleases::Kind::TuningCallOff))
        << "the first drive's call-off was dropped by a run on another drive";
    EXPECT_TRUE(DriveReleases::instance().pendingText().contains(
        "Comm1, station 1 (device id 0x00030002, firmware 1.012):\nAuto Controller Computation  for Torv-B: "
        "An auto-tuning run still to be called off (P2-47 := 0)"))
        << DriveReleases::instance().pendingText().toStdString();
    child<QPushButton>(gain, "bbCompute")->click();  // Stop
}

// ---- The scope's stream ---------------------------------------------------------------------

enum class AfterStop { RunGoesOn, SystemInformationOnTheOther, ScopeClosed, RunOnTheOther };

struct ScopeRun : OneDrive, ::testing::WithParamInterface<AfterStop> {
    std::uint16_t select = 0;
    // The cable moves from the streaming drive to another one, idle at the user's settings.
    void otherTakesTheLine()
    {
        select = drive.scope().selectWord();
        drive.scope().stop();
        drive.setLink(1, 1, 0);
        playOther();
    }
    // The first drive back on the line, still streaming.
    void firstBackStreaming()
    {
        playFirst();
        drive.setLink(1, torvel::sim::ScopeStream::kBaudCode, torvel::sim::ScopeStream::kProtocolCode);
        drive.scope().start(select);
    }
    // The scope's own writes (RTU, register 3: a select word or the stop) the drive read off the line
    // since its requests were last cleared, at whatever settings.
    int scopeWritesSeen()
    {
        drive.waitIdle(1000);
        const std::vector<std::uint8_t> got = drive.received();
        const std::uint8_t head[] = {0x01, 0x06, 0x00, 0x03};
        int n = 0;
        for (auto it = got.begin(); (it = std::search(it, got.end(), std::begin(head), std::end(head))) != got.end(); ++it)
            ++n;
        return n;
    }
    // A scope window run from the menu until its frames come, then stopped with its Stop.
    void runAndStop(QPointer<TScope_F>& scope)
    {
        QTest::mouseClick(scope->bbRun, Qt::LeftButton);
        if (scope->state() == TScope_F::RunState::Waiting)
            scope->FinishDeferredStart();  // the pause after an earlier stop
        ASSERT_EQ(scope->state(), TScope_F::RunState::Running) << shownTexts();
        ASSERT_TRUE(SpinUntil([&] { return scope->FramesReceived() >= 40; })) << shownTexts();
        QTest::mouseClick(scope->bbRun, Qt::LeftButton);
        ASSERT_TRUE(SpinUntil([&] { return scope->state() == TScope_F::RunState::Idle; }));
    }
};

// The scope's select word sent again and its stop go only into the stream of the drive the run
// started: another drive on the line gets neither. The stop it did not get is owed to the first
// drive, which gets it when it is back, streaming, whatever the user did meanwhile, and the program
// then works with it again.
TEST_P(ScopeRun, AnotherDriveGetsNoScopeWriteAndTheFirstGetsItsStopWhenBack)
{
    QPointer<TScope_F> scope = open<TScope_F>("muScope", ChildKind::Scope);
    ASSERT_FALSE(scope.isNull());
    QTest::mouseClick(scope->bbRun, Qt::LeftButton);
    if (scope->state() == TScope_F::RunState::Waiting)
        scope->FinishDeferredStart();  // the pause after an earlier test's stop
    ASSERT_EQ(scope->state(), TScope_F::RunState::Running) << shownTexts();
    ASSERT_TRUE(SpinUntil([&] { return scope->FramesReceived() >= 40; })) << shownTexts();
    otherTakesTheLine();
    drive.clearReceived();
    // More stream reads without a byte than two of the select word's resend periods take.
    const std::int64_t failed = scope->StreamReadFailures();
    ASSERT_TRUE(SpinUntil([&] { return scope->StreamReadFailures() >= failed + 12; }, 20000));
    prompts.shown.clear();
    if (GetParam() != AfterStop::RunGoesOn) {
        QTest::mouseClick(scope->bbRun, Qt::LeftButton);
        ASSERT_TRUE(SpinUntil([&] { return scope->state() == TScope_F::RunState::Idle; }));
        EXPECT_TRUE(DriveReleases::instance().owes(first, DriveReleases::Kind::ScopeStop));
    }
    if (GetParam() == AfterStop::SystemInformationOnTheOther) {
        EXPECT_EQ(deviceShown(), "Torvel-B");
    }
    if (GetParam() == AfterStop::ScopeClosed || GetParam() == AfterStop::RunOnTheOther) {
        closeWindow(scope);
        ASSERT_TRUE(scope.isNull());
        EXPECT_TRUE(DriveReleases::instance().pendingText().contains(
            "Comm1, station 1 (device id 0x00030002, firmware 1.012):\nData Scope: A scope stream still to be stopped"))
            << DriveReleases::instance().pendingText().toStdString();
    }
    EXPECT_EQ(scopeWritesSeen(), 0) << "the other drive got the scope's select word or its stop";
    if (GetParam() == AfterStop::RunOnTheOther) {
        // A run of the other drive's in a new window, stopped as it should be: the first drive's
        // stream is still the program's own, owed its stop.
        QPointer<TScope_F> another = open<TScope_F>("muScope", ChildKind::Scope);
        ASSERT_FALSE(another.isNull());
        runAndStop(another);
        EXPECT_FALSE(drive.scope().streaming()) << "the other drive goes on streaming";
        closeWindow(another);
        ASSERT_TRUE(another.isNull());
        ASSERT_TRUE(askedWhoAnswers());
        EXPECT_TRUE(DriveReleases::instance().owes(first, DriveReleases::Kind::ScopeStop));
        EXPECT_FALSE(DriveReleases::instance().pendingText().contains("firmware 1.022"))
            << DriveReleases::instance().pendingText().toStdString();
    }

    QObject memo;
    QStringList logged;
    SetLogMemo(&memo, [&](const QString& line) { logged << line; });
    QElapsedTimer back;
    back.start();
    firstBackStreaming();
    if (GetParam() == AfterStop::RunGoesOn) {
        // Its frames are the run's again; Stop then stops it.
        const std::int64_t frames = scope->FramesReceived();
        ASSERT_TRUE(SpinUntil([&] { return scope->FramesReceived() >= frames + 40; })) << shownTexts();
        QTest::mouseClick(scope->bbRun, Qt::LeftButton);
        ASSERT_TRUE(SpinUntil([&] { return scope->state() == TScope_F::RunState::Idle; }));
    }
    EXPECT_TRUE(SpinUntil([&] { return !drive.scope().streaming(); }, 10000)) << "the first drive goes on streaming";
    std::printf("[ figure ] the first drive's stream stopped %lld ms after it is back (%s)\n",
                static_cast<long long>(back.elapsed()), ::testing::UnitTest::GetInstance()->current_test_info()->name());
    EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 5000))
        << DriveReleases::instance().pendingText().toStdString();
    prompts.shown.clear();
    EXPECT_EQ(deviceShown(), "Torvel-B");
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    ClearLogMemo();
    EXPECT_TRUE(logged.filter(QStringLiteral("did not start")).isEmpty())
        << "the first drive's stream was taken for a stranger's: " << logged.join('\n').toStdString();
}

// The program ends while the run goes on and another drive answers in the streaming drive's
// place: the stop the first drive did not get is owed to it and named in the log, though the run's
// last report never reached the window.
TEST_F(ScopeRun, AStopNotTakenWhenTheProgramEndsIsNamedInTheLog)
{
    QPointer<TScope_F> scope = open<TScope_F>("muScope", ChildKind::Scope);
    ASSERT_FALSE(scope.isNull());
    QTest::mouseClick(scope->bbRun, Qt::LeftButton);
    if (scope->state() == TScope_F::RunState::Waiting)
        scope->FinishDeferredStart();
    ASSERT_EQ(scope->state(), TScope_F::RunState::Running) << shownTexts();
    ASSERT_TRUE(SpinUntil([&] { return scope->FramesReceived() >= 40; })) << shownTexts();
    otherTakesTheLine();
    drive.clearReceived();
    const std::int64_t failed = scope->StreamReadFailures();
    ASSERT_TRUE(SpinUntil([&] { return scope->StreamReadFailures() >= failed + 2; }, 20000));
    const int ms = endBySignal(SIGTERM);
    ASSERT_GE(ms, 0) << "the program did not end";
    QFile log(path(QStringLiteral("LOG.ini")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains("A scope stream still to be stopped")) << text.right(2000).toStdString();
    EXPECT_EQ(scopeWritesSeen(), 0) << "the other drive got the scope's select word or its stop";
}

INSTANTIATE_TEST_SUITE_P(OneDrive, ScopeRun,
                         ::testing::Values(AfterStop::RunGoesOn, AfterStop::SystemInformationOnTheOther,
                                           AfterStop::ScopeClosed, AfterStop::RunOnTheOther),
                         [](const ::testing::TestParamInfo<AfterStop>& info) {
                             switch (info.param) {
                             case AfterStop::RunGoesOn: return "RunGoesOn";
                             case AfterStop::SystemInformationOnTheOther: return "SystemInformationOnTheOther";
                             case AfterStop::ScopeClosed: return "ScopeClosed";
                             case AfterStop::RunOnTheOther: return "RunOnTheOther";
                             }
                             return "";
                         });

// ---- P2-08 unlocked by any window ----------------------------------------------------------

enum class Unlocker { TuningWriteNow, TuningStart, SystemInformation, EditorRead };

struct P208Owed : OneDrive, ::testing::WithParamInterface<Unlocker> {};

// Whatever opened P2-08, a closing the drive did not take is owed to the drive the unlock reached:
// it is written again until that drive takes it.
TEST_P(P208Owed, AClosingNotTakenIsOwedToTheUnlocksDrive)
{
    AutoTuning = false;
    // The closing code is 0; the parameter editor's closing writes 0, then the second code.
    drive.loseWrites(kP2_08, 0, 1);
    switch (GetParam()) {
    case Unlocker::TuningWriteNow:
    case Unlocker::TuningStart: {
        auto* gain = open<TGain_F>("muGain", ChildKind::Gain);
        ASSERT_NE(gain, nullptr);
        child<QTabWidget>(gain, "pgctlMethod")->setCurrentIndex(1);
        child<QLineEdit>(gain, "edTime")->setText("10");
        if (GetParam() == Unlocker::TuningWriteNow) {
            child<QComboBox>(gain, "cbxP2_31")->setCurrentIndex(3);
            child<QPushButton>(gain, "bbWriteNow")->click();
        } else {
            child<QPushButton>(gain, "bbCompute")->click();
        }
        break;
    }
    case Unlocker::SystemInformation: ASSERT_NE(open<TSysInf_F>("muModelInf", ChildKind::SysInf), nullptr); break;
    case Unlocker::EditorRead: {
        auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(SpinUntil([] { return bParaEditable && ParaThd && !ParaThd->isBusy(); }, 20000));
        clickTool(editor, "tbReadPara");
        break;
    }
    }
    // Open: unlocked by both codes, or holding the first one (the auto-tuning's own opening).
    const auto open = [this] { return drive.unlocked() || drive.p208Value() == 0x5A01; };
    ASSERT_TRUE(SpinUntil(open, 10000)) << "the unlock's closing was taken";
    EXPECT_TRUE(SpinUntil([&] { return !open(); }, 10000)) << "P2-08 stays unlocked, nothing owed";
    EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000));
    if (drive.tuningIo().running())
        drive.tuningIo().finishRun();
}

INSTANTIATE_TEST_SUITE_P(OneDrive, P208Owed,
                         ::testing::Values(Unlocker::TuningWriteNow, Unlocker::TuningStart, Unlocker::SystemInformation,
                                           Unlocker::EditorRead),
                         [](const ::testing::TestParamInfo<Unlocker>& info) {
                             switch (info.param) {
                             case Unlocker::TuningWriteNow: return "TuningWriteNow";
                             case Unlocker::TuningStart: return "TuningStart";
                             case Unlocker::SystemInformation: return "SystemInformation";
                             case Unlocker::EditorRead: return "EditorRead";
                             }
                             return "";
                         });

// ---- What the texts say ----------------------------------------------------------------------

// A click the link kept back sent nothing: leaving the window lists nothing the drive may hold.
// Closing over a silent drive lists what may be held, named by the window and the drive, and no
// input state where no input was under software control; with the window gone, in the main
// window's box.
TEST_F(OneDrive, TheBoxesListOnlyWhatTheDriveMayHoldWithItsWindowAndItsDrive)
{
    QPointer<TMonState_F> mon = open<TMonState_F>("muMon", ChildKind::Mon);
    QPointer<TDIO_F> dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_FALSE(dio.isNull());
    ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 5000));
    drive.setDeaf(true);
    ASSERT_TRUE(SpinUntil([&] { return child<QLabel>(dio, "stDO1")->text() == "-=====-"; }, 10000));
    ClickDio(child<QPushButton>(dio, "sbDO2"));
    pick(mon);
    ASSERT_TRUE(DioClicksShown());
    EXPECT_FALSE(anyBoxContains("Forced outputs")) << shownTexts();

    drive.setDeaf(false);
    pick(dio);
    ASSERT_FALSE(dio.isNull()) << shownTexts();
    ASSERT_TRUE(SpinUntil([&] { return child<QLabel>(dio, "stDO1")->text() != "-=====-"; }, 10000));
    ClickDio(child<QPushButton>(dio, "sbDO1"));
    ASSERT_EQ(reg(kP4_06), 1);
    drive.setDeaf(true);
    prompts.shown.clear();
    closeWindow(dio);
    ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 10000));
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_EQ(prompts.shown[0].parent, main.get());
    const QString box = prompts.shown[0].text;
    EXPECT_TRUE(box.contains("did not reach the drive")) << box.toStdString();
    EXPECT_TRUE(box.contains("Comm1, station 1 (device id 0x00030002, firmware 1.012):\n"
                             "DI/O Diagnostic / Jog: Forced outputs (P4-06 := 0)"))
        << box.toStdString();
    EXPECT_FALSE(box.contains("P4-07")) << box.toStdString();
    EXPECT_FALSE(box.contains("P3-06")) << box.toStdString();
}

// ---- Every way out -------------------------------------------------------------------------

struct Ending {
    int signal;
    bool answering;
    bool debugPages = false;  // shown (Ctrl+Alt+I): the diagnostic lines go to their memo
};

struct EndedBy : OneDrive, ::testing::WithParamInterface<Ending> {};

// A logout or a shutdown (SIGTERM), a hang-up (SIGHUP) or a Ctrl+C (SIGINT) ends the program as its
// close does: the drive holds again what it held before the windows changed it, nothing waits for a
// user, every worker is joined, and over a silent drive the program still ends soon. The log says
// how it ended and what stays in a silent drive, also while the debug pages take the diagnostic
// lines.
TEST_P(EndedBy, ASignalGivesBackWhatIsOwedAndEndsWithoutWaitingForAUser)
{
    const Ending e = GetParam();
    QPointer<TDIO_F> dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_FALSE(dio.isNull());
    ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 5000));
    ClickDio(child<QPushButton>(dio, "sbDO1"));
    ClickDio(child<QCheckBox>(dio, "ckForceSvOn"));
    ASSERT_EQ(reg(kP4_06), 1);
    ASSERT_EQ(reg(kP2_30), 1);
    prompts.shown.clear();
    if (e.debugPages) {
        QTest::keyClick(main.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(main->PageControlPrj->isVisible());
    }
    if (!e.answering)
        drive.setDeaf(true);
    const int ms = endBySignal(e.signal);
    ASSERT_GE(ms, 0) << "the program did not end";
    std::printf("[ figure ] signal %d to the program's end with releases owed, the drive %s: %d ms\n", e.signal,
                e.answering ? "answering" : "silent", ms);
    EXPECT_TRUE(prompts.shown.empty()) << "a box waited for a user: " << shownTexts();
    EXPECT_FALSE(DriveJobs::busy());
    EXPECT_EQ(reg(kP4_06), e.answering ? 0 : 1);
    EXPECT_EQ(reg(kP2_30), e.answering ? 0 : 1);
    QFile file(path(QStringLiteral("LOG.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("Ended by signal %1").arg(e.signal))) << log.toStdString();
    if (!e.answering) {
        for (const char* owed : {"The drive did not answer before the program ended",
                                 "DI/O Diagnostic / Jog: Forced outputs (P4-06 := 0)",
                                 "DI/O Diagnostic / Jog: Forced servo-on (P2-30 := 0)"})
            EXPECT_TRUE(log.contains(QLatin1String(owed))) << owed << "\n" << log.toStdString();
    }
}

// A logout while a window's question, or a dialog, is open on the screen: it is answered as Escape
// would (nothing is done), the window leaves what it was doing, and only then are the windows
// closed and the drive given back what it is owed.
enum class Asking { AlarmReset, TuningStart, LinkSettings };
struct EndedAsking : OneDrive, ::testing::WithParamInterface<Asking> {};

TEST_P(EndedAsking, ASignalWhileAQuestionIsOpenAnswersItNoAndEndsOnceTheWindowLeftIt)
{
    QPointer<TDIO_F> dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_FALSE(dio.isNull());
    ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 5000));
    ClickDio(child<QPushButton>(dio, "sbDO1"));
    ASSERT_EQ(reg(kP4_06), 1);
    QPointer<QWidget> window;
    std::function<void()> ask;
    QString question;
    std::unique_ptr<TSetting_F> settings;
    if (GetParam() == Asking::AlarmReset) {
        drive.image().write(0x020F, 22);  // DI6: CWL, so the reset asks first
        drive.diag().raiseAlarm(6);
        auto* alarm = open<TAlarm_f>("muAlarm", ChildKind::Alarm);
        ASSERT_NE(alarm, nullptr);
        ASSERT_EQ(alarm->StaticText4->text(), "6") << shownTexts();
        window = alarm;
        ask = [alarm] { alarm->btAlarmReset->click(); };
        question = "Reset anyway?";
    } else if (GetParam() == Asking::LinkSettings) {
        settings = std::make_unique<TSetting_F>(DriveComm, main.get());
        Setting_F = settings.get();
        ask = [this] { main->actions["muSettingF"]->trigger(); };
        question = settings->windowTitle();
        ASSERT_FALSE(question.isEmpty());
    } else {
        AutoTuning = false;
        auto* gain = open<TGain_F>("muGain", ChildKind::Gain);
        ASSERT_NE(gain, nullptr);
        child<QPushButton>(gain, "bbUpload")->click();
        child<QTabWidget>(gain, "pgctlMethod")->setCurrentIndex(1);
        child<QLineEdit>(gain, "edTime")->setText("4");
        window = gain;
        ask = [gain] { child<QPushButton>(gain, "bbCompute")->click(); };
        question = "Motor will Run,Are you Ready ?";
    }
    DialogPrompter boxes;  // real boxes, on the screen until answered
    setPrompter(&boxes);
    quietLine();
    QString asked;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (asked.isEmpty() && dialog && dialog->isVisible()) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            asked = box ? box->text() : dialog->windowTitle();
            ::kill(::getpid(), SIGTERM);
        }
    });
    watch.start(20);
    QTimer::singleShot(0, [&] { ask(); });
    const int ms = endBySignal(0);
    setPrompter(&prompts);
    Setting_F = nullptr;
    if (settings) {
        EXPECT_FALSE(settings->isVisible()) << "the settings dialog stayed open";
    }
    ASSERT_GE(ms, 0) << "the program did not end";
    std::printf("[ figure ] SIGTERM with a question open to the program's end: %d ms\n", ms);
    EXPECT_TRUE(asked.contains(question)) << asked.toStdString();
    EXPECT_TRUE(window.isNull()) << "the window that asked stayed open";
    EXPECT_TRUE(dio.isNull()) << "the I/O window stayed open";
    for (const QString& w : writes())
        EXPECT_FALSE(w.startsWith("P2-15") || w.startsWith("P2-44") || w.startsWith("P2-47") || w.startsWith("P2-08"))
            << "written though nobody answered Yes: " << w.toStdString();
    if (GetParam() == Asking::AlarmReset) {
        EXPECT_EQ(reg(0x020F), 22) << "DI6 was changed";
    }
    EXPECT_FALSE(drive.tuningIo().running());
    EXPECT_EQ(reg(kP4_06), 0) << "the forced output stays forced";
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

INSTANTIATE_TEST_SUITE_P(OneDrive, EndedAsking,
                         ::testing::Values(Asking::AlarmReset, Asking::TuningStart, Asking::LinkSettings),
                         [](const ::testing::TestParamInfo<Asking>& info) {
                             return std::string(info.param == Asking::AlarmReset    ? "AlarmReset"
                                                : info.param == Asking::TuningStart ? "TuningStart"
                                                                                    : "LinkSettings");
                         });

INSTANTIATE_TEST_SUITE_P(OneDrive, EndedBy,
                         ::testing::Values(Ending{SIGTERM, true}, Ending{SIGTERM, false}, Ending{SIGHUP, true},
                                           Ending{SIGINT, true}, Ending{SIGTERM, false, true}),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             const int s = info.param.signal;
                             return std::string(s == SIGTERM ? "SIGTERM" : s == SIGHUP ? "SIGHUP" : "SIGINT") +
                                    (info.param.answering ? "" : "OverASilentDrive") +
                                    (info.param.debugPages ? "WithTheDebugPagesShown" : "");
                         });

} // namespace
