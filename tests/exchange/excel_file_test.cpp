/*
 * Checks the Excel exchange writer by opening the saved package's XML directly with zip_peek and
 * pugixml, so the expectations do not rely on the reader under test. XmlSheet loads the
 * shared-string table and one numbered sheet part and resolves cell text through that table.
 * sheetNames gives the workbook's sheet order. The same file is then read through office::readXlsx
 * and Read_Excel_File. Further tests cover a hidden parameter's row and a failed save, which must
 * leave an existing file untouched and report its messages.
 */
#include <pugixml.hpp>

#include "exchange_excel_file.h"
#include "exchange_reading.h"
#include "link_globals.h"
#include "office_reader.h"
#include "scripted_prompter.h"
#include "workspace_fixture.h"
#include "zip_peek.h"

namespace {

// The cells of one sheet part as the XML holds them, strings resolved through the shared table;
// read without the code under test.
struct XmlSheet {
    std::vector<std::string> shared;
    pugi::xml_document doc;
    // The shared strings are loaded first so that text() can index them. sheetNo is the N in the
    // part name sheetN.xml.
    XmlSheet(const QString& file, int sheetNo)
    {
        pugi::xml_document sst;
        const QByteArray s = zip_peek::part(file, "xl/sharedStrings.xml");
        sst.load_buffer(s.constData(), static_cast<size_t>(s.size()));
        for (pugi::xml_node si : sst.child("sst").children("si"))
            shared.push_back(si.child("t").text().get());
        const QByteArray x = zip_peek::part(file, ("xl/worksheets/sheet" + std::to_string(sheetNo) + ".xml").c_str());
        doc.load_buffer(x.constData(), static_cast<size_t>(x.size()));
    }
    pugi::xml_node cell(const char* ref) const
    {
        // Looks the cell up by its r attribute. An absent cell gives a null node.
        return doc.select_node((std::string("//c[@r='") + ref + "']").c_str()).node();
    }
    std::string text(const char* ref) const
    {
        pugi::xml_node c = cell(ref);
        // The tests compare against this marker to assert that a cell was not written.
        if (!c)
            return "<none>";
        EXPECT_STREQ(c.attribute("t").value(), "s") << ref;  // every value goes in as text
        // at() throws on an index outside the table.
        return shared.at(c.child("v").text().as_uint());
    }
};

std::vector<std::string> sheetNames(const QString& file)
{
    pugi::xml_document wb;
    const QByteArray x = zip_peek::part(file, "xl/workbook.xml");
    wb.load_buffer(x.constData(), static_cast<size_t>(x.size()));
    std::vector<std::string> names;
    // The names come in the order the workbook lists them.
    for (pugi::xml_node s : wb.child("workbook").child("sheets").children("sheet"))
        names.push_back(s.attribute("name").value());
    return names;
}

using ExcelFileTest = fixture::WorkspaceTest;

// Five groups: P0-XX ... P4-XX, then the header sheet, then the new workbook's own sheet; the
// counts stand in C17, E17, G17, A18 and C18.
TEST_F(ExcelFileTest, FiveGroupsSheetsAndCells)
{
    // Group 0 holds only the version parameter. Groups 1 to 3 get one, two and three parameters,
    // and group 4 is emptied below, so the reader later finds 1 + 1 + 2 + 3 rows.
    std::vector<std::vector<fixture::Para>> groups{{fixture::versionPara(1012)}};
    for (int g = 1; g < 5; ++g)
        groups.push_back(fixture::plainGroup(g, g));
    groups[4].clear();  // a group with no parameters keeps its label row
    fixture::load(4, groups);
    ASSERT_TRUE(Save_Para_to_ExcelFile(path("a.xlsx"))) << sErrMsg.get().toStdString();

    EXPECT_EQ(sheetNames(path("a.xlsx")),
              (std::vector<std::string>{"P0-XX", "P1-XX", "P2-XX", "P3-XX", "P4-XX", "Header Information", "Sheet1"}));
    // The header sheet comes after the five group sheets, so it is part 6.
    const XmlSheet header(path("a.xlsx"), 6);
    EXPECT_EQ(header.text("A1") + "," + header.text("B1") + "," + header.text("C1") + "," + header.text("D1"),
              "26464,4097,196610,0");
    EXPECT_EQ(header.text("I1"), "This is the Header Information of this file, Don't change this sheet!");
    EXPECT_EQ(header.text("I2"), header.text("I1"));
    EXPECT_EQ(header.text("A9") + "," + header.text("B9"), "0,160");
    EXPECT_EQ(header.text("A17") + "," + header.text("B17"), "4,1");
    // The per-group counts 1, 1, 2, 3 and 0 are concatenated, giving "11230".
    EXPECT_EQ(header.text("C17") + header.text("E17") + header.text("G17") + header.text("A18") + header.text("C18"), "11230");
    // The counts sit in every other column, so D17 is never written.
    EXPECT_EQ(header.text("D17"), "<none>");

    // Part 3 is the sheet of group P2.
    const XmlSheet p2(path("a.xlsx"), 3);
    EXPECT_EQ(p2.text("A1"), "Paramter");
    EXPECT_EQ(p2.text("H1"), "   Description");
    EXPECT_EQ(p2.text("A3"), "P2 - 01");
    EXPECT_EQ(p2.text("C3"), "12");
    EXPECT_EQ(p2.text("D3"), "u");
    // Label cells share one bold style with the light yellow fill; widths 10 ... 50.
    const unsigned style = p2.cell("A1").attribute("s").as_uint();
    EXPECT_GT(style, 0u);
    EXPECT_EQ(p2.cell("H1").attribute("s").as_uint(), style);
    // Only the label row carries the bold filled style; the data rows keep style 0.
    EXPECT_EQ(p2.cell("A2").attribute("s").as_uint(), 0u);
    const QByteArray styles = zip_peek::part(path("a.xlsx"), "xl/styles.xml");
    EXPECT_TRUE(styles.contains("FFFFFF99")) << styles.toStdString();
    EXPECT_TRUE(styles.contains("<b/>"));
    pugi::xml_node cols = p2.doc.child("worksheet").child("cols");
    EXPECT_EQ(cols.first_child().attribute("width").as_double(), 10.7109375);
    EXPECT_EQ(cols.last_child().attribute("width").as_double(), 50.7109375);
    const XmlSheet p4(path("a.xlsx"), 5);
    EXPECT_EQ(p4.text("A1"), "Paramter");
    // The empty group's sheet has its label row and nothing below it.
    EXPECT_EQ(p4.text("A2"), "<none>");

    // Our own reader: the same sheets and cells.
    const auto book = office::readXlsx(path("a.xlsx"));
    ASSERT_TRUE(book) << book.error.toStdString();
    // Seven sheets: five groups, the header and the workbook's own Sheet1.
    ASSERT_EQ(book.content->sheets.size(), 7u);
    EXPECT_EQ(book.content->sheets[2].cell(3, 1), QStringLiteral("P2 - 01"));
    EXPECT_EQ(book.content->sheets[2].lastRow(), 3);
    // The name is passed with a leading space and in lower case, yet the header sheet must be
    // found. Its C18 holds the "0" of the empty group.
    EXPECT_EQ(book.content->sheet(QStringLiteral(" header information"))->cell(18, 3), QStringLiteral("0"));
    const exchange::FileRows rows = exchange::Read_Excel_File(path("a.xlsx"));
    ASSERT_TRUE(rows.ok);
    EXPECT_EQ(rows.header.fileCode, exchange::kCodeExcel);
    EXPECT_EQ(rows.header.version, 1012);
    EXPECT_EQ(rows.rows.size(), 1u + 1 + 2 + 3);
}

TEST_F(ExcelFileTest, HiddenRowHasAnEmptyKey)
{
    // The second parameter carries the hidden attribute.
    fixture::load(1, {{{0, QStringLiteral("A"), {}, 1}, {1, QStringLiteral("H"), {}, 2, 0, 9, 0, attr708::kHidden, 0}}});
    ASSERT_TRUE(Save_Para_to_ExcelFile(path("h.xlsx")));
    const XmlSheet p0(path("h.xlsx"), 1);
    // The hidden row keeps its value but gets no key cell, so reading returns only the first row.
    EXPECT_EQ(p0.text("A3"), "<none>");
    EXPECT_EQ(p0.text("C3"), "2");
    EXPECT_EQ(exchange::Read_Excel_File(path("h.xlsx")).rows.size(), 1u);
}

TEST_F(ExcelFileTest, FailedSaveKeepsTheOldFile)
{
    const QString target = path("keep.xlsx");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    office::XlsxWriter book;
    // The brackets in the sheet name make the save fail.
    book.setText(book.addSheet(QStringLiteral("bad[name]")), 1, 1, QStringLiteral("x"));
    QString error;
    EXPECT_FALSE(book.save(target, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("sheet name"))) << error.toStdString();
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));

    fixture::load(1, {fixture::plainGroup(0, 2)});
    // Captures the text of the error prompt shown after the failed save.
    ScriptedPrompter prompts;
    // The directory does not exist, so the save fails.
    EXPECT_FALSE(Save_Para_to_ExcelFile(path("missing/x.xlsx")));
    EXPECT_TRUE(sErrMsg.get().startsWith("Save Parameter as Excel File Failed!\n\n"));
    EXPECT_TRUE(prompts.lastText().startsWith("Save as Execel File Error!\n\n"));
}

} // namespace
