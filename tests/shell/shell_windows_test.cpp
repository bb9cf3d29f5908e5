#include "about_form.h"
#include "main_god_form.h"
#include "ok_bottom_dlg.h"
#include "setting_form.h"
#include "torvel_comm.h"
#include "welcome_form.h"

#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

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
    dlg.show();
    EXPECT_EQ(dlg.size(), QSize(313, 214));
    EXPECT_EQ(dlg.Bevel1->geometry().topLeft(), QPoint(8, 8));
    EXPECT_EQ(dlg.Bevel1->width(), 297);
    // The two buttons side by side under the frame, OK first, centred.
    EXPECT_GT(dlg.OKBtn->y(), dlg.Bevel1->geometry().bottom());
    EXPECT_EQ(dlg.OKBtn->y(), dlg.CancelBtn->y());
    EXPECT_LT(dlg.OKBtn->x(), dlg.CancelBtn->x());
    EXPECT_NEAR(dlg.OKBtn->x() - 8, 305 - dlg.CancelBtn->geometry().right(), 1);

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

// A dialog's buttons are whole (inside the window, at their full height) and its bottom row keeps
// a margin under it, at the first size and when the user enlarges the window.
void expectButtonsWhole(const QWidget& w, const QStringList& bottomRow, int& marginUnder)
{
    for (const QPushButton* b : w.findChildren<QPushButton*>()) {
        if (!b->isVisibleTo(&w))
            continue;
        SCOPED_TRACE(b->objectName().toStdString());
        const QRect r(b->mapTo(&w, QPoint(0, 0)), b->size());
        EXPECT_TRUE(w.rect().contains(r));
        EXPECT_GE(b->height(), b->sizeHint().height());
        if (bottomRow.contains(b->objectName()))
            marginUnder = w.height() - 1 - r.bottom();
    }
}

TEST(ShellWindows, DialogsKeepTheirButtonsWholeAtAnyFontAndWhenEnlarged)
{
    const QFont appFont = QApplication::font();
    for (int points : {appFont.pointSize(), 14}) {
        SCOPED_TRACE(points);
        QFont font = appFont;
        font.setPointSize(points);
        QApplication::setFont(font);
        CTorvel_COMM comm;
        struct Case {
            std::unique_ptr<QWidget> dialog;
            QStringList bottomRow;
        } cases[] = {
            {std::make_unique<TSetting_F>(comm), {"bbOK", "bbCancel", "BitBtn1"}},
            {std::make_unique<TOKBottomDlg>(), {"OKBtn", "CancelBtn"}},
            {std::make_unique<TTorvelB_B_About_F>(), {"OKButton"}},
            {std::make_unique<TMainGod_F>(), {"bbOK", "bbCancel"}},
        };
        for (Case& c : cases) {
            QWidget& w = *c.dialog;
            SCOPED_TRACE(w.objectName().toStdString());
            w.show();
            QApplication::processEvents();
            int margin = -1;
            expectButtonsWhole(w, c.bottomRow, margin);
            EXPECT_GE(margin, 6);

            const QSize bigger = w.size() + QSize(200, 150);
            w.resize(bigger);
            QApplication::processEvents();
            EXPECT_EQ(w.size(), bigger);
            int marginEnlarged = -1;
            expectButtonsWhole(w, c.bottomRow, marginEnlarged);
            EXPECT_EQ(marginEnlarged, margin);  // the buttons go down with the bottom edge
        }
    }
    QApplication::setFont(appFont);
}

} // namespace
