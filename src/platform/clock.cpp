#include "clock.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <thread>

namespace torvel {
namespace {

class SteadyClock final : public Clock {
public:
    std::int64_t nowMs() override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void sleepMs(int ms) override
    {
        if (ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    int waitReadable(int fd, int timeoutMs) override
    {
        pollfd p{fd, POLLIN, 0};
        for (;;) {
            int rc = ::poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
            if (rc < 0 && errno == EINTR)
                continue;  // a signal is not a time-out; the caller recomputes its deadline
            return rc < 0 ? -1 : (rc > 0 ? 1 : 0);
        }
    }
};

} // namespace

Clock& steadyClock()
{
    // Never destroyed: the link's last writes at the program's end (what is still owed, made while
    // the process exits) may come after the statics of this file would have gone.
    static SteadyClock* const clock = new SteadyClock;
    return *clock;
}

} // namespace torvel
