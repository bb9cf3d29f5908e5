// Text from files reaches what the user sees and what the program keeps bounded, whatever route it
// takes: a damaged description database, a huge value of a language file, an alarm document of
// long texts and a workbook of long cells, each driven through its window opened from the menu.
// Every test prints the longest text shown or logged and the GUI thread's longest gap.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "demo_drive.h"
#include "docx_writer.h"
#include "drop_down_combo.h"
#include "event_loop_gaps.h"
#include "ini_file.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_confg_tool_form.h"
#include "para_list_form.h"
#include "para_thread.h"
#include "program_fixture.h"
#include "real_boxes.h"
#include "shown_text.h"
#include "torvel_tools_form.h"
#include "user_steps.h"
#include "office_shapes.h"
#include "zip_peek.h"

namespace {

// What a cut text may hold at most: the bound and the mark, which names the whole length.
qsizetype withMark(qsizetype bound) { return bound + torvel::cutMark(1LL << 40).size(); }

// The words the mark begins with, whatever the length it names.
QString markStart()
{
    const QString mark = torvel::cutMark(0);
    return mark.left(mark.indexOf(u'0'));
}

qsizetype longestLine(const QPlainTextEdit* memo)
{
    qsizetype longest = 0;
    for (QTextBlock b = memo->document()->begin(); b.isValid(); b = b.next())
        longest = std::max<qsizetype>(longest, b.length() - 1);
    return longest;
}

qsizetype longestOf(const std::vector<QString>& texts)
{
    qsizetype longest = 0;
    for (const QString& t : texts)
        longest = std::max(longest, t.size());
    return longest;
}

// The text a list or table view shows for an item: its delegate's display text.
QString shownItemText(const QAbstractItemView* view, const QModelIndex& index)
{
    auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForIndex(index));
    return delegate ? delegate->displayText(index.data(), QLocale()) : index.data().toString();
}

// A description database whose schema names one entry with `length` characters and describes it
// with a statement SQLite cannot read: every statement on the file then fails with SQLite's
// "malformed database schema" and the entry's whole name.
void damageSchema(const QString& file, qsizetype length)
{
    {
        auto c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        c.setDatabaseName(file);
        ASSERT_TRUE(c.open());
        QSqlQuery q(c);
        const QString name(length, u'x');
        ASSERT_TRUE(q.exec("CREATE TABLE \"" + name + "\" (a)"));
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA writable_schema=ON")));
        ASSERT_TRUE(q.prepare(QStringLiteral("UPDATE sqlite_master SET sql='CREATE TABLE broken(', tbl_name='broken' "
                                             "WHERE name=?")));
        q.addBindValue(name);
        ASSERT_TRUE(q.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));
}

struct FileTextBounds : ProgramFixture {
    static constexpr qsizetype kDamagedName = 1000000;

    void report(const char* route, qsizetype longest, int gapMs)
    {
        std::printf("%s: longest text shown or logged %lld characters; longest event loop gap %d ms\n", route,
                    qint64(longest), gapMs);
        std::fflush(stdout);
    }

    TParaList_F* openEditor()
    {
        auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
        EXPECT_NE(editor, nullptr);
        if (editor)
            EXPECT_TRUE(SpinUntil([&] { return editorIdle(editor); }, 60000)) << shownTexts();
        return editor;
    }

    // The language tool as the engineer opens it: Ctrl+Alt+G, "Torvel Tool" ticked, OK.
    TTorvel_Tools_F* openLanguageTool()
    {
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
        QTimer::singleShot(0, god.get(), [this] {
            god->cbTorvelToolSet->setChecked(true);
            god->bbOK->click();
        });
        QTest::keyClick(main.get(), Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
        if (!SpinUntil([&] { return main->child(ChildKind::Tools) != nullptr; }, 3000))
            return nullptr;
        main->activateWindow();
        SpinFor(50);
        return dynamic_cast<TTorvel_Tools_F*>(main->child(ChildKind::Tools));
    }
    // The language tool with the file picked by Browse and its sections listed.
    TTorvel_Tools_F* openInLanguageTool(const QString& file)
    {
        TTorvel_Tools_F* tool = openLanguageTool();
        if (!tool)
            return nullptr;
        prompts.fileNames = {file};
        QTest::mouseClick(tool->BitBtn1, Qt::LeftButton);
        QTest::mouseClick(tool->Button1, Qt::LeftButton);
        SpinFor(100);
        return tool;
    }

    static void clickTab(QTabWidget* pages, int index)
    {
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(index).center());
    }
    static int tabNamed(QTabWidget* pages, const QString& text)
    {
        for (int i = 0; i < pages->count(); ++i)
            if (pages->tabText(i) == text)
                return i;
        return -1;
    }

    // The lines LOG.ini holds now.
    QList<QByteArray> logLines() const
    {
        QFile f(path(QStringLiteral("LOG.ini")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll().split('\n');
    }
};

// The editor opens a parameter file over a description database whose schema names an entry of a
// million characters: the box says what SQLite found, bounded, and the name is cut with the mark.
TEST_F(FileTextBounds, TheEditorOpeningAFileOverADamagedDatabaseShowsABoundedBox)
{
    TParaList_F* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    damageSchema(path(QString::fromLatin1(demo::kDatabaseFile)), kDamagedName);
    RealBoxes boxes(prompts);
    prompts.fileNames = {path(QString::fromLatin1(demo::kSampleFile))};
    EventLoopGaps gaps;
    clickTool(editor, "tbOpen");
    ASSERT_TRUE(SpinUntil([&] { return !boxes.texts.empty() && !QApplication::activeModalWidget() && !ParaThd->isBusy(); },
                          300000));
    SpinFor(200);
    const int gap = gaps.longestMs();
    qsizetype logged = 0;
    for (const QByteArray& line : logLines())
        logged = std::max(logged, QString::fromUtf8(line).size());
    for (const QString& t : boxes.texts)
        EXPECT_LE(t.size(), withMark(torvel::kMaxShownText)) << t.left(200).toStdString();
    EXPECT_LE(logged, withMark(torvel::kMaxShownText) + 40);  // the line's time key and "="
    // What SQLite found is still said, and the cut name says it was cut.
    EXPECT_TRUE(std::any_of(boxes.texts.begin(), boxes.texts.end(), [](const QString& t) {
        return t.contains(QStringLiteral("malformed database schema (xxxx")) && t.contains(markStart());
    })) << boxes.texts.front().left(300).toStdString();
    report("editor, Open of a .par over a damaged database", std::max(longestOf(boxes.texts), logged), gap);
}

// The configuration tool over the same damage: a damaged second database told when its tables are
// listed (a box and the tool's log), a damaged main database when the tool opens (a box).
TEST_F(FileTextBounds, TheConfigurationToolOverADamagedDatabaseShowsAndLogsItBounded)
{
    damageSchema(path(QString::fromLatin1(demo::kEngineeringFiles[1])), kDamagedName);
    TParaConfgTool_F* tool = openConfigTool();
    ASSERT_NE(tool, nullptr) << shownTexts();
    clickTab(tool->PageControl, 0);
    {
        RealBoxes boxes(prompts);
        EventLoopGaps gaps;
        // The second alias chosen from the main list, then the table list opened.
        tool->cbDBM->setFocus();
        QTest::keyClick(tool->cbDBM, Qt::Key_Down);
        ASSERT_EQ(tool->cbDBM->currentText(), QString::fromLatin1(demo::kEngineeringAliases[1]));
        tool->cbTBM->setFocus();
        QTest::keyClick(tool->cbTBM, Qt::Key_F4);
        ASSERT_TRUE(SpinUntil([&] { return !boxes.texts.empty() && !QApplication::activeModalWidget(); }, 300000));
        if (QApplication::activePopupWidget())
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        // The log page brought to the front, as the engineer looks there next.
        clickTab(tool->PageControl, tabNamed(tool->PageControl, QStringLiteral("Memo2")));
        SpinFor(300);
        const int gap = gaps.longestMs();
        const qsizetype box = longestOf(boxes.texts), logged = longestLine(tool->Memo2);
        EXPECT_LE(box, withMark(torvel::kMaxShownText));
        EXPECT_LE(logged, withMark(torvel::kMaxShownLine));
        // SQLite's words and the length of what it quoted, in the box and in the log alike.
        const QString said = QStringLiteral("malformed database schema (xxxx");
        const QString mark = torvel::cutMark(kDamagedName + 28);
        EXPECT_TRUE(boxes.texts.front().contains(said) && boxes.texts.front().contains(mark))
            << boxes.texts.front().left(300).toStdString();
        EXPECT_TRUE(tool->Memo2->toPlainText().contains(said) && tool->Memo2->toPlainText().contains(mark));
        report("configuration tool, tables of a damaged database", std::max(box, logged), gap);
    }
    closeWindow(tool);
    ASSERT_TRUE(SpinUntil([&] { return main->child(ChildKind::CfgTool) == nullptr; }));

    damageSchema(path(QString::fromLatin1(demo::kEngineeringFiles[0])), kDamagedName);
    RealBoxes boxes(prompts);
    EventLoopGaps gaps;
    EXPECT_EQ(openConfigTool(), nullptr);
    ASSERT_TRUE(SpinUntil([&] { return !boxes.texts.empty() && !QApplication::activeModalWidget(); }, 300000));
    const int gap = gaps.longestMs();
    EXPECT_LE(longestOf(boxes.texts), withMark(torvel::kMaxShownText));
    EXPECT_TRUE(boxes.texts.front().contains(QStringLiteral("malformed database schema (xxxx")))
        << boxes.texts.front().left(300).toStdString();
    report("configuration tool, opened over a damaged main database", longestOf(boxes.texts), gap);
}

// The language tool lists a section whose value is 4 MB (a file well under its limit) and adds it to
// the target: each list shows the value cut, with the mark.
TEST_F(FileTextBounds, TheLanguageToolListsAHugeValueCut)
{
    constexpr qsizetype kValue = 4 << 20;
    const QString ini = path(QStringLiteral("Huge.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Huge]\r\n1.0=");
        f.write(QByteArray(kValue, 'v'));
        f.write("\r\n1.1=short\r\n\r\n");
    }
    TTorvel_Tools_F* tool = openInLanguageTool(ini);
    ASSERT_NE(tool, nullptr);
    const QModelIndex section = tool->ListBox1->model()->index(0, 0);
    QTest::mouseClick(tool->ListBox1->viewport(), Qt::LeftButton, {}, tool->ListBox1->visualRect(section).center());
    ASSERT_EQ(tool->ListBox1->currentIndex().row(), 0);

    EventLoopGaps listing;
    QTest::mouseClick(tool->Button2, Qt::LeftButton);
    SpinFor(300);
    const int listGap = listing.longestMs();
    ASSERT_EQ(tool->ListBox3->count(), 2) << shownTexts();
    qsizetype listed = 0;
    for (int i = 0; i < tool->ListBox3->count(); ++i)
        listed = std::max(listed, shownItemText(tool->ListBox3, tool->ListBox3->model()->index(i, 0)).size());
    EXPECT_LE(listed, withMark(torvel::kMaxShownLine));
    EXPECT_EQ(shownItemText(tool->ListBox3, tool->ListBox3->model()->index(1, 0)), "1.1=short");
    report("language tool, List All Values of a 4 MB value", listed, listGap);

    EventLoopGaps adding;
    QTest::mouseClick(tool->Button3, Qt::LeftButton);
    SpinFor(300);
    const int addGap = adding.longestMs();
    const qsizetype staged = longestLine(tool->Memo2);
    EXPECT_LE(staged, withMark(torvel::kMaxShownLine));
    EXPECT_TRUE(tool->Memo2->toPlainText().contains(torvel::cutMark(kValue + 4)));
    EXPECT_TRUE(tool->Memo2->toPlainText().endsWith("1.1=short"));
    report("language tool, Add All Values to the Target", staged, addGap);
}

// The language tool shows a file whose section name and value line are 21,851 characters each (far
// under any cap of bytes): the source list and the section list show them cut as every list does,
// with the mark that names the whole length.
TEST_F(FileTextBounds, TheLanguageToolsSourceAndSectionListsShowLongLinesCut)
{
    constexpr qsizetype kLong = 21851;
    const QString ini = path(QStringLiteral("Long.ini"));
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[" + QByteArray(kLong - 2, 's') + "]\r\n1.0=" + QByteArray(kLong - 4, 'v') + "\r\n[Short]\r\n1.0=x\r\n");
    }
    TTorvel_Tools_F* tool = openInLanguageTool(ini);
    ASSERT_NE(tool, nullptr);
    struct Row {
        QAbstractItemView* view;
        int row;
        QString whole;
    };
    const Row rows[] = {{tool->ListBox1, 0, QString(kLong - 2, u's')},
                        {tool->ListBox1, 1, QStringLiteral("Short")},
                        {tool->Memo1, 0, "[" + QString(kLong - 2, u's') + "]"},
                        {tool->Memo1, 1, "1.0=" + QString(kLong - 4, u'v')}};
    for (const Row& r : rows) {
        const QString shown = shownItemText(r.view, r.view->model()->index(r.row, 0));
        EXPECT_EQ(shown, torvel::cutShownText(r.whole, torvel::kMaxShownLine))
            << r.view->objectName().toStdString() << " row " << r.row << ": " << shown.size() << " characters";
    }
}

// Three alarms of 300,000-character texts imported from a 6 KB document: the tool's log lists the
// statements cut, with the mark, while the alarm text file keeps the texts whole.
TEST_F(FileTextBounds, TheAlarmImportListsLongStatementsCut)
{
    constexpr qsizetype kText = 300000;
    const QString doc = path(QStringLiteral("alarms.docx"));
    {
        office::DocxWriter w;
        for (const char* code : {"1", "6", "13"}) {
            office::DocxTable t(2, 3);
            t.cell(1, 1).text = QString::fromLatin1(code);
            t.cell(1, 2).text = QString(kText, u'n');
            t.cell(1, 3).text = QString(kText, u'c');
            t.cell(2, 1).text = QString(kText, u'r');
            t.cell(2, 2).text = QStringLiteral("Check");
            t.cell(2, 3).text = QStringLiteral("Handle");
            w.addTable(std::move(t));
        }
        QString error;
        ASSERT_TRUE(w.save(doc, &error)) << error.toStdString();
    }
    TParaConfgTool_F* tool = openConfigTool();
    ASSERT_NE(tool, nullptr) << shownTexts();
    clickTab(tool->PageControl, tabNamed(tool->PageControl, QStringLiteral("Alarm Ini 製作")));
    QTest::mouseClick(static_cast<QRadioButton*>(tool->RadioGroup2->button(1)), Qt::LeftButton);
    prompts.fileNames = {doc};
    QTest::mouseClick(tool->Button9, Qt::LeftButton);
    ASSERT_EQ(tool->edAlarmFile->text(), doc);
    QTest::mouseClick(tool->Button10, Qt::LeftButton);
    ASSERT_TRUE(boxShown(QStringLiteral("Import Ok!"))) << shownTexts();

    EventLoopGaps gaps;
    clickTab(tool->PageControl, tabNamed(tool->PageControl, QStringLiteral("Memo2")));
    SpinFor(300);
    // The page drawn as the screen draws it: the log's lines laid out at its width.
    tool->Memo2->grab();
    SpinFor(100);
    const int gap = gaps.longestMs();
    const QString log = tool->Memo2->toPlainText();
    const qsizetype longest = longestLine(tool->Memo2);
    EXPECT_LE(longest, withMark(torvel::kMaxShownLine));
    EXPECT_TRUE(log.contains(QStringLiteral("update Alarm_Info set Name0='nnnn"))) << log.left(300).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("insert into Alarm_Info (Code, Name0"))) << log.left(300).toStdString();
    EXPECT_GE(log.count(markStart()), 6) << log.left(300).toStdString();
    // The file the import fills keeps what the document says, whole.
    torvel::IniFile alarms(path(QStringLiteral("AlarmInf.ini")));
    EXPECT_EQ(alarms.readString(QStringLiteral("ALE13"), QStringLiteral("Name0"), QString()).size(), kText);
    EXPECT_EQ(alarms.readString(QStringLiteral("ALE13"), QStringLiteral("ReasonA0"), QString()).size(), kText);
    report("configuration tool, alarm import and its Log tab", longest, gap);
}

// The editor's "Open Execel File" lists the cells of a workbook in the log: a workbook of long cells
// leaves lines of the log's bound, so LOG.ini grows by the count of cells, not by their length.
TEST_F(FileTextBounds, TheEditorsWorkbookListingKeepsTheLogBounded)
{
    TParaList_F* editor = openEditor();
    ASSERT_NE(editor, nullptr);
    constexpr int kCells = 30;
    constexpr qsizetype kCell = 130000;
    const QString book = path(QStringLiteral("long.xlsx"));
    // The spreadsheet program's own writer refuses cells past 32,767 characters; other writers
    // make them, so the package is packed here.
    QByteArray rows, strings;
    for (int r = 0; r < kCells; ++r) {
        const QByteArray n = QByteArray::number(r + 2);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(2 * r) + "</v></c><c r=\"C" + n +
                "\" t=\"s\"><v>" + QByteArray::number(2 * r + 1) + "</v></c></row>";
        strings += "<si><t>" + QString::asprintf("P0-%02d", r).toLatin1() + "</t></si><si><t>" +
                   QByteArray(kCell, char('a' + r % 26)) + "</t></si>";
    }
    ASSERT_TRUE(zip_peek::write(book, office_shapes::workbook(rows, strings)));
    const qint64 before = QFileInfo(path(QStringLiteral("LOG.ini"))).size();
    prompts.fileNames = {book};
    auto* action = editor->findChild<QAction*>(QStringLiteral("OpenExecelFile1"));
    ASSERT_NE(action, nullptr);
    EventLoopGaps gaps;
    action->trigger();
    SpinFor(300);
    const int gap = gaps.longestMs();
    qsizetype longest = 0;
    int marked = 0;
    for (const QByteArray& line : logLines()) {
        const QString text = QString::fromUtf8(line);
        longest = std::max(longest, text.size());
        marked += text.contains(torvel::cutMark(kCell + 6)) ? 1 : 0;
    }
    EXPECT_EQ(marked, kCells);
    EXPECT_LE(longest, withMark(torvel::kMaxShownText) + 40);  // the line's time key and "="
    const qint64 grown = QFileInfo(path(QStringLiteral("LOG.ini"))).size() - before;
    EXPECT_LE(grown, kCells * (withMark(torvel::kMaxShownText) + 100) + 4096);
    report("editor, Open Execel File into LOG.ini", longest, gap);
}

} // namespace
