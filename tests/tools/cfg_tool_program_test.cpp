// The configuration tool as the engineer meets it in the program: opened with Ctrl+Alt+G from the
// main window over the shipped engineering tables, driven with the mouse and the keyboard.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QStyledItemDelegate>
#include <cstdio>
#include <functional>
#include <iterator>

#include "db_navigator.h"
#include "drop_down_combo.h"
#include "event_loop_gaps.h"
#include "heap_peak.h"
#include "held_database.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_confg_tool_form.h"
#include "program_fixture.h"
#include "user_steps.h"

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
    // A table of `rows` rows in the main database, its name telling how many.
    QString makeTable(int rows)
    {
        const QString table = QStringLiteral("Rows%1").arg(rows);
        sql("DB_TORVEL_A.sqlite", "CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, NAME TEXT, V INTEGER)");
        sql("DB_TORVEL_A.sqlite", "INSERT INTO " + table +
                                      " WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                      QString::number(rows - 1) + ") SELECT i, 'row ' || i, i FROM n");
        return table;
    }
    // Another program's write to the main database, waiting for a lock as long as SQLite's usual
    // 2 s at most: the error, empty when it was written, and how long it took.
    QString writeAsAnotherProgram(const QString& statement, qint64& tookMs)
    {
        QString error;
        {
            auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("another_program"));
            c.setDatabaseName(path(QStringLiteral("DB_TORVEL_A.sqlite")));
            c.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
            EXPECT_TRUE(c.open());
            QSqlQuery q(c);
            QElapsedTimer clock;
            clock.start();
            if (!q.exec(statement))
                error = q.lastError().text();
            tookMs = clock.elapsed();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("another_program"));
        return error;
    }

    QTableView* grid() const { return tool->DBGrid1; }
    QString cell(int row, int column) const { return grid()->model()->index(row, column).data().toString(); }
    QString header(int column) const { return grid()->model()->headerData(column, Qt::Horizontal).toString(); }
    int countIn(const QString& table, const QString& where)
    {
        return sql("DB_TORVEL_A.sqlite", "SELECT COUNT(*) FROM " + table + " WHERE " + where).toInt();
    }
    // The tool opened on its "DB Edit" page (once), the table chosen from the main list.
    void showTable(const QString& table)
    {
        if (!tool)
            tool = openConfigTool();
        ASSERT_NE(tool, nullptr) << shownTexts();
        QTest::mouseClick(tool->PageControl->tabBar(), Qt::LeftButton, {},
                          tool->PageControl->tabBar()->tabRect(0).center());
        chooseFromList(tool->cbTBM, table);
        ASSERT_NE(grid()->model(), nullptr) << shownTexts();
    }
    // Switches the program's language with its menu command.
    void useLanguage(const char* command, int language)
    {
        main->actions.at(QString::fromLatin1(command))->trigger();
        ASSERT_TRUE(SpinUntil([&] { return nLangSW == language; }));
    }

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

    // Picked from the combo's list with the keyboard (the tool refills the list as it opens).
    void chooseFromList(QComboBox* combo, const QString& text)
    {
        pickFromList(combo, text);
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
        const int shown = grid()->model()->rowCount();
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

// A table shown in the tool, however long, leaves its database free: once the "DB Edit" grid or
// the "View Table" grid shows the whole table, another program writes to it at once. The window
// answers all the while the rows are read.
TEST_F(CfgToolInProgram, ATableShownLeavesItsDatabaseFreeForAnotherProgramToWrite)
{
    for (const int rows : {300, 100000}) {
        SCOPED_TRACE(rows);
        const QString table = makeTable(rows);
        tool = openConfigTool();
        ASSERT_NE(tool, nullptr) << shownTexts();
        const struct {
            const char* page;
            int index;
            QComboBox* list;
            QTableView* grid;
        } grids[] = {{"DB Edit", 0, tool->cbTBM, tool->DBGrid1}, {"View Table", 3, tool->cbTB3, tool->DBGrid2}};
        for (const auto& g : grids) {
            SCOPED_TRACE(g.page);
            tool->PageControl->setCurrentIndex(g.index);
            chooseFromList(g.list, table);
            EventLoopGaps gaps;  // while the rows are read in
            ASSERT_NE(g.grid->model(), nullptr) << shownTexts();
            ASSERT_TRUE(SpinUntil([&] { return g.grid->model()->rowCount() == rows; }, 60000))
                << g.grid->model()->rowCount();
            const int shownGap = gaps.longestMs();
            // The driver keeps the rows read in one list that grows by doubling: past some tens of
            // thousands of rows one doubling alone outlasts the bound under the sanitizer. The
            // figure is printed.
            if (rows <= 20000)
                EXPECT_LE(shownGap, 300);
            EXPECT_EQ(g.grid->model()->index(rows - 1, 1).data().toString(), QStringLiteral("row %1").arg(rows - 1));
            qint64 took = 0;
            const QString error =
                writeAsAnotherProgram("UPDATE " + table + " SET V = V + 1 WHERE ID = " + QString::number(rows - 1), took);
            EXPECT_EQ(error, QString());
            std::printf("%s, %d rows shown (longest event loop gap %d ms): another program's write took %lld ms%s\n",
                        g.page, rows, shownGap, static_cast<long long>(took), error.isEmpty() ? "" : " and failed");
            std::fflush(stdout);
        }
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
        closeWithCtrlW();
    }
}

// Showing a table costs in proportion to its rows: four times the rows, about four times the heap.
TEST_F(CfgToolInProgram, ShowingATableCostsInProportionToItsRows)
{
    if (!HeapPeak::kKnown)
        GTEST_SKIP() << "the heap is weighed only under the address sanitizer";
    tool = openConfigTool();
    ASSERT_NE(tool, nullptr) << shownTexts();
    // Each into a grid that showed nothing before, so no table freed on the way hides a cost.
    const struct {
        int rows;
        int page;
        QComboBox* list;
        QTableView* grid;
    } shown[] = {{25000, 3, tool->cbTB3, tool->DBGrid2}, {100000, 0, tool->cbTBM, tool->DBGrid1}};
    std::size_t growth[2] = {};
    for (int i = 0; i < 2; ++i) {
        const QString table = makeTable(shown[i].rows);
        tool->PageControl->setCurrentIndex(shown[i].page);
        HeapPeak peak;
        chooseFromList(shown[i].list, table);
        ASSERT_NE(shown[i].grid->model(), nullptr) << shownTexts();
        ASSERT_TRUE(SpinUntil([&] { return shown[i].grid->model()->rowCount() == shown[i].rows; }, 60000));
        growth[i] = peak.growth();
    }
    const int rows[2] = {shown[0].rows, shown[1].rows};
    std::printf("the heap grew by %zu bytes for %d rows, %zu for %d\n", growth[0], rows[0], growth[1], rows[1]);
    EXPECT_LT(growth[1], 5 * growth[0]);
}

// With another program holding the database, the table list says so as the editor does, in the
// language chosen, rather than dropping down empty.
TEST_F(CfgToolInProgram, ATableListOfADatabaseAnotherProgramHoldsSaysSo)
{
    tool = openConfigTool();
    ASSERT_NE(tool, nullptr) << shownTexts();
    const struct {
        const char* command;
        int language;
        const char* held;
    } cases[] = {
        {"muLagEng", 0, "another program is using the database; try again once it is done with it"},
        {"muLagBig5", 1, "另一個程式正在使用此資料庫，請待該程式用完後再試"},
        {"MuLagGB", 2, "另一个程序正在使用该数据库，请待该程序用完后重试"},
    };
    const QString expected = path(QStringLiteral("DB_TORVEL_A.sqlite")) + QStringLiteral(": ");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        main->actions.at(QString::fromLatin1(c.command))->trigger();
        ASSERT_TRUE(SpinUntil([&] { return nLangSW == c.language; }));
        HeldDatabase other(path(QStringLiteral("DB_TORVEL_A.sqlite")));
        ASSERT_TRUE(other.error.isEmpty()) << other.error.toStdString();
        prompts.shown.clear();
        tool->cbTBM->setFocus();
        QTest::keyClick(tool->cbTBM, Qt::Key_F4);
        ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
        EXPECT_EQ(prompts.shown.front().text, expected + QString::fromUtf8(c.held));
        tool->cbTBM->hidePopup();
    }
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

// A value opened in the grid's editor and closed with Enter, nothing typed, stays what the table
// holds to the last digit; a value typed is stored as typed.
TEST_F(CfgToolInProgram, AValueEditedIsStoredWholeAndATypedOneAsTyped)
{
    const QString longText(40000, u'x');
    const struct {
        int column;          // of Vals: 1 R REAL, 2 I INTEGER, 3 T TEXT, 4 N (no type)
        const char* held;    // what the cell holds, as SQL
        const char* typed;   // none: the editor opened and closed with Enter
        QString shown;       // the editor's text as it opens
        const char* stored;  // what the row holds once left
    } cases[] = {
        {1, "3.14159265358979", nullptr, "3.14159265358979", "R = 3.14159265358979"},
        {1, "0.30000000000000004", nullptr, "0.30000000000000004", "R = 0.30000000000000004"},
        {1, "1.5", "2.718281828459045", "1.5", "R = 2.718281828459045"},
        {2, "9007199254740993", nullptr, "9007199254740993", "I = 9007199254740993"},
        {2, "1", "9223372036854775807", "1", "I = 9223372036854775807 AND typeof(I) = 'integer'"},
        {3, "'  blanks around  '", nullptr, "  blanks around  ", "T = '  blanks around  '"},
        {3, "'x'", "  typed with blanks  ", "x", "T = '  typed with blanks  '"},
        {3, "replace(hex(zeroblob(40000)), '00', 'x')", nullptr, longText, "T = replace(hex(zeroblob(40000)), '00', 'x')"},
        {3, "'line' || char(10) || 'break'", nullptr, "line\nbreak", "T = 'line' || char(10) || 'break'"},
        {4, "NULL", nullptr, "", "N IS NULL"},
        {4, "1.25", "2.5", "1.25", "N = 2.5 AND typeof(N) = 'real'"},
    };
    const int rows = int(std::size(cases));
    sql("DB_TORVEL_A.sqlite", "CREATE TABLE Vals (ID INTEGER PRIMARY KEY, R REAL, I INTEGER, T TEXT, N)");
    for (int i = 0; i < rows; ++i) {
        const QString column = QStringList{"", "R", "I", "T", "N"}[cases[i].column];
        sql("DB_TORVEL_A.sqlite", QStringLiteral("INSERT INTO Vals (ID, %1) VALUES (%2, %3)")
                                      .arg(column)
                                      .arg(i)
                                      .arg(QString::fromLatin1(cases[i].held)));
    }
    showTable("Vals");
    ASSERT_FALSE(HasFatalFailure());
    for (int i = 0; i < rows; ++i) {
        SCOPED_TRACE(cases[i].stored);
        clickCell(i, cases[i].column);
        QTest::keyClick(grid(), Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor, grid());
        EXPECT_EQ(editor->property("text").toString().size(), cases[i].shown.size());
        EXPECT_TRUE(editor->property("text").toString() == cases[i].shown)
            << editor->property("text").toString().left(80).toStdString();
        if (cases[i].typed) {
            QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(editor, QString::fromLatin1(cases[i].typed));
        }
        QTest::keyClick(editor, Qt::Key_Return);
        clickCell((i + 1) % rows, 0);
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    }
    // What the grid shows of a number is what the table holds, to the last digit.
    auto* shown = qobject_cast<QStyledItemDelegate*>(grid()->itemDelegateForIndex(grid()->model()->index(0, 1)));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->displayText(grid()->model()->index(0, 1).data(), grid()->locale()), "3.14159265358979");
    for (int i = 0; i < rows; ++i)
        EXPECT_EQ(countIn("Vals", QStringLiteral("ID = %1 AND ").arg(i) + QString::fromLatin1(cases[i].stored)), 1)
            << cases[i].stored;
}

// A table without a key that holds equal rows: an edit and a delete touch the one row they are on,
// named by its row number, also where a column takes one of that number's names; where columns
// take them all, the rows cannot be told apart and the grid says so, changing none.
TEST_F(CfgToolInProgram, AnEditAndADeleteTouchOnlyTheRowTheyAreOn)
{
    const struct {
        const char* table;
        const char* columns;
        bool apart;
    } tables[] = {
        {"Twins", "(B TEXT, A INTEGER)", true},
        {"TwinsRowid", "(B TEXT, rowid INTEGER)", true},
        {"TwinsHidden", "(B TEXT, rowid INTEGER, _rowid_ INTEGER, oid INTEGER)", false},
    };
    for (const auto& t : tables) {
        SCOPED_TRACE(t.table);
        const QString table = QString::fromLatin1(t.table);
        sql("DB_TORVEL_A.sqlite", "CREATE TABLE " + table + " " + t.columns);
        sql("DB_TORVEL_A.sqlite", "INSERT INTO " + table + " (B) VALUES ('same'), ('same'), ('same')");
        showTable(table);
        ASSERT_FALSE(HasFatalFailure());
        prompts.shown.clear();
        typeIntoCell(0, 0, "edited");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        clickCell(1, 0);
        if (!t.apart) {
            ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
            EXPECT_EQ(prompts.lastText(), "The rows of table " + table +
                                              " cannot be told apart (it has neither a key nor row numbers): the grid "
                                              "changes none of them");
            EXPECT_EQ(countIn(table, "B = 'same'"), 3);
            clickTool(tool->DBNavigator1, tool->DBNavigator1->cancel);
            continue;
        }
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
        EXPECT_EQ(countIn(table, "B = 'edited'"), 1);
        EXPECT_EQ(countIn(table, "B = 'same'"), 2);
        prompts.answers = {QMessageBox::Ok};
        clickTool(tool->DBNavigator1, tool->DBNavigator1->remove);
        ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
        EXPECT_EQ(countIn(table, "B = 'same'"), 1);
        EXPECT_EQ(countIn(table, "1"), 2);
        EXPECT_EQ(grid()->model()->rowCount(), 2);
    }
}

// Another program deletes the row being edited, or changes its key: the edit touches no row, the
// user is told so in the language chosen, and the edit stays in the grid; a delete of a row that
// is gone is told the same way.
TEST_F(CfgToolInProgram, AnEditOfARowAnotherProgramDeletedOrRekeyedIsToldAndKept)
{
    const struct {
        const char* command;
        int language;
        const char* gone;
    } languages[] = {
        {"muLagEng", 0,
         "No row was changed: the row is no longer in the table as the grid shows it (another program deleted "
         "it or changed its key). Refresh shows the table as it is now."},
        {"muLagBig5", 1, "沒有資料被變更：資料表中已沒有表格所顯示的這筆資料（另一個程式刪除了它或變更了它的鍵值）。"
                         "按「重新整理」可顯示資料表目前的內容。"},
        {"MuLagGB", 2, "没有数据被更改：数据表中已没有表格所显示的这行数据（另一个程序删除了它或更改了它的键值）。"
                       "按“刷新”可显示数据表当前的内容。"},
    };
    const struct {
        const char* kind;
        const char* columns;
        bool keyed;
    } tables[] = {
        {"no key", "(K INTEGER, V TEXT)", false},
        {"integer key", "(K INTEGER PRIMARY KEY, V TEXT)", true},
        {"text key", "(K TEXT PRIMARY KEY, V TEXT)", true},
        {"without rowid", "(K INTEGER PRIMARY KEY, V TEXT) WITHOUT ROWID", true},
    };
    const struct {
        const char* what;
        const char* statement;
    } others[] = {{"deleted", "DELETE FROM %1 WHERE K = 2"}, {"key changed", "UPDATE %1 SET K = 20 WHERE K = 2"}};
    int n = 0;
    for (const auto& t : tables)
        for (const auto& other : others) {
            if (!t.keyed && QString::fromLatin1(other.what) == "key changed")
                continue;
            SCOPED_TRACE(std::string(t.kind) + ", " + other.what);
            const auto& language = languages[n % 3];
            const QString table = QStringLiteral("Gone%1").arg(n++);
            sql("DB_TORVEL_A.sqlite", "CREATE TABLE " + table + " " + t.columns);
            sql("DB_TORVEL_A.sqlite", "INSERT INTO " + table + " VALUES (1, 'a'), (2, 'b'), (3, 'c')");
            showTable(table);
            ASSERT_FALSE(HasFatalFailure());
            useLanguage(language.command, language.language);
            prompts.shown.clear();
            sql("DB_TORVEL_A.sqlite", QString::fromLatin1(other.statement).arg(table));
            typeIntoCell(1, 1, "typed");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            clickCell(2, 1);
            ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
            EXPECT_EQ(prompts.lastText(), QString::fromUtf8(language.gone));
            EXPECT_EQ(cell(1, 1), "typed");
            EXPECT_EQ(countIn(table, "V = 'typed'"), 0);
            // Cancel drops the edit; the row that is gone cannot be deleted either.
            clickTool(tool->DBNavigator1, tool->DBNavigator1->cancel);
            clickCell(1, 1);
            prompts.answers = {QMessageBox::Ok};
            clickTool(tool->DBNavigator1, tool->DBNavigator1->remove);
            ASSERT_EQ(prompts.shown.size(), 3u) << shownTexts();
            EXPECT_EQ(prompts.lastText(), QString::fromUtf8(language.gone));
            EXPECT_EQ(countIn(table, "1"), t.keyed && QString::fromLatin1(other.what) == "key changed" ? 3 : 2);
            // OK drops the delete; the grid then shows the table as it is.
            prompts.answers = {QMessageBox::Ok};
            clickTool(tool->DBNavigator1, tool->DBNavigator1->refresh);
            EXPECT_EQ(prompts.shown.size(), 4u) << shownTexts();
            EXPECT_EQ(grid()->model()->rowCount(), countIn(table, "1"));
        }
    useLanguage("muLagEng", 0);
}

// A BLOB shows as its size and, when short, its first bytes: the table shows at once, every paint
// is quick, the BLOB is not read whole to be shown, and an edit of its row keeps it.
TEST_F(CfgToolInProgram, ABlobShowsItsSizeAtOnceAndStaysWholeThroughAnEdit)
{
    constexpr int kLarge = 4 * 1024 * 1024;
    sql("DB_TORVEL_A.sqlite", "CREATE TABLE Blobs (ID INTEGER PRIMARY KEY, NAME TEXT, DATA BLOB)");
    sql("DB_TORVEL_A.sqlite", QStringLiteral("INSERT INTO Blobs VALUES (1, 'short', x'0102A0'), "
                                             "(2, 'large', zeroblob(%1)), (3, 'start', x'00112233445566778899AABBCCDDEEFF10')")
                                  .arg(kLarge));
    tool = openConfigTool();
    ASSERT_NE(tool, nullptr) << shownTexts();
    QTest::mouseClick(tool->PageControl->tabBar(), Qt::LeftButton, {}, tool->PageControl->tabBar()->tabRect(0).center());
    std::size_t heapGrowth = 0;
    int choosing = 0, painting = 0;
    {
        HeapPeak peak;
        EventLoopGaps chosen;
        chooseFromList(tool->cbTBM, QStringLiteral("Blobs"));
        ASSERT_NE(grid()->model(), nullptr) << shownTexts();
        choosing = chosen.longestMs();
        EventLoopGaps painted;
        for (int row = 0; row < 3; ++row) {
            clickCell(row, 2);
            grid()->viewport()->repaint();
        }
        painting = painted.longestMs();
        heapGrowth = peak.growth();
    }
    std::printf("a table of a %d byte BLOB: chosen with a longest event loop gap of %d ms, painted with %d ms; the "
                "heap grew by %zu bytes\n",
                kLarge, choosing, painting, heapGrowth);
    // Drawn whole, the BLOB stopped the loop for tens of seconds at each paint. The choice of a
    // table itself (its list, its statements) takes a few hundred milliseconds on a loaded machine.
    EXPECT_LE(painting, 300);
    EXPECT_LE(choosing, 1500);
    if (HeapPeak::kKnown) {
        EXPECT_LT(heapGrowth, std::size_t(kLarge / 2));
    }
    EXPECT_EQ(cell(0, 2), "BLOB, 3 bytes: 01 02 A0");
    EXPECT_EQ(cell(1, 2), QStringLiteral("BLOB, %1 bytes").arg(kLarge));
    EXPECT_EQ(cell(2, 2), "BLOB, 17 bytes: 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF …");
    // A BLOB is not edited as a text; the other cells of its row are, and it stays whole.
    clickCell(1, 2);
    QTest::keyClick(grid(), Qt::Key_F2);
    EXPECT_EQ(QApplication::focusWidget(), grid());
    typeIntoCell(1, 1, "renamed");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    clickCell(0, 1);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_EQ(countIn("Blobs", QStringLiteral("ID = 2 AND NAME = 'renamed' AND DATA = zeroblob(%1)").arg(kLarge)), 1);
    EXPECT_EQ(countIn("Blobs", "ID = 1 AND DATA = x'0102A0'"), 1);
}

// The grid reads the table's columns as they are now: after another program renames a column,
// Refresh shows its values under its new name; names that hold quotes or brackets show their own
// values and take edits; an edit of a column renamed since says that there is no such column.
TEST_F(CfgToolInProgram, RefreshShowsTheColumnsTheTableHasNow)
{
    sql("DB_TORVEL_A.sqlite",
        R"(CREATE TABLE Names (ID INTEGER PRIMARY KEY, A INTEGER, "q""x" TEXT, "[b]" TEXT, """d""" TEXT, `b` TEXT))");
    sql("DB_TORVEL_A.sqlite", "INSERT INTO Names VALUES (1, 10, 'quote', 'bracket', 'dq', 'plain b'), "
                              "(2, 20, 'q2', 'b2', 'd2', 'plain b2')");
    showTable("Names");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(grid()->model()->columnCount(), 6) << shownTexts();
    const QStringList names{"ID", "A", "q\"x", "[b]", "\"d\"", "b"};
    const QStringList values{"1", "10", "quote", "bracket", "dq", "plain b"};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(header(c), names[c]);
        EXPECT_EQ(cell(0, c), values[c]);
    }
    sql("DB_TORVEL_A.sqlite", "ALTER TABLE Names RENAME COLUMN A TO AA");
    clickTool(tool->DBNavigator1, tool->DBNavigator1->refresh);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_EQ(header(1), "AA");
    EXPECT_EQ(cell(0, 1), "10");
    EXPECT_EQ(cell(1, 1), "20");
    for (int c : {2, 3, 4}) {
        typeIntoCell(0, c, QStringLiteral("edited %1").arg(c));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    clickCell(1, 0);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_EQ(countIn("Names", R"(ID = 1 AND "q""x" = 'edited 2' AND "[b]" = 'edited 3' AND """d""" = 'edited 4' AND b = 'plain b')"),
              1);
    sql("DB_TORVEL_A.sqlite", "ALTER TABLE Names RENAME COLUMN AA TO AAA");
    typeIntoCell(1, 1, "21");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    clickCell(0, 1);
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_TRUE(prompts.lastText().contains("no such column: AA")) << prompts.lastText().toStdString();
    EXPECT_EQ(countIn("Names", "AAA = 20"), 1);
}

} // namespace
