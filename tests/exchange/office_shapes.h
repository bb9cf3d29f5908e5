#pragma once

#include <QByteArray>
#include <map>
#include <string>

// Packages of few kilobytes that inflate to many XML nodes, cells or strings, for the hostile
// office tests and the exchange files benchmark. Each gives the parts of a package (name to content)
// for zip_peek::write.
namespace office_shapes {

using Parts = std::map<std::string, QByteArray>;

// A document whose body is the given XML.
Parts document(const QByteArray& body);

// One table of one row of `cells` empty cells.
Parts wideRow(int cells);
// `rows` empty rows in one table.
Parts longTable(int rows);
// `count` empty paragraphs.
Parts emptyParagraphs(int count);
// `count` empty tables.
Parts emptyTables(int count);

// A workbook of one sheet with the given rows (sheetData content) and shared strings (sst content).
Parts workbook(const QByteArray& rows, const QByteArray& strings = {});
// `count` empty shared strings and a sheet that names none of them.
Parts emptySharedStrings(int count);
// A workbook that names `sheets` sheets but holds none of their parts.
Parts manySheets(int sheets);

} // namespace office_shapes
