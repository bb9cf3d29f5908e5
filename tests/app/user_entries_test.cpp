// What the user types and picks in windows opened from the main window's menu. The parameter
// editor's value editor from the keyboard: the drive's values read into it, the value cell clicked,
// keys pressed and released one after the other to whichever widget has the focus, as a keyboard
// sends them. The configuration tool's find with no table chosen.
#include <gtest/gtest.h>

#include <QAction>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QFile>
#include <csignal>
#include <unistd.h>
#include <functional>

#include "dio_clicks.h"
#include "dio_form.h"
#include "drive_releases.h"
#include "link_globals.h"
#include "para_grid_model.h"
#include "para_confg_tool_form.h"
#include "para_list_form.h"
#include "para_option_dialogs.h"
#include "para_thread.h"
#include "para_workspace.h"
#include "program_fixture.h"
#include "prompter.h"
#include "user_steps.h"

namespace {

// The editor's question before its changes go with it.
const QString kUnwrittenAsked = QStringLiteral("Parameters marked \"*\" are changed and not written to the drive.\n\n"
                                               "OK drops the changes; Cancel keeps them.");

struct UserEntries : ProgramFixture {
    TParaList_F* editor = nullptr;

    static bool idle()
    {
        if (!bParaEditable || !ParaThd || ParaThd->isBusy())
            return false;
        SpinFor(100);
        return !ParaThd->isBusy() && bParaEditable;
    }
    static int rowOf(int g, int no)
    {
        for (int p = 0; p < nGroupCap[g]; ++p)
            if (pParaInfo[g][std::size_t(p)].Para_No == no)
                return p;
        return -1;
    }
    QString cell(int g, int no, int column) const { return editor->groupModel(g)->text(rowOf(g, no), column); }
    // The user's answer to the editor's write dialog: the mode chosen (0 changed, 1 all) and OK,
    // with what happens meanwhile while the dialog is up.
    static std::function<bool(QWidget*)> answerWriteDialog(int mode, std::function<void()> meanwhile = {})
    {
        return [mode, meanwhile](QWidget* front) {
            auto* d = dynamic_cast<TParaWriteDlg_F*>(front);
            if (!d)
                return false;
            QTimer::singleShot(0, d, [d, mode, meanwhile] {
                d->select(mode);
                if (meanwhile)
                    meanwhile();
                d->accept();
            });
            return true;
        };
    }

    // Write (changed or all, as `mode` picks) from the editor's tool bar, the dialog answered, until
    // the editor says the drive took it and is idle again.
    void writeFromEditor(int mode, int timeoutMs = 20000)
    {
        UserSteps user({answerWriteDialog(mode)});
        clickTool(editor, "tbWritePara");
        ASSERT_TRUE(SpinUntil([&] { return user.done() && boxShown("Write Parameters to Device OK !"); }, timeoutMs))
            << shownTexts();
        ASSERT_TRUE(SpinUntil(idle));
    }

    void readDrive()
    {
        editor = open<TParaList_F>("muPara", ChildKind::Para);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(SpinUntil(idle)) << shownTexts();
        bLoadDone = bLoadFail = false;
        clickTool(editor, "tbReadPara");
        ASSERT_TRUE(SpinUntil([] { return bLoadDone || bLoadFail; }, 20000)) << shownTexts();
        ASSERT_TRUE(SpinUntil([] { return idle() && bParaLoaded; }, 20000)) << shownTexts();
        ASSERT_FALSE(bLoadFail) << shownTexts();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    // A click on the value cell of a parameter, on its group's page.
    void clickValue(int g, int no)
    {
        editor->pages()->setCurrentIndex(g);
        QTableView* grid = editor->pageView(g);
        const QModelIndex at = grid->model()->index(rowOf(g, no), kColValue);
        grid->scrollTo(at);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
        SpinFor(20);
    }
    // One key as a keyboard sends it: pressed to the widget that has the focus, released to the
    // one that has it then.
    static void key(Qt::Key k, const QString& text = {})
    {
        QWidget* pressed = QApplication::focusWidget();
        ASSERT_NE(pressed, nullptr);
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
        QApplication::sendEvent(pressed, &press);
        QWidget* released = QApplication::focusWidget();
        ASSERT_NE(released, nullptr);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
        QApplication::sendEvent(released, &release);
        SpinFor(10);
    }
    static void type(const QString& digits)
    {
        for (const QChar c : digits)
            key(Qt::Key(Qt::Key_0 + (c.unicode() - '0')), QString(c));
    }
};

// An entry left by an arrow key is stored in the row it was typed in, whichever way the arrow
// moves, and Write Changed then writes that row and no other.
TEST_F(UserEntries, AnEntryLeftByAnArrowKeyStaysInItsOwnRow)
{
    ASSERT_NO_FATAL_FAILURE(readDrive());
    ASSERT_EQ(cell(1, 6, kColValue), "20");
    const QString before5 = cell(1, 5, kColValue), before7 = cell(1, 7, kColValue);
    const std::uint16_t drive5 = drive.image().read(0x0105), drive7 = drive.image().read(0x0107);
    // As in a spreadsheet the one key also moves the selection: to the next row's value, or to the
    // cell beside it (which is only selected: the code's re-read is a click's).
    struct Case {
        Qt::Key leaveBy;
        const char* entry;
        int toNo;
        int toColumn;
    };
    for (const Case c : {Case{Qt::Key_Down, "35", 7, kColValue}, Case{Qt::Key_Up, "36", 5, kColValue},
                         Case{Qt::Key_Left, "37", 6, kColCode}, Case{Qt::Key_Right, "38", 6, kColMark}}) {
        SCOPED_TRACE(c.entry);
        // The editor placed on another row first, so that the click on P1-06 places it anew.
        clickValue(1, 8);
        clickValue(1, 6);
        QLineEdit* edit = editor->valueEdit();
        ASSERT_TRUE(edit && edit->isVisible());
        type(QString::fromLatin1(c.entry));
        ASSERT_EQ(QApplication::focusWidget(), edit);
        EXPECT_EQ(edit->text(), c.entry);
        key(c.leaveBy);
        EXPECT_NE(QApplication::focusWidget(), edit);
        const QModelIndex at = editor->pageView(1)->currentIndex();
        EXPECT_EQ(at.row(), rowOf(1, c.toNo));
        EXPECT_EQ(at.column(), c.toColumn);
        EXPECT_EQ(edit->isVisible(), c.toColumn == kColValue);
        EXPECT_EQ(cell(1, 6, kColValue), c.entry);
        EXPECT_EQ(cell(1, 6, kColMark), "*");
        EXPECT_EQ(pParaInfo[1][std::size_t(rowOf(1, 6))].Get_Val(), QString::fromLatin1(c.entry).toInt());
        for (const int no : {5, 7}) {
            EXPECT_EQ(cell(1, no, kColMark), "") << "P1-0" << no;
            EXPECT_FALSE(pParaInfo[1][std::size_t(rowOf(1, no))].Is_Modify()) << "P1-0" << no;
        }
        EXPECT_EQ(cell(1, 5, kColValue), before5);
        EXPECT_EQ(cell(1, 7, kColValue), before7);
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    }

    // Write Changed: the drive is sent P1-06 and nothing of its neighbours.
    drive.clearReceived();
    ASSERT_NO_FATAL_FAILURE(writeFromEditor(0));
    drive.waitIdle(1000);
    EXPECT_EQ(drive.image().read(0x0106), 38);
    EXPECT_EQ(drive.image().read(0x0105), drive5);
    EXPECT_EQ(drive.image().read(0x0107), drive7);
    bool wrote6 = false;
    for (const SeenRequest& r : requests()) {
        EXPECT_FALSE(r.function == 0x06 && (r.address == 0x0105 || r.address == 0x0107)) << std::hex << r.address;
        wrote6 = wrote6 || r.isWrite(0x0106, 38);
    }
    EXPECT_TRUE(wrote6);
    EXPECT_EQ(cell(1, 6, kColMark), "");
}

// Escape drops what was typed: the cell keeps its value, the editor goes, nothing is marked, and
// neither leaving the row nor Write Changed stores or sends the entry.
TEST_F(UserEntries, EscapeDropsTheEntry)
{
    ASSERT_NO_FATAL_FAILURE(readDrive());
    prompts.shown.clear();
    const QString shown = cell(1, 7, kColValue);
    const std::uint16_t p107 = drive.image().read(0x0107);
    ASSERT_NE(p107, 77);
    clickValue(1, 7);
    QLineEdit* edit = editor->valueEdit();
    ASSERT_TRUE(edit && edit->isVisible());
    type(QStringLiteral("77"));
    ASSERT_EQ(QApplication::focusWidget(), edit);
    QTest::keyClick(edit, Qt::Key_Escape);
    SpinFor(20);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(edit->text(), pParaInfo[1][std::size_t(rowOf(1, 7))].Get_ValStr());
    clickValue(1, 8);
    EXPECT_EQ(cell(1, 7, kColValue), shown);
    EXPECT_EQ(cell(1, 7, kColMark), "");
    EXPECT_FALSE(pParaInfo[1][std::size_t(rowOf(1, 7))].Is_Modify());
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();

    drive.clearReceived();
    ASSERT_NO_FATAL_FAILURE(writeFromEditor(0));
    drive.waitIdle(1000);
    EXPECT_EQ(drive.image().read(0x0107), p107);
    for (const SeenRequest& r : requests())
        EXPECT_FALSE(r.function == 0x06 && r.address == 0x0107);
}

// Closing the editor while rows are marked "*" asks first, in the configuration tool's words:
// Cancel keeps the window with its changes, OK lets them go with it. Without changes nothing is
// asked.
TEST_F(UserEntries, ClosingTheEditorWithUnwrittenChangesAsksFirst)
{
    const QString asked = kUnwrittenAsked;
    enum class Close { CtrlW, TitleBar };
    auto close = [this](Close how) {
        if (how == Close::CtrlW)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        else
            subOf(editor)->close();
        SpinFor(50);
    };
    for (const Close how : {Close::CtrlW, Close::TitleBar}) {
        SCOPED_TRACE(int(how));
        ASSERT_NO_FATAL_FAILURE(readDrive());
        clickValue(1, 7);
        type(QStringLiteral("77"));
        clickValue(1, 8);
        ASSERT_EQ(cell(1, 7, kColMark), "*");
        QPointer<TParaList_F> still = editor;

        prompts.shown.clear();
        prompts.answers = {QMessageBox::Cancel};
        close(how);
        ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
        EXPECT_EQ(prompts.shown[0].text, asked);
        ASSERT_FALSE(still.isNull());
        EXPECT_TRUE(still->isVisible());
        EXPECT_EQ(cell(1, 7, kColMark), "*");
        EXPECT_EQ(pParaInfo[1][std::size_t(rowOf(1, 7))].Get_Val(), 77);

        prompts.answers = {QMessageBox::Ok};
        close(how);
        EXPECT_TRUE(SpinUntil([&] { return still.isNull(); }, 5000));
        EXPECT_EQ(prompts.shown.size(), 2u) << shownTexts();
    }

    // The next editor from the menu holds no change: its close asks nothing.
    editor = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SpinUntil(idle)) << shownTexts();
    prompts.shown.clear();
    closeWindow(editor);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_EQ(main->child(ChildKind::Para), nullptr);
}

// At the program's end the editor asks where the configuration tool asks: the main window's close
// asks, and Cancel keeps the program as it was; a SIGTERM asks nobody (the question goes to the
// log) and ends the program.
TEST_F(UserEntries, TheProgramsEndAsksOnlyWhereTheToolAsks)
{
    ASSERT_NO_FATAL_FAILURE(readDrive());
    clickValue(1, 7);
    type(QStringLiteral("77"));
    clickValue(1, 8);
    ASSERT_EQ(cell(1, 7, kColMark), "*");
    prompts.shown.clear();
    prompts.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(main->close());
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_EQ(prompts.shown[0].text, kUnwrittenAsked);
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(main->child(ChildKind::Para), editor);

    const int ended = endBySignal(SIGTERM, 20000);
    SetUnattended(false);
    EXPECT_GE(ended, 0) << "the program did not end";
    EXPECT_EQ(prompts.shown.size(), 1u) << "a box waited for a user: " << shownTexts();
    QFile log(path(QStringLiteral("LOG.ini")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Parameters marked \"*\" are changed")));
}

// The write dialog between the editor's check of the drive and its list is a pause in which the
// cable may move: a drive that answers after it is not the one the check talked to gets nothing,
// and the box says why. A drive connected before the check takes the list: settings read from one
// drive are copied to another.
TEST_F(UserEntries, AWriteGoesOnlyToTheDriveItsCheckTalkedTo)
{
    ASSERT_NO_FATAL_FAILURE(readDrive());
    // A change to write in the "changed" mode: P1-07 typed and left for another row.
    clickValue(1, 7);
    type(QStringLiteral("77"));
    clickValue(1, 8);
    ASSERT_EQ(cell(1, 7, kColMark), "*");
    const std::uint16_t firmware = drive.image().read(0x0000);
    const std::uint16_t p107 = drive.image().read(0x0107);
    auto writesSent = [this] {
        int n = 0;
        for (const SeenRequest& r : requests())
            n += r.function == 0x06 || r.function == 0x10;
        return n;
    };

    for (const int mode : {0 /* changed */, 1 /* all */}) {
        SCOPED_TRACE(mode);
        // While the dialog is up the cable moves to another drive of the series (another firmware).
        drive.clearReceived();
        prompts.shown.clear();
        UserSteps user({answerWriteDialog(mode, [&] { drive.image().write(0x0000, firmware + 10); })});
        clickTool(editor, "tbWritePara");
        ASSERT_TRUE(SpinUntil([&] { return user.done() && !prompts.shown.empty() && idle(); }, 20000)) << shownTexts();
        drive.waitIdle(1000);
        EXPECT_EQ(writesSent(), 0) << "the other drive was written to";
        EXPECT_EQ(drive.image().read(0x0107), p107);
        EXPECT_FALSE(boxShown("Write Parameters to Device OK !"));
        ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
        EXPECT_TRUE(prompts.shown[0].text.contains("another one (device id 0x00030002, firmware 1.022)")) << shownTexts();
        drive.image().write(0x0000, firmware);
    }

    // The user connects another drive (same series and firmware, at station 2) and writes all to
    // it: nothing of the drive read before stands in the way.
    ASSERT_TRUE(connectAt(2, nBaud, nProtocol));
    prompts.shown.clear();
    ASSERT_NO_FATAL_FAILURE(writeFromEditor(1, 30000));
    EXPECT_EQ(drive.image().read(0x0107), 77);
}

// The drive's station written from the editor, by Return on the value (the single write, whose
// question the user answers Yes) or by Write Changed: the program goes on with the drive at its new
// station, and so does the I/O window bound to it: brought back, it polls the drive and forces
// its outputs there, and what it forced is given back there. The editor's next read reaches the
// drive, and no box speaks of another drive.
enum class StationRoute { ReturnOnTheValue, WriteChanged };

struct StationFromTheEditor : UserEntries, ::testing::WithParamInterface<StationRoute> {};

TEST_P(StationFromTheEditor, TheProgramAndTheBoundWindowFollowTheDrive)
{
    constexpr std::uint16_t kP4_06 = 0x0406;
    ASSERT_NO_FATAL_FAILURE(readDrive());
    QPointer<TDIO_F> dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_FALSE(dio.isNull());
    ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() > 0; }, 5000)) << shownTexts();
    ClickDio(dio->findChild<QPushButton*>(QStringLiteral("sbDO1")));
    ASSERT_EQ(drive.image().read(kP4_06), 1);
    ASSERT_EQ(cell(3, 0, kColValue), "1");

    // Left for the editor, the window gives its forcing back.
    pick(editor);
    ASSERT_TRUE(SpinUntil([&] { return drive.image().read(kP4_06) == 0; }, 5000)) << shownTexts();
    prompts.shown.clear();
    clickValue(3, 0);
    type(QStringLiteral("2"));
    if (GetParam() == StationRoute::ReturnOnTheValue) {
        prompts.answers = {QMessageBox::Yes};
        key(Qt::Key_Return);
        ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty() && idle() && bOnLine && nSta == 2; }, 20000))
            << shownTexts();
        EXPECT_EQ(prompts.shown[0].text, "Comm Parameter has been changed !\n\nChange PC setting for matching Drv ?");
    } else {
        clickValue(3, 1);
        ASSERT_EQ(cell(3, 0, kColMark), "*");
        ASSERT_NO_FATAL_FAILURE(writeFromEditor(0));
    }
    ASSERT_EQ(drive.station(), 2);
    EXPECT_EQ(nSta.load(), 2);
    EXPECT_EQ(cell(3, 0, kColMark), "");

    // The window bound to the drive, brought back, polls it where it is now and forces an output
    // there; closed, it gives that back there.
    pick(dio);
    const int shown = dio->pollsShown();
    EXPECT_TRUE(SpinUntil([&] { return dio->pollsShown() >= shown + 2; }, 10000)) << "the window lost its drive: " << shownTexts();
    auto* do1 = dio->findChild<QPushButton*>(QStringLiteral("sbDO1"));
    ASSERT_TRUE(SpinUntil([&] { return !do1->isChecked(); }, 3000));
    ClickDio(do1);
    EXPECT_EQ(drive.image().read(kP4_06), 1) << shownTexts();
    closeWindow(dio);
    ASSERT_TRUE(dio.isNull());
    EXPECT_TRUE(SpinUntil([&] { return drive.image().read(kP4_06) == 0; }, 5000)) << shownTexts();
    EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000))
        << DriveReleases::instance().pendingText().toStdString();

    // The editor's next read reaches the drive.
    pick(editor);
    bLoadDone = bLoadFail = false;
    clickTool(editor, "tbReadPara");
    ASSERT_TRUE(SpinUntil([] { return (bLoadDone || bLoadFail) && idle(); }, 20000)) << shownTexts();
    EXPECT_FALSE(bLoadFail) << shownTexts();
    EXPECT_EQ(cell(3, 0, kColValue), "2");
    for (const auto& box : prompts.shown)
        EXPECT_FALSE(box.text.contains("another one")) << box.text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(UserEntries, StationFromTheEditor,
                         ::testing::Values(StationRoute::ReturnOnTheValue, StationRoute::WriteChanged),
                         [](const ::testing::TestParamInfo<StationRoute>& info) {
                             return std::string(info.param == StationRoute::ReturnOnTheValue ? "ReturnOnTheValue" : "WriteChanged");
                         });

// The configuration tool's find with no table chosen says so, in each language, rather than taking
// the list's prompt for the name of a table.
TEST_F(UserEntries, TheConfigurationToolsFindSaysWhenNoTableIsChosen)
{
    TParaConfgTool_F* tool = openConfigTool();
    ASSERT_NE(tool, nullptr) << shownTexts();
    const struct {
        const char* command;
        const char* told;
    } languages[] = {{"muLagBig5", "未選擇資料表"}, {"MuLagGB", "未选择数据表"}, {"muLagEng", "No table is chosen"}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.command);
        main->actions.at(QString::fromLatin1(l.command))->trigger();
        SpinFor(50);
        tool->PageControl->setCurrentIndex(2);
        // The tool's pages scroll within the frame: each control is brought into view to be clicked.
        auto* pageScroll = tool->findChild<QScrollArea*>(QStringLiteral("sbConfgTool"));
        ASSERT_NE(pageScroll, nullptr);
        // A radio button takes a click on its mark or its text, a push button anywhere.
        auto click = [&](QWidget* w, QPoint at) {
            pageScroll->ensureWidgetVisible(w);
            SpinFor(20);
            ASSERT_TRUE(w->isVisible());
            QTest::mouseClick(w, Qt::LeftButton, {}, at);
        };
        QAbstractButton* item = tool->RadioGroup1->button(0);
        ASSERT_NO_FATAL_FAILURE(click(item, QPoint(6, item->height() / 2)));
        ASSERT_TRUE(item->isChecked());
        prompts.shown.clear();
        ASSERT_NO_FATAL_FAILURE(click(tool->Button6, tool->Button6->rect().center()));
        EXPECT_EQ(prompts.lastText().toStdString(), l.told);
    }
}

} // namespace
