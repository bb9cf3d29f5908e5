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

// A rollback journal as SQLite leaves it in a multi-database transaction: a header of no pages,
// then a record naming the super-journal. Played back, SQLite opens the named file and deletes it
// when no journal it lists is hot.
inline QByteArray hotJournalNaming(const QByteArray& superJournal)
{
    static const char magic[8] = {'\xd9', '\xd5', '\x05', '\xf9', '\x20', '\xa1', '\x63', '\xd7'};
    auto be32 = [](quint32 v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    QByteArray j = QByteArray::fromRawData(magic, 8) + be32(0) + be32(0x1234) + be32(1) + be32(512) + be32(4096);
    j.resize(512, '\0');
    quint32 sum = 0;
    for (char c : superJournal)
        sum += quint32(qint32(c));
    j += be32(0x40000000 / 4096 + 1) + superJournal + be32(quint32(superJournal.size())) + be32(sum) +
         QByteArray::fromRawData(magic, 8);
    return j;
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
