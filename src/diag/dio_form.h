#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <map>

#include "dio_rows.h"
#include "drive_regs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Shadow words of the digital I/O window, kept for the program run.
extern std::array<std::uint16_t, kDiCount> nDICode;
extern std::array<std::uint16_t, kDoCount> nDOCode;
extern std::uint16_t nDISwMask;  // P3-06
extern std::uint16_t nDIState;   // P4-07
extern std::uint16_t nDOForce;   // P4-06
extern std::uint16_t nDOStatus;  // P4-09
extern int nJogSpeed;
extern bool bJogInvert;

// The digital I/O window: the inputs' and outputs' functions and live states, software control of
// the inputs, forcing of the outputs, jog and forced servo-on. While active it polls every 250 ms;
// whatever it switched on in the drive it switches off again when it loses the user.
class TDIO_F final : public QWidget {
    Q_OBJECT
public:
    explicit TDIO_F(std::function<void(int)> showHelp = {}, QWidget* parent = nullptr);
    ~TDIO_F() override;

    // Handlers, public so that the tests reach them as the main window and the user would.
    void FormActivate();
    void FormDeactivate();
    void tmr1Timer();
    void ckDIClick(int row);
    void bbDIClick(int row);
    void sbDOClick(int row);
    bool edJogSpdExit();
    void jogDown(bool positive);
    void jogUp();
    // A jog command is in the drive and its stop has not yet been taken.
    bool jogging() const { return jogging_; }
    // Poll intervals: while the drive answers, and while it says nothing at all.
    static constexpr int kPollMs = 250;
    static constexpr int kSilentRetryMs = 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QString msg(int number, const char* def) const;
    void showLooks(IoLook look);
    void showState(QLabel* st, IoLook look);
    void showPoll();
    void fillFunctions();
    bool stopJog();
    void ckForceSvOnClick(bool checked);
    // Gives back the forced outputs and the forced servo-on; on a failure the window shows what the
    // drive still holds and warns.
    void releaseForcing();
    void closeWindow();
    // Back to the poll's own pace after a user's action reached the drive.
    void resumePoll();
    // A user's write to address failed. Unless the drive refused it, it may be carried out all the
    // same, at once or when a silent drive takes its queued requests: the window writes the
    // register again once the drive answers, with only what was on both before and after the write.
    void oweWrite(const DriveError& e, std::uint16_t address, std::uint16_t before, std::uint16_t after);
    // Writes the owed stop and registers (under the caller's lock); a failure other than the
    // drive's refusal is thrown and leaves them owed.
    void settleOwed();
    bool owing() const { return stopOwed() || !owed_.empty(); }
    // The tick runs while the window polls and while it owes the drive a write.
    void keepTicking();
    void pollFailed(const QString& text, bool silent);
    void showInactive();
    // Shows a failure of the user's action; while one action runs several drive steps (leaving
    // the window, closing it) only its first failure is shown, the others go to the log.
    void showFailure(const QString& text, bool warning = false);
    template <class F> void asOneAction(F steps);
    bool stopOwed() const { return jogging_ && !jogHeld_; }

    std::function<void(int)> showHelp_;
    std::array<QLabel*, kDiCount> lbDI{};
    std::array<QLabel*, kDiCount> stDI{};
    std::array<QCheckBox*, kDiCount> ckDI{};
    std::array<QPushButton*, kDiCount> bbDI{};
    std::array<QLabel*, kDoCount> lbDO{};
    std::array<QLabel*, kDoCount> stDO{};
    std::array<QPushButton*, kDoCount> sbDO{};
    QLineEdit* edJogSpd = nullptr;
    QPushButton* bbJogP = nullptr;
    QPushButton* bbJogN = nullptr;
    QCheckBox* ckJogINV = nullptr;
    QCheckBox* ckForceSvOn = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* bbOK = nullptr;
    QTimer* tmr1 = nullptr;
    bool bDIOPause = false;
    bool bDIOPolled = false;
    bool bDIOTimerBusy = false;
    bool activated_ = false;      // an activation read the drive's functions
    bool jogging_ = false;
    bool jogHeld_ = false;        // a jog button is down: its stop comes with its release
    bool jogBoxShown_ = false;    // this click's failure is on screen already
    bool polling_ = false;        // between a good activation and the next deactivation
    std::map<std::uint16_t, std::uint16_t> owed_;  // register -> value the drive must be given
    QString lastPollFailure_;     // logged once while the same failure repeats
    bool inAction_ = false;
    QString actionFailure_;
    QString stopFailure_;
    bool closing_ = false;
};
