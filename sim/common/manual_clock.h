#pragma once

#include <atomic>
#include <cstdint>

#include "clock.h"
#include "pty_peer.h"

namespace torvel::sim {

// A clock that moves only when the program would otherwise wait for a peer that has nothing more
// to say: a silent drive's time-outs then cost no real time, while replies still arrive in order.
// Time jumps to the next reply the peer has scheduled or to the waiter's deadline, whichever is
// first. Without a peer it jumps straight to the deadline.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t startMs = 1000) : now_(startMs) {}
    void attach(PtyPeer* peer) { peer_ = peer; }

    std::int64_t nowMs() override { return now_.load(); }
    void advance(std::int64_t ms) { now_ += ms; }
    void sleepMs(int ms) override;
    int waitReadable(int fd, int timeoutMs) override;
    void noteSent(std::size_t n) override { sent_ += n; }
    void noteConsumed(std::size_t n) override { consumed_ += n; }

private:
    // Moves time toward deadline as the peer allows; true once deadline is reached.
    bool stepToward(std::int64_t deadline, int fd);
    // Bytes between the two ends that neither has seen yet (the pty delivers through a kernel
    // work queue, so a written byte is invisible for a moment).
    bool inFlight(PtyPeer& peer, int fd);

    std::atomic<std::int64_t> now_;
    std::atomic<PtyPeer*> peer_{nullptr};
    std::atomic<std::uint64_t> sent_{0};
    std::atomic<std::uint64_t> consumed_{0};
    std::int64_t inFlightSinceUs_ = 0;
    std::uint64_t inFlightMark_ = 0;  // byte counts when the grace began
};

} // namespace torvel::sim
