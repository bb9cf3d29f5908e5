#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Independent look into a zip package for the tests: libzip only, none of the code under test.
namespace zip_peek {

// The uncompressed part, or an empty array when the package or the part is missing.
QByteArray part(const QString& package, const char* name);

// How the parts are packed: deflated at the library's default level, deflated at the fastest level
// (large test parts), or stored as they are.
enum class Packing { Deflate, Fast, Store };

// Writes a package of the given parts (name to content).
bool write(const QString& package, const std::map<std::string, QByteArray>& parts, Packing packing = Packing::Deflate);

// v as `size` little-endian bytes, as zip records hold numbers.
QByteArray littleEndian(std::uint64_t v, int size);

// How the end of a package states its number of entries.
enum class Count {
    AsNeeded,     // in the end-of-directory record, in the 64-bit end records past 65,535
    In64Bit,      // in the 64-bit end records, the other one holding 0xFFFF in their place
    Modulo64K,    // in the end-of-directory record only, modulo 65,536, as some old packers did
};

// A package (as written above, without an archive comment) whose directory lists its first entry
// `entries` times over, all pointing at the same part. Empty when the package does not end in an
// end-of-directory record.
QByteArray withRepeatedEntries(const QByteArray& package, std::uint64_t entries, Count count = Count::AsNeeded);

// The package (ending in an end-of-directory record without a comment) with a comment that holds
// `copies` copies of that record, each of which a reader could take for the package's end.
QByteArray withEndRecordsInComment(const QByteArray& package, int copies);

// Packages written byte by byte, in shapes no packer writes: local parts, and a directory whose
// entries each point at one of them (several may point at the same one).
struct LocalPart {
    QByteArray name;
    QByteArray content;           // as it inflates
    QByteArray stored;            // as the package holds it; empty: `content`, stored as it is
    std::uint16_t method = 0;     // stated compression method
    QByteArray extra;             // extra fields of the local header
    // The local header leaves the check sum and sizes to a data descriptor after the data (flag
    // bit 3, as streaming packers write), the directory entry stating them.
    bool descriptor = false;
    // With the descriptor: the local header's sizes 0xFFFFFFFF, deferring to a 64-bit field that
    // holds 0 for both, and the descriptor's sizes of 64 bits, as a streaming packer writes a part
    // whose size it cannot know to stay below 4 GB.
    bool wideDescriptor = false;
};
struct DirectoryEntry {
    std::size_t part = 0;         // the local part it points at
    QByteArray name;              // empty: the part's name
    QByteArray extra;             // extra fields of the entry
    QByteArray comment;
    bool offsetIn64Bit = false;   // offset 0xFFFFFFFF, the real one in a 64-bit extra field
};
// The package, with `endRecords` end records naming its directory: the others in the first one's
// comment, as withEndRecordsInComment adds them.
QByteArray craft(const std::vector<LocalPart>& parts, const std::vector<DirectoryEntry>& entries, int endRecords = 1);

// `count` extra fields of the given id, each with `size` zero bytes.
QByteArray extraFields(int count, std::uint16_t id, int size = 0);

// Raw deflate data: `emptyBlocks` empty blocks that each bring code tables of their own, then
// `content` in a last stored block.
QByteArray deflatedBehindEmptyBlocks(const QByteArray& content, int emptyBlocks);

} // namespace zip_peek
