/*
 * Gives behaviour to a few one-register reads and writes of the drive's shared register image. A
 * write of P2-47 starts an auto-tuning run only when the P2-08 value passed in equals the unlock
 * code. A run ends when settle() finds its clock time passed, which it checks on each P2-47 read
 * or write and on running(), or through finishRun(); endRun then writes gains derived from a
 * bandwidth. P3-06 chooses which inputs follow the wired terminals into P4-07, and P4-05 takes jog
 * commands or a new jog speed. mutex_ guards the run, terminal and kept state.
 */
#include "tuning_io.h"

#include <utility>

namespace torvel::sim {
namespace {

constexpr std::uint8_t kIllegalValue = 0x03;
constexpr std::uint8_t kLocked = 0x02;
constexpr int kMaxJogSpeed = 3000;
// Bandwidths of the P2-31 index, in Hz.
constexpr int kBandwidth[16] = {10, 15, 20, 25, 30, 35, 45, 55, 65, 80, 100, 120, 145, 170, 205, 250};

} // namespace

bool TuningIo::write(std::uint16_t address, std::uint16_t value, std::uint16_t p208, std::uint8_t& exception)
{
    exception = 0;
    std::lock_guard lock(mutex_);
    // A kept register acknowledges the write without storing it or running its behaviour, so a
    // read-back still shows the old value.
    if (kept_.count(address))
        return true;
    if (address == kP247) {
        // An expired run must count as stopped here, or a new start command would be taken as a
        // run already going and ignored.
        settle();
        // The ones digit is the command: 11 starts a run and its tens digit 1 later picks the
        // assigned bandwidth; 10 or 0 starts nothing.
        const bool start = value % 10 == 1;
        if (start && !running_) {
            if (p208 != unlockCode_) {
                exception = kLocked;
                return true;
            }
            running_ = true;
            ++runsStarted_;
            // E.g. P2-46 = 10 with a speed-up of 5 ends the run 2000 ms from now.
            endsAtMs_ = clock_->nowMs() + std::int64_t(image_.read(kP246)) * 1000 / speedUp_;
        } else if (!start && running_) {
            running_ = false;  // stopped by the program: the gains stay as they were
        }
        image_.write(address, value);
        return true;
    }
    if (address == kP306) {
        image_.write(address, value);
        showTerminals();
        return true;
    }
    if (address == kP405) {
        // Only 5000, 4998 and 4999 drive the motor; 1..3000 just sets the speed the next jog uses,
        // and any other value is refused with 0x03 and not stored.
        if (value == kJogStop)
            motorSpeed_ = 0;
        else if (value == kJogForward)
            motorSpeed_ = jogSpeed_;
        else if (value == kJogReverse)
            motorSpeed_ = -int(jogSpeed_);
        else if (value >= 1 && value <= kMaxJogSpeed)
            jogSpeed_ = value;
        else
            exception = kIllegalValue;
        if (!exception)
            image_.write(address, value);
        return true;
    }
    return false;
}

bool TuningIo::read(std::uint16_t address, std::uint16_t& value)
{
    std::lock_guard lock(mutex_);
    if (address == kP247) {
        settle();
        value = image_.read(address);
        return true;
    }
    return false;
}

void TuningIo::seedDefaults()
{
    const std::pair<std::uint16_t, std::uint16_t> defaults[] = {
        {0x0125, 40},                                                   // P1-37
        {0x020B, 102}, {0x020C, 103}, {0x020D, 4}, {0x020E, 121}, {0x020F, 122},  // P2-11..P2-15
        {0x0212, 101}, {0x0213, 103}, {0x0214, 7},                      // P2-18..P2-20
        {0x0217, 1000}, {0x0218, 0}, {0x0219, 16}, {0x021A, 100},       // P2-23..P2-26
        {kP231, 10}, {0x0220, 0},                                       // P2-31, P2-32
        {0x022C, 2}, {0x022D, 30}, {0x022E, 10}, {kP247, 0},            // P2-44..P2-47
        {kP405, jogSpeed_}, {kP409, 0x0001},  // the jog speed last set; DO1 (servo ready) on
    };
    for (const auto& [address, value] : defaults)
        image_.write(address, value);
}

void TuningIo::setTerminals(std::uint16_t bits)
{
    std::lock_guard lock(mutex_);
    terminals_ = bits;
    showTerminals();
}

void TuningIo::keepValue(std::uint16_t address)
{
    std::lock_guard lock(mutex_);
    kept_.insert(address);
}

bool TuningIo::keeps(std::uint16_t address)
{
    std::lock_guard lock(mutex_);
    return kept_.count(address) > 0;
}

void TuningIo::setOutputs(std::uint16_t bits) { image_.write(kP409, bits); }

void TuningIo::showTerminals()
{
    // A software-controlled input keeps the state P4-07 gave it; the others follow their terminals.
    const std::uint16_t mask = image_.read(kP306);
    // Set mask bits keep P4-07's bit, clear ones take the terminal, limited to six inputs: mask
    // 0x01, P4-07 0x01 and terminals 0x06 give 0x07.
    image_.write(kP407, std::uint16_t((image_.read(kP407) & mask) | (terminals_ & ~mask & 0x3F)));
}

void TuningIo::finishRun()
{
    std::lock_guard lock(mutex_);
    if (running_)
        endRun();
}

bool TuningIo::running()
{
    std::lock_guard lock(mutex_);
    settle();
    return running_;
}

void TuningIo::settle()
{
    if (running_ && runEnd_ == RunEnd::AfterTime && clock_->nowMs() >= endsAtMs_)
        endRun();
}

void TuningIo::endRun()
{
    running_ = false;
    const std::uint16_t p247 = image_.read(kP247);
    // Clearing the ones digit marks the run as over while keeping the tens choice: 11 becomes 10.
    image_.write(kP247, std::uint16_t(p247 / 10 * 10));
    // The gains the run found: those of the assigned bandwidth, or of 80 Hz when the drive chose.
    const bool assigned = (p247 / 10) % 10 != 0;
    // Only the low four bits index the table, so the index stays within its 16 entries.
    const int index = image_.read(kP231) & 0x0F;
    // Index 10 (100 Hz) writes 157, 628 and 16; the 80 Hz default writes 125, 502 and 20.
    const int bw = assigned ? kBandwidth[index] : 80;
    image_.write(0x0200, std::uint16_t(157 * bw / 100));
    image_.write(0x0204, std::uint16_t(628 * bw / 100));
    image_.write(0x0219, std::uint16_t(10000 / (6 * bw)));
    image_.write(0x0125, 35);  // the inertia ratio it measured, x 10
}

} // namespace torvel::sim
