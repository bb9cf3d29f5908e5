#pragma once

#include <cstdint>

#include "clock.h"

// Millisecond time-outs on a 32-bit tick count, as the drive link and the windows measure them.
class CTickTimer {
public:
    explicit CTickTimer(torvel::Clock& clock = torvel::steadyClock()) : clock_(&clock) {}

    // Begins a period of ms milliseconds now.
    void Start(std::uint32_t ms);
    // True once the period has run out. When the tick count wrapped since the start, the period
    // is measured again from the wrap, so it is longer but always ends.
    bool Expired();
    // True when condition has been true at every call since a call at least ms milliseconds ago;
    // a call with a false condition disarms it.
    bool Poll(bool condition, std::uint32_t ms);

private:
    std::uint32_t tick() const { return std::uint32_t(clock_->nowMs()); }

    torvel::Clock* clock_;
    std::uint32_t start = 0;
    std::uint32_t last = 0;
    std::uint32_t timeout = 0;
    bool held = false;
};

// Waits ms milliseconds on the given clock by sleeping (never spinning).
void BusyDelay(int ms, torvel::Clock& clock = torvel::steadyClock());
