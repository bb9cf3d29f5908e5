#pragma once

#include <QString>

#include "exchange_content.h"
#include "xlsx_writer.h"

// The spreadsheet exchange file (.xlsx, file code 0x6760): one sheet per group named "P<g>-XX",
// then the sheet "Header Information", then the empty sheet a new workbook starts with.

namespace exchange {
inline constexpr std::uint32_t kExcelLabelFill = 0xFFFF99;  // colour index 36, light yellow
QString Group_Sheet_Name(int group);
office::XlsxWriter Excel_Book(const Content& c);
} // namespace exchange

// Writes the workspace as a spreadsheet exchange file. On failure the old file stays, sErrMsg
// holds "Save Parameter as Excel File Failed!" and the reason, the user is told, and the result
// is false.
bool Save_Para_to_ExcelFile(const QString& fileName, const ParaCaptionLookup& caption = {});
