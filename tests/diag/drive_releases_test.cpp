// What the digital I/O window gives back belongs to the drive it was owed to: it reaches that drive
// across a reconnect and to a station the program wrote it, never reaches another, is settled by
// nothing a poll reads, and never undoes what a user wrote later. What a worker owes is retried
// like the rest. The program's GUI thread leaves a silent drive to the workers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <ostream>

#include "dio_clicks.h"
#include "dio_form.h"
#include "gain_form.h"
#include "drive_regs.h"
#include "drive_releases.h"
#include "link_globals.h"
#include "mon_state_form.h"
#include "mon_value_text.h"
#include "para_list_form.h"
#include "para_workspace.h"
#include "port_map.h"
#include "port_lock.h"
#include "program_fixture.h"
#include "setting_form.h"
#include "torvel_comm.h"
#include "user_steps.h"

namespace {

constexpr std::uint16_t kP2_30 = 0x021E, kP3_06 = 0x0306, kP4_06 = 0x0406, kP4_07 = 0x0407;

struct Releases : ProgramFixture {
    QPointer<TDIO_F> dio;

    void openDio()
    {
        dio = open<TDIO_F>("muDIO", ChildKind::DIO);
        ASSERT_FALSE(dio.isNull());
        ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 3000)) << "no poll after the window opened";
    }
    template <class T> T* child(const char* name) { return dio->findChild<T*>(QString::fromLatin1(name)); }
    std::uint16_t reg(std::uint16_t a) { return drive.image().read(a); }
    // Forces DO1 and servo-on, puts DI1 under software control and on, then closes the window while
    // the drive loses every request: all of it is owed, and what the drive did not take is shown by
    // the main window once the window's worker has tried.
    void leaveEverythingOwed()
    {
        openDio();
        ClickDio(child<QPushButton>("sbDO1"));
        ClickDio(child<QCheckBox>("ckForceSvOn"));
        ClickDio(child<QCheckBox>("ckDI1"));
        ClickDio(child<QPushButton>("bbDI1"));
        ASSERT_EQ(reg(kP4_06), 1);
        ASSERT_EQ(reg(kP2_30), 1);
        ASSERT_EQ(reg(kP3_06), 1);
        ASSERT_EQ(reg(kP4_07), 1);
        drive.setDeaf(true);
        closeWindow(dio);
        ASSERT_TRUE(dio.isNull());
        ASSERT_TRUE(DriveReleases::instance().waitIdle(10000));
        ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 3000));
        ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
        ASSERT_EQ(prompts.shown[0].parent, main.get());
        prompts.shown.clear();
        ASSERT_FALSE(DriveReleases::instance().empty());
    }
    // Settings › On-Line at this station (and protocol) › OK, as the user does; a failed
    // connection's box is answered and the dialog cancelled. True when the dialog was accepted.
    bool settingsOk(int station, int protocol = -1)
    {
        TSetting_F settings(DriveComm, main.get());
        Setting_F = &settings;
        bool accepted = false;
        QObject::connect(&settings, &QDialog::accepted, [&] { accepted = true; });
        QTimer::singleShot(50, &settings, [&] {
            settings.rbOnLine->click();
            settings.cbxStation->setCurrentText(QString::number(station));
            if (protocol >= 0)
                settings.cbxProtocol->setCurrentIndex(protocol);
            settings.bbOK->click();
            if (settings.isVisible())
                settings.bbCancel->click();
        });
        main->actions["muSettingF"]->trigger();
        Setting_F = nullptr;
        return accepted;
    }
    bool wrote(std::uint16_t address, std::uint16_t value)
    {
        for (const auto& r : requests())
            if (r.isWrite(address, value))
                return true;
        return false;
    }
    void quietLine()
    {
        drive.waitIdle(1000);
        drive.clearReceived();
    }
};

// A user who sets the link up again for the same drive, first while it is still away, gets what
// was owed delivered once it answers.
TEST_F(Releases, ASecondConnectToTheSameDriveDeliversWhatWasOwed)
{
    leaveEverythingOwed();
    EXPECT_FALSE(settingsOk(1));
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_TRUE(prompts.shown[0].text.startsWith("Connecting Device Failed!")) << shownTexts();
    EXPECT_FALSE(DriveReleases::instance().empty());
    drive.setDeaf(false);
    prompts.shown.clear();
    ASSERT_TRUE(settingsOk(1)) << shownTexts();
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_TRUE(SpinUntil([&] { return reg(kP4_06) == 0 && reg(kP2_30) == 0 && reg(kP3_06) == 0 && reg(kP4_07) == 0; }, 5000))
        << "the drive still holds P4-06 = " << reg(kP4_06) << ", P2-30 = " << reg(kP2_30) << ", P3-06 = " << reg(kP3_06);
    // The drive carries out the last write before its answer is back.
    EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000));
}

// Another drive answers at the station the user sets: it is asked for nothing, the user is told what
// the drive left behind still holds, and that drive gets it once the link addresses it again.
TEST_F(Releases, AnotherDriveGetsNothingAndTheUserIsToldWhatTheFirstStillHolds)
{
    leaveEverythingOwed();
    drive.setDeaf(false);
    drive.setLink(2, 1, 0);  // drive B: the same line, another station
    quietLine();
    ASSERT_TRUE(settingsOk(2)) << shownTexts();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    const QString told = prompts.shown[0].text;
    // The port named as the settings window names it.
    EXPECT_TRUE(told.startsWith("The drive now answering at Comm1, station 2 is another one (device id 0x00030002)"))
        << told.toStdString();
    EXPECT_TRUE(told.contains("Comm1, station 1 (device id 0x00030002, firmware 1.012):\n"
                              "DI/O Diagnostic / Jog: Forced outputs (P4-06 := 0)\n"
                              "DI/O Diagnostic / Jog: Forced servo-on (P2-30 := 0)\n"
                              "DI/O Diagnostic / Jog: Input states set by software (P4-07 := 0)\n"
                              "DI/O Diagnostic / Jog: Inputs under software control (P3-06 := 0)"))
        << told.toStdString();
    SpinFor(2 * DriveReleases::kRetryMs + 300);
    for (const auto& r : requests())
        EXPECT_NE(r.function, 0x06) << "drive B got " << r.address << " := " << r.value;
    EXPECT_FALSE(DriveReleases::instance().empty());

    // Back to the first drive: it gets what it was owed, and nobody is told anything.
    prompts.shown.clear();
    drive.setLink(1, 1, 0);
    ASSERT_TRUE(settingsOk(1)) << shownTexts();
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_TRUE(SpinUntil([&] { return reg(kP4_06) == 0 && reg(kP2_30) == 0 && reg(kP3_06) == 0 && reg(kP4_07) == 0; }, 5000));
}

// A write the user makes after a release was owed stands: the retry does not undo it.
TEST_F(Releases, ALaterWriteFromAnotherWindowSupersedesTheRelease)
{
    leaveEverythingOwed();
    drive.setDeaf(false);
    {
        // Another window's sequence, as the editor writes parameters: P4-06 and P3-06 on purpose.
        PortLockHold hold(0x402);
        ASSERT_TRUE(hold.held());
        WriteDriveReg(kP4_06, 2);
        WriteDriveReg(kP3_06, 1);
    }
    EXPECT_TRUE(SpinUntil([&] { return reg(kP2_30) == 0 && reg(kP4_07) == 0; }, 5000));
    SpinFor(2 * DriveReleases::kRetryMs + 300);
    EXPECT_EQ(reg(kP4_06), 2);
    EXPECT_EQ(reg(kP3_06), 1);
    EXPECT_TRUE(DriveReleases::instance().empty());
}

// While another window holds the port in its sequence on the GUI thread (its modal question up), no
// release is written in between; once it lets go they are.
TEST_F(Releases, NoReleaseIsWrittenInsideAnotherWindowsSequence)
{
    leaveEverythingOwed();
    drive.setDeaf(false);
    {
        PortLockHold hold(0x202);  // the tuning window, between its servo-on and its question's answer
        ASSERT_TRUE(hold.held());
        WriteDriveReg(kP2_30, 1);
        quietLine();
        SpinFor(2 * DriveReleases::kRetryMs + 300);
        EXPECT_FALSE(wrote(kP2_30, 0));
        EXPECT_EQ(reg(kP2_30), 1);
        EXPECT_EQ(reg(kP4_06), 1);
    }
    // The tuning window's own write of P2-30 took the place of that release.
    EXPECT_TRUE(SpinUntil([&] { return reg(kP4_06) == 0 && reg(kP4_07) == 0 && reg(kP3_06) == 0; }, 5000));
    EXPECT_EQ(reg(kP2_30), 1);
}

// A new window while the inputs' releases are owed: a tick of another input before the first poll
// is computed from what the drive holds after the releases.
TEST_F(Releases, AClickInANewWindowIsComputedAfterTheOwedReleases)
{
    leaveEverythingOwed();
    drive.setDeaf(false);
    dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_FALSE(dio.isNull());
    ClickDio(child<QCheckBox>("ckDI2"));
    EXPECT_EQ(reg(kP3_06), 2);
    EXPECT_EQ(reg(kP4_07), 0);
    const int shown = dio->pollsShown();
    ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= shown + 2; }, 5000));
    EXPECT_TRUE(child<QCheckBox>("ckDI2")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("ckDI1")->isChecked());
    EXPECT_EQ(reg(kP3_06), 2);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// Forced servo-on whose answer was lost, the drive having taken it: while the failure's box is up
// the check box shows what the poll reads.
TEST_F(Releases, TheServoBoxShowsWhatThePollReadsWhileItsFailureIsUp)
{
    openDio();
    auto* servo = child<QCheckBox>("ckForceSvOn");
    bool checkedWhileUp = false;
    bool clickOver = false;
    prompts.whileShown = [&](const ScriptedPrompter::Shown&) {
        checkedWhileUp = SpinUntil([&] { return servo->isChecked() && servo->checkState() == Qt::Checked; }, 4000);
        EXPECT_TRUE(clickOver) << "the box is up inside the click's handling";
    };
    // The write's own answer is lost; who answers is asked before it, and answers.
    drive.injectFaultAt([](std::uint8_t function, std::uint16_t) { return function == 0x06; },
                        torvel::sim::DriveFault::Silence);
    servo->click();
    clickOver = true;
    ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 3000));
    prompts.whileShown = nullptr;
    EXPECT_EQ(reg(kP2_30), 1);
    EXPECT_TRUE(checkedWhileUp);
    EXPECT_TRUE(servo->isChecked());
}

// The editor's Read whose P2-08 closing met a silent drive: the lock is owed by the parameter
// worker, and the retry on the GUI thread locks the drive once it answers, with no window open.
TEST_F(Releases, AClosingOwedByAWorkerIsRetriedOnceTheDriveAnswers)
{
    auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SpinUntil([] { return bParaEditable && ParaThd && !ParaThd->isBusy(); }, 20000));
    // The opening's two codes go through; the drive falls silent at the closing's first write.
    auto p208Writes = std::make_shared<std::atomic<int>>(0);
    drive.goDeafAt([p208Writes](std::uint8_t function, std::uint16_t address) {
        return function == 0x06 && address == 0x0208 && ++*p208Writes == 3;
    });
    clickTool(editor, "tbReadPara");
    ASSERT_TRUE(SpinUntil([&] { return *p208Writes >= 3 && !ParaThd->isBusy(); }, 30000));
    ASSERT_TRUE(drive.unlocked());
    const DriveIdentity first{0, 1, kTorvelBDriveId, 1012};
    ASSERT_TRUE(DriveReleases::instance().owes(first, DriveReleases::Kind::P208Lock));
    drive.setDeaf(false);
    QElapsedTimer back;
    back.start();
    EXPECT_TRUE(SpinUntil([&] { return !drive.unlocked(); }, 10000)) << "P2-08 stays unlocked while the drive answers";
    std::printf("[ figure ] P2-08 locked again %lld ms after the drive answers again\n", static_cast<long long>(back.elapsed()));
    EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000));
}

// What a window changed in the drive when the user writes the drive a new station from Settings.
enum class Owing { IoForcing, TuningRun };

struct StationWritten : Releases, ::testing::WithParamInterface<Owing> {
    // Settings › station › Write to Drive › OK, as the user does.
    void writeStation(int station)
    {
        TSetting_F settings(DriveComm, main.get());
        Setting_F = &settings;
        QTimer::singleShot(50, &settings, [&] {
            settings.rbOnLine->click();
            settings.cbxStation->setCurrentText(QString::number(station));
            settings.bbWriteCom->click();
            settings.bbOK->click();
            if (settings.isVisible())
                settings.bbCancel->click();
        });
        main->actions["muSettingF"]->trigger();
        Setting_F = nullptr;
    }
};

// The drive the program itself moved is the same drive: the window bound to it goes on with it at
// its new station, and what it changed there is given back to it, with no word of another drive.
TEST_P(StationWritten, TheWindowAndWhatItOwesFollowTheDrive)
{
    QPointer<TGain_F> gain;
    if (GetParam() == Owing::IoForcing) {
        openDio();
        ClickDio(child<QPushButton>("sbDO1"));
        ClickDio(child<QCheckBox>("ckForceSvOn"));
        ASSERT_EQ(reg(kP4_06), 1);
        ASSERT_EQ(reg(kP2_30), 1);
    } else {
        AutoTuning = false;
        gain = open<TGain_F>("muGain", ChildKind::Gain);
        ASSERT_FALSE(gain.isNull());
        drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
        gain->findChild<QTabWidget*>("pgctlMethod")->setCurrentIndex(1);
        gain->findChild<QLineEdit*>("edTime")->setText("30");
        gain->findChild<QPushButton*>("bbCompute")->click();
        ASSERT_TRUE(AutoTuning) << shownTexts();
    }
    prompts.shown.clear();
    writeStation(2);
    ASSERT_EQ(drive.station(), 2);
    ASSERT_EQ(nSta.load(), 2);
    ASSERT_TRUE(boxShown("Set Com Port Satation, Baud Rate, Protocol Successfully!")) << shownTexts();
    if (GetParam() == Owing::IoForcing) {
        const int shown = dio->pollsShown();
        EXPECT_TRUE(SpinUntil([&] { return dio->pollsShown() >= shown + 2; }, 10000)) << "the window lost its drive";
        closeWindow(dio);
        ASSERT_TRUE(dio.isNull());
        EXPECT_TRUE(SpinUntil([&] { return reg(kP4_06) == 0 && reg(kP2_30) == 0; }, 5000))
            << "P4-06 " << reg(kP4_06) << ", P2-30 " << reg(kP2_30);
    } else {
        gain->findChild<QPushButton*>("bbCompute")->click();  // Stop
        EXPECT_FALSE(AutoTuning);
        EXPECT_FALSE(drive.tuningIo().running());
    }
    EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000)) << DriveReleases::instance().pendingText().toStdString();
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
}

INSTANTIATE_TEST_SUITE_P(Releases, StationWritten, ::testing::Values(Owing::IoForcing, Owing::TuningRun),
                         [](const ::testing::TestParamInfo<Owing>& info) {
                             return std::string(info.param == Owing::IoForcing ? "IoWindowForcing" : "AutoTuningRun");
                         });

// A drive as the simulated one plays it: who it is, and the registers the I/O window forces.
struct DriveState {
    std::uint32_t id = kTorvelBDriveId;
    std::uint16_t firmware = 0;  // P0-00
    std::uint16_t outputs = 0, servo = 0, inputs = 0, mask = 0;  // P4-06, P2-30, P4-07, P3-06
    bool operator==(const DriveState&) const = default;
};

void PrintTo(const DriveState& d, std::ostream* os)
{
    *os << std::hex << "id 0x" << d.id << std::dec << ", P0-00 " << d.firmware << ", P4-06 " << d.outputs << ", P2-30 "
        << d.servo << ", P4-07 " << d.inputs << ", P3-06 " << d.mask;
}

// How the line comes to reach another drive at the same port and station.
enum class Swap {
    CableMoved,        // the port stays open; another series' drive answers
    AdapterReplugged,  // the adapter pulled and plugged into another drive: the retry reopens the port
    SettingsOk,        // a drive of the same series with protocol 6, set up through Settings › OK
    Silence,           // the drive silent for 2 s, the cable moved meanwhile to a drive of the same series
};

// What the user does once the other drive answers, the I/O window still open.
enum class Meanwhile { WindowClosed, LanguageSwitch, Reactivation, SettingsOk };

struct Route {
    const char* name;
    Swap swap;
    Meanwhile meanwhile;
};

// The simulated drive plays one drive after another at the same port and station.
struct PlaysDrives : Releases {
    // The simulated drive becomes d.
    void play(const DriveState& d)
    {
        drive.setDeviceId(d.id);
        drive.image().write(0x0000, d.firmware);
        drive.image().write(kP4_06, d.outputs);
        drive.image().write(kP2_30, d.servo);
        drive.image().write(kP4_07, d.inputs);
        drive.image().write(kP3_06, d.mask);
    }
    DriveState holding(std::uint32_t id) { return {id, reg(0x0000), reg(kP4_06), reg(kP2_30), reg(kP4_07), reg(kP3_06)}; }
};

struct AnotherDrive : PlaysDrives, ::testing::WithParamInterface<Route> {
    QPointer<TMonState_F> mon;

    // The line reaches d, as this case has it.
    void reach(const DriveState& d, int protocol)
    {
        switch (GetParam().swap) {
        case Swap::CableMoved:
            play(d);
            break;
        case Swap::AdapterReplugged:
            // Between two retries: the port's device comes back under its name, another drive behind it.
            ASSERT_TRUE(DriveReleases::instance().waitIdle(5000));
            drive.unplug();
            play(d);
            ASSERT_TRUE(drive.start());
            SetComDevice(1, QString::fromStdString(drive.devicePath()));
            break;
        case Swap::SettingsOk:
            play(d);
            drive.setLink(1, 1, protocol);
            quietLine();
            ASSERT_TRUE(settingsOk(1, protocol)) << shownTexts();
            break;
        case Swap::Silence:
            drive.setDeaf(true);
            SpinFor(1000);
            play(d);
            SpinFor(1000);
            drive.setDeaf(false);
            break;
        }
    }
    // Forces DO1 and servo-on and puts DI1 under software control and on, the monitor behind the
    // window to go to.
    void forceInAnOpenWindow()
    {
        mon = open<TMonState_F>("muMon", ChildKind::Mon);
        ASSERT_FALSE(mon.isNull());
        openDio();
        ClickDio(child<QPushButton>("sbDO1"));
        ClickDio(child<QCheckBox>("ckForceSvOn"));
        ClickDio(child<QCheckBox>("ckDI1"));
        ClickDio(child<QPushButton>("bbDI1"));
        ASSERT_EQ(holding(kTorvelBDriveId), (DriveState{kTorvelBDriveId, 1012, 1, 1, 1, 1}));
    }
    // What the user does while the window works on, then a click and the window's close.
    void meanwhile()
    {
        switch (GetParam().meanwhile) {
        case Meanwhile::WindowClosed: return;
        case Meanwhile::LanguageSwitch: main->actions["MuLagGB"]->trigger(); break;
        case Meanwhile::Reactivation:
            pick(mon);
            pick(dio);
            break;
        case Meanwhile::SettingsOk:
            ASSERT_TRUE(settingsOk(1)) << shownTexts();
            pick(dio);
            break;
        }
        ASSERT_FALSE(dio.isNull()) << "the window closed itself";
        ClickDio(child<QPushButton>("sbDO2"));
        EXPECT_FALSE(child<QPushButton>("sbDO2")->isChecked());
        closeWindow(dio);
        ASSERT_TRUE(dio.isNull());
    }
};

// What the window owes the first drive is never written to the drive that answers in its place,
// whether the window was closed before or is used on (a language switch, a re-activation, Settings ›
// OK, a click, its close): that drive is asked who it is, keeps what its owner set, and the user is
// told once, in the chosen language. The first drive gets its releases when it answers again.
TEST_P(AnotherDrive, GetsNoneOfWhatTheFirstIsOwedAndTheUserIsToldOnce)
{
    const Route route = GetParam();
    const bool windowOpen = route.meanwhile != Meanwhile::WindowClosed;
    const bool chinese = route.swap == Swap::AdapterReplugged;
    if (chinese)
        main->actions["MuLagGB"]->trigger();
    if (windowOpen)
        forceInAnOpenWindow();
    else
        leaveEverythingOwed();
    if (HasFatalFailure())
        return;
    const DriveState first = holding(kTorvelBDriveId);
    ASSERT_EQ(first.firmware, 1012);
    const bool otherSeries = route.swap == Swap::CableMoved;
    const DriveState other{otherSeries ? 0x30001u : kTorvelBDriveId, std::uint16_t(otherSeries ? 1012 : 1013), 0, 0, 4, 4};
    const int protocol = route.swap == Swap::SettingsOk ? 6 : 0;
    drive.setDeaf(false);
    quietLine();
    prompts.shown.clear();
    reach(other, protocol);
    if (HasFatalFailure())
        return;
    if (windowOpen) {
        // The window learns of the other drive from its poll.
        ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 20000)) << "the user was not told";
        meanwhile();
        if (HasFatalFailure())
            return;
    }
    // Several retries go by while the other drive answers.
    SpinFor(2 * DriveReleases::kRetryMs + 300);
    EXPECT_EQ(holding(other.id), other) << "the other drive lost what its owner set";
    if (protocol == 0) {
        bool asked = false;
        // The monitor's choice of the item it reads next (register 4) is how it reads.
        for (const auto& r : requests()) {
            EXPECT_FALSE((r.function == 0x06 && r.address != 0x0004) || r.function == 0x10)
                << "the other drive got " << r.address << " := " << r.value;
            asked = asked || r.function == 0x67;
        }
        EXPECT_TRUE(asked) << "the drive was not asked who it is";
    }
    EXPECT_FALSE(DriveReleases::instance().empty());
    SpinUntil([&] { return !prompts.shown.empty(); }, 3000);
    ASSERT_EQ(prompts.shown.size(), 1u) << "the user is not told once: " << shownTexts();
    const QString told = prompts.shown[0].text;
    const char* answering = otherSeries ? "device id 0x00030001, firmware 1.012" : "device id 0x00030002, firmware 1.013";
    if (chinese) {
        EXPECT_TRUE(told.startsWith("目前在 Comm1，站号 1 响应的是另一台驱动器（设备 ID 0x00030002，固件版本 1.013）"))
            << told.toStdString();
        EXPECT_TRUE(told.contains("Comm1，站号 1（设备 ID 0x00030002，固件版本 1.012）：\nDI/O 诊断 / 点动：强制输出（P4-06 := 0）\n"))
            << told.toStdString();
    } else {
        EXPECT_TRUE(told.startsWith(QStringLiteral("The drive now answering at Comm1, station 1 is another one (") + answering + ")"))
            << told.toStdString();
        // Closed first, the releases are listed by the owner of debts; open, by the window.
        EXPECT_TRUE(told.contains(windowOpen ? "That drive still holds what the window changed in it:\n"
                                               "Forced outputs (P4-06 := 0)\n"
                                               "Forced servo-on (P2-30 := 0)\n"
                                               "Input states set by software (P4-07 := 0)\n"
                                               "Inputs under software control (P3-06 := 0)"
                                             : "Comm1, station 1 (device id 0x00030002, firmware 1.012):\n"
                                               "DI/O Diagnostic / Jog: Forced outputs (P4-06 := 0)\n"
                                               "DI/O Diagnostic / Jog: Forced servo-on (P2-30 := 0)\n"
                                               "DI/O Diagnostic / Jog: Input states set by software (P4-07 := 0)\n"
                                               "DI/O Diagnostic / Jog: Inputs under software control (P3-06 := 0)"))
            << told.toStdString();
    }

    // The first drive answers again: it gets what it was owed, and the user is told nothing more.
    prompts.shown.clear();
    QElapsedTimer back;
    back.start();
    if (route.swap == Swap::Silence)
        play(first);
    else
        reach(first, 0);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(SpinUntil([&] { return holding(first.id) == DriveState{first.id, first.firmware, 0, 0, 0, 0}; }, 10000))
        << ::testing::PrintToString(holding(first.id));
    std::printf("[ figure ] releases taken by the first drive %lld ms after it answers again (%s)\n",
                static_cast<long long>(back.elapsed()), route.name);
    EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000));
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

INSTANTIATE_TEST_SUITE_P(
    Releases, AnotherDrive,
    ::testing::Values(Route{"CableMovedToAnotherSeries", Swap::CableMoved, Meanwhile::WindowClosed},
                      Route{"AdapterPluggedIntoAnotherDrive", Swap::AdapterReplugged, Meanwhile::WindowClosed},
                      Route{"SameSeriesAfterSettingsOk", Swap::SettingsOk, Meanwhile::WindowClosed},
                      Route{"WindowOpenThroughALanguageSwitch", Swap::Silence, Meanwhile::LanguageSwitch},
                      Route{"WindowOpenThroughAReactivation", Swap::Silence, Meanwhile::Reactivation},
                      Route{"WindowOpenThroughSettingsOk", Swap::Silence, Meanwhile::SettingsOk}),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

// Another drive takes the line between two polls, with no silence and no broken frame: whatever
// the window reads of it, what the window forced in its own drive stays owed to that drive.
TEST_F(PlaysDrives, WhatAPollReadsSettlesNothingTheWindowsDriveIsOwed)
{
    openDio();
    ClickDio(child<QPushButton>("sbDO1"));
    const DriveState first = holding(kTorvelBDriveId);
    ASSERT_EQ(first.outputs, 1);
    {
        // Between two rounds of the poll.
        PortLockHold hold(0x402);
        ASSERT_TRUE(hold.held());
        ASSERT_TRUE(DriveReleases::instance().waitIdle(5000));
        play({kTorvelBDriveId, 1013, 0, 0, 0, 0});
        quietLine();
    }
    // The window reads the other drive, or learns that another one answers.
    const int shown = dio->pollsShown();
    ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= shown + 2 || child<QLabel>("stDO1")->text() == "-=====-"; },
                          10000));
    closeWindow(dio);
    ASSERT_TRUE(dio.isNull());
    for (const auto& r : requests())
        EXPECT_FALSE(r.function == 0x06 && r.address != 0x0004) << "the other drive got " << r.address << " := " << r.value;

    play(first);
    EXPECT_TRUE(SpinUntil([&] { return reg(kP4_06) == 0; }, 10000)) << "DO1 stays forced in the window's drive";
    EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000));
}

// How another drive comes to answer while the I/O window is open and polling.
enum class Arrival {
    SilenceOtherSeries,    // the drive silent for 2 s, the cable moved meanwhile to another series' drive
    SilenceOtherFirmware,  // the same, a drive of the same series with another firmware version
    CutReplyOtherSeries,   // the cable moved in the middle of a reply: the reply comes cut off
};

struct WindowOpen : PlaysDrives, ::testing::WithParamInterface<Arrival> {
    // The window's drive forced DO1 and servo-on; the window polls it.
    const DriveState first{kTorvelBDriveId, 1012, 1, 1, 0, 0};
    DriveState other() const
    {
        return GetParam() == Arrival::SilenceOtherFirmware ? DriveState{kTorvelBDriveId, 1013, 0, 0, 4, 4}
                                                           : DriveState{0x30001, 1012, 0, 0, 4, 4};
    }
    Arrival arrival() const { return GetParam(); }
    // The line reaches d, as this case has it, between two of the poll's rounds.
    void arrive(const DriveState& d)
    {
        if (arrival() == Arrival::CutReplyOtherSeries) {
            // The poll waits meanwhile: the next reply, the first of a round, is cut off.
            PortLockHold hold(0x402);
            ASSERT_TRUE(hold.held());
            ASSERT_TRUE(DriveReleases::instance().waitIdle(5000));
            play(d);
            drive.injectFault(torvel::sim::DriveFault::Truncate, 0, 1);
            return;
        }
        drive.setDeaf(true);
        SpinFor(1000);
        play(d);
        SpinFor(1000);
        drive.setDeaf(false);
    }
    bool anotherShown()
    {
        const QString look = child<QLabel>("stDO1")->text();
        return look == "-=====-";
    }
    // Writes to the drive since its requests were last cleared, but the monitor's choice of the
    // item it reads next (register 4), which is how it reads.
    std::vector<SeenRequest> writes()
    {
        std::vector<SeenRequest> w;
        for (const auto& r : requests())
            if ((r.function == 0x06 && r.address != 0x0004) || r.function == 0x10)
                w.push_back(r);
        return w;
    }
    std::string writesText()
    {
        std::string t;
        for (const auto& r : writes())
            t += std::to_string(r.address) + " := " + std::to_string(r.value) + "; ";
        return t;
    }
};

// The window works with the drive it identified: another drive that comes to answer in its place
// while it polls is asked who it is after the failed exchange, gets nothing written (no click, no
// release on leaving or closing), and its states are not shown as the first one's; the user is
// told once what the first one still holds. The first drive, back, is what the window goes on
// with, and gets what leaving and closing the window gave back.
TEST_P(WindowOpen, AnotherDriveInItsPlaceGetsNothingAndTheFirstGetsItsReleases)
{
    // The monitor behind it, to go to.
    QPointer<TMonState_F> mon = open<TMonState_F>("muMon", ChildKind::Mon);
    ASSERT_FALSE(mon.isNull());
    openDio();
    ClickDio(child<QPushButton>("sbDO1"));
    ClickDio(child<QCheckBox>("ckForceSvOn"));
    ASSERT_EQ(holding(first.id), first);
    ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 3; }, 10000));
    const DriveState other = this->other();
    const char* otherIdentity =
        other.id == kTorvelBDriveId ? "device id 0x00030002, firmware 1.013" : "device id 0x00030001, firmware 1.012";
    const QString anotherText = QStringLiteral("The drive now answering at Comm1, station 1 is another one (") +
                                otherIdentity +
                                "): the I/O window writes nothing to it and does not show its states as those of the "
                                "drive it works with, Comm1, station 1 (device id 0x00030002, firmware 1.012).";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "window left open" : "window left and closed");
        quietLine();
        prompts.shown.clear();
        arrive(other);
        if (HasFatalFailure())
            return;
        // Told once; the window shows no state of the other drive meanwhile.
        ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 20000)) << "the user was not told";
        const int shown = dio->pollsShown();
        SpinFor(2 * TDIO_F::kSilentRetryMs + 300);
        EXPECT_EQ(dio->pollsShown(), shown) << "the other drive's states are shown as the window's drive's";
        EXPECT_TRUE(anotherShown());
        EXPECT_TRUE(child<QPushButton>("sbDO1")->isChecked());
        EXPECT_TRUE(child<QCheckBox>("ckForceSvOn")->isChecked());
        ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
        const QString told = prompts.shown[0].text;
        EXPECT_TRUE(told.startsWith(anotherText)) << told.toStdString();
        EXPECT_TRUE(told.contains("That drive still holds what the window changed in it:\nForced outputs (P4-06 := 0)\n"
                                  "Forced servo-on (P2-30 := 0)\n"))
            << told.toStdString();
        bool asked = false;
        for (const auto& r : requests())
            asked = asked || r.function == 0x67;
        EXPECT_TRUE(asked) << "the drive was not asked who it is";

        // A click writes nothing to it.
        ClickDio(child<QPushButton>("sbDO2"));
        EXPECT_FALSE(child<QPushButton>("sbDO2")->isChecked());
        if (round == 1) {
            // The user goes to another window, then closes this one: every release is owed to the
            // first drive, and the user is not told again.
            pick(mon);
            closeWindow(dio);
            ASSERT_TRUE(dio.isNull());
            SpinFor(2 * DriveReleases::kRetryMs + 300);
            EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
        }
        EXPECT_TRUE(writes().empty()) << "the other drive got " << writesText();
        EXPECT_EQ(holding(other.id), other) << "the other drive lost what its owner set";

        // The first drive answers again.
        prompts.shown.clear();
        QElapsedTimer back;
        back.start();
        play(first);
        if (round == 0) {
            // The window goes on with it, nothing written, its forcings still in place.
            ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() > shown; }, 15000)) << "the window did not go on";
            EXPECT_TRUE(child<QPushButton>("sbDO1")->isChecked());
            EXPECT_TRUE(child<QCheckBox>("ckForceSvOn")->isChecked());
            EXPECT_FALSE(anotherShown());
            EXPECT_TRUE(writes().empty()) << writesText();
            EXPECT_EQ(holding(first.id), first);
        } else {
            EXPECT_TRUE(SpinUntil([&] { return holding(first.id) == DriveState{first.id, first.firmware, 0, 0, 0, 0}; },
                                  15000))
                << ::testing::PrintToString(holding(first.id));
            std::printf("[ figure ] releases taken by the first drive %lld ms after it answers again (%s)\n",
                        static_cast<long long>(back.elapsed()),
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
            EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000));
        }
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    }
}

INSTANTIATE_TEST_SUITE_P(Releases, WindowOpen,
                         ::testing::Values(Arrival::SilenceOtherSeries, Arrival::SilenceOtherFirmware,
                                           Arrival::CutReplyOtherSeries),
                         [](const ::testing::TestParamInfo<Arrival>& info) {
                             switch (info.param) {
                             case Arrival::SilenceOtherSeries: return "SilenceThenAnotherSeries";
                             case Arrival::SilenceOtherFirmware: return "SilenceThenAnotherFirmware";
                             case Arrival::CutReplyOtherSeries: return "CutReplyThenAnotherSeries";
                             }
                             return "";
                         });

} // namespace
