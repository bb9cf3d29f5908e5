#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <map>

#include "clock.h"
#include "user_wait.h"
#include "wizard_checks.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class CParaInfo;
class TParaList_F;
class WizardDriveWorker;
struct WizardDriveCheckResult;
struct WizardWriteResult;
namespace torvel { class WorkerEvent; }

// What the wizard needs of the program around it.
struct WizardHooks {
    // The parameter editor, opened for the wizard (bParaFromMenu false) when it is not open;
    // nullptr when it cannot be made.
    std::function<TParaList_F*()> openEditor;
    std::function<void(int helpId)> showHelp;
    // The pulse type chooser; true when it closed with OK (PulseCmdCode then holds the choice).
    std::function<bool()> choosePulseType;
};

// The setup wizard: loads the drive's parameters (or a parameter file) through the parameter
// editor, shows one control mode's settings on pages, checks them and writes them to the drive or
// saves them as a parameter file.
class TParaWizard_F final : public QWidget {
public:
    enum class LoadState { Empty, Loading, Shown, Failed };

    TParaWizard_F(const QString& programFolder, WizardHooks hooks, torvel::Clock& clock = torvel::steadyClock());
    ~TParaWizard_F() override;

    // Buttons and actions.
    void bbGetValsClick();
    void bbLoadFromFileClick();
    void bbWriteClick();
    void bbSaveCFGClick();
    void BitBtn1Click();
    void actCheckALLExecute();
    void actShowSatatusExecute();
    void cbShowWrittenValsClick();
    void Image12Click();
    // The load wait, every 1000 ms while Timer1 runs.
    void Timer1Timer();
    void OnParaLoaded();
    void ClearWrittenStatus();
    void FormActivate();
    // What a language switch changes: the lists and mode texts wait for the next load, the grid
    // header follows at once. Also the language step while another window is in front.
    void RelabelTexts();

    // Mode and values.
    void SetCtlMode();
    void FillDIOFunctions();
    void actSetDefaultExecute();
    void ShowPulseType(std::uint16_t code);
    void edP144Exit();
    // The user picked an entry of a list (the old toolkit's change event: not run by code).
    void cbCtlModeChange();
    void cbDI1FunctionsChange(int slot);
    void cbDO1FunctionsChange(int slot);

    // What the controls hold, for the checks.
    WizardInputs inputs() const;
    void RunModeChecks();

    LoadState loadState() const { return state_; }
    bool timerActive() const;
    // From the click on Write until its check, its question and its list are over.
    bool driveWorkRunning() const { return step_ != DriveStep::None; }
    // The program ends without its windows closing (the display went away): the write on the line
    // ends, no other follows, and the worker is joined.
    void endDriveWorkWithoutWindow();
    // The program ends: the list on the line stops before its next write; the window's close
    // handles what came of it.
    void stopDriveList();
    // A control by its objectName, for the shell's captions and the tests.
    template <class T>
    T* control(const QString& name) const { return findChild<T*>(name); }
    QTabWidget* pages() const { return pcCtlMode; }
    QTableWidget* statusGrid() const { return sgWrittenStatus; }
    QComboBox* slotCombo(int slot) const { return DIOCombo[std::size_t(slot)]; }
    QRadioButton* slotContactA(int slot) const { return DIOContactA[std::size_t(slot)]; }

    QSize sizeHint() const override { return {900, 720}; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Layout.
    void buildWindow();
    QWidget* buildCommonPage();
    QWidget* buildPositionPage();
    QWidget* buildSpeedPage();
    QWidget* buildTorquePage();
    QWidget* buildCheckPage();
    QWidget* buildStatusPage();
    QGroupBox* group(const char* name, const QString& caption, QWidget* parent);
    QLineEdit* edit(const char* name, QWidget* parent);
    QLabel* label(const char* name, const QString& text, QWidget* parent);
    QRadioButton* radio(const char* name, const QString& text, QWidget* parent);
    void connectPair(QRadioButton* yes, QRadioButton* no, std::function<void()> handler);
    QWidget* editRow(QWidget* parent, const QString& caption, const char* editName, const char* rangeName);
    void buildRegs(QGroupBox* box, const char* editPrefix, const char* rangePrefix, const QString& unit);

    // Texts.
    QString msg(int number, const QString& def) const;
    QString reasonText(int status, const QString& def) const;
    void box(const QString& text);
    // The button group's caption names where the values came from: the drive (empty) or a file.
    void showSource(const QString& file);

    // Loading.
    // The editor's load flags cleared before a load starts; the wait for it shown and started.
    void armLoadFlags();
    void startWaiting(TParaList_F* editor);
    TParaList_F* editorForLoad();
    void failLoad();
    // Shows the wizard in front of the other windows once no box is up and the program has the
    // focus back (a few seconds at most after the box closed).
    void bringToFront(int tries = 100);
    void setTabShown(QWidget* page, bool shown);
    bool valuesShown() const;

    // Values.
    void applyRecord(int number, const CParaInfo& r);
    void setEdit(const char* name, const CParaInfo& r, const char* range);
    void takeLimits(int entry, const CParaInfo& r, bool all = true);
    void showSlot(int slot, const CParaInfo& r);
    void updateGearAndBrake();
    void setEnabled(std::initializer_list<const char*> names, bool on);
    bool checked(const char* name) const;
    void check(const char* name);
    QString text(const char* name) const;

    // Write and save.
    void fillStatusGrid(bool builtInHeader, const std::function<QString(const ParVals&)>& result);
    // The check's outcome on the GUI thread: the question, then the list's start.
    void driveChecked(const WizardDriveCheckResult& drive);
    // Starts the write of the accepted entries on the worker; WriteToServoDone takes its end.
    void WriteToServo();
    bool WriteToServoDone(const WizardWriteResult& r);
    void showRowResult(int row, int result);
    void driveReport(const torvel::WorkerEvent& e);
    // The user's wait from the click to the list's end: the pointer shows busy after a while,
    // the buttons wait, and a close asked for meanwhile is done once the worker has let go.
    enum class DriveStep { None, Checking, Writing };
    void beginDriveWork();
    void endDriveWork();
    // The worker has let go of the drive: a close asked for meanwhile is done now. True when so.
    bool closeIfAsked();
    // The list went out with nobody left to read its box (the window closed, the program ends):
    // the log says which parameters the drive took and which it did not.
    void logListLeft(const WizardWriteResult& r);
    // Joins the worker, the write on the line ended whole, and logs a list it cut.
    void joinDriveWorker();
    void StoreToWorkArea();

    QString folder_;
    WizardHooks hooks_;
    torvel::Clock& clock_;
    LoadState state_ = LoadState::Empty;
    // The editor whose reports count as progress; kept as a plain object, since its reports may
    // still arrive while it is being torn down.
    QPointer<QObject> watched_;
    bool progress_ = false;  // the editor reported since the last tick
    std::optional<QString> source_;  // the shown values' source, once there is one
    // Slots whose drive value names a function the chosen mode does not offer, until the user
    // picks one.
    std::array<bool, kLastSlot + 1> notOffered_{};
    std::unique_ptr<WizardDriveWorker> driveWorker_;
    DriveStep step_ = DriveStep::None;
    std::uint8_t station_ = 0;       // the station the check and its list talk to
    std::uint16_t modeAtWrite_ = 0;  // CtlModeCode when the list was sent
    bool closeAsked_ = false;
    std::optional<torvel::UserWait> wait_;
    QTimer* waitTicks_ = nullptr;  // the wait's check-ins while the event loop turns

    QGroupBox* gbCtlMode = nullptr;
    QComboBox* cbCtlMode = nullptr;
    QLabel* lbInfo1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QGroupBox* gbBtArea = nullptr;
    QPushButton* bbWrite = nullptr;
    QPushButton* bbCheck = nullptr;
    QCheckBox* cbShowWrittenVals = nullptr;
    QTabWidget* pcCtlMode = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QWidget* TabSheet3 = nullptr;
    QWidget* TabSheet4 = nullptr;
    QWidget* TabSheet5 = nullptr;
    QWidget* tsWritState = nullptr;
    QTableWidget* sgWrittenStatus = nullptr;
    std::array<QPlainTextEdit*, 5> Memo{};  // 1..4
    QLabel* Image12 = nullptr;
    QTimer* Timer1 = nullptr;
    std::array<QComboBox*, kLastSlot + 1> DIOCombo{};
    std::array<QRadioButton*, kLastSlot + 1> DIOContactA{};
    std::array<QRadioButton*, kLastSlot + 1> DIOContactB{};
};
