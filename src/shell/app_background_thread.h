#pragma once

#include <atomic>

#include "clock.h"
#include "worker_thread.h"

class CTorvel_COMM;
class QObject;

// Report message of the auto-detect job to the settings window.
inline constexpr int WM_AUTO_DETECT = 0x819E;

// wParam codes of WM_AUTO_DETECT.
enum DetectReport : int {
    DetectFound = 1,
    DetectNothing = -1,
    DetectStation = 101,
    DetectBaud = 102,
    DetectProtocol = 103,
    DetectVersion = 104,
    DetectNoVersion = -104,
    DetectMotor = 105,
    DetectDriveRating = 106,
};

// The worker that finds a drive's link settings on one port and reads what kind of drive it is,
// reporting each finding to the settings window as a posted WM_AUTO_DETECT. It lives for the
// whole run and runs one job per start.
class TAppBackgroundThread final : public torvel::WorkerThread {
public:
    static constexpr int kIdle = 0;
    static constexpr int kEnding = 100;
    static constexpr int kDetecting = 101;

    explicit TAppBackgroundThread(CTorvel_COMM& comm, torvel::Clock& clock = torvel::steadyClock());
    ~TAppBackgroundThread() override;

    int GetState() const { return state_; }
    void SetState(int state) { state_ = state; }
    void SetTarget(QObject* window, int message);
    // Hands the job its port and starts it (state 101).
    void StartDetect(int port);

protected:
    void runCommand(int command) override;

private:
    void RunDetectJob();
    // Reads the firmware version, the drive rating and the motor type of a drive of this series.
    void readDriveKind(int station, int version);
    void readRatings(std::uint8_t station);

    CTorvel_COMM& comm_;
    torvel::Clock& clock_;
    std::atomic<int> state_{kIdle};
    std::atomic<int> port_{0};
    std::atomic<int> message_{WM_AUTO_DETECT};
};

// The one auto-detect worker of the program, made by the main window.
extern TAppBackgroundThread* BgThd;
