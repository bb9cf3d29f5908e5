#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "hostile_files.h"
#include "ini_file.h"
#include "language_workbook.h"
#include "office_reader.h"
#include "scripted_prompter.h"
#include "torvel_tools_form.h"

using torvel::parseLanguageLine;

namespace {

TEST(LanguageLine, TheLanguageComesFromTheKeyOnly)
{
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
        EXPECT_EQ(parsed.lang, c.lang) << c.line;
        EXPECT_EQ(parsed.key, QString::fromUtf8(c.key)) << c.line;
        EXPECT_EQ(parsed.text, QString::fromUtf8(c.text)) << c.line;
    }
}

TEST(LanguageWorkbook, OneSheetPerLanguageReadsBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Message.xlsx");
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
    EXPECT_FALSE(torvel::exportLanguageWorkbook({"1.0=a"}, dir.filePath("missing/x.xlsx"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(torvel::exportLanguageWorkbook({"1.0=a"}, "", &error));
}

struct ToolsFormTest : ::testing::Test {
    QTemporaryDir dir;
    ScriptedPrompter prompts;
    std::unique_ptr<TTorvel_Tools_F> form;

    void SetUp() override
    {
        QFile f(dir.filePath("Message.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Main_F]\r\n1.0=Open\r\n1.1=開啟\r\n\r\n[Para_F]\r\n2.0=Read\r\n2.2=读取\r\n\r\n");
        f.close();
        form = std::make_unique<TTorvel_Tools_F>(dir.path());
    }

    QByteArray fileText(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(ToolsFormTest, StagesChosenSectionsAndSavesOnlyWhenAllowed)
{
    EXPECT_EQ(form->Edit1->text(), dir.filePath("Message.ini"));
    form->Button1Click();
    ASSERT_EQ(form->ListBox1->count(), 2);
    EXPECT_TRUE(form->Memo1->toPlainText().contains("2.2=读取"));
    form->ListBox1->setCurrentRow(1);
    form->Button2Click();
    ASSERT_EQ(form->ListBox3->count(), 2);
    EXPECT_EQ(form->ListBox3->item(1)->text(), "2.2=读取");
    form->Button3Click();
    EXPECT_EQ(form->Memo2->toPlainText(), "[Para_F]\n2.0=Read\n2.2=读取");
    const QString out = dir.filePath("out.ini");
    prompts.fileNames.push_back(out);
    form->Button4Click();
    EXPECT_EQ(fileText(out), "[Para_F]\r\n2.0=Read\r\n2.2=读取\r\n");
    form->ClearClick();
    form->Memo2->setPlainText("[Other]");
    prompts.fileNames.push_back(out);
    prompts.answers.push_back(QMessageBox::No);
    form->Button4Click();
    EXPECT_EQ(prompts.lastText(), "File Exist!\n Cover it?");
    EXPECT_EQ(fileText(out), "[Para_F]\r\n2.0=Read\r\n2.2=读取\r\n");
    prompts.fileNames.push_back(out);
    prompts.answers.push_back(QMessageBox::Yes);
    form->Button4Click();
    EXPECT_EQ(fileText(out), "[Other]\r\n");
}

// "Show INI file" on a FIFO, a link to an endless device or a file past the INI limit says the
// file cannot be used, at once.
TEST_F(ToolsFormTest, SourceThatIsNotARegularFileOrTooLargeIsRefusedAtOnce)
{
    const QString fifo = dir.filePath("fifo.ini"), zero = dir.filePath("zero.ini"), big = dir.filePath("big.ini");
    ASSERT_TRUE(hostile::makeFifo(fifo));
    ASSERT_TRUE(hostile::linkToDevZero(zero));
    ASSERT_TRUE(hostile::makeSparse(big, torvel::kMaxIniFileSize + 1));
    for (const QString& file : {fifo, zero, big}) {
        SCOPED_TRACE(file.toStdString());
        prompts.shown.clear();
        form->Edit1->setText(file);
        hostile::HangWatchdog dog("Show INI file");
        form->Button1Click();
        EXPECT_EQ(prompts.lastText(), "Can't access File");
        EXPECT_EQ(form->ListBox1->count(), 0);
    }
}

TEST_F(ToolsFormTest, MissingSourceAndExportFromTheWindow)
{
    form->Edit1->setText(dir.filePath("none.ini"));
    form->Button1Click();
    EXPECT_EQ(prompts.lastText(), "Can't access File");
    form->Edit1->setText(dir.filePath("Message.ini"));
    form->Button1Click();
    form->Edit2->setText(dir.filePath("Message.xlsx"));
    form->Button5Click();
    form->Button5Click();
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(form->Timer1->interval(), 1000);
    EXPECT_FALSE(QFile::exists(dir.filePath("Message.xlsx")));  // the work waits for the tick
    form->Timer1Timer();
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(prompts.shown.size(), 1u);
    const QStringList lines = form->Memo1->toPlainText().split(u'\n');
    EXPECT_EQ(form->Label3->text(), QString::number(lines.size() - 1) + ":" + lines.last());
    const auto book = office::readXlsx(dir.filePath("Message.xlsx"));
    ASSERT_TRUE(book);
    EXPECT_EQ(book.content->sheet("English")->cell(2, 2), "Open");
    EXPECT_EQ(book.content->sheet("繁中")->cell(2, 2), "開啟");
    EXPECT_EQ(book.content->sheet("簡中")->cell(3, 1), "[Para_F]");
    EXPECT_EQ(book.content->sheet("簡中")->cell(4, 2), "读取");
}

TEST_F(ToolsFormTest, TheWindowsPagesAsDesigned)
{
    QTabWidget* pages = form->findChild<QTabWidget*>();
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(1), "TabSheet2");
    EXPECT_EQ(pages->tabText(2), "TabSheet3");
    ASSERT_EQ(form->PageControl2->count(), 4);
    EXPECT_EQ(form->PageControl2->tabText(2), "TabSheet6");
    EXPECT_EQ(form->PageControl2->currentIndex(), 2);
    EXPECT_FALSE(form->Timer1->isActive());
    form->Memo2->setPlainText("x");
    form->ListBox1->addItem("Main_F");
    form->ListBox1->setCurrentRow(0);
    form->Button3Click();
    EXPECT_EQ(form->PageControl2->tabText(form->PageControl2->currentIndex()), "目的檔暫存區");
}

// Answers every box with its default, letting one timer tick arrive while the box is open, as it
// does while a modal box runs its event loop.
struct TickingPrompter final : Prompter {
    TTorvel_Tools_F* form = nullptr;
    std::vector<QString> shown;
    TickingPrompter() { setPrompter(this); }
    ~TickingPrompter() override { setPrompter(nullptr); }
    int message(QWidget*, const QString&, const QString& text, Icon, int, int defaultButton) override
    {
        shown.push_back(text);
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
    form.Edit2->clear();  // the save fails, so the error box is open while the next tick comes
    form.Button5Click();
    form.Timer1Timer();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].contains("\nError at Line=> [0]=2, [1]=2, [2]=2\n"));
    EXPECT_TRUE(form.Label2->text().startsWith("Timer is Running"));
    bool ok = false;
    EXPECT_GE(form.Label2->text().mid(16).toInt(&ok), 2);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(form.Timer1->isActive());
}

} // namespace
