#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace torvel {

// What a worker posts to a window: the window-message number is the event type (all of them lie
// in Qt's user range), with the two message words and a copy of any text, so the text outlives
// whatever the worker does next.
class WorkerEvent final : public QEvent {
public:
    WorkerEvent(int message, qintptr wParam, qintptr lParam, QString text = {}, quint64 sequence = 0)
        : QEvent(QEvent::Type(message)), wParam(wParam), lParam(lParam), text(std::move(text)),
          sequence(sequence)
    {
    }
    int message() const { return int(type()); }

    const qintptr wParam;
    const qintptr lParam;
    const QString text;
    const quint64 sequence;  // non-zero when the worker waits for this very message's acknowledgement
};

// True on the thread that runs the application's event loop (the GUI thread of the programs).
bool onGuiThread();

// Posts a worker message to a window from any thread. Delivery happens on the GUI thread and only
// while the window still exists; a message to a closed window is dropped.
void postToWindow(const QPointer<QObject>& target, int message, qintptr wParam, qintptr lParam,
                  const QString& text = {}, quint64 sequence = 0);

// One long-lived worker thread that runs one command at a time. A window sets the command and
// starts it; the thread runs it and goes idle until the next start. A start that arrives before the
// thread is back waiting is remembered, never lost. Nothing suspends the thread from outside: a
// stop request is honoured by the command at its next check.
//
// Derived classes implement runCommand() and call shutdownForDestruction() in their own destructor,
// so the thread never runs a command on a half-destroyed object.
class WorkerThread {
public:
    WorkerThread();
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    void setTarget(QObject* window);
    void setCommand(int command) { command_ = command; }
    int command() const { return command_; }

    // Clears any earlier stop request and starts the current command.
    void start();
    void requestStop();
    bool stopRequested() const { return stop_; }
    // True from start() until the command has returned.
    bool isBusy() const;
    // Waits in real time until the worker is idle; false when it is still busy after timeoutMs.
    bool waitIdle(int timeoutMs);
    // Asks the command to stop, waits for it at most timeoutMs, then ends the thread. Returns false
    // (and leaves the thread running, detached from nothing) when the command did not stop in time.
    bool shutdown(int timeoutMs);
    // Shuts the thread down however long its command takes to stop: for a derived class's
    // destructor, whose members the command uses. Every command ends by itself, as every exchange
    // of the link does within its time-outs.
    void shutdownForDestruction();

    // Called by the window when it has handled a message posted with postAndWait().
    void acknowledge(quint64 sequence);

protected:
    virtual void runCommand(int command) = 0;

    // Posts without waiting.
    void post(int message, qintptr wParam, qintptr lParam, const QString& text = {});
    // Posts and waits until the window acknowledges this very message, or a stop is requested.
    // Returns false on a stop request.
    bool postAndWait(int message, qintptr wParam, qintptr lParam, const QString& text = {});

private:
    void loop();

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    QPointer<QObject> target_;
    std::atomic<int> command_{0};
    std::atomic<bool> stop_{false};
    bool startPending_ = false;
    bool busy_ = false;
    bool exit_ = false;
    bool finished_ = false;
    quint64 nextSequence_ = 0;
    quint64 acknowledged_ = 0;
    std::thread thread_;  // last: it starts running in the constructor and uses all of the above
};

} // namespace torvel
