#include "manual_clock.h"

#include <chrono>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>

namespace torvel::sim {
namespace {

void nap() { std::this_thread::sleep_for(std::chrono::microseconds(100)); }

std::int64_t realNowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// A byte counted on one side and never seen on the other (a purge that raced a delivery) must not
// stall the clock for ever; after this long in real time without either end moving the counts are
// taken as settled. Long enough that a loaded machine's late pty delivery is not taken for a loss.
constexpr std::int64_t kLostByteGraceUs = 1000000;

} // namespace

bool ManualClock::inFlight(PtyPeer& peer, int fd)
{
    if (peer.unplugged())
        return false;
    bool toPeer = sent_.load() > peer.receivedCount();
    bool toProgram = false;
    if (fd >= 0) {
        // Bytes that have landed but are not read yet: the waiter reads them before time moves.
        int queued = 0;
        if (::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0)
            return true;
        toProgram = peer.sentCount() > consumed_.load();
    }
    if (!toPeer && !toProgram) {
        inFlightSinceUs_ = 0;
        return false;
    }
    // The grace runs from the last time either end moved: a long steady stream is not a lost byte.
    std::int64_t now = realNowUs();
    const std::uint64_t mark = sent_.load() + peer.receivedCount() + peer.sentCount() + consumed_.load();
    if (inFlightSinceUs_ == 0 || mark != inFlightMark_) {
        inFlightSinceUs_ = now;
        inFlightMark_ = mark;
    }
    if (now - inFlightSinceUs_ < kLostByteGraceUs)
        return true;
    // Resynchronise with what the two ends have actually seen.
    if (toPeer)
        sent_ = peer.receivedCount();
    if (toProgram)
        consumed_ = peer.sentCount();
    inFlightSinceUs_ = 0;
    return false;
}

bool ManualClock::stepToward(std::int64_t deadline, int fd)
{
    PtyPeer* peer = peer_.load();
    if (!peer) {
        if (now_ < deadline)
            now_ = deadline;
        return true;
    }
    // Bytes on their way to the peer come first: once the peer has counted them, it stays busy
    // until its answer is queued. Then ask the peer: a chunk it sends after this answer is already
    // counted as sent when the byte count is checked next, so it cannot slip past both questions.
    if (inFlight(*peer, fd)) {
        nap();
        return false;
    }
    std::int64_t due = peer->quietUntil();
    if (due < 0 || inFlight(*peer, fd)) {
        nap();
        return false;
    }
    std::int64_t now = now_.load();
    if (due <= now) {  // the peer is about to send
        nap();
        return false;
    }
    if (due < deadline) {
        now_ = due;
        nap();
        return false;
    }
    if (now < deadline)
        now_ = deadline;
    return true;
}

void ManualClock::sleepMs(int ms)
{
    const std::int64_t deadline = now_ + ms;
    while (!stepToward(deadline, -1)) {
    }
}

int ManualClock::waitReadable(int fd, int timeoutMs)
{
    const std::int64_t deadline = now_ + timeoutMs;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int rc = ::poll(&p, 1, 0);
        if (rc != 0)
            return rc < 0 ? -1 : 1;
        if (stepToward(deadline, fd)) {
            rc = ::poll(&p, 1, 0);
            return rc < 0 ? -1 : (rc > 0 ? 1 : 0);
        }
    }
}

} // namespace torvel::sim
