#include "office_shapes.h"

namespace office_shapes {

namespace {

const char kWordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char kSheetNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

QByteArray sheetRel(int k)
{
    return "<Relationship Id=\"rId" + QByteArray::number(k) + "\" Type=\"" + kRelNs + "/worksheet\" Target=\"worksheets/s"
        + QByteArray::number(k) + ".xml\"/>";
}

QByteArray sheetXml(const QByteArray& rows)
{
    return QByteArray("<worksheet xmlns=\"") + kSheetNs + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

Parts book(int sheets, const QByteArray& rows, const QByteArray& strings)
{
    QByteArray rels = "<Relationships>";
    QByteArray list;
    Parts parts;
    for (int k = 1; k <= sheets; ++k) {
        rels += sheetRel(k);
        list += "<sheet name=\"P" + QByteArray::number(k - 1) + "-XX\" r:id=\"rId" + QByteArray::number(k) + "\"/>";
        parts["xl/worksheets/s" + std::to_string(k) + ".xml"] = sheetXml(k == 1 ? rows : QByteArray());
    }
    if (!strings.isNull()) {
        rels += QByteArray("<Relationship Id=\"rIdS\" Type=\"") + kRelNs + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
        parts["xl/sharedStrings.xml"] = QByteArray("<sst xmlns=\"") + kSheetNs + "\">" + strings + "</sst>";
    }
    parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
    parts["xl/workbook.xml"] =
        QByteArray("<workbook xmlns=\"") + kSheetNs + "\" xmlns:r=\"" + kRelNs + "\"><sheets>" + list + "</sheets></workbook>";
    return parts;
}

} // namespace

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

Parts manySheets(int sheets)
{
    return book(sheets, QByteArray(), QByteArray());
}

} // namespace office_shapes
