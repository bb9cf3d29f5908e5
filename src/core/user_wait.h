#pragma once

#include <functional>

namespace torvel {

class Clock;

// A wait the user sees: the GUI thread blocked for the user's own click, close or exit, on its
// exchange with the drive or on the port lock while another thread's exchange ends. Once such a
// wait has lasted about half a second the pointer shows that the program is busy, until the
// outermost wait ends. The event loop does not turn meanwhile, so the blocking waits themselves
// check in between short slices (the link's clock and the port lock do); the pointer changes at
// the first check-in past the half second, and the window system shows it at once. On any other
// thread a wait does nothing.
class UserWait {
public:
    UserWait();
    ~UserWait() { end(); }
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;
    // The wait is over before the scope ends (a box follows).
    void end();

    // Called by a blocking wait between its slices, on the waiting thread.
    static void checkIn();
    // The calling thread is inside a wait the user sees: its blocking waits check in.
    static bool active();

    static constexpr int kBusyAfterMs = 500;
    // The longest slice of a blocking wait between two check-ins.
    static constexpr int kSliceMs = 50;

    // A box or dialog shown inside a wait: the pointer is the usual one while it is up, and the
    // wait counts afresh once it is answered.
    class Interlude {
    public:
        Interlude();
        ~Interlude();
        Interlude(const Interlude&) = delete;
        Interlude& operator=(const Interlude&) = delete;

    private:
        bool inside_;
    };

    // Told of every check-in, on the waiting thread, with how long the wait has lasted: tests look
    // at the pointer from inside a wait.
    static void setCheckInObserver(std::function<void(int waitedMs)> observer);

    // The display went away (or, false, a program starts on a display anew): the pointer is never
    // changed again, since a call into a dead display ends the process part way through the
    // program's end, which still waits on the line.
    static void setDisplayGone(bool gone);

private:
    bool open_;
};

// The real clock, whose waits check in while the calling thread is inside a user's wait.
Clock& userWaitClock();

} // namespace torvel
