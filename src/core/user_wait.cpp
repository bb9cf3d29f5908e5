#include "user_wait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <algorithm>
#include <cstdint>

#include "clock.h"
#include "worker_thread.h"

namespace torvel {
namespace {

// The GUI thread's waits; only that thread reads or writes them.
int depth = 0;
std::int64_t startMs = 0;
bool busyShown = false;
bool noDisplay = false;

std::function<void(int)>& observer()
{
    static std::function<void(int)> f;
    return f;
}

std::int64_t nowMs() { return steadyClock().nowMs(); }

bool guiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

void showBusy(bool on)
{
    if (on == busyShown)
        return;
    busyShown = on;
    if (!guiApplication() || noDisplay)
        return;
    if (on)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
        QGuiApplication::restoreOverrideCursor();
}

// Waits of the steady clock cut into slices, with a check-in after each, while the calling
// thread is inside a user's wait.
class UserWaitClock final : public Clock {
public:
    std::int64_t nowMs() override { return steadyClock().nowMs(); }

    void sleepMs(int ms) override
    {
        if (!UserWait::active()) {
            steadyClock().sleepMs(ms);
            return;
        }
        const std::int64_t end = nowMs() + ms;
        for (std::int64_t left = ms; left > 0; left = end - nowMs()) {
            steadyClock().sleepMs(int(std::min<std::int64_t>(left, UserWait::kSliceMs)));
            UserWait::checkIn();
        }
    }

    int waitReadable(int fd, int timeoutMs) override
    {
        if (!UserWait::active() || timeoutMs <= UserWait::kSliceMs)
            return steadyClock().waitReadable(fd, timeoutMs);
        const std::int64_t end = nowMs() + timeoutMs;
        for (;;) {
            const std::int64_t left = end - nowMs();
            const int rc = steadyClock().waitReadable(fd, int(std::clamp<std::int64_t>(left, 0, UserWait::kSliceMs)));
            UserWait::checkIn();
            if (rc != 0 || left <= UserWait::kSliceMs)
                return rc;
        }
    }

    void noteSent(std::size_t n) override { steadyClock().noteSent(n); }
    void noteConsumed(std::size_t n) override { steadyClock().noteConsumed(n); }
};

} // namespace

UserWait::UserWait() : open_(onGuiThread())
{
    if (open_ && depth++ == 0) {
        startMs = nowMs();
        showBusy(false);
    }
}

void UserWait::end()
{
    if (!open_)
        return;
    open_ = false;
    if (--depth == 0)
        showBusy(false);
}

bool UserWait::active() { return onGuiThread() && depth > 0; }

void UserWait::checkIn()
{
    if (!active())
        return;
    const std::int64_t waited = nowMs() - startMs;
    if (!busyShown && waited >= kBusyAfterMs)
        showBusy(true);
    if (observer())
        observer()(int(waited));
}

void UserWait::setCheckInObserver(std::function<void(int)> f) { observer() = std::move(f); }

void UserWait::setDisplayGone(bool gone) { noDisplay = gone; }

UserWait::Interlude::Interlude() : inside_(active())
{
    if (inside_)
        showBusy(false);
}

UserWait::Interlude::~Interlude()
{
    // The user answered just now: what follows is a wait of its own.
    if (inside_ && depth > 0)
        startMs = nowMs();
}

Clock& userWaitClock()
{
    // Never destroyed, as the steady clock it waits on: the link may use it to the process's last step.
    static UserWaitClock* const clock = new UserWaitClock;
    return *clock;
}

} // namespace torvel
