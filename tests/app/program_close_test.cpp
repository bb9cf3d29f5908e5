// Closing the main window as the user does (its title bar's close): a window that keeps itself
// open keeps the whole program running as it was; otherwise the program ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

#include "app_seams.h"
#include "com_port_mutex.h"
#include "db_navigator.h"
#include "dio_clicks.h"
#include "dio_form.h"
#include "drop_down_combo.h"
#include "file_size_limit.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "mon_state_form.h"
#include "para_confg_tool_form.h"
#include "port_map.h"
#include "program_fixture.h"
#include "prompter.h"
#include "start_up.h"
#include "torvel_comm.h"
#include "welcome_form.h"

namespace {

using ProgramClose = ProgramFixture;

constexpr char kStartFolder[] = "TORVEL_START_FOLDER";
constexpr char kStartLine[] = "TORVEL_START_LINE";
constexpr char kStartNoRoom[] = "TORVEL_START_NO_ROOM";

constexpr int kParaNoColumn = 2;

// The configuration tool holding an edit its table refuses: the second row of the shipped table
// given the first row's key, ended with Enter.
TParaConfgTool_F* toolWithRefusedEdit(ProgramFixture& t)
{
    TParaConfgTool_F* tool = t.openConfigTool();
    if (!tool) {
        ADD_FAILURE() << "no tool";
        return nullptr;
    }
    tool->PageControl->setCurrentIndex(0);
    tool->cbTBM->setFocus();
    QTest::keyClick(tool->cbTBM, Qt::Key_F4);
    QTest::keyClick(tool->cbTBM->view(), Qt::Key_Home);
    QTest::keyClick(tool->cbTBM->view(), Qt::Key_Return);
    t.main->activateWindow();  // the list's popup gone, the main window is the active one again
    EXPECT_TRUE(QTest::qWaitForWindowActive(t.main.get()));
    QTableView* grid = tool->DBGrid1;
    if (!grid->model()) {
        ADD_FAILURE() << "no table";
        return nullptr;
    }
    const QModelIndex at = grid->model()->index(1, kParaNoColumn);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    if (!editor || editor == grid) {
        ADD_FAILURE() << "no editor";
        return nullptr;
    }
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral("0"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    return grid->model()->index(1, kParaNoColumn).data().toInt() == 0 ? tool : nullptr;
}

// A write into a connection whose other end is gone, as to the display's socket once the X server
// died, fails with EPIPE: the program goes on to its own end instead of dying of the signal.
TEST_F(ProgramClose, AWriteIntoABrokenConnectionDoesNotEndTheProgram)
{
    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    ::close(ends[1]);
    const char byte = 0;
    errno = 0;
    EXPECT_EQ(::write(ends[0], &byte, 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(ends[0]);
}

TEST_F(ProgramClose, AWindowThatStaysOpenKeepsTheProgramAsItWasAndIsAskedOnce)
{
    QWidget* editor = openFromMenu("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    TParaConfgTool_F* tool = toolWithRefusedEdit(*this);
    ASSERT_NE(tool, nullptr) << shownTexts();
    ASSERT_TRUE(prompts.shown.empty()) << shownTexts();

    prompts.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(main->close());
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_TRUE(prompts.lastText().startsWith("The edit cannot be stored")) << shownTexts();
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->child(ChildKind::CfgTool), tool);
    EXPECT_EQ(main->child(ChildKind::Para), editor) << "a window opened before it was closed";
    EXPECT_EQ(tool->DBGrid1->model()->index(1, kParaNoColumn).data().toInt(), 0);
    EXPECT_TRUE(bOnLine);
    EXPECT_TRUE(DriveComm.IsOpen());
    // Still working: the status monitor opens from the menu and its thread polls the drive.
    ASSERT_NE(open<TMonState_F>("muMon", ChildKind::Mon), nullptr);
    EXPECT_TRUE(SpinUntil([] { return MonThd && MonThd->isBusy(); }, 5000));
    const auto seen = drive.requestsSeen();
    EXPECT_TRUE(SpinUntil([&] { return drive.requestsSeen() > seen; }, 3000));

    // OK drops the edit: the program ends, its event loop returns, the port's lock file goes.
    prompts.answers = {QMessageBox::Ok};
    EXPECT_EQ(runUntilClosed(), 0);
    EXPECT_EQ(prompts.shown.size(), 2u) << shownTexts();
    EXPECT_FALSE(main->isVisible());
    EXPECT_FALSE(bCfgToolOpen);
    EXPECT_FALSE(bParaOpen);
    EXPECT_FALSE(bMonOpen);
    EXPECT_FALSE(MonThd->isBusy());
    main.reset();
    EXPECT_EQ(prompts.shown.size(), 2u) << "asked again at the end: " << shownTexts();
    ComPortMutex next;
    EXPECT_TRUE(next.create(0));
}

// A logout while the user's close waits in its own box (what a silent drive was not given back):
// the signal ends the program as that close would, at once, and the log says why.
TEST_F(ProgramClose, ASignalWhileTheCloseWaitsInItsBoxEndsTheProgramAsTheCloseWould)
{
    auto* dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_NE(dio, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 5000));
    ClickDio(dio->findChild<QPushButton*>(QStringLiteral("sbDO1")));
    ASSERT_EQ(drive.image().read(0x0406), 1) << shownTexts();
    drive.setDeaf(true);
    DialogPrompter boxes;  // real boxes, on the screen until answered
    setPrompter(&boxes);
    QStringList asked;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || (!asked.isEmpty() && asked.back() == box->text()))
            return;
        asked << box->text();
        // The I/O window's own word of what the drive did not take is read and closed; the
        // program's last box is left up.
        if (box->text().contains("did not answer before the program ended"))
            ::kill(::getpid(), SIGTERM);
        else
            box->escapeButton()->click();
    });
    user.start(20);
    const int result = runUntilClosed(30000);
    user.stop();
    setPrompter(&prompts);
    ASSERT_EQ(result, 0) << "the program did not end: " << asked.join("\n").toStdString();
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.back().contains("P4-06")) << asked.join("\n").toStdString();
    EXPECT_FALSE(main->isVisible());
    main.reset();
    QFile log(path(QStringLiteral("LOG.ini")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Ended by signal 15")) << "the end is not in the log";
    QFile ini(path(QStringLiteral("TorvB_SW.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("[Comm]")) << "the settings were not written";
}

// The program's side of the test below, in a process of its own: started as the user starts it
// (where no file may grow, when told), it says when its start shows its splash, and a box or a
// dialog; skipped when run on its own.
TEST(ProgramStarting, WaitsInABoxOrDialogOfItsStart)
{
    const QString folder = qEnvironmentVariable(kStartFolder);
    if (folder.isEmpty())
        GTEST_SKIP() << "run by ProgramStart.ASignalWhileTheStartAsksForTheLinkSettingsEndsTheProgram";
    SetComDevice(1, qEnvironmentVariable(kStartLine));
    SetProgramFolder(folder);
    ComPortMutex::setFolder(folder);
    InstallTorvelBSeams();
    std::optional<FileSizeLimit> noRoom;
    if (qEnvironmentVariableIsSet(kStartNoRoom))
        noRoom.emplace(0);
    // The splash's pause keeps the event loop from turning: its showing is seen as it happens.
    struct SplashShown : QObject {
        bool eventFilter(QObject* watched, QEvent* e) override
        {
            if (e->type() == QEvent::Show && qobject_cast<TWelcomeForm_F*>(watched)) {
                std::printf("SPLASH\n");
                std::fflush(stdout);
            }
            return false;
        }
    } splashShown;
    qApp->installEventFilter(&splashShown);
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            user.stop();
            auto* box = qobject_cast<QMessageBox*>(dialog);
            std::printf("ASKED %s\n", qPrintable(box ? box->text() : dialog->objectName()));
            std::fflush(stdout);
        }
    });
    user.start(20);
    std::printf("ENDED %d\n", RunTorvelB());
    std::fflush(stdout);
}

enum class StartMoment { Splash, LinkSettings, FullDiskWarning };

struct ProgramStart : DriveFixture, ::testing::WithParamInterface<StartMoment> {};

// A logout while the start still shows its splash, a box or a dialog (before the main loop runs)
// ends the program at once. Where no file may grow (a full disk), the start warns that it cannot
// hold the port's lock, and the settings dialog would come next; otherwise it asks for the link
// settings, and the log says why it ended and the settings are written. During the splash's pause
// nothing is made yet, and the log says why it ended all the same.
TEST_P(ProgramStart, ASignalWhileTheStartWaitsForTheUserEndsTheProgram)
{
    const StartMoment moment = GetParam();
    const bool noRoom = moment == StartMoment::FullDiskWarning;
    const char* seen = moment == StartMoment::Splash ? "SPLASH" : noRoom ? "ASKED Com1 : Mutex of Com Port" : "ASKED Setting_F";
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kStartFolder), folder.path());
    env.insert(QString::fromLatin1(kStartLine), QString::fromStdString(drive.devicePath()));
    if (noRoom)
        env.insert(QString::fromLatin1(kStartNoRoom), QStringLiteral("1"));
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=0"));
    program.setProcessEnvironment(env);
    program.setProgram(QCoreApplication::applicationFilePath());
    program.setArguments({QStringLiteral("--gtest_filter=ProgramStarting.*")});
    program.start();
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray out;
    ASSERT_TRUE(SpinUntil([&] {
        out += program.readAllStandardOutput();
        return out.contains(seen) || program.state() == QProcess::NotRunning;
    }, 90000)) << out.toStdString();
    ASSERT_TRUE(out.contains(seen)) << out.toStdString() << program.readAllStandardError().toStdString();

    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(20000);
    if (!ended) {
        program.kill();
        program.waitForFinished(5000);
    }
    out += program.readAllStandardOutput();
    ASSERT_TRUE(ended) << "the program stayed in its start: " << out.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_FALSE(err.contains("AddressSanitizer")) << err.toStdString();
    if (noRoom)
        return;
    QFile log(path(QStringLiteral("LOG.ini")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Ended by signal 15")) << "the end is not in the log";
    if (moment == StartMoment::Splash)
        return;
    QFile ini(path(QStringLiteral("TorvB_SW.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains("[Comm]")) << "the settings were not written";
}

INSTANTIATE_TEST_SUITE_P(ProgramClose, ProgramStart,
                         ::testing::Values(StartMoment::Splash, StartMoment::LinkSettings, StartMoment::FullDiskWarning),
                         [](const ::testing::TestParamInfo<StartMoment>& info) {
                             return std::string(info.param == StartMoment::Splash           ? "ShowingItsSplash"
                                                : info.param == StartMoment::FullDiskWarning ? "WarningOfAFullDisk"
                                                                                             : "AskingForTheLinkSettings");
                         });

} // namespace
