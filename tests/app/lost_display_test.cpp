// The display goes away under the program (the X server ends, a remote session drops): the
// toolkit ends the process at once, so the program gives back what it owes the drive first, with
// no box and without a call to the display, joins its workers, writes its settings and then lets
// it end. Run for real: an X server of its own (Xvfb) killed, the program in a process of its own
// on it with a window that owes the drive something, and the drive here, on the other end of the
// line, to see what it holds once the program is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

#include "alarm_form.h"
#include "analog_zero_form.h"
#include "app_seams.h"
#include "com_port_mutex.h"
#include "debug_pages.h"
#include "dio_clicks.h"
#include "dio_form.h"
#include "drive_fixture.h"
#include "drive_releases.h"
#include "ini_settings.h"
#include "para_wizard_form.h"
#include "link_globals.h"
#include "main_form.h"
#include "port_lock.h"
#include "port_map.h"
#include "scope_form.h"
#include "queue_short.h"
#include "scripted_prompter.h"
#include "torvel_comm.h"
#include "user_wait.h"
#include "window_seams.h"

namespace {

constexpr std::uint16_t kP2_15 = 0x020F, kP2_30 = 0x021E, kP2_32 = 0x0220, kP4_06 = 0x0406;
constexpr char kChildFolder[] = "TORVEL_LOST_DISPLAY_FOLDER";
constexpr char kChildLine[] = "TORVEL_LOST_DISPLAY_LINE";
constexpr char kChildWindow[] = "TORVEL_LOST_DISPLAY_WINDOW";
constexpr char kChildSignalled[] = "TORVEL_LOST_DISPLAY_SIGNALLED";
constexpr std::uint16_t kP0_01 = 0x0001;  // the alarm number the alarm window reads
constexpr std::uint16_t kDiFunctions = 0x020A;  // P2-10 to P2-15, read by the alarm reset
constexpr std::uint16_t kZeroCommand = 0x040A;  // the analog zeroing's command

// The program on its own display, on-line to the drive at the line's other end, its main window shown.
TMain_F* programOnTheLine(const QString& folder, const QString& line)
{
    SetComDevice(1, line);
    SetProgramFolder(folder);
    ComPortMutex::setFolder(folder);
    nPort = 0;
    nSta = 1;
    nBaud = 1;
    nProtocol = 0;
    AutoTuning = false;
    InstallTorvelBSeams();
    auto* main = new TMain_F;  // lives until the program or the toolkit ends the process
    EXPECT_TRUE(main->initialized());
    Main_F = main;
    main->resize(1024, 700);
    main->show();
    EXPECT_TRUE(take_port_lock(0x7E57, 5000));
    std::uint32_t id = 0;
    EXPECT_TRUE(DriveComm.OpenPort(0, 1, 0));
    // The drive takes up the line's settings once it sees them: its first answer is waited for.
    EXPECT_TRUE(SpinUntil([&] { return DriveComm.ReadDeviceId(1, id); }, 10000)) << sErrMsg.get().toStdString();
    release_mutex();
    nDeviceId = id;
    bOnLine = true;
    return main;
}

// The wizard opened from the menu, showing the drive's values.
void openWizardWithValues(TMain_F* main, TParaWizard_F*& wizard)
{
    main->actions["muParaWizard"]->trigger();
    ASSERT_TRUE(SpinUntil([&] { return main->child(ChildKind::Wizard) != nullptr; }, 60000));
    wizard = dynamic_cast<TParaWizard_F*>(main->child(ChildKind::Wizard));
    ASSERT_NE(wizard, nullptr);
    wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
    ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() == TParaWizard_F::LoadState::Shown; }, 60000));
}

// The program's side, in the process the display is taken from: started by the test below with the
// folder, the line and the window in its environment; skipped when run on its own.
TEST(LostDisplayProgram, OwesTheDriveThenWaitsForTheDisplayToGo)
{
    const QString folder = qEnvironmentVariable(kChildFolder);
    const QString line = qEnvironmentVariable(kChildLine);
    // The same window as over a drive that answers: the drive falls silent on the test's side.
    QString window = qEnvironmentVariable(kChildWindow).remove(QLatin1String("-silent"));
    // The debug pages shown (Ctrl+Alt+I) once the window owes the drive what it does.
    const bool pages = window.endsWith(QLatin1String("-pages"));
    window.remove(QLatin1String("-pages"));
    if (folder.isEmpty() || line.isEmpty())
        GTEST_SKIP() << "run by Windows/LostDisplay.TheProgramGivesBackWhatItOwesWritesItsSettingsAndEnds";
    // The tuning run's question is answered Yes, as the user does; every other box by its default.
    ScriptedPrompter prompts;
    prompts.answers = {QMessageBox::Yes};
    // Once the display has gone, a wait of the end that changes the pointer calls into the dead
    // display: said here, as the wait checks in.
    static bool displayGone = false;
    static QtMessageHandler toolkits = nullptr;
    toolkits = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (text.contains(QLatin1String("connection broke")))
            displayGone = true;
        toolkits(type, context, text);
    });
    torvel::UserWait::setCheckInObserver([](int) {
        if (displayGone && QGuiApplication::overrideCursor()) {
            std::printf("POINTER CHANGED WITHOUT A DISPLAY\n");
            std::fflush(stdout);
        }
    });
    TMain_F* main = programOnTheLine(folder, line);
    ASSERT_FALSE(::testing::Test::HasFailure());
    auto ready = [&] {
        if (pages) {
            main->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(main));
            QTest::keyClick(main, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
            if (main->PageControlPrj->isVisible())
                std::printf("DEBUG PAGES SHOWN\n");
        }
        std::printf("READY\n");
        std::fflush(stdout);
    };
    // Real boxes, the question answered Yes; the first box of another kind is left up, and what it
    // says is told the test as the log writes it.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            yes->click();
            return;
        }
        user.stop();
        std::printf("BOX %s\n", qPrintable(box->text().replace(QLatin1Char('\n'), QLatin1String("\\n"))));
        ready();
    });
    if (window == QLatin1String("alarm")) {
        // The drive falls silent at the window's first read: the window reads again by itself on its
        // worker, every second, while its box says why. The display goes during that.
        setPrompter(nullptr);
        QTimer::singleShot(2500, ready);
        main->actions["muAlarm"]->trigger();
    } else if (window == QLatin1String("dio")) {
        main->actions["muDIO"]->trigger();
        ASSERT_TRUE(SpinUntil([&] { return main->child(ChildKind::DIO) != nullptr; }, 30000));
        QPointer<TDIO_F> dio = dynamic_cast<TDIO_F*>(main->child(ChildKind::DIO));
        ASSERT_FALSE(dio.isNull());
        ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 30000));
        dio->findChild<QPushButton*>(QStringLiteral("sbDO1"))->click();
        dio->findChild<QCheckBox*>(QStringLiteral("ckForceSvOn"))->click();
        ASSERT_TRUE(DioClicksShown());
        ready();
    } else if (window == QLatin1String("alarm-reset")) {
        // The reset takes DI6 and the drive falls silent under it: DI6 is owed back.
        main->actions["muAlarm"]->trigger();
        ASSERT_TRUE(SpinUntil([&] { return main->child(ChildKind::Alarm) != nullptr; }, 30000));
        auto* alarm = dynamic_cast<TAlarm_f*>(main->child(ChildKind::Alarm));
        ASSERT_NE(alarm, nullptr);
        ASSERT_TRUE(SpinUntil([&] { return alarm->StaticText4->text() == QLatin1String("6"); }, 30000));
        alarm->btAlarmReset->click();
        ASSERT_EQ(prompts.shown.size(), 2u);  // the question, and the box saying what stays changed
        ASSERT_TRUE(prompts.lastText().contains(QLatin1String("P2-15"))) << prompts.lastText().toStdString();
        ready();
    } else if (window == QLatin1String("zero")) {
        // The lock of P2-08 after the zeroing goes into a silence: it is owed.
        main->actions["muAnalog"]->trigger();
        ASSERT_TRUE(SpinUntil([&] { return main->child(ChildKind::Analog) != nullptr; }, 30000));
        auto* zero = dynamic_cast<TAnalogZero_F*>(main->child(ChildKind::Analog));
        ASSERT_NE(zero, nullptr);
        ASSERT_TRUE(SpinUntil([&] { return !zero->StaticText1->text().isEmpty(); }, 30000));  // its first read
        zero->bbSpeed->click();
        ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 30000));
        ASSERT_TRUE(prompts.lastText().contains(QLatin1String("P2-08 is unlocked"))) << prompts.lastText().toStdString();
        ready();
    } else if (window == QLatin1String("wizard-box")) {
        // The drive falls silent under the list: the box says what it took, and stays up.
        setPrompter(nullptr);
        TParaWizard_F* wizard = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWizardWithValues(main, wizard));
        user.start(20);
        wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click();
    } else if (window == QLatin1String("wizard")) {
        // The list goes out over a slow drive: the display goes while it is under way.
        TParaWizard_F* wizard = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWizardWithValues(main, wizard));
        wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click();
        ASSERT_TRUE(SpinUntil([&] {
            auto* row = wizard->statusGrid()->item(5, 3);
            return row && row->text() == QLatin1String("Writting Success!");
        }, 60000));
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
    // The toolkit ends the process when the display goes; a program still here later is a fault. A
    // signal from the terminal ends the main loop, as the program's own end does.
    QApplication::exec();
    if (!qEnvironmentVariableIsSet(kChildSignalled))
        ADD_FAILURE() << "the program went on after its display went away";
}

// What the window manager sends the main window at Alt+F4 or its title bar's close, through the X
// server, as any other client may.
void askToClose(WId window)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    };
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = xcb_window_t(window);
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, xcb_window_t(window), XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    // A request written just before the connection closes may be dropped unread by the server, which
    // sees the hang-up first: a round trip has it taken before the close.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// The program's side of the test below: the user clicks the window's button over a drive that
// falls silent under it, asks the main window to close while the click waits (the wizard's list
// runs on its worker: while its box says what the drive took), and answers each box that comes (a
// question Yes). Says each box, and that the program ended.
TEST(ClosedInAWaitProgram, AsksToCloseWhileTheClickWaitsAndAnswersTheBoxes)
{
    const QString folder = qEnvironmentVariable(kChildFolder);
    const QString line = qEnvironmentVariable(kChildLine);
    const QString window = qEnvironmentVariable(kChildWindow);
    if (folder.isEmpty() || line.isEmpty())
        GTEST_SKIP() << "run by Windows/ClosedInAWait.TheCloseGoesOnOnceTheBoxIsAnswered";
    setPrompter(nullptr);  // the real boxes
    TMain_F* main = programOnTheLine(folder, line);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const bool wizard = window == QLatin1String("wizard");
    int questions = wizard ? 1 : 0;
    bool asked = false;
    QTimer user;
    QPointer<QMessageBox> reading;
    QElapsedTimer readFor;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        // The user reads the box a moment before answering it.
        if (box != reading) {
            reading = box;
            readFor.start();
            if (wizard && !asked && !box->button(QMessageBox::Yes)) {
                asked = true;
                askToClose(main->winId());
            }
        }
        if (readFor.elapsed() < 500)
            return;
        std::printf("BOX %s\n", qPrintable(box->text().section(QLatin1Char('\n'), 0, 0)));
        std::fflush(stdout);
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            --questions;
            yes->click();
        } else {
            box->done(QMessageBox::Ok);
        }
    });
    user.start(20);
    torvel::UserWait::setCheckInObserver([&](int waitedMs) {
        if (!wizard && !asked && questions <= 0 && waitedMs >= 100) {
            asked = true;
            askToClose(main->winId());
        }
    });
    QWidget* form = nullptr;
    QPushButton* button = nullptr;
    if (window == QLatin1String("alarm")) {
        main->actions["muAlarm"]->trigger();
        ASSERT_TRUE(SpinUntil([&] { return (form = main->child(ChildKind::Alarm)) != nullptr; }, 30000));
        auto* alarm = static_cast<TAlarm_f*>(form);
        ASSERT_TRUE(SpinUntil([&] { return alarm->StaticText4->text() == QLatin1String("6"); }, 30000));
        button = alarm->btAlarmReset;
    } else if (window == QLatin1String("zero")) {
        main->actions["muAnalog"]->trigger();
        ASSERT_TRUE(SpinUntil([&] { return (form = main->child(ChildKind::Analog)) != nullptr; }, 30000));
        SpinFor(500);  // its activation's read
        button = static_cast<TAnalogZero_F*>(form)->bbSpeed;
    } else {
        TParaWizard_F* wizard = nullptr;
        ASSERT_NO_FATAL_FAILURE(openWizardWithValues(main, wizard));
        form = wizard;
        button = wizard->control<QPushButton>(QStringLiteral("bbWrite"));
    }
    ASSERT_NE(button, nullptr);
    QTimer::singleShot(0, button, [button] { button->click(); });
    QApplication::exec();
    torvel::UserWait::setCheckInObserver({});
    std::printf("ENDED %s\n", asked ? "after the close was asked" : "with no close asked");
    std::fflush(stdout);
}

// The program in a process of its own, on an X server of the test's own, the drive here.
struct OnItsOwnDisplay : DriveFixture {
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
    // Starts the program's side (the child test `childTest`) on the X server with the window named.
    void startProgram(QProcess& program, const char* childTest, const std::string& window, bool signalled = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":%1").arg(display));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QString::fromLatin1(kChildFolder), folder.path());
        env.insert(QString::fromLatin1(kChildLine), QString::fromStdString(drive.devicePath()));
        env.insert(QString::fromLatin1(kChildWindow), QString::fromStdString(window));
        if (signalled)
            env.insert(QString::fromLatin1(kChildSignalled), QStringLiteral("1"));
        // A process the toolkit ends keeps its windows: leaks at that end are not the point here.
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0"));
        program.setProcessEnvironment(env);
        program.setProgram(QCoreApplication::applicationFilePath());
        program.setArguments({QStringLiteral("--gtest_filter=") + QString::fromLatin1(childTest)});
        program.start();
    }
};

// The program in its own process on its own display, a window owing the drive what it does, then
// ended as `signal` asks (0: its display goes away).
struct EndedWhileOwing : OnItsOwnDisplay, ::testing::WithParamInterface<const char*> {
    void endWhileOwing(const std::string& window, int signal);
};

// Each window that leaves something in the drive while it works, and the alarm window, whose
// worker reads a silent drive again behind the box that told the failure (the worker is joined
// before the toolkit's exit frees what it reads). The display goes during that: the drive holds
// nothing owed afterwards, the settings are written and the log says why the program ended.
// "dio": the I/O window forces an output and servo-on. "tuning": an auto-tuning run goes on in the
// drive. "scope": the drive streams the scope's samples. "-silent": the drive falls silent before
// the display goes, so what is owed stays and the log lists it: the end waits on the line for it
// without a call to the display. "alarm-reset": DI6 taken for a reset; "zero": P2-08 unlocked for a
// zeroing; "wizard": the wizard's list cut, the log saying what the drive took.
void EndedWhileOwing::endWhileOwing(const std::string& window, int signal)
{
    ASSERT_TRUE(startXServer());
    if (window == "alarm")
        drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == 3 && address == kP0_01; });
    if (window.rfind("tuning", 0) == 0) {
        drive.image().write(kP2_32, 0);  // manual tuning mode: the upload asks nothing more
        drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    }
    if (window == "alarm-reset-silent") {
        drive.image().write(kP2_15, 22);  // DI6: CWL, taken for the reset after the question
        drive.image().write(0x0407, 0x0041);
        drive.image().write(0x0306, 0x0001);
        drive.diag().raiseAlarm(6);
        drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == 6 && address == 0x0407; });
    }
    if (window == "zero-silent") {
        auto p208Writes = std::make_shared<int>(0);
        drive.goDeafAt([p208Writes](std::uint8_t function, std::uint16_t address) {
            return function == 6 && address == 0x0208 && ++*p208Writes == 3;
        });
    }
    if (window == "wizard-silent")
        drive.setTurnaround(60);
    if (window == "wizard-box")
        drive.goDeafAt([n = 0](std::uint8_t function, std::uint16_t) mutable { return function == 6 && ++n > 14; });
    QProcess program;
    startProgram(program, "LostDisplayProgram.*", window, signal != 0);
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(SpinUntil([&] {
        out += program.readAllStandardOutput();
        return out.contains("READY") || program.state() == QProcess::NotRunning;
    }, 90000)) << out.toStdString();
    ASSERT_TRUE(out.contains("READY")) << out.toStdString() << program.readAllStandardError().toStdString();
    // The box left up, as the log writes it.
    const int boxAt = out.indexOf("BOX ");
    const std::string box = boxAt < 0 ? std::string() : out.mid(boxAt + 4, out.indexOf('\n', boxAt) - boxAt - 4).toStdString();
    ASSERT_TRUE(window != "wizard-box" || !box.empty()) << "no box left up: " << out.toStdString();
    ASSERT_TRUE(window.find("-pages") == std::string::npos || out.contains("DEBUG PAGES SHOWN")) << out.toStdString();
    const bool silent = window.find("-silent") != std::string::npos;
    const bool forcing = window.rfind("dio-silent", 0) == 0;  // what the I/O window forced stays
    if (window.rfind("dio", 0) == 0) {
        ASSERT_EQ(drive.image().read(kP4_06), 1);
        ASSERT_EQ(drive.image().read(kP2_30), 1);
    }
    if (silent)
        drive.setDeaf(true);
    if (window.rfind("tuning", 0) == 0) {
        ASSERT_TRUE(drive.tuningIo().running());
    }
    if (window.rfind("scope", 0) == 0) {
        ASSERT_TRUE(drive.scope().streaming());
    }
    // Requests go on reaching the silent drive: the window's rounds read it again.
    std::atomic<int> heard{0};
    drive.onRequest([&heard](std::uint8_t, std::uint16_t) { ++heard; });
    if (window == "alarm") {
        ASSERT_TRUE(SpinUntil([&] { return heard.load() >= 2; }, 8000)) << "no round reads again";
    }
    ASSERT_FALSE(fileText("TorvB_SW.ini").contains("[Comm]"));

    // The display goes away, or the signal comes.
    const auto gone = std::chrono::steady_clock::now();
    if (signal != 0)
        ::kill(pid_t(program.processId()), signal);
    else
        xserver.kill();
    ASSERT_TRUE(program.waitForFinished(30000)) << "the program did not end";
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone).count();
    std::printf("[ figure ] %s to the program's end, %s: %lld ms\n",
                signal != 0 ? qPrintable(QStringLiteral("signal %1").arg(signal)) : "display gone", window.c_str(),
                static_cast<long long>(ms));
    drive.onRequest(nullptr);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    const std::string log = fileText("LOG.ini").toStdString();
    EXPECT_FALSE(program.readAllStandardOutput().contains("POINTER CHANGED WITHOUT A DISPLAY"))
        << "the end's wait on the line called into the dead display";
    EXPECT_FALSE(err.contains("AddressSanitizer")) << err.toStdString();
    EXPECT_FALSE(err.contains("runtime error")) << err.toStdString();
    if (signal != 0) {
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    } else {
        EXPECT_TRUE(err.contains("connection broke")) << err.toStdString();
    }
    EXPECT_EQ(drive.image().read(kP4_06), forcing ? 1 : 0) << "the forced output\n" << log;
    EXPECT_EQ(drive.image().read(kP2_30), forcing ? 1 : 0) << "servo-on\n" << log;
    // What the log must name of what stays in the silent drive.
    const std::map<std::string, std::vector<std::string>> listed = {
        {"dio-silent", {"The drive did not answer before the program ended", "P4-06", "P2-30"}},
        {"dio-silent-pages", {"The drive did not answer before the program ended", "P4-06", "P2-30"}},
        {"tuning-silent", {"The drive did not answer before the program ended", "(P2-47 := 0)"}},
        {"scope-silent", {"The drive did not answer before the program ended", "A scope stream still to be stopped"}},
        {"alarm-reset-silent", {"The drive did not answer before the program ended", "(P2-15 := 22)", "(P3-06 := 1)"}},
        {"zero-silent", {"The drive did not answer before the program ended", "P2-08 is unlocked"}},
        {"wizard-silent", {"Taken by the drive (", "Not written ("}},
        // What the box nobody will read says, whole.
        {"wizard-box", {"Writting Fail!\\n", box}},
    };
    if (auto it = listed.find(window); it != listed.end())
        for (const std::string& text : it->second)
            EXPECT_NE(log.find(text), std::string::npos) << "not in the log: " << text << "\n" << log;
    EXPECT_EQ(drive.tuningIo().running(), window == "tuning-silent") << "the drive's tuning run\n" << log;
    if (!silent)
        EXPECT_FALSE(drive.scope().streaming()) << "the drive goes on streaming\n" << log;
    EXPECT_TRUE(fileText("TorvB_SW.ini").contains("[Comm]")) << "the settings were not written\n" << log;
    const std::string why = signal != 0 ? "Ended by signal " + std::to_string(signal) : "The display went away";
    EXPECT_NE(log.find(why), std::string::npos) << "the end is not in the log\n" << log;
}

struct LostDisplay : EndedWhileOwing {};

TEST_P(LostDisplay, TheProgramGivesBackWhatItOwesWritesItsSettingsAndEnds)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb on this machine (scripts/deps installs it)";
    endWhileOwing(GetParam(), 0);
}

// Ctrl+\ in the terminal the program was started from (SIGQUIT) ends it as a logout does.
struct QuitFromTheTerminal : EndedWhileOwing {};

TEST_P(QuitFromTheTerminal, TheProgramGivesBackWhatItOwesWritesItsSettingsAndEnds)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb on this machine (scripts/deps installs it)";
    endWhileOwing(GetParam(), SIGQUIT);
}

std::string caseName(const ::testing::TestParamInfo<const char*>& info)
{
    static const std::map<std::string, std::string> names = {
        {"dio", "IoWindowForcingTheDrive"},
        {"dio-silent", "IoWindowForcingADriveGoneSilent"},
        {"alarm", "AlarmWindowReadingASilentDriveAgain"},
        {"tuning", "AutoTuningRunning"},
        {"tuning-silent", "AutoTuningRunningInADriveGoneSilent"},
        {"scope", "ScopeStreaming"},
        {"scope-silent", "ScopeStreamingFromADriveGoneSilent"},
        {"alarm-reset-silent", "AlarmResetOwingDI6ToADriveGoneSilent"},
        {"zero-silent", "AnalogZeroOwingTheLockToADriveGoneSilent"},
        {"wizard-silent", "WizardWriteCutByADriveGoneSilent"},
        {"dio-silent-pages", "IoWindowForcingADriveGoneSilentWithTheDebugPagesShown"},
        {"wizard-box", "WizardBoxSayingWhatASilentDriveTookLeftUp"},
    };
    return names.at(info.param);
}

INSTANTIATE_TEST_SUITE_P(Windows, LostDisplay,
                         ::testing::Values("dio", "dio-silent", "alarm", "tuning", "tuning-silent", "scope",
                                           "scope-silent", "alarm-reset-silent", "zero-silent", "wizard-silent",
                                           "dio-silent-pages", "wizard-box"),
                         caseName);

INSTANTIATE_TEST_SUITE_P(Windows, QuitFromTheTerminal, ::testing::Values("dio", "tuning", "scope"), caseName);

struct ClosedInAWait : OnItsOwnDisplay, ::testing::WithParamInterface<const char*> {};

// The main window's close asked (Alt+F4) while a click waits on a drive that falls silent under it:
// the alarm reset, the analog zeroing; or while the box of the wizard's write cut by that silence
// is up. The click's box comes and is answered, and the program then ends as the close asked, not
// staying open.
TEST_P(ClosedInAWait, TheCloseGoesOnOnceTheBoxIsAnswered)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb on this machine (scripts/deps installs it)";
    const std::string window = GetParam();
    ASSERT_TRUE(startXServer());
    if (window == "alarm") {
        drive.diag().raiseAlarm(6);
        drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == 3 && address == kDiFunctions; });
    } else if (window == "zero") {
        drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == 6 && address == kZeroCommand; });
    } else {
        drive.setTurnaround(60);
        drive.goDeafAt([n = 0](std::uint8_t function, std::uint16_t) mutable { return function == 6 && ++n > 14; });
    }
    QProcess program;
    startProgram(program, "ClosedInAWaitProgram.*", window);
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    const bool ended = SpinUntil([&] {
        out += program.readAllStandardOutput();
        return program.state() == QProcess::NotRunning;
    }, 120000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    out += program.readAllStandardOutput();
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    ASSERT_TRUE(ended && out.contains("ENDED after the close was asked"))
        << "the program stayed open after its close was asked:\n" << out.toStdString() << err.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << out.toStdString() << err.toStdString();
    EXPECT_FALSE(err.contains("AddressSanitizer")) << err.toStdString();
    const char* said = window == "wizard" ? "BOX Writting Fail!" : "BOX ";
    EXPECT_TRUE(out.contains(said)) << "the click's box did not come\n" << out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, ClosedInAWait, ::testing::Values("alarm", "zero", "wizard"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             const std::string w = info.param;
                             return w == "alarm" ? "AlarmReset" : w == "zero" ? "AnalogZeroing" : "WizardWrite";
                         });

} // namespace
