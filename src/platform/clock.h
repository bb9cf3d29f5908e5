#pragma once

#include <cstddef>
#include <cstdint>

namespace torvel {

// Time source for every wait in the program. Production code uses steadyClock(); tests that would
// otherwise wait out seconds of time-outs pass a clock they advance themselves.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale with an arbitrary origin.
    virtual std::int64_t nowMs() = 0;
    // Sleeps (never spins) for at least ms milliseconds.
    virtual void sleepMs(int ms) = 0;
    // Waits until fd has input (or a hang-up/error to report) or timeoutMs has passed.
    // Returns 1 when readable, 0 on time-out, -1 on a poll failure (errno set).
    virtual int waitReadable(int fd, int timeoutMs) = 0;

    // Byte accounting of a serial port that uses this clock: bytes it wrote, and bytes it read or
    // discarded. Only a clock that must know what is still on its way between two ends uses them.
    virtual void noteSent(std::size_t) {}
    virtual void noteConsumed(std::size_t) {}
};

// The real monotonic clock (std::chrono::steady_clock and poll()).
Clock& steadyClock();

} // namespace torvel
