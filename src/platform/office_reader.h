#pragma once

#include <QString>
#include <map>
#include <optional>
#include <vector>

namespace office {

// What a file holds, told by its first bytes rather than by its name.
enum class FileKind {
    Zip,         // a ZIP package: .xlsx or .docx
    OldBinary,   // an OLE compound file: the old binary .xls or .doc
    Other,
    Unreadable,  // missing, cannot be read, or no regular file
};
FileKind sniffFile(const QString& path);

// One worksheet. Cells are kept as the texts the spreadsheet program shows: strings as they are,
// numbers printed "%.15g". Rows and columns are counted from 1.
struct XlsxSheet {
    QString name;
    std::map<int, std::map<int, QString>> rows;
    // Empty when the cell or its row is missing.
    QString cell(int row, int column) const;
    // Last row that holds a cell; 0 for an empty sheet.
    int lastRow() const { return rows.empty() ? 0 : rows.rbegin()->first; }
};

struct XlsxBook {
    std::vector<XlsxSheet> sheets;  // in workbook order
    // The first sheet whose name, trimmed, matches without regard to case; nullptr if none.
    const XlsxSheet* sheet(const QString& name) const;
};

// One table of a document: rows of cell texts, as the word processor counts them also when content
// controls wrap rows or cells. Paragraphs of a cell are joined with "\r", a line break inside a
// paragraph reads "\n" and a tab "\t". A cell that continues a vertical merge reads the text of the
// merge's first cell. Rows and columns are counted from 1.
struct DocxTableText {
    std::vector<std::vector<QString>> rows;
    int rowCount() const { return static_cast<int>(rows.size()); }
    // Empty when the row or the cell does not exist.
    QString cell(int row, int column) const;
};

struct DocxText {
    std::vector<QString> paragraphs;      // paragraphs of the body outside tables
    std::vector<DocxTableText> tables;    // top-level tables in document order, content controls looked through
};

// Result of a read: the content, or the reason it could not be read. `unsupported` is set when
// the file is an old binary office file.
template <typename T>
struct ReadResult {
    std::optional<T> content;
    QString error;
    bool unsupported = false;
    explicit operator bool() const { return content.has_value(); }
};

ReadResult<XlsxBook> readXlsx(const QString& path);
ReadResult<DocxText> readDocx(const QString& path);

} // namespace office
