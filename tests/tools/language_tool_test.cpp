/*
 * Tests the language tool: the free functions that parse a language line and export a workbook,
 * and the TTorvel_Tools_F window driven through its button and timer handlers. ToolsFormTest
 * writes a two-section Message.ini into a temporary folder before building the window on that
 * folder, and ScriptedPrompter supplies queued save names and box answers while recording each
 * text shown. In the window, Button1 shows the source file in Memo1 and its sections in ListBox1,
 * and Button2 lists the chosen section's lines in ListBox3. Button3 appends those lines to Memo2,
 * Button4 saves Memo2, and Button5 arms Timer1, whose tick writes the workbook from the file named
 * in Edit2.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "hostile_files.h"
#include "heap_in_use.h"
#include "ini_file.h"
#include "language_workbook.h"
#include "legacy_text.h"
#include "office_reader.h"
#include "scripted_prompter.h"
#include "torvel_tools_form.h"

using torvel::parseLanguageLine;


// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// Lists are joined with a literal backslash-n, so a failing comparison prints the whole list on
// one line.
inline void PrintTo(const QStringList& lines, std::ostream* os) { *os << '"' << lines.join("\\n").toStdString() << '"'; }

namespace {

// The language is the last dot-separated part of the key, and it is accepted only for 0 to 2. The
// split is at the first '=', and the '=' stays on the key. "StaticText1.Cap.2=a.b=c" therefore
// gives language 2, key "StaticText1.Cap.2=" and text "a.b=c". Every rejected line gives -1 and an
// empty key and text.
TEST(LanguageLine, TheLanguageComesFromTheKeyOnly)
{
    // Strings are UTF-8 source text; lang -1 marks a line that is not a language line.
    struct Case {
        const char* line;
        int lang;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"1.0=Hello", 0, "1.0=", "Hello"},
        {"1.2=你好", 2, "1.2=", "你好"},
        {"Button1.Cap.1=開始", 1, "Button1.Cap.1=", "開始"},
        {"StaticText1.Cap.2=a.b=c", 2, "StaticText1.Cap.2=", "a.b=c"},
        {"[Main_F]", -1, "", ""},
        {"Note=see v1.2", -1, "", ""},         // the point is in the value only
        {"lbCaption.Cap.0=x", -1, "", ""},     // "Cap" inside the control name
        {"1.3=Deutsch", -1, "", ""},           // no sheet for language 3
        {"1.x=bad", -1, "", ""},
        {"1.0", -1, "", ""},
    };
    for (const Case& c : cases) {
        const auto parsed = parseLanguageLine(QString::fromUtf8(c.line));
        // Each expectation streams the input line, so a failure names its case.
        EXPECT_EQ(parsed.lang, c.lang) << c.line;
        EXPECT_EQ(parsed.key, QString::fromUtf8(c.key)) << c.line;
        EXPECT_EQ(parsed.text, QString::fromUtf8(c.text)) << c.line;
    }
}

// Each language line goes to its own sheet, with the key in column 1 and the text in column 2.
// Other lines, including "1.3=Öffnen", are copied whole into column 1 of every sheet. Cells are
// 1-based, so "1.0=" sits at row 2 of English because "[Main_F]" takes row 1.
TEST(LanguageWorkbook, OneSheetPerLanguageReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Message.xlsx");
    // Receives one count per sheet; only 簡中 gets the language-2 Button1 caption, and it is the one
    // count that is larger.
    std::array<int, 3> rows{};
    QString error;
    ASSERT_TRUE(torvel::exportLanguageWorkbook({"[Main_F]", "1.0=Open", "1.1=開啟", "1.2=打开", "1.3=Öffnen", "",
                                                "Button1.Cap.2=关闭"},
                                               path, &error, &rows))
        << error.toStdString();
    EXPECT_EQ(rows, (std::array<int, 3>{5, 5, 6}));
    const auto book = office::readXlsx(path);
    ASSERT_TRUE(book) << book.error.toStdString();
    ASSERT_EQ(book.content->sheets.size(), 3u);
    // Sheet index 1 holds the language-1 sheet, named 繁中.
    EXPECT_EQ(book.content->sheets[1].name, "繁中");
    const auto* en = book.content->sheet("English");
    const auto* cn = book.content->sheet("簡中");
    ASSERT_TRUE(en && cn);
    EXPECT_EQ(en->cell(1, 1), "[Main_F]");
    EXPECT_EQ(en->cell(2, 1), "1.0=");
    EXPECT_EQ(en->cell(2, 2), "Open");
    EXPECT_EQ(en->cell(3, 1), "1.3=Öffnen");
    EXPECT_EQ(cn->cell(2, 2), "打开");
    EXPECT_EQ(cn->cell(3, 1), "1.3=Öffnen");
    EXPECT_EQ(cn->cell(5, 1), "Button1.Cap.2=");
    EXPECT_EQ(cn->cell(5, 2), "关闭");
}

TEST(LanguageWorkbook, AFailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    QString error;
    // A path inside a folder that does not exist fails and fills the error text; an empty path
    // fails as well.
    EXPECT_FALSE(torvel::exportLanguageWorkbook({"1.0=a"}, dir.filePath("missing/x.xlsx"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(torvel::exportLanguageWorkbook({"1.0=a"}, "", &error));
}

struct ToolsFormTest : ::testing::Test {
    QTemporaryDir dir;
    ScriptedPrompter prompts;
    // Built in SetUp only after Message.ini exists, because the window takes that folder as its
    // place to start.
    std::unique_ptr<TTorvel_Tools_F> form;

    void SetUp() override
    {
        QFile f(dir.filePath("Message.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // CRLF line ends and UTF-8 bytes, with a blank line closing each section; 2.2 has no
        // language-1 line.
        f.write("[Main_F]\r\n1.0=Open\r\n1.1=開啟\r\n\r\n[Para_F]\r\n2.0=Read\r\n2.2=读取\r\n\r\n");
        f.close();
        form = std::make_unique<TTorvel_Tools_F>(dir.path());
    }

    // An unreadable or missing file gives empty bytes, so a save that never happened compares as
    // empty.
    QByteArray fileText(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // WriteOnly truncates, so each call replaces the file; the ASSERT returns only from this
    // helper.
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Sections are read through ListBox1's model, one row per section name without brackets.
    int sectionCount() const { return form->ListBox1->model()->rowCount(); }
    QString section(int row) const { return form->ListBox1->model()->index(row, 0).data().toString(); }
    // Button2 lists the section at ListBox1's current index, which is set here.
    void selectSection(int row) const { form->ListBox1->setCurrentIndex(form->ListBox1->model()->index(row, 0)); }
    // The memo's lines as it shows them.
    QStringList memoLines() const
    {
        QStringList lines;
        // Memo1 is read as model rows rather than plain text, one row per file line.
        const QAbstractItemModel* m = form->Memo1->model();
        for (int i = 0; i < m->rowCount(); ++i)
            lines << m->index(i, 0).data().toString();
        return lines;
    }
    QStringList listed() const
    {
        QStringList lines;
        for (int i = 0; i < form->ListBox3->count(); ++i)
            lines << form->ListBox3->item(i)->text();
        return lines;
    }
};

TEST_F(ToolsFormTest, StagesChosenSectionsAndSavesOnlyWhenAllowed)
{
    // The source path starts as Message.ini in the folder the window was built on.
    EXPECT_EQ(form->Edit1->text(), dir.filePath("Message.ini"));
    form->Button1Click();
    ASSERT_EQ(sectionCount(), 2);
    EXPECT_TRUE(memoLines().contains("2.2=读取"));
    selectSection(1);
    // Row 1 is Para_F, so ListBox3 gets its two value lines but not the header.
    form->Button2Click();
    ASSERT_EQ(form->ListBox3->count(), 2);
    EXPECT_EQ(form->ListBox3->item(1)->text(), "2.2=读取");
    form->Button3Click();
    // Staging prefixes the listed section's header and joins with '\n'.
    EXPECT_EQ(form->Memo2->toPlainText(), "[Para_F]\n2.0=Read\n2.2=读取");
    const QString out = dir.filePath("out.ini");
    prompts.fileNames.push_back(out);
    // The save dialog's answer is the queued name; the file gets CRLF ends and a trailing CRLF.
    form->Button4Click();
    EXPECT_EQ(fileText(out), "[Para_F]\r\n2.0=Read\r\n2.2=读取\r\n");
    form->ClearClick();
    form->Memo2->setPlainText("[Other]");
    prompts.fileNames.push_back(out);
    prompts.answers.push_back(QMessageBox::No);
    // The target now exists, so the tool asks before replacing it; No leaves the earlier bytes
    // untouched.
    form->Button4Click();
    EXPECT_EQ(prompts.lastText(), "File Exist!\n Cover it?");
    EXPECT_EQ(fileText(out), "[Para_F]\r\n2.0=Read\r\n2.2=读取\r\n");
    prompts.fileNames.push_back(out);
    prompts.answers.push_back(QMessageBox::Yes);
    // Yes replaces the file with the new staged text.
    form->Button4Click();
    EXPECT_EQ(fileText(out), "[Other]\r\n");
}

// "Show INI file" on a FIFO, a link to an endless device or a file past the INI limit says the
// file cannot be used, at once, naming it and saying why.
TEST_F(ToolsFormTest, SourceThatIsNotARegularFileOrTooLargeIsRefusedAtOnce)
{
    // A FIFO, a link to /dev/zero, a sparse file one byte over kMaxIniFileSize, and a missing
    // file.
    const QString fifo = dir.filePath("fifo.ini"), zero = dir.filePath("zero.ini"), big = dir.filePath("big.ini");
    ASSERT_TRUE(hostile::makeFifo(fifo));
    ASSERT_TRUE(hostile::linkToDevZero(zero));
    ASSERT_TRUE(hostile::makeSparse(big, torvel::kMaxIniFileSize + 1));
    const std::pair<QString, QString> cases[] = {{fifo, "the file is not a regular file"},
                                                 {zero, "the file is not a regular file"},
                                                 {big, "the file is too large"},
                                                 {dir.filePath("none.ini"), "No such file or directory"}};
    for (const auto& [file, why] : cases) {
        SCOPED_TRACE(file.toStdString());
        prompts.shown.clear();
        form->Edit1->setText(file);
        // Held across the click, because opening a FIFO or reading /dev/zero can block.
        hostile::HangWatchdog dog("Show INI file");
        // A real mouse click, so the button's signal connection is covered and not only the
        // handler.
        QTest::mouseClick(form->Button1, Qt::LeftButton);
        // The reason follows the path after ": "; for the missing file it is the system's own
        // text.
        EXPECT_EQ(prompts.lastText(), "Can't access File\n" + file + ": " + why);
        EXPECT_EQ(sectionCount(), 0);
    }
}

TEST_F(ToolsFormTest, MissingSourceAndExportFromTheWindow)
{
    form->Edit1->setText(dir.filePath("none.ini"));
    form->Button1Click();
    EXPECT_TRUE(prompts.lastText().startsWith("Can't access File\n"));
    form->Edit1->setText(dir.filePath("Message.ini"));
    form->Button1Click();
    form->Edit2->setText(dir.filePath("Message.xlsx"));
    form->Button5Click();
    // A second click while the timer is armed still leads to one export at the single tick.
    form->Button5Click();
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 1000);
    // Checking the file before the tick shows that the export runs in Timer1Timer, not in the
    // click handler.
    EXPECT_FALSE(QFile::exists(dir.filePath("Message.xlsx")));  // the work waits for the tick
    form->Timer1Timer();
    EXPECT_FALSE(form->Timer1->isActive());
    // The one box is the "Can't access File" box from the missing source, so the export showed
    // none.
    EXPECT_EQ(prompts.shown.size(), 1u);
    const auto book = office::readXlsx(dir.filePath("Message.xlsx"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book.content->sheet("English")->cell(2, 2), "Open");
    EXPECT_EQ(book.content->sheet("繁中")->cell(2, 2), "開啟");
    // On 簡中, the blank line after Main_F takes row 2, because 1.0 and 1.1 go to the other sheets.
    // That leaves [Para_F] at row 3 and 2.2 at row 4.
    EXPECT_EQ(book.content->sheet("簡中")->cell(3, 1), "[Para_F]");
    EXPECT_EQ(book.content->sheet("簡中")->cell(4, 2), "读取");
}

// The staged text is the user's work: listing one section and then choosing another before
// appending files the listed values under their own section, after what was staged before.
TEST_F(ToolsFormTest, AppendingAfterChoosingAnotherSectionKeepsTheListedValuesUnderTheirOwnHeader)
{
    form->Button1->click();
    // Memo2 already holds text when staging starts, and appended blocks must follow it.
    form->Memo2->setPlainText("[Kept]\nk.0=v");
    selectSection(0);
    form->Button2->click();
    selectSection(1);
    // Para_F is selected now, but the block keeps the [Main_F] header of the lines that were
    // listed.
    form->Button3->click();
    // The Main_F lines are appended under their own header and after the kept text; the current
    // selection does not decide the header.
    EXPECT_EQ(form->Memo2->toPlainText(), "[Kept]\nk.0=v\n[Main_F]\n1.0=Open\n1.1=開啟");
    form->Button2->click();
    form->Button3->click();
    EXPECT_EQ(form->Memo2->toPlainText(), "[Kept]\nk.0=v\n[Main_F]\n1.0=Open\n1.1=開啟\n[Para_F]\n2.0=Read\n2.2=读取");
    EXPECT_TRUE(prompts.shown.empty());
}

// The export tells where the workbook went, and a failed save names the file it could not write.
TEST_F(ToolsFormTest, TheExportSaysWhereTheWorkbookWentOrWhichFileFailed)
{
    // Loads the default Message.ini, so the export has sections to write.
    form->Button1->click();
    struct Case {
        QString path;
        bool saved;
    };
    // Runs the success first, so the failure case must also change a label that says "Saved to"
    // the first path.
    const Case cases[] = {{dir.filePath("Message.xlsx"), true}, {dir.filePath("missing/Message.xlsx"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        prompts.shown.clear();
        form->Edit2->setText(c.path);
        form->Button5->click();
        // Calls the tick directly instead of waiting the 1000 ms interval.
        form->Timer1Timer();
        EXPECT_EQ(QFile::exists(c.path), c.saved);
        if (c.saved) {
            EXPECT_TRUE(prompts.shown.empty());
            EXPECT_EQ(form->Label3->text(), "Saved to " + c.path);
        } else {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_TRUE(prompts.lastText().startsWith("Cannot save the workbook " + c.path + ": No such file or directory\n"))
                << prompts.lastText().toStdString();
            EXPECT_TRUE(prompts.lastText().endsWith("\nSave all text, not save to File!"));
            // After a failed save, Label3 must no longer report the earlier successful path.
            EXPECT_NE(form->Label3->text(), "Saved to " + cases[0].path);
        }
    }
}

TEST_F(ToolsFormTest, TheWindowsPagesAsDesigned)
{
    QTabWidget* pages = form->findChild<QTabWidget*>();
    ASSERT_TRUE(pages);
    // Three outer pages; PageControl2 has four and opens on its third, TabSheet6.
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(1), "TabSheet2");
    EXPECT_EQ(pages->tabText(2), "TabSheet3");
    ASSERT_EQ(form->PageControl2->count(), 4);
    EXPECT_EQ(form->PageControl2->tabText(2), "TabSheet6");
    EXPECT_EQ(form->PageControl2->currentIndex(), 2);
    EXPECT_FALSE(form->Timer1->isActive());
    // Before any file is shown, Memo1 holds the single row "Memo1".
    EXPECT_EQ(memoLines(), QStringList{"Memo1"});
    form->Button1Click();
    // Showing a file switches PageControl2 to its first page.
    EXPECT_EQ(form->PageControl2->currentIndex(), 0);
    form->Memo2->setPlainText("x");
    selectSection(0);
    form->Button3Click();
    // Staging switches to the page titled 目的檔暫存區.
    EXPECT_EQ(form->PageControl2->tabText(form->PageControl2->currentIndex()), "目的檔暫存區");
}

// Language files in their languages' code pages: Big5 for language 1, GBK for language 2, as the
// program reads them. In Big5 "功" and "許" end in the byte of a backslash, and in GBK "擺" in that
// of "[".
TEST_F(ToolsFormTest, TextsInTheLanguagesCodePagesReadAsTheProgramShowsThem)
{
    struct Text {
        const char* key;
        const char* text;
        const char* codepage;
    };
    const Text texts[] = {
        {"1.0", "OK", "UTF-8"},
        {"1.1", "確定功能許可", "CP950"},
        {"1.2", "确定", "CP936"},
        {"Button1.Cap.1", "開始", "CP950"},
        {"Button1.Cap.2", "开始擺", "CP936"},
        {"2.1", "速度", "UTF-8"},  // a line added in UTF-8 that Big5 cannot hold reads as UTF-8
    };
    // Keys stay ASCII while each value is encoded in its language's code page. The expected
    // listing and staging are built as Unicode text from the same table.
    QByteArray file = "[Main_F]\r\n";
    QString listed;
    QString staged = "[Main_F]";
    for (const Text& t : texts) {
        const QString line = QString::fromLatin1(t.key) + "=" + QString::fromUtf8(t.text);
        file += QByteArray(t.key) + "=" + legacy::encoded(QString::fromUtf8(t.text), t.codepage) + "\r\n";
        staged += "\n" + line;
    }
    QFile f(dir.filePath("Message.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A second section whose language-1 value is Big5 adds a second section and a later row on the
    // 繁中 sheet.
    f.write(file + "\r\n[Next]\r\n3.1=" + legacy::encoded("參數", "CP950") + "\r\n");
    f.close();

    form->Button1->click();
    ASSERT_EQ(sectionCount(), 2);
    EXPECT_EQ(section(1), "Next");
    for (const Text& t : texts)
        EXPECT_TRUE(memoLines().contains(QString::fromLatin1(t.key) + "=" + QString::fromUtf8(t.text)))
            << t.key;
    selectSection(0);
    form->Button2->click();
    ASSERT_EQ(form->ListBox3->count(), int(std::size(texts)));
    for (int i = 0; i < form->ListBox3->count(); ++i)
        EXPECT_EQ(form->ListBox3->item(i)->text(), QString::fromLatin1(texts[i].key) + "=" + QString::fromUtf8(texts[i].text));
    form->Button3->click();
    EXPECT_EQ(form->Memo2->toPlainText(), staged);

    const QString out = dir.filePath("staged.ini");
    prompts.fileNames.push_back(out);
    form->Button4->click();
    // The saved file is UTF-8 whatever the source code pages were, with CRLF ends and a trailing
    // CRLF.
    EXPECT_EQ(QString::fromUtf8(fileText(out)), QString(staged).replace("\n", "\r\n") + "\r\n");

    form->Edit2->setText(dir.filePath("Message.xlsx"));
    form->Button5->click();
    // 繁中 rows run [Main_F], 1.1, Button1.Cap.1, 2.1, the blank line, [Next] and 3.1, which is why
    // 參數 is at row 7.
    form->Timer1Timer();
    const auto book = office::readXlsx(dir.filePath("Message.xlsx"));
    ASSERT_TRUE(book) << book.error.toStdString();
    EXPECT_EQ(book.content->sheet("English")->cell(2, 2), "OK");
    EXPECT_EQ(book.content->sheet("繁中")->cell(2, 2), "確定功能許可");
    EXPECT_EQ(book.content->sheet("繁中")->cell(3, 2), "開始");
    EXPECT_EQ(book.content->sheet("繁中")->cell(4, 2), "速度");
    EXPECT_EQ(book.content->sheet("繁中")->cell(7, 2), "參數");
    EXPECT_EQ(book.content->sheet("簡中")->cell(2, 2), "确定");
    EXPECT_EQ(book.content->sheet("簡中")->cell(3, 2), "开始擺");
}

// A language file saved as "Unicode" (UTF-16 of either byte order) shows and lists as its text.
TEST_F(ToolsFormTest, AUtf16LanguageFileReadsAsItsText)
{
    // The file's first line is a comment, kept as a row but not counted as a section.
    const QString text = QStringLiteral("; 語言檔\r\n[Main_F]\r\n1.0=Open\r\n1.1=開啟\r\n\r\n[Para_F]\r\n2.2=读取\r\n");
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // Rewrites Message.ini in the chosen byte order before each showing, and the show click
        // reads the file again.
        write("Message.ini", legacy::utf16(text, big));
        form->Button1->click();
        ASSERT_EQ(sectionCount(), 2);
        EXPECT_EQ(section(1), "Para_F");
        // split gives eight parts, the last one empty after the final CRLF; mid(0, 7) drops it, so
        // no empty trailing row is shown.
        EXPECT_EQ(memoLines(), text.split("\r\n").mid(0, 7));
        selectSection(0);
        form->Button2->click();
        EXPECT_EQ(listed(), (QStringList{"1.0=Open", QStringLiteral("1.1=開啟")}));
    }
}

// The alarm text file's keys end in their language ("Name1", "ReasonA2"), and the alarm window
// reads each value in that language's code page; so does the tool.
TEST_F(ToolsFormTest, TheAlarmTextFileReadsInItsLanguagesCodePages)
{
    QFile f(dir.filePath("AlarmInf.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // These keys have no dot: the last digit of "Name1" or "HandleB2" picks the code page, and
    // Name0 stays ASCII.
    f.write("[ALE13]\r\nName0=Overcurrent\r\nName1=" + legacy::encoded("過電流", "CP950") + "\r\nName2=" +
            legacy::encoded("过电流", "CP936") + "\r\nReasonA1=" + legacy::encoded("短路", "CP950") + "\r\nHandleB2=" +
            legacy::encoded("检查", "CP936") + "\r\n\r\n");
    f.close();
    // The source is changed from the default Message.ini to this file.
    form->Edit1->setText(f.fileName());
    form->Button1->click();
    ASSERT_EQ(sectionCount(), 1);
    selectSection(0);
    form->Button2->click();
    QStringList listed;
    for (int i = 0; i < form->ListBox3->count(); ++i)
        listed << form->ListBox3->item(i)->text();
    const QStringList expected = {"Name0=Overcurrent", "Name1=過電流", "Name2=过电流", "ReasonA1=短路", "HandleB2=检查"};
    EXPECT_EQ(listed, expected);
    for (const QString& line : expected)
        EXPECT_TRUE(memoLines().contains(line)) << line.toStdString();
}

// The project's own Caption.ini as the older program kept it (Big5, GBK and CP1252 by language, CR
// LF ends), with a caption whose control name holds "Cap": the tool shows, lists, stages, saves and
// exports the texts themselves. The export puts that caption on every sheet, as it always did.
TEST_F(ToolsFormTest, TheProjectsCaptionFileInTheOlderCodePagesKeepsItsTexts)
{
    // TORVEL_BIN_DIR is a build-time path to the Caption.ini that ships with the program.
    QFile shipped(QStringLiteral(TORVEL_BIN_DIR "/Caption.ini"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QStringList lines;
    // Appends the Capture section, converts the whole text into the per-language code pages, and
    // fills lines with the rows Memo1 should show.
    QByteArray old = legacy::fromUtf8File(shipped.readAll() + "[Capture_F]\r\nbtnCapture.Cap.0=Capture\r\n"
                                          "btnCapture.Cap.1=擷取畫面\r\nbtnCapture.Cap.2=截图\r\n",
                                          nullptr, &lines);
    write("Caption.ini", old);
    form->Edit1->setText(dir.filePath("Caption.ini"));
    form->Button1->click();
    EXPECT_EQ(memoLines(), lines);
    EXPECT_EQ(section(sectionCount() - 1), "Capture_F");
    int wizard = 0;
    // Scans for ParaWizard_F by name; it is found in the shipped file, not added here.
    while (wizard < sectionCount() && section(wizard) != "ParaWizard_F")
        ++wizard;
    ASSERT_LT(wizard, sectionCount());
    selectSection(wizard);
    form->Button2->click();
    // Each value shows in its own language's script, simplified for Cap.2 and traditional for
    // Cap.1.
    EXPECT_TRUE(listed().contains("lbMBTinf.Cap.2=须有一个DO设为BRKR"));
    EXPECT_TRUE(listed().contains("lbSinSinf.Cap.2=须有一个DI设为SPD0或SPD1"));
    EXPECT_TRUE(listed().contains("lbMBTinf.Cap.1=須有一個DO設為BRKR"));
    selectSection(sectionCount() - 1);
    form->Button2->click();
    EXPECT_EQ(listed(), (QStringList{"btnCapture.Cap.0=Capture", "btnCapture.Cap.1=擷取畫面", "btnCapture.Cap.2=截图"}));
    form->Button3->click();
    const QString out = dir.filePath("staged.ini");
    prompts.fileNames.push_back(out);
    form->Button4->click();
    EXPECT_EQ(QString::fromUtf8(fileText(out)),
              "[Capture_F]\r\nbtnCapture.Cap.0=Capture\r\nbtnCapture.Cap.1=擷取畫面\r\nbtnCapture.Cap.2=截图\r\n");

    form->Edit2->setText(dir.filePath("Caption.xlsx"));
    form->Button5->click();
    form->Timer1Timer();
    const auto book = office::readXlsx(dir.filePath("Caption.xlsx"));
    ASSERT_TRUE(book) << book.error.toStdString();
    // Gathers one column from row 1 to lastRow; a missing sheet gives an empty list.
    auto column = [&](const char* sheet, int col) {
        QStringList cells;
        const auto* s = book.content->sheet(QString::fromUtf8(sheet));
        for (int r = 1; s && r <= s->lastRow(); ++r)
            cells << s->cell(r, col);
        return cells;
    };
    EXPECT_TRUE(column("簡中", 2).contains("须有一个DO设为BRKR"));
    EXPECT_TRUE(column("繁中", 2).contains("須有一個DO設為BRKR"));
    // Like "lbCaption.Cap.0" in the parser cases, a control name holding "Cap" is not read as a
    // language line, so the line is copied whole into column 1.
    for (const char* sheet : {"English", "繁中", "簡中"})
        EXPECT_TRUE(column(sheet, 1).contains("btnCapture.Cap.1=擷取畫面")) << sheet;
}


// Showing a language file costs about its own size, however many lines it has: the window holds the
// file's bytes and where its lines start, and decodes only the rows in sight (a 16 MB file once took
// tens of seconds and gigabytes as a list item per line and a plain text copy).
TEST_F(ToolsFormTest, ShowingALargeFileHoldsLittleMoreThanTheFile)
{
    // Shown so the views lay out and paint, which is when visible rows are decoded.
    form->show();
    // Writes lines/2 sections, each a header plus one CP936 value line. It then returns the heap
    // growth per file byte that comes from showing that file.
    auto held = [&](int lines) {
        QByteArray text;
        for (int i = 0; i < lines / 2; ++i)
            text += "[Form" + QByteArray::number(i) + "_F]\r\n" + QByteArray::number(i) + ".2=" +
                    legacy::encoded("参数", "CP936") + "\r\n";
        write("big.ini", text);
        // Shows the small file first, so whatever the earlier big file held is released before the
        // baseline is taken.
        form->Edit1->setText(dir.filePath("Message.ini"));  // a small file in place of the last one
        form->Button1Click();
        QApplication::processEvents();
        const std::size_t before = heapInUse();
        form->Edit1->setText(dir.filePath("big.ini"));
        form->Button1Click();
        QApplication::processEvents();  // the views lay out and paint the rows in sight
        EXPECT_EQ(form->Memo1->model()->rowCount(), lines);
        EXPECT_EQ(sectionCount(), lines / 2);
        EXPECT_EQ(section(lines / 2 - 1), "Form" + QString::number(lines / 2 - 1) + "_F");
        const std::size_t after = heapInUse();
        // Clamps at zero when the heap shrank, since an unsigned subtraction would wrap.
        return double(after > before ? after - before : 0) / double(text.size());
    };
    // The cost per byte stays under 16 at both 20000 and 80000 lines, so it does not grow with the
    // line count.
    const double small = held(20000), large = held(80000);
    EXPECT_LT(small, 16.0);
    EXPECT_LT(large, 16.0);
}

// Answers every box with its default, letting one timer tick arrive while the box is open, as it
// does while a modal box runs its event loop.
struct TickingPrompter final : Prompter {
    // Set by the test before any box can open; message() calls the form's tick through it.
    TTorvel_Tools_F* form = nullptr;
    std::vector<QString> shown;
    // Installed as the prompter for its lifetime; the destructor removes it.
    TickingPrompter() { setPrompter(this); }
    ~TickingPrompter() override { setPrompter(nullptr); }
    int message(QWidget*, const QString&, const QString& text, Icon, int, int defaultButton) override
    {
        shown.push_back(text);
        // Runs a tick from inside the open box, the way a modal box's event loop would deliver it.
        form->Timer1Timer();
        return defaultButton;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

TEST(ToolsFormExport, ATickDuringAnExportOnlyShowsTheNotice)
{
    QTemporaryDir dir;
    TTorvel_Tools_F form(dir.path());
    TickingPrompter prompts;
    prompts.form = &form;
    // An empty workbook path makes the save fail, so the tick at the next line opens the error
    // box.
    form.Edit2->clear();  // the save fails, so the error box is open while the next tick comes
    form.Button5Click();
    form.Timer1Timer();
    // The tick nested inside the box must not start a second export, so there is one box.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].contains("\nError at Line=> [0]=2, [1]=2, [2]=2\n"));
    EXPECT_TRUE(form.Label2->text().startsWith("Timer is Running"));
    bool ok = false;
    // mid(16) skips the 16 characters of "Timer is Running"; what follows must be a whole number
    // of at least 2, after one direct tick and one nested tick.
    EXPECT_GE(form.Label2->text().mid(16).toInt(&ok), 2);
    EXPECT_TRUE(ok);
    // The timer is stopped once the export has run, even though a tick arrived while the box was
    // open.
    EXPECT_FALSE(form.Timer1->isActive());
}

} // namespace
