#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "clock.h"
#include "drive_codes.h"
#include "drive_jobs.h"
#include "window_drive.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;

// Gains last read from the drive and last computed or taken for a download, by the index
// P2-00..P2-06, P2-23..P2-26, P1-37. They live for the program run; each new window zeroes them.
extern std::array<std::uint16_t, 12> nDrvGain;
extern std::array<std::uint16_t, 12> nCalGain;
// The value last written to P2-47 by a start or a stop of auto-tuning (kept between windows).
extern std::uint16_t nTuneCtrl;

// What the tuning window needs from outside: the manual-mode question, help, the drive's codes,
// and the clock its time-outs run on.
struct GainChoices {
    // Shows the warning dialog; true when the user agrees to switch to manual tuning mode.
    std::function<bool(QWidget*)> askManualMode;
    std::function<void(int helpId)> showHelp;
    std::optional<DriveCodes> codes;
    torvel::Clock* clock = nullptr;  // the steady clock when null
};

// The tuning window: off-line gain computation, upload, copy and download with read-back, and the
// drive's on-line auto-tuning with its poll.
class TGain_F final : public QWidget {
    Q_OBJECT
public:
    explicit TGain_F(GainChoices choices = {}, QWidget* parent = nullptr);
    ~TGain_F() override;

    void ComputeGains();
    void UpdateComputeButton();
    void StartStopTuning();

    // Handlers, public so that the shell's menu and the tests reach them as the user would.
    void bbComputeClick();
    void bbUploadClick();
    void bbImportClick();
    void bbDownloadClick();
    void bbWriteNowClick();
    void tmrWaitTuneOKTimer();
    void pgctlMethodChange(int page);
    void FormActivate();
    // The texts the window builds itself, in the current language: the Compute button and the
    // bandwidth list.
    void Relabel();
    int nGainPage = 0;

    // A poll's read of P2-47 (or the run's end) is out on the worker and its answer not yet handled.
    bool tunePollOut() const { return bTuneTimerBusy; }
    // "In Drive" shows unknown values and is read again once the drive answers.
    bool driveColumnOwed() const;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void buildOffLinePage(QWidget* page);
    void buildOnLinePage(QWidget* page);
    void buildResultBox(QWidget* box);
    QString msg(int number, const char* def) const;
    void fail(const QString& text);
    // Closed after a stop its drive did not take: the run's call-off is due to that drive.
    void leaveCallOffDue();
    void switchCalColour();
    void switchDrvColour();
    void showDriveColumn();
    // The upload's reads; the caller holds the lock.
    void readDriveGains();
    void download();
    // The job that reads what "In Drive" shows, on the worker: the gains by their index, then P2-31.
    DriveJobs::Job gainsJob() const;
    // "In Drive" after a fault: unknown until the drive answers, then what it holds.
    void driveColumnUnknown();
    void gainsArrived(const std::vector<std::uint16_t>& words);
    // Turns the drive to manual tuning mode, asking the user; the caller holds the lock.
    void ensureManualMode();
    // The on-line page.
    void readOnLineSettings();
    void nameBandwidths();
    void backToOffLine(const QString& text);
    void ckAssignBWChanged(bool assigned);
    void startTuning();
    void stopTuning();
    // Writes P2-47 between the unlock and the closing of P2-08 (throws when the unlock or the write
    // fails); false when the closing was not answered. sent: whether the write of P2-47 went out.
    bool writeUnlockThenP247(std::uint16_t value, bool* sent = nullptr);
    std::uint16_t p232WithChosenMode(std::uint16_t p232);
    // How a run ended: the drive finished it; it was called off at the time-out (stopped false when
    // the drive refused the stop); the port lock was refused; or the drive said nothing, so what
    // became of the run is not known.
    enum class Outcome { Complete, TimeOut, LockLost, NoAnswer, AnotherDrive };
    // text: why the port lock was refused, or why the stop failed; gains: what the worker read of
    // "In Drive" with the end (empty when it could not).
    void endRun(Outcome outcome, bool stopped, const QString& text, const std::vector<std::uint16_t>& gains);
    // The worker's answer to the run's poll, or to the end of its time.
    void tuneJobArrived(const DriveJobs::Outcome& o);
    // Asks the worker for the poll's read, or at the time-out for the run's end; false when it is busy.
    bool startTuneJob(bool timeOut);
    // Writes P2-47 := p247 to stop a run; false with the text in sErrMsg.
    bool sendStop(std::uint16_t p247);
    // Shows the run's end once no other box is on screen.
    void showOutcomeWhenAlone();
    torvel::Clock& clock() const;

    struct PendingOutcome {
        QString text;
        bool complete = false;
    };
    std::optional<PendingOutcome> pendingOutcome_;  // a run's end not told yet

    GainChoices choices_;
    QTabWidget* pgctlMethod = nullptr;
    QLineEdit* edBW = nullptr;
    QLineEdit* edJ_Ratio = nullptr;
    QComboBox* cbxRigid = nullptr;
    QFrame* pnlCompute = nullptr;
    QFrame* pnlUpload = nullptr;
    QFrame* pnlUpload2 = nullptr;
    QLineEdit* edP1_37 = nullptr;
    QLineEdit* edP2_00 = nullptr;
    QLineEdit* edP2_02 = nullptr;
    QLineEdit* edP2_04 = nullptr;
    QLineEdit* edP2_06 = nullptr;
    QLineEdit* edP2_23 = nullptr;
    QLineEdit* edP2_24 = nullptr;
    QLineEdit* edP2_25 = nullptr;
    QLineEdit* edP2_26 = nullptr;
    QLabel* stC1_37 = nullptr;
    QLabel* stC2_00 = nullptr;
    QLabel* stC2_02 = nullptr;
    QLabel* stC2_04 = nullptr;
    QLabel* stC2_06 = nullptr;
    QLabel* stC2_23 = nullptr;
    QLabel* stC2_24 = nullptr;
    QLabel* stC2_25 = nullptr;
    QLabel* stC2_26 = nullptr;
    QLabel* st_r_max = nullptr;
    QLabel* stBW = nullptr;
    QPushButton* bbCompute = nullptr;
    QPushButton* bbUpload = nullptr;
    QPushButton* bbImport = nullptr;
    QPushButton* bbDownload = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QProgressBar* ProgressBarTune = nullptr;
    QLabel* Label5 = nullptr;
    // On-line page.
    QRadioButton* ckAssignBW0 = nullptr;
    QRadioButton* ckAssignBW = nullptr;
    QComboBox* cbxP2_31 = nullptr;
    QGroupBox* gbP232 = nullptr;
    QRadioButton* rbX1 = nullptr;
    QRadioButton* rbX2 = nullptr;
    QLineEdit* edTurn = nullptr;
    QLineEdit* edFreq = nullptr;
    QLineEdit* edTime = nullptr;
    QPushButton* bbWriteNow = nullptr;
    QTimer* tmrWaitTuneOK = nullptr;
    std::int64_t tuneDeadlineMs_ = 0;
    std::int64_t tuneNominalEndMs_ = 0;
    bool bTuneTimerBusy = false;  // a poll's read is out on the worker, or a run's end is being handled
    quint32 tuneJob_ = 0;         // the job of this run out on the worker, so that only its answer counts
    bool tuneJobEnds_ = false;    // that job ends the run (the time-out)
    bool changingPage_ = false;
    // The user asked this window's run to stop and its drive did not take the stop: the run may
    // go on in that drive, and its call-off is what the window owes it.
    bool stopNotTaken_ = false;
    // "In Drive" read again once the drive answers, after a fault left it unknown.
    DriveReread* gainsReread_ = nullptr;
    // A run the drive did not answer for: called off (if it is still going) and "In Drive" read,
    // once the drive answers.
    DriveReread* runCallOff_ = nullptr;
    // The drive the window works with, from its first good exchange: what it reads, what it
    // writes, the runs it starts and calls off.
    WindowDrive drive_{{}, "Gain_F"};
};
