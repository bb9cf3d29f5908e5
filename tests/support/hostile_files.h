#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Files that are not what their names promise: a FIFO nobody writes to, a link to an endless
// device, a file past a reader's size limit. Each reader must refuse them at once.
namespace hostile {

inline bool makeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

inline bool linkToDevZero(const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); }

// A sparse file of the given size: large on paper, cheap on disk.
inline bool makeSparse(const QString& path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

// Ends the whole test binary with a message when the guarded scope has not returned within a
// generous bound. A reader that blocks on a FIFO or reads an endless device never returns, and a
// test that hangs would otherwise only end at the runner's time-out.
class HangWatchdog {
public:
    explicit HangWatchdog(std::string what, std::chrono::seconds bound = std::chrono::seconds(20))
        : what_(std::move(what)), thread_([this, bound] { watch(bound); })
    {
    }
    ~HangWatchdog()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    void watch(std::chrono::seconds bound)
    {
        std::unique_lock lock(mutex_);
        if (wake_.wait_for(lock, bound, [this] { return done_; }))
            return;
        std::fprintf(stderr, "FAILED: %s did not return: the read blocked or never ended\n", what_.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }

    std::string what_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

} // namespace hostile
