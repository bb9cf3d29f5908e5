/*
 * Drives the program's start-up against the simulated drive, with the dialog factory swapped for
 * one that logs each dialog kind it makes, so each test can check the order in which hidden
 * dialogs, the settings dialog and the main window appear. A polling timer stands in for the user
 * at the settings dialog and notes whether On-Line was chosen. The tests cover OK off-line, OK
 * on-line followed by shutdown, Cancel, keypad dialogs shared between editors, and a settings file
 * that cannot be opened.
 */
#include <cerrno>
#include <cstring>

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QRadioButton>
#include <QTimer>

#include "about_form.h"
#include "app_seams.h"
#include "app_background_thread.h"
#include "main_form.h"
#include "main_god_form.h"
#include "para_kpd_dialogs.h"
#include "para_list_form.h"
#include "setting_form.h"
#include "shell_fixture.h"
#include "start_up.h"

namespace {

struct StartUpFixture : DriveFixture {
    std::vector<std::string> order;
    QTimer answer;

    void SetUp() override
    {
        DriveFixture::SetUp();
        WindowSeams seams;
        // Each dialog the start-up asks for is logged under its kind's number before an empty
        // QDialog comes back, giving order the sequence that expectedOrder predicts.
        seams.createDialog = [this](DialogKind k) {
            order.push_back("dialog " + std::to_string(int(k)));
            return new QDialog;
        };
        SetWindowSeams(seams);
    }
    void TearDown() override
    {
        // The timer stops before ShutDown frees the forms, so its callback never reads a freed
        // Setting_F; empty seams give later tests the default dialogs.
        answer.stop();
        ShutDown();
        DriveComm.ClosePort();
        SetWindowSeams({});
        DriveFixture::TearDown();
    }
    // Answers the settings dialog once it shows, as the user would.
    void answerSettings(std::function<void(TSetting_F&)> act)
    {
        answer.setInterval(5);
        QObject::connect(&answer, &QTimer::timeout, [this, act] {
            if (!Setting_F || !Setting_F->isVisible())
                return;
            // Stopped before act runs, so the dialog is answered exactly once even if act closes
            // it.
            answer.stop();
            order.push_back(Setting_F->rbOnLine->isChecked() ? "settings on-line" : "settings");
            act(*Setting_F);
        });
        answer.start();
    }
    static std::vector<std::string> expectedOrder(const char* settings)
    {
        std::vector<std::string> o;
        // Kinds 0 through ParaWizardInput come before the settings dialog, ParaCmpType and
        // ParaKpdInputFileName after it; any other dialog or order fails the comparison.
        for (int k = 0; k <= int(DialogKind::ParaWizardInput); ++k)
            o.push_back("dialog " + std::to_string(k));
        o.push_back(settings);
        o.push_back("dialog " + std::to_string(int(DialogKind::ParaCmpType)));
        o.push_back("dialog " + std::to_string(int(DialogKind::ParaKpdInputFileName)));
        return o;
    }
};

TEST_F(StartUpFixture, TheSettingsAreConfirmedBeforeTheMainWindowShows)
{
    // Starts true so the check below also fails when the settings dialog was never answered.
    bool mainShownAtSettings = true;
    answerSettings([&](TSetting_F& s) {
        mainShownAtSettings = Main_F->isVisible();
        s.bbOK->click();
    });
    ASSERT_TRUE(StartUp(clock));
    EXPECT_EQ(order, expectedOrder("settings"));
    EXPECT_FALSE(mainShownAtSettings);
    EXPECT_TRUE(Main_F->isVisible());
    EXPECT_NE(MainGod_F, nullptr);
    EXPECT_NE(TorvelB_B_About_F, nullptr);
    EXPECT_NE(BgThd, nullptr);
    EXPECT_FALSE(bOnLine);
    EXPECT_EQ(Main_F->statusPanels[3]->text(), "OFF Line");
}

TEST_F(StartUpFixture, ChoosingOnLineConnectsToTheDrive)
{
    drive.setLink(1, 1, 0);
    answerSettings([](TSetting_F& s) {
        s.rbOnLine->setChecked(true);
        s.bbOK->click();
    });
    ASSERT_TRUE(StartUp(clock));
    EXPECT_TRUE(bOnLine) << prompts.lastText().toStdString();
    EXPECT_TRUE(DriveComm.IsOpen());
    EXPECT_EQ(nDeviceId, 0x00030002u);

    // The end of the run: the window closes, everything is freed, the settings are written.
    EXPECT_TRUE(Main_F->close());
    ShutDown();
    EXPECT_EQ(Main_F, nullptr);
    EXPECT_EQ(BgThd, nullptr);
    EXPECT_TRUE(file("TorvB_SW.ini").contains("[Comm]"));
}

TEST_F(StartUpFixture, CancellingTheSettingsStillStartsOffLine)
{
    answerSettings([](TSetting_F& s) { s.bbCancel->click(); });
    ASSERT_TRUE(StartUp(clock));
    EXPECT_TRUE(Main_F->isVisible());
    EXPECT_FALSE(bOnLine);
    // The about box shows no settings when shown again.
    QTimer::singleShot(0, TorvelB_B_About_F, [] { TorvelB_B_About_F->OKButton->click(); });
    Main_F->HelpAbout1Execute();
    EXPECT_EQ(order, expectedOrder("settings"));
}

TEST_F(StartUpFixture, TheKeypadDialogsAreMadeOnceAndServeEveryEditor)
{
    InstallTorvelBSeams();
    answerSettings([](TSetting_F& s) { s.bbOK->click(); });
    ASSERT_TRUE(StartUp(clock));
    auto* files = dynamic_cast<TParaKpdFiles_F*>(HiddenDialog(DialogKind::ParaKpdFiles));
    auto* name = dynamic_cast<TParaKpdInputFileName_F*>(HiddenDialog(DialogKind::ParaKpdInputFileName));
    ASSERT_NE(files, nullptr);
    ASSERT_NE(name, nullptr);
    // The other subsystems' hidden dialogs come from the same start-up.
    EXPECT_NE(HiddenDialog(DialogKind::GainMsg), nullptr);
    EXPECT_NE(HiddenDialog(DialogKind::ParaWizardInput), nullptr);
    EXPECT_NE(HiddenDialog(DialogKind::ScopeStop), nullptr);
    EXPECT_NE(HiddenDialog(DialogKind::ScopeFFT), nullptr);
    auto openEditor = [] {
        Main_F->muParaClick();
        return dynamic_cast<TParaList_F*>(Main_F->child(ChildKind::Para));
    };
    QPointer<TParaList_F> first = openEditor();
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->kpdFiles(), files);
    EXPECT_EQ(first->kpdName(), name);
    // With four rows and row 3 selected, GetSelBlock reads 2, which the second editor must still
    // see.
    files->strgdFileInfo->setRowCount(4);
    files->strgdFileInfo->selectRow(3);

    first->parentWidget()->close();
    // Closing defers the editor's deletion; up to 1000 rounds of events and deferred deletes let
    // the QPointer clear.
    for (int i = 0; i < 1000 && !first.isNull(); ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_TRUE(first.isNull());
    TParaList_F* second = openEditor();
    ASSERT_NE(second, nullptr);
    // The same dialog, with the block the user chose last time.
    EXPECT_EQ(second->kpdFiles(), files);
    EXPECT_EQ(second->kpdName(), name);
    EXPECT_EQ(files->GetSelBlock(), 2);
    SetParaEditorHooks({});
}

TEST_F(StartUpFixture, UnreadableSettingsEndTheProgramBeforeTheSettingsDialog)
{
    // A folder bearing the settings file's name makes its open fail with EISDIR before any dialog
    // is made.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Caption.ini"));
    EXPECT_FALSE(StartUp(clock));
    EXPECT_EQ(prompts.lastText(), "Open INI File Fail!\n" + QDir(dir.path()).filePath("Caption.ini") + ": " +
                                      QString::fromLocal8Bit(strerror(EISDIR)));
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(Setting_F, nullptr);
}

} // namespace
