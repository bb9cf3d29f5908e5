#include "help_pages.h"
#include "help_window.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "link_globals.h"
#include "scripted_prompter.h"

namespace {

TEST(HelpPages, IdsFilesAndLocations)
{
    const std::pair<int, const char*> pages[] = {
        {0x102, "110ComPort.htm"}, {0x111, "110ComPort.htm"}, {0x112, "120Language.htm"},
        {0x201, "210Scope.htm"},   {0x208, "210Scope.htm"},   {0x20A, "220Gain.htm"},
        {0x204, "240mon.htm"},     {0x205, "250AnalogZero.htm"}, {0x301, "310Module.htm"},
        {0x302, "320Alarm.htm"},   {0x401, "410Para_List.htm"}, {0x402, "420SetupWizard.htm"},
        {0x101, ""},               {0x20B, ""},               {0, ""},  {-1, ""},
    };
    for (const auto& [id, page] : pages)
        EXPECT_EQ(HelpPageName(id).toStdString(), page) << std::hex << id;

    EXPECT_EQ(ParaHelpPageName(1, 5), "p1-05.htm");
    EXPECT_EQ(ParaHelpPageName(10, 12), "p10-12.htm");
    EXPECT_EQ(HelpFileName(0), "Torvel_B_ENG.chm");
    EXPECT_EQ(HelpFileName(1), "Torvel_B_CHT.chm");
    EXPECT_EQ(HelpFileName(2), "Torvel_B_CHS.chm");
    EXPECT_EQ(HelpFileName(3), "Torvel_B_ENG.chm");
    EXPECT_EQ(HelpLocation("/opt/t/", 2, kHelpTopicPage), "/opt/t/Torvel_B_CHS.chm::/HTML/010MAIN.htm");
    EXPECT_TRUE(ProgramFolder().endsWith(u'/'));
}

class HelpWindowTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        HelpWindow::destroyInstance();
        nLangSW = 0;
    }
    ScriptedPrompter prompts_;
};

// The commands look in the program folder for the language's file; where it is missing the help
// window says so once and nothing else happens.
TEST_F(HelpWindowTest, CommandsAskForTheLanguagesFileInTheProgramFolder)
{
    nLangSW = 2;
    ShowHelpFilePage(kHelpTopicPage);
    EXPECT_EQ(HelpWindow::instance()->requestedLocation(), ProgramFolder() + "Torvel_B_CHS.chm::/HTML/010MAIN.htm");
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_TRUE(prompts_.lastText().contains(ProgramFolder() + "Torvel_B_CHS.chm"));

    nLangSW = 0;
    EXPECT_TRUE(ShowHelpPage(0x999));
    EXPECT_EQ(HelpWindow::instance()->requestedLocation(), ProgramFolder() + "Torvel_B_ENG.chm::/HTML/");
    EXPECT_TRUE(ShowHelpPage(0x102));
    EXPECT_TRUE(HelpWindow::instance()->requestedLocation().endsWith("::/HTML/110ComPort.htm"));
}

// A small help file compiled here: one page links to another and shows a picture.
class ChmHelpTest : public HelpWindowTest {
protected:
    void SetUp() override
    {
        const QString chmcmd = QStandardPaths::findExecutable("chmcmd");
        if (chmcmd.isEmpty())
            GTEST_SKIP() << "chmcmd (Free Pascal utilities) is not installed";
        ASSERT_TRUE(dir_.isValid());
        QDir(dir_.path()).mkpath("HTML");
        write("HTML/010MAIN.htm",
              "<html><body><h1>Main topic</h1><p><a href=\"220Gain.htm\">Gain</a></p>"
              "<img src=\"pic.png\"></body></html>");
        write("HTML/220Gain.htm", "<html><body><p>Gain page</p></body></html>");
        QImage pic(3, 2, QImage::Format_RGB32);
        pic.fill(Qt::red);
        ASSERT_TRUE(pic.save(dir_.filePath("HTML/pic.png")));
        write("help.hhp", "[OPTIONS]\r\nCompiled file=Torvel_B_ENG.chm\r\nDefault topic=HTML\\010MAIN.htm\r\n"
                          "Title=Test\r\n\r\n[FILES]\r\nHTML\\010MAIN.htm\r\nHTML\\220Gain.htm\r\nHTML\\pic.png\r\n");
        QProcess compile;
        compile.setWorkingDirectory(dir_.path());
        compile.start(chmcmd, {"--no-html-scan", "help.hhp"});
        ASSERT_TRUE(compile.waitForFinished(30000));
        ASSERT_TRUE(QFile::exists(dir_.filePath("Torvel_B_ENG.chm"))) << compile.readAll().toStdString();
    }

    void write(const QString& name, const QByteArray& text)
    {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QString location(const QString& page) const { return HelpLocation(dir_.path() + '/', 0, page); }

    QTemporaryDir dir_;
};

TEST_F(ChmHelpTest, ShowsPagesWithTheirPicturesAndFollowsLinksInsideTheFile)
{
    HelpWindow* help = HelpWindow::instance();
    ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->pageFound());
    EXPECT_TRUE(help->toPlainText().contains("Main topic"));
    const QImage shown = help->document()->resource(QTextDocument::ImageResource, QUrl("pic.png")).value<QImage>();
    EXPECT_EQ(shown.size(), QSize(3, 2));

    // Tab moves to the link, Return follows it.
    QTest::keyClick(help, Qt::Key_Tab);
    QTest::keyClick(help, Qt::Key_Return);
    EXPECT_TRUE(help->toPlainText().contains("Gain page"));
    EXPECT_EQ(help->shownLocation(), dir_.filePath("Torvel_B_ENG.chm") + "::/HTML/220Gain.htm");
    EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(ChmHelpTest, MissingPageOrNoPageShowsTheNoticeInTheWindow)
{
    HelpWindow* help = HelpWindow::instance();
    for (const QString page : {"nothere.htm", ""}) {
        ASSERT_TRUE(help->showLocation(location(page)));
        EXPECT_FALSE(help->pageFound());
        EXPECT_TRUE(help->toPlainText().contains("The page cannot be displayed.")) << page.toStdString();
    }
    // Names inside a help file match without regard to case, as the help files were written for.
    ASSERT_TRUE(help->showLocation(location("220gain.HTM")));
    EXPECT_TRUE(help->pageFound());
    EXPECT_TRUE(prompts_.shown.empty());
}

// A damaged help file is reported once per request or shows the notice; it never brings the
// program down.
TEST_F(ChmHelpTest, DamagedHelpFileIsReportedNotFatal)
{
    QFile whole(dir_.filePath("Torvel_B_ENG.chm"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QByteArray damaged[] = {QByteArray(), QByteArray("not a help file"), bytes.left(bytes.size() / 2),
                                  bytes.left(bytes.size() - 100)};
    HelpWindow* help = HelpWindow::instance();
    for (const QByteArray& content : damaged) {
        write("Torvel_B_CHT.chm", content);
        const size_t before = prompts_.shown.size();
        const QString damagedLocation = HelpLocation(dir_.path() + '/', 1, kHelpTopicPage);
        if (help->showLocation(damagedLocation))
            EXPECT_EQ(prompts_.shown.size(), before);
        else
            EXPECT_EQ(prompts_.shown.size(), before + 1);
        // The next request opens the file afresh.
        ASSERT_TRUE(help->showLocation(location(kHelpTopicPage)));
        EXPECT_TRUE(help->pageFound());
    }
}

} // namespace
