// Hostile and damaged office files: each is refused with its reason, or read, without crashing,
// hanging or taking memory without bound.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "exchange_reading.h"
#include "file_quote.h"
#include "heap_peak.h"
#include "hostile_packages.h"
#include "office_reader.h"
#include "office_shapes.h"
#include "workspace_fixture.h"
#include "zip_peek.h"

namespace {

using Parts = std::map<std::string, QByteArray>;

const char kSheetNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A workbook of sheets "P0-XX", "P1-XX"… whose relationships point at the given parts; parts
// that are not given are left out of the package.
Parts workbook(const std::vector<std::string>& targets, const Parts& sheetParts)
{
    QByteArray rels = "<Relationships>";
    QByteArray sheets;
    for (std::size_t k = 0; k < targets.size(); ++k) {
        const QByteArray id = "rId" + QByteArray::number(qulonglong(k + 1));
        rels += "<Relationship Id=\"" + id + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                "relationships/worksheet\" Target=\"" + QByteArray::fromStdString(targets[k]) + "\"/>";
        sheets += "<sheet name=\"P" + QByteArray::number(qulonglong(k)) + "-XX\" r:id=\"" + id + "\"/>";
    }
    rels += "</Relationships>";
    Parts parts = sheetParts;
    parts["xl/_rels/workbook.xml.rels"] = rels;
    parts["xl/workbook.xml"] = QByteArray("<workbook xmlns=\"") + kSheetNs
        + "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" + sheets
        + "</sheets></workbook>";
    return parts;
}

QByteArray sheetXml(const QByteArray& rows)
{
    return QByteArray("<worksheet xmlns=\"") + kSheetNs + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// One sheet holding the given rows.
Parts oneSheet(const QByteArray& rows)
{
    return workbook({"worksheets/s.xml"}, {{"xl/worksheets/s.xml", sheetXml(rows)}});
}

QByteArray keyRow(const QByteArray& row, const QByteArray& key, const QByteArray& value)
{
    return "<row r=\"" + row + "\"><c r=\"A" + row + "\" t=\"inlineStr\"><is><t>" + key + "</t></is></c><c r=\"C"
        + row + "\"><v>" + value + "</v></c></row>";
}

// A table with the version row, as the word-processor exchange file holds it.
QByteArray versionTable(const QByteArray& version)
{
    return "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>P0 - 00</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc><w:tc><w:p><w:r>"
           "<w:t>" + version + "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

using HostileOfficeTest = fixture::WorkspaceTest;

// A stored (uncompressed) .docx holding a version table, written to file; its bytes, empty when it
// could not be made.
QByteArray storedVersionDocx(const QString& file)
{
    const QByteArray body = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                            versionTable("1.012") + "</w:body></w:document>";
    if (!zip_peek::write(file, {{"word/document.xml", body}}, zip_peek::Packing::Store))
        return {};
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct RefusedCase {
    const char* name;
    Parts parts;
    const char* reason;  // a part of the error text
};

TEST_F(HostileOfficeTest, SpreadsheetsBeyondTheFormatsLimitsAreRefused)
{
    const std::vector<std::string> sameTarget(3, "worksheets/s.xml");
    const QByteArray spaces(10 << 20, ' ');  // each within the limit, not both together
    const RefusedCase cases[] = {
        {"row after the largest int", oneSheet("<row r=\"2147483647\"/><row/>"), "bad row number 2147483647"},
        {"row past the last", oneSheet("<row r=\"1048577\"/>"), "bad row number 1048577"},
        {"row numbered on past the last", oneSheet("<row r=\"1048576\"/><row/>"), "more rows than"},
        {"row of a huge number", oneSheet("<row r=\"99999999999999999999\"/>"), "bad row number"},
        {"row number not a number", oneSheet("<row r=\"-3\"/>"), "bad row number -3"},
        {"cell row past the last", oneSheet("<row><c r=\"A1048577\"><v>1</v></c></row>"), "bad cell reference A1048577"},
        {"cell column past the last", oneSheet("<row><c r=\"XFE1\"><v>1</v></c></row>"), "bad cell reference XFE1"},
        {"cells counted on past the last column", oneSheet("<row><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>"),
         "more cells than"},
        {"many sheets on one part", workbook(sameTarget, {{"xl/worksheets/s.xml", sheetXml(keyRow("2", "P0 - 00", "1"))}}),
         "uses the part xl/worksheets/s.xml more than once"},
        {"one part of many tiny elements", oneSheet(QByteArray("<a/>").repeated(5 << 20)), "too large"},
        {"parts too large together",
         workbook({"worksheets/a.xml", "worksheets/b.xml"},
                  {{"xl/worksheets/a.xml", sheetXml(spaces)}, {"xl/worksheets/b.xml", sheetXml(spaces)}}),
         "too large"},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(zip_peek::write(path("h.xlsx"), c.parts, zip_peek::Packing::Fast));
        const exchange::FileRows rows = exchange::Read_Excel_File(path("h.xlsx"));
        EXPECT_FALSE(rows.ok);
        EXPECT_TRUE(rows.error.contains(QLatin1String(c.reason))) << rows.error.toStdString();
        EXPECT_TRUE(rows.rows.empty());
    }
}

using Reader = exchange::FileRows (*)(const QString&);

struct ShapeCase {
    const char* name;
    Parts parts;
    Reader read;
    const char* reason;  // a part of the error text; nullptr: the file reads
};

const char* packageName(Reader read)
{
    return read == exchange::Read_Excel_File ? "s.xlsx" : "s.docx";
}

// A few kilobytes that inflate to more tiny elements than a parameter file could ever need: the
// count is refused before the tree is built, so the read holds little more than the inflated text.
TEST_F(HostileOfficeTest, ManyTinyElementsAreRefusedBeforeTheyAreParsed)
{
    constexpr int kCount = 600000;
    const ShapeCase cases[] = {
        {"one row of empty cells", office_shapes::wideRow(kCount), exchange::Read_Word_File, nullptr},
        {"empty shared strings", office_shapes::emptySharedStrings(kCount), exchange::Read_Excel_File, nullptr},
        {"empty paragraphs", office_shapes::emptyParagraphs(kCount), exchange::Read_Word_File, nullptr},
        {"empty tables", office_shapes::emptyTables(kCount), exchange::Read_Word_File, nullptr},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        qint64 inflated = 0;
        for (const auto& part : c.parts)
            inflated += part.second.size();
        const QString file = path(packageName(c.read));
        ASSERT_TRUE(zip_peek::write(file, c.parts, zip_peek::Packing::Fast));
        exchange::FileRows rows;
        const std::int64_t peak = heap_peak::of([&] { rows = c.read(file); });
        EXPECT_FALSE(rows.ok);
        EXPECT_TRUE(rows.error.contains(QLatin1String("more XML elements than an exchange file can")))
            << rows.error.toStdString();
        if (heap_peak::available()) {
            EXPECT_LT(peak, 2 * inflated + (1 << 20)) << "inflated " << inflated;
        }
    }
}

// Each count an exchange file or an alarm document keeps far below: one past its bound is refused
// with the reason, the bound itself reads. The sheets are counted before any of them is read.
TEST_F(HostileOfficeTest, CountsBeyondWhatAFileHoldsAreRefused)
{
    const QByteArray mega(1 << 20, 'x');
    const QByteArray manyUses = QByteArray("<c t=\"s\"><v>0</v></c>").repeated(9);
    const ShapeCase cases[] = {
        {"63 cells in a row", office_shapes::wideRow(63), exchange::Read_Word_File, nullptr},
        {"64 cells in a row", office_shapes::wideRow(64), exchange::Read_Word_File, "a table row has more than 63 cells"},
        {"10000 rows", office_shapes::longTable(10000), exchange::Read_Word_File, nullptr},
        {"10001 rows", office_shapes::longTable(10001), exchange::Read_Word_File, "a table has more than 10000 rows"},
        {"2000 tables", office_shapes::emptyTables(2000), exchange::Read_Word_File, nullptr},
        {"2001 tables", office_shapes::emptyTables(2001), exchange::Read_Word_File, "the document has more than 2000 tables"},
        {"100001 paragraphs", office_shapes::emptyParagraphs(100001), exchange::Read_Word_File,
         "the document has more than 100000 paragraphs"},
        {"100001 shared strings", office_shapes::emptySharedStrings(100001), exchange::Read_Excel_File,
         "the workbook has more than 100000 shared strings"},
        {"257 sheets", office_shapes::manySheets(257), exchange::Read_Excel_File, "the workbook has more than 256 sheets"},
        // Each use of a shared string may end up as a copy of its own.
        {"one long string used nine times",
         office_shapes::workbook("<row r=\"2\">" + manyUses + "</row>", "<si><t>" + mega + "</t></si>"),
         exchange::Read_Excel_File, "more text than an exchange file can"},
        {"a document type", Parts{{"word/document.xml",
                  "<!DOCTYPE d [<!ENTITY e \"x\">]>" + office_shapes::document("<w:p/>").at("word/document.xml")}},
         exchange::Read_Word_File, "document type declaration"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(packageName(c.read));
        ASSERT_TRUE(zip_peek::write(file, c.parts, zip_peek::Packing::Fast));
        const exchange::FileRows rows = c.read(file);
        if (!c.reason) {
            EXPECT_TRUE(rows.ok) << rows.error.toStdString();
            continue;
        }
        EXPECT_FALSE(rows.ok);
        EXPECT_TRUE(rows.error.contains(QLatin1String(c.reason))) << rows.error.toStdString();
    }
}

// The last row and column a spreadsheet can hold still read, and rows far apart cost only
// themselves.
TEST_F(HostileOfficeTest, SheetEdgesAndFarApartRowsRead)
{
    const QByteArray rows = keyRow("2", "P0 - 00", "1.012") + "<row r=\"3\"><c r=\"XFD3\"><v>7</v></c></row>"
        + keyRow("1048576", "P0 - 05", "9");
    ASSERT_TRUE(zip_peek::write(path("edge.xlsx"), oneSheet(rows)));
    const auto book = office::readXlsx(path("edge.xlsx"));
    ASSERT_TRUE(book) << book.error.toStdString();
    EXPECT_EQ(book.content->sheets.at(0).cell(3, 16384), QStringLiteral("7"));
    EXPECT_EQ(book.content->sheets.at(0).lastRow(), 1048576);

    const exchange::FileRows read = exchange::Read_Excel_File(path("edge.xlsx"));
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    ASSERT_EQ(read.rows.size(), 2u);
    EXPECT_EQ(read.rows[1].key.number, 5);
    EXPECT_EQ(read.rows[1].value, QStringLiteral("9"));
    EXPECT_EQ(read.header.version, 1012);
}

// Runs nested far deeper than any document: read without using the call stack for the depth.
TEST_F(HostileOfficeTest, DeeplyNestedDocumentReads)
{
    constexpr int kDepth = 100000;
    QByteArray cell = "<w:p>";
    for (int k = 0; k < kDepth; ++k)
        cell += "<w:r>";
    cell += "<w:t>1.013</w:t>";
    for (int k = 0; k < kDepth; ++k)
        cell += "</w:r>";
    cell += "</w:p>";
    const QByteArray table = "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>P0 - 00</w:t></w:r></w:p></w:tc><w:tc><w:p/></w:tc><w:tc>"
        + cell + "</w:tc></w:tr></w:tbl>";
    ASSERT_TRUE(zip_peek::write(path("deep.docx"), office_shapes::document(cell + table)));

    const auto doc = office::readDocx(path("deep.docx"));
    ASSERT_TRUE(doc) << doc.error.toStdString();
    EXPECT_EQ(doc.content->paragraphs.at(0), QStringLiteral("1.013"));
    const exchange::FileRows rows = exchange::Read_Word_File(path("deep.docx"));
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    EXPECT_EQ(rows.header.version, 1013);
}

// One changed digit in a stored part: its check sum no longer matches, so the file is damaged.
TEST_F(HostileOfficeTest, PartWithWrongCheckSumIsRefused)
{
    const Parts parts = office_shapes::document(versionTable("1.013"));
    ASSERT_TRUE(zip_peek::write(path("good.docx"), parts, zip_peek::Packing::Store));
    ASSERT_TRUE(exchange::Read_Word_File(path("good.docx")).ok);

    QFile file(path("good.docx"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    const qsizetype at = bytes.indexOf("1.013");
    ASSERT_GE(at, 0);
    bytes[at + 4] = '4';
    QFile bad(path("bad.docx"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    ASSERT_EQ(bad.write(bytes), bytes.size());
    bad.close();

    const exchange::FileRows rows = exchange::Read_Word_File(path("bad.docx"));
    EXPECT_FALSE(rows.ok);
    EXPECT_TRUE(rows.error.contains(QLatin1String("the part word/document.xml is damaged"))) << rows.error.toStdString();
    EXPECT_FALSE(rows.header.version);
}

// A FIFO would block the open and a device would read without end: neither is opened as a file.
TEST_F(HostileOfficeTest, OnlyRegularFilesAreRead)
{
    const QString fifo = path("fifo.xlsx");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zeros = path("zero.docx");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zeros).constData()), 0);
    const QString huge = path("huge.txt");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("      Torvel-B Parameter \r\n");
    }
    ASSERT_TRUE(QFile::resize(huge, (64 << 20) + 1));  // sparse: no disk space taken

    for (const QString& p : {fifo, zeros}) {
        SCOPED_TRACE(p.toStdString());
        EXPECT_EQ(office::sniffFile(p), office::FileKind::Unreadable);
        for (const auto& rows : {exchange::Read_Excel_File(p), exchange::Read_Word_File(p), exchange::Read_Text_File(p)}) {
            EXPECT_FALSE(rows.ok);
            EXPECT_EQ(rows.error, QStringLiteral("the file is not a regular file"));
        }
    }
    const exchange::FileRows text = exchange::Read_Text_File(huge);
    EXPECT_FALSE(text.ok);
    EXPECT_EQ(text.error, QStringLiteral("the file is too large"));
    EXPECT_EQ(office::readXlsx(huge).error, QStringLiteral("the file is too large"));
}

} // namespace

namespace {

// A package of a legal size whose directory lists a million entries: refused from its end record,
// before the zip library builds a directory of them, holding little beyond the file itself.
TEST_F(HostileOfficeTest, APackageListingMoreEntriesThanAnExchangeFileIsRefusedFromItsEndRecord)
{
    const QByteArray package = storedVersionDocx(path("base.docx"));
    ASSERT_FALSE(package.isEmpty());
    for (std::uint64_t entries : {std::uint64_t(5000), std::uint64_t(1000000)}) {
        SCOPED_TRACE(entries);
        const QByteArray hostile = zip_peek::withRepeatedEntries(package, entries);
        ASSERT_FALSE(hostile.isEmpty());
        ASSERT_LT(hostile.size(), 64 << 20);
        {
            QFile f(path("many.docx"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(hostile), hostile.size());
        }
        exchange::FileRows rows;
        const std::int64_t peak = heap_peak::of([&] { rows = exchange::Read_Word_File(path("many.docx")); });
        EXPECT_FALSE(rows.ok);
        EXPECT_TRUE(rows.error.contains(QLatin1String("entries"))) << rows.error.toStdString();
        if (heap_peak::available()) {
            EXPECT_LT(peak, hostile.size() + (4 << 20));
        }
    }
    // The package itself reads.
    const exchange::FileRows rows = exchange::Read_Word_File(path("base.docx"));
    EXPECT_TRUE(rows.ok) << rows.error.toStdString();

    // End records in a file too short to hold what they point at are read within the file.
    for (std::uint64_t at : {std::uint64_t(10), std::uint64_t(0xFFFFFFFFFFFFFFF0ull)}) {
        using zip_peek::littleEndian;
        const QByteArray tiny = QByteArray("PK\x03\x04", 4) + littleEndian(0x07064b50, 4) + littleEndian(0, 4) +
                                littleEndian(at, 8) + littleEndian(1, 4) + littleEndian(0x06054b50, 4) + QByteArray(18, '\0');
        QFile f(path("tiny.docx"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(tiny);
        f.close();
        EXPECT_FALSE(exchange::Read_Word_File(path("tiny.docx")).ok);
    }
}

} // namespace

namespace {

// The package (ending in an end-of-directory record without a comment) with the given comment.
QByteArray withComment(const QByteArray& package, const QByteArray& comment)
{
    return package.left(package.size() - 2) + zip_peek::littleEndian(std::uint64_t(comment.size()), 2) + comment;
}

// The package's end record with other counts of entries, on this disk and in all.
QByteArray endRecordStating(const QByteArray& package, std::uint64_t here, std::uint64_t all)
{
    QByteArray record = package.right(22);
    record.replace(8, 4, zip_peek::littleEndian(here, 2) + zip_peek::littleEndian(all, 2));
    return record;
}

struct EndCase {
    const char* name;
    QByteArray package;
    const char* reason;  // a part of the error text; nullptr: the file reads
};

// The zip library looks for the end of the directory in the last 65,536 + 22 bytes, tries every
// record it finds there and reads the directory each one names: the reader bounds what each of
// them would cost, and how many there are, before the library is called.
TEST_F(HostileOfficeTest, EveryEndRecordTheZipLibraryWouldTryIsBounded)
{
    const QByteArray package = storedVersionDocx(path("base.docx"));
    ASSERT_FALSE(package.isEmpty());
    using zip_peek::Count;
    using zip_peek::withEndRecordsInComment;
    using zip_peek::withRepeatedEntries;
    const QByteArray farEdge(65536, '\0');  // after the last record, the most the library looks past
    const QByteArray sixtyFour = withRepeatedEntries(package, 64);
    // The directory's stated size shorter than its first entry: what is left wraps round.
    QByteArray shortDirectory = withRepeatedEntries(package, 15 * 65536 + 1, Count::Modulo64K);
    shortDirectory.replace(shortDirectory.size() - 22 + 12, 4, zip_peek::littleEndian(46, 4));
    const EndCase cases[] = {
        {"thousands of end records in the comment", withEndRecordsInComment(sixtyFour, 2978),
         "the package has more than 4 end-of-directory records, more than an exchange file holds"},
        {"five end records", withEndRecordsInComment(sixtyFour, 4), "more than 4 end-of-directory records"},
        // Within every bound, but one part listed many times over: which copy a zip tool takes differs.
        {"four end records", withEndRecordsInComment(sixtyFour, 3), "it holds two parts named word/document.xml"},
        {"2048 entries at the far edge", withRepeatedEntries(package, 2048) + farEdge,
         "it holds two parts named word/document.xml"},
        {"2049 entries at the far edge", withRepeatedEntries(package, 2049) + farEdge,
         "the package lists more than 2048 entries"},
        {"65535 entries at the far edge", withRepeatedEntries(package, 65535) + farEdge, "more than 2048 entries"},
        {"a million entries in 64-bit records at the far edge", withRepeatedEntries(package, 1000000) + farEdge,
         "more than 2048 entries"},
        {"an end record past the far edge", withRepeatedEntries(package, 1) + farEdge + '\0', "the file is damaged"},
        {"one entry counted in 64-bit records", withRepeatedEntries(package, 1, Count::In64Bit), nullptr},
        {"2049 entries counted in 64-bit records", withRepeatedEntries(package, 2049, Count::In64Bit),
         "more than 2048 entries"},
        // Past the stated count the library reads on in steps of 65,536 entries.
        {"65537 entries stated as one", withRepeatedEntries(package, 65537, Count::Modulo64K), "more than 2048 entries"},
        {"983041 entries stated as one", withRepeatedEntries(package, 15 * 65536 + 1, Count::Modulo64K),
         "more than 2048 entries"},
        {"983041 entries after a directory shorter than its first", shortDirectory, "more than 2048 entries"},
        // Records in the comment that the library tries and drops: the signature of one followed by
        // text, a copy stating more entries than the directory holds or two different counts, one
        // whose 64-bit locator points at no 64-bit record; and an empty directory's record, which it
        // reads and then keeps the directory that spans more of the file.
        {"an end record's signature and text, 22 bytes from the end", withComment(package, "PK\x05\x06 Torvel-B settings"),
         nullptr},
        {"a copy of the end record stating 5000 entries", withComment(package, endRecordStating(package, 5000, 5000)),
         nullptr},
        {"a copy of the end record stating two counts", withComment(package, endRecordStating(package, 1, 7000)), nullptr},
        {"a 64-bit locator pointing at no 64-bit record",
         withComment(package, zip_peek::littleEndian(0x07064b50, 4) + zip_peek::littleEndian(0, 4) +
                                  zip_peek::littleEndian(10, 8) + zip_peek::littleEndian(1, 4) + package.right(22)),
         nullptr},
        {"an empty directory's end record, 22 bytes from the end",
         withComment(package, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0')), nullptr},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.package.size(), package.size());
        ASSERT_LT(c.package.size(), 64 << 20);
        {
            QFile f(path("end.docx"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(c.package), c.package.size());
        }
        exchange::FileRows rows;
        const std::int64_t peak = heap_peak::of([&] { rows = exchange::Read_Word_File(path("end.docx")); });
        if (!c.reason) {
            EXPECT_TRUE(rows.ok) << rows.error.toStdString();
            EXPECT_EQ(rows.header.version, 1012);
            continue;
        }
        EXPECT_FALSE(rows.ok);
        EXPECT_TRUE(rows.error.contains(QLatin1String(c.reason))) << rows.error.toStdString();
        if (heap_peak::available()) {
            EXPECT_LT(peak, c.package.size() + (4 << 20));
        }
    }
}

} // namespace

namespace {

using hostile_packages::entryFields;
using hostile_packages::localFields;
using hostile_packages::oneHeaderManyEntries;

struct PackageCase {
    const char* name;
    QByteArray package;
    Reader read;
    const char* reason;  // a part of the error text; nullptr: the file reads
};

// Whatever the structure of a package within the size limit, it is read, or refused with what is
// wrong with it, holding little more than the file itself. The zip library reads directories, local
// headers and parts in ways whose cost grows with what each entry carries, how many entries and
// candidate directories there are, and how the parts are packed: each of these is bounded first.
TEST_F(HostileOfficeTest, EveryPackageIsReadOrRefusedHoldingLittleMoreThanTheFile)
{
    using hostile_packages::documentBehindEmptyBlocks;
    const QByteArray document = office_shapes::document(versionTable("1.012")).at("word/document.xml");
    const QByteArray name257(257, 'n');
    const PackageCase cases[] = {
        // Entries all over one local header, 16,383 empty extra fields in each copy, other ids in
        // each: with more than one candidate directory, the library merged both copies of every
        // entry in time that grows with the square of their fields.
        {"10 entries, 2 end records, 64 KB of extra fields in each copy",
         oneHeaderManyEntries(10, 2, localFields(16383), entryFields(16383)), exchange::Read_Word_File,
         "the package has a part with more than 256 bytes of extra fields in its directory entry"},
        {"40 entries, 2 end records, 64 KB of extra fields in each copy",
         oneHeaderManyEntries(40, 2, localFields(16383), entryFields(16383)), exchange::Read_Word_File,
         "more than 256 bytes of extra fields in its directory entry"},
        {"1,000 entries, 4 end records, 64 KB of extra fields in each copy",
         oneHeaderManyEntries(1000, 4, localFields(16383), entryFields(16383)), exchange::Read_Word_File,
         "more than 256 bytes of extra fields in its directory entry"},
        {"64 KB of extra fields in the local header only", oneHeaderManyEntries(40, 2, localFields(16383), {}),
         exchange::Read_Word_File, "the package has a part with more than 256 bytes of extra fields in its local header"},
        {"17 extra fields in each copy", oneHeaderManyEntries(40, 2, localFields(17), entryFields(17)),
         exchange::Read_Word_File, "the package has a part with more than 16 extra fields in its directory entry"},
        {"a local header found through a 64-bit offset",
         zip_peek::craft({{"word/document.xml", document, {}, 0, localFields(16383)}},
                         {{0, {}, {}, {}, true}, {0, {}, {}, {}, true}}, 2),
         exchange::Read_Word_File, "more than 256 bytes of extra fields in its local header"},
        {"a name of 257 bytes", zip_peek::craft({{name257, "x"}, {"word/document.xml", document}}, {{0}, {1}}),
         exchange::Read_Word_File, "the package has a part with a name of more than 256 bytes in its directory entry"},
        {"a name of 257 bytes in the local header only",
         zip_peek::craft({{name257, document}}, {{0, "word/document.xml"}}), exchange::Read_Word_File,
         "a name of more than 256 bytes in its local header"},
        {"an entry comment of 257 bytes",
         zip_peek::craft({{"word/document.xml", document}}, {{0, {}, {}, QByteArray(257, 'c')}}),
         exchange::Read_Word_File, "the package has a part with a comment of more than 256 bytes in its directory entry"},
        {"a directory of 2,049 entries", oneHeaderManyEntries(2049, 1, {}, {}), exchange::Read_Word_File,
         "the package lists more than 2048 entries"},
        // Within every bound, the entries of these name one local header under many names, or one
        // name many times: the package is damaged, whichever copy a tool would take.
        {"2,048 entries with every bound met, 4 end records", hostile_packages::fullEntries(2048, 4),
         exchange::Read_Word_File, "the package is damaged"},
        {"16 extra fields in each copy, 2,048 entries, 4 end records",
         oneHeaderManyEntries(2048, 4, localFields(16), entryFields(16)), exchange::Read_Word_File,
         "the package is damaged: it holds two parts named word/document.xml"},
        {"a packer's time stamps and owner ids",
         oneHeaderManyEntries(1, 2, zip_peek::extraFields(1, 0x5455, 9) + zip_peek::extraFields(1, 0x7875, 11),
                              zip_peek::extraFields(1, 0x5455, 5) + zip_peek::extraFields(1, 0x7875, 11)),
         exchange::Read_Word_File, nullptr},
        {"2,047 names of 256 bytes of one hash", hostile_packages::collidingNames('n', 11), exchange::Read_Word_File,
         "the package is damaged: the local header of a part names another file than its directory entry"},
        {"2,047 names of one hash, each byte 3 in UTF-8", hostile_packages::collidingNames(char(0xB3), 11),
         exchange::Read_Word_File, "the package is damaged: the local header of a part names another file"},
        // Inflating takes time for each byte taken in, also where nothing comes out.
        {"a part behind 100 empty blocks", documentBehindEmptyBlocks(100), exchange::Read_Word_File, nullptr},
        {"a part behind 2 MB of empty blocks", documentBehindEmptyBlocks(200000), exchange::Read_Word_File,
         "the compressed content of the file is too large (part word/document.xml)"},
        {"256 sheets over one stream of 1 MB of empty blocks", hostile_packages::sheetsOverOneStream(256, 100000),
         exchange::Read_Excel_File, "the local header of a part names another file than its directory entry"},
        {"a part compressed with bzip2", documentBehindEmptyBlocks(0, 12), exchange::Read_Word_File,
         "the part word/document.xml is compressed by a method office files never use (12)"},
    };
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(c.package.size(), 64 << 20);
        const QString file = path(packageName(c.read));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(c.package), c.package.size());
        }
        exchange::FileRows rows;
        const std::int64_t peak = heap_peak::of([&] { rows = c.read(file); });
        // A package that is read also holds the zip library's form of its directory: a few
        // megabytes at the bounds.
        if (heap_peak::available()) {
            EXPECT_LT(peak, c.package.size() + (4 << 20) + (c.reason ? 0 : 8 << 20));
        }
        if (!c.reason) {
            EXPECT_TRUE(rows.ok) << rows.error.toStdString();
            EXPECT_EQ(rows.header.version, 1012);
            continue;
        }
        EXPECT_FALSE(rows.ok);
        EXPECT_TRUE(rows.error.contains(QLatin1String(c.reason))) << rows.error.toStdString();
    }
}

std::chrono::nanoseconds threadCpu()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

struct GrowthCase {
    const char* name;
    int n;  // the size of the case's structure; the case is also read at four times it
    std::function<QByteArray(int)> package;
    Reader read;
};

// What a package costs to read or refuse grows no faster than its structure: four times the extra
// fields, entries, sheets or empty deflate blocks cost about four times as much, and less than eight
// times on a loaded machine; a cost that grows with the square of them takes sixteen times. The zip
// library's merge of both copies of an entry once did, so that a package of a megabyte took seconds.
// Each cost is the least of three reads, on this thread's CPU clock. (Names of one hash cost the
// library the square of their number, and more than one end record makes it compare every
// directory it finds with the local headers: both numbers are bound, and the benchmark gives what
// the most of them costs.)
TEST_F(HostileOfficeTest, ReadingAPackageCostsNoMoreThanItsStructureGrows)
{
    using hostile_packages::documentBehindEmptyBlocks;
    const GrowthCase cases[] = {
        {"empty extra fields in both copies of 10 entries, 2 end records", 2000,
         [](int n) { return oneHeaderManyEntries(10, 2, localFields(n), entryFields(n)); }, exchange::Read_Word_File},
        {"empty extra fields in the local header of 40 entries, 2 end records", 2000,
         [](int n) { return oneHeaderManyEntries(40, 2, localFields(n), {}); }, exchange::Read_Word_File},
        {"entries with 16 fields in each copy over one local header, 4 end records", 512,
         [](int n) { return oneHeaderManyEntries(n, 4, localFields(16), entryFields(16)); }, exchange::Read_Word_File},
        {"entries at every bound, 4 end records", 512, [](int n) { return hostile_packages::fullEntries(n, 4); },
         exchange::Read_Word_File},
        {"empty deflate blocks before the document", 40000, [](int n) { return documentBehindEmptyBlocks(n); },
         exchange::Read_Word_File},
        {"sheets looked up among 2,046 names of one hash", 64,
         [](int n) { return hostile_packages::sheetsAmongNamesOfOneHash(n); }, exchange::Read_Excel_File},
        {"empty deflate blocks before a sheet read by 256 sheets", 100,
         [](int n) { return hostile_packages::sheetsOverOneStream(256, n); }, exchange::Read_Excel_File},
    };
    for (const GrowthCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto cost = [&](int n) {
            const QString file = path(packageName(c.read));
            {
                QFile f(file);
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(c.package(n));
            }
            std::chrono::nanoseconds least = std::chrono::hours(1);
            for (int run = 0; run < 3; ++run) {
                const auto start = threadCpu();
                c.read(file);
                least = std::min(least, threadCpu() - start);
            }
            return least;
        };
        const auto once = cost(c.n);
        const auto fourTimes = cost(4 * c.n);
        EXPECT_LT(fourTimes, 8 * once + std::chrono::milliseconds(50))
            << std::chrono::duration<double, std::milli>(once).count() << " ms, then "
            << std::chrono::duration<double, std::milli>(fourTimes).count() << " ms";
    }
}

} // namespace

// A text of the file quoted in a reason is a short quote, however long the file makes it: a 16 KB
// workbook can hold a row number of 15 MiB, which a message box would take minutes to lay out.
TEST_F(HostileOfficeTest, AReasonQuotesTheFilesTextWithinBounds)
{
    using office_shapes::LongText;
    constexpr int kLong = 15 << 20;
    const struct {
        const char* name;
        LongText where;
        const char* reason;  // the reason up to the quote
        char letter;
    } cases[] = {
        {"row number", LongText::RowNumber, "bad row number AAAA", 'A'},
        {"cell reference", LongText::CellReference, "bad cell reference AAAA", 'A'},
        {"sheet name", LongText::SheetName, "the sheet AAAA", 'A'},
        {"part target", LongText::PartTarget, "the package has no part xl/AAAA", 'A'},
        {"shared-string index", LongText::SharedStringIndex, "a cell names a missing shared string 9999", '9'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(zip_peek::write(path("long.xlsx"), office_shapes::longText(c.where, kLong), zip_peek::Packing::Deflate));
        EXPECT_LT(QFileInfo(path("long.xlsx")).size(), 64 << 10);
        const exchange::FileRows rows = exchange::Read_Excel_File(path("long.xlsx"));
        EXPECT_FALSE(rows.ok);
        EXPECT_TRUE(rows.error.startsWith(QLatin1String(c.reason))) << rows.error.left(200).toStdString();
        EXPECT_LE(rows.error.size(), 200) << rows.error.left(200).toStdString();
        // The quote is the text's start, "xl/" included where the reader put it before the target.
        EXPECT_TRUE(rows.error.contains(QString(torvel::kMaxQuotedChars - 3, QChar(c.letter)) + QChar(u'\u2026')))
            << rows.error.left(200).toStdString();
    }
}

// A cell kept costs memory whatever its text: a workbook of a few kilobytes can hold hundreds of
// thousands of boolean cells, whose texts cost nothing. Cells are counted with the text.
TEST_F(HostileOfficeTest, CellsCountAgainstTheReadsBudgetLikeText)
{
    const QString file = path("bools.xlsx");
    ASSERT_TRUE(zip_peek::write(file, office_shapes::booleanCells(300000), zip_peek::Packing::Deflate));
    office::ReadResult<office::XlsxBook> book;
    const std::int64_t peak = heap_peak::of([&] { book = office::readXlsx(file); });
    EXPECT_FALSE(book);
    EXPECT_TRUE(book.error.contains("more cells than an exchange file can")) << book.error.toStdString();
    if (heap_peak::available())
        std::printf("300,000 boolean cells in a %lld-byte workbook: refused, holding at most %.1f MB\n",
                    qint64(QFileInfo(file).size()), double(peak) / 1e6);
    // Far more cells than an exchange file holds still read, up to the budget's worth of 32,768.
    ASSERT_TRUE(zip_peek::write(file, office_shapes::booleanCells(32000), zip_peek::Packing::Deflate));
    const auto fewer = office::readXlsx(file);
    ASSERT_TRUE(fewer) << fewer.error.toStdString();
    EXPECT_EQ(fewer.content->sheets.at(0).cell(2, 32000 - 16384), "FALSE");
    EXPECT_EQ(fewer.content->sheets.at(0).lastRow(), 2);
    ASSERT_TRUE(zip_peek::write(file, office_shapes::booleanCells(32769), zip_peek::Packing::Deflate));
    const auto more = office::readXlsx(file);
    EXPECT_TRUE(more.error.contains("more cells than an exchange file can")) << more.error.toStdString();
}

// What the README tells of a read's budget is what the reader does: a workbook of as many cells
// without text as the budget holds at the cost the README gives a cell reads, one cell more does not.
// The cells are written without a value or a type, so that none has a text; the few characters of
// the workbook's own (its sheet's name) take a few cells' worth.
TEST_F(HostileOfficeTest, TheReadmeTellsWhatACellCostsOfTheBudget)
{
    QFile readme(QStringLiteral(TORVEL_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll()).simplified();
    const QRegularExpressionMatch told =
        QRegularExpression(QStringLiteral("(\\d+) M characters of text \\(each sheet cell counting as (\\d+) "
                                          "characters beside its text\\)"))
            .match(text);
    ASSERT_TRUE(told.hasMatch());
    const int cells = int((told.captured(1).toLongLong() << 20) / told.captured(2).toLongLong());
    auto emptyCells = [](int count) {
        QByteArray rows;
        for (int left = count; left > 0; left -= 16384)
            rows += "<row>" + QByteArray("<c/>").repeated(std::min(left, 16384)) + "</row>";
        return office_shapes::workbook(rows);
    };
    ASSERT_TRUE(zip_peek::write(path("cells.xlsx"), emptyCells(cells - 16), zip_peek::Packing::Deflate));
    const auto book = office::readXlsx(path("cells.xlsx"));
    EXPECT_TRUE(book) << cells << " cells: " << book.error.toStdString();
    ASSERT_TRUE(zip_peek::write(path("cells.xlsx"), emptyCells(cells + 1), zip_peek::Packing::Deflate));
    const auto more = office::readXlsx(path("cells.xlsx"));
    EXPECT_TRUE(more.error.contains("more cells than an exchange file can")) << more.error.toStdString();
}

// A streaming packer that cannot know a part's size in advance leaves the sizes to a data descriptor
// after the data and, to stay free to pass 4 GB, states them in the local header as 0xFFFFFFFF with a
// 64-bit field holding 0: a valid package, which reads.
TEST_F(HostileOfficeTest, AWorkbookStreamedWithSixtyFourBitSizesReads)
{
    std::vector<zip_peek::LocalPart> parts;
    std::vector<zip_peek::DirectoryEntry> entries;
    for (const auto& [name, content] : office_shapes::workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                                                               "<c r=\"B1\"><v>1012</v></c></row>",
                                                               "<si><t>Version</t></si>")) {
        zip_peek::LocalPart p{QByteArray::fromStdString(name), content};
        p.descriptor = true;
        p.wideDescriptor = true;
        entries.push_back({parts.size()});
        parts.push_back(p);
    }
    QFile f(path("streamed.xlsx"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QByteArray package = zip_peek::craft(parts, entries);
    ASSERT_EQ(f.write(package), package.size());
    f.close();
    const auto book = office::readXlsx(path("streamed.xlsx"));
    ASSERT_TRUE(book) << book.error.toStdString();
    EXPECT_EQ(book.content->sheets.at(0).cell(1, 1), "Version");
    EXPECT_EQ(book.content->sheets.at(0).cell(1, 2), "1012");
}

// A shared-string index is a decimal number and nothing else; what strtoul would take as the first
// string is refused.
TEST_F(HostileOfficeTest, SharedStringIndexesAreDecimalNumbersOnly)
{
    const struct {
        const char* index;
        bool reads;
    } cases[] = {{"0", true}, {"1", true}, {"0x0", false}, {" 0", false}, {"0abc", false}, {"+0", false},
                 {"-0", false}, {"0 ", false}, {"", false}, {"2", false}, {"18446744073709551616", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ASSERT_TRUE(zip_peek::write(path("ss.xlsx"),
                                    office_shapes::workbook(QByteArray("<row r=\"1\"><c t=\"s\"><v>") + c.index + "</v></c></row>",
                                                            "<si><t>first</t></si><si><t>second</t></si>")));
        const auto book = office::readXlsx(path("ss.xlsx"));
        EXPECT_EQ(bool(book), c.reads) << book.error.toStdString();
        if (!c.reads)
            EXPECT_TRUE(book.error.contains("a cell names a missing shared string")) << book.error.toStdString();
    }
}

// Zip tools differ in which copy of a part they take when a package has two entries of one name, or
// a local header that describes another part than its directory entry: such a package is damaged.
// One that leaves its sizes to a data descriptor, as streaming packers do, reads.
TEST_F(HostileOfficeTest, PackagesWhoseCopiesOfAnEntryDisagreeAreDamaged)
{
    const QByteArray document = office_shapes::document(versionTable("1.012")).at("word/document.xml");
    const QByteArray other = office_shapes::document(versionTable("2.024")).at("word/document.xml");
    auto patched = [&](auto&& patch) {
        QByteArray stored = zip_peek::craft({{"word/document.xml", document}}, {{0}});
        patch(stored);  // the local header is the first record
        return stored;
    };
    zip_peek::LocalPart described{"word/document.xml", document};
    described.descriptor = true;
    zip_peek::LocalPart wide = described;
    wide.wideDescriptor = true;
    // A local header that defers its sizes to a 64-bit field holding other sizes than its entry's.
    auto wideSizes = [&](std::uint64_t plain, std::uint64_t compressed) {
        zip_peek::LocalPart p = described;
        p.descriptor = false;
        p.extra = zip_peek::littleEndian(0x0001, 2) + zip_peek::littleEndian(16, 2) + zip_peek::littleEndian(plain, 8) +
                  zip_peek::littleEndian(compressed, 8);
        QByteArray b = zip_peek::craft({p}, {{0}});
        b.replace(18, 8, QByteArray(8, '\xFF'));
        return b;
    };
    const PackageCase cases[] = {
        {"two entries of one name", zip_peek::craft({{"word/document.xml", document}, {"word/document.xml", other}}, {{0}, {1}}),
         exchange::Read_Word_File, "the package is damaged: it holds two parts named word/document.xml"},
        {"a local header of another name",
         zip_peek::craft({{"word/document.xml", document}, {"word/other.xml", other}}, {{0}, {1, "word/dummy.xml"}}),
         exchange::Read_Word_File, "names another file than its directory entry"},
        {"a local header of another compression method", patched([](QByteArray& b) { b[8] = 8; }),
         exchange::Read_Word_File, "names another compression method than its directory entry"},
        {"a local header of another size", patched([](QByteArray& b) { b[18] = char(b[18] - 1); }),
         exchange::Read_Word_File, "states other sizes than its directory entry"},
        {"a local header of another size once inflated", patched([](QByteArray& b) { b[22] = char(b[22] + 1); }),
         exchange::Read_Word_File, "states other sizes than its directory entry"},
        {"sizes in a data descriptor", zip_peek::craft({described}, {{0}}), exchange::Read_Word_File, nullptr},
        {"sizes in a 64-bit data descriptor", zip_peek::craft({wide}, {{0}}), exchange::Read_Word_File, nullptr},
        {"sizes in a 64-bit field", wideSizes(std::uint64_t(document.size()), std::uint64_t(document.size())),
         exchange::Read_Word_File, nullptr},
        {"other sizes in a 64-bit field", wideSizes(std::uint64_t(document.size()) + 1, std::uint64_t(document.size()) + 1),
         exchange::Read_Word_File, "states other sizes than its directory entry"},
        {"sizes of 0 in a 64-bit field without a data descriptor", wideSizes(0, 0), exchange::Read_Word_File,
         "states other sizes than its directory entry"},
    };
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path("copies.docx"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(c.package), c.package.size());
        f.close();
        const exchange::FileRows rows = c.read(path("copies.docx"));
        EXPECT_EQ(rows.ok, c.reason == nullptr) << rows.error.toStdString();
        if (c.reason)
            EXPECT_TRUE(rows.error.contains(QLatin1String(c.reason))) << rows.error.toStdString();
        else
            EXPECT_EQ(rows.header.version, 1012);
    }
}
