#pragma once

#include <QByteArray>
#include <QString>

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

// Fills the three sheets of the workbook export: the file's header fields as hexadecimal texts and
// each channel's samples sixteen to a row.
void FillScopeWorkbook(office::XlsxWriter& book, const ScpRecording& r);
