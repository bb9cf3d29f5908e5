#include "chm_archive.h"

#include <QFile>
#include <chm_lib.h>

ChmArchive::~ChmArchive() { close(); }

bool ChmArchive::open(const QString& path)
{
    close();
    file_ = chm_open(QFile::encodeName(path).constData());
    if (file_)
        path_ = path;
    return file_ != nullptr;
}

void ChmArchive::close()
{
    if (file_)
        chm_close(file_);
    file_ = nullptr;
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
