#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "help_browser.h"
#include "help_file_builder.h"
#include "help_window.h"
#include "setting_form.h"
#include "shell_fixture.h"

namespace {

// The settings dialog runs modal, as the Setting command shows it, with the language's help file
// in the program folder.
struct HelpFromSettings : DriveFixture {
    CTorvel_COMM comm{clock};

    void SetUp() override
    {
        if (!HelpFileBuilder::available())
            GTEST_SKIP() << "chmcmd (Free Pascal utilities) is not installed";
        ChmArchive::setReaderProgram(HELP_READER);
        DriveFixture::SetUp();
        ASSERT_TRUE(Init_INI_File());
        ASSERT_EQ(HelpFileBuilder::build(dir.path(), "Torvel_B_ENG.chm",
                                         {{"HTML/110ComPort.htm", "<html><head><title>Com port</title></head><body>"
                                                                  "<p><a href=\"120Language.htm\">Language</a></p>"
                                                                  "</body></html>"},
                                          {"HTML/120Language.htm", "<html><body><p>Language page</p></body></html>"}}),
                  "");
    }
    void TearDown() override
    {
        HelpWindow::destroyInstance();
        DriveFixture::TearDown();
    }
};

// The help the dialog opens comes to the front and takes the user's keys and clicks while the
// dialog stays open; closing the dialog leaves the help open.
TEST_F(HelpFromSettings, HelpOfTheModalSettingsDialogCanBeReadWhileTheDialogIsOpen)
{
    TSetting_F dlg(comm);
    HelpWindow* help = nullptr;
    QString titleOpened, pageAfterLink;
    bool helpActive = false, dialogOpen = false;
    QTimer::singleShot(0, &dlg, [&] {
        dlg.BitBtn1->click();
        help = HelpWindow::instance();
        titleOpened = help->windowTitle();
        helpActive = spinUntil([&] { return QApplication::activeWindow() == help; });
        QTest::keyClick(help->windowHandle(), Qt::Key_Tab);
        QTest::keyClick(help->windowHandle(), Qt::Key_Return);
        pageAfterLink = help->shownLocation();
        dialogOpen = dlg.isVisible() && QApplication::activeModalWidget() == &dlg;
        dlg.bbCancel->click();
    });
    dlg.exec();

    ASSERT_NE(help, nullptr);
    EXPECT_EQ(titleOpened, "Com port");
    EXPECT_TRUE(helpActive);
    EXPECT_EQ(pageAfterLink, dir.filePath("Torvel_B_ENG.chm") + "::/HTML/120Language.htm");
    EXPECT_TRUE(help->browser()->toPlainText().contains("Language page"));
    EXPECT_TRUE(dialogOpen);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts().front();
}

} // namespace
