/*
 * Builds the parts of small packages in memory, as a map from part name to XML, in which one
 * element is repeated many times through QByteArray::repeated. document wraps any body in a Word
 * document part. book writes the relationships part, the workbook part, the sheet parts and an
 * optional shared-strings part, in the form a workbook reader follows. Each shape builder only
 * chooses the sheet rows, the strings, or one attribute to replace afterwards.
 */
#include "office_shapes.h"

#include <algorithm>

namespace office_shapes {

namespace {

const char kWordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char kSheetNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Relationship rId<k> to the sheet part worksheets/s<k>.xml, with the target relative to xl/.
QByteArray sheetRel(int k)
{
    return "<Relationship Id=\"rId" + QByteArray::number(k) + "\" Type=\"" + kRelNs + "/worksheet\" Target=\"worksheets/s"
        + QByteArray::number(k) + ".xml\"/>";
}

QByteArray sheetXml(const QByteArray& rows)
{
    return QByteArray("<worksheet xmlns=\"") + kSheetNs + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// A workbook of `sheets` sheets; with `parts` false it names them but holds none of their parts.
Parts book(int sheets, const QByteArray& rows, const QByteArray& strings, bool parts = true)
{
    // The relationships are gathered into one part and the sheet entries into another. Each sheet
    // k gets the same k in its rId and in its part name.
    QByteArray rels = "<Relationships>";
    QByteArray list;
    Parts out;
    for (int k = 1; k <= sheets; ++k) {
        rels += sheetRel(k);
        // Sheets are named P0-XX, P1-XX and so on. Only sheet 1 gets the given rows; the others
        // get an empty sheetData.
        list += "<sheet name=\"P" + QByteArray::number(k - 1) + "-XX\" r:id=\"rId" + QByteArray::number(k) + "\"/>";
        if (parts)
            out["xl/worksheets/s" + std::to_string(k) + ".xml"] = sheetXml(k == 1 ? rows : QByteArray());
    }
    // A default QByteArray is null, so callers that pass {} get no shared-strings part and no
    // relationship to one.
    if (!strings.isNull()) {
        rels += QByteArray("<Relationship Id=\"rIdS\" Type=\"") + kRelNs + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        out["xl/sharedStrings.xml"] = QByteArray("<sst xmlns=\"") + kSheetNs + "\">" + strings + "</sst>";
    }
    out["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    out["xl/workbook.xml"] =
        QByteArray("<workbook xmlns=\"") + kSheetNs + "\" xmlns:r=\"" + kRelNs + "\"><sheets>" + list + "</sheets></workbook>";
    return out;
}

} // namespace

// The only part the document shapes hold is word/document.xml, with the w prefix bound to the
// word-processing namespace.
Parts document(const QByteArray& body)
{
    return {{"word/document.xml", QByteArray("<w:document xmlns:w=\"") + kWordNs + "\"><w:body>" + body + "</w:body></w:document>"}};
}

Parts wideRow(int cells)
{
    return document("<w:tbl><w:tr>" + QByteArray("<w:tc/>").repeated(cells) + "</w:tr></w:tbl>");
}

Parts longTable(int rows)
{
    return document("<w:tbl>" + QByteArray("<w:tr/>").repeated(rows) + "</w:tbl>");
}

Parts emptyParagraphs(int count)
{
    return document(QByteArray("<w:p/>").repeated(count));
}

Parts emptyTables(int count)
{
    return document(QByteArray("<w:tbl/>").repeated(count));
}

Parts workbook(const QByteArray& rows, const QByteArray& strings)
{
    return book(1, rows, strings);
}

Parts emptySharedStrings(int count)
{
    return book(1, QByteArray(), QByteArray("<si/>").repeated(count));
}

// With parts set to false, each of the sheets has a name and a relationship, but no sheet XML.
Parts manySheets(int sheets)
{
    return book(sheets, QByteArray(), QByteArray(), false);
}

Parts longText(LongText where, int length)
{
    // The long text is `length` copies of 'A'. Each case below puts it in one place only.
    const QByteArray text(length, 'A');
    switch (where) {
    case LongText::RowNumber:
        return book(1, "<row r=\"" + text + "\"/>", {});
    case LongText::CellReference:
        return book(1, "<row r=\"2\"><c r=\"" + text + "\"><v>1</v></c></row>", {});
    case LongText::SharedStringIndex:
        // The index is made of '9's so that it stays all digits, while the table holds a single
        // string at index 0.
        return book(1, "<row r=\"2\"><c t=\"s\"><v>" + QByteArray(length, '9') + "</v></c></row>", "<si><t>x</t></si>");
    case LongText::SheetName: {
        Parts parts = book(1, {}, {});
        // The search text is exactly the entry that book writes for sheet 1. The new r:id, rId9,
        // matches no relationship, so the sheet's part cannot be found.
        parts["xl/workbook.xml"].replace("<sheet name=\"P0-XX\" r:id=\"rId1\"/>",
                                         "<sheet name=\"" + text + "\" r:id=\"rId9\"/>");
        return parts;
    }
    case LongText::PartTarget: {
        Parts parts = book(1, {}, {});
        // The sheet's target becomes the long text. The s1.xml part stays in the package with
        // nothing pointing to it.
        parts["xl/_rels/workbook.xml.rels"].replace("Target=\"worksheets/s1.xml\"", "Target=\"" + text + "\"");
        return parts;
    }
    }
    // Reached only for a value outside the enum.
    return {};
}

Parts booleanCells(int cells)
{
    // Cells have no r attribute, so their columns come from their order. For example, 40000 cells
    // give rows of 16384, 16384 and 7232.
    constexpr int kRow = 16384;
    QByteArray rows;
    for (int left = cells; left > 0; left -= kRow)
        rows += "<row>" + QByteArray("<c t=\"b\"/>").repeated(std::min(left, kRow)) + "</row>";
    return book(1, rows, {});
}

} // namespace office_shapes
