/*
 * Turns the exchange content into a spreadsheet workbook and saves it. Each group gets its own
 * sheet: a shaded label row, then one row per parameter across eight columns. After the group
 * sheets comes the header sheet, which holds the file code, format version, device id, sub-header
 * length, the visible and hidden counts and each entry of caps. A plain "Sheet1" is added last.
 * Save_Para_to_ExcelFile builds the content with kCodeExcel, saves the workbook, and on failure
 * sets sErrMsg and informs the user.
 */
#include "exchange_excel_file.h"

#include "link_globals.h"
#include "prompter.h"
#include "text_services.h"

namespace exchange {

namespace {

// Every value goes in as text, as the grid shows it; an empty text leaves the cell empty.
void put(office::XlsxWriter& book, int sheet, int row, int col, const QString& text,
         office::XlsxWriter::StyleId style = office::XlsxWriter::kDefaultStyle)
{
    // Label cells pass their style even when empty, so the shaded heading row stays unbroken; an
    // empty plain cell is not written at all.
    if (!text.isEmpty() || style != office::XlsxWriter::kDefaultStyle)
        book.setText(sheet, row, col, text, style);
}

void putHeaderSheet(office::XlsxWriter& book, int s, const Content& c)
{
    put(book, s, 1, 9, Sheet_Note());
    put(book, s, 2, 9, GetFormMsg(QStringLiteral("ParaList_F"), 188, Sheet_Note()));
    // Row 1, columns 1 to 4, follows the same order as the text file's header values line.
    const long long row1[4] = {c.fileCode, kFormatVersion, kDeviceId, 0};
    for (int col = 1; col <= 4; ++col)
        put(book, s, 1, col, QString::number(row1[col - 1]));
    put(book, s, 9, 1, QStringLiteral("0"));
    put(book, s, 9, 2, QString::number(c.subHeaderLength));
    put(book, s, 17, 1, QString::number(c.visible));
    put(book, s, 17, 2, QString::number(c.hidden));
    // Row 17 opens with the visible and hidden counts in columns 1 and 2; caps entry i goes to row
    // 17 plus the row offset Count_Cell(i) gives, in its column.
    for (std::size_t i = 0; i < c.caps.size(); ++i) {
        const CountCell at = Count_Cell(static_cast<int>(i));
        put(book, s, 17 + at.rowOffset, at.column, QString::number(c.caps[i]));
    }
}

} // namespace

// For example, group 3 gives "P3-XX", the name form Read_Excel_File accepts as a group sheet.
QString Group_Sheet_Name(int group) { return QStringLiteral("P%1-XX").arg(group); }

office::XlsxWriter Excel_Book(const Content& c)
{
    office::XlsxWriter book;
    const auto label = book.addStyle({true, kExcelLabelFill});
    static constexpr double kWidths[8] = {10, 8, 8, 8, 8, 8, 8, 50};
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
        // Sheets are added in group order, so group index g names sheet "P<g>-XX".
        const int s = book.addSheet(Group_Sheet_Name(static_cast<int>(g)));
        for (int col = 1; col <= 8; ++col) {
            put(book, s, 1, col, c.labels[static_cast<std::size_t>(col - 1)], label);
            book.setColumnWidth(s, col, kWidths[col - 1]);
        }
        const auto& rows = c.groups[g];
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int col = 1; col <= 8; ++col)
                put(book, s, static_cast<int>(r) + 2, col, rows[r][static_cast<std::size_t>(col - 1)]);
    }
    // The header sheet must follow every group sheet, because Read_Excel_File stops looking for
    // group sheets when it reaches it.
    putHeaderSheet(book, book.addSheet(QString::fromLatin1(kHeaderSheet)), c);
    // A new workbook of the spreadsheet program brings one empty sheet of its own.
    book.addSheet(QStringLiteral("Sheet1"));
    return book;
}

} // namespace exchange

bool Save_Para_to_ExcelFile(const QString& fileName, const ParaCaptionLookup& caption)
{
    QString reason;
    if (exchange::Excel_Book(exchange::Build_Content(exchange::kCodeExcel, caption)).save(fileName, &reason))
        return true;
    sErrMsg = GetFormMsg(QStringLiteral("ParaList_F"), 360, QStringLiteral("Save Parameter as Excel File Failed!")) + "\n\n" + reason;
    prompter().inform(nullptr, GetFormMsg(QStringLiteral("ParaList_F"), 361, QStringLiteral("Save as Execel File Error!")) + "\n\n" + reason);
    return false;
}
