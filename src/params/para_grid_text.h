#pragma once

#include <QString>
#include <array>
#include <functional>

#include "para_info.h"

// The texts of one parameter as the editor's group grid shows them; the exchange files and the
// printout take the same texts, so a saved file reads like the screen.

// Name of parameter Pg-nn in the current language; empty when it has none. Where none is given,
// the caption file's name (GetParaCaption) is taken.
using ParaCaptionLookup = std::function<QString(int group, int number)>;
QString Para_Caption(const ParaCaptionLookup& caption, int group, int number);

// Key, code, value, unit, minimum, maximum, default and description: grid columns 0, 5, 6, 8, 10,
// 11, 12 and 13.
using ParaRowTexts = std::array<QString, 8>;
enum ParaRowField : int { kFieldKey, kFieldCode, kFieldValue, kFieldUnit, kFieldMin, kFieldMax, kFieldDef, kFieldDesc };

// "P%d - %02d" of group and number.
QString Para_Key_Text(int group, int number);

// The value cell: with d decimal places the value divided by 10^d in its shortest form (at most
// 15 significant digits, "." as separator, no separator for a whole result); otherwise
// Get_ValStr.
QString Para_Value_Text(const CParaInfo& record);

// The row of a record. A hidden parameter's row shows nothing but its value.
ParaRowTexts Para_Grid_Row(const CParaInfo& record, const ParaCaptionLookup& caption);

// The grid headings of columns 5, 6, 8, 10, 11, 12 and 13 (editor messages 13 to 19).
std::array<QString, 7> Para_Grid_Headings();
