/*
 * Checks that saving the workspace's parameters as a Word file gives the expected table, and it
 * checks this in two ways. XmlTable reads document.xml straight out of the package through
 * zip_peek and pugixml, without the code under test. Read_Word_File, Word_Table and Count_Cell
 * check the program's own reader and table builder. Each test first fills the workspace with
 * fixture::load and then saves or builds from it. sErrMsg and ScriptedPrompter capture the text of
 * a failed save.
 */
#include <pugixml.hpp>

#include "exchange_reading.h"
#include "exchange_word_file.h"
#include "link_globals.h"
#include "office_reader.h"
#include "scripted_prompter.h"
#include "workspace_fixture.h"
#include "zip_peek.h"

namespace {

// The table of document.xml as the XML holds it, read without the code under test.
struct XmlTable {
    // The parsed XML that tbl points into; members are built in declaration order and destroyed in
    // reverse, so doc outlives tbl.
    pugi::xml_document doc;
    pugi::xml_node tbl;
    explicit XmlTable(const QString& file)
    {
        // Empty when the package or part is missing; load_buffer then finds nothing, so tbl and
        // every lookup below become null nodes.
        const QByteArray xml = zip_peek::part(file, "word/document.xml");
        doc.load_buffer(xml.constData(), static_cast<size_t>(xml.size()));
        // Only the body's first table is taken.
        tbl = doc.child("w:document").child("w:body").child("w:tbl");
    }
    int rows() const
    {
        int n = 0;
        // Counts only w:tr children, so the table's w:tblPr and w:tblGrid are skipped.
        for (pugi::xml_node tr = tbl.child("w:tr"); tr; tr = tr.next_sibling("w:tr"))
            ++n;
        return n;
    }
    pugi::xml_node cell(int row, int column) const
    {
        // Row and column are 1-based; an index past the end leaves a null node, whose text,
        // children and attributes read as empty, so text and fill return "" instead of failing.
        pugi::xml_node tr = tbl.child("w:tr");
        for (int r = 1; r < row && tr; ++r)
            tr = tr.next_sibling("w:tr");
        pugi::xml_node tc = tr.child("w:tc");
        for (int c = 1; c < column && tc; ++c)
            tc = tc.next_sibling("w:tc");
        return tc;
    }
    std::string text(int row, int column) const
    {
        std::string out;
        // Joins every w:t under the cell, so text split over several runs reads as one string.
        for (pugi::xpath_node t : cell(row, column).select_nodes(".//w:t"))
            out += t.node().text().get();
        return out;
    }
    std::string fill(int row, int column) const
    {
        // The cell's shading colour, or "" when the cell has no w:shd.
        return cell(row, column).child("w:tcPr").child("w:shd").attribute("w:fill").value();
    }
    // True when any run in the cell carries w:b.
    bool bold(int row, int column) const { return !cell(row, column).select_nodes(".//w:rPr/w:b").empty(); }
};

using WordFileTest = fixture::WorkspaceTest;

// One group of three: 27 rows, heading in 2, parameters in 3-5, label row 8, header values in
// rows 9, 17 and 25, rows 26 and 27 empty.
TEST_F(WordFileTest, OneGroupLayout)
{
    // One group: the version parameter P0-00 followed by A and B, so the reader below sees three
    // rows.
    fixture::load(1, {{fixture::versionPara(1012), {1, QStringLiteral("A"), QStringLiteral("ms"), 3},
                       {2, QStringLiteral("B"), QString(), 4}}});
    ASSERT_TRUE(Save_Para_to_WordFile(path("a.docx"))) << sErrMsg.get().toStdString();
    const XmlTable t(path("a.docx"));
    ASSERT_EQ(t.rows(), 27);
    EXPECT_EQ(t.text(1, 4), "Torvel-B Parameter");
    // The title row has no shading.
    EXPECT_EQ(t.fill(1, 4), "");
    for (int c = 1; c <= 8; ++c) {
        // The whole heading row, all eight columns, is shaded and bold.
        EXPECT_EQ(t.fill(2, c), "E0E0E0") << c;
        EXPECT_TRUE(t.bold(2, c)) << c;
    }
    EXPECT_EQ(t.text(2, 1), "Paramter");
    EXPECT_EQ(t.text(2, 8), "   Description");
    EXPECT_EQ(t.text(3, 1), "P0 - 00");
    // versionPara(1012) is shown with three decimal places.
    EXPECT_EQ(t.text(3, 3), "1.012");
    EXPECT_EQ(t.text(4, 4), "ms");
    EXPECT_EQ(t.text(5, 2), "B");
    EXPECT_FALSE(t.bold(3, 1));
    EXPECT_EQ(t.text(6, 1) + t.text(7, 1), "");
    EXPECT_EQ(t.text(8, 1), "Header Information");
    EXPECT_EQ(t.fill(8, 6), "E0E0E0");
    EXPECT_EQ(t.text(8, 8), "This is the Header Information of this file, Don't change this sheet!");
    // The warning in the label row is written in its own colour.
    EXPECT_EQ(std::string(t.cell(8, 8).select_node(".//w:color").node().attribute("w:val").value()), "FF0B0B");
    EXPECT_EQ(t.text(9, 1) + "," + t.text(9, 2) + "," + t.text(9, 3) + "," + t.text(9, 4), "26448,4097,196610,0");
    EXPECT_EQ(t.text(17, 1) + "," + t.text(17, 2), "0,144");
    EXPECT_EQ(t.text(25, 1) + "," + t.text(25, 2) + "," + t.text(25, 3), "1,0,3");
    EXPECT_EQ(t.text(26, 1) + t.text(27, 3), "");
    // Widths in twentieths of a point: 50, 40 ... 200 points.
    pugi::xml_node grid = t.tbl.child("w:tblGrid");
    EXPECT_EQ(std::string(grid.first_child().attribute("w:w").value()), "1000");
    EXPECT_EQ(std::string(grid.last_child().attribute("w:w").value()), "4000");

    // Our own reader sees the same table.
    const exchange::FileRows rows = exchange::Read_Word_File(path("a.docx"));
    ASSERT_TRUE(rows.ok) << rows.error.toStdString();
    EXPECT_EQ(rows.header.fileCode, exchange::kCodeWord);
    // 0x00030002 is 196610, the third header value in row 9.
    EXPECT_EQ(rows.header.deviceId, 0x00030002u);
    EXPECT_EQ(rows.header.version, 1012);
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.rows[2].key.number, 2);
    // rows[2] is B, whose value 4 comes back as text.
    EXPECT_EQ(rows.rows[2].value, QStringLiteral("4"));
}

// Fifteen groups: the counts fill rows B + 16 to B + 19.
TEST_F(WordFileTest, FifteenGroupCounts)
{
    std::vector<std::vector<fixture::Para>> groups;
    for (int g = 0; g < 15; ++g)
        groups.push_back(fixture::plainGroup(g, g % 3));  // groups 0, 3, 6 ... are empty
    // 12 of the 15 groups are visible.
    fixture::load(12, groups);
    const exchange::Content c = exchange::Build_Content(exchange::kCodeWord, {});
    EXPECT_EQ(c.subHeaderLength, 208);
    const office::DocxTable t = exchange::Word_Table(c);
    const int total = c.totalRows();
    ASSERT_EQ(t.rows(), 15 + total + 13 + 14);
    const int b = 1 + 15 + total + 2 + 2;
    // The first count row starts with the visible-group count passed to load.
    EXPECT_EQ(t.cell(b + 16, 1).text, QStringLiteral("12"));
    EXPECT_EQ(t.cell(b + 16, 2).text, QStringLiteral("3"));
    for (int i = 0; i < 15; ++i) {
        const auto at = exchange::Count_Cell(i);
        // Group i was loaded with i % 3 parameters, so its count cell must read i % 3 wherever
        // Count_Cell places it.
        EXPECT_EQ(t.cell(b + 16 + at.rowOffset, at.column).text, QString::number(i % 3)) << i;
    }
    EXPECT_EQ(exchange::Count_Cell(2).column, 7);
    EXPECT_EQ(exchange::Count_Cell(3).rowOffset, 1);
    EXPECT_EQ(exchange::Count_Cell(3).column, 1);
    EXPECT_EQ(exchange::Count_Cell(14).rowOffset, 3);
    EXPECT_EQ(exchange::Count_Cell(14).column, 7);
    // An empty group contributes its heading row only: group 1's heading follows group 0's.
    EXPECT_EQ(t.cell(2, 1).text, QStringLiteral("Paramter"));
    EXPECT_EQ(t.cell(3, 1).text, QStringLiteral("Paramter"));
}

TEST_F(WordFileTest, HiddenRowHasNoKeyAndIsNotRead)
{
    // The second parameter carries attr708::kHidden and the value 2.
    fixture::load(1, {{{0, QStringLiteral("A"), {}, 1}, {1, QStringLiteral("H"), {}, 2, 0, 9, 0, attr708::kHidden, 0}}});
    ASSERT_TRUE(Save_Para_to_WordFile(path("h.docx")));
    const XmlTable t(path("h.docx"));
    // The hidden row keeps its value in column 3 but has no key in column 1.
    EXPECT_EQ(t.text(4, 1), "");
    EXPECT_EQ(t.text(4, 3), "2");
    // Only A is read back; the keyless hidden row is skipped.
    EXPECT_EQ(exchange::Read_Word_File(path("h.docx")).rows.size(), 1u);
}

TEST_F(WordFileTest, FailedSaveIsReported)
{
    fixture::load(1, {fixture::plainGroup(0, 2)});
    // Created before the save so it records the error prompt the failure shows.
    ScriptedPrompter prompts;
    // The directory "missing" does not exist inside the temporary directory, so the write fails.
    EXPECT_FALSE(Save_Para_to_WordFile(path("missing/x.docx")));
    EXPECT_TRUE(sErrMsg.get().startsWith("Save Parameter as Word File Failded!\n\n"));
    EXPECT_TRUE(prompts.lastText().startsWith("Save as Word File Error!\n\n"));
}

} // namespace
