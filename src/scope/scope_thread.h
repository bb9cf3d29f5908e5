#pragma once

#include <QString>
#include <array>
#include <mutex>
#include <cstdint>
#include <optional>

#include "clock.h"
#include "drive_codes.h"
#include "guarded_text.h"
#include "scope_frames.h"
#include "worker_thread.h"
#include "window_drive.h"

class CQueue_Short;
class CTorvel_COMM;

// Window message of the acquisition thread. wParam/lParam: (1, samples) new samples, once 10 frames
// or more have come since the last such report and once more for the rest when the stream ends,
// the text the raw bytes of the last block; (0, 1) a read failed; (0, 2) a block held a frame error; (11, 0)
// the run failed, the text says why; (10, 0) the thread is idle again.
constexpr int WM_SCOPE_DATA = 0x819A;

// Code of the last acquisition failure: ".0101", ".0054" or ".0050".
extern GuardedText sScpErrCode;

// What the window decides before a run: the select word and, per channel, an assigned address and
// whether its samples are bit patterns.
struct ScopeRunSetup {
    WindowDrive drive;  // the window's drive: the run's exchanges go only to it
    std::uint16_t selectWord = 0;
    std::array<bool, 2> assignAddr{false, false};
    std::array<std::uint16_t, 2> assignValue{0, 0};
    std::array<bool, 2> digital{false, false};
};

// The acquisition thread: prepares the drive, starts its sample stream, stores the frames into the
// two buffers and reports to the window. It talks to the drive without the port lock: the window
// holds the lock for it for the whole run.
class TScpThread final : public torvel::WorkerThread {
public:
    static constexpr int kRun = 10;
    static constexpr int kIdle = 10;     // wParam of the idle report
    static constexpr int kFailed = 11;   // wParam of a failed run
    static constexpr int kNewData = 1;
    static constexpr int kStreamError = 0;
    static constexpr int kReadFailed = 1;
    static constexpr int kFrameError = 2;
    static constexpr int kResendMs = 400;
    static constexpr std::uint32_t kDriveId = 0x00030002;

    TScpThread(CTorvel_COMM& comm, CQueue_Short& ch1, CQueue_Short& ch2, std::optional<DriveCodes> codes,
               torvel::Clock& clock = torvel::steadyClock());
    ~TScpThread() override;

    // Filled by the window while the thread is idle.
    void SetSetup(const ScopeRunSetup& setup) { setup_ = setup; }
    void SetCmd(int cmd) { setCommand(cmd); }
    int GetCmd() const { return command(); }
    // Frames stored since the last run began (benchmarks and tests).
    std::int64_t FramesStored() const { return framesStored_; }
    // Stream reads that got nothing, since the last run began (tests).
    std::int64_t ReadFailures() const { return readFailures_; }
    // The drive the last run's exchanges went to once it was found to be a drive of the series
    // (read by the window once the run has ended); not known() when none.
    DriveIdentity RanWith() const;
    // The last run started a stream in that drive (its select word went out) and no stop of it was
    // seen taken: the stop is owed to it (read by the window once the run has ended).
    bool StopOwed() const { return stopOwed_; }

protected:
    void runCommand(int command) override;

private:
    bool running() const { return command() == kRun && !stopRequested(); }
    // Steps 1-4 of a run; false with the failure's own text in cause.
    bool prepare(QString& cause, bool& selectSent);
    bool unlockAndAssign(QString& cause);
    void stream();
    // (1, 32 x frames) to the window, with the first blockBytes bytes of the last block.
    void reportNewData(int frames, std::size_t blockBytes);
    void fail(const QString& cause, bool selectSent);
    // Ends the stream as well as the line allows: the select word cleared until no frame comes (a
    // few times at most), the port closed.
    void endStream();

    CTorvel_COMM& comm_;
    ScopeFrameParser parser_;
    std::optional<DriveCodes> codes_;
    torvel::Clock& clock_;
    ScopeRunSetup setup_;
    mutable std::mutex ranWithMutex_;
    DriveIdentity ranWith_;
    std::array<std::uint8_t, 2 * kScopeFrameSize> ScpRxBuf{};
    std::atomic<std::int64_t> framesStored_{0};
    std::atomic<bool> stopOwed_{false};
    std::atomic<std::int64_t> readFailures_{0};
};
