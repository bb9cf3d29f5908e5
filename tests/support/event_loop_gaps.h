#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

// How long the GUI thread kept its event loop from turning while the watch lives: a timer pings at
// its period, and a gap between two pings beyond that period is time the thread spent elsewhere.
class EventLoopGaps {
public:
    explicit EventLoopGaps(int periodMs = 10) : period_(periodMs)
    {
        clock_.start();
        QObject::connect(&ping_, &QTimer::timeout, [this] { note(); });
        ping_.start(periodMs);
    }
    // The longest gap so far, the one still open included.
    int longestMs()
    {
        note();
        return int(worst_);
    }
    // The share of the time the loop was kept from turning beyond the timer's own period.
    double blockedShare()
    {
        note();
        return double(blocked_) / double(std::max<qint64>(1, clock_.elapsed()));
    }

private:
    void note()
    {
        const qint64 now = clock_.elapsed();
        worst_ = std::max(worst_, now - last_);
        blocked_ += std::max<qint64>(0, now - last_ - period_);
        last_ = now;
    }
    int period_;
    QElapsedTimer clock_;
    QTimer ping_;
    qint64 last_ = 0, worst_ = 0, blocked_ = 0;
};
