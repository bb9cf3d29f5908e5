#include "office_reader.h"

#include <QLocale>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <cstring>
#include <pugixml.hpp>
#include <set>
#include <stdexcept>
#include <vector>
#include <zip.h>

#include "file_quote.h"
#include "regular_file.h"

namespace office {

namespace {

// Limits that keep a hostile or broken file from taking memory or time without bound. A parameter
// table has a few hundred rows of eight cells, which a word processor writes in two or three
// megabytes of XML; the alarm documents of the engineering tool are of the same order. Every limit
// below leaves that far behind, and together they keep any package that passes them to a few tens
// of megabytes and a fraction of a second.
constexpr qint64 kMaxFileSize = 64LL << 20;
// All XML parts of a package together, inflated: a small package can name one large part many
// times.
constexpr zip_uint64_t kMaxInflatedSize = 16ULL << 20;
// And the compressed bytes inflated for them: inflating costs time for every byte taken in, and a
// stream of empty blocks takes bytes in without giving any out (tens of nanoseconds a byte where
// each block brings code tables of its own). Office XML deflates to a tenth of its size or less, so
// this holds the inflated limit's worth, and ten times the parts of an exchange file.
constexpr zip_uint64_t kMaxDeflatedSize = 2ULL << 20;
// The parsed tree takes a node record per element and per run of text, and an attribute record
// per attribute, however few bytes of XML each takes: "<a/>" is four bytes and a 64-byte node.
// Each part is counted before it is parsed, and a package whose trees would take more than this
// together is refused.
constexpr qint64 kMaxTreeBytes = 32LL << 20;
constexpr qint64 kNodeBytes = 8 * sizeof(void*);       // pugixml's node record
constexpr qint64 kAttributeBytes = 5 * sizeof(void*);  // and its attribute record
// Characters of text a read hands on. A shared string or a merged cell is counted at each use, as
// each use may end up copied.
constexpr qint64 kMaxTextChars = 8LL << 20;
// A cell costs its node in the parsed tree and its place in the sheet's sorted maps whatever its
// text: a hundred bytes or more, and an insertion that takes far longer than copying a character,
// where a boolean cell's text costs nothing and "<c t=\"b\"/>" is ten bytes of XML. So each cell of
// a sheet counts against the same budget as this many characters, before its tree is built: 32,768
// cells without text, ten times the cells of an exchange file beside all its text.
constexpr qint64 kCellChars = 256;
// What the exchange files and the alarm documents hold, with room to spare.
constexpr int kMaxTables = 2000;
constexpr int kMaxTableRows = 10000;
constexpr int kMaxRowCells = 63;  // the word processor's own bound on the columns of a table
constexpr int kMaxParagraphs = 100000;
constexpr int kMaxSharedStrings = 100000;
constexpr int kMaxSheets = 256;

// The largest sheet the spreadsheet format allows.
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxSheetColumns = 16384;

const char kZipSig[] = "PK\x03\x04";
const char kEmptyZipSig[] = "PK\x05\x06";
const unsigned char kOleSig[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

FileKind kindOf(const QByteArray& head)
{
    if (head.startsWith(kZipSig) || head.startsWith(kEmptyZipSig))
        return FileKind::Zip;
    if (head.size() >= 8 && std::equal(kOleSig, kOleSig + 8, reinterpret_cast<const unsigned char*>(head.constData())))
        return FileKind::OldBinary;
    return FileKind::Other;
}

struct ReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
    bool unsupported = false;
};

std::string number(qint64 n) { return std::to_string(n); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct MarkupCount {
    qint64 nodes = 0;
    qint64 attributes = 0;
    qint64 cells = 0;  // elements named "c" in any namespace: a sheet's cells
};

// What parsing `xml` would build, counted without building it: a node for each element, each run
// of text between tags that is not only blanks, each comment, processing instruction and CDATA
// section (the parser keeps only some of these; counting them all errs on the safe side), and an
// attribute for each "=" inside a tag, outside its quoted values. Nothing when the text has a
// document type declaration, which no office part may have.
std::optional<MarkupCount> countMarkup(const QByteArray& xml)
{
    MarkupCount n;
    const char* p = xml.constData();
    const char* const end = p + xml.size();
    auto startsWith = [&](const char* s) {
        const std::size_t len = std::strlen(s);
        return std::size_t(end - p) >= len && std::memcmp(p, s, len) == 0;
    };
    auto skipPast = [&](const char* s) {
        const char* hit = std::search(p, end, s, s + std::strlen(s));
        p = hit == end ? end : hit + std::strlen(s);
    };
    bool text = false;
    while (p < end) {
        const char* lt = static_cast<const char*>(std::memchr(p, '<', std::size_t(end - p)));
        const char* stop = lt ? lt : end;
        text = text || std::any_of(p, stop, [](char c) { return !isBlank(c); });
        if (!lt)
            break;
        if (text)
            ++n.nodes;
        text = false;
        p = lt + 1;
        if (startsWith("/")) {
            skipPast(">");
        } else if (startsWith("!--")) {
            ++n.nodes;
            skipPast("-->");
        } else if (startsWith("![CDATA[")) {
            ++n.nodes;
            skipPast("]]>");
        } else if (startsWith("!")) {
            return std::nullopt;
        } else if (startsWith("?")) {
            ++n.nodes;
            skipPast("?>");
        } else {
            ++n.nodes;
            // The element's name, up to the first blank, "/" or ">", without its prefix.
            const char* name = p;
            while (p < end && !isBlank(*p) && *p != '/' && *p != '>') {
                if (*p == ':')
                    name = p + 1;
                ++p;
            }
            n.cells += p - name == 1 && *name == 'c';
            while (p < end && *p != '>') {
                if (*p == '"' || *p == '\'') {
                    const char* close = static_cast<const char*>(std::memchr(p + 1, *p, std::size_t(end - p - 1)));
                    p = close ? close + 1 : end;
                    continue;
                }
                if (*p == '=')
                    ++n.attributes;
                ++p;
            }
            if (p < end)
                ++p;
        }
    }
    if (text)
        ++n.nodes;
    return n;
}

// The characters of text a read has handed on.
class TextBudget {
public:
    void take(qint64 chars)
    {
        if (chars > left_)
            throw ReadFailure("the file holds more text than an exchange file can (over " + number(kMaxTextChars) +
                              " characters)");
        left_ -= chars;
    }
    // The cells of a sheet, however short their texts.
    void cells(qint64 count)
    {
        if (count > left_ / kCellChars)
            throw ReadFailure("the file holds more cells than an exchange file can (over " +
                              number(kMaxTextChars / kCellChars) + " cells, or fewer beside long texts)");
        left_ -= count * kCellChars;
    }
    // UTF-8 gives at most one character per byte, so the bytes are counted before they are converted.
    QString utf8(const char* s)
    {
        take(qint64(std::strlen(s)));
        return QString::fromUtf8(s);
    }

private:
    qint64 left_ = kMaxTextChars;
};

// A parsed part: the tree points into the part's own text, which it was parsed in.
struct XmlPart {
    QByteArray text;
    pugi::xml_document doc;
    pugi::xml_node root() const { return doc.document_element(); }
};

QString unsupportedText()
{
    return QStringLiteral("The old binary office format (.xls, .doc) is not supported; save the file as .xlsx or .docx.");
}

std::uint64_t littleEndian(const QByteArray& b, qsizetype at, int size)
{
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}

// Before the zip library is given a package, everything the library reads while it opens one is
// looked at here, the way the library (libzip 1.7) reads it, and bounded, so that no arrangement of
// the bytes within the file-size limit makes an open cost more than a few directories of bounded
// entries.
//
// The library finds a package's directory from its end: it reads the last 65,578 bytes (room for a
// comment of 65,536 bytes, the 22-byte end-of-directory record and the 20-byte locator of a 64-bit
// end record before it) and takes every record signature from 20 bytes into them up to the last 22
// bytes of the file as a candidate; in a shorter file, every signature from its start. It passes
// over a candidate that names another disk, states two different counts, names a directory that
// reaches past the record or has a comment longer than the bytes after it; of every other one it
// reads the whole directory, each entry with its name, extra fields and comment. When it has read
// more than one directory, it reads the local header each entry points at and merges the extra
// fields of both copies, in time that grows with the product of their numbers of fields. Then it
// files every entry's name in a table in which names that share their hash are compared in full.
// So its cost is bounded by bounding how many directories it reads, how many entries each holds,
// and what one entry carries in either copy: each bound below is far beyond what office programs
// write.
constexpr qsizetype kEndSize = 22, kLocatorSize = 20, kEnd64Size = 56, kDirEntrySize = 46, kLocalSize = 30;
constexpr qsizetype kEndSearchSize = 65536 + kEndSize + kLocatorSize;
// A package has one end record; another one turns up only by chance in the bytes before it.
constexpr int kMaxEndRecords = 4;
// Entries of a directory: a document or workbook of the exchange files has a few dozen (a workbook
// of kMaxSheets sheets about twice that many).
constexpr std::uint64_t kMaxEntries = 2048;
// Office programs name their parts with short paths ("xl/worksheets/sheet1.xml"), write no entry
// comments, and write at most a few dozen bytes of extra fields (64-bit sizes, time stamps, owner
// ids) in two or three fields, in the directory entry and in the local header alike.
constexpr std::uint64_t kMaxNameBytes = 256;
constexpr std::uint64_t kMaxCommentBytes = 256;
constexpr std::uint64_t kMaxExtraBytes = 256;
constexpr int kMaxExtraFields = 16;
constexpr std::uint64_t kMaxOffset = std::uint64_t(std::numeric_limits<qint64>::max());

// A directory as one end record names it to the zip library: how many entries it holds, where it
// is, and whether a 64-bit end record said so (the library then reads no more entries than stated).
struct Directory {
    std::uint64_t entries = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool wide = false;
};

// What the zip library takes from the end record at `at`: the directory it reads, if it reads one,
// and how many entries it makes room for from a 64-bit end record before it knows. `searched` is
// where the bytes it searched begin, from which it measures one bound.
struct Candidate {
    std::optional<Directory> directory;
    std::uint64_t room = 0;
};

Candidate candidateAt(const QByteArray& b, qsizetype at, qsizetype searched)
{
    Candidate c;
    Directory d;
    const qsizetype locator = at - kLocatorSize;
    if (locator >= 0 && littleEndian(b, locator, 4) == 0x07064b50) {
        const std::uint64_t end64 = littleEndian(b, locator + 8, 8);
        if (end64 > kMaxOffset || end64 + kEnd64Size > std::uint64_t(locator) ||
            littleEndian(b, qsizetype(end64), 4) != 0x06064b50)
            return c;
        const qsizetype r = qsizetype(end64);
        // The locator's two disk numbers, of 16 bits each here; 0xFFFF defers to the 64-bit record.
        std::uint64_t disks = littleEndian(b, locator + 4, 2), disk = littleEndian(b, locator + 6, 2);
        if (disks == 0xFFFF)
            disks = littleEndian(b, r + 16, 4);
        if (disk == 0xFFFF)
            disk = littleEndian(b, r + 20, 4);
        d = {littleEndian(b, r + 24, 8), littleEndian(b, r + 48, 8), littleEndian(b, r + 40, 8), true};
        if (disks != 0 || disk != 0 || d.entries != littleEndian(b, r + 32, 8) || d.offset > kMaxOffset ||
            d.offset + d.size < d.offset || d.offset + d.size > std::uint64_t(searched) + end64)
            return c;
        c.room = d.entries;
    } else {
        d = {littleEndian(b, at + 10, 2), littleEndian(b, at + 16, 4), littleEndian(b, at + 12, 4), false};
        if (littleEndian(b, at + 4, 4) != 0 || littleEndian(b, at + 8, 2) != d.entries)
            return c;
    }
    if (d.offset + d.size > std::uint64_t(at) || littleEndian(b, at + 20, 2) > std::uint64_t(b.size() - at - kEndSize))
        return c;
    c.directory = d;
    return c;
}

std::string tooManyEntries()
{
    return "the package lists more than " + number(qint64(kMaxEntries)) + " entries, more than an exchange file holds";
}

// How many fields the zip library makes of `length` bytes of extra field at `at`: field after field
// while four bytes are left, up to one that does not fit; counted up to one past kMaxExtraFields.
int extraFields(const QByteArray& b, std::uint64_t at, std::uint64_t length)
{
    const std::uint64_t size = std::uint64_t(b.size());
    if (at > size)
        return 0;
    length = std::min(length, size - at);
    int n = 0;
    while (length >= 4 && n <= kMaxExtraFields) {
        const std::uint64_t field = 4 + littleEndian(b, qsizetype(at) + 2, 2);
        if (field > length)
            break;
        ++n;
        at += field;
        length -= field;
    }
    return n;
}

// Why an entry (its directory entry or its local header, `where`) carries more than an office file
// does. The lengths are taken as stated: the library reads of them what the file holds.
std::optional<std::string> entryRefusal(const QByteArray& b, std::uint64_t nameAt, std::uint64_t name,
                                        std::uint64_t extra, std::uint64_t comment, const char* where)
{
    auto refusal = [&](const std::string& what) {
        return "the package has a part with " + what + " in its " + where + ", more than an exchange file holds";
    };
    if (name > kMaxNameBytes)
        return refusal("a name of more than " + number(qint64(kMaxNameBytes)) + " bytes");
    if (comment > kMaxCommentBytes)
        return refusal("a comment of more than " + number(qint64(kMaxCommentBytes)) + " bytes");
    if (extra > kMaxExtraBytes)
        return refusal("more than " + number(qint64(kMaxExtraBytes)) + " bytes of extra fields");
    if (extraFields(b, nameAt + name, extra) > kMaxExtraFields)
        return refusal("more than " + number(kMaxExtraFields) + " extra fields");
    return std::nullopt;
}

// The data of the first 64-bit field (id 1) among `extraLength` bytes of extra fields at `extraAt`:
// where it starts and how long it is. Nothing when there is none before a field that does not fit.
std::optional<std::pair<std::uint64_t, std::uint64_t>> wideField(const QByteArray& b, std::uint64_t extraAt,
                                                                  std::uint64_t extraLength)
{
    const std::uint64_t size = std::uint64_t(b.size());
    if (extraAt > size)
        return std::nullopt;
    std::uint64_t at = extraAt, left = std::min(extraLength, size - extraAt);
    while (left >= 4) {
        const std::uint64_t length = littleEndian(b, qsizetype(at) + 2, 2);
        if (4 + length > left)
            break;
        if (littleEndian(b, qsizetype(at), 2) == 0x0001)
            return std::pair{at + 4, length};
        at += 4 + length;
        left -= 4 + length;
    }
    return std::nullopt;
}

constexpr std::uint64_t kWide = 0xFFFFFFFF;

// Where the zip library looks for the local header of the directory entry at `entry`, whose extra
// fields stand at `extraAt`: at its 32-bit offset or, where that reads 0xFFFFFFFF, at the one in the
// entry's first 64-bit field, after the sizes that read 0xFFFFFFFF too. Nothing when there is none.
std::optional<std::uint64_t> localHeaderAt(const QByteArray& b, qsizetype entry, std::uint64_t extraAt,
                                           std::uint64_t extraLength)
{
    const std::uint64_t offset = littleEndian(b, entry + 42, 4);
    if (offset != kWide)
        return offset;
    const auto field = wideField(b, extraAt, extraLength);
    if (!field)
        return std::nullopt;
    const std::uint64_t skip = (littleEndian(b, entry + 24, 4) == kWide ? 8 : 0) +
                               (littleEndian(b, entry + 20, 4) == kWide ? 8 : 0);
    if (skip + 8 > field->second)
        return std::nullopt;
    return littleEndian(b, qsizetype(field->first + skip), 8);
}

// The sizes an entry states, compressed and not, where a 32-bit field of 0xFFFFFFFF defers to the
// first 64-bit field among its extra fields (the size not compressed first, as the format orders
// them). Nothing where that field is missing or short.
struct EntrySizes {
    std::uint64_t compressed = 0;
    std::uint64_t plain = 0;
    bool operator==(const EntrySizes&) const = default;
};

std::optional<EntrySizes> entrySizes(const QByteArray& b, qsizetype compressedAt, qsizetype plainAt,
                                     std::uint64_t extraAt, std::uint64_t extraLength)
{
    EntrySizes s{littleEndian(b, compressedAt, 4), littleEndian(b, plainAt, 4)};
    if (s.compressed != kWide && s.plain != kWide)
        return s;
    const auto field = wideField(b, extraAt, extraLength);
    if (!field)
        return std::nullopt;
    std::uint64_t at = field->first;
    const std::uint64_t end = field->first + field->second;
    for (std::uint64_t* v : {&s.plain, &s.compressed}) {
        if (*v != kWide)
            continue;
        if (at + 8 > end)
            return std::nullopt;
        *v = littleEndian(b, qsizetype(at), 8);
        at += 8;
    }
    return s;
}

// Why the local header at `header` does not describe the part its directory entry `entry` does:
// zip tools differ in which of the two they believe, so a package whose copies disagree on the
// name, the method or the sizes reads as one thing here and another elsewhere. A header that
// leaves its sizes to a data descriptor after the data (flag bit 3, sizes 0) agrees on them, also
// where it states them as 0xFFFFFFFF with a 64-bit field of 0, as streaming packers that may pass
// 4 GB do.
std::optional<std::string> localHeaderMismatch(const QByteArray& b, qsizetype entry, qsizetype header)
{
    const std::uint64_t size = std::uint64_t(b.size());
    const std::uint64_t name = littleEndian(b, entry + 28, 2), localName = littleEndian(b, header + 26, 2);
    const std::uint64_t localExtra = littleEndian(b, header + 28, 2);
    const std::string damaged = "the package is damaged: the local header of a part ";
    if (std::uint64_t(header) + kLocalSize + localName > size || std::uint64_t(entry) + kDirEntrySize + name > size)
        return std::nullopt;  // cut short: the library refuses to read it
    if (name != localName ||
        std::memcmp(b.constData() + entry + kDirEntrySize, b.constData() + header + kLocalSize, std::size_t(name)) != 0)
        return damaged + "names another file than its directory entry";
    if (littleEndian(b, entry + 10, 2) != littleEndian(b, header + 8, 2))
        return damaged + "names another compression method than its directory entry";
    const bool described = littleEndian(b, header + 6, 2) & 0x0008;
    const std::optional<EntrySizes> local =
        entrySizes(b, header + 18, header + 22, std::uint64_t(header) + kLocalSize + localName, localExtra);
    if (described && local && *local == EntrySizes{})
        return std::nullopt;
    const std::optional<EntrySizes> stated =
        entrySizes(b, entry + 20, entry + 24, std::uint64_t(entry) + kDirEntrySize + name, littleEndian(b, entry + 30, 2));
    if (!stated || !local || *stated != *local)
        return damaged + "states other sizes than its directory entry";
    return std::nullopt;
}

// A whole directory entry the zip library reads, and the local header it points at (-1: none).
struct Entry {
    qsizetype entry;
    qsizetype header;
};

// Why the entries of a directory, each within bounds, make a damaged package: zip tools differ in
// which of two parts of one name they take, and in whether they believe a local header or its
// directory entry where the two disagree.
std::optional<std::string> entriesRefusal(const QByteArray& b, const std::vector<Entry>& entries)
{
    std::set<std::string_view> names;
    for (const Entry& e : entries) {
        const std::string_view name(b.constData() + e.entry + kDirEntrySize, std::size_t(littleEndian(b, e.entry + 28, 2)));
        if (!names.insert(name).second)
            return "the package is damaged: it holds two parts named " + torvel::quoteFileText(name);
        if (e.header >= 0)
            if (std::optional<std::string> why = localHeaderMismatch(b, e.entry, e.header))
                return why;
    }
    return std::nullopt;
}

// Why the zip library is not to read the directory `d`; the whole entries it would read go to
// `entries`. It reads entry after entry from the
// directory's start for as long as the directory's size less the entries read is not zero, in
// unsigned arithmetic: an entry longer than what is left wraps that round and the reading goes on.
// At the stated count it stops for a 64-bit record; for the other it reads on in steps of 65,536
// entries while an entry's worth is left (a count kept modulo 65,536 by some old packers). It stops
// where an entry is not one or is cut short by the file's end. The local header each entry points
// at is held to the same bounds as the entry, whether or not the library comes to read it.
std::optional<std::string> directoryRefusal(const QByteArray& b, const Directory& d, std::vector<Entry>& entries)
{
    const std::uint64_t size = std::uint64_t(b.size());
    std::uint64_t left = d.size, stated = d.entries, at = d.offset, read = 0;
    while (left > 0) {
        if (read == stated) {
            if (d.wide || left < std::uint64_t(kDirEntrySize))
                break;
            stated += 0x10000;
        }
        if (at > size || size - at < std::uint64_t(kDirEntrySize) || littleEndian(b, qsizetype(at), 4) != 0x02014b50)
            break;
        const qsizetype entry = qsizetype(at);
        const std::uint64_t name = littleEndian(b, entry + 28, 2), extra = littleEndian(b, entry + 30, 2),
                            comment = littleEndian(b, entry + 32, 2);
        const std::uint64_t nameAt = at + kDirEntrySize;
        if (std::optional<std::string> why = entryRefusal(b, nameAt, name, extra, comment, "directory entry"))
            return why;
        const std::optional<std::uint64_t> local = localHeaderAt(b, entry, nameAt + name, extra);
        if (local && size >= std::uint64_t(kLocalSize) && *local <= size - kLocalSize &&
            littleEndian(b, qsizetype(*local), 4) == 0x04034b50) {
            const qsizetype header = qsizetype(*local);
            if (std::optional<std::string> why = entryRefusal(b, *local + kLocalSize, littleEndian(b, header + 26, 2),
                                                              littleEndian(b, header + 28, 2), 0, "local header"))
                return why;
            entries.push_back({entry, header});
        } else {
            entries.push_back({entry, -1});
        }
        const std::uint64_t length = kDirEntrySize + name + extra + comment;
        if (size - at < length) {
            entries.pop_back();
            break;
        }
        if (++read > kMaxEntries)
            return tooManyEntries();
        at += length;
        left -= length;
    }
    return std::nullopt;
}

// Why the zip library is not to be given the package; nothing when it may be.
std::optional<std::string> packageRefusal(const QByteArray& b)
{
    const qsizetype last = b.size() - kEndSize;
    const qsizetype searched = std::max<qsizetype>(0, b.size() - kEndSearchSize);
    const qsizetype first = b.size() < kEndSearchSize ? 0 : searched + kLocatorSize;
    std::vector<Directory> directories;
    for (qsizetype at = first; at <= last; ++at) {
        if (littleEndian(b, at, 4) != 0x06054b50)
            continue;
        const Candidate c = candidateAt(b, at, searched);
        // Room for up to 65,535 entries from the other record is a couple of megabytes at most.
        if (c.room > kMaxEntries)
            return tooManyEntries();
        if (!c.directory)
            continue;
        if (directories.size() == std::size_t(kMaxEndRecords))
            return "the package has more than " + number(kMaxEndRecords) +
                   " end-of-directory records, more than an exchange file holds";
        directories.push_back(*c.directory);
    }
    // Every bound first, for every directory, so the cost of each check below is bounded too.
    std::vector<std::vector<Entry>> entries(directories.size());
    for (std::size_t k = 0; k < directories.size(); ++k)
        if (std::optional<std::string> why = directoryRefusal(b, directories[k], entries[k]))
            return why;
    for (const std::vector<Entry>& listed : entries)
        if (std::optional<std::string> why = entriesRefusal(b, listed))
            return why;
    return std::nullopt;
}

// The package as a read-only zip archive held in memory.
class Package {
public:
    explicit Package(const QString& path)
    {
        torvel::FileBytes file = torvel::readRegularFile(path, kMaxFileSize);
        if (!file)
            throw ReadFailure(file.reason().toStdString());
        bytes_ = std::move(file.bytes);
        switch (kindOf(bytes_.left(8))) {
        case FileKind::Zip:
            break;
        case FileKind::OldBinary: {
            ReadFailure f(unsupportedText().toStdString());
            f.unsupported = true;
            throw f;
        }
        default:
            throw ReadFailure("the file is not an office document");
        }
        if (const std::optional<std::string> refusal = packageRefusal(bytes_))
            throw ReadFailure(*refusal);
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* src = zip_source_buffer_create(bytes_.constData(), static_cast<zip_uint64_t>(bytes_.size()), 0, &err);
        if (src)
            zip_ = zip_open_from_source(src, ZIP_RDONLY, &err);
        if (!zip_) {
            std::string text = zip_error_strerror(&err);
            if (src)
                zip_source_free(src);
            zip_error_fini(&err);
            throw ReadFailure("the file is damaged (" + text + ")");
        }
        zip_error_fini(&err);
    }
    ~Package() { zip_discard(zip_); }
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    bool has(const std::string& name) const { return zip_name_locate(zip_, name.c_str(), 0) >= 0; }

    // Each part is inflated at most once: a package that names one part twice is refused rather
    // than read again, so its size counts once against the limit. Several names can still point at
    // one stream, so what each deflated part takes in counts against a limit of its own. Office
    // files store or deflate their parts; no other method is taken.
    QByteArray part(const std::string& name) const
    {
        // The name comes from the package's own relationships, which may make it any length.
        const std::string shown = torvel::quoteFileText(name);
        if (!read_.insert(name).second)
            throw ReadFailure("the package uses the part " + shown + " more than once");
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip_, name.c_str(), 0, &st) < 0)
            throw ReadFailure("the package has no part " + shown);
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxInflatedSize - inflated_)
            throw ReadFailure("the content of the file is too large (part " + shown + ")");
        if (!(st.valid & ZIP_STAT_COMP_METHOD) || (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE))
            throw ReadFailure("the part " + shown + " is compressed by a method office files never use (" +
                              number(st.comp_method) + ")");
        if (st.comp_method == ZIP_CM_DEFLATE) {
            if (!(st.valid & ZIP_STAT_COMP_SIZE) || st.comp_size > kMaxDeflatedSize - deflated_)
                throw ReadFailure("the compressed content of the file is too large (part " + shown + ")");
            deflated_ += st.comp_size;
        }
        inflated_ += st.size;
        zip_file_t* f = zip_fopen(zip_, name.c_str(), 0);
        if (!f)
            throw ReadFailure("cannot open the part " + shown + ": " + zip_strerror(zip_));
        QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        // The check sum is compared when the part is read to its end, so read once more past the
        // stated size: it must give nothing, and closing reports a check sum that did not match.
        char extra = 0;
        const zip_int64_t more = n >= 0 ? zip_fread(f, &extra, 1) : -1;
        std::string why = more < 0 ? zip_file_strerror(f) : std::string();
        const int closed = zip_fclose(f);
        if (why.empty() && closed != 0) {
            zip_error_t e;
            zip_error_init_with_code(&e, closed);
            why = zip_error_strerror(&e);
            zip_error_fini(&e);
        }
        if (n < 0 || static_cast<zip_uint64_t>(n) != st.size || more != 0 || closed != 0)
            throw ReadFailure("the part " + shown + " is damaged" + (why.empty() ? std::string() : " (" + why + ")"));
        return data;
    }

    // Parses a part after counting what its tree would take: a package of a few kilobytes can
    // inflate to millions of tiny elements. The cells of a sheet are counted then too, so that no
    // tree of more cells than can be kept is built.
    enum class Kind { Other, Sheet };
    void xml(const std::string& name, XmlPart& out, Kind kind = Kind::Other) const
    {
        out.text = part(name);
        const std::string shown = torvel::quoteFileText(name);
        const std::optional<MarkupCount> count = countMarkup(out.text);
        if (!count)
            throw ReadFailure("the part " + shown + " has a document type declaration, which office files never have");
        const qint64 cost = count->nodes * kNodeBytes + count->attributes * kAttributeBytes;
        if (cost > kMaxTreeBytes - tree_)
            throw ReadFailure("the file holds more XML elements than an exchange file can (part " + shown + ")");
        tree_ += cost;
        if (kind == Kind::Sheet)
            text_.cells(count->cells);
        const pugi::xml_parse_result r = out.doc.load_buffer_inplace(out.text.data(), std::size_t(out.text.size()));
        if (!r)
            throw ReadFailure("the part " + shown + " is not valid XML (" + r.description() + ")");
    }

    TextBudget& text() const { return text_; }

private:
    QByteArray bytes_;  // the archive reads from this buffer
    zip_t* zip_ = nullptr;
    mutable std::set<std::string> read_;
    mutable zip_uint64_t inflated_ = 0;
    mutable zip_uint64_t deflated_ = 0;
    mutable qint64 tree_ = 0;
    mutable TextBudget text_;
};

// Element and attribute names without their namespace prefix, so "x:row" and "row" both match.
const char* local(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}
bool is(pugi::xml_node n, const char* name) { return std::strcmp(local(n.name()), name) == 0; }

pugi::xml_attribute attr(pugi::xml_node n, const char* name)
{
    for (pugi::xml_attribute a : n.attributes())
        if (std::strcmp(local(a.name()), name) == 0)
            return a;
    return {};
}

pugi::xml_node child(pugi::xml_node n, const char* name)
{
    for (pugi::xml_node c : n.children())
        if (is(c, name))
            return c;
    return {};
}

// Text of a shared or inline string item: its plain text, or the texts of its runs.
QString stringItem(pugi::xml_node si, TextBudget& budget)
{
    QString out;
    for (pugi::xml_node c : si.children()) {
        if (is(c, "t"))
            out += budget.utf8(c.text().get());
        else if (is(c, "r"))
            out += budget.utf8(child(c, "t").text().get());
    }
    return out;
}

std::vector<QString> sharedStrings(const Package& pkg, const std::string& name)
{
    std::vector<QString> out;
    if (name.empty() || !pkg.has(name))
        return out;
    XmlPart sst;
    pkg.xml(name, sst);
    for (pugi::xml_node si : sst.root().children()) {
        if (!is(si, "si"))
            continue;
        if (out.size() == std::size_t(kMaxSharedStrings))
            throw ReadFailure("the workbook has more than " + number(kMaxSharedStrings) + " shared strings");
        out.push_back(stringItem(si, pkg.text()));
    }
    return out;
}

// A decimal row number within the sheet's limits; false otherwise. The digits are bounded before
// they are added up, so no text can overflow.
bool parseRow(const char* p, int& row)
{
    if (*p < '1' || *p > '9')
        return false;
    long r = 0;
    while (*p >= '0' && *p <= '9' && r <= kMaxSheetRows)
        r = r * 10 + (*p++ - '0');
    if (*p != '\0' || r > kMaxSheetRows)
        return false;
    row = static_cast<int>(r);
    return true;
}

// "C17" gives column 3 and row 17; false when the reference is malformed or beyond the sheet.
bool parseRef(const char* ref, int& row, int& column)
{
    int c = 0;
    const char* p = ref;
    while (*p >= 'A' && *p <= 'Z' && c <= kMaxSheetColumns)
        c = c * 26 + (*p++ - 'A' + 1);
    if (c == 0 || c > kMaxSheetColumns || !parseRow(p, row))
        return false;
    column = c;
    return true;
}

QString numberText(const char* v, TextBudget& budget)
{
    budget.take(qint64(std::strlen(v)));
    bool ok = false;
    const double d = QLocale::c().toDouble(QString::fromLatin1(v).trimmed(), &ok);
    return ok ? QLocale::c().toString(d, 'g', 15) : QString::fromLatin1(v);
}

QString cellText(pugi::xml_node c, const std::vector<QString>& shared, TextBudget& budget)
{
    const std::string type = attr(c, "t").value();
    const char* v = child(c, "v").text().get();
    if (type == "s") {
        // Decimal digits only: strtoul would take " 0", "+0", "0x0" and "0abc" as the first string.
        std::size_t k = 0;
        const char* p = v;
        while (*p >= '0' && *p <= '9' && k <= shared.size())
            k = k * 10 + std::size_t(*p++ - '0');
        if (*v == '\0' || *p != '\0' || k >= shared.size())
            throw ReadFailure("a cell names a missing shared string " + torvel::quoteFileText(v));
        budget.take(shared[k].size());
        return shared[k];
    }
    if (type == "inlineStr")
        return stringItem(child(c, "is"), budget);
    if (type == "str" || type == "e")
        return budget.utf8(v);
    if (type == "b")
        return std::strcmp(v, "1") == 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    return *v ? numberText(v, budget) : QString();
}

XlsxSheet readSheet(const Package& pkg, const std::string& name, const std::vector<QString>& shared)
{
    XlsxSheet sheet;
    XmlPart part;
    pkg.xml(name, part, Package::Kind::Sheet);
    pugi::xml_node data = child(part.root(), "sheetData");
    int row = 0;
    for (pugi::xml_node r : data.children()) {
        if (!is(r, "row"))
            continue;
        // Rows and cells may leave out their positions; they then follow the previous one.
        if (pugi::xml_attribute given = attr(r, "r")) {
            if (!parseRow(given.value(), row))
                throw ReadFailure("bad row number " + torvel::quoteFileText(given.value()));
        } else if (++row > kMaxSheetRows) {
            throw ReadFailure("the sheet has more rows than a spreadsheet can hold");
        }
        int column = 0;
        for (pugi::xml_node c : r.children()) {
            if (!is(c, "c"))
                continue;
            int rr = row, cc = column + 1;
            if (pugi::xml_attribute ref = attr(c, "r"); ref && !parseRef(ref.value(), rr, cc))
                throw ReadFailure("bad cell reference " + torvel::quoteFileText(ref.value()));
            if (cc > kMaxSheetColumns)
                throw ReadFailure("a row has more cells than a spreadsheet can hold");
            column = cc;
            QString text = cellText(c, shared, pkg.text());
            if (!text.isEmpty())
                sheet.rows[rr][cc] = std::move(text);
        }
    }
    return sheet;
}

// Targets in workbook.xml.rels are relative to xl/, or absolute from the package root.
std::string partPath(const std::string& target)
{
    if (!target.empty() && target[0] == '/')
        return target.substr(1);
    return "xl/" + target;
}

XlsxBook readBook(const Package& pkg)
{
    if (!pkg.has("xl/workbook.xml"))
        throw ReadFailure("the file is not a spreadsheet workbook");
    XmlPart rels;
    pkg.xml("xl/_rels/workbook.xml.rels", rels);
    std::map<std::string, std::string> targets;
    std::string sharedName;
    for (pugi::xml_node r : rels.root().children()) {
        const std::string type = attr(r, "Type").value();
        targets[attr(r, "Id").value()] = partPath(attr(r, "Target").value());
        if (type.size() >= 13 && type.compare(type.size() - 13, 13, "sharedStrings") == 0)
            sharedName = partPath(attr(r, "Target").value());
    }
    const std::vector<QString> shared = sharedStrings(pkg, sharedName);

    XmlPart wb;
    pkg.xml("xl/workbook.xml", wb);
    // The sheets are counted before any is read.
    std::vector<pugi::xml_node> sheets;
    for (pugi::xml_node s : child(wb.root(), "sheets").children()) {
        if (!is(s, "sheet"))
            continue;
        if (sheets.size() == std::size_t(kMaxSheets))
            throw ReadFailure("the workbook has more than " + number(kMaxSheets) + " sheets");
        sheets.push_back(s);
    }
    XlsxBook book;
    for (pugi::xml_node s : sheets) {
        const auto t = targets.find(attr(s, "id").value());
        if (t == targets.end())
            throw ReadFailure("the sheet " + torvel::quoteFileText(attr(s, "name").value()) + " has no part");
        XlsxSheet sheet = readSheet(pkg, t->second, shared);
        sheet.name = pkg.text().utf8(attr(s, "name").value());
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

// Text of the runs below a node, in document order; nested tables count as text of their cell.
// The walk keeps its place in the tree itself rather than on the call stack, so however deep a
// document nests its elements, reading it cannot overflow the stack.
void collectText(pugi::xml_node root, QString& out, TextBudget& budget)
{
    pugi::xml_node n = root.first_child();
    while (n) {
        bool descend = false;
        if (is(n, "t")) {
            out += budget.utf8(n.text().get());
        } else if (is(n, "tab") && is(n.parent(), "r")) {  // not the tab stops of a paragraph's properties
            budget.take(1);
            out += u'\t';
        } else if (is(n, "br") || is(n, "cr")) {
            budget.take(1);
            out += u'\n';
        } else {
            if (is(n, "p") && !out.isEmpty()) {
                budget.take(1);
                out += u'\r';
            }
            descend = true;
        }
        if (descend && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n != root && !n.next_sibling())
            n = n.parent();
        if (n == root)
            break;
        n = n.next_sibling();
    }
}

QString paragraphText(pugi::xml_node p, TextBudget& budget)
{
    QString out;
    collectText(p, out, budget);
    return out;
}

// Content controls (w:sdt) wrap tables, rows and cells without being part of the layout: the word
// processor counts what they hold as if they were not there. Calls f with each child of parent,
// looking through content controls however deeply they nest; like collectText, the walk keeps its
// place in the tree rather than on the call stack.
template <typename F>
void forEachUnwrapped(pugi::xml_node parent, F&& f)
{
    pugi::xml_node n = parent.first_child();
    while (n) {
        if (is(n, "sdt")) {
            const pugi::xml_node content = child(n, "sdtContent");
            if (content.first_child()) {
                n = content.first_child();
                continue;
            }
        } else {
            f(n);
        }
        // On to the next sibling, or out of the content controls whose last child this was.
        while (!n.next_sibling() || (is(n, "sdtContent") && n.parent() != parent)) {
            n = n.parent();
            if (n == parent)
                return;
        }
        n = n.next_sibling();
    }
}

// Grid columns that a row skips or a cell spans; the format allows at most 63 columns.
int gridCount(pugi::xml_node props, const char* name, int none)
{
    const pugi::xml_node n = child(props, name);
    return n ? std::clamp(attr(n, "val").as_int(none), 0, 63) : none;
}

DocxTableText tableText(pugi::xml_node tbl, TextBudget& budget)
{
    DocxTableText t;
    // Text of the previous row's cells by the grid column they begin at: a cell that continues a
    // vertical merge shows the text of the merge's first cell.
    std::map<int, QString> above;
    forEachUnwrapped(tbl, [&](pugi::xml_node tr) {
        if (!is(tr, "tr"))
            return;
        if (t.rows.size() == std::size_t(kMaxTableRows))
            throw ReadFailure("a table has more than " + number(kMaxTableRows) + " rows");
        std::vector<QString> row;
        std::map<int, QString> here;
        int column = gridCount(child(tr, "trPr"), "gridBefore", 0);
        forEachUnwrapped(tr, [&](pugi::xml_node tc) {
            if (!is(tc, "tc"))
                return;
            if (row.size() == std::size_t(kMaxRowCells))
                throw ReadFailure("a table row has more than " + number(kMaxRowCells) + " cells");
            const pugi::xml_node props = child(tc, "tcPr");
            const pugi::xml_node merge = child(props, "vMerge");
            const auto start = above.find(column);
            QString text;
            if (merge && std::strcmp(attr(merge, "val").value(), "restart") != 0 && start != above.end()) {
                budget.take(start->second.size());
                text = start->second;
            } else {
                collectText(tc, text, budget);
            }
            here[column] = text;
            row.push_back(std::move(text));
            column += std::max(1, gridCount(props, "gridSpan", 1));
        });
        above = std::move(here);
        t.rows.push_back(std::move(row));
    });
    return t;
}

DocxText readDocument(const Package& pkg)
{
    if (!pkg.has("word/document.xml"))
        throw ReadFailure("the file is not a word-processor document");
    XmlPart doc;
    pkg.xml("word/document.xml", doc);
    pugi::xml_node body = child(doc.root(), "body");
    if (!body)
        throw ReadFailure("the document has no body");
    DocxText out;
    forEachUnwrapped(body, [&](pugi::xml_node n) {
        if (is(n, "p")) {
            if (out.paragraphs.size() == std::size_t(kMaxParagraphs))
                throw ReadFailure("the document has more than " + number(kMaxParagraphs) + " paragraphs");
            out.paragraphs.push_back(paragraphText(n, pkg.text()));
        } else if (is(n, "tbl")) {
            if (out.tables.size() == std::size_t(kMaxTables))
                throw ReadFailure("the document has more than " + number(kMaxTables) + " tables");
            out.tables.push_back(tableText(n, pkg.text()));
        }
    });
    return out;
}

template <typename T, typename Fn>
ReadResult<T> readWith(const QString& path, Fn read)
{
    ReadResult<T> result;
    try {
        Package pkg(path);
        result.content = read(pkg);
    } catch (const ReadFailure& e) {
        result.error = QString::fromStdString(e.what());
        result.unsupported = e.unsupported;
    } catch (const std::exception& e) {
        result.error = QString::fromStdString(e.what());
    }
    return result;
}

} // namespace

FileKind sniffFile(const QString& path)
{
    const torvel::FileBytes head = torvel::readRegularFileStart(path, 8);
    return head ? kindOf(head.bytes) : FileKind::Unreadable;
}

QString XlsxSheet::cell(int row, int column) const
{
    const auto r = rows.find(row);
    if (r == rows.end())
        return {};
    const auto c = r->second.find(column);
    return c == r->second.end() ? QString() : c->second;
}

const XlsxSheet* XlsxBook::sheet(const QString& name) const
{
    for (const XlsxSheet& s : sheets)
        if (s.name.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

QString DocxTableText::cell(int row, int column) const
{
    if (row < 1 || row > rowCount())
        return {};
    const auto& r = rows[static_cast<std::size_t>(row - 1)];
    if (column < 1 || column > static_cast<int>(r.size()))
        return {};
    return r[static_cast<std::size_t>(column - 1)];
}

ReadResult<XlsxBook> readXlsx(const QString& path)
{
    return readWith<XlsxBook>(path, readBook);
}

ReadResult<DocxText> readDocx(const QString& path)
{
    return readWith<DocxText>(path, readDocument);
}

} // namespace office
