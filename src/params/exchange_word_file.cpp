/*
 * Lays out the exchange content as one eight-column document table and saves it. Row 1 holds the
 * title in column 4. Each group then adds a shaded label row followed by its parameter rows. Two
 * empty rows follow, then the header block: a shaded label row with the values below it at row
 * offsets 0, 8 and 16. Word_Table_Rows sizes the table before any cell is filled.
 * Save_Para_to_WordFile sets up the document, catches exceptions from building or saving, and
 * reports any failure through sErrMsg and the prompter.
 */
#include "exchange_word_file.h"

#include "link_globals.h"
#include "prompter.h"
#include "text_services.h"

namespace exchange {

namespace {

void shadeTitle(office::DocxCell& cell, const QString& text)
{
    cell.shading = kWordShading;
    cell.bold = true;
    cell.centered = true;
    cell.text = text;
}

void putHeaderBlock(office::DocxTable& t, const Content& c, int labelRow)
{
    // Read_Word_File finds this cell by its text and reads the first three cells of the next row
    // as file code, format version and device id.
    shadeTitle(t.cell(labelRow, 1), QString::fromLatin1(kHeaderSheet));
    shadeTitle(t.cell(labelRow, 4), QString::fromLatin1(kTitle));
    for (int col : {2, 3, 5, 6, 7})
        t.cell(labelRow, col).shading = kWordShading;
    office::DocxCell& note = t.cell(labelRow, 8);
    note.shading = kWordShading;
    note.bold = true;
    note.color = kWordNoteColor;
    note.text = Sheet_Note() + '\n' + GetFormMsg(QStringLiteral("ParaList_F"), 189, QString());

    // Rows b, b + 8 and b + 16 carry the same values as spreadsheet rows 1, 9 and 17.
    const int b = labelRow + 1;
    const long long row0[4] = {c.fileCode, kFormatVersion, kDeviceId, 0};
    for (int col = 1; col <= 4; ++col)
        t.cell(b, col).text = QString::number(row0[col - 1]);
    t.cell(b + 8, 1).text = QStringLiteral("0");
    t.cell(b + 8, 2).text = QString::number(c.subHeaderLength);
    t.cell(b + 16, 1).text = QString::number(c.visible);
    t.cell(b + 16, 2).text = QString::number(c.hidden);
    for (std::size_t i = 0; i < c.caps.size(); ++i) {
        const CountCell at = Count_Cell(static_cast<int>(i));
        t.cell(b + 16 + at.rowOffset, at.column).text = QString::number(c.caps[i]);
    }
}

} // namespace

int Word_Table_Rows(const Content& c)
{
    return static_cast<int>(c.caps.size()) + c.totalRows() + c.subHeaderLength / 16 + 14;
}

office::DocxTable Word_Table(const Content& c)
{
    // The table size is fixed here, so Word_Table_Rows has to reach the last row putHeaderBlock
    // writes.
    office::DocxTable t(Word_Table_Rows(c), 8);
    static constexpr double kWidths[8] = {50, 40, 40, 40, 40, 40, 40, 200};
    for (int col = 1; col <= 8; ++col)
        t.setColumnWidth(col, kWidths[col - 1]);
    t.cell(1, 4).text = QString::fromLatin1(kTitle);
    // row tracks the last row filled, starting at the title row.
    int row = 1;
    for (const auto& group : c.groups) {
        ++row;
        for (int col = 1; col <= 8; ++col)
            shadeTitle(t.cell(row, col), c.labels[static_cast<std::size_t>(col - 1)]);
        for (const ParaRowTexts& texts : group) {
            ++row;
            for (int col = 1; col <= 8; ++col)
                t.cell(row, col).text = texts[static_cast<std::size_t>(col - 1)];
        }
    }
    // For example, one group of 2 rows fills rows 1 to 4; the header label row is then row 7 and
    // its values start at row 8.
    putHeaderBlock(t, c, row + 3);
    return t;
}

} // namespace exchange

bool Save_Para_to_WordFile(const QString& fileName, const ParaCaptionLookup& caption)
{
    QString reason;
    // If building the table or saving throws, the exception text becomes the reason and takes the
    // same reporting path as a failed save.
    try {
        office::DocxWriter doc;
        doc.setFontSize(10);
        doc.setMargins(60, 60, 50, 50);
        doc.addTable(exchange::Word_Table(exchange::Build_Content(exchange::kCodeWord, caption)));
        if (doc.save(fileName, &reason))
            return true;
    } catch (const std::exception& e) {
        reason = QString::fromStdString(e.what());
    }
    sErrMsg = GetFormMsg(QStringLiteral("ParaList_F"), 364, QStringLiteral("Save Parameter as Word File Failded!")) + "\n\n" + reason;
    prompter().inform(nullptr, GetFormMsg(QStringLiteral("ParaList_F"), 365, QStringLiteral("Save as Word File Error!")) + "\n\n" + reason);
    return false;
}
