// A transaction begun in the configuration tool's SQL line and left open, with edits of the grid
// stored into it: the tool asks whether to commit it or roll it back before it closes, before it
// shows another table and when the program ends, as it asks about an edit it cannot store. With
// nobody to answer (a signal) it is rolled back, and the log says so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <csignal>
#include <functional>

#include "db_navigator.h"
#include "drop_down_combo.h"
#include "held_database.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_confg_tool_form.h"
#include "program_fixture.h"
#include "user_steps.h"

namespace {

constexpr int kMinVColumn = 4;  // MIN_V of Para_Cfg

struct ToolTransaction : ProgramFixture {
    TParaConfgTool_F* tool = nullptr;
    // The key of the row edited, as the grid shows it.
    QString key;

    QString file() const { return path(QStringLiteral("DB_TORVEL_A.sqlite")); }

    // Another program on the main database: a statement run as it would, waiting for a lock no
    // longer than the tool does. The error, empty when it went through; `value` the first value.
    QString asAnotherProgram(const QString& statement, QVariant* value = nullptr)
    {
        QString error;
        {
            auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("another_program"));
            c.setDatabaseName(file());
            c.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=50"));
            EXPECT_TRUE(c.open());
            QSqlQuery q(c);
            if (!q.exec(statement))
                error = q.lastError().text();
            else if (value && q.next())
                *value = q.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("another_program"));
        return error;
    }
    int minInFile()
    {
        QVariant v;
        EXPECT_EQ(asAnotherProgram("SELECT MIN_V FROM Para_Cfg WHERE " + key, &v), QString());
        return v.toInt();
    }
    bool anotherProgramWrites()
    {
        return asAnotherProgram("UPDATE Para_Cfg SET MIN_V = MIN_V WHERE " + key).isEmpty();
    }

    void activateMain()
    {
        main->activateWindow();
        ASSERT_TRUE(SpinUntil([&] { return QApplication::activeWindow() == main.get(); }, 3000));
    }
    void typeLine(QLineEdit* line, const QString& text)
    {
        line->setFocus();
        QTest::keyClick(line, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Return);
    }

    // The tool opened on its "DB Edit" page showing Para_Cfg; BEGIN typed into the SQL line with
    // Enter; the first row's MIN_V typed over and stored with the navigator's Post. The grid shows
    // the value stored, the file keeps the old one, and another program cannot write meanwhile.
    void beginAndEdit(int value)
    {
        tool = openConfigTool();
        ASSERT_NE(tool, nullptr) << shownTexts();
        tool->PageControl->setCurrentIndex(0);
        pickFromList(tool->cbTBM, QStringLiteral("Para_Cfg"));
        activateMain();
        QTableView* grid = tool->DBGrid1;
        ASSERT_NE(grid->model(), nullptr) << shownTexts();
        const auto cell = [&](int column) { return grid->model()->index(0, column); };
        key = QStringLiteral("VERSION = %1 AND PARA_GP = %2 AND PARA_NO = %3")
                  .arg(cell(0).data().toInt())
                  .arg(cell(1).data().toInt())
                  .arg(cell(2).data().toInt());
        ASSERT_NE(minInFile(), value);
        typeLine(tool->edSQL, QStringLiteral("BEGIN"));
        ASSERT_TRUE(prompts.shown.empty()) << shownTexts();
        activateMain();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell(kMinVColumn)).center());
        QTest::keyClick(grid, Qt::Key_F2);
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor, grid);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QString::number(value));
        QTest::mouseClick(tool->DBNavigator1->widgetForAction(tool->DBNavigator1->post), Qt::LeftButton);
        ASSERT_TRUE(prompts.shown.empty()) << shownTexts();
        ASSERT_EQ(grid->model()->index(0, kMinVColumn).data().toInt(), value);
        ASSERT_NE(minInFile(), value);
        ASSERT_FALSE(anotherProgramWrites());
    }

    // Asks the tool to close as its title bar's close does; whether it closed.
    bool closeTool()
    {
        QPointer<TParaConfgTool_F> gone = tool;
        if (QMdiSubWindow* sub = subOf(tool); sub && sub->close())
            delete sub;
        return gone.isNull();
    }

    QString logText() const
    {
        QFile f(path(QStringLiteral("LOG.ini")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// Each way out of the table asks once, in the language chosen: Cancel keeps the tool, its table
// and the transaction (the file as it was, another program still kept out); Yes commits the edit
// into the file, No drops it; either way the database is free again.
TEST_F(ToolTransaction, ATransactionTheSqlLineLeftOpenIsAskedAboutBeforeTheTableIsLeft)
{
    ASSERT_EQ(asAnotherProgram(QStringLiteral("CREATE TABLE Other (ID INTEGER PRIMARY KEY)")), QString());
    const struct {
        const char* way;
        const char* language;
        const char* question;
        const char* answer;
        int last;  // the answer that ends the transaction
    } cases[] = {
        {"the tool's close", "muLagEng",
         "A transaction begun in the SQL line is still open on %1: what it changed is not in the file yet, and no "
         "other program can write to the database until it ends.",
         "Yes commits it; No rolls it back, dropping what it changed; Cancel keeps it open.", QMessageBox::Yes},
        {"another table chosen", "muLagBig5",
         "在 SQL 編輯框開始的交易在 %1 上仍未結束：其中的變更尚未寫入檔案，交易結束前其他程式無法寫入此資料庫。",
         "按「是」認可交易；按「否」回復交易，放棄其中的變更；按「取消」保持交易開啟。", QMessageBox::No},
        {"the program's close", "MuLagGB",
         "在 SQL 编辑框中开始的事务在 %1 上尚未结束：其中的更改尚未写入文件，事务结束前其他程序无法写入该数据库。",
         "按“是”提交事务；按“否”回滚事务，放弃其中的更改；按“取消”保持事务打开。", QMessageBox::Yes},
    };
    int value = 700;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        main->actions.at(QString::fromLatin1(c.language))->trigger();
        ++value;
        beginAndEdit(value);
        ASSERT_FALSE(HasFatalFailure());
        const int before = minInFile();
        const QString asked = QString::fromUtf8(c.question).arg(file()) + "\n\n" + QString::fromUtf8(c.answer);
        const std::string way = c.way;
        // Each way out, with the answer given; whether the table was left.
        const auto leave = [&](int answer) {
            prompts.answers = {answer};
            if (way == "the tool's close")
                return closeTool();
            if (way == "another table chosen") {
                pickFromList(tool->cbTBM, QStringLiteral("Other"));
                return tool->DBGrid1->model() && tool->DBGrid1->model()->columnCount() == 1;
            }
            return answer == QMessageBox::Cancel ? main->close() : runUntilClosed() == 0;
        };

        EXPECT_FALSE(leave(QMessageBox::Cancel));
        ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
        EXPECT_EQ(prompts.lastText(), asked);
        EXPECT_EQ(main->child(ChildKind::CfgTool), tool);
        EXPECT_EQ(tool->cbTBM->currentText(), QStringLiteral("Para_Cfg"));
        EXPECT_EQ(tool->DBGrid1->model()->index(0, kMinVColumn).data().toInt(), value);
        EXPECT_EQ(minInFile(), before);
        EXPECT_FALSE(anotherProgramWrites());

        EXPECT_TRUE(leave(c.last));
        EXPECT_EQ(prompts.shown.size(), 2u) << shownTexts();
        EXPECT_EQ(minInFile(), c.last == QMessageBox::Yes ? value : before);
        EXPECT_TRUE(anotherProgramWrites());
        if (main->isVisible() && main->child(ChildKind::CfgTool))
            closeTool();
        EXPECT_EQ(prompts.shown.size(), 2u) << "asked again: " << shownTexts();
        prompts.shown.clear();
    }
}

// A commit another program's read holds off is told as a held database; the tool stays with the
// transaction open (the database held all the while), and commits it once asked again with the
// database free.
TEST_F(ToolTransaction, ACommitTheDatabaseRefusesKeepsTheToolAndItsTransaction)
{
    beginAndEdit(777);
    ASSERT_FALSE(HasFatalFailure());
    {
        HeldDatabase reader(file(), HeldDatabase::Lock::Read);
        ASSERT_TRUE(reader.error.isEmpty()) << reader.error.toStdString();
        prompts.answers = {QMessageBox::Yes};
        EXPECT_FALSE(closeTool());
        ASSERT_EQ(prompts.shown.size(), 2u) << shownTexts();
        EXPECT_EQ(prompts.lastText(), "The transaction on " + file() +
                                          " cannot be committed: another program is using the database; try again "
                                          "once it is done with it");
    }
    EXPECT_EQ(main->child(ChildKind::CfgTool), tool);
    EXPECT_EQ(tool->DBGrid1->model()->index(0, kMinVColumn).data().toInt(), 777);
    EXPECT_FALSE(anotherProgramWrites());
    prompts.answers = {QMessageBox::Yes};
    EXPECT_TRUE(closeTool());
    EXPECT_EQ(minInFile(), 777);
    EXPECT_TRUE(anotherProgramWrites());
}

// Ended by a signal with the tool open: nobody answers, so the transaction is rolled back, and the
// log keeps the question and what became of the transaction.
TEST_F(ToolTransaction, AtAnEndNobodyAnswersTheTransactionIsRolledBackAndTheLogSaysSo)
{
    beginAndEdit(778);
    ASSERT_FALSE(HasFatalFailure());
    const int before = minInFile();
    EXPECT_GE(endBySignal(SIGTERM), 0);
    EXPECT_EQ(minInFile(), before);
    EXPECT_TRUE(anotherProgramWrites());
    const QString log = logText();
    EXPECT_TRUE(log.contains("A transaction begun in the SQL line is still open on " + file())) << log.toStdString();
    EXPECT_TRUE(log.contains("The transaction on " + file() + " was rolled back; what it changed was dropped."))
        << log.toStdString();
}

} // namespace
