#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "clock.h"

namespace torvel {

// Character format of a serial line.
struct LineSettings {
    int baud = 9600;
    int dataBits = 8;    // 5..8
    char parity = 'N';   // 'N' none, 'E' even, 'O' odd
    int stopBits = 1;    // 1 or 2
};

// Read and write time-outs with the Windows COMMTIMEOUTS rules, in milliseconds.
//  - A read returns when all requested bytes have arrived, when readInterval passes between two
//    bytes after the first one, or when readTotalMultiplier * n + readTotalConstant has passed
//    since the call began. A zero field is not used.
//  - readInterval == kNoWait with both totals zero: return at once with what is there.
//  - A write gives up after writeTotalMultiplier * n + writeTotalConstant (zero: no limit).
struct SerialTimeouts {
    static constexpr std::uint32_t kNoWait = 0xFFFFFFFFu;
    std::uint32_t readInterval = 0;
    std::uint32_t readTotalMultiplier = 0;
    std::uint32_t readTotalConstant = 0;
    std::uint32_t writeTotalMultiplier = 0;
    std::uint32_t writeTotalConstant = 0;
};

// The shortest wait the original platform's timer could give; shorter time-outs are raised to it
// so that a USB adapter's latency does not fail a reply that the original accepted.
constexpr std::uint32_t kMinTimeoutMs = 16;

// One serial port: raw termios, exclusive ownership, Windows-style time-outs over poll().
// The descriptor is -1 whenever the port is closed, and every operation on a closed port fails
// with EBADF without touching any descriptor. Not thread-safe: its owner serialises the calls.
class SerialPort {
public:
    explicit SerialPort(Clock& clock = steadyClock());
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device for exclusive use (TIOCEXCL and an flock shared by our programs) and asks
    // its driver for low latency where it has the setting.
    bool open(const std::string& device);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& device() const { return device_; }

    // Raw mode, no flow control, receiver on, modem lines ignored. Fails with EINVAL on a baud
    // rate the system does not know.
    bool configure(const LineSettings& line);
    // Changes only the speed of the open port, keeping the character format and the descriptor.
    bool setBaud(int baud);
    void setTimeouts(const SerialTimeouts& t);
    const SerialTimeouts& timeouts() const { return timeouts_; }

    // Reads up to n bytes by the time-out rules. Returns the count received (0 on a time-out with
    // nothing received), or -1 on a failure (hang-up, closed port).
    ssize_t read(void* buf, std::size_t n);
    // Writes within the write time-out, then waits until the bytes have left. Returns the count the
    // port accepted (less than n when the time-out ran out), or -1 on a failure.
    ssize_t write(const void* buf, std::size_t n);
    // Discards unread input and/or unsent output.
    bool purge(bool input, bool output);
    // Bytes waiting to be read, or -1.
    int inputQueue();
    // True when the descriptor is still a working terminal; the Linux side of ClearCommError.
    bool checkError();

    bool setDtr(bool on);
    bool setRts(bool on);
    // TIOCM_* bits of the modem status lines; 0 on a pseudo-terminal that has none.
    bool modemStatus(int& bits);

    int lastErrno() const { return errno_; }
    std::string lastErrorText() const;

    static bool baudSupported(int baud);

private:
    bool fail(int err);
    bool setModemBit(int bit, bool on);

    Clock& clock_;
    int fd_ = -1;
    std::string device_;
    SerialTimeouts timeouts_;
    int errno_ = 0;
};

// Serial devices present on this machine: /dev/ttyUSB*, then /dev/ttyACM*, then /dev/ttyS*,
// each group in natural order (ttyS2 before ttyS10).
std::vector<std::string> serialDevices(const std::string& devDir = "/dev");

// The device of the port called "Com<number>" (number from 1): mappedPath when the settings name
// one, otherwise the number-th of serialDevices(); empty when there is none.
std::string comDevice(int number, const std::string& mappedPath, const std::string& devDir = "/dev");

} // namespace torvel
