#include "regular_file.h"

#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "user_words.h"

namespace torvel {

namespace {

// Closes the descriptor on every way out.
class Fd {
public:
    Fd() = default;
    ~Fd() { reset(-1); }
    void reset(int fd)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_ = -1;
};

int readAll(int fd, qint64 maxSize, QByteArray& out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return 0;
        if (out.size() + n > maxSize)
            return EFBIG;
        out.append(buffer, n);
    }
}

} // namespace

QString FileBytes::reason() const
{
    switch (error) {
    case 0:
        return {};
    case EINVAL:
        return userWords(words::kNotRegularFile, QStringLiteral("the file is not a regular file"));
    case EFBIG:
        return userWords(words::kFileTooLarge, QStringLiteral("the file is too large"));
    case EBUSY:
        return userWords(words::kFileBeingWritten, QStringLiteral("another program is writing the file"));
    case EISDIR:
        return userWords(words::kFileIsAFolder, QString::fromLocal8Bit(std::strerror(error)));
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

namespace {

// Opens a regular file for reading; 0, or the errno that tells why not. `size` is its size now.
int openRegular(const QString& path, Fd& fd, qint64& size, Links links = Links::Follow)
{
    const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    fd.reset(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | noFollow));
    if (fd.get() < 0)
        return errno;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    size = st.st_size;
    return 0;
}

} // namespace

namespace {

// The one bounded read of a whole regular file; atRest holds a read lease over it where the system
// grants one, so that no writer's open can come between.
FileBytes readBounded(const QString& path, qint64 maxSize, bool atRest)
{
    FileBytes result;
    Fd fd;
    qint64 size = 0;
    result.error = openRegular(path, fd, size);
    if (result.error == 0 && size > maxSize)
        result.error = EFBIG;
    if (result.error)
        return result;
    // The system grants a read lease only while no descriptor has the file open for writing, and
    // makes an open for writing wait while the lease is held. A writer's open breaks a lease with a
    // signal to its holder: SIGURG, which is ignored unless handled, not SIGIO, which ends a program.
    bool leased = false;
    if (atRest && ::fcntl(fd.get(), F_SETSIG, SIGURG) == 0) {
        if (::fcntl(fd.get(), F_SETLEASE, F_RDLCK) == 0)
            leased = true;
        else if (errno == EAGAIN)
            result.error = EBUSY;
    }
    if (result.error == 0) {
        result.bytes.reserve(static_cast<qsizetype>(size));
        result.error = readAll(fd.get(), maxSize, result.bytes);
        if (result.error)
            result.bytes.clear();
    }
    if (leased)
        ::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
    return result;
}

} // namespace

FileBytes readRegularFile(const QString& path, qint64 maxSize) { return readBounded(path, maxSize, false); }

FileBytes readRegularFileAtRest(const QString& path, qint64 maxSize) { return readBounded(path, maxSize, true); }

int checkRegularFile(const QString& path, qint64 maxSize, Links links)
{
    Fd fd;
    qint64 size = 0;
    const int error = openRegular(path, fd, size, links);
    return error ? error : size > maxSize ? EFBIG : 0;
}

namespace {

// Reads up to length bytes from offset into result; a file cut short since its size was taken
// gives what it still holds.
void readSpan(const Fd& fd, qint64 offset, qint64 length, FileBytes& result)
{
    result.bytes.resize(static_cast<qsizetype>(length));
    qsizetype done = 0;
    while (done < result.bytes.size()) {
        const ssize_t n = ::pread(fd.get(), result.bytes.data() + done, static_cast<std::size_t>(result.bytes.size() - done),
                                  static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = errno;
            result.bytes.clear();
            return;
        }
        if (n == 0)
            break;
        done += n;
    }
    result.bytes.truncate(done);
}

} // namespace

FileBytes readRegularFileEnd(const QString& path, qint64 count, qint64 maxSize, Links links)
{
    FileBytes result;
    Fd fd;
    qint64 size = 0;
    result.error = openRegular(path, fd, size, links);
    if (result.error == 0 && size > maxSize)
        result.error = EFBIG;
    if (result.error)
        return result;
    const qint64 start = size > count ? size - count : 0;
    readSpan(fd, start, size - start, result);
    return result;
}

FileBytes readRegularFileStart(const QString& path, qint64 count)
{
    FileBytes result;
    Fd fd;
    qint64 size = 0;
    result.error = openRegular(path, fd, size);
    if (result.error)
        return result;
    readSpan(fd, 0, count, result);
    return result;
}

} // namespace torvel
