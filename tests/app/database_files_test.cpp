// The description database as other programs leave it: held in a write transaction by another
// program (a second copy's configuration tool, a database browser), or filled with texts no
// description holds. The editor, opened from the menu, refuses the held one at once in words that
// say why, and reads the bloated one without carrying its texts. Each test prints the GUI thread's
// longest gap; a refusal keeps it within the event loop's bound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QFile>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <functional>
#include <string>

#include "demo_drive.h"
#include "db_navigator.h"
#include "drop_down_combo.h"
#include "event_loop_gaps.h"
#include "heap_peak.h"
#include "held_database.h"
#include "hostile_files.h"
#include "link_globals.h"
#include "para_confg_tool_form.h"
#include "para_list_form.h"
#include "para_list_table.h"
#include "para_workspace.h"
#include "para_thread.h"
#include "program_fixture.h"
#include "real_boxes.h"
#include "user_steps.h"

namespace {

struct DatabaseFiles : ProgramFixture {
    QString database() const { return path(QString::fromLatin1(demo::kDatabaseFile)); }

    static void report(const char* route, int gapMs)
    {
        std::printf("%s: longest event loop gap %d ms\n", route, gapMs);
        std::fflush(stdout);
    }
    // A refusal is no reason to stop the event loop: SQLite's wait for the lock is short.
    static constexpr int kRefusalBoundMs = 300;
    // The editor opened from the menu builds its grids and, on-line, asks the drive who it is on the
    // same turn as its database check: on a loaded machine that work alone takes a few hundred
    // milliseconds. What the bound tells apart is a refusal at once from a wait on the lock (SQLite's
    // own lasts 5 s).
    static constexpr int kOpeningBoundMs = 1500;
    static void expectNoFreeze(const std::string& route, int gapMs, int boundMs = kRefusalBoundMs)
    {
        report(route.c_str(), gapMs);
        EXPECT_LT(gapMs, boundMs) << route;
    }

    QString logText() const
    {
        QFile f(path(QStringLiteral("LOG.ini")));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // The editor opened from the menu, the sample parameter file opened in it.
    TParaList_F* openEditorWithTheSample()
    {
        auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
        if (!editor || !SpinUntil([&] { return editorIdle(editor); }, 60000))
            return nullptr;
        prompts.fileNames = {path(QString::fromLatin1(demo::kSampleFile))};
        clickTool(editor, "tbOpen");
        if (!SpinUntil([&] { return boxShown(QStringLiteral("Read from Para File OK !")) && editorIdle(editor); }, 30000))
            return nullptr;
        prompts.shown.clear();
        return editor;
    }
    // The configuration tool opened, the description database's alias typed as its main alias.
    TParaConfgTool_F* openToolOnTheDescriptionDatabase()
    {
        TParaConfgTool_F* tool = openConfigTool();
        if (!tool)
            return nullptr;
        tool->PageControl->setCurrentIndex(0);
        tool->cbDBM->setFocus();
        QTest::keyClick(tool->cbDBM, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(tool->cbDBM, QStringLiteral("Torvel_B"));
        return tool;
    }
    // The editor's Print (or its print of the differences): the rows it handed to the report, none
    // when it stopped before.
    std::size_t print(TParaList_F* editor, const char* button = "tbParaPrint")
    {
        std::size_t printed = 0;
        editor->setPrintOutput([&](const torvel::ParaReport&, const std::vector<torvel::ParaListRow>& rows,
                                   const QString&, const QString&) {
            printed = rows.size();
            return true;
        });
        clickTool(editor, button);
        return printed;
    }
    // The first value a statement on the database gives, read through a connection of its own.
    QVariant scalar(const QString& statement)
    {
        QVariant out;
        {
            auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
            c.setDatabaseName(database());
            EXPECT_TRUE(c.open());
            QSqlQuery q(c);
            EXPECT_TRUE(q.exec(statement)) << q.lastError().text().toStdString();
            if (q.next())
                out = q.value(0);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("look"));
        return out;
    }

    // The box says that another program holds the file and names it; SQLite's statement stays out.
    void expectHeldRefusal(const std::vector<QString>& texts)
    {
        ASSERT_FALSE(texts.empty());
        const QString said = QStringLiteral("another program is using the database");
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) {
            return t.contains(said) && t.contains(database());
        })) << texts.front().toStdString();
        for (const QString& t : texts)
            EXPECT_FALSE(t.contains(QStringLiteral("CREATE TABLE"))) << t.toStdString();
    }
};

// The editor's Open of a parameter file, then the editor opened on-line, while another program
// holds the database: each is refused within SQLite's short wait, with the reason.
TEST_F(DatabaseFiles, ADatabaseAnotherProgramHoldsIsRefusedAtOnceInWordsThatSayWhy)
{
    auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return editorIdle(editor); }, 60000)) << shownTexts();
    {
        HeldDatabase other(database());
        ASSERT_TRUE(other.error.isEmpty()) << other.error.toStdString();
        RealBoxes boxes(prompts);
        prompts.fileNames = {path(QString::fromLatin1(demo::kSampleFile))};
        EventLoopGaps gaps;
        clickTool(editor, "tbOpen");
        ASSERT_TRUE(SpinUntil([&] { return !boxes.texts.empty() && !QApplication::activeModalWidget() && !ParaThd->isBusy(); },
                              30000));
        SpinFor(200);
        expectNoFreeze("editor, Open of a .par over a held database", gaps.longestMs());
        expectHeldRefusal(boxes.texts);
    }
    closeWindow(editor);
    ASSERT_TRUE(SpinUntil([&] { return main->child(ChildKind::Para) == nullptr; }));

    HeldDatabase other(database());
    ASSERT_TRUE(other.error.isEmpty()) << other.error.toStdString();
    RealBoxes boxes(prompts);
    EventLoopGaps gaps;
    editor = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return !boxes.texts.empty() && !QApplication::activeModalWidget() && !ParaThd->isBusy(); },
                          30000));
    SpinFor(200);
    expectNoFreeze("editor opened on-line over a held database", gaps.longestMs(), kOpeningBoundMs);
    expectHeldRefusal(boxes.texts);
}

// The configuration tool showing the description table through the description database's own
// alias leaves that database to the program's other windows: the editor's Print stages its rows
// there meanwhile, and no box says that another program uses it.
TEST_F(DatabaseFiles, TheEditorPrintsWhileTheConfigurationToolShowsTheDescriptionTable)
{
    TParaList_F* editor = openEditorWithTheSample();
    ASSERT_NE(editor, nullptr);
    // Tables of other lengths beside it, in the same database.
    {
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        c.setDatabaseName(database());
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        for (int rows : {300, 100000})
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE Rows%1 AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT "
                                              "i + 1 FROM n WHERE i < %2) SELECT i AS ID, 'row ' || i AS NAME FROM n")
                                   .arg(rows)
                                   .arg(rows - 1)))
                << q.lastError().text().toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    TParaConfgTool_F* tool = openToolOnTheDescriptionDatabase();
    ASSERT_NE(tool, nullptr);
    for (const char* table : {"Para_Cfg", "Rows300", "Rows100000"}) {
        SCOPED_TRACE(table);
        pick(tool);
        pickFromList(tool->cbTBM, QString::fromLatin1(table));
        ASSERT_NE(tool->DBGrid1->model(), nullptr) << shownTexts();
        ASSERT_TRUE(SpinUntil([&] { return !tool->DBGrid1->model()->canFetchMore({}); }, 60000));
        const int rows = tool->DBGrid1->model()->rowCount();
        ASSERT_GT(rows, 256);

        pick(editor);
        EventLoopGaps gaps;
        const std::size_t printed = print(editor);
        std::printf("%s of %d rows shown: ", table, rows);
        report("editor, Print", gaps.longestMs());
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
        EXPECT_GT(printed, 0u);
        torvel::ParaListTable staged(database());
        ASSERT_TRUE(staged.open()) << staged.lastError().toStdString();
        EXPECT_EQ(staged.rows().value_or(std::vector<torvel::ParaListRow>{}).size(), printed);
    }
}

// Another program reading the database in a transaction that outlasts the program's short wait:
// every store of the program writes its rows, then finds its commit refused. Each tells it in the
// words of a database another program holds (no errno an earlier call left, no driver text), says
// what became of its rows, and leaves the file as it was.
TEST_F(DatabaseFiles, ACommitAnotherProgramsReadHoldsOffIsToldAsAHeldDatabaseAndNothingOfItStays)
{
    const QString held = QStringLiteral("another program is using the database; try again once it is done with it");
    TParaList_F* editor = openEditorWithTheSample();
    ASSERT_NE(editor, nullptr);
    // The staging table holds the differences from the defaults.
    const std::size_t differences = print(editor, "tbParaDif");
    ASSERT_TRUE(prompts.shown.empty()) << shownTexts();
    const auto staged = [&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM Para_List")).toInt(); };
    ASSERT_EQ(staged(), int(differences));
    TParaConfgTool_F* tool = openToolOnTheDescriptionDatabase();
    ASSERT_NE(tool, nullptr);
    pickFromList(tool->cbTBM, QStringLiteral("Para_Cfg"));
    // The list's popup gone, the main window is the active one again, as on a desktop.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    ASSERT_NE(tool->DBGrid1->model(), nullptr) << shownTexts();
    ASSERT_TRUE(SpinUntil([&] { return !tool->DBGrid1->model()->canFetchMore({}); }, 60000));
    const int copiedRows = scalar(QStringLiteral("SELECT COUNT(*) FROM Para_Cfg WHERE VERSION = 1009")).toInt();
    ASSERT_GT(copiedRows, 0);
    // A value the drive's configuration would write over.
    const QString marked = QStringLiteral("SELECT DEF_V FROM Para_Cfg WHERE VERSION = %1 AND PARA_GP = 0 AND PARA_NO = 0")
                               .arg(demo::kSampleVersion);
    scalar(QStringLiteral("UPDATE Para_Cfg SET DEF_V = -4321 WHERE VERSION = %1 AND PARA_GP = 0 AND PARA_NO = 0")
               .arg(demo::kSampleVersion));
    const QString firstMin = QStringLiteral("SELECT MIN_V FROM Para_Cfg ORDER BY VERSION, PARA_GP, PARA_NO LIMIT 1");
    const int minBefore = scalar(firstMin).toInt();

    const auto lineEdit = [](QLineEdit* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    };
    const struct {
        const char* store;
        std::function<void()> run;
        QString said;  // the whole box, or (when it ends with the box's own line) the start of it
        std::function<bool()> nothingStayed;
    } stores[] = {
        {"the editor's Print",
         [&] {
             pick(editor);
             EXPECT_EQ(print(editor), 0u);
         },
         "@4-1-0.muPrintClick() fail!\n" + database() + ": " + held, [&] { return staged() == int(differences); }},
        {"the editor's store of the configuration read from the drive",
         [&] {
             pick(editor);
             UserSteps source({[](QWidget* w) {
                 auto* dialog = qobject_cast<QDialog*>(w);
                 if (dialog)
                     dialog->accept();
                 return dialog != nullptr;
             }});
             // Its rows for the drive's version are to be written again.
             prompts.answers = {QMessageBox::Yes};
             clickTool(editor, "tbConfig");
             EXPECT_TRUE(SpinUntil([&] { return prompts.shown.size() == 2 && editorIdle(editor); }, 60000))
                 << shownTexts();
         },
         database() + ": " + held, [&] { return scalar(marked).toInt() == -4321; }},
        {"the configuration tool's Copy Version",
         [&] {
             pick(tool);
             tool->PageControl->setCurrentIndex(1);
             lineEdit(tool->Edit4, QStringLiteral("1009"));
             lineEdit(tool->Edit5, QStringLiteral("2000"));
             QTest::mouseClick(tool->Button3, Qt::LeftButton);
         },
         QStringLiteral("All %1 rows of version 1009 were written to Torvel_B/Para_Cfg as version 2000, but the "
                        "database refused to commit them, so they were rolled back; nothing was copied.\n")
                 .arg(copiedRows) + held,
         [&] { return scalar(QStringLiteral("SELECT COUNT(*) FROM Para_Cfg WHERE VERSION = 2000")).toInt() == 0; }},
        {"the configuration tool's Post of an edited cell",
         [&] {
             pick(tool);
             main->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
             tool->PageControl->setCurrentIndex(0);
             QTableView* grid = tool->DBGrid1;
             const QModelIndex at = grid->model()->index(0, 4);
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(at).center());
             QTest::keyClick(grid, Qt::Key_F2);
             QWidget* cell = QApplication::focusWidget();
             ASSERT_NE(cell, nullptr);
             ASSERT_NE(cell, grid);
             QTest::keyClick(cell, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(cell, QString::number(minBefore - 1));
             QTest::keyClick(cell, Qt::Key_Return);
             QTest::mouseClick(tool->DBNavigator1->widgetForAction(tool->DBNavigator1->post), Qt::LeftButton);
         },
         held, [&] { return scalar(firstMin).toInt() == minBefore; }},
    };
    for (const auto& s : stores) {
        SCOPED_TRACE(s.store);
        prompts.shown.clear();
        {
            HeldDatabase reader(database(), HeldDatabase::Lock::Read);
            ASSERT_TRUE(reader.error.isEmpty()) << reader.error.toStdString();
            s.run();
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_FALSE(prompts.shown.empty());
            const QString said = prompts.lastText();
            EXPECT_TRUE(said == s.said || said.startsWith(s.said + u'\n')) << said.toStdString();
            EXPECT_FALSE(said.contains(QStringLiteral("GetLastError"))) << said.toStdString();
            EXPECT_TRUE(s.nothingStayed());
        }
    }
    // The edit the table refused is dropped, so the tool leaves nothing to store at its close.
    QTest::mouseClick(tool->DBNavigator1->widgetForAction(tool->DBNavigator1->cancel), Qt::LeftButton);
}

// In each Chinese language, chosen from the Language menu, the editor opened on-line tells why it
// could not read the database in that language, once: another program holds it, or it is no
// regular file (a FIFO left in its place).
TEST_F(DatabaseFiles, TheRefusalsSayWhyInTheLanguageChosen)
{
    const struct {
        const char* command;
        int language;
        const char* held;
        const char* notRegular;
    } cases[] = {
        {"muLagBig5", 1, "另一個程式正在使用此資料庫，請待該程式用完後再試", "此檔案不是一般檔案"},
        {"MuLagGB", 2, "另一个程序正在使用该数据库，请待该程序用完后重试", "该文件不是普通文件"},
    };
    const QString aside = database() + QStringLiteral(".aside");
    for (const auto& c : cases) {
        main->actions.at(QString::fromLatin1(c.command))->trigger();
        ASSERT_TRUE(SpinUntil([&] { return nLangSW == c.language; }));
        const auto refusalOfAnEditor = [&](const char* over) {
            RealBoxes boxes(prompts);
            EventLoopGaps gaps;
            auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
            EXPECT_NE(editor, nullptr);
            EXPECT_TRUE(SpinUntil(
                [&] { return !boxes.texts.empty() && !QApplication::activeModalWidget() && !ParaThd->isBusy(); }, 30000));
            expectNoFreeze(std::string(c.command) + ": editor opened on-line over " + over, gaps.longestMs(),
                           kOpeningBoundMs);
            if (editor)
                closeWindow(editor);
            EXPECT_TRUE(SpinUntil([&] { return main->child(ChildKind::Para) == nullptr; }));
            return boxes.texts.empty() ? QString() : boxes.texts.front();
        };
        {
            HeldDatabase other(database());
            ASSERT_TRUE(other.error.isEmpty()) << other.error.toStdString();
            const QString said = refusalOfAnEditor("a held database");
            // Said once: the link's last failure was this same one.
            EXPECT_EQ(said.count(database() + QStringLiteral(": ") + QString::fromUtf8(c.held)), 1) << said.toStdString();
        }
        ASSERT_TRUE(QFile::rename(database(), aside));
        ASSERT_TRUE(hostile::makeFifo(database()));
        const QString said = refusalOfAnEditor("a FIFO");
        EXPECT_TRUE(said.contains(database() + QStringLiteral(": ") + QString::fromUtf8(c.notRegular)))
            << said.toStdString();
        ASSERT_TRUE(QFile::remove(database()));
        ASSERT_TRUE(QFile::rename(aside, database()));
    }
}

// Sixteen rows of the sample file's version whose code text another tool padded to megabytes (a
// file far within the size limit): the editor's Open of the sample file reads the codes it read
// before, and no copy of a whole text passes through the program on the way: the heap grows by
// less than two texts more than over the plain table (SQLite's own read of one text and its page
// cache). The longest gap is printed; the time itself is the benchmark's.
TEST_F(DatabaseFiles, TheEditorReadsADatabaseOfHugeTextsAsItReadsItsCodes)
{
    constexpr qsizetype kText = 4 << 20;
    auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return editorIdle(editor); }, 60000)) << shownTexts();
    // The editor's Open of the sample file: the codes it took and how far the heap grew meanwhile.
    const auto openSample = [&](const char* route, std::size_t& heapGrowth) {
        prompts.fileNames = {path(QString::fromLatin1(demo::kSampleFile))};
        prompts.shown.clear();
        EventLoopGaps gaps;
        HeapPeak peak;
        clickTool(editor, "tbOpen");
        EXPECT_TRUE(SpinUntil([&] { return boxShown(QStringLiteral("Read from Para File OK !")) && editorIdle(editor); },
                              60000))
            << shownTexts();
        heapGrowth = peak.growth();
        report(route, gaps.longestMs());
        QStringList codes;
        for (int g = 0; g < nGroupNo; ++g)
            for (const CParaInfo& p : pParaInfo[std::size_t(g)])
                codes << p.Get_Code();
        return codes;
    };
    std::size_t plainGrowth = 0, bloatedGrowth = 0;
    const QStringList codes = openSample("editor, Open of a .par", plainGrowth);
    ASSERT_GE(codes.size(), 16);
    {
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bloat"));
        c.setDatabaseName(database());
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE Para_Cfg SET PADS = PADS || ? WHERE rowid IN (SELECT rowid FROM "
                                             "Para_Cfg WHERE VERSION = ? ORDER BY PARA_GP, PARA_NO LIMIT 16)")));
        q.addBindValue(QString(kText, u' '));
        q.addBindValue(demo::kSampleVersion);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        ASSERT_EQ(q.numRowsAffected(), 16);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bloat"));

    EXPECT_EQ(openSample("editor, Open of a .par over sixteen 4 MB code texts", bloatedGrowth).join(u','),
              codes.join(u','));
    std::printf("the heap grew by %zu bytes at most over the plain table, %zu over the bloated one\n", plainGrowth,
                bloatedGrowth);
    if (HeapPeak::kKnown) {
        EXPECT_LT(bloatedGrowth, plainGrowth + std::size_t(2 * kText));
    }
}

} // namespace
