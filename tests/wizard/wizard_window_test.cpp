// The wizard window on the offscreen platform: loading through the real parameter editor from the
// simulated drive at 9600 baud, the load wait, the value display, the checks, the write and the
// save, with the prompter answering every box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <thread>

#include "demo_drive.h"
#include "drive_codes.h"
#include "drive_fixture.h"
#include "drive_image.h"
#include "file_obj.h"
#include "ini_file.h"
#include "ini_settings.h"
#include "god_mode.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "manual_clock.h"
#include "para_cfg_table.h"
#include "para_list_form.h"
#include "para_wizard_form.h"
#include "para_wizard_input.h"
#include "para_workspace.h"
#include "port_lock.h"
#include "port_map.h"
#include "scripted_prompter.h"
#include "sim_drive.h"
#include "torvel_comm.h"
#include "wizard_fixture.h"

namespace {

const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

// The wizard and the real editor over the drive holding the wizard's own layout, the program
// folder holding the description table (which knows that layout) and its alias only.
struct WizardFx : DriveFixture {
    CParaThread thread{DriveComm, LoadDriveCodes(kBin)};
    torvel::sim::ManualClock clock;
    std::vector<wizard_fx::Para> params = wizard_fx::Params();
    std::unique_ptr<TParaList_F> editor;
    std::unique_ptr<TParaWizard_F> wizard;
    std::vector<int> helpIds;
    std::function<bool()> chooser;

    WizardFx()
    {
        liveMonitor = false;
        dataFiles = {QStringLiteral("DbAliases.ini"), QString::fromLatin1(demo::kDatabaseFile)};
    }
    void loadDrive() override { drive.loadParameters(wizard_fx::Layout(params)); }

    void SetUp() override
    {
        DriveFixture::SetUp();
        if (HasFatalFailure())
            return;
        describeVersion();
        ASSERT_TRUE(connect()) << sErrMsg.get().toStdString();
        GodMode.Set_Hidden(false);
        Clear_Para_Workspace();
        bParaLoaded = false;
        bLoadDone = false;
        bLoadFail = false;
        bParaOpen = false;
        bParaFromMenu = false;
        InitWizardTables();
        CtlModeCode = 0;
        PulseCmdCode = kNoPulseCode;
        bModeP = bModeS = bModeT = false;
        wizard = makeWizard();
    }

    void TearDown() override
    {
        wizard.reset();
        editor.reset();
        thread.Stop();
        thread.waitIdle(5000);
        DriveFixture::TearDown();
        Clear_Para_Workspace();
        FreeWizardTables();
    }

    // The description table knows the test drive's version, as it would after a configuration
    // read from that drive.
    void describeVersion()
    {
        wizard_fx::LoadWorkspace(params);
        torvel::ParaCfgTable table(folder.filePath(demo::kDatabaseFile));
        ASSERT_TRUE(table.open());
        ASSERT_TRUE(table.storeWorkspace()) << table.lastError().toStdString();
        Clear_Para_Workspace();
        bParaLoaded = false;
    }

    std::unique_ptr<TParaWizard_F> makeWizard()
    {
        WizardHooks hooks;
        hooks.openEditor = [this]() -> TParaList_F* {
            bParaFromMenu = false;
            editor = std::make_unique<TParaList_F>(thread, folder.path());
            bParaOpen = true;
            return editor.get();
        };
        hooks.showHelp = [this](int id) { helpIds.push_back(id); };
        hooks.choosePulseType = [this] { return chooser && chooser(); };
        return std::make_unique<TParaWizard_F>(folder.path(), hooks, clock);
    }

    static void pump()
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool waitUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 30000; ++i) {
            if (done())
                return true;
            pump();
        }
        return false;
    }
    // The wizard's tick, faster than its own second but never faster than a load can report: on a
    // busy machine twelve ticks in a row of the event loop would give up on a load still going.
    void tickEvery100Ms()
    {
        if (sinceTick.isValid() && sinceTick.elapsed() < 100)
            return;
        sinceTick.start();
        wizard->Timer1Timer();
    }
    QElapsedTimer sinceTick;
    // Lets the load run, with a timer tick whenever the editor has reported something: the wait
    // of a slow link lasts as long as the load keeps going.
    void loadFromDrive()
    {
        wizard->bbGetValsClick();
        ASSERT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Loading);
        ASSERT_TRUE(waitUntil([this] {
            tickEvery100Ms();
            return wizard->loadState() != TParaWizard_F::LoadState::Loading;
        }));
        ASSERT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Shown) << prompts.lastText().toStdString();
        ASSERT_TRUE(waitUntil([this] { return !thread.isBusy(); }));
    }
    // Write as the user clicks it: the check and the list go out on the wizard's worker, and its
    // boxes come once the worker has reported.
    void write()
    {
        wizard->bbWriteClick();
        EXPECT_TRUE(waitUntil([this] { return !wizard->driveWorkRunning(); }));
    }
    bool boxShown(const QString& text) const
    {
        for (const auto& s : prompts.shown)
            if (s.text == text)
                return true;
        return false;
    }
    QString boxes() const
    {
        QStringList all;
        for (const auto& s : prompts.shown)
            all << s.text;
        return all.join(" | ");
    }
    template <class T>
    T* c(const char* name) const { return wizard->control<T>(QString::fromLatin1(name)); }
    bool tabShown(const char* page) const
    {
        auto* tabs = wizard->pages();
        return tabs->isTabVisible(tabs->indexOf(c<QWidget>(page)));
    }
    std::uint16_t reg(std::uint16_t a)
    {
        drive.waitIdle(1000);
        return drive.image().read(a);
    }
    void chooseMode(int index)
    {
        c<QComboBox>("cbCtlMode")->setCurrentIndex(index);
        wizard->cbCtlModeChange();
    }
    QString gridCell(int row, int col) const
    {
        auto* item = wizard->statusGrid()->item(row, col);
        return item ? item->text() : QString();
    }
};

TEST_F(WizardFx, LoadFromDriveShowsTheDrivesModeAndValues)
{
    wizard->FormActivate();
    EXPECT_EQ(gridCell(0, 4), "Reason");
    loadFromDrive();
    EXPECT_FALSE(boxShown("Read from Driver OK !")) << "the wizard's read is quiet";
    EXPECT_EQ(c<QComboBox>("cbCtlMode")->currentIndex(), 1) << "P1-01 = 102: mode S";
    EXPECT_EQ(c<QComboBox>("cbCtlMode")->currentText(), QString::fromUtf8("S："));
    EXPECT_TRUE(c<QRadioButton>("rbCW")->isChecked());
    EXPECT_EQ(c<QLabel>("lbInfo1")->text(), "Must Reboot to Enable Setting!");
    EXPECT_TRUE(tabShown("TabSheet1"));
    EXPECT_TRUE(tabShown("TabSheet3"));
    EXPECT_FALSE(tabShown("TabSheet2"));
    EXPECT_FALSE(tabShown("TabSheet4"));
    EXPECT_FALSE(tabShown("tsWritState"));
    EXPECT_EQ(wizard->slotCombo(1)->currentText(), QString::fromUtf8("[1]：SON"));
    EXPECT_TRUE(wizard->slotContactA(1)->isChecked());
    EXPECT_EQ(wizard->slotCombo(5)->currentText(), QString::fromUtf8("[22]：CWL"));
    EXPECT_FALSE(wizard->slotContactA(5)->isChecked());
    EXPECT_EQ(wizard->slotCombo(9)->currentText(), QString::fromUtf8("[7]：ALRM"));
    // Registers shared by pages show the same value on each.
    EXPECT_EQ(c<QLineEdit>("edSinS2")->text(), "-200");
    EXPECT_EQ(c<QLineEdit>("edSinT2")->text(), "-200");
    EXPECT_EQ(c<QLabel>("stSinSt2")->text(), "(-5000~5000)");
    EXPECT_EQ(c<QLineEdit>("edTinP3")->text(), "200");
    EXPECT_EQ(c<QLineEdit>("edTinT3")->text(), "200");
    EXPECT_EQ(c<QLineEdit>("edP146")->text(), "2500");
    EXPECT_EQ(c<QLabel>("lbP146R")->text(), "(4~40000)");
    EXPECT_TRUE(c<QRadioButton>("rbTinSY")->isChecked()) << "P1-02 = 10: torque limit on";
    EXPECT_TRUE(c<QLineEdit>("edTinS1")->isEnabled());
    EXPECT_FALSE(c<QRadioButton>("rbSFLTN")->isChecked());
    EXPECT_TRUE(c<QRadioButton>("rbTSLN")->isChecked());
    EXPECT_FALSE(c<QLineEdit>("edP134")->isEnabled());
    EXPECT_TRUE(c<QRadioButton>("rbRESPluge")->isChecked());
    EXPECT_TRUE(c<QLineEdit>("edP152")->isEnabled());
    EXPECT_FALSE(c<QLineEdit>("edP115")->isEnabled());
    EXPECT_FALSE(c<QLineEdit>("edP142")->isEnabled());
    EXPECT_EQ(PulseCmdCode, 2);
    EXPECT_EQ(c<QLabel>("lbP100Zt")->text(), "Positive Logic");
    EXPECT_EQ(WizardParas[kEnP146].MaxV, 40000);
    EXPECT_EQ(WizardParas[kEnP109 + 1].orgVal, -200);
}

// Counts the parameter worker's reports as the editor receives them.
struct ReportCounter final : QObject {
    int reports = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Type(WM_PARA_THREAD))
            ++reports;
        return false;
    }
};

TEST_F(WizardFx, ModeComesFromP101FoundByItsNumberNotItsPosition)
{
    // A set without P1-00: P1-01 is the first record of group 1, P1-02 (10, mode S/T) the second.
    std::vector<wizard_fx::Para> set;
    for (const auto& p : params)
        if (!(p.group == 1 && p.number == 0))
            set.push_back(p);
    wizard_fx::LoadWorkspace(set);
    bLoadDone = true;
    wizard->Timer1Timer();
    EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Shown);
    EXPECT_EQ(c<QComboBox>("cbCtlMode")->currentIndex(), 1) << "P1-01 = 102: mode S";
    EXPECT_EQ(CtlModeCode, kModeS);
    EXPECT_EQ(PulseCmdCode, kNoPulseCode) << "no P1-00, no pulse code";
}

TEST_F(WizardFx, ALoadThatKeepsReportingIsWaitedForAndAStalledOneFails)
{
    wizard->bbGetValsClick();
    ReportCounter counter;
    editor->installEventFilter(&counter);
    // Eleven ticks with no report taken in between: still waiting.
    for (int i = 0; i < 11; ++i)
        wizard->Timer1Timer();
    ASSERT_EQ(nLoadTicks, 11);
    ASSERT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Loading);
    // The editor takes a report: the wait starts again.
    ASSERT_TRUE(waitUntil([&] { return counter.reports > 0; }));
    ASSERT_FALSE(bLoadDone);
    wizard->Timer1Timer();
    EXPECT_EQ(nLoadTicks, 1);
    EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Loading);
    // Twelve ticks in all without a report give up.
    for (int i = 0; i < 10; ++i)
        wizard->Timer1Timer();
    EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Loading);
    wizard->Timer1Timer();
    EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Failed);
    EXPECT_EQ(c<QLabel>("lbInfo1")->text(), "Can NOT Open Servo!Please Check Servo!");
    EXPECT_FALSE(wizard->timerActive());
    EXPECT_FALSE(wizard->pages()->isVisibleTo(wizard.get()));
    // The late completion is not taken: nothing may be written from a failed wait.
    ASSERT_TRUE(waitUntil([this] { return !thread.isBusy() && bParaLoaded; }));
    write();
    EXPECT_EQ(prompts.lastText(), "No Parameters Opened !");
    EXPECT_EQ(reg(0x0101), 102);
}

TEST_F(WizardFx, ShowCurrentValuesWithTheEditorClosedCreatesItAndWaitsTwoSeconds)
{
    const auto before = clock.nowMs();
    wizard->bbGetValsClick();
    EXPECT_GE(clock.nowMs() - before, 2000);
    EXPECT_TRUE(editor);
    EXPECT_TRUE(bParaOpen);
    EXPECT_FALSE(bParaFromMenu);
    EXPECT_EQ(c<QGroupBox>("gbBtArea")->title(), "From Servo");
    ASSERT_TRUE(waitUntil([this] {
        tickEvery100Ms();
        return wizard->loadState() != TParaWizard_F::LoadState::Loading;
    }));
}

TEST_F(WizardFx, ARefusedFileEndsTheWaitAtOnce)
{
    QFile bad(folder.filePath("bad.par"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a parameter file at all");
    bad.close();
    prompts.fileNames.push_back(folder.filePath("bad.par"));
    wizard->bbLoadFromFileClick();
    EXPECT_FALSE(prompts.shown.empty()) << "the editor says why it refused the file";
    EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Failed);
    EXPECT_FALSE(wizard->timerActive());
    EXPECT_EQ(c<QLabel>("lbInfo1")->text(), "Can NOT Open Servo!Please Check Servo!");
    // A missing file is only reported.
    const auto shown = prompts.shown.size();
    prompts.fileNames.push_back(folder.filePath("missing.par"));
    wizard->bbLoadFromFileClick();
    ASSERT_EQ(prompts.shown.size(), shown + 1);
    EXPECT_EQ(prompts.lastText(), "File not Exists !");
}

TEST_F(WizardFx, WriteWithOneFailedCheckWritesNothing)
{
    loadFromDrive();
    c<QLineEdit>("edP140")->setText("4x");
    c<QCheckBox>("cbShowWrittenVals")->setChecked(true);
    prompts.answers = {QMessageBox::Yes};
    write();
    EXPECT_TRUE(boxShown("Wirte To Servo?"));
    EXPECT_EQ(prompts.lastText(), "Parameter Input Error!\nP1-40:Error!");
    EXPECT_TRUE(tabShown("tsWritState"));
    const int rows = wizard->statusGrid()->rowCount();
    ASSERT_GT(rows, 10);
    for (int r = 1; r < rows; ++r)
        EXPECT_EQ(gridCell(r, 3), "Not Be Written!") << r;
    EXPECT_EQ(gridCell(1, 0), "P1-01");
    EXPECT_EQ(gridCell(1, 1), "102");
    EXPECT_EQ(reg(0x0101), 102);
}

TEST_F(WizardFx, WriteGoesOnPastAFailedRegisterAndSaysSo)
{
    loadFromDrive();
    c<QLineEdit>("edP146")->setText("3000");
    c<QLineEdit>("edP139")->setText(" 42 ");
    drive.refuse(0x012E, 0x03);  // P1-46
    prompts.answers = {QMessageBox::Yes};
    write();
    // A refusal is an answer: the write goes on, and the box names the one the drive did not take.
    const QString box = prompts.lastText();
    EXPECT_TRUE(box.startsWith("Writting Fail!\n\nTaken by the drive (")) << boxes().toStdString();
    EXPECT_TRUE(box.contains("\nNot written (1): P1-46\n\n#CErr311.0")) << box.toStdString();
    EXPECT_EQ(reg(0x0127), 42) << "P1-39, after P1-46 in the table, is still written";
    EXPECT_EQ(reg(0x012E), 2500);
    bool sawError = false;
    for (int r = 1; r < wizard->statusGrid()->rowCount(); ++r) {
        if (gridCell(r, 0) == "P1-46")
            sawError = gridCell(r, 3) == "Writting Error!";
        else
            EXPECT_EQ(gridCell(r, 3), "Writting Success!") << gridCell(r, 0).toStdString();
    }
    EXPECT_TRUE(sawError);
    EXPECT_TRUE(c<QPlainTextEdit>("Memo4")->toPlainText().contains("P1-01->0x101"));
    EXPECT_EQ(nComLockCount.load(), 0);
}

TEST_F(WizardFx, ModeChangeAsksForARebootAndADirectionChangeDoesNot)
{
    loadFromDrive();
    c<QRadioButton>("rbCCW")->setChecked(true);
    prompts.answers = {QMessageBox::Yes};
    write();
    EXPECT_EQ(prompts.lastText(), "Writting Success!") << boxes().toStdString();
    EXPECT_EQ(reg(0x0101), 2);
    EXPECT_EQ(reg(0x0100), 2) << "pulse code 2 with the filter off";

    prompts.shown.clear();
    chooseMode(0);  // P
    EXPECT_TRUE(tabShown("TabSheet2"));
    EXPECT_FALSE(tabShown("TabSheet3"));
    prompts.answers = {QMessageBox::Yes};
    write();
    ASSERT_GE(prompts.shown.size(), 2u) << boxes().toStdString();
    EXPECT_EQ(prompts.shown[prompts.shown.size() - 2].text, "Writting Success!");
    EXPECT_EQ(prompts.lastText(), "Must Reboot to Enable Setting!");
    // A mode change reloads the controls from the workspace, where the written direction is not.
    EXPECT_EQ(reg(0x0101), 100);
}

TEST_F(WizardFx, ServoOnOrAnotherDeviceStopsTheWriteBeforeAsking)
{
    loadFromDrive();
    drive.setServoOn(true);
    write();
    EXPECT_EQ(prompts.lastText(), "Servo is ON now! Please set Servo off!");
    EXPECT_FALSE(boxShown("Wirte To Servo?"));
    drive.setServoOn(false);
    drive.setDeviceId(0x30001);
    write();
    EXPECT_EQ(prompts.lastText(), "Unknown Connected Device !");
    EXPECT_FALSE(boxShown("Wirte To Servo?"));
    EXPECT_EQ(nComLockCount.load(), 0);
}

TEST_F(WizardFx, FunctionTheModeDoesNotOfferIsFlaggedInsteadOfWrittenAsNA)
{
    // DO2 holds TSPD (speed modes only) and the drive runs in mode P.
    wizard_fx::ValueOf(params, 2, 19) = 104;
    wizard_fx::ValueOf(params, 1, 1) = 0;
    drive.loadParameters(wizard_fx::Layout(params));
    loadFromDrive();
    EXPECT_EQ(wizard->slotCombo(8)->currentText(), QString::fromUtf8("[0]：NA"));
    prompts.answers = {QMessageBox::Yes};
    write();
    EXPECT_TRUE(prompts.lastText().contains("P2-19:Function not offered by this mode!")) << boxes().toStdString();
    EXPECT_EQ(reg(0x0213), 104);
    // Choosing a function for the output clears the flag.
    wizard->slotCombo(8)->setCurrentIndex(1);
    wizard->cbDO1FunctionsChange(8);
    prompts.answers = {QMessageBox::Yes};
    write();
    EXPECT_EQ(prompts.lastText(), "Writting Success!") << boxes().toStdString();
    EXPECT_EQ(reg(0x0213), 101);
}

TEST_F(WizardFx, GearInputAndBrakeOutputEnableTheirEdits)
{
    wizard_fx::ValueOf(params, 2, 13) = 111;  // DI4 GDIV0
    wizard_fx::ValueOf(params, 2, 20) = 108;  // DO3 BRKR
    wizard_fx::ValueOf(params, 1, 1) = 7;     // P/T
    drive.loadParameters(wizard_fx::Layout(params));
    loadFromDrive();
    EXPECT_TRUE(tabShown("TabSheet2"));
    EXPECT_TRUE(tabShown("TabSheet4"));
    EXPECT_TRUE(c<QWidget>("gbTinPRegs")->isHidden());
    EXPECT_FALSE(c<QWidget>("gbSinTRegs")->isHidden());
    EXPECT_TRUE(bTwoGears);
    EXPECT_TRUE(c<QLineEdit>("edP115")->isEnabled());
    EXPECT_TRUE(c<QLineEdit>("edP142")->isEnabled());
    wizard->slotCombo(4)->setCurrentIndex(0);
    wizard->cbDI1FunctionsChange(4);
    EXPECT_FALSE(bTwoGears);
    EXPECT_FALSE(c<QLineEdit>("edP115")->isEnabled());

    c<QLineEdit>("edP144")->setText("1");
    c<QLineEdit>("edP145")->setText("50");
    wizard->edP144Exit();
    EXPECT_EQ(c<QLabel>("Label5")->text(), "Out of range!");
    EXPECT_EQ(c<QLabel>("lbGear")->text(), "1/50 < N/M < 200");
    EXPECT_EQ(c<QLabel>("StaticText1")->text(), "50");
    c<QLineEdit>("edP145")->setText("49");
    wizard->edP144Exit();
    EXPECT_EQ(c<QLabel>("Label5")->text(), "0.02");
    EXPECT_TRUE(c<QLabel>("lbGear")->text().isEmpty());
}

// The note of a refused ratio lies under that ratio: N1/M's under Label5, N2/M's under Label12.
TEST_F(WizardFx, GearNoteSitsUnderTheRefusedRatio)
{
    wizard_fx::ValueOf(params, 2, 13) = 111;  // DI4 GDIV0
    wizard_fx::ValueOf(params, 1, 1) = 0;     // P
    drive.loadParameters(wizard_fx::Layout(params));
    loadFromDrive();
    wizard->resize(wizard->sizeHint());
    wizard->show();
    wizard->pages()->setCurrentWidget(c<QWidget>("TabSheet2"));
    ASSERT_TRUE(bTwoGears);
    auto* note = c<QLabel>("lbGear");
    auto under = [note](const QLabel* ratio) {
        return note->x() == ratio->x() && note->y() == ratio->y() + ratio->height() + 2;
    };
    c<QLineEdit>("edP144")->setText("1");
    c<QLineEdit>("edP145")->setText("50");
    c<QLineEdit>("edP115")->setText("300");
    wizard->edP144Exit();
    EXPECT_EQ(c<QLabel>("Label12")->text(), "6.00");
    EXPECT_EQ(note->text(), "1/50 < N/M < 200");
    auto* label5 = c<QLabel>("Label5");
    auto* label12 = c<QLabel>("Label12");
    ASSERT_GT(label5->height(), 0);
    EXPECT_TRUE(under(label5)) << note->x() << "," << note->y();

    c<QLineEdit>("edP144")->setText("4");
    c<QLineEdit>("edP115")->setText("1");
    wizard->edP144Exit();
    EXPECT_EQ(label5->text(), "0.08");
    EXPECT_EQ(label12->text(), "Out of range!");
    EXPECT_TRUE(under(label12)) << note->x() << "," << note->y();
    EXPECT_GT(label12->x(), label5->x());
    EXPECT_TRUE(note->isVisibleTo(wizard.get()));
    EXPECT_LE(note->geometry().bottom(), note->parentWidget()->contentsRect().bottom()) << "not cut off";
}

TEST_F(WizardFx, SaveStoresTheAcceptedEntriesAndWritesAnOlderParameterFile)
{
    loadFromDrive();
    c<QRadioButton>("rbCCW")->setChecked(true);
    c<QLineEdit>("edP146")->setText("");  // refused: saving asks, Yes saves the rest
    const QString path = folder.filePath("wiz.par");
    prompts.answers = {QMessageBox::Yes};
    prompts.fileNames.push_back(path);
    wizard->bbSaveCFGClick();
    EXPECT_TRUE(prompts.shown.at(0).text.endsWith("\nSave?"));
    CFileObj file(path);
    ASSERT_TRUE(file.bInitOk) << sErrMsg.get().toStdString();
    EXPECT_EQ(file.fCode, CFileObj::kParOld);
    EXPECT_TRUE(c<QPlainTextEdit>("Memo2")->toPlainText().contains("P1-1\n"));
    EXPECT_TRUE(c<QPlainTextEdit>("Memo3")->toPlainText().contains("P1-01:2"));
    EXPECT_EQ(c<QGroupBox>("gbBtArea")->title(), "From File:" + path);
    // The file holds the stored value of P1-01: group 0 has one value before group 1's.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const int at = file.HeaderLen() + file.SubHeaderLen() + 2 * 2;
    ASSERT_LT(at + 1, bytes.size());
    EXPECT_EQ(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8), 2);
    // The refused entry keeps the workspace's value.
    const int p146 = file.HeaderLen() + file.SubHeaderLen() + 2 * (1 + 46);
    EXPECT_EQ(std::uint8_t(bytes[p146]) | (std::uint8_t(bytes[p146 + 1]) << 8), 2500);
    // Saving again asks before overwriting; No keeps the file.
    prompts.shown.clear();
    prompts.answers = {QMessageBox::Yes, QMessageBox::No};
    prompts.fileNames.push_back(path);
    wizard->bbSaveCFGClick();
    EXPECT_EQ(prompts.lastText(), "File Existed, Overwrite it ?");
}

TEST_F(WizardFx, PulseTypeChooserTakesTheCheckedCode)
{
    TParaWizardInput_F dialog(folder.path());
    chooser = [&] {
        dialog.FormActivate();
        dialog.BitBtn1Click();
        return dialog.result() == QDialog::Accepted;
    };
    // Nothing known and nothing checked: OK keeps 65535 and the picture's texts stay empty.
    wizard->Image12Click();
    EXPECT_EQ(PulseCmdCode, kNoPulseCode);
    EXPECT_TRUE(c<QLabel>("lbP100Zt")->text().isEmpty());
    dialog.choice(4)->setChecked(true);
    chooser = [&] {
        dialog.BitBtn1Click();
        return true;
    };
    wizard->Image12Click();
    EXPECT_EQ(PulseCmdCode, 101);
    EXPECT_EQ(c<QLabel>("lbP100Zt")->text(), "Nagative Logic");
    // No picture files in the folder: the type is drawn rather than left blank.
    EXPECT_FALSE(c<QLabel>("Image12")->pixmap().isNull());
    EXPECT_EQ(c<QLabel>("lbP100Xt")->text(), QString::fromUtf8("正逆轉 "));
    PulseCmdCode = 1;
    dialog.FormActivate();
    EXPECT_TRUE(dialog.choice(1)->isChecked());
    EXPECT_FALSE(dialog.choice(4)->isChecked());
}

// The shipped caption file gives the window and every control with a Chinese built-in caption an
// English caption; the two Chinese languages read the built-in text and its simplified form.
TEST_F(WizardFx, ShippedCaptionsAreEnglishForLanguageZero)
{
    struct Restore {
        torvel::IniFile* captions;
        int lang;
        ~Restore()
        {
            delete CaptionIni.exchange(captions);
            nLangSW = lang;
        }
    } restore{CaptionIni.exchange(new torvel::IniFile(kBin + "/" + demo::kCaptionFile)), nLangSW.load()};
    const torvel::IniFile& ini = *CaptionIni.load();
    const QString section = QStringLiteral("ParaWizard_F");
    // Every key names the window or one of its controls, in each of the three languages.
    const QStringList keys = ini.keyNames(section);
    ASSERT_GT(keys.size(), 150);
    for (const QString& key : keys) {
        const QString name = key.section('.', 0, 0);
        EXPECT_TRUE(name == "Cap" || wizard->findChild<QObject*>(name)) << key.toStdString();
        for (int lang = 0; lang < 3; ++lang) {
            const QString withLang = key.section('.', 0, -2) + "." + QString::number(lang);
            EXPECT_TRUE(ini.valueExists(section, withLang)) << withLang.toStdString();
        }
    }
    auto* tabs = wizard->pages();
    auto tabText = [&](const char* page) { return tabs->tabText(tabs->indexOf(c<QWidget>(page))); };

    // Built-in: traditional Chinese.
    const QString builtInPage = tabText("TabSheet1");
    const QString builtInGear = c<QGroupBox>("gbGR")->title();
    EXPECT_EQ(builtInPage, QString::fromUtf8("一般設定"));
    nLangSW = 0;
    wizard->FormActivate();
    EXPECT_EQ(wizard->windowTitle(), "Parameter Setup Wizard");
    EXPECT_EQ(tabText("TabSheet1"), "General");
    EXPECT_EQ(tabText("TabSheet4"), "Torque Mode");
    EXPECT_EQ(c<QGroupBox>("gbGR")->title(), "Electronic Gear");
    EXPECT_EQ(c<QRadioButton>("rbDO3b")->text(), "Contact b");
    EXPECT_EQ(c<QRadioButton>("rbP100Y")->text(), "Filter on (below 200 kpps)");
    EXPECT_EQ(c<QLabel>("lbTinTinf")->text(), "Set one DI to TCM0 or TCM1");
    EXPECT_EQ(c<QPushButton>("bbGetVals")->text(), "Show Current Values");
    // No control built with Chinese text keeps it in English.
    const auto han = [](const QString& t) {
        return std::any_of(t.begin(), t.end(), [](QChar ch) { return ch.unicode() >= 0x4E00 && ch.unicode() <= 0x9FFF; });
    };
    for (const auto* g : wizard->findChildren<QGroupBox*>())
        EXPECT_FALSE(han(g->title())) << g->objectName().toStdString();
    for (const auto* b : wizard->findChildren<QAbstractButton*>())
        EXPECT_FALSE(han(b->text())) << b->objectName().toStdString();
    for (const auto* l : wizard->findChildren<QLabel*>())
        EXPECT_FALSE(han(l->text())) << l->objectName().toStdString();
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_FALSE(han(tabs->tabText(i))) << i;

    // Traditional Chinese reads the built-in words where the glossary keeps them, and the
    // glossary's where the built-in ones name a thing otherwise than everywhere else.
    nLangSW = 1;
    wizard->FormActivate();
    EXPECT_EQ(tabText("TabSheet1"), builtInPage);
    EXPECT_EQ(builtInGear, QString::fromUtf8("電子齒輪選擇"));
    EXPECT_EQ(c<QGroupBox>("gbGR")->title(), QString::fromUtf8("電子齒輪比"));
    nLangSW = 2;
    wizard->FormActivate();
    EXPECT_EQ(c<QGroupBox>("gbGR")->title(), QString::fromUtf8("电子齿轮比"));
    EXPECT_EQ(tabText("TabSheet4"), QString::fromUtf8("转矩模式"));
}

// The shipped message file gives every wizard message whose built-in text is Chinese an English
// text, keeps the built-in text for traditional Chinese, and the window shows them.
TEST_F(WizardFx, ShippedMessagesAreEnglishForLanguageZero)
{
    const int lang = nLangSW.load();
    struct Restore {
        torvel::IniFile* messages;
        int lang;
        ~Restore()
        {
            delete MessageIni.exchange(messages);
            nLangSW = lang;
        }
    } restore{MessageIni.exchange(nullptr), lang};
    const auto cjk = [](const QString& t) {
        return std::any_of(t.begin(), t.end(), [](QChar ch) {
            return (ch.unicode() >= 0x3000 && ch.unicode() <= 0x9FFF) || (ch.unicode() >= 0xFF00 && ch.unicode() <= 0xFFEF);
        });
    };
    // The built-in texts, with no message file.
    QStringList builtInTypes;
    for (std::uint16_t code : {0, 1, 2, 100, 101, 102}) {
        wizard->ShowPulseType(code);
        builtInTypes << c<QLabel>("lbP100Xt")->text().trimmed();  // a message file keeps no trailing blank
    }
    ASSERT_TRUE(std::any_of(builtInTypes.begin(), builtInTypes.end(), cjk));

    MessageIni.store(new torvel::IniFile(kBin + "/Message.ini"));
    const torvel::IniFile& ini = *MessageIni.load();
    ASSERT_FALSE(ini.loadFailed());
    const QString section = QStringLiteral("ParaWizard_F");
    auto text = [&](int number, int language) {
        return ini.readString(section, QString::number(number) + "." + QString::number(language), QString());
    };
    for (int i = 0; i < kModeCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(text(80 + i, 0).trimmed().isEmpty());
        EXPECT_FALSE(cjk(text(80 + i, 0))) << text(80 + i, 0).toStdString();
        // The Chinese names start with the built-in letters of the mode and then name it.
        const QString letters = QString::fromUtf8(kWizardModes[std::size_t(i)].text);
        for (int language : {1, 2}) {
            EXPECT_TRUE(text(80 + i, language).startsWith(letters)) << text(80 + i, language).toStdString();
            EXPECT_GT(text(80 + i, language).size(), letters.size()) << language;
        }
    }
    for (int status : {kStatusEmpty, kStatusNotInteger, kStatusOutOfRange, kStatusNotOffered})
        for (int language = 0; language < 3; ++language)
            EXPECT_FALSE(text(100 + status, language).trimmed().isEmpty()) << status << "." << language;

    nLangSW = 0;
    for (std::uint16_t code : {0, 1, 2, 100, 101, 102}) {
        wizard->ShowPulseType(code);
        EXPECT_FALSE(c<QLabel>("lbP100Xt")->text().trimmed().isEmpty()) << code;
        EXPECT_FALSE(cjk(c<QLabel>("lbP100Xt")->text())) << code;
    }
    loadFromDrive();
    auto* modes = c<QComboBox>("cbCtlMode");
    ASSERT_EQ(modes->count(), kModeCount);
    for (int i = 0; i < modes->count(); ++i)
        EXPECT_FALSE(cjk(modes->itemText(i))) << modes->itemText(i).toStdString();
    EXPECT_EQ(modes->itemText(0), "P: Position");

    // Traditional Chinese names each pulse type as the pulse dialog does (the wizard's built-in
    // words are shorter), and the AB pulse, built in English, in Chinese too.
    nLangSW = 1;
    QStringList types;
    for (std::uint16_t code : {0, 1, 2, 100, 101, 102}) {
        wizard->ShowPulseType(code);
        types << c<QLabel>("lbP100Xt")->text().trimmed();
    }
    ASSERT_EQ(types.size(), builtInTypes.size());
    EXPECT_EQ(builtInTypes.join(QLatin1Char('|')),
              QString::fromUtf8("AB Pulse|正逆轉|脈波列|AB Pulse|正逆轉|脈波列"));
    EXPECT_EQ(types.join(QLatin1Char('|')),
              QString::fromUtf8("AB相脈波|正反轉脈波|脈波+方向|AB相脈波|正反轉脈波|脈波+方向"));
}

TEST_F(WizardFx, LanguageChangeSendsTheWindowBackToEmpty)
{
    loadFromDrive();
    nLangSW = 1;
    wizard->FormActivate();
    nLangSW = 0;
    EXPECT_FALSE(c<QPushButton>("bbWrite")->isEnabled());
    EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Empty);
    write();
    EXPECT_EQ(prompts.lastText(), "No Parameters Opened !");
    wizard->BitBtn1Click();
    EXPECT_EQ(helpIds, std::vector<int>{0x402});
}

// The shipped demonstration drive describes every parameter the wizard works on, each one a user
// may set, shown in the editor and holding a value within its own limits.
TEST(WizardDemoDrive, SampleVersionHoldsEveryParameterOfTheWizardTable)
{
    std::string error;
    const auto image = drive_image::read((kBin + "/" + demo::kImageFile).toStdString(), &error);
    ASSERT_TRUE(image) << error;
    const drive_image::Version* v = image->find(demo::kSampleVersion);
    ASSERT_NE(v, nullptr);
    for (const char* code : kWizardCodes) {
        SCOPED_TRACE(code);
        const auto idx = ParseWizardCode(QString::fromLatin1(code));
        ASSERT_TRUE(idx);
        const auto& group = v->groups.at(std::size_t(idx->group));
        ASSERT_LT(idx->number, int(group.size()));
        CParaInfo r;
        r.Set_Config(group[std::size_t(idx->number)].conf.data());
        EXPECT_TRUE(r.Is_Visible());
        EXPECT_FALSE(r.Is_ReadOnly());
        EXPECT_EQ(r.Get_Decimal(), 0) << "the wizard edits raw values";
        EXPECT_GE(r.Get_Val(), r.Get_MinV());
        EXPECT_LE(r.Get_Val(), r.Get_MaxV());
    }
}

// A new user's first run: the demonstration drive loaded through the editor fills every edit, and
// its values pass the checks of every mode, so Write is not refused.
TEST_F(WizardFx, DemoDriveFillsEveryEditAndPassesTheChecksOfEveryMode)
{
    drive.loadParameters((kBin + "/" + demo::kImageFile).toStdString(), demo::kSampleVersion);
    loadFromDrive();
    EXPECT_EQ(nParaVer, demo::kSampleVersion);
    EXPECT_EQ(c<QComboBox>("cbCtlMode")->currentIndex(), 0) << "P1-01 = 0: mode P";
    const auto edits = wizard->pages()->findChildren<QLineEdit*>();
    ASSERT_GT(edits.size(), 30);
    for (const QLineEdit* e : edits)
        EXPECT_FALSE(e->text().trimmed().isEmpty()) << e->objectName().toStdString();
    EXPECT_EQ(c<QLineEdit>("edP155")->text(), "2500");
    EXPECT_EQ(c<QLabel>("lbP155R")->text(), "(0~4500)");
    EXPECT_EQ(wizard->slotCombo(1)->currentText(), QString::fromUtf8("[1]：SON"));
    for (int mode = 0; mode < kModeCount; ++mode) {
        SCOPED_TRACE(mode);
        chooseMode(mode);
        wizard->RunModeChecks();
        for (const ParVals& entry : WizardParas)
            EXPECT_LE(entry.Status, kStatusOk) << entry.Code.toStdString();
    }
    chooseMode(0);
    prompts.answers = {QMessageBox::Yes};
    write();
    EXPECT_EQ(prompts.lastText(), "Writting Success!") << boxes().toStdString();
    EXPECT_EQ(reg(0x0137), 2500) << "P1-55";
}

} // namespace
