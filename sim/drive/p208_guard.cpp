/*
 * Follows the P2-08 unlock sequence as a three-state machine under one mutex, and reports whether
 * each write is stored or asks for a reset. Until setCodes is called, every value is simply
 * stored.
 */
#include "p208_guard.h"

namespace torvel::sim {

void P208Guard::setCodes(const DriveCodes& codes)
{
    std::lock_guard lock(mutex_);
    codes_ = codes;
    hasCodes_ = true;
}

P208Guard::Outcome P208Guard::write(std::uint16_t value)
{
    std::lock_guard lock(mutex_);
    if (!hasCodes_) {  // a drive without codes keeps whatever is written
        value_ = value;
        return Outcome::Stored;
    }
    // Arming is judged on the value held before this write, so the arming value must be written
    // first and the second reset code after it.
    const bool armed = value_ == codes_.resetArming;
    // A reset write returns before the state or the stored value changes.
    if (value == codes_.reset || (value == codes_.secondReset && armed))
        return Outcome::Reset;
    // The second unlock code opens the guard from FirstSeen and keeps it open when already
    // Unlocked. From Locked it has no effect.
    if (value == codes_.firstUnlock)
        state_ = State::FirstSeen;
    else if (value == codes_.secondUnlock)
        state_ = state_ == State::Locked ? State::Locked : State::Unlocked;
    else
        state_ = State::Locked;
    value_ = value;
    return Outcome::Stored;
}

bool P208Guard::unlocked() const
{
    std::lock_guard lock(mutex_);
    return state_ == State::Unlocked;
}

std::uint16_t P208Guard::value() const
{
    std::lock_guard lock(mutex_);
    return value_;
}

void P208Guard::clear()
{
    std::lock_guard lock(mutex_);
    state_ = State::Locked;
    value_ = 0;
}

} // namespace torvel::sim
