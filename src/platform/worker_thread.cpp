#include "worker_thread.h"

#include <QThread>

#include <QCoreApplication>
#include <chrono>

namespace torvel {
namespace {

// Lives on the GUI thread and forwards each worker event to its window if the window still exists.
// Reading the QPointer there, not on the worker thread, is what makes a closed window safe.
class Relay final : public QObject {
public:
    struct Envelope final : public QEvent {
        Envelope(QPointer<QObject> target, WorkerEvent* event)
            : QEvent(QEvent::User), target(std::move(target)), event(event)
        {
        }
        ~Envelope() override { delete event; }
        QPointer<QObject> target;
        WorkerEvent* event;
    };

protected:
    void customEvent(QEvent* e) override
    {
        auto* env = static_cast<Envelope*>(e);
        if (env->target)
            QCoreApplication::sendEvent(env->target, env->event);
    }
};

Relay* relay()
{
    // Made by whichever thread posts first, then handed to the application's thread so delivery
    // happens there. It lives as long as the process.
    static Relay* instance = [] {
        auto* r = new Relay;
        r->moveToThread(QCoreApplication::instance()->thread());
        return r;
    }();
    return instance;
}

} // namespace

bool onGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void postToWindow(const QPointer<QObject>& target, int message, qintptr wParam, qintptr lParam,
                  const QString& text, quint64 sequence)
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::postEvent(
        relay(), new Relay::Envelope(target, new WorkerEvent(message, wParam, lParam, text, sequence)));
}

WorkerThread::WorkerThread() : thread_([this] { loop(); }) {}

WorkerThread::~WorkerThread()
{
    // The owner normally shut the thread down already; a command that ignored the stop request is
    // still waited for, because the thread uses this object.
    if (!shutdown(5000) && thread_.joinable())
        thread_.join();
}

void WorkerThread::setTarget(QObject* window)
{
    std::lock_guard lock(mutex_);
    target_ = window;
}

void WorkerThread::start()
{
    std::lock_guard lock(mutex_);
    stop_ = false;
    startPending_ = true;
    busy_ = true;
    cv_.notify_all();
}

void WorkerThread::requestStop()
{
    std::lock_guard lock(mutex_);
    stop_ = true;
    cv_.notify_all();
}

bool WorkerThread::isBusy() const
{
    std::lock_guard lock(mutex_);
    return busy_;
}

bool WorkerThread::waitIdle(int timeoutMs)
{
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !busy_; });
}

bool WorkerThread::shutdown(int timeoutMs)
{
    {
        std::unique_lock lock(mutex_);
        if (finished_)
            return true;
        stop_ = true;
        exit_ = true;
        cv_.notify_all();
        if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !busy_; }))
            return false;
    }
    if (thread_.joinable())
        thread_.join();
    std::lock_guard lock(mutex_);
    finished_ = true;
    return true;
}

void WorkerThread::shutdownForDestruction()
{
    while (!shutdown(1000)) {
    }
}

void WorkerThread::acknowledge(quint64 sequence)
{
    std::lock_guard lock(mutex_);
    if (sequence > acknowledged_)
        acknowledged_ = sequence;
    cv_.notify_all();
}

void WorkerThread::post(int message, qintptr wParam, qintptr lParam, const QString& text)
{
    QPointer<QObject> target;
    {
        std::lock_guard lock(mutex_);
        target = target_;
    }
    postToWindow(target, message, wParam, lParam, text, 0);
}

bool WorkerThread::postAndWait(int message, qintptr wParam, qintptr lParam, const QString& text)
{
    QPointer<QObject> target;
    quint64 seq;
    {
        std::lock_guard lock(mutex_);
        target = target_;
        seq = ++nextSequence_;
    }
    postToWindow(target, message, wParam, lParam, text, seq);
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return acknowledged_ >= seq || stop_; });
    return acknowledged_ >= seq;
}

void WorkerThread::loop()
{
    for (;;) {
        int command;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return startPending_ || exit_; });
            if (exit_ && !startPending_)
                break;
            if (exit_) {  // a start that raced the shutdown is dropped, not run
                startPending_ = false;
                busy_ = false;
                cv_.notify_all();
                break;
            }
            startPending_ = false;
            command = command_;
        }
        runCommand(command);
        std::lock_guard lock(mutex_);
        if (!startPending_)
            busy_ = false;
        cv_.notify_all();
    }
}

} // namespace torvel
