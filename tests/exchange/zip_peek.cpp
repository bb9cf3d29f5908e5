#include "zip_peek.h"

#include <QFile>
#include <zip.h>

namespace zip_peek {

QByteArray part(const QString& package, const char* name)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    if (zip_stat(z, name, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            out.resize(static_cast<qsizetype>(st.size));
            if (zip_fread(f, out.data(), st.size) != static_cast<zip_int64_t>(st.size))
                out.clear();
            zip_fclose(f);
        }
    }
    zip_discard(z);
    return out;
}

bool write(const QString& package, const std::map<std::string, QByteArray>& parts, Packing packing)
{
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(package).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, data] : parts) {
        zip_source_t* s = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        const zip_int64_t index = s ? zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
        if (packing != Packing::Deflate) {
            const bool store = packing == Packing::Store;
            if (zip_set_file_compression(z, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                         store ? 0 : 1) < 0) {
                zip_discard(z);
                return false;
            }
        }
    }
    return zip_close(z) == 0;
}

namespace {

std::uint32_t readLittleEndian(const QByteArray& b, qsizetype at, int size)
{
    std::uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}

} // namespace

QByteArray littleEndian(std::uint64_t v, int size)
{
    QByteArray out;
    for (int i = 0; i < size; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

QByteArray withRepeatedEntries(const QByteArray& package, std::uint64_t entries, Count stated)
{
    const qsizetype end = package.size() - 22;
    if (end < 0 || readLittleEndian(package, end, 4) != 0x06054b50u)
        return {};
    const std::uint32_t count = readLittleEndian(package, end + 10, 2), size = readLittleEndian(package, end + 12, 4),
                        offset = readLittleEndian(package, end + 16, 4);
    const QByteArray directory = package.mid(offset, size);
    const qsizetype first = 46 + readLittleEndian(directory, 28, 2) + readLittleEndian(directory, 30, 2) +
                            readLittleEndian(directory, 32, 2);
    const QByteArray record = directory.left(first);
    QByteArray out = package.left(offset) + directory;
    out.reserve(qsizetype(offset + size + (entries - count) * std::uint64_t(record.size()) + 200));
    for (std::uint64_t k = count; k < entries; ++k)
        out += record;
    const std::uint64_t dirSize = std::uint64_t(out.size()) - offset;
    const bool wide = stated == Count::In64Bit || (stated == Count::AsNeeded && entries > 0xFFFF);
    if (wide) {
        const std::uint64_t end64 = std::uint64_t(out.size());
        out += littleEndian(0x06064b50, 4) + littleEndian(44, 8) + littleEndian(45, 2) + littleEndian(45, 2) +
               littleEndian(0, 4) + littleEndian(0, 4) + littleEndian(entries, 8) + littleEndian(entries, 8) +
               littleEndian(dirSize, 8) + littleEndian(offset, 8);
        out += littleEndian(0x07064b50, 4) + littleEndian(0, 4) + littleEndian(end64, 8) + littleEndian(1, 4);
    }
    const std::uint64_t shown = wide ? 0xFFFF : entries % 0x10000;
    out += littleEndian(0x06054b50, 4) + littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(shown, 2) +
           littleEndian(shown, 2) + littleEndian(wide ? 0xFFFFFFFF : dirSize, 4) + littleEndian(offset, 4) +
           littleEndian(0, 2);
    return out;
}

QByteArray withEndRecordsInComment(const QByteArray& package, int copies)
{
    constexpr qsizetype kEndSize = 22;
    const qsizetype end = package.size() - kEndSize;
    if (end < 0 || readLittleEndian(package, end, 4) != 0x06054b50u || copies * kEndSize > 0xFFFF)
        return {};
    const QByteArray record = package.mid(end);
    return package.left(end + 20) + littleEndian(std::uint64_t(copies) * kEndSize, 2) + record.repeated(copies);
}

} // namespace zip_peek
