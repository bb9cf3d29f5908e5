#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "window_drive.h"

namespace torvel { class WorkerEvent; class WorkerThread; }

// What a field shows of the drive while a fault has left its value unknown.
inline const QString kDriveValueUnknown = QStringLiteral("?");

// Exchanges with the drive that no click of the user waits for (a window's poll, the reading again
// of what a fault left unknown, the reads a window makes when it becomes active), run off the GUI
// thread, so that a drive that says nothing costs the GUI thread nothing. One worker serves every
// window: a job started is refused while another one runs, and the window tries again at its next
// tick; a job queued waits for its turn. A job runs under the port lock with the window's owner id,
// and waits for the lock at most as long as the window asks.
namespace DriveJobs {

// Runs on the worker with the lock held: reads (and writes) through DriveComm and gives back the
// words the window wants. A failure is thrown as a TextError (drive_regs.h throws DriveError).
// It must not touch the window: it may run on after the window has closed.
using Job = std::function<std::vector<std::uint16_t>()>;

enum class Status {
    Done,         // the job ran through
    Failed,       // the drive answered, with a refusal or a spoilt answer, or the job refused
    Silent,       // the drive said nothing at all
    LockRefused,  // the port lock was not granted (scope running, off-line, busy beyond the wait)
    Another,      // another drive answers in the place of the window's: nothing was sent to it
};

struct Outcome {
    quint32 number = 0;  // the job's, as start() gave it
    Status status = Status::Failed;
    std::vector<std::uint16_t> words;
    QString text;  // the failure's
    DriveIdentity drive;  // the drive the job's exchanges went to, not known() when none went out
};

// Starts a job; its outcome comes back to target as a WorkerEvent of the given message (wParam the
// job's number), and is read with outcomeOf. 0 when another job is still running. An outcome for a
// target that is gone is dropped. The job's exchanges go only to the window's drive as it is when
// the job starts (or, while the window has none, to the drive that answers first).
quint32 start(QObject* target, int message, int owner, int lockWaitMs, const WindowDrive& drive, Job job);
// As start(), but a job that has no next tick to try again at: it runs after the jobs before it,
// in the order queued, never refused.
quint32 queue(QObject* target, int message, int owner, int lockWaitMs, const WindowDrive& drive, Job job);
// The outcome a job's event carries; taken once.
Outcome outcomeOf(const torvel::WorkerEvent& e);
// True while a job runs (for tests that wait for the worker).
bool busy();
// The window closes: a job of its own or of any of its children that has not taken the port lock
// yet does not run (what the window still owes the drive is the owner of debts' business).
void cancelFor(QObject* window);

} // namespace DriveJobs

// The reads a window makes when it becomes active, queued on the jobs' worker: a list of another
// window's holding the line, or a drive that says nothing, costs the GUI thread nothing. The window
// shows the outcome when it comes; what the user asks of the window meanwhile (a click, a page
// picked) runs once it is shown, in the order asked, so nothing the user does overtakes the read
// or is lost. A child of the window, so it ends with it, with what still waits for it.
class ActivationRead final : public QObject {
public:
    using Shown = std::function<void(const DriveJobs::Outcome& o)>;
    // owner: the window's port lock owner id; drive: the window's drive; shown: on the GUI thread
    // with the read's outcome.
    ActivationRead(QObject* window, int owner, WindowDrive& drive, Shown shown);

    // Queues the read; one still on its way serves this activation too.
    void run(DriveJobs::Job read);
    // Runs what the user asked now, or after the outcome of the read on its way.
    void afterRead(std::function<void()> asked);
    bool out() const { return out_ != 0; }
    // Whether a window's activation read is on its way (for tests that wait for what it shows).
    static bool outFor(const QObject* window);

protected:
    bool event(QEvent* e) override;

private:
    void runAsked();

    int owner_;
    WindowDrive& drive_;
    Shown shown_;
    quint32 out_ = 0;  // the number of the read on its way, 0 when none
    bool showing_ = false;  // an outcome, or something asked, is being shown
    std::deque<std::function<void()>> asked_;
};

// The workers that talk to the drive for the windows (this one and the I/O window's), as they are
// now: the main window joins them before the program's shared services go. Once joined they are
// forgotten, and the next job makes new ones.
namespace DriveWorkers {
std::vector<torvel::WorkerThread*> running();
void joined();

} // namespace DriveWorkers

// Reads again what a window shows of the drive once a fault has left it unknown: every retryMs, off
// the GUI thread, until the drive answers; quietly, since the fault was told once already. A child
// of the window, so it ends with it.
class DriveReread final : public QObject {
public:
    using Arrived = std::function<void(const std::vector<std::uint16_t>& words)>;
    // owner: the window's port lock owner id; drive: the window's drive, which the rounds read (a
    // window without one yet takes the drive a round went to); read: the job (runs on the
    // worker); arrived: on the GUI thread with the job's words once it ran through.
    DriveReread(QObject* window, int owner, WindowDrive& drive, DriveJobs::Job read, Arrived arrived);
    ~DriveReread() override;

    // The window's values are unknown from now on: a round is tried at once, then every retryMs.
    void start();
    // The window read them itself (a click), or needs them no more: an answer still on its way is
    // passed over, and a round that has not taken the port lock yet does not run. A caller that
    // holds the lock therefore knows that no round of this reread touches the drive after it.
    void cancel();
    bool owed() const { return owed_; }

    static constexpr int kRetryMs = 1000;
    // A round does not wait long for another user's hold of the port lock: it tries again later.
    static constexpr int kLockWaitMs = 1000;

protected:
    bool event(QEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void tryRound();

    int owner_;
    WindowDrive& drive_;
    DriveJobs::Job read_;
    Arrived arrived_;
    bool owed_ = false;
    quint32 out_ = 0;  // the number of the round on its way, 0 when none
    // Cleared by cancel(); each round checks it once it holds the lock.
    std::shared_ptr<std::atomic<bool>> live_;
    int timer_ = 0;
};
