/*
 * Checks the office package readers on workbooks and documents, and checks the exchange layer that
 * turns their tables into header fields and keyed parameter rows. The hand-made workbook is
 * written part by part with zip_peek::write, so it can hold shapes the document writer never
 * makes: rows and cells without positions, inline and rich strings, and an absolute relationship
 * target. The Word cases are built with DocxWriter and read back through readDocx and the version
 * reader. Each test runs in its own workspace from fixture::WorkspaceTest and puts every file
 * under path(). The refusal test checks that every kind of bad input fails with a reason, not just
 * a false.
 */
#include <QFile>

#include "docx_writer.h"
#include "exchange_reading.h"
#include "exchange_word_file.h"
#include "link_globals.h"
#include "office_reader.h"
#include "workspace_fixture.h"
#include "zip_peek.h"

namespace {

// rId2 points with an absolute target ("/xl/...") and the other sheets point relative to xl/, so
// the reader has to resolve both forms to the part names handMadeBook gives.
const char kRels[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/a.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/b.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/c.xml"/>
<Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>)";

// The header sheet sits between the two group sheets, and its name is padded and in lower case.
// The test still expects it to be found, and expects group reading to end there.
const char kBook[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<sheets><sheet name="P0-XX" sheetId="1" r:id="rId1"/><sheet name=" header information " sheetId="2" r:id="rId2"/><sheet name="P1-XX" sheetId="3" r:id="rId3"/></sheets>
</workbook>)";

// Numbers as the spreadsheet program keeps them, inline strings, rich shared strings, rows and
// cells without positions, and a gap of missing rows.
const char kSheetA[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c></row>
<row r="2"><c r="A2" t="inlineStr"><is><t>P0 - 00</t></is></c><c r="C2"><v>1.0120000000000000</v></c></row>
<row><c t="s"><v>1</v></c><c/><c><v>0.1</v></c></row>
<row r="7"><c r="A7" t="str"><v>P0 - 05</v></c><c r="C7"><v>123456789012345678</v></c></row>
<row r="9"><c r="A9" t="inlineStr"><is><r><t>P0</t></r><r><t> - 06</t></r></is></c><c r="C9" t="inlineStr"><is><t>1,5</t></is></c></row>
</sheetData></worksheet>)";

// The header sheet's first row: A1 is read as the file code (26464) and C1 as the device id
// (196611).
const char kSheetB[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1"><v>26464</v></c><c r="B1"><v>4097</v></c><c r="C1"><v>196611</v></c></row>
</sheetData></worksheet>)";

// Sheet c follows the header sheet, and its row would read as P0 - 03 = 9. The count of four rows
// below shows that this row is never read.
const char kSheetC[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="2"><c r="A2" t="s"><v>1</v></c><c r="C2"><v>9</v></c></row>
</sheetData></worksheet>)";

// Index 0 is a plain string. Index 1 is rich text in two runs, which must be joined to give "P0 -
// 03".
const char kShared[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>Paramter</t></si><si><r><t>P0 - </t></r><r><t>03</t></r></si></sst>)";

// Maps each part name to its content. The names match the relationship targets above once the
// relative ones are resolved against xl/.
std::map<std::string, QByteArray> handMadeBook()
{
    return {{"xl/_rels/workbook.xml.rels", kRels}, {"xl/workbook.xml", kBook},
            {"xl/worksheets/a.xml", kSheetA},      {"xl/worksheets/b.xml", kSheetB},
            {"xl/worksheets/c.xml", kSheetC},      {"xl/sharedStrings.xml", kShared}};
}

using OfficeReaderTest = fixture::WorkspaceTest;

TEST_F(OfficeReaderTest, HandMadeWorkbookCells)
{
    ASSERT_TRUE(zip_peek::write(path("h.xlsx"), handMadeBook()));
    const auto book = office::readXlsx(path("h.xlsx"));
    ASSERT_TRUE(book) << book.error.toStdString();
    // Sheets come in the order of kBook, so index 0 is P0-XX and index 1 is the header sheet.
    const office::XlsxSheet& a = book.content->sheets.at(0);
    // cell(row, column) counts from 1, so (1, 1) is A1.
    EXPECT_EQ(a.cell(1, 1), QStringLiteral("Paramter"));
    // The stored text 1.0120000000000000 comes back in its shortest decimal form.
    EXPECT_EQ(a.cell(2, 3), QStringLiteral("1.012"));
    // The row gets its position from the one before it (2 + 1 = 3). The cells get columns A, B and
    // C from their order, so the empty <c/> takes B.
    EXPECT_EQ(a.cell(3, 1), QStringLiteral("P0 - 03"));  // row and cells without positions
    EXPECT_EQ(a.cell(3, 3), QStringLiteral("0.1"));
    EXPECT_EQ(a.cell(4, 1), QString());                  // missing rows read empty
    // An 18-digit integer is more than a double holds exactly. It reads back with 15 significant
    // digits in exponent form.
    EXPECT_EQ(a.cell(7, 3), QStringLiteral("1.23456789012346e+17"));
    EXPECT_EQ(a.cell(9, 1), QStringLiteral("P0 - 06"));
    // The highest row number seen (9), not the count of row elements (5).
    EXPECT_EQ(a.lastRow(), 9);
    // Index 1 is reached through the absolute target of rId2.
    EXPECT_EQ(book.content->sheets.at(1).cell(1, 3), QStringLiteral("196611"));

    // Group sheets stop at the header sheet, whatever follows it.
    const exchange::FileRows rows = exchange::Read_Excel_File(path("h.xlsx"));
    // Read_Excel_File combines both sheets: the header from sheet b, and the rows from the group
    // sheets up to it.
    ASSERT_TRUE(rows.ok);
    EXPECT_EQ(rows.header.fileCode, 26464);
    EXPECT_EQ(rows.header.deviceId, 196611u);  // not ours: the opener refuses it
    // The version comes from the value of P0 - 00, read in thousandths: 1.012 gives 1012.
    EXPECT_EQ(rows.header.version, 1012);
    // Four rows of sheet a have a key: P0 - 00, P0 - 03, P0 - 05 and P0 - 06. The "Paramter"
    // heading on row 1 has none.
    ASSERT_EQ(rows.rows.size(), 4u);
    EXPECT_EQ(rows.rows[1].key.number, 3);
    EXPECT_EQ(rows.rows[1].value, QStringLiteral("0.1"));
    EXPECT_EQ(rows.rows[3].value, QStringLiteral("1,5"));

    // The version reader fills the same header values into a CFileObj, and the version through its
    // out-parameter.
    CFileObj h;
    std::int32_t version = 0;
    ASSERT_TRUE(exchange::Read_Version_from_ExcelFile(path("h.xlsx"), version, h));
    EXPECT_EQ(version, 1012);
    EXPECT_EQ(h.fCode, 26464);
    EXPECT_EQ(h.DeviceID, 196611u);
}

// A value that the spreadsheet program turned into a number reads back as the text written.
TEST_F(OfficeReaderTest, NumericCellKeepsTheDecimalText)
{
    // Under attr708 0x0300 the text "1" parses to 1000 in the reading tests, so "1.012" should
    // give 1012 here.
    const CParaInfo r = fixture::record(0, fixture::Para{0, {}, {}, 0, 0, 0, 0, 0x0300, 0});
    ASSERT_TRUE(zip_peek::write(path("h.xlsx"), handMadeBook()));
    const auto rows = exchange::Read_Excel_File(path("h.xlsx"));
    // Row 0 is P0 - 00, whose cell held 1.0120000000000000.
    EXPECT_EQ(exchange::Parse_Value(rows.rows[0].value, r), 1012);
}

TEST_F(OfficeReaderTest, BadContentIsRefusedWithItsReason)
{
    // A good package cut short.
    fixture::load(1, {fixture::plainGroup(0, 30)});
    // A valid document from a loaded workspace. Its bytes serve as the base for the cut-short
    // copy.
    office::DocxWriter w;
    w.addTable(exchange::Word_Table(exchange::Build_Content(exchange::kCodeWord, {})));
    ASSERT_TRUE(w.save(path("good.docx"), nullptr));
    QFile good(path("good.docx"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();

    // Writes the bytes under the workspace and returns the path. EXPECT is used, not ASSERT,
    // because an ASSERT cannot sit in a lambda that returns a value.
    auto make = [this](const char* name, const QByteArray& content) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path(name);
    };
    // Half of a zip loses the central directory at its end, so the package cannot be opened even
    // though its start looks right.
    const QString truncated = make("cut.docx", bytes.left(bytes.size() / 2));
    // The eight-byte signature that sniffFile classes as OldBinary, padded to a 512-byte header.
    const QString ole = make("old.doc", QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(504, '\0'));
    const QString text = make("plain.docx", "just some text");
    const QString empty = make("empty.xlsx", QByteArray());

    // The kind comes from the file's leading bytes, not from its extension: "plain.docx" is Other.
    // A path that does not exist is Unreadable.
    EXPECT_EQ(office::sniffFile(path("good.docx")), office::FileKind::Zip);
    EXPECT_EQ(office::sniffFile(ole), office::FileKind::OldBinary);
    EXPECT_EQ(office::sniffFile(text), office::FileKind::Other);
    EXPECT_EQ(office::sniffFile(path("none")), office::FileKind::Unreadable);

    // A damaged zip is an error, but not an unsupported one. The unsupported flag is kept for the
    // old binary format.
    const auto cut = office::readDocx(truncated);
    EXPECT_FALSE(cut);
    EXPECT_FALSE(cut.unsupported);
    EXPECT_FALSE(cut.error.isEmpty());

    // Both exchange readers refuse the old binary file the same way: not ok, flagged unsupported,
    // and an error that says so.
    for (const auto& r : {exchange::Read_Word_File(ole), exchange::Read_Excel_File(ole)}) {
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.unsupported);
        EXPECT_TRUE(r.error.contains(QStringLiteral("not supported")));
    }
    // Text, an empty file and a missing path each fail under both package readers.
    for (const QString& bad : {text, empty, path("none")}) {
        EXPECT_FALSE(office::readXlsx(bad)) << bad.toStdString();
        EXPECT_FALSE(office::readDocx(bad)) << bad.toStdString();
    }
    // The wrong kind of package: a document is no workbook.
    EXPECT_FALSE(office::readXlsx(path("good.docx")));

    // On failure the version readers put their reason in the global sErrMsg, with a prefix for
    // each format. After three failures the version is still -1 and the device id still 0.
    CFileObj h;
    std::int32_t version = -1;
    EXPECT_FALSE(exchange::Read_Version_from_WordFile(truncated, version, h));
    EXPECT_TRUE(sErrMsg.get().startsWith("Read Version from Word File Error!"));
    EXPECT_FALSE(exchange::Read_Version_from_ExcelFile(ole, version, h));
    EXPECT_TRUE(sErrMsg.get().contains(QStringLiteral("not supported")));
    EXPECT_FALSE(exchange::Read_Version_from_TextFile(text, version, h));
    EXPECT_TRUE(sErrMsg.get().startsWith("Read Version from Text File Error!"));
    EXPECT_EQ(version, -1);
    EXPECT_EQ(h.DeviceID, 0u);
}

// A small table (fewer rows than the header block would need) is read row by row.
TEST_F(OfficeReaderTest, SmallWordTableReadsRowByRow)
{
    // Four rows by three columns, counted from 1. The row after "Header Information" holds the
    // file code, the format version and the device id.
    office::DocxTable t(4, 3);
    t.cell(1, 1).text = QStringLiteral("P0 - 00");
    t.cell(1, 3).text = QStringLiteral("1.013");
    t.cell(2, 1).text = QStringLiteral("Header Information");
    t.cell(3, 1).text = QStringLiteral("26448");
    t.cell(3, 2).text = QStringLiteral("4097");
    t.cell(3, 3).text = QStringLiteral("196610");
    t.cell(4, 1).text = QStringLiteral("P1 - 02");
    // A line break inside a cell must survive the write and the read as part of the cell text.
    t.cell(4, 3).text = QStringLiteral("two\nlines");
    office::DocxWriter w;
    // A paragraph before the table: the table must still be found, and the paragraph is kept apart
    // in paragraphs.
    w.addParagraph(QStringLiteral("before"));
    w.addTable(t);
    ASSERT_TRUE(w.save(path("s.docx"), nullptr));

    const auto doc = office::readDocx(path("s.docx"));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc.content->paragraphs.front(), QStringLiteral("before"));
    EXPECT_EQ(doc.content->tables.at(0).cell(4, 3), QStringLiteral("two\nlines"));
    // A row past the end of the table reads empty, not out of range.
    EXPECT_EQ(doc.content->tables.at(0).cell(5, 1), QString());

    CFileObj h;
    std::int32_t version = 0;
    // The version comes from the value of P0 - 00 (1.013 gives 1013). The header comes from the
    // row after the "Header Information" row.
    ASSERT_TRUE(exchange::Read_Version_from_WordFile(path("s.docx"), version, h));
    EXPECT_EQ(version, 1013);
    EXPECT_EQ(h.fCode, 26448);
    EXPECT_EQ(h.fVer, 4097);
    EXPECT_EQ(h.DeviceID, 196610u);
}

} // namespace
