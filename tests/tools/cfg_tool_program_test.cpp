// The configuration tool as the engineer meets it in the program: opened with Ctrl+Alt+G from the
// main window over the shipped engineering tables, driven with the mouse and the keyboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <functional>

#include "db_navigator.h"
#include "drop_down_combo.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_confg_tool_form.h"
#include "program_fixture.h"

namespace {

constexpr int kMinColumn = 4;  // MIN_V of Para_Cfg
constexpr int kShippedRows = 535;

struct CfgToolInProgram : ProgramFixture {
    TParaConfgTool_F* tool = nullptr;

    // Runs one statement on an engineering database file through a connection of its own.
    QVariant sql(const char* file, const QString& statement)
    {
        QVariant out;
        {
            auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside"));
            c.setDatabaseName(path(QString::fromLatin1(file)));
            EXPECT_TRUE(c.open());
            QSqlQuery q(c);
            EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
            if (q.isSelect() && q.next())
                out = q.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("outside"));
        return out;
    }
    int minOf(int version, int group, int no)
    {
        return sql("DB_TORVEL_A.sqlite", QStringLiteral("SELECT MIN_V FROM Para_Cfg WHERE VERSION=%1 AND PARA_GP=%2 AND "
                                                       "PARA_NO=%3").arg(version).arg(group).arg(no))
            .toInt();
    }
    int rowsIn(const char* file) { return sql(file, QStringLiteral("SELECT COUNT(*) FROM Para_Cfg")).toInt(); }

    QTableView* grid() const { return tool->DBGrid1; }

    // The tool opened, on its "DB Edit" page, the main table chosen from its list.
    void openGrid()
    {
        tool = openConfigTool();
        ASSERT_NE(tool, nullptr) << shownTexts();
        QTest::mouseClick(tool->PageControl->tabBar(), Qt::LeftButton, {},
                          tool->PageControl->tabBar()->tabRect(0).center());
        ASSERT_EQ(tool->PageControl->currentIndex(), 0);
        chooseFromList(tool->cbTBM, QStringLiteral("Para_Cfg"));
        ASSERT_NE(grid()->model(), nullptr) << shownTexts();
    }

    // F4 opens the combo's list (the tool refills it then), the arrow keys go to the item, Enter
    // takes it.
    void chooseFromList(QComboBox* combo, const QString& text)
    {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_F4);
        QAbstractItemView* list = combo->view();
        ASSERT_TRUE(list->isVisible());
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i <= combo->count() && list->currentIndex().data().toString() != text; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        ASSERT_EQ(list->currentIndex().data().toString(), text);
        QTest::keyClick(list, Qt::Key_Return);
        QApplication::processEvents();
        // The list's popup gone, the main window is the active one again, as on a desktop.
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }

    QPoint cellCentre(int row, int column)
    {
        const QModelIndex at = grid()->model()->index(row, column);
        grid()->scrollTo(at);
        return grid()->visualRect(at).center();
    }
    void clickCell(int row, int column)
    {
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, cellCentre(row, column));
        QApplication::processEvents();
    }
    // F2 on the cell clicked opens its editor; the text replaces what it holds; no Enter.
    void typeIntoCell(int row, int column, const QString& text)
    {
        clickCell(row, column);
        QTest::keyClick(grid(), Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor, grid());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    }
    void clickTool(DbNavigator* bar, QAction* action)
    {
        QTest::mouseClick(bar->widgetForAction(action), Qt::LeftButton);
        QApplication::processEvents();
    }
    // Space on the box ticks it.
    static void tick(QCheckBox* box)
    {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    // Ctrl+W from where the focus is, as the sub-window's close shortcut.
    void closeWithCtrlW()
    {
        QPointer<TParaConfgTool_F> gone = tool;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::ControlModifier);
        SpinUntil([&] { return gone.isNull(); }, 3000);
    }
};

// Ways of leaving a cell that is still being typed in.
struct Leave {
    const char* name;
    std::function<void(CfgToolInProgram&)> run;
};

TEST_F(CfgToolInProgram, ACellStillBeingTypedIsStoredOnEveryWayOut)
{
    const std::vector<Leave> leaves = {
        {"Ctrl+W", [](CfgToolInProgram& t) { t.closeWithCtrlW(); }},
        {"Post", [](CfgToolInProgram& t) { t.clickTool(t.tool->DBNavigator1, t.tool->DBNavigator1->post); }},
        {"Refresh", [](CfgToolInProgram& t) { t.clickTool(t.tool->DBNavigator1, t.tool->DBNavigator1->refresh); }},
    };
    int value = 11;
    for (const Leave& leave : leaves) {
        SCOPED_TRACE(leave.name);
        if (!tool)
            openGrid();
        ASSERT_FALSE(HasFatalFailure());
        typeIntoCell(0, kMinColumn, QString::number(++value));
        leave.run(*this);
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
        EXPECT_EQ(minOf(5, 0, 0), value);
        if (!main->child(ChildKind::CfgTool))
            tool = nullptr;
    }
    EXPECT_EQ(rowsIn("DB_TORVEL_A.sqlite"), kShippedRows);
}

// The program's own close (its title bar) stores the typed cell too, and the program ends.
TEST_F(CfgToolInProgram, ACellStillBeingTypedIsStoredWhenTheProgramCloses)
{
    openGrid();
    ASSERT_FALSE(HasFatalFailure());
    typeIntoCell(1, kMinColumn, QStringLiteral("42"));
    EXPECT_EQ(runUntilClosed(), 0);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_EQ(minOf(5, 0, 1), 42);
    EXPECT_FALSE(bCfgToolOpen);
}

TEST_F(CfgToolInProgram, ARowAddedAndLeftUntouchedGoesQuietly)
{
    const std::vector<Leave> leaves = {
        {"another row clicked", [](CfgToolInProgram& t) { t.clickCell(3, kMinColumn); }},
        {"Ctrl+W", [](CfgToolInProgram& t) { t.closeWithCtrlW(); }},
    };
    for (const Leave& leave : leaves) {
        SCOPED_TRACE(leave.name);
        openGrid();
        ASSERT_FALSE(HasFatalFailure());
        clickCell(1, kMinColumn);
        const int shown = grid()->model()->rowCount();  // the grid reads the table in steps
        clickTool(tool->DBNavigator1, tool->DBNavigator1->insert);
        ASSERT_EQ(grid()->model()->rowCount(), shown + 1);
        ASSERT_EQ(grid()->currentIndex().row(), 2);
        leave.run(*this);
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
        if (main->child(ChildKind::CfgTool)) {
            EXPECT_EQ(grid()->model()->rowCount(), shown);
            // The row clicked is current: the one shown third before "+" was pressed.
            EXPECT_EQ(grid()->currentIndex().row(), 2);
            // Nothing is left over for the next way out of the grid.
            chooseFromList(tool->cbTBM, QStringLiteral("Para_Cfg"));
            EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
            closeWithCtrlW();
        }
        EXPECT_FALSE(bCfgToolOpen);
        EXPECT_EQ(rowsIn("DB_TORVEL_A.sqlite"), kShippedRows);
    }
}

// A row the user typed into is still stored: only untouched rows are dropped.
TEST_F(CfgToolInProgram, ARowAddedAndFilledInIsStored)
{
    openGrid();
    ASSERT_FALSE(HasFatalFailure());
    clickCell(0, 0);
    clickTool(tool->DBNavigator1, tool->DBNavigator1->insert);
    const char* values[] = {"77", "0", "3", "10", "1", "5", "0", "0"};
    for (int c = 0; c < 8; ++c) {
        typeIntoCell(1, c, QString::fromLatin1(values[c]));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    clickCell(5, 0);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_EQ(rowsIn("DB_TORVEL_A.sqlite"), kShippedRows + 1);
    EXPECT_EQ(minOf(77, 0, 3), 1);
}

TEST_F(CfgToolInProgram, LastRecordShowsTheLastRow)
{
    openGrid();
    ASSERT_FALSE(HasFatalFailure());
    // An edit the table refuses comes first: the second row given the first row's key. OK drops it.
    typeIntoCell(1, 2, QStringLiteral("0"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    prompts.answers = {QMessageBox::Ok};
    clickTool(tool->DBNavigator1, tool->DBNavigator1->last);
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_EQ(grid()->model()->rowCount(), kShippedRows) << "the grid shows the rows the table holds";
    const QModelIndex at = grid()->currentIndex();
    EXPECT_EQ(at.row(), kShippedRows - 1);
    EXPECT_EQ(grid()->model()->index(1, 2).data().toInt(), 1);
    EXPECT_TRUE(grid()->viewport()->rect().contains(grid()->visualRect(at)))
        << "row " << grid()->rowAt(0) << " is at the top";
    clickTool(tool->DBNavigator1, tool->DBNavigator1->first);
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    EXPECT_EQ(grid()->rowAt(0), 0);
}

// Every text of a result grid shows whole: its column is at least as wide as the text and the
// margins the grid draws around it.
void expectTextsWhole(QTableWidget* grid)
{
    const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
    int texts = 0;
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            if (const QTableWidgetItem* item = grid->item(r, c)) {
                ++texts;
                EXPECT_LE(grid->fontMetrics().horizontalAdvance(item->text()) + margins, grid->columnWidth(c))
                    << grid->objectName().toStdString() << " row " << r << ": " << item->text().toStdString();
            }
    EXPECT_GT(texts, 0) << grid->objectName().toStdString();
}

TEST_F(CfgToolInProgram, ResultGridsShowTheirTextsWholeAtTheWidthShown)
{
    tool = openConfigTool();
    ASSERT_NE(tool, nullptr);
    // "Col. Width:" tells the width of the attribute grid's columns from the start.
    const int shown = tool->edSG2Width->text().toInt();
    EXPECT_EQ(shown, 60);
    for (int c = 0; c < tool->sg2->columnCount(); ++c)
        EXPECT_EQ(tool->sg2->columnWidth(c), shown) << c;

    chooseFromList(tool->cbTB2, QStringLiteral("Para_Cfg"));
    tool->PageControl->setCurrentIndex(2);
    QTest::mouseClick(tool->Button8, Qt::LeftButton);
    ASSERT_EQ(tool->sg2->item(1, 0)->text(), "5");
    ASSERT_EQ(tool->sg2->item(2, 0)->text(), "1003");
    expectTextsWhole(tool->sg2);
    for (int c = 0; c < tool->sg2->columnCount(); ++c)
        EXPECT_GE(tool->sg2->columnWidth(c), shown) << c;

    // A width typed in still sets every column.
    tool->edSG2Width->selectAll();
    QTest::keyClicks(tool->edSG2Width, "45");
    for (int c = 0; c < tool->sg2->columnCount(); ++c)
        EXPECT_EQ(tool->sg2->columnWidth(c), 45) << c;

    // The compare lists part I's rows whose names differ in part II.
    sql("DB_TORVEL_B.sqlite", "UPDATE Para_Cfg SET PADS = 'X' WHERE VERSION = 1009 AND PARA_GP = 1");
    tool->PageControl->setCurrentIndex(3);
    chooseFromList(tool->cbTB3, QStringLiteral("Para_Cfg"));
    tick(tool->CheckBox5);
    chooseFromList(tool->cbDB4, QStringLiteral("TorvelB_DATA"));
    chooseFromList(tool->cbTB4, QStringLiteral("Para_Cfg"));
    tick(tool->CheckBox7);
    ASSERT_TRUE(tool->Button5->isVisible());
    tool->Edit3->setText(QStringLiteral("PADS"));
    tool->Button5->setFocus();
    QTest::keyClick(tool->Button5, Qt::Key_Space);
    ASSERT_FALSE(tool->Memo1->toPlainText().isEmpty()) << tool->Button5->size().width();
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_GT(tool->sgc->rowCount(), 2) << tool->Memo1->toPlainText().toStdString();
    expectTextsWhole(tool->sgc);
}

} // namespace
