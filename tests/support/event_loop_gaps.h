#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

// How long the GUI thread kept its event loop from turning while the watch lives: a timer pings at
// its period, and a gap between two pings beyond that period is time the thread spent elsewhere.
//
// Time the thread spent ready to run but waiting for a core that other programs held is not the
// program's stop: the scheduler's account of it (the thread's run-queue wait) is taken off each
// gap, so a bound holds the program's own work and waits whatever else the machine runs beside
// it. A wait on the line, a lock or a sleep is the thread's own and stays in the gap.
class EventLoopGaps {
public:
    explicit EventLoopGaps(int periodMs = 10) : period_(periodMs)
    {
        clock_.start();
        lastQueuedNs_ = queuedNs();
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
    // How long the thread waited for a core in all, which the gaps leave out.
    int queuedMs() const { return int(queuedTotalNs_ / 1000000); }

    // The calling thread's run-queue wait so far, in nanoseconds (0 where the kernel keeps no such
    // account, and the gaps are then wall time).
    static qint64 queuedNs()
    {
        std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
        if (!f)
            return 0;
        unsigned long long onCpu = 0, queued = 0;
        const int read = std::fscanf(f, "%llu %llu", &onCpu, &queued);
        std::fclose(f);
        return read == 2 ? qint64(queued) : 0;
    }

private:
    void note()
    {
        const qint64 now = clock_.elapsed();
        const qint64 queued = queuedNs();
        const qint64 queuedInGap = std::max<qint64>(0, queued - lastQueuedNs_);
        queuedTotalNs_ += queuedInGap;
        const qint64 gap = std::max<qint64>(0, now - last_ - queuedInGap / 1000000);
        worst_ = std::max(worst_, gap);
        blocked_ += std::max<qint64>(0, gap - period_);
        last_ = now;
        lastQueuedNs_ = queued;
    }
    int period_;
    QElapsedTimer clock_;
    QTimer ping_;
    qint64 last_ = 0, worst_ = 0, blocked_ = 0;
    qint64 lastQueuedNs_ = 0, queuedTotalNs_ = 0;
};
