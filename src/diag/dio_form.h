#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "dio_link_worker.h"
#include "dio_rows.h"
#include "drive_regs.h"
#include "drive_releases.h"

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
    // The texts the window builds itself, in the current language: the functions' names and the
    // states.
    void Relabel();
    void FormDeactivate();
    void tmr1Timer();
    void ckDIClick(int row);
    void bbDIClick(int row);
    void sbDOClick(int row);
    bool edJogSpdExit();
    void jogDown(bool positive);
    void jogUp();
    // Polls whose values the window has shown.
    int pollsShown() const { return pollsShown_; }
    // A jog command may be in the drive and its stop has not yet been taken.
    bool jogging() const { return jogging_; }
    // Clicks handed to the worker whose outcome the window has not shown yet.
    int clicksOut() const { return int(clicks_.size()); }
    // The program ends where the window cannot close (its display is gone): what it holds in its
    // drive is owed, as at its close, and nothing of the window is touched.
    void oweAtEnd();
    // Poll intervals: while the drive answers, and while it says nothing at all.
    static constexpr int kPollMs = 250;
    static constexpr int kSilentRetryMs = 1000;
    // What a click on the line may take beyond its wait for the port lock: a few exchanges' time-outs.
    static constexpr int kClickLineMs = 3000;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QString msg(int number, const char* def) const;
    void showLooks(IoLook look);
    void showState(QLabel* st, IoLook look);
    void showPoll();
    void fillFunctions();
    void ckForceSvOnClick(bool checked);
    // What the window took from its drive that leaving it gives back (the forced outputs and
    // servo-on), and on close the inputs too; the jog's stop aside.
    std::vector<DioClick::GiveBack> giveBacks(bool inputs) const;
    // Leaving or closing: the clicks not begun are dropped, and the worker owes and gives back what
    // the window holds after the click on the line; the window tells what the drive did not take
    // when the worker reports.
    void leave(bool inputs);
    // The clicks not begun are dropped, nothing of them sent; the outcomes in are taken, and what the
    // click on the line may change counts as held.
    void dropQueued();
    // What the window's changes may have left in its drive: what leaving or closing it gives back
    // and tells as held.
    std::vector<DriveReleases::Release> heldReleases() const;
    // What the activation's reads brought, once the worker reports them.
    void activationDone(DioClick& c, bool quiet);
    // The activation could not read the drive: the window tells why and closes.
    void activationFailed(const QString& text);
    // A drive that said nothing to the activation, named.
    QString silentText(const DriveError& e) const;
    void startPolling();
    // The poll found another drive in the place of the window's own.
    void anotherAnswers(const QString& text);
    void released(std::uint16_t address);
    void closeWindow();
    // Back to the poll's own pace after a user's action reached the drive.
    void resumePoll();
    // What the worker read for the poll, forced servo-on too while the window could not tell what
    // the drive held of it. A read that began before the user's last write is out of date.
    void pollArrived(quint64 words, qint64 extra);
    // A click goes to the worker, in its order after the clicks before it, unless the link already
    // knows the drive to be silent: then it is refused at once, nothing sent.
    std::shared_ptr<DioClick> newClick(DioClick::Kind kind);
    void hand(const std::shared_ptr<DioClick>& c);
    // The clicks the worker is done with, in the order they were clicked.
    void clicksDone();
    // The window leaves, closes or the program ends: the clicks not begun are not sent, the one on
    // the line is waited for and what it wrote recorded. Quiet: nothing of the window is shown.
    void endClicks(bool quiet);
    void clickDone(DioClick& c, bool quiet);
    static std::vector<std::uint16_t> clickRegisters(const DioClick& c);
    void diSoftwareDone(DioClick& c, bool quiet);
    void writeDone(DioClick& c, bool quiet);
    void servoOnDone(DioClick& c, bool quiet);
    void servoOffDone(DioClick& c, bool quiet);
    void jogStartDone(DioClick& c, bool quiet);
    void jogStopDone(DioClick& c, bool quiet);
    void leaveDone(DioClick& c, bool quiet);
    // A click handed after the one whose outcome is shown, still to come: the control shows what the
    // user clicked last, not what an earlier click left.
    bool clickToCome(DioClick::Kind kind, int row = -1) const;
    // Software input states as the drive will hold them once the clicks on their way are through.
    std::uint16_t inputStatesToCome() const;
    // A user's write the drive answered: the poll goes on at its pace and reads back what is unsure.
    void confirmed();
    // A box of a check box's click, shown once the click's handling is over, so that the box
    // shows what the poll reads meanwhile.
    void showFailureLater(const QString& text);
    // A user's write got no answer: the drive may have taken it or not. The control shows what the
    // drive held before until the drive answers again, and then what it holds.
    void writeUnsure(const TextError& e, std::uint16_t address);
    // The window's own write of a register its drive answered.
    void wrote(std::uint16_t address, std::uint16_t value);
    // After a write the drive confirmed: what the window could not tell is read back at once.
    void readBackUnsure();
    void pollFailed(const QString& text, bool silent);
    void showInactive();
    // Shows a failure of the user's action; while one action runs several drive steps (leaving
    // the window, closing it) only its first failure is shown, the others go to the log.
    void showFailure(const QString& text, bool warning = false);
    // What the drive did not take of the releases, and what it still holds: inside an action that
    // gives back several things, told once at its end.
    void showUntaken(const DriveReleases::Untaken& untaken, bool warning = false);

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
    bool activated_ = false;      // an activation read the drive's functions
    bool jogging_ = false;
    bool jogHeld_ = false;        // a jog button is down: its stop comes with its release
    bool stopQueued_ = false;     // the last press's stop is on its way
    std::shared_ptr<DioClick::Jog> press_;  // the last jog press
    std::deque<std::shared_ptr<DioClick>> clicks_;  // handed to the worker, in their order
    bool polling_ = false;        // between a good activation and the next deactivation
    std::set<std::uint16_t> unsure_;  // registers a user's unanswered write may have changed
    // Registers the window changed in its drive and has not had given back by a write that drive
    // answered: owed whatever a poll reads since, which may be another drive's words.
    std::set<std::uint16_t> changed_;
    QString lastPollFailure_;     // logged once while the same failure repeats
    int asking_ = -1;             // the input whose Enable Control box asks its question
    bool closing_ = false;
    int pollsShown_ = 0;
    DriveReleases::Drive drive_;  // the drive the window works with, from its first good activation
    bool anotherTold_ = false;    // the user knows that another drive answers in its place
};
