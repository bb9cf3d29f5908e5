#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <map>
#include <string>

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

// A package (as written above, without an archive comment) whose directory lists its first entry
// `entries` times over, all pointing at the same part; past 65,535 entries the 64-bit end records
// say how many. Empty when the package does not end in an end-of-directory record.
QByteArray withRepeatedEntries(const QByteArray& package, std::uint64_t entries);

} // namespace zip_peek
