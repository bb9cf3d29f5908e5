/*
 * Wraps a SerialPort for the boot loader: Open sets 8N1 at the given speed with DTR and RTS low,
 * each Read sets its own total time-out first, and the byte of a one-byte identification read is
 * kept.
 */
#include "com_port.h"

namespace torvel::dsp {

bool CComPort::Open(const std::string& device, int baud)
{
    if (port_.isOpen())
        return true;
    if (device.empty() || !port_.open(device))
        return false;
    // These five-second bounds stay for writes; Read replaces only the total constant, so the
    // interval set here stays.
    SerialTimeouts t;
    t.readInterval = 5000;
    t.readTotalConstant = 5000;
    t.writeTotalConstant = 5000;
    port_.setTimeouts(t);
    // The lines go low before anything is sent: the flash cable must not see a raised line.
    if (!port_.configure({baud, 8, 'N', 1}) || !port_.setDtr(false) || !port_.setRts(false)) {
        port_.close();
        return false;
    }
    return true;
}

std::size_t CComPort::Write(const std::uint8_t* data, std::size_t n)
{
    ssize_t w = port_.write(data, n);
    return w > 0 ? std::size_t(w) : 0;
}

std::size_t CComPort::Read(std::uint8_t* data, std::size_t n, std::uint32_t timeoutMs)
{
    SerialTimeouts t = port_.timeouts();
    t.readTotalConstant = timeoutMs;
    port_.setTimeouts(t);
    ssize_t r = port_.read(data, n);
    if (r <= 0)
        return 0;
    // Kept only when both the size and the time-out match, so other reads never overwrite it.
    if (n == 1 && timeoutMs == kIdentifyTimeoutMs)
        identification_ = data[0];
    return std::size_t(r);
}

} // namespace torvel::dsp
