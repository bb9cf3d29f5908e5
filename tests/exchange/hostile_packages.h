#pragma once

#include <QByteArray>

// Packages within the size limit in shapes no packer writes, whose opening costs the zip library
// time or memory that grows with their structure, for the hostile office tests, the exchange files
// benchmark and the seeds of the office fuzz target. Each holds a word-processor document with the
// version row of 1.012 (or a workbook), as the exchange readers take it.
namespace hostile_packages {

// `count` empty extra fields, with other ids for the local header and the directory entries, so
// that no field of one copy matches one of the other.
QByteArray localFields(int count);
QByteArray entryFields(int count);

// The document's one stored part listed `entries` times, every entry pointing at its one local
// header; the local header and every entry carry the given extra fields, and `endRecords` end
// records name the directory.
QByteArray oneHeaderManyEntries(int entries, int endRecords, const QByteArray& localExtra, const QByteArray& entryExtra);

// The document and `entries` - 1 entries of one other part that meet every bound on what an entry
// carries: a name and a comment of 256 bytes, 16 extra fields of 256 bytes in each copy.
QByteArray fullEntries(int entries, int endRecords);

// The document and 2^bits - 1 entries whose names of 256 bytes of `filler` and letters have one
// hash in the zip library's table of names: each pair of letters "Ab" and "BA" adds the same to it.
QByteArray collidingNames(char filler, int bits);

// A workbook naming `sheets` sheets (up to 256) whose parts are among 2,046 entries of such names,
// all over one empty sheet: each sheet read looks its name up along them.
QByteArray sheetsAmongNamesOfOneHash(int sheets);

// The document deflated behind `emptyBlocks` empty blocks that each bring code tables of their own
// (11.25 bytes each), or, stated under another method, the same bytes.
QByteArray documentBehindEmptyBlocks(int emptyBlocks, int method = 8);

// A workbook naming `sheets` sheets whose entries all point at one sheet deflated behind
// `emptyBlocks` empty blocks: each sheet inflates the same stream once more.
QByteArray sheetsOverOneStream(int sheets, int emptyBlocks);

} // namespace hostile_packages
