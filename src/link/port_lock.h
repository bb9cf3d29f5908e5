#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

#include "user_wait.h"

// The port lock: windows and worker threads take it around their register operations on
// DriveComm. It refuses at once while the scope streams or while off-line, waits a bounded time
// for another thread's hold, and repairs the port before handing it over. The GUI thread goes
// before workers that wait with it. A thread may take it
// again while it holds it and then releases as often as it took it; a release by a thread that
// holds nothing changes nothing. Other programs are kept off the port by its exclusive open.

// Owner id of the last successful get_mutex, 0 once every hold is given back (debug display).
extern std::atomic<int> nComOwner;
// Holds taken and not yet given back.
extern std::atomic<int> nComLockCount;
// Result of the last wait: 0 acquired, 0x102 timed out; 123 after a release.
extern std::atomic<std::uint32_t> nComWaitResult;

constexpr std::uint32_t kComWaitAcquired = 0;
constexpr std::uint32_t kComWaitTimeout = 0x102;
constexpr std::uint32_t kComReleased = 123;
constexpr int kComLockWaitMs = 5000;

bool get_mutex(int ownerId);
// For a worker that tries again on its next round: waits at most timeoutMs and logs no time-out.
bool try_get_mutex(int ownerId, int timeoutMs);
void release_mutex();
// The owner whose hold the calling thread is inside (the first of its nested holds), 0 when it
// holds none: a sequence of one owner is never interleaved with another's writes on that thread.
int PortLockOwnerOfCaller();
// Counts the holds taken so far: it changes whenever a thread takes the lock afresh, not when it
// takes it again inside its own hold. Two exchanges that see the same count ran in one hold, with
// no other user's turn between them.
std::uint64_t PortLockHoldSerial();
// For a user that closes or reopens the port itself (the settings window): no refusal while
// off-line or while the scope streams and no repair, only a wait of at most timeoutMs for the
// thread that holds the lock to finish its operation. False when it does not let go in time.
// Given back with release_mutex. While it is held, get_mutex on the same thread is refused too.
bool take_port_lock(int ownerId, int timeoutMs);
// Display name of nComOwner.
QString ComOwnerName();

// How long get_mutex waits for another thread's hold (kComLockWaitMs unless a test shortens it).
void SetComLockWaitMs(int ms);
int ComLockWaitMs();

// One hold of the port lock for a scope of drive exchanges, given back once on every way out of it.
// A refusal leaves its text in sErrMsg; held() is false then, or, with Refusal::Throw, the text is
// thrown as a TextError so that a handler has one place that reports. On the GUI thread the hold,
// from its wait for the lock to its release, is a wait the user sees (user_wait.h).
class PortLockHold {
public:
    enum class Refusal { Report, Throw };
    explicit PortLockHold(int owner, Refusal refusal = Refusal::Report);
    // A worker's hold: waits at most timeoutMs and logs no time-out.
    PortLockHold(int owner, int timeoutMs);
    ~PortLockHold() { release(); }
    PortLockHold(const PortLockHold&) = delete;
    PortLockHold& operator=(const PortLockHold&) = delete;
    bool held() const { return held_; }
    // Gives the lock back before the end of the scope (a box is shown after it).
    void release();

private:
    torvel::UserWait wait_;  // first: it covers the wait for the lock
    bool held_;
};
