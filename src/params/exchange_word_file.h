#pragma once

#include <QString>

#include "docx_writer.h"
#include "exchange_content.h"

// The word-processor exchange file (.docx, file code 0x6750): one table of eight columns with a
// title row, a heading row and the parameter rows of every group, then the header block.

namespace exchange {
inline constexpr std::uint32_t kWordShading = 0xE0E0E0;  // light grey
inline constexpr std::uint32_t kWordNoteColor = 0xFF0B0B;  // red
// Rows of the table: G + T + L / 16 + 14.
int Word_Table_Rows(const Content& c);
office::DocxTable Word_Table(const Content& c);
} // namespace exchange

// Writes the workspace as a word-processor exchange file. On failure the old file stays, sErrMsg
// holds "Save Parameter as Word File Failded!" and the reason, the user is told, and the result
// is false.
bool Save_Para_to_WordFile(const QString& fileName, const ParaCaptionLookup& caption = {});
