#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <vector>

#include "scope_file.h"

namespace office {
class XlsxWriter;
}

constexpr std::uint16_t kScpExcelFileCode = 0x6660;
constexpr int kScpTextColumn = 30;

// The text export: the two names, then one line of raw samples per pair, each in a field of 30
// characters (a longer one widens its field), lines ended by CR LF. Each channel is read by its
// own count; a channel shorter than the other leaves its field blank.
QByteArray ScopeTextExport(const ScpRecording& r);

// The header sheet's cells in row order, then column order.
struct ScopeWorkbookCell {
    int row, column;
    QString text;
};
std::vector<ScopeWorkbookCell> ScopeWorkbookHeader(const ScpRecording& r);
// The text of one sample cell: "0x%04X" of the sample widened to 32 bits.
QString ScopeWorkbookSample(std::int16_t sample);

// Writes the workbook export straight to `path` (through a temporary file), a row at a time in the
// spreadsheet library's constant-memory mode, so a long recording needs no copy of its cells.
bool WriteScopeWorkbook(const QString& path, const ScpRecording& r, QString* error);

// Fills the three sheets of the workbook export: the file's header fields as hexadecimal texts and
// each channel's samples sixteen to a row.
void FillScopeWorkbook(office::XlsxWriter& book, const ScpRecording& r);

// Writes a plot's picture as a Windows bitmap to `path` (through a temporary file beside it).
bool WritePlotBitmap(const QString& path, const QImage& picture, QString* error);
