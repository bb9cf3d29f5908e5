#include "diag_registers.h"

#include <cmath>

namespace torvel::sim {
namespace {

constexpr std::uint8_t kLocked = 0x02;
constexpr std::uint16_t kZeroSpeed = 7;
constexpr std::uint16_t kZeroTorque = 8;

// Demonstration values of the monitor items: positions and pulses, speeds in rpm, load in 0.01 %
// (items 7, 9, 10), bus voltage in 0.1 V (item 14), item 13 the motor type code: 16, a 400 W low
// inertia motor on a 60 mm frame, the motor that suits the demo drive's own rating (P5-00 inertia
// class 1, P5-01 watt code 3) and whose motor series entry the demo's motor data describe.
constexpr std::uint16_t kDemoMotorType = 16;
constexpr std::array<std::uint16_t, DiagRegisters::kItems> kDemoItems = {
    1234, 1200, 34, 0, 1500, 1498, 2, 2550, 0, 1275, std::uint16_t(-310), 0, 3, kDemoMotorType, 3105, 36, 0, 0, 250};

} // namespace

DiagRegisters::DiagRegisters(RegisterImage& image) : image_(image), items_(kDemoItems)
{
    image_.write(kSpeedOffset, 37);
    image_.write(kTorqueOffset, std::uint16_t(-15));
}

void DiagRegisters::setItem(int item, std::uint16_t value)
{
    std::lock_guard lock(mutex_);
    if (item >= 0 && item < kItems)
        items_[std::size_t(item)] = value;
}

std::uint16_t DiagRegisters::item(int item) const
{
    std::lock_guard lock(mutex_);
    return item >= 0 && item < kItems ? items_[std::size_t(item)] : 0;
}

void DiagRegisters::setLive(bool on)
{
    std::lock_guard lock(mutex_);
    live_ = on;
}

int DiagRegisters::selections() const
{
    std::lock_guard lock(mutex_);
    return selections_;
}

void DiagRegisters::raiseAlarm(std::uint16_t code)
{
    std::lock_guard lock(mutex_);
    for (int i = 4; i > 0; --i)
        image_.write(std::uint16_t(kHistoryRegister + i), image_.read(std::uint16_t(kHistoryRegister + i - 1)));
    image_.write(kHistoryRegister, code);
    image_.write(kAlarmRegister, code);
}

int DiagRegisters::resets() const
{
    std::lock_guard lock(mutex_);
    return resets_;
}

bool DiagRegisters::resettable(std::uint16_t code)
{
    switch (code) {
    case 0: case 2: case 3: case 4: case 10: case 11: case 13: case 14: case 15: case 16: case 17: case 18:
    case 19: case 20:
        return false;
    default:
        return true;
    }
}

void DiagRegisters::setAnalogInputs(std::int16_t speedMv, std::int16_t torqueMv)
{
    std::lock_guard lock(mutex_);
    speedInput_ = speedMv;
    torqueInput_ = torqueMv;
}

void DiagRegisters::refuseWrites(std::uint16_t address, std::uint8_t code)
{
    std::lock_guard lock(mutex_);
    refusedAddress_ = address;
    refusedCode_ = code;
}

bool DiagRegisters::read(std::uint16_t address, std::uint16_t& value)
{
    if (address != kMonitorRegister)
        return false;
    std::lock_guard lock(mutex_);
    if (!selected_)
        return false;
    const int n = image_.read(kMonitorRegister);
    if (n >= kItems) {
        value = 0;
        return true;
    }
    value = items_[std::size_t(n)];
    // Only the measured quantities move; counts, states and codes stay put.
    static constexpr std::uint32_t kLiveItems = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) |
                                                (1u << 7) | (1u << 9) | (1u << 10) | (1u << 14) | (1u << 15);
    if (live_ && (kLiveItems >> n & 1u)) {
        // A slow wobble around the demo value, so the numbers on screen are seen to live.
        ++tick_;
        value = std::uint16_t(value + std::lround(std::sin(tick_ * 0.05 + n) * (n == 7 || n == 9 ? 40 : 5)));
    }
    return true;
}

std::uint8_t DiagRegisters::write(std::uint16_t address, std::uint16_t value, bool unlocked)
{
    std::lock_guard lock(mutex_);
    if (refusedCode_ && address == refusedAddress_)
        return refusedCode_;
    switch (address) {
    case kMonitorRegister:
        selected_ = true;
        ++selections_;
        return 0;
    case kZeroCommand:
        if (value != kZeroSpeed && value != kZeroTorque)
            return 0;
        if (!unlocked)
            return kLocked;
        if (value == kZeroSpeed)
            image_.write(kSpeedOffset, std::uint16_t(speedInput_));
        else
            image_.write(kTorqueOffset, std::uint16_t(torqueInput_));
        return 0;
    case kSoftwareInputs: {
        const bool rising = !(image_.read(kSoftwareInputs) & kDi6Bit) && (value & kDi6Bit);
        const bool di6Reset = image_.read(kDi6Function) == kResetFunction && (image_.read(kSoftwareMask) & kDi6Bit);
        if (rising && di6Reset && resettable(image_.read(kAlarmRegister))) {
            image_.write(kAlarmRegister, 0);
            ++resets_;
        }
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace torvel::sim
