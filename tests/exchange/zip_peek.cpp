/*
 * Builds and inspects zip packages for the tests without the code under test. part and write go
 * through libzip, while the other functions assemble zip records byte by byte, every number in
 * little-endian order via littleEndian. withRepeatedEntries and withEndRecordsInComment rewrite
 * the tail of an existing package, and both expect it to end in a 22-byte end-of-central-directory
 * record with no comment. craft writes local headers, data descriptors, a central directory and an
 * end record from scratch, and deflatedBehindEmptyBlocks builds raw deflate data bit by bit
 * through BitWriter.
 */
#include "zip_peek.h"

#include <QFile>
#include <zip.h>

namespace zip_peek {

QByteArray part(const QString& package, const char* name)
{
    int err = 0;
    // The package is opened read-only; zip_discard below closes it without writing anything back.
    zip_t* z = zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    zip_stat_t st;
    // zip_stat gives the uncompressed size, so out is sized for the inflated part.
    if (zip_stat(z, name, 0, &st) == 0) {
        if (zip_file_t* f = zip_fopen(z, name, 0)) {
            out.resize(static_cast<qsizetype>(st.size));
            // A short or failed read empties out, so callers get the same result as for a missing
            // part.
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
    // ZIP_TRUNCATE starts from an empty archive even if the file exists; nothing is written until
    // zip_close.
    zip_t* z = zip_open(QFile::encodeName(package).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    for (const auto& [name, data] : parts) {
        // With freep 0 libzip does not take over the bytes; they stay valid because parts outlives
        // zip_close.
        zip_source_t* s = zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        // ZIP_FL_OVERWRITE replaces an entry already present under that name; a null source counts
        // as a failed add.
        const zip_int64_t index = s ? zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE) : -1;
        if (index < 0) {
            zip_source_free(s);
            zip_discard(z);
            return false;
        }
        // Deflate keeps libzip's default method and level; Fast asks for deflate at level 1, and
        // Store asks for no compression, where the level is not used.
        if (packing != Packing::Deflate) {
            const bool store = packing == Packing::Store;
            if (zip_set_file_compression(z, static_cast<zip_uint64_t>(index), store ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                         store ? 0 : 1) < 0) {
                zip_discard(z);
                return false;
            }
        }
    }
    // Only zip_close writes the archive, so its result is the result of the whole write.
    return zip_close(z) == 0;
}

namespace {

std::uint32_t readLittleEndian(const QByteArray& b, qsizetype at, int size)
{
    std::uint32_t v = 0;
    // Takes the highest byte first and shifts it up, so the bytes 50 4B 05 06 give 0x06054B50.
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}

} // namespace

QByteArray littleEndian(std::uint64_t v, int size)
{
    QByteArray out;
    // Lowest byte first: v 0x0102 with size 2 gives 02 01, and bits beyond size bytes are dropped.
    for (int i = 0; i < size; ++i)
        out += char((v >> (8 * i)) & 0xFF);
    return out;
}

QByteArray withRepeatedEntries(const QByteArray& package, std::uint64_t entries, Count stated)
{
    // An end record without a comment is 22 bytes, so it must start exactly 22 bytes before the
    // end.
    const qsizetype end = package.size() - 22;
    if (end < 0 || readLittleEndian(package, end, 4) != 0x06054b50u)
        return {};
    // Fields of the end record: the total entry count at +10, the directory size at +12 and the
    // directory offset at +16.
    const std::uint32_t count = readLittleEndian(package, end + 10, 2), size = readLittleEndian(package, end + 12, 4),
                        offset = readLittleEndian(package, end + 16, 4);
    const QByteArray directory = package.mid(offset, size);
    // Length of the first directory record: 46 fixed bytes plus the name, extra and comment
    // lengths stored at +28, +30 and +32.
    const qsizetype first = 46 + readLittleEndian(directory, 28, 2) + readLittleEndian(directory, 30, 2) +
                            readLittleEndian(directory, 32, 2);
    const QByteArray record = directory.left(first);
    // The old end record is dropped; new end records are appended after the copies.
    QByteArray out = package.left(offset) + directory;
    out.reserve(qsizetype(offset + size + (entries - count) * std::uint64_t(record.size()) + 200));
    // Copies the first record until the directory lists entries records, all with the same local
    // offset; when entries is not above count nothing is added.
    for (std::uint64_t k = count; k < entries; ++k)
        out += record;
    // The directory size now includes the copies, while its offset is unchanged.
    const std::uint64_t dirSize = std::uint64_t(out.size()) - offset;
    // AsNeeded switches to 64-bit records only above 65,535, so 70,000 entries get them and 65,535
    // do not.
    const bool wide = stated == Count::In64Bit || (stated == Count::AsNeeded && entries > 0xFFFF);
    if (wide) {
        const std::uint64_t end64 = std::uint64_t(out.size());
        // Zip64 end record: 44 bytes follow the size field, version 4.5 made and needed, disk
        // numbers 0, then both entry counts, directory size and offset as 64-bit numbers.
        out += littleEndian(0x06064b50, 4) + littleEndian(44, 8) + littleEndian(45, 2) + littleEndian(45, 2) +
               littleEndian(0, 4) + littleEndian(0, 4) + littleEndian(entries, 8) + littleEndian(entries, 8) +
               littleEndian(dirSize, 8) + littleEndian(offset, 8);
        // Zip64 locator: disk 0, the offset of the record just written, one disk in total.
        out += littleEndian(0x07064b50, 4) + littleEndian(0, 4) + littleEndian(end64, 8) + littleEndian(1, 4);
    }
    // With the 64-bit records, 0xFFFF sends readers to them; otherwise the count is cut to 16
    // bits, so 70,000 entries under Modulo64K state 4,464.
    const std::uint64_t shown = wide ? 0xFFFF : entries % 0x10000;
    // Disk numbers 0, both counts, directory size (0xFFFFFFFF when the 64-bit record holds it),
    // directory offset and an empty comment.
    out += littleEndian(0x06054b50, 4) + littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(shown, 2) +
           littleEndian(shown, 2) + littleEndian(wide ? 0xFFFFFFFF : dirSize, 4) + littleEndian(offset, 4) +
           littleEndian(0, 2);
    return out;
}

QByteArray withEndRecordsInComment(const QByteArray& package, int copies)
{
    constexpr qsizetype kEndSize = 22;
    const qsizetype end = package.size() - kEndSize;
    // The comment length is a 16-bit field, so copies * 22 may not pass 65,535, which allows at
    // most 2,978 copies.
    if (end < 0 || readLittleEndian(package, end, 4) != 0x06054b50u || copies * kEndSize > 0xFFFF)
        return {};
    const QByteArray record = package.mid(end);
    // Keeps the record's first 20 bytes, replaces its zero comment length with copies * 22 and
    // appends the copies as the comment; with 2 copies the package grows by 44 bytes.
    return package.left(end + 20) + littleEndian(std::uint64_t(copies) * kEndSize, 2) + record.repeated(copies);
}

} // namespace zip_peek

namespace zip_peek {

namespace {

std::uint32_t crc32(const QByteArray& data)
{
    // Reflected CRC-32 as zip uses it: start at all ones, shift right once per bit, xor 0xEDB88320
    // when the bit shifted out was 1, and invert at the end.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : data) {
        crc ^= std::uint8_t(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Bits of a deflate stream, first bit in the lowest place of each byte.
class BitWriter {
public:
    void put(std::uint32_t value, int count)
    {
        for (int k = 0; k < count; ++k) {
            // A zero byte is appended whenever the next bit starts a new byte.
            if (bits_ % 8 == 0)
                bytes_ += '\0';
            // value is read from its lowest bit up, so multi-bit fields go in least significant
            // bit first, as deflate wants for header fields and extra bits.
            if ((value >> k) & 1u)
                bytes_[bytes_.size() - 1] = char(std::uint8_t(bytes_.back()) | (1u << (bits_ % 8)));
            ++bits_;
        }
    }
    // Rounds up to the next byte boundary, for example 11 bits to 16, so the next put starts a
    // fresh byte; the padding stays 0.
    void align() { bits_ = (bits_ + 7) / 8 * 8; }
    QByteArray& bytes() { return bytes_; }

private:
    QByteArray bytes_;
    std::int64_t bits_ = 0;
};

// A block with code tables of its own and nothing in it: every literal left out, the end-of-block
// code and one distance code of one bit each, their lengths told by two code-length codes of one
// bit (for "length 1" and "repeat a zero length").
void emptyBlock(BitWriter& w)
{
    // The order in which deflate lists the lengths of the code-length codes.
    static const int kOrder[] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    w.put(0, 1);   // not the last block
    w.put(2, 2);   // code tables of its own
    w.put(0, 5);   // 257 literal and length codes
    w.put(0, 5);   // one distance code
    w.put(14, 4);  // 18 code-length codes
    for (int symbol : kOrder)
        w.put(symbol == 18 || symbol == 1 ? 1 : 0, 3);
    // Symbol 18 with the 7 extra bits 127 repeats a zero length 11 + 127 = 138 times.
    w.put(1, 1);    // 138 zero lengths
    w.put(127, 7);
    // 11 + 107 = 118 more, so literals 0 to 255 all get length 0.
    w.put(1, 1);    // 118 more
    w.put(107, 7);
    // Symbol 1, written as code 0; after the 256 zeros, these two lengths complete the 257 + 1 =
    // 258.
    w.put(0, 1);    // end of block: length 1
    w.put(0, 1);    // the distance code: length 1
    // Symbol 256 is the only literal or length code, so its code is the single bit 0.
    w.put(0, 1);    // end of block
}

} // namespace

QByteArray extraFields(int count, std::uint16_t id, int size)
{
    // Each field is the id, a 2-byte size and size zero bytes: id 1 with size 8 gives 12 bytes.
    const QByteArray field = littleEndian(id, 2) + littleEndian(std::uint64_t(size), 2) + QByteArray(size, '\0');
    return field.repeated(count);
}

QByteArray deflatedBehindEmptyBlocks(const QByteArray& content, int emptyBlocks)
{
    BitWriter w;
    for (int k = 0; k < emptyBlocks; ++k)
        emptyBlock(w);
    // BFINAL 1, then BTYPE 00 for a stored block, whose length starts at the next byte.
    w.put(1, 1);  // the last block, stored
    w.put(0, 2);
    w.align();
    // LEN and its ones' complement NLEN, 16 bits each, come before the raw bytes.
    return w.bytes() + littleEndian(std::uint64_t(content.size()), 2) +
           littleEndian(~std::uint64_t(content.size()) & 0xFFFF, 2) + content;
}

QByteArray craft(const std::vector<LocalPart>& parts, const std::vector<DirectoryEntry>& entries, int endRecords)
{
    QByteArray out;
    std::vector<std::uint64_t> offsets;
    for (const LocalPart& p : parts) {
        // Each local header's offset is kept for the directory entries that point at it.
        offsets.push_back(std::uint64_t(out.size()));
        const QByteArray& stored = p.stored.isEmpty() ? p.content : p.stored;
        const std::uint64_t later = p.descriptor ? 0 : 1;  // check sum and sizes here, or 0 and after the data
        const bool wide = p.descriptor && p.wideDescriptor;
        // The zip64 extra field, id 1 with 16 zero bytes for both sizes, goes before the caller's
        // own extra fields.
        const QByteArray extra = wide ? littleEndian(0x0001, 2) + littleEndian(16, 2) + QByteArray(16, '\0') + p.extra : p.extra;
        const QByteArray size = wide ? littleEndian(0xFFFFFFFF, 4) : littleEndian(later * std::uint64_t(stored.size()), 4);
        const QByteArray plainSize = wide ? size : littleEndian(later * std::uint64_t(p.content.size()), 4);
        // Version 45 in the zip64 form, otherwise 20; flag 8 marks the descriptor, and the time
        // and date are 0.
        out += littleEndian(0x04034b50, 4) + littleEndian(wide ? 45 : 20, 2) + littleEndian(p.descriptor ? 8 : 0, 2) +
               littleEndian(p.method, 2) + littleEndian(0, 4) + littleEndian(later * crc32(p.content), 4) + size +
               plainSize + littleEndian(std::uint64_t(p.name.size()), 2) + littleEndian(std::uint64_t(extra.size()), 2) +
               p.name + extra + stored;
        // The descriptor holds its signature, the CRC and both sizes, with 8-byte sizes in the
        // wide form.
        if (p.descriptor)
            out += littleEndian(0x08074b50, 4) + littleEndian(crc32(p.content), 4) +
                   littleEndian(std::uint64_t(stored.size()), wide ? 8 : 4) +
                   littleEndian(std::uint64_t(p.content.size()), wide ? 8 : 4);
    }
    // The directory starts right after the last local part.
    const std::uint64_t directory = std::uint64_t(out.size());
    for (const DirectoryEntry& e : entries) {
        // at throws std::out_of_range for a part index beyond parts.
        const LocalPart& p = parts.at(e.part);
        const QByteArray& stored = p.stored.isEmpty() ? p.content : p.stored;
        const QByteArray name = e.name.isEmpty() ? p.name : e.name;
        // A zip64 extra field holding only the 8-byte local offset.
        const QByteArray offset64 = littleEndian(0x0001, 2) + littleEndian(8, 2) + littleEndian(offsets[e.part], 8);
        const QByteArray extra = e.offsetIn64Bit ? offset64 + e.extra : e.extra;
        // Versions 20 made and needed; the entry always states the real CRC and 32-bit sizes, even
        // for parts whose local header defers them.
        out += littleEndian(0x02014b50, 4) + littleEndian(20, 2) + littleEndian(20, 2) + littleEndian(p.descriptor ? 8 : 0, 2) +
               littleEndian(p.method, 2) + littleEndian(0, 4) + littleEndian(crc32(p.content), 4) +
               littleEndian(std::uint64_t(stored.size()), 4) + littleEndian(std::uint64_t(p.content.size()), 4) +
               littleEndian(std::uint64_t(name.size()), 2) + littleEndian(std::uint64_t(extra.size()), 2) +
               littleEndian(std::uint64_t(e.comment.size()), 2) + littleEndian(0, 2) + littleEndian(0, 2) +
               littleEndian(0, 4) + littleEndian(e.offsetIn64Bit ? 0xFFFFFFFF : offsets[e.part], 4) + name + extra +
               e.comment;
    }
    // The entry count and the directory size for the end record.
    const std::uint64_t count = entries.size(), size = std::uint64_t(out.size()) - directory;
    out += littleEndian(0x06054b50, 4) + littleEndian(0, 2) + littleEndian(0, 2) + littleEndian(count, 2) +
           littleEndian(count, 2) + littleEndian(size, 4) + littleEndian(directory, 4) + littleEndian(0, 2);
    // endRecords 3, for example, puts two more copies of the end record in the first one's
    // comment.
    return endRecords > 1 ? withEndRecordsInComment(out, endRecords - 1) : out;
}

} // namespace zip_peek
