#pragma once

#include <QObject>
#include <QPointer>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "dio_rows.h"
#include "drive_releases.h"
#include "worker_thread.h"

// A click of the digital I/O window, handed to the window's worker so that the GUI thread never
// waits on the port lock or the line for it: what it asks of the drive, and what came of it. The
// worker runs the clicks after the round on the line, in the order they were clicked, and tells
// the window with WM_DIO_CLICK; the window reads the outcome on its own thread.
struct DioClick {
    // Leave: the window left or closed; what it holds in its drive is owed and given back, after
    // the click that was on the line. Activate: the reads the window makes when it becomes active,
    // in their order with the clicks.
    enum class Kind { DiSoftware, DiState, DoForce, ServoOn, ServoOff, JogStart, JogStop, Leave, Activate };
    // A jog's press and the stop of its release: the stop goes only where the press may have
    // reached the drive (read and written by the worker), and one box tells the pair's failure
    // (the GUI thread's).
    struct Jog {
        bool stopOwedBefore = false;
        bool mayRun = false;
        bool boxShown = false;
    };
    enum Stage { Queued, Running, Done, Dropped };

    Kind kind = Kind::DoForce;
    QPointer<QObject> window;
    DriveReleases::Drive drive;  // the window's, whose exchanges these are
    int row = 0;
    bool on = false;     // ticked, or down
    bool clear = false;  // a software input's state is cleared before it leaves software control
    // The window's words as it clicked; the worker makes them what the drive holds once what it
    // was owed went first, and the click's words are computed from those.
    std::uint16_t mask = 0, state = 0, force = 0;
    std::uint16_t speed = 0, command = 0;
    std::shared_ptr<Jog> jog;
    // What leaving gives back, the jog's stop first when the jog may run.
    struct GiveBack {
        DriveReleases::Release release;
        DriveReleases::Owing how;
    };
    std::vector<GiveBack> giveBacks;
    bool stopJog = false;
    // The window's click handed just before this one: once it has run, this one starts from the
    // words it left (the window learns of them only later), and from the drive an activation found
    // for a window that had none.
    std::shared_ptr<DioClick> earlier;

    // What came of it, written by the worker before the click is Done.
    std::uint16_t newMask = 0, newState = 0, newForce = 0;
    // The words the window holds once it has taken the outcome in.
    std::uint16_t outMask = 0, outState = 0, outForce = 0;
    bool mayRunAfter = false;   // the press may have started the jog
    std::exception_ptr error;
    bool stateWritten = false;  // a software input's state cleared: its own write went through
    bool firstWent = false;     // the jog's speed went out
    bool skipped = false;       // a jog's stop with nothing to stop; an activation the window left
    bool stopTaken = false;
    bool stopAnswered = false;  // the drive refused the stop: it answered, asking again changes nothing
    DriveReleases::Untaken untaken;
    bool jogOwed = false;       // the jog's stop is still owed after leaving
    bool told = false;          // GUI thread: what the drive did not take of a leave was told
    // An activation's reads: the drive's functions and forced servo-on. A window without a drive
    // yet takes the one that answers (in `drive` once everything was read); another kind of device
    // there is `foreign`, and nothing of it is read.
    std::array<std::uint16_t, kDiCount> diCodes{};
    std::array<std::uint16_t, kDoCount> doCodes{};
    std::uint16_t servo = 0;
    bool foreign = false;
    // The window leaves: an activation still waiting for the port lock gives up its wait.
    std::atomic<bool> leaving{false};
    std::atomic<int> stage{Queued};
};

// Runs the click's exchanges under the window's port lock on the calling thread.
void RunDioClick(DioClick& click);
// Owes what a leave gives back, to the window's drive (a leave that never ran, at the program's end).
void OweGiveBacks(const DioClick& leave);
// What the drive did not take of a leave whose window has closed, told once by the main window
// (GUI thread); nothing when the owner of debts tells it (another drive answers).
void TellLeaveAfterClose(DioClick& leave);

// The worker behind the digital I/O window and its releases: it delivers what is owed to the drive,
// reads the window's poll and carries out the window's clicks, so that a drive that says nothing
// costs the GUI thread nothing. A poll or a delivery takes the port lock for one round at a time
// and never waits long for it: a busy port is tried again at the next round.
class DioLinkWorker final : public torvel::WorkerThread {
public:
    DioLinkWorker() = default;
    ~DioLinkWorker() override;

    // False while the last round still runs.
    bool startDeliver();
    bool startPoll(QObject* window, bool readServo, const DriveReleases::Drive& own);
    // Runs after what is on the line now, and after the clicks before it.
    void startClick(std::shared_ptr<DioClick> click);
    // The window stops clicking (it leaves, closes or the program ends): the clicks not begun are
    // Dropped, nothing of them sent, an activation still waiting for the port lock gives up, and the
    // one running is waited for at most waitMs; false when it still runs then. A leave is no click:
    // it stays, and runs in its turn.
    bool dropClicks(int waitMs);
    // The leaves the worker never ran (it was stopped first), taken off its list.
    std::vector<std::shared_ptr<DioClick>> takeLeaves();

    // How long a round waits for another user's hold of the port lock.
    static constexpr int kLockWaitMs = 1000;

protected:
    void runCommand(int command) override;

private:
    void poll();
    bool begin(int command);

    std::atomic<bool> readServo_{false};
    DriveReleases::Drive own_;  // set before the round starts, read by it only
    std::mutex clickMutex_;     // what is asked (pending_, clicks_) and clickRunning_
    int pending_ = 0;           // the poll and the delivery asked for and not begun
    std::condition_variable clickDone_;
    std::deque<std::shared_ptr<DioClick>> clicks_;
    std::shared_ptr<DioClick> running_;
    bool clickRunning_ = false;
};

// A click the worker carried out or dropped: its outcome is in the window's own list.
inline constexpr int WM_DIO_CLICK = 0x81A2;
