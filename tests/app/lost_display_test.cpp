// The display goes away under the program (the X server ends, a remote session drops): the
// toolkit ends the process at once, so the program gives back what it owes the drive first, with
// no box and without a call to the display, joins its workers, writes its settings and then lets
// it end. Run for real: an X server of its own (Xvfb) killed, the program in a process of its own
// on it with a window that owes the drive something, and the drive here, on the other end of the
// line, to see what it holds once the program is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>
#include <unistd.h>

#include "app_seams.h"
#include "com_port_mutex.h"
#include "dio_clicks.h"
#include "dio_form.h"
#include "drive_fixture.h"
#include "drive_releases.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "main_form.h"
#include "port_lock.h"
#include "port_map.h"
#include "scope_form.h"
#include "queue_short.h"
#include "scripted_prompter.h"
#include "torvel_comm.h"
#include "window_seams.h"

namespace {

constexpr std::uint16_t kP2_30 = 0x021E, kP2_32 = 0x0220, kP4_06 = 0x0406;
constexpr char kChildFolder[] = "TORVEL_LOST_DISPLAY_FOLDER";
constexpr char kChildLine[] = "TORVEL_LOST_DISPLAY_LINE";
constexpr char kChildWindow[] = "TORVEL_LOST_DISPLAY_WINDOW";
constexpr std::uint16_t kP0_01 = 0x0001;  // the alarm number the alarm window reads

// The program's side, in the process the display is taken from: started by the test below with the
// folder, the line and the window in its environment; skipped when run on its own.
TEST(LostDisplayProgram, OwesTheDriveThenWaitsForTheDisplayToGo)
{
    const QString folder = qEnvironmentVariable(kChildFolder);
    const QString line = qEnvironmentVariable(kChildLine);
    const QString window = qEnvironmentVariable(kChildWindow);
    if (folder.isEmpty() || line.isEmpty())
        GTEST_SKIP() << "run by Windows/LostDisplay.TheProgramGivesBackWhatItOwesWritesItsSettingsAndEnds";
    SetComDevice(1, line);
    SetProgramFolder(folder);
    ComPortMutex::setFolder(folder);
    nPort = 0;
    nSta = 1;
    nBaud = 1;
    nProtocol = 0;
    AutoTuning = false;
    InstallTorvelBSeams();
    // The tuning run's question is answered Yes, as the user does; every other box by its default.
    ScriptedPrompter prompts;
    prompts.answers = {QMessageBox::Yes};
    auto* main = new TMain_F;  // lives until the toolkit ends the process
    ASSERT_TRUE(main->initialized());
    Main_F = main;
    main->resize(1024, 700);
    main->show();
    ASSERT_TRUE(take_port_lock(0x7E57, 5000));
    std::uint32_t id = 0;
    ASSERT_TRUE(DriveComm.OpenPort(0, 1, 0));
    // The drive takes up the line's settings once it sees them: its first answer is waited for.
    ASSERT_TRUE(SpinUntil([&] { return DriveComm.ReadDeviceId(1, id); }, 10000)) << sErrMsg.get().toStdString();
    release_mutex();
    nDeviceId = id;
    bOnLine = true;
    auto ready = [] {
        std::printf("READY\n");
        std::fflush(stdout);
    };
    if (window == QLatin1String("alarm")) {
        // The drive falls silent at the window's first read: the window reads again by itself on its
        // worker, every second, while its box says why. The display goes during that.
        setPrompter(nullptr);
        QTimer::singleShot(2500, ready);
        main->actions["muAlarm"]->trigger();
    } else if (window.startsWith(QLatin1String("dio"))) {
        main->actions["muDIO"]->trigger();
        ASSERT_TRUE(SpinUntil([&] { return main->child(ChildKind::DIO) != nullptr; }, 30000));
        QPointer<TDIO_F> dio = dynamic_cast<TDIO_F*>(main->child(ChildKind::DIO));
        ASSERT_FALSE(dio.isNull());
        ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 30000));
        dio->findChild<QPushButton*>(QStringLiteral("sbDO1"))->click();
        dio->findChild<QCheckBox*>(QStringLiteral("ckForceSvOn"))->click();
        ASSERT_TRUE(DioClicksShown());
        ready();
    } else if (window == QLatin1String("tuning")) {
        main->actions["muGain"]->trigger();
        ASSERT_TRUE(SpinUntil([&] { return main->child(ChildKind::Gain) != nullptr; }, 30000));
        QWidget* gain = main->child(ChildKind::Gain);
        gain->findChild<QPushButton*>(QStringLiteral("bbUpload"))->click();
        gain->findChild<QTabWidget*>(QStringLiteral("pgctlMethod"))->setCurrentIndex(1);
        gain->findChild<QLineEdit*>(QStringLiteral("edTime"))->setText(QStringLiteral("30"));
        gain->findChild<QPushButton*>(QStringLiteral("bbCompute"))->click();
        ASSERT_TRUE(AutoTuning);
        ready();
    } else if (window == QLatin1String("scope")) {
        main->actions["muScope"]->trigger();
        ASSERT_TRUE(SpinUntil([&] { return main->child(ChildKind::Scope) != nullptr; }, 30000));
        auto* scope = dynamic_cast<TScope_F*>(main->child(ChildKind::Scope));
        ASSERT_NE(scope, nullptr);
        // Its activation fills the channel lists.
        ASSERT_TRUE(SpinUntil([&] { return scope->cbxCh1->currentIndex() >= 0 && scope->cbxCh2->currentIndex() >= 0; },
                              30000));
        QTest::mouseClick(scope->bbRun, Qt::LeftButton);
        if (scope->state() == TScope_F::RunState::Waiting)
            scope->FinishDeferredStart();
        ASSERT_TRUE(SpinUntil([&] { return DSP_CH1.Count() >= 33 * 3; }, 30000))
            << int(scope->state()) << " " << (prompts.shown.empty() ? "" : prompts.lastText().toStdString());
        ready();
    }
    // The toolkit ends the process when the display goes; a program still here later is a fault.
    QApplication::exec();
    ADD_FAILURE() << "the program went on after its display went away";
}

struct LostDisplay : DriveFixture, ::testing::WithParamInterface<const char*> {
    QProcess xserver;
    int display = 0;

    void TearDown() override
    {
        if (xserver.state() != QProcess::NotRunning) {
            xserver.kill();
            xserver.waitForFinished(5000);
        }
        DriveFixture::TearDown();
    }
    QString fileText(const char* name) const
    {
        QFile f(path(QString::fromLatin1(name)));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // An X server of the test's own. It picks a free display number itself and writes it to its
    // standard output: two tests that looked for a free number side by side could otherwise start
    // on one, and the second's program would lose the first's display when the first kills it.
    bool startXServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return false;
        xserver.setProgram(xvfb);
        xserver.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")});
        xserver.start();
        if (!xserver.waitForStarted(10000))
            return false;
        QByteArray said;
        if (!SpinUntil([&] {
                said += xserver.readAllStandardOutput();
                return said.contains('\n') || xserver.state() == QProcess::NotRunning;
            }, 20000))
            return false;
        bool number = false;
        display = said.left(said.indexOf('\n')).trimmed().toInt(&number);
        return number && QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(display));
    }
};

// Each window that leaves something in the drive while it works, and the alarm window, whose
// worker reads a silent drive again behind the box that told the failure (the worker is joined
// before the toolkit's exit frees what it reads). The display goes during that: the drive holds
// nothing owed afterwards, the settings are written and the log says why the program ended.
// "dio": the I/O window forces an output and servo-on. "tuning": an auto-tuning run goes on in the
// drive. "scope": the drive streams the scope's samples. "dio-silent": the I/O window's drive falls
// silent before the display goes, so the forcings stay and the log lists them.
TEST_P(LostDisplay, TheProgramGivesBackWhatItOwesWritesItsSettingsAndEnds)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb on this machine (scripts/deps installs it)";
    const std::string window = GetParam();
    ASSERT_TRUE(startXServer());
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QString::fromLatin1(kChildFolder), folder.path());
    env.insert(QString::fromLatin1(kChildLine), QString::fromStdString(drive.devicePath()));
    env.insert(QString::fromLatin1(kChildWindow), QString::fromStdString(window));
    if (window == "alarm")
        drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == 3 && address == kP0_01; });
    if (window == "tuning") {
        drive.image().write(kP2_32, 0);  // manual tuning mode: the upload asks nothing more
        drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    }
    // A process the toolkit ends keeps its windows: leaks at that end are not the point here.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0"));
    program.setProcessEnvironment(env);
    program.setProgram(QCoreApplication::applicationFilePath());
    program.setArguments({QStringLiteral("--gtest_filter=LostDisplayProgram.*")});
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(SpinUntil([&] {
        out += program.readAllStandardOutput();
        return out.contains("READY") || program.state() == QProcess::NotRunning;
    }, 90000)) << out.toStdString();
    ASSERT_TRUE(out.contains("READY")) << out.toStdString() << program.readAllStandardError().toStdString();
    const bool silent = window == "dio-silent";
    if (window.rfind("dio", 0) == 0) {
        ASSERT_EQ(drive.image().read(kP4_06), 1);
        ASSERT_EQ(drive.image().read(kP2_30), 1);
    }
    if (silent)
        drive.setDeaf(true);
    if (window == "tuning") {
        ASSERT_TRUE(drive.tuningIo().running());
    }
    if (window == "scope") {
        ASSERT_TRUE(drive.scope().streaming());
    }
    // Requests go on reaching the silent drive: the window's rounds read it again.
    std::atomic<int> heard{0};
    drive.onRequest([&heard](std::uint8_t, std::uint16_t) { ++heard; });
    if (window == "alarm") {
        ASSERT_TRUE(SpinUntil([&] { return heard.load() >= 2; }, 8000)) << "no round reads again";
    }
    ASSERT_FALSE(fileText("TorvB_SW.ini").contains("[Comm]"));

    // The display goes away.
    const auto gone = std::chrono::steady_clock::now();
    xserver.kill();
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone).count();
    std::printf("[ figure ] display gone to the program's end, %s: %lld ms\n", window.c_str(),
                static_cast<long long>(ms));
    drive.onRequest(nullptr);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    const std::string log = fileText("LOG.ini").toStdString();
    EXPECT_FALSE(err.contains("AddressSanitizer")) << err.toStdString();
    EXPECT_FALSE(err.contains("runtime error")) << err.toStdString();
    EXPECT_TRUE(err.contains("connection broke")) << err.toStdString();
    EXPECT_EQ(drive.image().read(kP4_06), silent ? 1 : 0) << "the forced output\n" << log;
    EXPECT_EQ(drive.image().read(kP2_30), silent ? 1 : 0) << "servo-on\n" << log;
    if (silent) {
        EXPECT_NE(log.find("The drive did not answer before the program ended"), std::string::npos) << log;
        EXPECT_NE(log.find("P4-06"), std::string::npos) << "the forcing left in the drive is not listed\n" << log;
        EXPECT_NE(log.find("P2-30"), std::string::npos) << "the forcing left in the drive is not listed\n" << log;
    }
    EXPECT_FALSE(drive.tuningIo().running()) << "the drive goes on tuning\n" << log;
    EXPECT_FALSE(drive.scope().streaming()) << "the drive goes on streaming\n" << log;
    EXPECT_TRUE(fileText("TorvB_SW.ini").contains("[Comm]")) << "the settings were not written\n" << log;
    EXPECT_NE(log.find("The display went away"), std::string::npos) << "the end is not in the log\n" << log;
}

INSTANTIATE_TEST_SUITE_P(Windows, LostDisplay, ::testing::Values("dio", "dio-silent", "alarm", "tuning", "scope"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string w = info.param;
                             return w == "alarm"    ? "AlarmWindowReadingASilentDriveAgain"
                                    : w == "tuning" ? "AutoTuningRunning"
                                    : w == "scope"  ? "ScopeStreaming"
                                    : w == "dio-silent" ? "IoWindowForcingADriveGoneSilent"
                                                    : "IoWindowForcingTheDrive";
                         });

} // namespace
