/*
 * Wraps a Linux terminal descriptor as a serial port and finds serial devices by name. open()
 * takes the device exclusively with an flock and TIOCEXCL, and configure() puts it in raw mode
 * with VMIN and VTIME at zero. With the descriptor non-blocking, every system read returns at
 * once, so read() and write() build the Windows-style time-outs themselves by looping over
 * non-blocking calls and waiting through the Clock or poll(). Each failing call keeps its errno
 * through fail() for lastErrno() and lastErrorText(). The Clock is told of every byte consumed or
 * sent, including input discarded by purge().
 */
#include "serial_port.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace torvel {
namespace {

// Pairs a numeric rate with its termios speed constant; configure(), setBaud() and baudSupported()
// accept only the rates listed here.
struct BaudCode {
    int baud;
    speed_t code;
};

constexpr BaudCode kBauds[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
    {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    {921600, B921600},
};

// Linear search of kBauds; a rate not listed, such as 14400, returns false and leaves out
// untouched.
bool speedCode(int baud, speed_t& out)
{
    for (const auto& b : kBauds) {
        if (b.baud == baud) {
            out = b.code;
            return true;
        }
    }
    return false;
}

// For example, 5 becomes 16, 20 stays 20, and 0 and kNoWait pass through unchanged.
std::uint32_t atLeastMinimum(std::uint32_t ms)
{
    if (ms == 0 || ms == SerialTimeouts::kNoWait)
        return ms;  // zero and "no wait" are switches, not durations
    return std::max(ms, kMinTimeoutMs);
}

// Tolerates what a pseudo-terminal or a USB adapter without modem lines answers.
bool noModemLines(int err) { return err == ENOTTY || err == EINVAL || err == ENOTSUP; }

// A pseudo-terminal slave always reads back 8 data bits without parity, and the C library then
// reports EINVAL for a request of 7 bits or parity although the rest was applied. Such a device is
// set up when the speed, stop bits and odd-parity bit it reads back are the requested ones.
bool ptyKeptWhatItCan(int fd, int err, const termios& wanted)
{
    struct stat st {};
    // Only EINVAL on a device whose major number lies in that range gets this second look; every
    // other error stands as it is.
    if (err != EINVAL || ::fstat(fd, &st) != 0 || major(st.st_rdev) < 136 || major(st.st_rdev) > 143)
        return false;
    termios got{};
    if (::tcgetattr(fd, &got) != 0)
        return false;
    // Data size and PARENB are left out because the pseudo-terminal resets them, so a 7E1 request
    // counts as applied when speed, stop bits and PARODD match.
    const tcflag_t kept = CSTOPB | PARODD | CBAUD;
    return (got.c_cflag & kept) == (wanted.c_cflag & kept);
}

// A USB serial adapter holds received bytes until its latency timer runs out (16 ms on the common
// ones), which would add that much to every reply. Low-latency mode hands them on at once. A
// pseudo-terminal or a built-in UART has no such setting and refuses; the port works as it is.
void askLowLatency(int fd)
{
    // Nothing is done when TIOCGSERIAL is refused or the flag is already set; the result of
    // TIOCSSERIAL is ignored.
    serial_struct s{};
    if (::ioctl(fd, TIOCGSERIAL, &s) != 0 || (s.flags & ASYNC_LOW_LATENCY) != 0)
        return;
    s.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(fd, TIOCSSERIAL, &s);
}

} // namespace

SerialPort::SerialPort(Clock& clock) : clock_(clock) {}

SerialPort::~SerialPort() { close(); }

bool SerialPort::fail(int err)
{
    errno_ = err;
    return false;
}

std::string SerialPort::lastErrorText() const { return std::strerror(errno_); }

bool SerialPort::open(const std::string& device)
{
    // A second open without close() fails with EBUSY and keeps the first descriptor.
    if (fd_ >= 0)
        return fail(EBUSY);
    // O_NONBLOCK keeps the open from waiting for carrier and makes empty reads return EAGAIN,
    // which the read and write loops rely on; O_NOCTTY keeps the port from becoming the
    // controlling terminal.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    if (!::isatty(fd)) {
        ::close(fd);
        return fail(ENOTTY);
    }
    // TIOCEXCL keeps other openers out (root excepted); the flock keeps our own programs apart
    // even when they run as root.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A lock held through another descriptor reports EWOULDBLOCK, which is reported as EBUSY.
        int err = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        return fail(err);
    }
    if (::ioctl(fd, TIOCEXCL) != 0) {
        int err = errno;
        ::close(fd);
        return fail(err);
    }
    askLowLatency(fd);
    // fd_ is set only after every check has passed, so a failed open leaves the port closed.
    fd_ = fd;
    device_ = device;
    errno_ = 0;
    return true;
}

void SerialPort::close()
{
    // Calling close() on a closed port does nothing, so the destructor can always call it.
    if (fd_ < 0)
        return;
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

bool SerialPort::baudSupported(int baud)
{
    speed_t code;
    return speedCode(baud, code);
}

bool SerialPort::configure(const LineSettings& line)
{
    if (fd_ < 0)
        return fail(EBADF);
    speed_t speed;
    // Everything is validated before the terminal is touched; dataBits 9 or parity 'M' fails with
    // EINVAL and leaves the settings as they were.
    if (!speedCode(line.baud, speed) || line.dataBits < 5 || line.dataBits > 8 ||
        (line.stopBits != 1 && line.stopBits != 2) ||
        (line.parity != 'N' && line.parity != 'E' && line.parity != 'O'))
        return fail(EINVAL);

    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return fail(errno);
    ::cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    // Indexed by dataBits - 5, so 7 data bits selects CS7.
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // CLOCAL ignores carrier detect and CREAD turns the receiver on.
    t.c_cflag |= kSizes[line.dataBits - 5] | CLOCAL | CREAD;
    if (line.parity != 'N') {
        t.c_cflag |= PARENB;
        if (line.parity == 'O')
            t.c_cflag |= PARODD;
    }
    if (line.stopBits == 2)
        t.c_cflag |= CSTOPB;
    // With both at zero a system read never blocks; all timing is done in read().
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return fail(errno);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        const int err = errno;
        if (!ptyKeptWhatItCan(fd_, err, t))
            return fail(err);
    }
    return true;
}

bool SerialPort::setBaud(int baud)
{
    if (fd_ < 0)
        return fail(EBADF);
    speed_t speed;
    if (!speedCode(baud, speed))
        return fail(EINVAL);
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return fail(errno);
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0)
        return fail(errno);
    // TCSADRAIN lets queued output leave at the old speed before the new one applies.
    if (::tcsetattr(fd_, TCSADRAIN, &t) != 0)
        return fail(errno);
    return true;
}

void SerialPort::setTimeouts(const SerialTimeouts& t)
{
    // The new values take effect on the next read() or write().
    timeouts_.readInterval = atLeastMinimum(t.readInterval);
    timeouts_.readTotalMultiplier = t.readTotalMultiplier;
    timeouts_.readTotalConstant = atLeastMinimum(t.readTotalConstant);
    timeouts_.writeTotalMultiplier = t.writeTotalMultiplier;
    timeouts_.writeTotalConstant = atLeastMinimum(t.writeTotalConstant);
}

ssize_t SerialPort::read(void* buf, std::size_t n)
{
    if (fd_ < 0) {
        fail(EBADF);
        return -1;
    }
    auto* out = static_cast<unsigned char*>(buf);
    const SerialTimeouts& t = timeouts_;
    // In this mode the loop makes one pass and returns whatever the first read gave.
    const bool returnAtOnce = t.readInterval == SerialTimeouts::kNoWait &&
                              t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
    // Worked in 64 bits: multiplier 10, n 100 and constant 50 give 1050 ms; zero means no total
    // deadline.
    const std::int64_t total =
        std::int64_t(t.readTotalMultiplier) * std::int64_t(n) + std::int64_t(t.readTotalConstant);
    const std::int64_t start = clock_.nowMs();
    // The interval timer starts only after the first byte (got > 0), so an idle line is bounded by
    // the total alone.
    const bool useInterval = t.readInterval != 0 && t.readInterval != SerialTimeouts::kNoWait;

    std::size_t got = 0;
    std::int64_t lastByte = 0;
    bool signalled = false;  // the last wait said the descriptor had something for us
    while (got < n) {
        ssize_t r = ::read(fd_, out + got, n - got);
        if (r > 0) {
            got += std::size_t(r);
            clock_.noteConsumed(std::size_t(r));
            lastByte = clock_.nowMs();
            signalled = false;
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && errno != EAGAIN) {
            fail(errno);
            return -1;
        }
        // A raw terminal reads 0 bytes both when nothing is there and after a hang-up; poll tells.
        if (signalled) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                fail(EIO);
                return -1;
            }
        }
        if (returnAtOnce)
            break;

        // Nothing more right now: wait for the earlier of the two deadlines that apply.
        std::int64_t now = clock_.nowMs();
        // Example: total 1050, start 0 and now 400 give 650; with 20 ms interval and last byte at
        // 390 the gap is 10, so the wait is 10.
        std::int64_t wait = -1;  // -1: no deadline
        if (total > 0)
            wait = std::max<std::int64_t>(0, start + total - now);
        if (got > 0 && useInterval) {
            std::int64_t gap = std::max<std::int64_t>(0, lastByte + t.readInterval - now);
            wait = wait < 0 ? gap : std::min(wait, gap);
        }
        // Zero means a deadline has passed, so the bytes received so far are returned.
        if (wait == 0)
            break;
        // With no deadline the loop waits in one-second slices until all n bytes arrive or a
        // failure occurs; the cap keeps the value within int.
        int rc = clock_.waitReadable(fd_, wait < 0 ? 1000 : int(std::min<std::int64_t>(wait, 1 << 30)));
        if (rc < 0) {
            fail(errno);
            return -1;
        }
        signalled = rc > 0;
        // A wait that timed out over its full length ends the read; a shorter or interrupted one
        // loops to read and recompute.
        if (rc == 0 && wait >= 0 && clock_.nowMs() - now >= wait)
            break;
    }
    // A time-out is not a failure: the partial count, possibly 0, is returned.
    return ssize_t(got);
}

ssize_t SerialPort::write(const void* buf, std::size_t n)
{
    if (fd_ < 0) {
        fail(EBADF);
        return -1;
    }
    const auto* in = static_cast<const unsigned char*>(buf);
    // Zero means no limit: the loop then polls in 100 ms slices until everything is accepted.
    const std::int64_t limit =
        std::int64_t(timeouts_.writeTotalMultiplier) * std::int64_t(n) + timeouts_.writeTotalConstant;
    const std::int64_t deadline = clock_.nowMs() + limit;
    std::size_t sent = 0;
    while (sent < n) {
        ssize_t w = ::write(fd_, in + sent, n - sent);
        if (w > 0) {
            sent += std::size_t(w);
            clock_.noteSent(std::size_t(w));
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        if (w < 0 && errno != EAGAIN) {
            fail(errno);
            return -1;
        }
        int wait = 100;
        if (limit > 0) {
            std::int64_t left = deadline - clock_.nowMs();
            if (left <= 0)
                break;
            wait = int(std::min<std::int64_t>(left, 100));
        }
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, wait) < 0 && errno != EINTR) {
            fail(errno);
            return -1;
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            fail(EIO);
            return -1;
        }
    }
    // tcdrain blocks until the accepted bytes have been transmitted; its result is ignored.
    if (sent > 0)
        ::tcdrain(fd_);
    return ssize_t(sent);
}

bool SerialPort::purge(bool input, bool output)
{
    if (fd_ < 0)
        return fail(EBADF);
    if (!input && !output)
        return true;
    int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    // The count is taken before the flush so that discarded input is noted as consumed; if
    // FIONREAD fails it counts as 0.
    int queued = 0;
    if (input && ::ioctl(fd_, FIONREAD, &queued) != 0)
        queued = 0;
    if (::tcflush(fd_, which) != 0)
        return fail(errno);
    if (queued > 0)
        clock_.noteConsumed(std::size_t(queued));
    return true;
}

int SerialPort::inputQueue()
{
    if (fd_ < 0) {
        fail(EBADF);
        return -1;
    }
    int n = 0;
    if (::ioctl(fd_, FIONREAD, &n) != 0) {
        fail(errno);
        return -1;
    }
    return n;
}

bool SerialPort::checkError()
{
    if (fd_ < 0)
        return fail(EBADF);
    termios t{};
    if (::tcgetattr(fd_, &t) != 0)
        return fail(errno);
    // No events are requested, so poll reports only hang-up, error or an invalid descriptor.
    pollfd p{fd_, 0, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)))
        return fail(EIO);
    return true;
}

bool SerialPort::setModemBit(int bit, bool on)
{
    if (fd_ < 0)
        return fail(EBADF);
    // A device without modem lines counts as success, so DTR/RTS calls on a pseudo-terminal do not
    // fail.
    if (::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) != 0 && !noModemLines(errno))
        return fail(errno);
    return true;
}

bool SerialPort::setDtr(bool on) { return setModemBit(TIOCM_DTR, on); }
bool SerialPort::setRts(bool on) { return setModemBit(TIOCM_RTS, on); }

bool SerialPort::modemStatus(int& bits)
{
    // bits is cleared first so that every failure path leaves it at 0.
    bits = 0;
    if (fd_ < 0)
        return fail(EBADF);
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) {
        bits = 0;
        if (!noModemLines(errno))
            return fail(errno);
    }
    return true;
}

namespace {

// "ttyS10" sorts after "ttyS2".
bool naturalLess(const std::string& a, const std::string& b)
{
    // Splits off trailing digits: "ttyS10" gives ("ttyS", 10) and a name with none gives -1, so
    // the prefix is compared first, then the number.
    auto split = [](const std::string& s) {
        std::size_t i = s.size();
        while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')
            --i;
        long num = i < s.size() ? std::stol(s.substr(i)) : -1;
        return std::make_pair(s.substr(0, i), num);
    };
    return split(a) < split(b);
}

} // namespace

std::vector<std::string> serialDevices(const std::string& devDir)
{
    // The directory is read once per prefix; the order of this array is the order of the groups.
    static const char* const kPrefixes[] = {"ttyUSB", "ttyACM", "ttyS"};
    std::vector<std::string> result;
    for (const char* prefix : kPrefixes) {
        std::vector<std::string> group;
        // A directory that cannot be opened just gives an empty group.
        if (DIR* d = ::opendir(devDir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                std::string name = e->d_name;
                // Only a prefix followed by one or more digits counts: "ttyS0" is kept, while
                // "ttyS" and "ttyUSB0.1" are skipped.
                if (name.rfind(prefix, 0) != 0 || name.size() == std::strlen(prefix))
                    continue;
                if (!std::all_of(name.begin() + long(std::strlen(prefix)), name.end(),
                                 [](char c) { return c >= '0' && c <= '9'; }))
                    continue;
                group.push_back(name);
            }
            ::closedir(d);
        }
        std::sort(group.begin(), group.end(), naturalLess);
        for (auto& g : group)
            result.push_back(devDir + "/" + g);
    }
    return result;
}

std::string comDevice(int number, const std::string& mappedPath, const std::string& devDir)
{
    if (!mappedPath.empty())
        return mappedPath;
    if (number < 1)
        return {};
    auto all = serialDevices(devDir);
    // Numbers start at 1: with /dev/ttyUSB0 and /dev/ttyS0 present, number 2 gives /dev/ttyS0 and
    // number 3 gives an empty string.
    return std::size_t(number) <= all.size() ? all[std::size_t(number - 1)] : std::string();
}

} // namespace torvel
