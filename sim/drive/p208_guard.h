#pragma once

#include <cstdint>
#include <mutex>

#include "drive_codes.h"

namespace torvel::sim {

// The drive's guard on parameter P2-08 (register 0x0208): the first unlock code followed by the
// second opens the hidden and protected registers; any other write (0, the closing code) shuts them
// again. Two of its values ask for a parameter reset: the reset code at once, the second reset code
// only while P2-08 holds the arming value.
class P208Guard {
public:
    enum class Outcome { Stored, Reset };

    void setCodes(const DriveCodes& codes);
    // What a write of `value` does; the register keeps the value unless it resets the drive.
    Outcome write(std::uint16_t value);
    bool unlocked() const;
    std::uint16_t value() const;
    // The drive has just reset: shut and cleared.
    void clear();

private:
    enum class State { Locked, FirstSeen, Unlocked };
    mutable std::mutex mutex_;
    DriveCodes codes_{};
    bool hasCodes_ = false;
    State state_ = State::Locked;
    std::uint16_t value_ = 0;
};

} // namespace torvel::sim
