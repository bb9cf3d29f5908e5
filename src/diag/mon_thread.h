#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>

#include "clock.h"
#include "drive_identity.h"
#include "worker_thread.h"

class CParaInfo;
class CTorvel_COMM;

// Port lock owner id of the status monitor and its worker.
inline constexpr int kMonLockOwner = 0x413;

// The number of the next monitor item to poll. It outlives the window, so a monitor opened again
// goes on where the last one stopped. Only the worker touches it (and tests while it is idle).
extern std::int16_t nMonPollIndex;

// The status monitor's worker: selects one monitor item after the other through register 4 and
// reads its value back, posting each to the window as WM_MONITOR_VALUE, until it is stopped. It
// holds the port lock for one item at a time, so other windows interleave between items. A failed
// item carries its failure's text in the posted message itself. A refused lock or a spoilt answer
// lets the worker go on with the next item; a drive that says nothing at all, or a lock that is
// not granted within its wait, leaves no value fresh: the worker says so and tries again at a
// slower pace, without the lock in between, until the drive answers.
class TMonThread final : public torvel::WorkerThread {
public:
    explicit TMonThread(CTorvel_COMM& comm, torvel::Clock& clock = torvel::steadyClock());
    ~TMonThread() override;

    void SetTarget(QObject* window) { setTarget(window); }
    void SetItemNo(int count) { itemNo_ = count; }
    int ItemNo() const { return itemNo_; }
    // 1 starts polling, any value other than 1 or 2 stops it.
    void SetCmd(int command);
    bool IsIdle() const { return !isBusy(); }

    // The drive the items are read from (its window's), set while the worker is idle: another drive
    // in its place is never read as that one.
    void SetDrive(const DriveIdentity& drive) { drive_ = drive; }
    // Polls ItemNo items in turn from the idle state.
    void Start(int itemCount);
    // Asks the worker to stop and waits at most timeoutMs for it; false when it is still busy.
    bool Stop(int timeoutMs);

    // GUI-thread reads while the worker is idle, under the port lock; false with sErrMsg set.
    bool GetDriveId(std::uint32_t& id);
    bool ReadParaInfo(int group, int number, CParaInfo& record);

    // Pauses of one item: after selecting it, after posting a value, after a failure.
    static constexpr int kSelectPauseMs = 5;
    static constexpr int kItemPauseMs = 20;
    static constexpr int kFailPauseMs = 15;
    // Pause after a failure that leaves no value fresh.
    static constexpr int kSilentRetryMs = 1000;

protected:
    void runCommand(int command) override;

private:
    void PollItem();
    bool stopping() const;
    // Sleeps ms on the worker's clock, ending early when a stop is asked for.
    void pause(int ms);

    CTorvel_COMM& comm_;
    torvel::Clock& clock_;
    std::atomic<int> itemNo_{0};
    DriveIdentity drive_;  // set before a run starts, read by the run only
};
