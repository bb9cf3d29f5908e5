#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "serial_port.h"

namespace torvel::dsp {

// The boot loader's serial line: 8N1 without flow control, DTR and RTS off, each read with its own
// total time-out. Remembers the device type byte read during identification.
class CComPort {
public:
    explicit CComPort(Clock& clock = steadyClock()) : port_(clock) {}

    // True at once when already open.
    bool Open(const std::string& device, int baud);
    void Close() { port_.close(); }
    bool IsOpen() const { return port_.isOpen(); }
    // Changes the speed of the open port without closing it, so no other program can take the
    // port and no line glitch reaches the boot loader between the two speeds.
    bool SetBaud(int baud) { return port_.setBaud(baud); }

    // Returns the number written (0 on failure).
    std::size_t Write(const std::uint8_t* data, std::size_t n);
    bool WriteByte(std::uint8_t b) { return Write(&b, 1) == 1; }
    // Reads up to n bytes within timeoutMs; returns the number read (0 on failure).
    std::size_t Read(std::uint8_t* data, std::size_t n, std::uint32_t timeoutMs);
    void Purge() { port_.purge(true, true); }

    // The identification read is one byte with this time-out.
    static constexpr std::uint32_t kIdentifyTimeoutMs = 101;
    std::uint8_t identification() const { return identification_; }
    void setIdentification(std::uint8_t b) { identification_ = b; }

private:
    SerialPort port_;
    std::uint8_t identification_ = 0;
};

} // namespace torvel::dsp
