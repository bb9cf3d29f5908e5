#pragma once

#include <QDeadlineTimer>
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <map>
#include <memory>

#include "com_port_mutex.h"
#include "program_end.h"
#include "window_seams.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPlainTextEdit;
class QStatusBar;
class QTimer;
class QToolBar;
class QToolButton;
class TAppBackgroundThread;
class TDebugPages;
class CloseAskedInBox;

// The application's title, also the main window's caption.
inline constexpr char kAppTitle[] = "Marvek Torvel Qeltro Series - Torvel-B Software";

// The strip over the left panel: the page caption, a collapse button and a close button.
class THeaderStrip : public QWidget {
    Q_OBJECT
public:
    explicit THeaderStrip(QWidget* parent = nullptr);
    QLabel* section0 = nullptr;
    QToolButton* section1 = nullptr;  // collapse and widen
    QToolButton* section2 = nullptr;  // close
    int section1Image = 19;
};

// The MDI frame window: menus and tool bars that open every working window, the left panel with
// the message page and the hidden debug pages, the status bar, and the program's long-lived
// workers. It exists for the whole run.
class TMain_F : public QMainWindow {
    Q_OBJECT
public:
    TMain_F();
    ~TMain_F() override;

    // False when the settings files could not be read or the window could not be built; the
    // program then ends (the reason was shown).
    bool initialized() const { return initialized_; }

    Q_INVOKABLE void FormActivate();
    void ApplyLanguage();
    void ApplyToolHints();
    // The main window's texts that are not captions, again in the current language: the tool
    // hints (while the window shows), the link state and the message panel's header.
    void Relabel();

    void muSettingFClick();
    void muLagEngClick();
    void muLagBig5Click();
    void MuLagGBClick();
    void muScopeClick();
    void muGainClick();
    void muDIOClick();
    void muMonClick();
    void muAnalogClick();
    void muModelInfClick();
    void muAlarmClick();
    void muParaClick();
    void muParaWizardClick();
    void muParCfgToolClick();
    void muTorvelToolClick();
    void muProjectClick();
    void muTopicClick();
    void muParaHelpClick();
    void muBurnDriverClick();
    void muBurnKeyPadClick();
    void FileOpen1Execute();
    void HelpAbout1Execute();
    void muSupportClick();
    void FormResize();
    void actDebugInfExecute();
    void actGodExecute();
    void Timer_ReOpenScopeTimer();
    void Timer_OpenWizardTimer();
    void HeaderControlPrjLayout();
    void HeaderControlPrjSectionClick(int section);
    void PageControlPrjChange();
    void AddMainMsg(const QString& text);
    void ClearMainMsg();

    // The window a command opened and that is still open; nullptr otherwise.
    QWidget* child(ChildKind kind) const;
    // Makes the window of a kind and sets its open flag, or brings the open one to the front;
    // nullptr when there is none.
    QWidget* openChild(ChildKind kind);

    QMdiArea* mdiArea = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QMenu* muBurn = nullptr;
    QWidget* PanelPrj = nullptr;
    THeaderStrip* HeaderControlPrj = nullptr;
    QWidget* Panel1 = nullptr;
    QPlainTextEdit* MemoMSG = nullptr;
    TDebugPages* PageControlPrj = nullptr;
    QStatusBar* StatusBarApp = nullptr;
    QLabel* statusPanels[4] = {};
    bool hintShown_ = false;
    QString textUnderHint_;  // the first panel's text while a hint covers it
    QTimer* Timer_ReOpenScope = nullptr;
    QTimer* Timer_OpenWizard = nullptr;
    // Every action by its control name (muScope, tbScope, actGod, ...).
    std::map<QString, QAction*> actions;

    std::unique_ptr<TAppBackgroundThread> bgThread;
    std::unique_ptr<torvel::WorkerThread> paraThread;
    std::unique_ptr<torvel::WorkerThread> monThread;

    static constexpr int kWorkerStopMs = 3000;

    // The program ends with nobody to answer (a signal asked it to, or its display went away): a
    // box's text goes to the log, what the windows changed in the drives is given back, the
    // workers are joined, the settings are written. From the main loop (Unwind) boxes open are
    // answered as Escape would, the windows closed as at the user's close once back in the main
    // loop, and the loop is left; a close of the user's that waits in a box goes on that way and
    // ends the program itself. During the start (Now) the process ends once that is done; without
    // a display (WithoutDisplay) no window is touched and the toolkit ends the process after.
    void endUnattended(const QString& why, ProgramEnd::How how = ProgramEnd::How::Unwind);
    bool ended() const { return ended_; }
    // How long an unattended end waits for the windows to leave their boxes and waits.
    static constexpr int kUnwindMs = 10000;
    static constexpr int kUnwindStepMs = 10;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool event(QEvent* e) override;
    void showHint(const QString& tip);

private:
    void construct();
    void buildMenus();
    void buildToolBars();
    void buildLeftPanel();
    void buildStatusBar();
    QAction* addCommand(QMenu* menu, const char* name, const char* caption, void (TMain_F::*handler)());
    QAction* addToolCommand(QToolBar* bar, const char* name, const char* caption, void (TMain_F::*handler)());
    void createWorkers();
    void createPortMutex();
    void closeChild(ChildKind kind);
    // Closes every child but the status monitor, each through its own close handler, those that
    // may stay open first; false when one of them stays open, and the ones after it are not asked.
    // One last delivery of the I/O window's owed releases at exit; says which did not arrive.
    void settleReleases();
    bool askChildrenToClose();
    static void closeSubWindow(QMdiSubWindow* sub);
    static void destroySubWindow(QMdiSubWindow* sub);
    void setLanguage(int lang);
    // Stops the workers and closes every child before the link may close the port.
    void stopEverything();
    // The workers alone, the main window's and the windows' drive workers, joined.
    void stopWorkers();
    void FormDestroy();

    // What the user's close and an unattended end share once every window may close: the
    // workers stopped, the windows closed through their own handlers, the last delivery of what is
    // owed.
    void endEverything();
    void leaveDialogs(bool atOnce);
    void finishWhenUnwound(QDeadlineTimer deadline);
    void finishUnattended();
    void endWithoutDisplay();
    // The diagnostic lines go to the debug pages' memo while the pages show and the program is not
    // ending, otherwise to LOG.ini.
    void routeLog();
    // A close asked while a box was up goes on once no box is up and the loop under the box runs
    // again.
    void closeWhenAnswered(int loopLevel);

    bool initialized_ = false;
    bool ended_ = false;
    bool endedWithoutDisplay_ = false;
    QTimer* closeLater_ = nullptr;
    std::unique_ptr<CloseAskedInBox> closeAskedInBox_;
    std::map<ChildKind, QPointer<QMdiSubWindow>> children_;
    ComPortMutex comPortMutex_;
};

extern TMain_F* Main_F;
extern torvel::WorkerThread* ParaThd;
extern torvel::WorkerThread* MonThd;

// The open flag of a child kind.
std::atomic<bool>& OpenFlag(ChildKind kind);
