/*
 * Turns the rating and motor codes a drive reports into display names. Codes from later firmware
 * are looked up in small code-and-text tables by a linear search. A code with no entry gives a
 * fallback text, and most of those carry the code. The older watt and inertia indexes index the
 * two fixed arrays after a bounds check. Every name is returned as Latin-1 text.
 */
#include "rating_texts.h"

#include <algorithm>
#include <span>

// Trailing blanks in a few names are the drive tables' own and are kept: stored texts and the
// keypad list compare them as they stand.
const std::array<const char*, 13> WattNames = {
    "100 W", "200 W (60mm)", "400 W", "750 W", "1 KW", "2 KW", "3 KW",
    " ", " ", " ", " ", " ", "400W (80mm) "};
// Joined straight after a watt name, so every entry but the first starts with its own blank.
const std::array<const char*, 3> InertiaNames = {" ", " L", " M"};

namespace {

// One table row: a numeric code and the name shown for it.
struct CodeText {
    int code;
    const char* text;
};

// Keyed by J type * 1000 + watt code.
constexpr CodeText kDriveTypes[] = {
    {1000, "50W (F40) - L"},     {1001, "100W (F40) - L"},    {1002, "200W (F60) - L"},
    {1003, "400W (F60) - L"},    {1004, "750W (F80) - L"},    {1005, "1KW (F100) - L"},
    {1006, "1.5KW (F100) - L"},  {1007, "2KW (F100) - L"},    {1008, "3KW (F130) - L"},
    {1009, "4KW (F130) - L"},    {1010, "5KW (F130) - L"},    {1011, "7.5KW (F180) - L "},
    {1103, "400W (F80) - L"},    {1105, "1KW (F130) - L"},    {1107, "2KW (F130) - L"},
    {1110, "5KW (F180) - L"},    {2002, "200W (F80) - M"},    {2003, "500W (F130) - M"},
    {2004, "750W (F100) - M"},   {2005, "1KW (F130) - M"},    {2006, "1.5KW (F130) - M"},
    {2007, "2KW (F180) - M"},    {2008, "3KW (F180) - M"},    {2009, "4KW (F180) - M"},
    {2010, "5KW (F180) - M"},    {2104, "750W (F180) - M"},   {2106, "1.5KW (F180) - M"},
    {2107, "2KW (F220) - M"},    {2108, "3KW (F220) - M"},    {2109, "4KW (F220) - M"},
    {2110, "5KW (F220) - M"},    {3003, "300W (F130) - H"},   {3004, "600W (F130) - H"},
    {3005, "900W (F130) - H"},   {3006, "1.2KW (F180) - H"},  {3007, "2KW (F180) - H"},
    {3008, "3KW (F180) - H"},    {3009, "4.5KW (F180) - H"},  {4011, "7KW (F220) - MH"},
    {4012, "11KW (F220) - MH"},  {4013, "15KW (F220) - MH"},
};

// Keyed by the motor type code alone. The search is linear, so row order doesn't matter, but only
// the first row with a given code is ever found.
constexpr CodeText kMotorTypes[] = {
    {0, "50W (F40) - L"},      {4, "100W (F40) - L"},     {8, "200W (F60) - L"},
    {9, "200W (F80) - M"},     {15, "300W (F130) - H"},   {16, "400W (F60) - L"},
    {21, "500W (F130) - M"},   {27, "600W (F130) - H"},   {28, "750W (F80) - L"},
    {29, "750W (F100) - M"},   {30, "7KW (F220) - MH"},   {39, "900W (F130) - H"},
    {40, "1KW (F100) - L"},    {41, "1KW (F130) - M"},    {44, "1.5KW (F100) - L"},
    {45, "1.5KW (F130) - M"},  {46, "11KW (F220) - MH"},  {47, "1.2KW (F180) - H"},
    {48, "2KW (F100) - L"},    {49, "2KW (F180) - M"},    {51, "2KW (F180) - H"},
    {52, "3KW (F130) - L"},    {53, "3KW (F180) - M"},    {55, "3KW (F180) - H"},
    {56, "4KW (F130) - L"},    {57, "4KW (F180) - M"},    {59, "4.5KW (F180) - H"},
    {60, "5KW (F130) - L"},    {61, "5KW (F180) - M"},    {62, "15KW (F220) - MH"},
    {80, "400W (F80) - L"},    {93, "750W (F180) - M"},   {96, "7.5KW (F180) - L"},
    {104, "1KW (F130) - L"},   {109, "1.5KW (F180) - M"}, {112, "2KW (F130) - L"},
    {113, "2KW (F220) - M"},   {117, "3KW (F220) - M"},   {121, "4KW (F220) - M"},
    {124, "5KW (F180) - L"},   {125, "5KW (F220) - M"},
};

// One short-name table per J type, keyed by watt code alone. Rows above 100 mirror the variants in
// kDriveTypes: 103 here and 1103 there both read 400W.
constexpr CodeText kShortWattL[] = {
    {0, "50W"}, {1, "100W"}, {2, "200W"}, {3, "400W"},  {4, "750W"},   {5, "1KW"},    {6, "1.5KW"},
    {7, "2KW"}, {8, "3KW"},  {9, "4KW"},  {10, "5KW"},  {11, "7.5KW"}, {103, "400W"}, {110, "5KW"},
};
constexpr CodeText kShortWattM[] = {
    {2, "200W"},   {3, "500W"},  {4, "750W"},  {5, "1KW"},      {6, "1.5KW"},
    {7, "2KW"},    {8, "3KW"},   {9, "4KW"},   {10, "5KW"},     {104, "750W"},
    {106, "1.5KW"}, {107, "2KW"}, {108, "3KW"}, {109, "4KW"},   {110, "5KW"},
};
constexpr CodeText kShortWattH[] = {
    {3, "300W"}, {4, "600W"}, {5, "900W"}, {6, "1.2KW"}, {7, "2KW"}, {8, "3KW"}, {9, "4.5KW"},
};
constexpr CodeText kShortWattMH[] = {{11, "7KW"}, {12, "11KW"}, {13, "15KW"}};

// Linear search that returns the first row with the code, or nullptr when none matches or the
// table is empty.
const char* find(std::span<const CodeText> table, long long code)
{
    const auto it = std::find_if(table.begin(), table.end(), [code](const CodeText& e) { return e.code == code; });
    return it == table.end() ? nullptr : it->text;
}

// J types 1 to 4 pick the L, M, H and MH tables. Any other J type gives an empty table, so the
// caller finds nothing.
std::span<const CodeText> shortWattTable(int jType)
{
    switch (jType) {
    case 1: return kShortWattL;
    case 2: return kShortWattM;
    case 3: return kShortWattH;
    case 4: return kShortWattMH;
    default: return {};
    }
}

} // namespace

QString DriveTypeText(int jType, int wattCode)
{
    // Wide arithmetic: a garbage J type from a damaged block must not overflow.
    const long long code = 1000LL * jType + wattCode;
    // J type 2 with watt code 104 gives 2104, "750W (F180) - M". J type 7 with code 3 gives
    // "Unknown Drive Type; Code=7003".
    if (const char* text = find(kDriveTypes, code))
        return QString::fromLatin1(text);
    return QStringLiteral("Unknown Drive Type; Code=") + QString::number(code);
}

QString MotorTypeText(int motorType)
{
    // A missing code such as 5 gives "Unknown Motor Type, (Code=5)".
    if (const char* text = find(kMotorTypes, motorType))
        return QString::fromLatin1(text);
    return QStringLiteral("Unknown Motor Type, (Code=") + QString::number(motorType) + u')';
}

QString WattModelText(std::int16_t wattIndex)
{
    // Negative indexes and indexes of 13 or more fall through to the text below.
    if (wattIndex >= 0 && wattIndex < std::int16_t(WattNames.size()))
        return QString::fromLatin1(WattNames[wattIndex]);
    return QStringLiteral(" Unknown Watt Model");
}

QString InertiaText(std::int16_t inertiaIndex)
{
    if (inertiaIndex >= 0 && inertiaIndex < std::int16_t(InertiaNames.size()))
        return QString::fromLatin1(InertiaNames[inertiaIndex]);
    return QStringLiteral(" Unknown Inertia");
}

QString OldModelText(std::int16_t wattIndex, std::int16_t inertiaIndex)
{
    // No separator is added: (0, 2) gives "100 W M" through the inertia name's own leading blank.
    return WattModelText(wattIndex) + InertiaText(inertiaIndex);
}

QString ShortWattText(int jType, int wattCode)
{
    // (1, 11) gives "7.5KW"; J type 5 has no table and gives "--".
    if (const char* text = find(shortWattTable(jType), wattCode))
        return QString::fromLatin1(text);
    return QStringLiteral("--");
}
