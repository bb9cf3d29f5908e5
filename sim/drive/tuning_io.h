#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>

#include "clock.h"
#include "register_image.h"

namespace torvel::sim {

// The tuning and digital I/O side of the simulated drive: an auto-tuning run started through P2-47
// (after the P2-08 unlock code), the digital inputs and outputs with the software mask and the
// output forcing word, and the jog command with its effect on a simulated motor speed.
class TuningIo {
public:
    enum class RunEnd {
        AfterTime,  // the run ends after P2-46 seconds divided by the speed-up
        Never,      // the run never ends by itself
    };

    static constexpr std::uint16_t kP208 = 0x0208;
    static constexpr std::uint16_t kP231 = 0x021F;
    static constexpr std::uint16_t kP246 = 0x022E;
    static constexpr std::uint16_t kP247 = 0x022F;
    static constexpr std::uint16_t kP405 = 0x0405;
    static constexpr std::uint16_t kP407 = 0x0407;
    static constexpr std::uint16_t kP409 = 0x0409;
    static constexpr std::uint16_t kP306 = 0x0306;
    static constexpr std::uint16_t kJogStop = 5000;
    static constexpr std::uint16_t kJogForward = 4998;
    static constexpr std::uint16_t kJogReverse = 4999;

    explicit TuningIo(RegisterImage& image) : image_(image) {}

    // Settings and gains of a drive fresh from the factory, in the registers the parameter table
    // does not describe.
    void seedDefaults();

    // The clock the run's duration is measured on (the steady clock unless a test sets one).
    void setClock(Clock& clock) { clock_ = &clock; }
    void setRunEnd(RunEnd end) { runEnd_ = end; }
    // A run lasts P2-46 seconds divided by this (1 for a real-time run).
    void setSpeedUp(int factor) { speedUp_ = factor < 1 ? 1 : factor; }
    // The P2-08 value that lets a write of P2-47 start a run.
    void setUnlockCode(std::uint16_t code) { unlockCode_ = code; }
    // Ends a run in progress now, as the drive does when it has found its gains.
    void finishRun();
    bool running();
    int runsStarted() const { return runsStarted_; }

    // Input terminals (bit i = DI i+1) as wired; the drive's own output states.
    void setTerminals(std::uint16_t bits);
    void setOutputs(std::uint16_t bits);
    // A register that acknowledges every write and keeps its value, as a drive does with a value
    // it cannot take in its present state (for the programs' read-back checks).
    void keepValue(std::uint16_t address);
    bool keeps(std::uint16_t address);

    // Motor speed in rpm made by the jog command (negative in reverse).
    int motorSpeed() const { return motorSpeed_; }

    // One-register writes and reads of the registers this side gives a behaviour: true when it
    // took the request; then `exception` is 0 or the refusal code.
    bool write(std::uint16_t address, std::uint16_t value, std::uint16_t p208, std::uint8_t& exception);
    bool read(std::uint16_t address, std::uint16_t& value);

private:
    void settle();  // ends a run whose time has passed
    void endRun();
    void showTerminals();

    RegisterImage& image_;
    std::mutex mutex_;
    Clock* clock_ = &steadyClock();
    RunEnd runEnd_ = RunEnd::AfterTime;
    int speedUp_ = 1;
    std::uint16_t unlockCode_ = 0;
    bool running_ = false;
    std::int64_t endsAtMs_ = 0;
    std::atomic<int> runsStarted_{0};
    std::uint16_t terminals_ = 0;
    std::set<std::uint16_t> kept_;
    std::atomic<int> motorSpeed_{0};
    std::uint16_t jogSpeed_ = 100;
};

} // namespace torvel::sim
