/*
 * Checks WorkerThread through Counter, whose runCommand sends count events to a Window target.
 * Command 1 uses plain post; command 2 uses postAndWait, which blocks the worker until the window
 * acknowledges that event's sequence or a stop is requested. Window sees the events only when pump
 * or processEvents runs the event loop on the test thread. It either acknowledges at once or keeps
 * the sequence numbers for the test to release by hand.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "worker_thread.h"

using namespace torvel;

namespace {

constexpr int kMsg = 0x819B;

// Records every worker message it receives and, when asked, acknowledges it at once.
class Window final : public QObject {
public:
    WorkerThread* worker = nullptr;
    bool autoAck = true;
    std::vector<std::pair<qintptr, QString>> seen;
    std::vector<quint64> pendingAcks;

protected:
    void customEvent(QEvent* e) override
    {
        auto* ev = static_cast<WorkerEvent*>(e);
        ASSERT_EQ(ev->message(), kMsg);
        seen.emplace_back(ev->wParam, ev->text);
        // An event with a zero sequence is neither acknowledged nor kept.
        if (ev->sequence) {
            if (autoAck)
                worker->acknowledge(ev->sequence);
            else
                pendingAcks.push_back(ev->sequence);
        }
    }
};

class Counter final : public WorkerThread {
public:
    ~Counter() override { shutdown(2000); }
    std::atomic<int> runs{0};
    std::atomic<int> waited{0};
    std::atomic<bool> stopped{false};
    int count = 3;

protected:
    void runCommand(int command) override
    {
        ++runs;
        for (int i = 0; i < count; ++i) {
            if (command == 2) {
                // A false return means the wait ended without its acknowledgement, as after a stop
                // request, and the run ends early.
                if (!postAndWait(kMsg, i, 0, QString("row %1").arg(i))) {
                    stopped = true;
                    return;
                }
                ++waited;
            } else {
                post(kMsg, i, 0, QString("row %1").arg(i));
            }
        }
    }
};

// Runs the event loop until pred holds or a real-time limit passes.
template <class Pred> bool pump(Pred pred, int limitMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace

TEST(WorkerThread, PostsReachTheWindowInOrderWithTheirText)
{
    Window w;
    Counter c;
    w.worker = &c;
    c.setTarget(&w);
    c.setCommand(1);
    c.start();
    ASSERT_TRUE(c.waitIdle(5000));
    ASSERT_TRUE(pump([&] { return w.seen.size() == 3; }));
    EXPECT_EQ(w.seen[2].first, 2);
    EXPECT_EQ(w.seen[2].second, "row 2");
}

TEST(WorkerThread, EachWaitIsReleasedOnlyByItsOwnAcknowledgement)
{
    Window w;
    Counter c;
    w.worker = &c;
    w.autoAck = false;
    c.setTarget(&w);
    c.setCommand(2);
    c.start();
    ASSERT_TRUE(pump([&] { return w.pendingAcks.size() == 1; }));
    // One less than the first wait's sequence names no open wait, so the worker stays busy and
    // waited stays 0.
    c.acknowledge(w.pendingAcks[0] - 1);  // a stale acknowledgement releases nothing
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.waitIdle(50));
    EXPECT_EQ(c.waited, 0);
    w.autoAck = true;
    // With autoAck back on, the two later waits are acknowledged as their events arrive, giving
    // waited 3.
    c.acknowledge(w.pendingAcks[0]);
    ASSERT_TRUE(pump([&] { return !c.isBusy(); }));
    EXPECT_EQ(c.waited, 3);
}

TEST(WorkerThread, StopRequestEndsAWaitAndShutdownJoins)
{
    Window w;
    auto c = std::make_unique<Counter>();
    w.worker = c.get();
    w.autoAck = false;
    c->setTarget(&w);
    c->setCommand(2);
    c->start();
    ASSERT_TRUE(pump([&] { return w.pendingAcks.size() == 1; }));
    // Shutdown ends the first wait unacknowledged, so postAndWait returns false and stopped is
    // set.
    EXPECT_TRUE(c->shutdown(2000));
    EXPECT_TRUE(c->stopped);
    EXPECT_FALSE(c->isBusy());
}

TEST(WorkerThread, AStartDuringARunIsNotLost)
{
    Window w;
    Counter c;
    w.worker = &c;
    w.autoAck = false;
    c.setTarget(&w);
    c.setCommand(2);
    c.count = 1;
    c.start();
    ASSERT_TRUE(pump([&] { return w.pendingAcks.size() == 1; }));
    // count is 1, so the first run ends with the acknowledgement below, and this start must still
    // give a second run.
    c.start();  // arrives while the first run waits
    w.autoAck = true;
    c.acknowledge(w.pendingAcks[0]);
    ASSERT_TRUE(pump([&] { return c.runs == 2 && !c.isBusy(); }));
}

TEST(WorkerThread, MessagesToAClosedWindowAreDropped)
{
    auto w = std::make_unique<Window>();
    Counter c;
    w->worker = &c;
    c.setTarget(w.get());
    c.setCommand(1);
    c.start();
    ASSERT_TRUE(c.waitIdle(5000));
    // Deleting the target drops the events still queued for it, so processEvents has nothing to
    // deliver to a dead window.
    w.reset();  // the window closes before the events are delivered
    QCoreApplication::processEvents();
    SUCCEED();
}

// A command that takes its time over the stop (an exchange waiting out its reply time-out) still
// finds its worker's members whole: the derived destructor waits for it, however long.
class SlowToStop final : public WorkerThread {
public:
    explicit SlowToStop(std::atomic<int>& finished) : finished_(finished) {}
    // Shutting down in the derived destructor waits while rows_ is still alive; the base
    // destructor runs only after rows_ is destroyed.
    ~SlowToStop() override { shutdownForDestruction(); }
    std::atomic<bool> running{false};

protected:
    void runCommand(int) override
    {
        running = true;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1500)
            rows_.push_back(int(t.elapsed()));
        finished_ = int(rows_.size() > 0);
    }

private:
    std::vector<int> rows_;
    std::atomic<int>& finished_;
};

TEST(WorkerThread, TheDestructorWaitsForACommandSlowToStop)
{
    std::atomic<int> finished{-1};
    {
        SlowToStop w(finished);
        w.start();
        while (!w.running)
            std::this_thread::yield();
    }
    // 1 means runCommand ran its whole 1500 ms loop and wrote rows_ before the object went away.
    EXPECT_EQ(finished.load(), 1);
}
