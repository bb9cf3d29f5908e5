/*
 * Runs the help reader as a child process and talks to it over one Unix socket pair. start spawns
 * the reader with its end of the socket as both standard input and standard output. open then
 * waits for the reader's first line. read sends one object path per line and parses a 'Y' or 'N'
 * answer, where 'Y' is followed by an 8-byte little-endian length. Any broken, late or malformed
 * answer ends the reader through fail(), which keeps the path and marks the archive damaged. The
 * reader program is the one set with setReaderProgram, or else the one in the application's
 * folder.
 */
#include "chm_archive.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include <QCoreApplication>
#include <QFile>

#include "help_reader_protocol.h"
#include "regular_file.h"

extern char** environ;

namespace {

// Guards chosenProgram for every read and every write.
std::mutex programMutex;
QString chosenProgram;

QString readerProgram()
{
    std::lock_guard lock(programMutex);
    if (!chosenProgram.isEmpty())
        return chosenProgram;
    return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(help_reader::kProgramName);
}

// Loops over partial sends and retries on EINTR. MSG_NOSIGNAL turns a dead peer into an error
// instead of a signal.
bool sendAll(int fd, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        data += w;
        n -= std::size_t(w);
    }
    return true;
}

} // namespace

void ChmArchive::setReaderProgram(const QString& program)
{
    std::lock_guard lock(programMutex);
    chosenProgram = program;
}

ChmArchive::~ChmArchive() { close(); }

bool ChmArchive::start(const QString& path)
{
    // One socket for both ways: a send to a reader that has died fails with EPIPE instead of
    // raising SIGPIPE in the program.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 leaves the copies without close-on-exec, so only these two descriptors survive into the
    // reader.
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    const QByteArray program = QFile::encodeName(readerProgram());
    const QByteArray file = QFile::encodeName(path);
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(file.constData()), nullptr};
    const int spawned = ::posix_spawn(&pid_, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    channel_ = pair[0];
    // channel_ stays set even when the spawn fails; the caller's close() releases it.
    if (spawned != 0) {
        pid_ = -1;
        return false;
    }
    return true;
}

bool ChmArchive::open(const QString& path)
{
    close();
    damaged_ = false;
    readerMissing_ = false;
    reason_.clear();
    if (!start(path)) {
        close();
        readerMissing_ = true;
        reason_ = QStringLiteral("the help reader %1 cannot be started").arg(QLatin1String(help_reader::kProgramName));
        return false;
    }
    // The first line: "OK", or "NO" and the errno that tells why the file cannot be read.
    QByteArray line;
    char c = 0;
    // Reads one byte at a time until a newline, a timeout or 32 bytes. For example, "NO 2\n" gives
    // the line "NO 2" and error 2.
    while (line.size() < 32 && readExactly(&c, 1) && c != '\n')
        line += c;
    if (line == "OK") {
        path_ = path;
        return true;
    }
    const bool refused = line.startsWith("NO ");
    const int error = refused ? line.mid(3).toInt() : 0;
    close();
    // "NO 0", an unknown line or no answer at all all count as a damaged file rather than an I/O
    // error.
    if (refused && error != 0) {
        reason_ = torvel::FileBytes{{}, error}.reason();
    } else {
        damaged_ = true;
        reason_ = QStringLiteral("the file is damaged");
    }
    return false;
}

void ChmArchive::close()
{
    if (channel_ >= 0)
        ::close(channel_);
    channel_ = -1;
    if (pid_ > 0) {
        // Its standard input is closed: a healthy reader ends at once; a hung one is ended.
        ::kill(pid_, SIGKILL);
        // Reaps the killed reader and retries only when the wait is interrupted.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
    path_.clear();
}

void ChmArchive::fail()
{
    const QString path = path_;
    close();
    path_ = path;  // the window still names the file it was showing
    damaged_ = true;
}

bool ChmArchive::readExactly(char* data, std::size_t n)
{
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole read, so each poll waits only for the time that is left.
    const auto deadline = Clock::now() + std::chrono::milliseconds(help_reader::kAnswerTimeoutMs);
    while (n > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{channel_, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = ::read(channel_, data, n);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        n -= std::size_t(got);
    }
    return true;
}

std::optional<QByteArray> ChmArchive::read(const QString& objectPath)
{
    // A newline would split the request into two lines. Empty paths and paths ending in a slash
    // are refused without a round trip.
    if (!isOpen() || objectPath.isEmpty() || objectPath.endsWith(u'/') || objectPath.contains(u'\n'))
        return std::nullopt;
    const QByteArray request = objectPath.toUtf8() + '\n';
    if (!sendAll(channel_, request.constData(), std::size_t(request.size()))) {
        fail();
        return std::nullopt;
    }
    char status = 0;
    // Any status byte other than 'Y' or 'N' means the stream is out of step, so the reader is
    // ended.
    if (!readExactly(&status, 1) || (status != 'Y' && status != 'N')) {
        fail();
        return std::nullopt;
    }
    // A missing object leaves the reader running for the next request.
    if (status == 'N')
        return std::nullopt;
    unsigned char size[8];
    if (!readExactly(reinterpret_cast<char*>(size), sizeof size)) {
        fail();
        return std::nullopt;
    }
    std::uint64_t length = 0;
    // The first byte is the least significant. For example, the bytes 00 10 00 00 00 00 00 00 give
    // 0x1000, which is 4096.
    for (int i = 7; i >= 0; --i)
        length = (length << 8) | size[i];
    // An oversized length ends the reader before anything is allocated.
    if (length > help_reader::kLargestObject) {
        fail();
        return std::nullopt;
    }
    QByteArray data(qsizetype(length), Qt::Uninitialized);
    if (!readExactly(data.data(), std::size_t(length))) {
        fail();
        return std::nullopt;
    }
    return data;
}
