#pragma once

#include <QObject>
#include <atomic>

#include "drive_releases.h"
#include "worker_thread.h"

// The worker behind the digital I/O window and its releases: it delivers what is owed to the drive
// and reads the window's poll, so that a drive that says nothing costs the GUI thread nothing. It
// takes the port lock for one round at a time and never waits long for it: a busy port is tried
// again at the next round.
class DioLinkWorker final : public torvel::WorkerThread {
public:
    DioLinkWorker() = default;
    ~DioLinkWorker() override;

    // False while the last round still runs.
    bool startDeliver();
    bool startPoll(QObject* window, bool readServo, const DriveReleases::Drive& own);

    // How long a round waits for another user's hold of the port lock.
    static constexpr int kLockWaitMs = 1000;

protected:
    void runCommand(int command) override;

private:
    void poll();
    bool begin(int command);

    std::atomic<bool> readServo_{false};
    DriveReleases::Drive own_;  // set before the round starts, read by it only
};
