// The configuration tool's "DB Edit" grid, its table lists and its messages, driven through the
// window's own controls on real SQLite files.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <stdexcept>

#include "db_navigator.h"
#include "drop_down_combo.h"
#include "hostile_files.h"
#include "main_window_services.h"
#include "para_cfg_table.h"
#include "para_confg_tool_form.h"
#include "para_workspace.h"
#include "scripted_prompter.h"
#include "tools_folder.h"

namespace {

// The tests type into this grid column and then count rows by MIN_V in the file, so this index and
// the column name in the SQL must refer to the same column.
constexpr int kMinColumn = 4;  // MIN_V of Para_Cfg

using tools_folder::para;

// The file is truncated, so any earlier content is replaced entirely. ASSERT_TRUE in a void helper
// only returns from this helper, so the caller keeps running after a failed open.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A program folder whose two aliases name real Para_Cfg tables with version 1009.
struct TablesFolder {
    // Each TablesFolder gets its own temporary folder, which is removed together with the SQLite
    // files when the object is destroyed.
    QTemporaryDir dir;

    // Writes the alias file, then stores three Para_Cfg entries of version 1009 into both a.sqlite
    // and b.sqlite. The grids later expect exactly these three rows.
    TablesFolder()
    {
        // The alias order matters: combo index 1 selects the second alias, b.sqlite, and messages
        // name the first alias as TorvelA.
        writeFile(dir.filePath("DbAliases.ini"), "TorvelA=a.sqlite\r\nTorvelB_DATA=b.sqlite\r\n");
        for (const char* file : {"a.sqlite", "b.sqlite"}) {
            torvel::ParaCfgTable table(dir.filePath(file));
            EXPECT_TRUE(table.open());
            EXPECT_TRUE(table.storeVersion(1009, std::vector<CParaInfo>{para(0, 0, 1), para(0, 1, 2), para(0, 2, 200)}));
        }
    }

    // Runs statements on the file through a connection of its own, as another program would.
    QVariant sql(const char* file, const QStringList& statements)
    {
        // Holds the first column of the first row returned by the last SELECT that produced a row.
        // It stays an invalid QVariant when none did, so toInt() then gives 0.
        QVariant out;
        {
            // The connection and the query live in this inner block so both are destroyed before
            // removeDatabase. Only one "outside" connection can exist at a time, so calls to sql()
            // must not overlap.
            auto c = QSqlDatabase::addDatabase("QSQLITE", "outside");
            c.setDatabaseName(dir.filePath(file));
            EXPECT_TRUE(c.open());
            QSqlQuery q(c);
            for (const QString& s : statements) {
                EXPECT_TRUE(q.exec(s)) << s.toStdString();
                // Statements that are not SELECTs leave `out` unchanged, and a later SELECT
                // overwrites the value of an earlier one.
                if (q.isSelect() && q.next())
                    out = q.value(0);
            }
        }
        QSqlDatabase::removeDatabase("outside");
        return out;
    }
    // `where` is pasted into the SQL as raw text, so callers write full conditions such as
    // "PARA_NO = 0 AND MIN_V = 7".
    int count(const char* file, const QString& where)
    {
        return sql(file, {"SELECT COUNT(*) FROM Para_Cfg WHERE " + where}).toInt();
    }
};

// Members are destroyed in reverse order, so the window is destroyed before the prompter and
// before the folder and its files. The tests read what was asked from prompts.shown and script the
// replies through prompts.answers.
struct CfgTablesTest : ::testing::Test {
    TablesFolder folder;
    ScriptedPrompter prompts;
    std::unique_ptr<TParaConfgTool_F> form;

    // The window has to be shown and active because QTest key clicks go to the focused widget.
    // Page 0 holds the "DB Edit" grid.
    void SetUp() override
    {
        form = std::make_unique<TParaConfgTool_F>(folder.dir.path());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->PageControl->setCurrentIndex(0);
    }
    // One test sets the global flag and expects the window to keep it. Without this reset, the
    // flag would carry over into later tests in the same process.
    void TearDown() override { bCfgToolOpen = false; }

    QTableView* grid() const { return form->DBGrid1; }

    // Opens the list of the combo as the user does and picks the table by its name.
    void pick(DropDownCombo* combo, const QString& table)
    {
        // onDropDown fills the list the way opening it does. findText returns -1 for an absent
        // name, and the assertion then reports that name. setCurrentIndex does not emit
        // textActivated, so the signal is emitted by hand.
        combo->onDropDown();
        const int i = combo->findText(table);
        ASSERT_GE(i, 0) << table.toStdString();
        combo->setCurrentIndex(i);
        emit combo->textActivated(table);
    }
    // Types the text into a cell of the "DB Edit" grid and ends it with Enter; the row stays current.
    void typeIntoCell(int row, int column, const QString& text)
    {
        // F2 opens an editor only if the grid allows editing. If the grid is read-only, focus
        // stays on the grid and the ASSERT_NE fails. Ctrl+A selects the old text so the typed text
        // replaces it.
        grid()->setFocus();
        grid()->setCurrentIndex(grid()->model()->index(row, column));
        QTest::keyClick(grid(), Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, grid());
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents();  // the grid stores the editor's text on its next turn
        // Enter must store the edit without moving to another row. Otherwise later checks would
        // read the wrong row.
        ASSERT_EQ(grid()->currentIndex().row(), row);
    }
    QString cell(int row, int column) const { return grid()->model()->index(row, column).data().toString(); }
};

// Every way of leaving the grid's data behind: the window's own controls.
struct Leave {
    const char* name;
    std::function<void(CfgTablesTest&)> run;
};
// Built once and shared by both tests. "choose another table" needs a table named Other, and the
// SQL line and fast entry change PARA_NO 2, which are checked after the loops.
const std::vector<Leave>& leaves()
{
    static const std::vector<Leave> all = {
        {"close the window", [](CfgTablesTest& t) { t.form->close(); }},
        {"choose another table", [](CfgTablesTest& t) { t.pick(t.form->cbTBM, "Other"); }},
        {"run the SQL line",
         [](CfgTablesTest& t) {
             // The statement targets row PARA_NO 2, not the edited row 0, so its own effect can be
             // checked apart from the stored edit.
             t.form->edSQL->setText("update Para_Cfg set DEF_V = 9 where PARA_NO = 2");
             QTest::keyClick(t.form->edSQL, Qt::Key_Return);
         }},
        {"fast attribute entry",
         [](CfgTablesTest& t) {
             // Version and number select the row. The ticked box enables the fast entry, and
             // Return in Edit7 runs its statement.
             t.form->edVER->setText("1009");
             t.form->edNO->setText("2");
             t.form->cbFastInputP708_9->setChecked(true);
             // The attribute is given as the text '0x8A'. The first test expects the file to hold
             // the integer 138, which is 0x8A.
             t.form->Edit7->setText("update Para_Cfg set attr_708='0x8A' where PARA_GP=0 and PARA_NO=2 and VERSION=1009");
             QTest::keyClick(t.form->Edit7, Qt::Key_Return);
         }},
        {"navigator Refresh", [](CfgTablesTest& t) { t.form->DBNavigator1->refresh->trigger(); }},
    };
    return all;
}

// For every way of leaving, a valid edit typed into MIN_V and ended with Enter must reach the file
// with no question asked.
TEST_F(CfgTablesTest, AnEditEndedWithEnterIsStoredBeforeTheGridIsLeft)
{
    for (const Leave& leave : leaves()) {
        SCOPED_TRACE(leave.name);
        // Resetting MIN_V of PARA_NO 0 to 1 makes each iteration store its own 7; an earlier
        // iteration's write cannot satisfy the count. IF NOT EXISTS lets the statement repeat.
        folder.sql("a.sqlite", {"CREATE TABLE IF NOT EXISTS Other (x INTEGER)", "UPDATE Para_Cfg SET MIN_V = 1 WHERE PARA_NO = 0"});
        // make_unique builds the new window before the assignment destroys the previous one, so
        // two windows exist briefly.
        form = std::make_unique<TParaConfgTool_F>(folder.dir.path());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        pick(form->cbTBM, "Para_Cfg");
        typeIntoCell(0, kMinColumn, "7");
        EXPECT_EQ(cell(0, kMinColumn), "7");
        leave.run(*this);
        EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
        EXPECT_EQ(folder.count("a.sqlite", "PARA_NO = 0 AND MIN_V = 7"), 1);
    }
    // What the actions themselves do still happens after the edit is stored.
    EXPECT_EQ(folder.count("a.sqlite", "PARA_NO = 2 AND DEF_V = 9"), 1);
    // Both checks run after the loop, because the SQL line and the fast entry each ran once inside
    // it.
    EXPECT_EQ(folder.count("a.sqlite", "PARA_NO = 2 AND ATTR_708 = 138"), 1);
}

// 99999 is rejected by a CHECK constraint. The first leave, answered Cancel, must change nothing;
// the second, answered Ok, drops the edit and carries out the action.
TEST_F(CfgTablesTest, AnEditTheTableRefusesIsAskedAboutAndCancelKeepsIt)
{
    folder.sql("a.sqlite", {"CREATE TABLE Other (x INTEGER)"});
    for (const Leave& leave : leaves()) {
        SCOPED_TRACE(leave.name);
        prompts.shown.clear();
        form = std::make_unique<TParaConfgTool_F>(folder.dir.path());
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        pick(form->cbTBM, "Para_Cfg");
        // Set true here so the "close the window" case can show that the flag is cleared only when
        // the window really closes.
        bCfgToolOpen = true;
        typeIntoCell(0, kMinColumn, "99999");  // outside the column's range
        // The scripted answer is set before the leave, because the question is asked during it.
        prompts.answers = {QMessageBox::Cancel};
        leave.run(*this);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_TRUE(prompts.lastText().contains("CHECK constraint failed")) << prompts.lastText().toStdString();
        // The edit and the grid stay as they were and the action did not run.
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(bCfgToolOpen);
        ASSERT_NE(grid()->model(), nullptr);
        EXPECT_EQ(cell(0, kMinColumn), "99999");
        // Para_Cfg shows 11 columns, while Other has only one, so 11 shows that the table was not
        // switched.
        EXPECT_EQ(grid()->model()->columnCount(), 11);
        // Neither the refused edit nor the effects of the SQL line or fast entry reached the file.
        EXPECT_EQ(folder.count("a.sqlite", "DEF_V = 9 OR ATTR_708 = 138 OR MIN_V = 99999"), 0);
        // OK drops the edit and goes on.
        prompts.answers = {QMessageBox::Ok};
        leave.run(*this);
        EXPECT_EQ(prompts.shown.size(), 2u);
        // After Ok, closing clears the flag. Choosing another table shows Other, so no Para_Cfg
        // cell is checked. Every other way re-reads the row and shows the file's value, 1.
        if (std::string(leave.name) == "close the window") {
            EXPECT_FALSE(bCfgToolOpen);
        } else if (std::string(leave.name) != "choose another table") {
            EXPECT_EQ(cell(0, kMinColumn), "1");
        }
        // Undoes what this iteration's actions wrote, so the zero count at the next iteration's
        // check is not spoiled.
        folder.sql("a.sqlite", {"UPDATE Para_Cfg SET DEF_V = 5, ATTR_708 = 0"});
    }
}

// A second alias that cannot be opened: its file is missing, is no database or is damaged.
struct BrokenFile {
    const char* name;
    // Turns the valid database at the given path into the broken form.
    std::function<void(const QString& path)> make;
    // A piece of text the error message is expected to contain.
    const char* reason;
};
const std::vector<BrokenFile>& brokenFiles()
{
    // The first three are left to SQLite's own open. The rest are expected to be refused by the
    // tool before SQLite opens anything.
    static const std::vector<BrokenFile> all = {
        {"missing", [](const QString& path) { QFile::remove(path); }, "missing"},
        {"text", [](const QString& path) { writeFile(path, QByteArray("just some text, no database\n").repeated(200)); },
         "file is not a database"},
        {"damaged",
         [](const QString& path) {
             // Reads the whole database, overwrites every byte from offset 100 on, and writes it
             // back in place, so the file keeps its size.
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             QByteArray bytes = f.readAll();
             // The header stays; the schema page is overwritten.
             for (qsizetype i = 100; i < bytes.size(); ++i)
                 bytes[i] = char(0xA5);
             // readAll left the position at the end; without seek(0) the bytes would be appended
             // instead of replacing the old ones.
             f.seek(0);
             f.write(bytes);
         },
         "malformed"},
        // Refused before SQLite opens them, in the words the parameter editor uses for the same file.
        {"fifo",
         [](const QString& path) {
             // The path must not exist before a FIFO can be created there.
             QFile::remove(path);
             ASSERT_TRUE(hostile::makeFifo(path));
         },
         ".sqlite: the file is not a regular file"},
        {"link to /dev/zero",
         [](const QString& path) {
             QFile::remove(path);
             ASSERT_TRUE(hostile::linkToDevZero(path));
         },
         ".sqlite: the file is not a regular file"},
        {"linked journal",
         [](const QString& path) {
             // The database itself stays valid; only its -journal name is a link to a regular file
             // elsewhere, and the expected reason names that journal.
             writeFile(path + ".elsewhere", QByteArray(512, 'j'));
             ASSERT_TRUE(QFile::link(path + ".elsewhere", path + "-journal"));
         },
         ".sqlite-journal: the file is a symbolic link, which SQLite does not open"},
        {"linked log",
         [](const QString& path) {
             // Same as the journal case, for the -wal name.
             writeFile(path + ".elsewhere", QByteArray(512, 'w'));
             ASSERT_TRUE(QFile::link(path + ".elsewhere", path + "-wal"));
         },
         ".sqlite-wal: the file is a symbolic link, which SQLite does not open"},
    };
    return all;
}

// Each case uses a fresh folder whose second alias is broken. The grid first shows the three good
// rows of a.sqlite, then switching to b.sqlite must give one message and leave the list and grid
// empty.
TEST_F(CfgTablesTest, AFailedOpenSaysWhyAndLeavesNoTablesAndAnEmptyGrid)
{
    for (const BrokenFile& broken : brokenFiles()) {
        SCOPED_TRACE(broken.name);
        hostile::HangWatchdog dog(std::string("the tool on a database ") + broken.name);
        TablesFolder other;
        broken.make(other.dir.filePath("b.sqlite"));
        prompts.shown.clear();
        // This window is never shown; picking and opening the list work without focus.
        form = std::make_unique<TParaConfgTool_F>(other.dir.path());
        pick(form->cbTBM, "Para_Cfg");
        ASSERT_EQ(grid()->model()->rowCount(), 3);
        // Index 1 is the second alias, TorvelB_DATA, which maps to b.sqlite.
        form->cbDBM->setCurrentIndex(1);
        form->cbTBM->onDropDown();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_TRUE(prompts.lastText().contains(broken.reason)) << prompts.lastText().toStdString();
        EXPECT_TRUE(prompts.lastText().contains("b.sqlite")) << prompts.lastText().toStdString();
        EXPECT_EQ(form->cbTBM->count(), 0);
        EXPECT_TRUE(grid()->model() == nullptr || grid()->model()->rowCount() == 0);
        // The table typed by hand fails the same way, with the same reason.
        form->cbTBM->setEditText("Para_Cfg");
        emit form->cbTBM->textActivated("Para_Cfg");
        ASSERT_EQ(prompts.shown.size(), 2u);
        EXPECT_TRUE(prompts.lastText().contains(broken.reason)) << prompts.lastText().toStdString();
        EXPECT_FALSE(prompts.lastText().contains("is not in")) << prompts.lastText().toStdString();
        EXPECT_TRUE(grid()->model() == nullptr || grid()->model()->rowCount() == 0);
        // The SQL line names the same reason.
        form->Button2->click();
        EXPECT_TRUE(prompts.lastText().contains(broken.reason)) << prompts.lastText().toStdString();
    }
}

// An engineering database kept on another disk behind a link: SQLite plays the journal beside the
// file itself, so that is the journal checked. One naming another file is refused before the table
// list or the table opens, deleting nothing and waiting on no FIFO; without it the tables list.
TEST_F(CfgTablesTest, ALinkedDatabaseWhoseJournalNamesAnotherFileIsRefused)
{
    QTemporaryDir otherDisk;
    ASSERT_TRUE(otherDisk.isValid());
    // The canonical path is used because the tool is expected to name the file the link resolves
    // to, and the message is compared as exact text.
    const QString target = QFileInfo(otherDisk.path()).canonicalFilePath() + "/b.sqlite";
    // The database moves to the other folder, and a link to it takes its old name.
    ASSERT_TRUE(QFile::rename(folder.dir.filePath("b.sqlite"), target));
    ASSERT_TRUE(QFile::link(target, folder.dir.filePath("b.sqlite")));
    const QString victim = otherDisk.filePath("keep.txt");
    const QString fifo = otherDisk.filePath("fifo");
    ASSERT_TRUE(hostile::makeFifo(fifo));
    const QString refusal = QDir::toNativeSeparators(target) +
                            "-journal: the journal names another file to open; the database is left as it is";
    form->cbDBM->setCurrentIndex(1);
    // One journal names an ordinary file that must survive; the other names a FIFO, which an open
    // would wait on.
    for (const QString& named : {victim, fifo}) {
        SCOPED_TRACE(named.toStdString());
        // Rewritten on each pass so the file exists for every case.
        writeFile(victim, "someone else's file\n");
        // The journal is written beside the target, not beside the link.
        writeFile(target + "-journal", hostile::hotJournalNaming(QFile::encodeName(named)));
        prompts.shown.clear();
        {
            hostile::HangWatchdog dog("the tool's table list with a journal naming " + named.toStdString());
            form->cbTBM->onDropDown();
            form->cbTBM->setEditText("Para_Cfg");
            emit form->cbTBM->textActivated("Para_Cfg");
        }
        // Two prompts are expected: one when the table list opens and one when the typed table
        // opens, both with the same refusal.
        ASSERT_EQ(prompts.shown.size(), 2u);
        EXPECT_EQ(prompts.shown[0].text.toStdString(), refusal.toStdString());
        EXPECT_EQ(prompts.lastText().toStdString(), refusal.toStdString());
        EXPECT_EQ(form->cbTBM->count(), 0);
        EXPECT_TRUE(QFileInfo::exists(victim)) << "a file outside the program was deleted";
        // Removing the journal lets the next case write its own, and lets the final pick open the
        // database normally.
        QFile::remove(target + "-journal");
    }
    prompts.shown.clear();
    pick(form->cbTBM, "Para_Cfg");
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    EXPECT_EQ(grid()->model()->rowCount(), 3);
    // Opening the database must not replace the link with an ordinary file.
    EXPECT_TRUE(QFileInfo(folder.dir.filePath("b.sqlite")).isSymLink());
}

TEST_F(CfgTablesTest, ATableThatFailsToOpenLeavesTheGridEmptyAndReadOnly)
{
    pick(form->cbTBM, "Para_Cfg");
    form->cbTBM->setEditText("Nope");
    emit form->cbTBM->textActivated("Nope");
    ASSERT_EQ(prompts.shown.size(), 1u);
    // The message names the alias, TorvelA, not the file.
    EXPECT_EQ(prompts.lastText(), "Table Nope is not in TorvelA");
    EXPECT_TRUE(grid()->model() == nullptr || grid()->model()->rowCount() == 0);
    // A failed open leaves the grid read-only, so no editor can open on it.
    EXPECT_EQ(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Ticking and clearing "Editing" does not make the empty grid editable.
    form->cbEditing->click();
    form->cbEditing->click();
    EXPECT_EQ(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
    pick(form->cbTBM, "Para_Cfg");
    EXPECT_EQ(grid()->model()->rowCount(), 3);
    // A table that opens brings back the edit triggers.
    EXPECT_NE(grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// The main database is the first alias, a.sqlite. The constructor must throw std::runtime_error;
// any other exception type would escape the catch and fail the test.
TEST(CfgToolOpen, ADamagedMainDatabaseMakesNoWindowAndSaysWhy)
{
    for (const BrokenFile& broken : brokenFiles()) {
        SCOPED_TRACE(broken.name);
        TablesFolder folder;
        broken.make(folder.dir.filePath("a.sqlite"));
        try {
            TParaConfgTool_F form(folder.dir.path());
            // Reached only if the constructor returned, which means a window was made for a broken
            // database.
            ADD_FAILURE() << "the window was made";
        } catch (const std::runtime_error& e) {
            EXPECT_TRUE(QString(e.what()).contains(broken.reason)) << e.what();
            EXPECT_TRUE(QString(e.what()).contains("a.sqlite")) << e.what();
        }
    }
}

TEST_F(CfgTablesTest, LastAndNextReachRowsTheGridHasNotReadYet)
{
    // The 646 rows are inserted in one transaction; row i holds id i and v = 3·i, so the last row,
    // index 645, has id 646.
    QStringList fill{"CREATE TABLE Big (id INTEGER PRIMARY KEY, v INTEGER)", "BEGIN"};
    for (int i = 1; i <= 646; ++i)
        fill << QStringLiteral("INSERT INTO Big VALUES (%1, %2)").arg(i).arg(i * 3);
    fill << "COMMIT";
    folder.sql("a.sqlite", fill);
    pick(form->cbTBM, "Big");
    // Last must reach row 645 even if the model had not read that far yet.
    form->DBNavigator1->last->trigger();
    EXPECT_EQ(grid()->currentIndex().row(), 645);
    EXPECT_EQ(grid()->currentIndex().siblingAtColumn(0).data().toInt(), 646);
    form->DBNavigator1->first->trigger();
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    // Storing an edit reads the table again from its first rows; the cursor still gets there.
    typeIntoCell(0, 1, "5");
    form->DBNavigator1->last->trigger();
    EXPECT_EQ(grid()->currentIndex().siblingAtColumn(0).data().toInt(), 646);
    EXPECT_EQ(folder.sql("a.sqlite", {"SELECT v FROM Big WHERE id = 1"}).toInt(), 5);
    typeIntoCell(645, 1, "7");
    // Jumping to row 300 must show id 301; rows between the first rows and the last must be
    // present and in order.
    grid()->setCurrentIndex(grid()->model()->index(300, 1));
    EXPECT_EQ(grid()->currentIndex().siblingAtColumn(0).data().toInt(), 301);
    EXPECT_EQ(folder.sql("a.sqlite", {"SELECT v FROM Big WHERE id = 646"}).toInt(), 7);
    // The grid holds every row once the table is chosen: ">" steps to the last row and stays there.
    pick(form->cbTBM, "Big");
    // After choosing the table again, the model holds all 646 rows.
    ASSERT_EQ(grid()->model()->rowCount(), 646);
    grid()->setCurrentIndex(grid()->model()->index(644, 0));
    // ">" from row 644 reaches 645; a second press stays on 645 because there is no row after it.
    form->DBNavigator1->next->trigger();
    EXPECT_EQ(grid()->currentIndex().row(), 645);
    form->DBNavigator1->next->trigger();
    EXPECT_EQ(grid()->currentIndex().row(), 645);
}

TEST_F(CfgTablesTest, TableNamesWithQuotesAndPointsOpenAndStoreEdits)
{
    for (const char* name : {"it's \"q\"", "a.b", "\"front"}) {
        SCOPED_TRACE(name);
        // Doubling each double quote makes a valid SQL identifier: it's "q" becomes "it's ""q""".
        // Quoting a.b keeps the point from being read as a schema name.
        const QString quoted = '"' + QString(name).replace("\"", "\"\"") + '"';
        folder.sql("a.sqlite", {"CREATE TABLE " + quoted + " (id INTEGER PRIMARY KEY, v INTEGER)",
                                "INSERT INTO " + quoted + " VALUES (1, 10), (2, 20)"});
        pick(form->cbTBM, name);
        ASSERT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
        ASSERT_NE(grid()->model(), nullptr);
        ASSERT_EQ(grid()->model()->rowCount(), 2);
        typeIntoCell(1, 1, "21");
        // Post after the Enter must neither prompt nor lose the stored 21.
        form->DBNavigator1->post->trigger();
        EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
        EXPECT_EQ(folder.sql("a.sqlite", {"SELECT v FROM " + quoted + " WHERE id = 2"}).toInt(), 21);
    }
}

TEST_F(CfgTablesTest, MessagesGiveTheDatabasesReasonInPlainWords)
{
    // Two statements in one line must be refused with a message about one statement, and neither
    // must reach the file, so no MIN_V of 5 or 6 appears.
    form->edSQL->setText("update Para_Cfg set MIN_V=5 where PARA_NO=0; update Para_Cfg set MIN_V=6 where PARA_NO=1");
    QTest::keyClick(form->edSQL, Qt::Key_Return);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_FALSE(prompts.lastText().contains("not an error")) << prompts.lastText().toStdString();
    EXPECT_TRUE(prompts.lastText().contains("one statement")) << prompts.lastText().toStdString();
    EXPECT_EQ(folder.count("a.sqlite", "MIN_V IN (5, 6)"), 0);

    // Rows that already exist, made on the fast page and through the grid's navigator.
    form->edVER->setText("1009");
    form->edNO->setText("2");
    form->Button1->click();
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_TRUE(prompts.lastText().contains("UNIQUE constraint failed")) << prompts.lastText().toStdString();
    EXPECT_FALSE(prompts.lastText().contains("Unable to fetch row")) << prompts.lastText().toStdString();
    pick(form->cbTBM, "Para_Cfg");
    // Insert adds row 3. Column 0 gets 1009, columns 1 to 8 get 0 and columns 9 and 10 get "", so
    // the key (1009, 0, 0) repeats the first row.
    grid()->setCurrentIndex(grid()->model()->index(2, 0));
    form->DBNavigator1->insert->trigger();
    for (int c = 0; c < 11; ++c)
        grid()->model()->setData(grid()->model()->index(3, c), c >= 9 ? QVariant("") : QVariant(c == 0 ? 1009 : 0));
    form->DBNavigator1->post->trigger();
    ASSERT_EQ(prompts.shown.size(), 3u);
    EXPECT_TRUE(prompts.lastText().contains("UNIQUE constraint failed")) << prompts.lastText().toStdString();
    EXPECT_FALSE(prompts.lastText().contains("Unable to fetch row")) << prompts.lastText().toStdString();

    // The single-language import names the document it could not read.
    form->edAlarmFile->setText(folder.dir.filePath("no such alarms.docx"));
    form->Button10->click();
    ASSERT_EQ(prompts.shown.size(), 4u);
    EXPECT_TRUE(prompts.lastText().contains("no such alarms.docx")) << prompts.lastText().toStdString();
}

// In a.sqlite, NULL, 'x' and 1.9/2.5 are not whole-number keys, and (4, 1) appears twice. In
// b.sqlite, (2, 3) exists only there. (0, 0) is equal in both files, and 3.0/1 pairs with 3/1 and
// differs in MIN_V.
TEST_F(CfgTablesTest, CompareNamesRowsItCannotPairInsteadOfPairingThem)
{
    const QStringList create{"CREATE TABLE Cmp (VERSION, PARA_GP, PARA_NO, MIN_V)"};
    folder.sql("a.sqlite", create + QStringList{"INSERT INTO Cmp VALUES (1009, NULL, 0, 5), (1009, 'x', 0, 5), "
                                                "(1009, 1.9, 2.5, 5), (1009, 4, 1, 5), (1009, 4, 1, 6), "
                                                "(1009, 0, 0, 5), (1009, 3.0, 1, 5)"});
    folder.sql("b.sqlite", create + QStringList{"INSERT INTO Cmp VALUES (1009, 0, 0, 5), (1009, 2, 3, 9), "
                                                "(1009, 4, 1, 5), (1009, 3, 1, 8)"});
    // The second database combo is set to index 1, b.sqlite, and both sides use Cmp. Edit2 gives
    // version 1009 and Edit3 gives the column MIN_V before Button5 runs the comparison.
    form->CheckBox5->click();
    form->cbDB4->setCurrentIndex(1);
    pick(form->cbTB3, "Cmp");
    pick(form->cbTB4, "Cmp");
    form->Edit2->setText("1009");
    form->Edit3->setText("MIN_V");
    form->Button5->click();
    ASSERT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    const QStringList lines = form->Memo1->toPlainText().split(u'\n');
    for (const char* line : {"Unpaired in part I: PARA_GP=NULL, PARA_NO=0 (key is not a whole number)",
                             "Unpaired in part I: PARA_GP='x', PARA_NO=0 (key is not a whole number)",
                             "Unpaired in part I: PARA_GP=1.9, PARA_NO=2.5 (key is not a whole number)",
                             "Unpaired in part I: P4-01 (key held by more than one row)",
                             "Unpaired in part II: P4-01 (key held by more than one row)",
                             "Only in part II: P2-03"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << form->Memo1->toPlainText().toStdString();
    // Both rows of a.sqlite holding P4-01 get their own line, so that text appears twice.
    EXPECT_EQ(lines.filter("Unpaired in part I: P4-01").size(), 2);
    // The key P0-00 matches in both files with equal values, so it must not be mentioned.
    EXPECT_FALSE(form->Memo1->toPlainText().contains("P0-00")) << form->Memo1->toPlainText().toStdString();
    // Only P3-01 (3.0 is the whole number 3) pairs and differs.
    ASSERT_EQ(form->sgc->rowCount(), 3);
    // The one paired row that differs is group 3, with 5 from part I.
    EXPECT_EQ(form->sgc->item(2, 2)->text(), "3");
    EXPECT_EQ(form->sgc->item(2, 4)->text(), "5");
}

} // namespace
