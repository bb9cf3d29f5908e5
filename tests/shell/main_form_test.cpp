#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "app_background_thread.h"
#include "debug_pages.h"
#include "god_mode.h"
#include "hostile_files.h"
#include "ini_file.h"
#include "main_form.h"
#include "main_god_form.h"
#include "main_window_services.h"
#include "para_workspace.h"
#include "shell_fixture.h"
#include "xdg_open_standin.h"

namespace {

std::vector<std::string>* eventLog = nullptr;

// A working window of a later subsystem, as the seam makes it: it clears its open flag when it
// closes and rebuilds its texts when activated.
class StandInChild : public QWidget {
    Q_OBJECT
public:
    explicit StandInChild(ChildKind kind) : kind_(kind) { setObjectName(QStringLiteral("StandIn%1").arg(int(kind))); }
    ~StandInChild() override
    {
        // Clearing the flag at destruction is what lets the next command build the window anew
        // after a close, and the tests wait on this flag after closing a subwindow.
        OpenFlag(kind_) = false;
        if (eventLog)
            eventLog->push_back("closed " + std::to_string(int(kind_)));
    }
    // Q_INVOKABLE makes it callable by name through Qt's meta-object system; the counter lets the
    // language test see that the active window was rebuilt exactly once.
    Q_INVOKABLE void FormActivate() { ++activations; }
    int activations = 0;

private:
    ChildKind kind_;
};

// A worker that keeps running its command until asked to stop, as the status monitor polls.
class PollingWorker final : public torvel::WorkerThread {
public:
    explicit PollingWorker(std::string name) : name_(std::move(name)) {}
    // Shutting down from the derived destructor keeps name_ and the overridden runCommand alive
    // for as long as the loop may still be running.
    ~PollingWorker() override { shutdown(5000); }

protected:
    // The command number is ignored. The loop checks stopRequested every millisecond, and the
    // "<name> stopped" line is logged only after the stop was seen, which is how the close test
    // orders it against the window closes.
    void runCommand(int) override
    {
        while (!stopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (eventLog)
            eventLog->push_back(name_ + " stopped");
    }

private:
    std::string name_;
};

struct MainFixture : ShellFixture {
    // created lists each child kind in build order; filesHanded lists each file given to a loader,
    // tagged "par" or "scp"; scopeFailures counts Scope builds that are still to throw.
    std::vector<ChildKind> created;
    std::vector<std::pair<std::string, QString>> filesHanded;
    std::vector<std::string> log;
    int scopeFailures = 0;
    // Owned here so a test, or TearDown, can destroy the window at a chosen moment, which is when
    // the link settings are written.
    std::unique_ptr<TMain_F> main;

    void SetUp() override
    {
        ShellFixture::SetUp();
        eventLog = &log;
        WindowSeams seams;
        // A failing Scope build throws before recording anything, so created lists only successful
        // builds. With scopeFailures at 1, the first Scope request throws and drops it to 0, and
        // the second request builds.
        seams.createChild = [this](ChildKind k) -> QWidget* {
            if (k == ChildKind::Scope && scopeFailures > 0) {
                --scopeFailures;
                throw std::runtime_error("Out of memory for the scope buffers");
            }
            created.push_back(k);
            return new StandInChild(k);
        };
        // Monitor gets a worker named "monitor" and every other kind gets "parameter", matching
        // the log lines the close test expects.
        seams.createWorker = [](WorkerKind k) -> std::unique_ptr<torvel::WorkerThread> {
            return std::make_unique<PollingWorker>(k == WorkerKind::Monitor ? "monitor" : "parameter");
        };
        seams.openParaFile = [this](QWidget*, const QString& f) { filesHanded.push_back({"par", f}); };
        seams.loadScopeFile = [this](QWidget*, const QString& f) { filesHanded.push_back({"scp", f}); };
        SetWindowSeams(seams);
    }
    void TearDown() override
    {
        // The window is destroyed while the seams and eventLog are still set, so the children and
        // workers torn down with it log into this fixture's log.
        main.reset();
        SetWindowSeams({});
        // Resets the flags of every kind numbered 0 through Tools, so a flag left set by one test
        // cannot make the next test raise a window that does not exist.
        for (int k = 0; k <= int(ChildKind::Tools); ++k)
            OpenFlag(ChildKind(k)) = false;
        bParaFromMenu = false;
        eventLog = nullptr;
        ShellFixture::TearDown();
    }
    TMain_F& make()
    {
        main = std::make_unique<TMain_F>();
        // EXPECT rather than ASSERT, so the window is returned even when the start failed; the
        // settings-file test builds its window directly for that reason.
        EXPECT_TRUE(main->initialized());
        return *main;
    }
    int count(ChildKind k) const { return int(std::count(created.begin(), created.end(), k)); }
};

// For each of ten commands, the first call must build the window. The second call, made after the
// active subwindow is cleared, must build nothing and make the same child active again.
TEST_F(MainFixture, EachCommandCreatesItsWindowOnceAndThenRaisesIt)
{
    TMain_F& m = make();
    const std::pair<void (TMain_F::*)(), ChildKind> commands[] = {
        {&TMain_F::muScopeClick, ChildKind::Scope},     {&TMain_F::muGainClick, ChildKind::Gain},
        {&TMain_F::muDIOClick, ChildKind::DIO},         {&TMain_F::muMonClick, ChildKind::Mon},
        {&TMain_F::muAnalogClick, ChildKind::Analog},   {&TMain_F::muModelInfClick, ChildKind::SysInf},
        {&TMain_F::muAlarmClick, ChildKind::Alarm},     {&TMain_F::muParaClick, ChildKind::Para},
        {&TMain_F::muParCfgToolClick, ChildKind::CfgTool}, {&TMain_F::muTorvelToolClick, ChildKind::Tools},
    };
    for (const auto& [command, kind] : commands) {
        SCOPED_TRACE(int(kind));
        (m.*command)();
        ASSERT_TRUE(OpenFlag(kind));
        QWidget* first = m.child(kind);
        // Without this, the later check could pass because the window simply stayed active, rather
        // than because the second command activated it.
        m.mdiArea->setActiveSubWindow(nullptr);
        (m.*command)();
        EXPECT_EQ(count(kind), 1);
        EXPECT_EQ(m.child(kind), first);
        EXPECT_EQ(m.mdiArea->activeSubWindow()->widget(), first);
    }
    // A closed window clears its flag, and the next command creates it anew.
    m.child(ChildKind::Gain)->parentWidget()->close();
    EXPECT_TRUE(spinUntil([] { return !bGainOpen; }));
    m.muGainClick();
    EXPECT_EQ(count(ChildKind::Gain), 2);
}

TEST_F(MainFixture, TheParameterListCommandMarksOnlyANewEditorAsOpenedFromTheMenu)
{
    TMain_F& m = make();
    m.muParaClick();
    EXPECT_TRUE(bParaFromMenu);
    bParaFromMenu = false;
    m.muParaClick();
    EXPECT_FALSE(bParaFromMenu);
    EXPECT_EQ(count(ChildKind::Para), 1);
}

TEST_F(MainFixture, TheWizardOpensAfterTheNewEditorWithoutHoldingUpTheWindow)
{
    // With no editor open, the wizard command builds only the Para editor, clears bParaFromMenu
    // and arms Timer_OpenWizard for 2000 ms.
    TMain_F& m = make();
    bParaFromMenu = true;
    m.muParaWizardClick();
    EXPECT_EQ(created, (std::vector<ChildKind>{ChildKind::Para}));
    EXPECT_FALSE(bParaFromMenu);
    EXPECT_TRUE(m.Timer_OpenWizard->isActive());
    EXPECT_EQ(m.Timer_OpenWizard->interval(), 2000);
    // Stopping the timer and calling its handler by hand avoids the two-second wait and keeps a
    // second firing from building another wizard.
    m.Timer_OpenWizard->stop();
    m.Timer_OpenWizardTimer();
    EXPECT_EQ(created, (std::vector<ChildKind>{ChildKind::Para, ChildKind::Wizard}));
    // With the editor open the wizard command raises the wizard at once.
    m.muParaWizardClick();
    EXPECT_FALSE(m.Timer_OpenWizard->isActive());
    EXPECT_EQ(created.size(), 2u);
}

TEST_F(MainFixture, OpeningAFileGoesByItsOwnExtension)
{
    TMain_F& m = make();
    // Only the final extension decides, whatever its case: ".PAR" reaches the parameter loader
    // even with a dot in the directory name, and "drive.par.txt" ends in .txt and is ignored, as
    // is the empty name of a cancelled dialog.
    struct Case {
        QString file;
        const char* handedTo;  // nullptr: nothing happens
        ChildKind window;
    } cases[] = {
        {"/data/set.v2/drive.PAR", "par", ChildKind::Para},
        {"/data/run.SCP", "scp", ChildKind::Scope},
        {"/data/notes.txt", nullptr, ChildKind::Para},
        {"/data/drive.par.txt", nullptr, ChildKind::Para},
        {"", nullptr, ChildKind::Para},  // cancelled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        created.clear();
        filesHanded.clear();
        // Queues the name that the next open-file prompt returns.
        prompts.fileNames.push_back(c.file);
        m.FileOpen1Execute();
        if (c.handedTo) {
            ASSERT_EQ(filesHanded.size(), 1u);
            EXPECT_EQ(filesHanded[0].first, c.handedTo);
            EXPECT_EQ(filesHanded[0].second, c.file);
            // A handed-over file also opens its matching window.
            EXPECT_TRUE(OpenFlag(c.window));
        } else {
            EXPECT_TRUE(filesHanded.empty());
            EXPECT_TRUE(created.empty());
        }
    }
}

// The first Scope build throws; its message appears as a prompt and the flag stays false, so the
// next command tries again. The count is 1 because createChild records only builds that succeed.
TEST_F(MainFixture, AScopeWindowThatCannotBeBuiltIsReportedAndTriedAfresh)
{
    TMain_F& m = make();
    scopeFailures = 1;
    m.muScopeClick();
    EXPECT_EQ(prompts.lastText(), "Out of memory for the scope buffers");
    EXPECT_FALSE(bScopeOpen);
    m.muScopeClick();
    EXPECT_TRUE(bScopeOpen);
    EXPECT_EQ(count(ChildKind::Scope), 1);
}

TEST_F(MainFixture, CloseIsRefusedWhileTheScopeStreams)
{
    TMain_F& m = make();
    m.show();
    m.muScopeClick();
    // ScopeRunning is set only around the close and reset at once, so no later step sees the scope
    // as streaming.
    ScopeRunning = 1;
    EXPECT_FALSE(m.close());
    ScopeRunning = 0;
    EXPECT_EQ(prompts.lastText(), "Scope is Running!");
    EXPECT_TRUE(m.isVisible());
    EXPECT_TRUE(bScopeOpen);
}

// The monitor stops polling before its window closes; every worker is stopped and every child
// closed before the window is gone, so nothing is left to use the port when the link closes it.
TEST_F(MainFixture, CloseStopsTheWorkersAndClosesEveryChild)
{
    TMain_F& m = make();
    m.show();
    m.muMonClick();
    m.muGainClick();
    ASSERT_NE(MonThd, nullptr);
    ASSERT_NE(ParaThd, nullptr);
    // Starting both workers puts them in their polling loops, so the close has to stop them;
    // isBusy being false afterwards shows that close waited for them.
    MonThd->start();
    ParaThd->start();
    EXPECT_TRUE(m.close());
    EXPECT_FALSE(MonThd->isBusy());
    EXPECT_FALSE(ParaThd->isBusy());
    EXPECT_FALSE(bMonOpen);
    EXPECT_FALSE(bGainOpen);
    // The other windows are asked first (one may stay open, and then nothing stops); then the
    // monitor stops before its window closes.
    const std::vector<std::string> expected = {"closed " + std::to_string(int(ChildKind::Gain)), "monitor stopped",
                                               "closed " + std::to_string(int(ChildKind::Mon))};
    // Only the first three entries are compared; later ones, such as the parameter worker's stop,
    // are not checked.
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 3), expected);
}

// The language is written as soon as it is chosen, while port, station, baud and protocol are
// written only when the window is destroyed.
TEST_F(MainFixture, LanguageIsStoredAtOnceAndTheLinkSettingsAtExit)
{
    make();
    nPort = 3;
    nSta = 9;
    nBaud = 4;
    nProtocol = 7;
    main->muLagBig5Click();
    EXPECT_EQ(nLangSW, 1);
    EXPECT_TRUE(file("TorvB_SW.ini").contains("LangSW=1"));
    // Port=3 still missing here shows that the link settings are not yet saved.
    EXPECT_FALSE(file("TorvB_SW.ini").contains("Port=3"));
    main.reset();
    const QByteArray ini = file("TorvB_SW.ini");
    for (const char* key : {"Port=3", "Sta=9", "Baud=4", "Protocol=7", "LangSW=1"})
        EXPECT_TRUE(ini.contains(key)) << key;
}

TEST_F(MainFixture, SwitchingTheLanguageRebuildsTheActiveWindow)
{
    QFile caption(dir.filePath("Caption.ini"));
    ASSERT_TRUE(caption.open(QIODevice::WriteOnly));
    caption.write("[StandIn1]\r\nCap.0=Tuning\r\nCap.1=Tuning-1\r\n\r\n[Main_F]\r\nmuScope.Cap.1=Scope-1\r\n\r\n");
    caption.close();
    TMain_F& m = make();
    m.show();
    m.muGainClick();
    auto* gain = static_cast<StandInChild*>(m.child(ChildKind::Gain));
    // Makes Gain the active subwindow, which is the one the language switch rebuilds.
    m.mdiArea->setActiveSubWindow(static_cast<QMdiSubWindow*>(gain->parentWidget()));
    const int before = gain->activations;
    m.muLagBig5Click();
    EXPECT_EQ(gain->windowTitle(), "Tuning-1");
    EXPECT_EQ(gain->activations, before + 1);
    EXPECT_EQ(m.actions["muScope"]->text(), "Scope-1");
}

TEST_F(MainFixture, StatusBarPanelsFollowTheWidth)
{
    TMain_F& m = make();
    m.resize(1600, 900);
    m.show();
    SetStatusText(1, "Scope");
    // Panel 0 is max(250, 20% of the bar), panel 1 is 150, panel 3 is 80, and panel 2 gets the bar
    // width minus 480. For a bar 1500 wide that gives 300, 150, 1020 and 80.
    m.FormResize();
    const int w = m.StatusBarApp->width();
    EXPECT_EQ(m.statusPanels[0]->width(), std::max(250, int(std::lround(0.2 * w))));
    EXPECT_EQ(m.statusPanels[1]->width(), 150);
    EXPECT_EQ(m.statusPanels[2]->width(), w - 480);
    EXPECT_EQ(m.statusPanels[3]->width(), 80);
    SetStatusText(3, "ON Line");
    EXPECT_EQ(m.statusPanels[3]->text(), "ON Line");
    // A window title longer than the panel widens it; the free panel gives up the room.
    const QString title = "Write Parameters to Driver : a long window title";
    SetStatusText(1, title);
    const int needed = m.statusPanels[1]->fontMetrics().horizontalAdvance(title);
    EXPECT_GE(m.statusPanels[1]->contentsRect().width(), needed);
    // Once panel 1 has grown to fit a title, panel 2 is the bar width minus 330 minus panel 1's
    // width; a 300-wide panel 1 on a 1500 bar leaves 870.
    EXPECT_EQ(m.statusPanels[2]->width(), w - 330 - m.statusPanels[1]->width());
    // A short title returns panel 1 to its 150 width.
    SetStatusText(1, "Scope");
    EXPECT_EQ(m.statusPanels[1]->width(), 150);
    EXPECT_EQ(m.actions["tbScope"]->toolTip(), "Scope");
    EXPECT_EQ(m.actions["tbAbout"]->statusTip(), "About Torv-B SW");
}

TEST_F(MainFixture, ASecondCopyOnThePortIsToldAndGoesOn)
{
    // The port-0 mutex is held by another object, so the window's own creation finds it taken. It
    // reports this as "Com1" and still completes its start.
    ComPortMutex first;
    ASSERT_TRUE(first.create(0));
    TMain_F& m = make();
    EXPECT_EQ(prompts.lastText(), "Com1 : Mutex of Com Port with the same name already Exist !");
    EXPECT_TRUE(m.initialized());
}

// A settings file that cannot be read whole ends the start, in boxes that name the file and say why,
// and the end of the program writes nothing over it: not the link settings, not an empty file in
// its place.
TEST_F(MainFixture, UnreadableSettingsEndTheStartAndStayAsTheyWere)
{
    const QString settings = dir.filePath("TorvB_SW.ini");
    struct Case {
        const char* name;
        std::function<bool()> make;
        int error;
        const char* why;
    };
    // Each case puts something at the settings path that is not a readable regular file, paired
    // with the errno and reason text expected in the prompts. The sparse file is one byte over the
    // size limit.
    const Case cases[] = {
        {"directory", [&] { return QDir(dir.path()).mkdir("TorvB_SW.ini"); }, EISDIR, "Is a directory"},
        {"FIFO", [&] { return hostile::makeFifo(settings); }, EINVAL, "the file is not a regular file"},
        {"link to a device", [&] { return QFile::link("/dev/zero", settings); }, EINVAL, "the file is not a regular file"},
        {"too large", [&] { return hostile::makeSparse(settings, torvel::kMaxIniFileSize + 1); }, EFBIG,
         "the file is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        const QFileInfo before(settings);
        {
            // The watchdog covers only the start and teardown, the steps that open the path, which
            // a FIFO or /dev/zero could keep waiting or reading.
            hostile::HangWatchdog watchdog(std::string("the start with a settings file that is a ") + c.name);
            prompts.shown.clear();
            main = std::make_unique<TMain_F>();
            EXPECT_FALSE(main->initialized());
            const QString named = settings + ": " + c.why;
            ASSERT_EQ(prompts.shown.size(), 2u) << prompts.lastText().toStdString();
            // The first prompt gives the errno number, its strerror text and "path: reason"; the
            // second repeats that same named line after the open failure.
            EXPECT_EQ(prompts.shown[0].text, QString("@0-1-0\nInit_INI_File() fail!\nGetLastError()=%1:%2\n")
                                                 .arg(c.error)
                                                 .arg(QString::fromLocal8Bit(std::strerror(c.error)))
                                                 + named);
            EXPECT_EQ(prompts.shown[1].text, "Open INI File Fail!\n" + named);
            // A failed start leaves the background thread unbuilt.
            EXPECT_EQ(BgThd, nullptr);
            main.reset();
        }
        // Comparing kind, size and modification time before and after shows that nothing was
        // written over the path at teardown.
        const QFileInfo after(settings);
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.lastModified(), before.lastModified());
        // remove handles the file, FIFO and link cases and rmdir handles the directory, so each
        // case starts from an absent path.
        ASSERT_TRUE(QFile::remove(settings) || QDir(dir.path()).rmdir("TorvB_SW.ini"));
    }
}

TEST_F(MainFixture, TheMessagePageTakesLinesFromOtherWindows)
{
    TMain_F& m = make();
    // Each call appends one line and brings the message tab to the front; ClearMainMsg empties the
    // memo.
    AddMainMsg("first");
    AddMainMsg("second");
    EXPECT_EQ(m.MemoMSG->toPlainText(), "first\nsecond");
    EXPECT_EQ(m.PageControlPrj->currentWidget(), m.PageControlPrj->TabSheetMsg);
    ClearMainMsg();
    EXPECT_EQ(m.MemoMSG->toPlainText(), "");
}

TEST_F(MainFixture, OtherWindowsShowTheMessagePanelWithTheirWidthAndColour)
{
    TMain_F& m = make();
    m.show();
    ASSERT_FALSE(m.PanelPrj->isVisible());
    // Either argument shows the panel, and the argument sets the muProject check.
    ShowMainMsgPanel(false);
    EXPECT_TRUE(m.PanelPrj->isVisible());
    EXPECT_FALSE(m.actions["muProject"]->isChecked());
    m.PanelPrj->hide();
    ShowMainMsgPanel(true);
    EXPECT_TRUE(m.PanelPrj->isVisible());
    EXPECT_TRUE(m.actions["muProject"]->isChecked());
    SetMainMsgLook(300, QColor(0x80, 0, 0));
    EXPECT_EQ(m.PanelPrj->width(), 300);
    EXPECT_EQ(m.MemoMSG->palette().color(QPalette::Text), QColor(0x80, 0, 0));
    // A result line wider than the panel wraps: nothing of it lies past the panel's edge.
    AddMainMsg("Current Model : a long model text of the drive is the Same as the file's model");
    QApplication::processEvents();
    // A horizontal scroll maximum of 0 means the long line wrapped inside the 300-wide panel.
    EXPECT_EQ(m.MemoMSG->horizontalScrollBar()->maximum(), 0);
}

TEST_F(MainFixture, ProjectPanelHeaderCollapsesAndCloses)
{
    TMain_F& m = make();
    m.show();
    EXPECT_FALSE(m.PanelPrj->isVisible());
    m.actions["muProject"]->trigger();
    EXPECT_TRUE(m.PanelPrj->isVisible());
    m.actions["muProject"]->setChecked(true);
    // Section 1 toggles the width between 30 and 300; section 2 hides the panel and unchecks
    // muProject.
    m.HeaderControlPrjSectionClick(1);
    EXPECT_EQ(m.PanelPrj->width(), 30);
    m.HeaderControlPrjSectionClick(1);
    EXPECT_EQ(m.PanelPrj->width(), 300);
    m.HeaderControlPrjSectionClick(2);
    EXPECT_FALSE(m.PanelPrj->isVisible());
    EXPECT_FALSE(m.actions["muProject"]->isChecked());
}

TEST_F(MainFixture, ScopeReopensWithTheOtherBufferLengthOnceClosed)
{
    TMain_F& m = make();
    // Each case is a stored length and the key expected after the reopen: 1 becomes 6, and any
    // other length, here 6 or 3, becomes 1.
    for (const auto& [length, next] : {std::pair{1, "S20M2=6"}, std::pair{6, "S20M2=1"}, std::pair{3, "S20M2=1"}}) {
        SCOPED_TRACE(length);
        nS20M2 = length;
        bScopeOpen = true;
        m.Timer_ReOpenScope->start();
        m.Timer_ReOpenScopeTimer();
        // While the old Scope window is open, the handler keeps the timer running and builds
        // nothing.
        EXPECT_TRUE(m.Timer_ReOpenScope->isActive());  // the old window is still open
        bScopeOpen = false;
        const int before = count(ChildKind::Scope);
        m.Timer_ReOpenScopeTimer();
        EXPECT_FALSE(m.Timer_ReOpenScope->isActive());
        EXPECT_TRUE(file("TorvB_SW.ini").contains(next));
        EXPECT_EQ(count(ChildKind::Scope), before + 1);
        // Closing the window and waiting for its flag lets the next case start with no Scope open.
        m.child(ChildKind::Scope)->parentWidget()->close();
        ASSERT_TRUE(spinUntil([] { return !bScopeOpen; }));
    }
}

TEST_F(MainFixture, HiddenOptionsApplyTheToolBoxesEvenWhenCancelled)
{
    TMain_F& m = make();
    TMainGod_F god;
    // The global points at this local dialog for actGodExecute and is cleared at the end, before
    // the dialog is destroyed.
    MainGod_F = &god;
    struct Case {
        bool ok;
        bool burnMenu;
    } cases[] = {{false, false}, {true, true}};
    GodMode.Set_Hidden(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ok);
        created.clear();
        bool hiddenShown = false;
        // Queued with zero delay, so it runs while actGodExecute waits on the dialog and after the
        // boxes have been filled from GodMode.
        QTimer::singleShot(0, &god, [&] {
            hiddenShown = god.ckHidden->isChecked();  // the flag boxes come from GodMode
            god.ckBurn->setChecked(true);
            god.ckParTool->setChecked(true);
            god.cbTorvelToolSet->setChecked(false);
            (c.ok ? god.bbOK : god.bbCancel)->click();
        });
        m.actGodExecute();
        EXPECT_TRUE(hiddenShown);
        // The burn flag and burn menu follow OK only, while the tool-menu visibility and the
        // CfgTool window change in both cases.
        EXPECT_EQ(GodMode.Is_Burn(), c.ok);
        EXPECT_EQ(m.muBurn->menuAction()->isVisible(), c.burnMenu);
        EXPECT_TRUE(m.actions["muParCfgTool"]->isVisible());
        EXPECT_FALSE(m.actions["muTorvelTool"]->isVisible());
        EXPECT_TRUE(bCfgToolOpen);
    }
    // Restores GodMode so later tests start with both flags off.
    GodMode.Set_Burn(false);
    GodMode.Set_Hidden(false);
    MainGod_F = nullptr;
}

TEST_F(MainFixture, DebugPagesTakeTheLogWhileShown)
{
    TMain_F& m = make();
    // The first call shows the debug pages on tsInf and routes Add2Inf to Memo1 instead of
    // LOG.ini; the second call moves MemoMSG back to Panel1 and sends the log to the file again.
    m.actDebugInfExecute();
    EXPECT_TRUE(m.PageControlPrj->isVisibleTo(&m));
    EXPECT_EQ(m.PageControlPrj->currentWidget(), m.PageControlPrj->tsInf);
    EXPECT_EQ(m.MemoMSG->parentWidget(), m.PageControlPrj->TabSheetMsg);
    Add2Inf("to the memo");
    // The line reaches the memo after a delay, so the test spins for it.
    EXPECT_TRUE(spinUntil([&] { return m.PageControlPrj->Memo1->toPlainText().contains("to the memo"); }));
    EXPECT_FALSE(file("LOG.ini").contains("to the memo"));
    m.actDebugInfExecute();
    EXPECT_EQ(m.MemoMSG->parentWidget(), m.Panel1);
    Add2Inf("to the file");
    EXPECT_TRUE(file("LOG.ini").contains("to the file"));
}

TEST_F(MainFixture, DebugPagesShowTheStateAndDumpOneRecord)
{
    TMain_F& m = make();
    TDebugPages& d = *m.PageControlPrj;
    bParaOpen = true;
    bOnLine = true;
    // Copies the global open and online flags into the check boxes and the status label.
    d.Timer1Timer();
    EXPECT_TRUE(d.cbPara->isChecked());
    EXPECT_FALSE(d.cbScope->isChecked());
    EXPECT_EQ(d.Label4->text(), "ON-Line");
    EXPECT_FALSE(d.cbBgThd->isChecked());

    const int locks = nComLockCount;
    d.Button3Click();
    EXPECT_EQ(nComWaitResult, 123u);
    // The lock count afterwards equals the count before the call.
    EXPECT_EQ(nComLockCount, locks);

    nSta = 4;
    d.BitBtn2Click();
    // Dumps the link settings as key=value lines in a fixed order, starting with the station.
    EXPECT_TRUE(d.Memo2->toPlainText().startsWith("sta=4\nnPort=0\nbaud=1\nprotocol=0\nnLangSW=0\nWAIT_ABANDONED=128"));

    m.actDebugInfExecute();
    d.Edit3->setText("x");
    d.Edit4->setText("0");
    d.Button4Click();
    EXPECT_EQ(prompts.lastText(), "'x' is not a valid integer value");
    // A one-group table holding a single record P0-3; 0xFFFE read as a signed 16-bit value gives
    // the -2 that the dump prints.
    nGroupNo = 1;
    nGroupCap[0] = 1;
    pParaInfo[0].resize(1);
    pParaInfo[0][0].Set_Idx(0, 3);
    pParaInfo[0][0].Set_Val(0xFFFE);
    d.Edit3->setText("0");
    d.Button4Click();
    d.Edit3->setText("1");
    d.Button4Click();
    // Put back to empty before waiting, so these globals do not carry into later tests.
    nGroupNo = 0;
    nGroupCap[0] = 0;
    pParaInfo[0].clear();
    EXPECT_TRUE(spinUntil([&] { return d.Memo1->toPlainText().contains("not loaded"); }));
    const QString memo = d.Memo1->toPlainText();
    EXPECT_TRUE(memo.contains("pParaInfo[0][0]=P0-3\npParaInfo[iG][iD].Get_orgVal()=-2\npParaInfo[iG][iD].Get_orgVal()=-2\n"))
        << memo.toStdString();
    // Group 1 lies past nGroupNo of 1 and is reported as not loaded instead of being read.
    EXPECT_TRUE(memo.contains("pParaInfo[1][0] is not loaded"));

    d.BitBtn1Click();
    EXPECT_EQ(d.Memo1->toPlainText(), "");
    d.sgSClick(0, 0);
    EXPECT_EQ(d.sgS->item(0, 1)->text(), "1[0]");
    EXPECT_EQ(d.sgS->item(1, 0)->text(), "1");
    // Typing into Edit3 marks iG as modified, while the memo's first line still holds the state
    // from before the change.
    QTest::keyClick(d.Edit3, Qt::Key_Right);
    QTest::keyClick(d.Edit3, Qt::Key_5);
    EXPECT_TRUE(spinUntil([&] { return d.Memo1->toPlainText().contains("  iG is modified"); }));
    EXPECT_TRUE(d.Memo1->toPlainText().startsWith("iG is NOT modified"));
}

// Help > Support hands the page of the language to the desktop's xdg-open, as one argument.
TEST_F(MainFixture, SupportOpensThePageOfTheLanguageOnTheDesktop)
{
    TMain_F& m = make();
    // Each recorded call starts with "1:", the single argument; language 1 and then language 0
    // each pick their own page.
    XdgOpenStandIn desktop(XdgOpenStandIn::Desktop::Opens);
    nLangSW = 1;
    m.actions["muSupport"]->trigger();
    ASSERT_TRUE(spinUntil([&] { return desktop.calls().size() == 1; }));
    nLangSW = 0;
    m.actions["muSupport"]->trigger();
    ASSERT_TRUE(spinUntil([&] { return desktop.calls().size() == 2; }));
    EXPECT_EQ(desktop.calls(),
              QStringList({"1:https://www.marvek.example/tw/support", "1:https://www.marvek.example/en/support"}));
    // The extra 200 ms shows that no prompt follows a successful open.
    spinUntil([] { return false; }, 200);
    EXPECT_TRUE(prompts.shown.empty());
}

// xdg-open that finds no browser ends with a failure; one without xdg-open never runs. Either
// way the user reads, once, that nothing opened the page, and where it is.
TEST_F(MainFixture, SupportWithoutABrowserSaysSoOnceAndGivesTheAddress)
{
    // A fresh window for each case; a desktop with no handler and a missing xdg-open must both end
    // in exactly one prompt that gives the address.
    for (const auto desktop : {XdgOpenStandIn::Desktop::NoMethod, XdgOpenStandIn::Desktop::Missing}) {
        SCOPED_TRACE(int(desktop));
        TMain_F& m = make();
        prompts.shown.clear();
        XdgOpenStandIn xdg(desktop);
        m.actions["muSupport"]->trigger();
        ASSERT_TRUE(spinUntil([&] { return !prompts.shown.empty(); }));
        // Waiting longer makes a second, late prompt show up in the count.
        spinUntil([] { return false; }, 200);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.lastText(), "The support page could not be opened because no web browser was found. Please "
                                      "open this address in a browser:\nhttps://www.marvek.example/en/support");
    }
}

} // namespace

#include "main_form_test.moc"
