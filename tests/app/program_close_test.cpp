// Closing the main window as the user does (its title bar's close): a window that keeps itself
// open keeps the whole program running as it was; otherwise the program ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <unistd.h>

#include "com_port_mutex.h"
#include "db_navigator.h"
#include "dio_form.h"
#include "drop_down_combo.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "mon_state_form.h"
#include "para_confg_tool_form.h"
#include "program_fixture.h"
#include "prompter.h"
#include "torvel_comm.h"

namespace {

using ProgramClose = ProgramFixture;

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
    dio->findChild<QPushButton*>(QStringLiteral("sbDO1"))->click();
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

} // namespace
