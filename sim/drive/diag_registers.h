#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "register_image.h"

namespace torvel::sim {

// The drive's status and service registers: the monitor items shown one at a time through register
// 4 (write an item number, read its value back), the present alarm (0x0001) with its five-entry
// history (0x0400-0x0404), the analog input offsets (0x0416, 0x0417) and their zeroing command
// (0x040A, only while P2-08 is unlocked), and the alarm reset by a rising edge of DI6 under software
// control (P2-15 = 0x66, P3-06 bit 5, P4-07 bit 5). The values live in the register image, so a
// parameter read sees the same numbers.
class DiagRegisters {
public:
    static constexpr int kItems = 19;  // P0-04 ranges 0..18
    static constexpr std::uint16_t kMonitorRegister = 0x0004;
    static constexpr std::uint16_t kAlarmRegister = 0x0001;
    static constexpr std::uint16_t kHistoryRegister = 0x0400;
    static constexpr std::uint16_t kSpeedOffset = 0x0416;
    static constexpr std::uint16_t kTorqueOffset = 0x0417;
    static constexpr std::uint16_t kZeroCommand = 0x040A;
    static constexpr std::uint16_t kDi6Function = 0x020F;
    static constexpr std::uint16_t kSoftwareMask = 0x0306;
    static constexpr std::uint16_t kSoftwareInputs = 0x0407;
    static constexpr std::uint16_t kResetFunction = 0x66;
    static constexpr std::uint16_t kDi6Bit = 0x0020;
    static constexpr int kMotorTypeItem = 13;

    explicit DiagRegisters(RegisterImage& image);

    // Monitor item values (raw 16-bit words). Live values drift a little at every read.
    void setItem(int item, std::uint16_t value);
    std::uint16_t item(int item) const;
    void setLive(bool on);
    // Monitor selections written to register 4 so far.
    int selections() const;

    // A new alarm: the present alarm register holds it and the history shifts down by one.
    void raiseAlarm(std::uint16_t code);
    std::uint16_t alarm() const { return image_.read(kAlarmRegister); }
    // Alarms the DI6 edge has cleared.
    int resets() const;
    // Whether a reset input can clear this alarm (the others need the cause removed or a reboot).
    static bool resettable(std::uint16_t code);

    // The voltage present at the speed and torque inputs, mV, taken as the new zero by the command.
    void setAnalogInputs(std::int16_t speedMv, std::int16_t torqueMv);

    // One-register writes to this address are refused with this exception code (0: accepted again).
    void refuseWrites(std::uint16_t address, std::uint8_t code);

    // A register read that this part answers (register 4 once an item was selected).
    bool read(std::uint16_t address, std::uint16_t& value);
    // A one-register write, before the image stores it: 0 to store it, otherwise the exception code
    // that refuses it.
    std::uint8_t write(std::uint16_t address, std::uint16_t value, bool unlocked);

private:
    RegisterImage& image_;
    mutable std::mutex mutex_;
    std::array<std::uint16_t, kItems> items_{};
    bool live_ = false;
    bool selected_ = false;
    int selections_ = 0;
    int resets_ = 0;
    std::uint32_t tick_ = 0;
    std::int16_t speedInput_ = 3;
    std::int16_t torqueInput_ = -2;
    std::uint16_t refusedAddress_ = 0;
    std::uint8_t refusedCode_ = 0;
};

} // namespace torvel::sim
