/*
 * Simulates a serial device on a pseudo-terminal. start opens a raw pty pair at 9600 baud and
 * starts a thread running run, which writes queued chunks once the clock reaches their due time
 * and reads what the program writes. Input goes to onInput when the line settings the program set
 * on the slave match those given to setLine, and to onNoise otherwise. The queue, the received
 * bytes and the line settings are shared with callers under stateMutex_, and busy_ with quietUntil
 * lets a clock tell when the peer has nothing left to do.
 */
#include "pty_peer.h"

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace torvel::sim {
namespace {

// Speeds not listed give 0, which seenLine then reports as the baud.
int baudOf(speed_t s)
{
    switch (s) {
    case B300: return 300;
    case B600: return 600;
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
    }
}

std::int64_t realNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

PtyPeer::PtyPeer(Clock& clock) : clock_(clock) {}

PtyPeer::~PtyPeer() { stop(); }

bool PtyPeer::start()
{
    // A second start on a running peer opens no second pty.
    if (running_)
        return true;
    char name[PATH_MAX] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    // CLOCAL ignores the modem control lines and CREAD enables the receiver, so the raw line
    // accepts input.
    raw.c_cflag |= CLOCAL | CREAD;
    ::cfsetispeed(&raw, B9600);
    ::cfsetospeed(&raw, B9600);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
        return false;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = name;
    unplugged_ = false;
    running_ = true;
    thread_ = std::thread([this] { run(); });
    return true;
}

void PtyPeer::stop()
{
    // exchange(false) means only the caller that finds the thread running joins it; after unplug
    // this skips the join and closes the slaves unplug kept.
    if (running_.exchange(false) && thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
    master_ = slave_ = -1;
    for (int fd : unpluggedSlaves_)
        ::close(fd);
    unpluggedSlaves_.clear();
}

void PtyPeer::setLine(int baud, int dataBits, char parity, int stopBits)
{
    std::lock_guard lock(stateMutex_);
    baud_ = baud;
    dataBits_ = dataBits;
    parity_ = parity;
    stopBits_ = stopBits;
}

SeenLine PtyPeer::seenLine() const
{
    SeenLine seen;
    termios t{};
    // The slave carries the settings the program under test applied; once both descriptors are
    // closed the default SeenLine is returned.
    int fd = slave_ >= 0 ? slave_ : master_;
    if (fd < 0 || ::tcgetattr(fd, &t) != 0)
        return seen;
    seen.baud = baudOf(::cfgetospeed(&t));
    seen.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
    seen.oddParity = (t.c_cflag & PARODD) != 0;
    return seen;
}

bool PtyPeer::lineMatches() const
{
    SeenLine seen = seenLine();
    std::lock_guard lock(stateMutex_);
    // Parity compares only odd against not odd, so 'E' and 'N' both match a line without PARODD;
    // data bits are not compared.
    return seen.baud == baud_ && seen.stopBits == stopBits_ && seen.oddParity == (parity_ == 'O');
}

int PtyPeer::bitsPerChar() const
{
    std::lock_guard lock(stateMutex_);
    // For 8N1 this gives 1 + 8 + 0 + 1 = 10 bits per character.
    return 1 + dataBits_ + (parity_ == 'N' ? 0 : 1) + stopBits_;
}

void PtyPeer::onNoise(const std::uint8_t*, std::size_t) {}

void PtyPeer::sendAfter(std::vector<std::uint8_t> bytes, int delayMs)
{
    std::lock_guard lock(stateMutex_);
    // Delays chain: if the last chunk is due at 1500, sendAfter(b, 20) makes b due at 1520,
    // whatever the clock reads now.
    std::int64_t base = queue_.empty() ? clock_.nowMs() : queue_.back().due;
    queue_.push_back({base + delayMs, std::move(bytes)});
}

void PtyPeer::sendAfterThen(std::vector<std::uint8_t> bytes, int delayMs, std::function<void()> after)
{
    std::lock_guard lock(stateMutex_);
    std::int64_t base = queue_.empty() ? clock_.nowMs() : queue_.back().due;
    queue_.push_back({base + delayMs, std::move(bytes), std::move(after)});
}

void PtyPeer::unplug()
{
    unplugged_ = true;
    if (running_.exchange(false) && thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        ::close(master_);
    // The slave stays open in unpluggedSlaves_ until stop closes it.
    if (slave_ >= 0)
        unpluggedSlaves_.push_back(slave_);
    master_ = slave_ = -1;
    std::lock_guard lock(stateMutex_);
    queue_.clear();
    idleCv_.notify_all();
}

bool PtyPeer::idle()
{
    if (busy_)
        return false;
    {
        std::lock_guard lock(stateMutex_);
        if (!queue_.empty())
            return false;
    }
    int pending = 0;
    if (master_ >= 0 && ::ioctl(master_, FIONREAD, &pending) == 0 && pending > 0)
        return false;
    // busy_ is read again because run may have taken a chunk or begun a read after the first
    // check.
    return !busy_;
}

std::int64_t PtyPeer::quietUntil()
{
    int pending = 0;
    // -1 tells the clock not to move while the program's bytes wait unread or the peer works;
    // INT64_MAX means nothing is scheduled.
    if (master_ >= 0 && ::ioctl(master_, FIONREAD, &pending) == 0 && pending > 0)
        return -1;
    std::lock_guard lock(stateMutex_);
    if (busy_)
        return -1;
    return queue_.empty() ? INT64_MAX : queue_.front().due;
}

bool PtyPeer::waitIdle(int timeoutMs)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // This waits in real time, polling every 200 µs, not on the clock.
    while (!idle()) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::vector<std::uint8_t> PtyPeer::received() const
{
    std::lock_guard lock(stateMutex_);
    return received_;
}

void PtyPeer::clearReceived()
{
    std::lock_guard lock(stateMutex_);
    received_.clear();
}

void PtyPeer::writePaced(const std::vector<std::uint8_t>& bytes)
{
    // Unpaced, bytes go as fast as the pty takes them; sentCount_ counts only bytes actually
    // written.
    if (!pacing_) {
        std::size_t off = 0;
        while (off < bytes.size() && running_) {
            ssize_t w = ::write(master_, bytes.data() + off, bytes.size() - off);
            if (w > 0) {
                off += std::size_t(w);
                sentCount_ += std::uint64_t(w);
            }
            else if (w < 0 && errno != EAGAIN && errno != EINTR)
                return;
            else
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return;
    }
    int baud;
    {
        std::lock_guard lock(stateMutex_);
        baud = baud_;
    }
    // Each byte leaves when the wire would have carried it; sleeping to the next due byte keeps the
    // total right even where single sleeps overshoot.
    const double usPerChar = 1e6 * bitsPerChar() / baud;
    const std::int64_t t0 = realNowUs();
    std::size_t off = 0;
    while (off < bytes.size() && running_) {
        std::int64_t now = realNowUs();
        // The + 1 sends the first byte at t0; at 1100 µs, due is 2, so two bytes may have left.
        std::size_t due = std::min(bytes.size(), std::size_t((now - t0) / usPerChar) + 1);
        if (due > off) {
            ssize_t w = ::write(master_, bytes.data() + off, due - off);
            if (w > 0) {
                off += std::size_t(w);
                sentCount_ += std::uint64_t(w);
            }
            else if (w < 0 && errno != EAGAIN && errno != EINTR)
                return;
            continue;
        }
        std::int64_t next = t0 + std::int64_t(double(off) * usPerChar);
        // The 20 µs floor keeps the loop from spinning when the next byte is due at once.
        std::this_thread::sleep_for(std::chrono::microseconds(std::max<std::int64_t>(20, next - now)));
    }
}

namespace {
// The longest the peer sleeps with nothing to read or to send.
constexpr int kIdleWaitMs = 5;
} // namespace

void PtyPeer::run()
{
    std::vector<std::uint8_t> buf(4096);
    while (running_) {
        // Holding stops both sending and reading.
        if (held_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Send what is due.
        for (;;) {
            Chunk chunk;
            {
                std::lock_guard lock(stateMutex_);
                if (queue_.empty() || queue_.front().due > clock_.nowMs())
                    break;
                chunk = std::move(queue_.front());
                queue_.pop_front();
                // busy_ is set under the lock as the chunk leaves the queue, so quietUntil never
                // sees an empty queue while the chunk is unsent.
                busy_ = true;
            }
            writePaced(chunk.bytes);
            // The callback runs before busy_ is cleared, so anything it queues is seen before the
            // peer counts as idle.
            if (chunk.after)
                chunk.after();
            busy_ = false;
        }

        // Sleeps until the program writes or the next chunk is due; a chunk queued from another
        // thread, or a test's clock moved on, is seen within a few milliseconds.
        int waitMs = kIdleWaitMs;
        {
            std::lock_guard lock(stateMutex_);
            if (!queue_.empty())
                waitMs = int(std::clamp<std::int64_t>(queue_.front().due - clock_.nowMs(), 0, kIdleWaitMs));
        }
        pollfd p{master_, POLLIN, 0};
        int rc = ::poll(&p, 1, waitMs);
        if (rc <= 0 || !(p.revents & POLLIN))
            continue;
        {
            std::lock_guard lock(stateMutex_);
            // busy_ is set before reading so the clock sees the peer working until onInput has
            // queued any answer.
            busy_ = true;
        }
        ssize_t r = ::read(master_, buf.data(), buf.size());
        if (r > 0) {
            // receivedCount_ rises before the input is handled, matching the bytes ManualClock
            // counted as sent.
            receivedCount_ += std::uint64_t(r);
            bool match = lineMatches();
            {
                std::lock_guard lock(stateMutex_);
                received_.insert(received_.end(), buf.begin(), buf.begin() + r);
            }
            if (match)
                onInput(buf.data(), std::size_t(r));
            else
                onNoise(buf.data(), std::size_t(r));
        }
        busy_ = false;
    }
}

} // namespace torvel::sim
