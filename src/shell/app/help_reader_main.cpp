// torvel_help_reader: reads pages out of one compiled help file for the main program's help window.
// chmlib trusts the counts inside the file, and a damaged file can make it divide by zero or write
// past its buffers; run here, such a fault ends this small process, not the program.
//
// Started with the help file's path. Answers on standard output:
//   "OK\n" once the file is open, or "NO <errno>\n" when it cannot be read and then ends;
// then, for each object path read as one line from standard input:
//   'Y', the length as 8 bytes little-endian, the bytes; or 'N' when there is no such object.
#include <chm_lib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <csignal>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <QString>

#include "help_reader_protocol.h"
#include "regular_file.h"

namespace {

bool writeAll(const void* data, std::size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(STDOUT_FILENO, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

bool say(const std::string& line) { return writeAll(line.data(), line.size()); }

// chmlib opens by name: it gets an in-memory copy of what the regular-file reader read.
int inMemoryCopy(const QByteArray& bytes)
{
    const int fd = ::memfd_create("help", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        done += n;
    }
    return fd;
}

bool answer(chmFile* file, const std::string& path)
{
    chmUnitInfo unit{};
    if (path.empty() || path.size() > CHM_MAX_PATHLEN || path.back() == '/'
        || chm_resolve_object(file, path.c_str(), &unit) != CHM_RESOLVE_SUCCESS
        || unit.length > help_reader::kLargestObject)
        return writeAll("N", 1);
    std::string data(std::size_t(unit.length), '\0');
    const LONGINT64 got =
        chm_retrieve_object(file, &unit, reinterpret_cast<unsigned char*>(data.data()), 0, LONGINT64(unit.length));
    if (got != LONGINT64(unit.length))
        return writeAll("N", 1);
    unsigned char header[9] = {'Y'};
    for (int i = 0; i < 8; ++i)
        header[1 + i] = static_cast<unsigned char>(std::uint64_t(unit.length) >> (8 * i));
    return writeAll(header, sizeof header) && writeAll(data.data(), data.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // The reader ends with the program however the program ends, also while it is stopped or hung.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        return 2;
    const torvel::FileBytes bytes = torvel::readRegularFile(QString::fromLocal8Bit(argv[1]), help_reader::kLargestFile);
    if (!bytes)
        return say("NO " + std::to_string(bytes.error) + "\n") ? 1 : 3;
    const int copy = inMemoryCopy(bytes.bytes);
    if (copy < 0)
        return say("NO " + std::to_string(errno) + "\n") ? 1 : 3;
    chmFile* file = chm_open(("/proc/self/fd/" + std::to_string(copy)).c_str());
    if (!file)
        return say("NO 0\n") ? 1 : 3;
    if (!say("OK\n"))
        return 3;
    std::string line;
    for (int c; (c = std::getchar()) != EOF;) {
        if (c != '\n') {
            if (line.size() <= CHM_MAX_PATHLEN)
                line.push_back(char(c));
            continue;
        }
        if (!answer(file, line))
            break;
        line.clear();
    }
    chm_close(file);
    ::close(copy);
    return 0;
}
