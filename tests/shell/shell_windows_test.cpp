#include "about_form.h"
#include "ok_bottom_dlg.h"
#include "welcome_form.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(ShellWindows, SplashIsABorderlessPictureShownAtOnce)
{
    TWelcomeForm_F splash;
    EXPECT_TRUE(splash.isVisible());
    EXPECT_EQ(splash.objectName(), "WelcomeForm_F");
    EXPECT_EQ(splash.size(), QSize(432, 301));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.Image1->geometry(), splash.rect());
}

// Start-up builds the about box once; that is when the link settings are confirmed. Showing the
// box from the menu afterwards, twice, shows the same box and never the settings again.
TEST(ShellWindows, AboutBoxShowsTheSettingsOnlyWhenBuilt)
{
    int settingsShown = 0;
    TTorvelB_B_About_F about([&] { ++settingsShown; });
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(about.windowTitle(), "Marvek Torvel Qeltro Series - Torvel-B Series");
    EXPECT_EQ(about.Version->text(), QString::fromUtf8("Version \xEF\xBC\x9AV2.05"));
    EXPECT_EQ(about.Label1->text(), "Marvek Torvel Qeltro Series ");
    EXPECT_EQ(about.size(), QSize(438, 455));
    QStringList versions;
    for (const QLabel* l : about.GroupBox1->findChildren<QLabel*>())
        versions << l->text();
    EXPECT_EQ(versions.join('|'), QString::fromUtf8("Torvel-B|Version \xEF\xBC\x9AV2.05.01|Keypad Flasher|V2.02|"
                                                    "DSP Flasher|V3.00|HELP Eng|V3.03|HELP Sim|V3.03|HELP Tra|"
                                                    "V3.03|Build|070508"));
    for (int i = 0; i < 2; ++i) {
        QTimer::singleShot(0, about.OKButton, [&] { QTest::mouseClick(about.OKButton, Qt::LeftButton); });
        EXPECT_EQ(about.exec(), QDialog::Accepted);
    }
    EXPECT_EQ(settingsShown, 1);
}

TEST(ShellWindows, OkCancelDialogAnswersByButtonAndKey)
{
    TOKBottomDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Dialog");
    EXPECT_EQ(dlg.size(), QSize(313, 214));
    EXPECT_EQ(dlg.Bevel1->geometry(), QRect(8, 8, 297, 161));
    EXPECT_EQ(dlg.OKBtn->geometry(), QRect(79, 180, 75, 25));
    EXPECT_EQ(dlg.CancelBtn->geometry(), QRect(159, 180, 75, 25));

    struct Answer {
        std::function<void()> act;
        int result;
    };
    // Return first: a clicked button takes the focus, and a focused button takes Return.
    const Answer answers[] = {
        {[&] { QTest::keyClick(&dlg, Qt::Key_Return); }, QDialog::Accepted},
        {[&] { QTest::mouseClick(dlg.OKBtn, Qt::LeftButton); }, QDialog::Accepted},
        {[&] { QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton); }, QDialog::Rejected},
        {[&] { QTest::keyClick(&dlg, Qt::Key_Escape); }, QDialog::Rejected},
    };
    for (const Answer& a : answers) {
        QTimer::singleShot(0, &dlg, a.act);
        EXPECT_EQ(dlg.exec(), a.result);
    }
}

} // namespace
