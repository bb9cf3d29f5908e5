#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "para_grid_text.h"

// What the three exchange files (text, word processor, spreadsheet) carry, built once from the
// workspace: the header values, the notes, the eight column labels and the row texts of every
// loaded group.

namespace exchange {

inline constexpr int kCodeText = 26432;   // 0x6740
inline constexpr int kCodeWord = 26448;   // 0x6750
inline constexpr int kCodeExcel = 26464;  // 0x6760
inline constexpr int kFormatVersion = 4097;        // 0x1001
inline constexpr std::uint32_t kDeviceId = 196610; // 0x00030002

inline constexpr char kHeaderSheet[] = "Header Information";
inline constexpr char kTitle[] = "Torvel-B Parameter";

// Place of the count of group i within the header block: rows after the row of V and H, and the
// column counted from 1. Groups 0-2 share the row of V and H; later groups go four to a row in
// the odd columns.
struct CountCell {
    int rowOffset;
    int column;
};
constexpr CountCell Count_Cell(int i) { return {(i + 1) / 4, (2 * i + 3) % 8}; }

struct Content {
    int fileCode = 0;
    std::int16_t visible = 0;  // V
    std::int16_t hidden = 0;   // H
    int subHeaderLength = 0;   // L
    std::vector<int> caps;     // C[g] for every loaded group
    std::array<QString, 8> labels;
    std::vector<std::vector<ParaRowTexts>> groups;
    int totalRows() const;     // T
};

// The workspace as exchange content; `caption` names the parameters.
Content Build_Content(int fileCode, const ParaCaptionLookup& caption);

// The "area" note of the text file and the "sheet" note of the other two.
QString Area_Note();
QString Sheet_Note();

} // namespace exchange
