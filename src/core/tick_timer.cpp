/*
 * Times CTickTimer's 32-bit millisecond periods on its clock, and Poll's test that a condition
 * stayed true throughout one; BusyDelay sleeps on the given clock.
 */
#include "tick_timer.h"

void CTickTimer::Start(std::uint32_t ms)
{
    timeout = ms;
    start = tick();
    held = false;
}

bool CTickTimer::Expired()
{
    std::uint32_t now = tick();
    last = now;
    if (std::uint32_t(now - start) >= timeout)
        return true;
    if (now < start)
        start = 0;
    return false;
}

bool CTickTimer::Poll(bool condition, std::uint32_t ms)
{
    if (condition) {
        // Only a true call after a false one (or a Start) arms the period; later true calls keep
        // it running.
        if (!held)
            Start(ms);
        if (Expired())
            return true;
    }
    held = condition;
    return false;
}

void BusyDelay(int ms, torvel::Clock& clock) { clock.sleepMs(ms); }
