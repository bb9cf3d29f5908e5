#pragma once

#include <cstdint>

#include "port_lock.h"

// Device id of a drive of this series.
inline constexpr std::uint32_t kTorvelBDriveId = 0x00030002;

// One hold of the port lock for a scope of drive exchanges: given back on every way out of it.
// Whether the lock was granted is held(); a refusal leaves its text in sErrMsg.
class PortLockHold {
public:
    explicit PortLockHold(int owner) : held_(get_mutex(owner)) {}
    ~PortLockHold() { release(); }
    PortLockHold(const PortLockHold&) = delete;
    PortLockHold& operator=(const PortLockHold&) = delete;
    bool held() const { return held_; }
    void release()
    {
        if (held_)
            release_mutex();
        held_ = false;
    }

private:
    bool held_;
};
