// The main program end to end: its real start-up and wiring on the offscreen platform, a user's
// way through the settings dialog, the main window and the parameter editor against the simulated
// drive, and a clean exit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <functional>
#include <thread>

#include "app_background_thread.h"
#include "app_seams.h"
#include "com_port_mutex.h"
#include "demo_drive.h"
#include "drive_codes.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "main_form.h"
#include "main_window_services.h"
#include "para_grid_model.h"
#include "para_list_form.h"
#include "para_wizard_form.h"
#include "para_report.h"
#include "para_workspace.h"
#include "port_map.h"
#include "program_fixture.h"
#include "scripted_prompter.h"
#include "queue_short.h"
#include "scope_form.h"
#include "setting_form.h"
#include "sim_drive.h"
#include "start_up.h"
#include "torvel_comm.h"
#include "wizard_tables.h"

namespace {

const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

bool waitUntil(const std::function<bool()>& done, int ms = 20000) { return SpinUntil(done, ms); }

// Every value of the workspace, group by group.
std::vector<std::vector<int>> workspaceValues()
{
    std::vector<std::vector<int>> all(static_cast<std::size_t>(nGroupNo));
    for (int g = 0; g < nGroupNo; ++g)
        for (int i = 0; i < nGroupCap[g]; ++i)
            all[std::size_t(g)].push_back(pParaInfo[g][std::size_t(i)].Get_Val());
    return all;
}

int rowOf(int g, int no)
{
    for (int p = 0; p < nGroupCap[g]; ++p)
        if (pParaInfo[g][std::size_t(p)].Para_No == no)
            return p;
    return -1;
}

QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    return p.waitForFinished(20000) ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

// The program folder, the simulated drive holding the demo parameter image and Com1 mapped to it:
// the one fixture of the program's tests; the program itself starts as a user starts it.
struct ProgramRun : DriveFixture {
    static TParaList_F* editor() { return Main_F ? dynamic_cast<TParaList_F*>(Main_F->child(ChildKind::Para)) : nullptr; }
    static bool idle() { return ParaThd && !static_cast<CParaThread*>(ParaThd)->isBusy() && bParaEditable; }

    void openEditor();
    void readDrive();
    void editAndWrite();
    void saveAndOpenEach();
    void printPdf();
    void closeAndReopen();
    void openWizard();
    void scopeSaveAndOpen();
    void script();
};

void ProgramRun::openEditor()
{
    Main_F->resize(1280, 900);
    Main_F->actions.at(QStringLiteral("muPara"))->trigger();
    ASSERT_TRUE(waitUntil([] { return editor() != nullptr; }));
    ASSERT_TRUE(waitUntil(idle));
    // Room for the grids: the editor opens at its own size, not at its tool bar's.
    EXPECT_EQ(editor()->width(), 806);
    EXPECT_EQ(editor()->height(), 459);
}

void ProgramRun::readDrive()
{
    bLoadDone = bLoadFail = false;
    editor()->tbReadParaClick();
    ASSERT_TRUE(waitUntil([] { return bLoadDone || bLoadFail; }));
    ASSERT_FALSE(bLoadFail) << prompts.lastText().toStdString();
    ASSERT_TRUE(waitUntil(idle));
    // The first drive read of a run is the quiet one: no box.
    EXPECT_FALSE(boxShown("Read from Driver OK !")) << shownTexts();
    EXPECT_FALSE(bQuietLoad);
    ASSERT_EQ(nGroupNo, demo::kVisibleGroups);
    EXPECT_EQ(editor()->pageCount(), nGroupNo);
    for (int g = 0; g < nGroupNo; ++g) {
        ParaGridModel* page = editor()->groupModel(g);
        ASSERT_NE(page, nullptr) << g;
        for (int i = 0; i < nGroupCap[g]; ++i) {
            const CParaInfo& r = pParaInfo[g][std::size_t(i)];
            EXPECT_EQ(page->text(i, kColKey), QString::asprintf("P%d - %02d", g, r.Para_No)) << g << " " << i;
            EXPECT_FALSE(page->text(i, kColValue).isEmpty()) << g << " " << i;
        }
    }
    EXPECT_EQ(editor()->groupModel(1)->text(rowOf(1, 55), kColValue), "2500");
}

void ProgramRun::editAndWrite()
{
    const int row = rowOf(1, 34);
    editor()->GridSelectCell(1, kColValue, row + 1);
    QLineEdit* edit = editor()->valueEdit();
    ASSERT_TRUE(edit && !edit->isHidden());
    EXPECT_EQ(edit->text(), "150");
    edit->setText("321");
    QKeyEvent enter(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &enter);
    ASSERT_TRUE(waitUntil([&] { return editor()->groupModel(1)->text(row, kColMark).isEmpty() && idle(); }));
    drive.waitIdle(1000);
    EXPECT_EQ(drive.image().read(0x0122), 321);
    EXPECT_EQ(editor()->groupModel(1)->text(row, kColValue), "321");
}

void ProgramRun::saveAndOpenEach()
{
    const auto values = workspaceValues();
    const int row = rowOf(1, 34);
    for (const char* name : {"set.par", "set.txt", "set.docx", "set.xlsx"}) {
        const QString path = folder.filePath(name);
        prompts.fileNames = {path};
        editor()->tbSaveClick();
        ASSERT_EQ(prompts.lastText(), "Parameter File Save OK !") << name;

        pParaInfo[1][std::size_t(row)].Set_Val(1);
        bLoadDone = bLoadFail = false;
        prompts.fileNames = {path};
        if (QFileInfo(path).suffix() == "par")
            Main_F->FileOpen1Execute();  // the main window hands parameter files to the editor
        else
            editor()->tbOpenClick();
        ASSERT_TRUE(waitUntil([] { return bLoadDone || bLoadFail; })) << name;
        ASSERT_TRUE(waitUntil(idle)) << name;
        EXPECT_FALSE(bLoadFail) << name << ": " << prompts.lastText().toStdString();
        EXPECT_EQ(prompts.lastText(), "Read from Para File OK !") << name;
        EXPECT_EQ(workspaceValues(), values) << name;
        EXPECT_EQ(editor()->groupModel(1)->text(row, kColValue), "321") << name;
    }
}

void ProgramRun::printPdf()
{
    const QString pdf = folder.filePath("set.pdf");
    editor()->setPrintOutput([&](const torvel::ParaReport& report, const std::vector<torvel::ParaListRow>& rows,
                                 const QString&, const QString&) { return torvel::Print_To_Pdf(pdf, report, rows); });
    editor()->tbParaPrintClick();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("P1 - 34\\s+\\S+\\s+321")))) << text.toStdString();
}

void ProgramRun::closeAndReopen()
{
    QPointer<QWidget> first = editor();
    first->parentWidget()->close();
    ASSERT_TRUE(waitUntil([&] { return first.isNull() && !bParaOpen; }));
    EXPECT_EQ(Main_F->child(ChildKind::Para), nullptr);
    openEditor();
    ASSERT_NE(editor(), nullptr);
    // From the menu the editor shows the sample file's layout, without values until a load.
    EXPECT_EQ(editor()->pageCount(), demo::kVisibleGroups);
    EXPECT_FALSE(bParaLoaded);
}

void ProgramRun::openWizard()
{
    Main_F->actions.at(QStringLiteral("muParaWizard"))->trigger();
    auto* wizard = dynamic_cast<TParaWizard_F*>(Main_F->child(ChildKind::Wizard));
    ASSERT_NE(wizard, nullptr);
    EXPECT_TRUE(bWizardOpen);
    EXPECT_NE(HiddenDialog(DialogKind::ParaWizardInput), nullptr);
    wizard->bbGetValsClick();
    // The wizard's own timer ticks while the drive's values come in, as it does for the user.
    ASSERT_TRUE(waitUntil([&] { return wizard->loadState() != TParaWizard_F::LoadState::Loading; }));
    EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Shown) << shownTexts();
    ASSERT_TRUE(waitUntil(idle));
    // The shipped drive holds what the wizard shows, P1-55 among it.
    EXPECT_EQ(wizard->control<QLineEdit>("edP155")->text(), "2500");
    EXPECT_FALSE(DIFunctions.empty());
}

void ProgramRun::scopeSaveAndOpen()
{
    Main_F->actions.at(QStringLiteral("muScope"))->trigger();
    auto* scope = dynamic_cast<TScope_F*>(Main_F->child(ChildKind::Scope));
    ASSERT_NE(scope, nullptr);
    // The scope fills its channel lists when it becomes the window in use, as the frame activates it.
    ASSERT_TRUE(waitUntil([&] { return scope->channelList(0)->count() > 0 && scope->channelList(1)->count() > 0; }));
    scope->bbRunClick();
    ASSERT_EQ(scope->state(), TScope_F::RunState::Running) << prompts.lastText().toStdString();
    ASSERT_TRUE(waitUntil([] { return DSP_CH1.Count() >= 330; }));
    scope->bbRunClick();
    ASSERT_TRUE(waitUntil([&] { return scope->state() == TScope_F::RunState::Idle; }));
    std::vector<std::int16_t> run;
    for (std::int32_t k = 0; k < DSP_CH1.Count(); ++k)
        run.push_back(DSP_CH1.GetFromOldest(k));
    const QString path = folder.filePath("run.scp");
    prompts.fileNames = {path};
    scope->tbSaveClick();
    ASSERT_EQ(prompts.lastText(), "Scope Data File Save OK !\n" + path);

    DSP_CH1.Clear();
    DSP_CH2.Clear();
    prompts.fileNames = {path};
    Main_F->FileOpen1Execute();  // the main window hands scope files to the scope window
    std::vector<std::int16_t> back;
    for (std::int32_t k = 0; k < DSP_CH1.Count(); ++k)
        back.push_back(DSP_CH1.GetFromOldest(k));
    EXPECT_EQ(back, run);
    EXPECT_TRUE(scope->windowTitle().endsWith(path)) << scope->windowTitle().toStdString();
    scope->parentWidget()->close();
    ASSERT_TRUE(waitUntil([] { return !bScopeOpen; }));
}

void ProgramRun::script()
{
    for (auto step : {&ProgramRun::openEditor, &ProgramRun::readDrive, &ProgramRun::editAndWrite,
                      &ProgramRun::saveAndOpenEach, &ProgramRun::printPdf, &ProgramRun::scopeSaveAndOpen, &ProgramRun::closeAndReopen,
                      &ProgramRun::openWizard}) {
        (this->*step)();
        if (HasFatalFailure())
            return;
    }
}

TEST_F(ProgramRun, ConnectEditSaveOpenPrintAndExit)
{
    InstallTorvelBSeams();
    // The user's part, played from the event loop: On-Line and OK in the settings dialog, then the
    // editor once the connected main window shows, then closing the main window.
    bool settingsAnswered = false;
    bool scriptRan = false;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!settingsAnswered) {
            if (Setting_F && Setting_F->isVisible()) {
                settingsAnswered = true;
                Setting_F->rbOnLine->setChecked(true);
                Setting_F->bbOK->click();
            }
            return;
        }
        if (!Main_F || !Main_F->isVisible())
            return;
        user.stop();
        EXPECT_TRUE(bOnLine) << prompts.lastText().toStdString();
        EXPECT_TRUE(DriveComm.IsOpen());
        if (bOnLine)
            script();
        scriptRan = true;
        QTimer::singleShot(0, Main_F, [] { Main_F->close(); });
    });
    user.start();
    bool gaveUp = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        gaveUp = true;
        QCoreApplication::exit(3);
    });
    watchdog.start(120000);

    const int result = RunTorvelB();

    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(scriptRan);
    EXPECT_EQ(result, 0);
    // A clean end: the window and the workers gone, the port closed, the settings written.
    EXPECT_EQ(Main_F, nullptr);
    EXPECT_EQ(ParaThd, nullptr);
    EXPECT_EQ(BgThd, nullptr);
    EXPECT_FALSE(DriveComm.IsOpen());
    EXPECT_TRUE(DIFunctions.empty() && DOFunctions.empty()) << "the wizard's tables outlive no run";
    QFile ini(folder.filePath("TorvB_SW.ini"));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    EXPECT_TRUE(settings.contains("[Comm]")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("Com1=" + QByteArray::fromStdString(drive.devicePath())));
    SetWindowSeams({});
    SetParaEditorHooks({});
}

} // namespace
