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

// Where a workbook holds a text of one letter repeated: a row number, a cell reference, a sheet
// name (of a sheet whose part is missing), the target of a sheet's relationship, or a shared-string
// index. Each is refused, and the reason quotes the text.
enum class LongText { RowNumber, CellReference, SheetName, PartTarget, SharedStringIndex };
Parts longText(LongText where, int length);
// `cells` boolean cells, rows of 16,384 (the widest a sheet has): a few bytes each.
Parts booleanCells(int cells);

} // namespace office_shapes
