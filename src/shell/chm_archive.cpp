#include "chm_archive.h"

#include <chm_lib.h>
#include <sys/mman.h>
#include <unistd.h>

#include "regular_file.h"

namespace {
// Far above the largest help file of a language.
constexpr qint64 kMaxHelpFileSize = 64 << 20;
} // namespace

ChmArchive::~ChmArchive() { close(); }

bool ChmArchive::open(const QString& path)
{
    close();
    // chmlib reads by a file name of its own. It is given an in-memory copy read through the
    // regular-file reader, so a FIFO or device named like a help file never holds the program.
    const torvel::FileBytes bytes = torvel::readRegularFile(path, kMaxHelpFileSize);
    if (!bytes)
        return false;
    copy_ = ::memfd_create("help", MFD_CLOEXEC);
    if (copy_ < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.bytes.size()) {
        const ssize_t n = ::write(copy_, bytes.bytes.constData() + done, std::size_t(bytes.bytes.size() - done));
        if (n <= 0) {
            close();
            return false;
        }
        done += n;
    }
    file_ = chm_open(QByteArray("/proc/self/fd/" + QByteArray::number(copy_)).constData());
    if (!file_) {
        close();
        return false;
    }
    path_ = path;
    return true;
}

void ChmArchive::close()
{
    if (file_)
        chm_close(file_);
    file_ = nullptr;
    if (copy_ >= 0)
        ::close(copy_);
    copy_ = -1;
    path_.clear();
}

std::optional<QByteArray> ChmArchive::read(const QString& objectPath) const
{
    if (!file_ || objectPath.isEmpty() || objectPath.endsWith(u'/'))
        return std::nullopt;
    chmUnitInfo unit{};
    const QByteArray name = objectPath.toUtf8();
    if (name.size() > CHM_MAX_PATHLEN
        || chm_resolve_object(file_, name.constData(), &unit) != CHM_RESOLVE_SUCCESS)
        return std::nullopt;
    // A corrupt directory entry may claim any length; refuse what no help page can be.
    constexpr LONGUINT64 kLargest = 64ull << 20;
    if (unit.length > kLargest)
        return std::nullopt;
    QByteArray data(qsizetype(unit.length), Qt::Uninitialized);
    const LONGINT64 got = chm_retrieve_object(file_, &unit, reinterpret_cast<unsigned char*>(data.data()), 0,
                                              LONGINT64(unit.length));
    if (got != LONGINT64(unit.length))
        return std::nullopt;
    return data;
}
