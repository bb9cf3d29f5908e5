/*
 * Holds the wizard's program-wide tables and the plain functions that check and encode its
 * entries. InitWizardTables resets the forty entries and builds the input and output function
 * lists from the row tables below. The entries' codes stay empty until AssignWizardCodes copies
 * them from kWizardCodes. ParseWizardCode splits a code into group and number, which WizardAddress
 * packs into a register, and the Encode and Decode pairs split composite values into decimal
 * digits.
 */
#include "wizard_tables.h"

// AssignWizardCodes copies by position, so index k must be the WizardEntry value of the same
// parameter; for example, index 16 is P1-00, matching kEnP100.
const std::array<const char*, kWizardEntries> kWizardCodes = {
    "P1-01",                                                // 0 mode and direction
    "P2-10", "P2-11", "P2-12", "P2-13", "P2-14", "P2-15",   // 1-6 DI1-DI6
    "P2-18", "P2-19", "P2-20",                              // 7-9 DO1-DO3
    "P1-46", "P1-52", "P1-53", "P1-42", "P1-43", "P1-03",   // 10-15
    "P1-00", "P1-44", "P1-45", "P1-15", "P1-08", "P1-55",   // 16-21
    "P1-54", "P2-35", "P1-02",                              // 22-24
    "P1-09", "P1-10", "P1-11", "P1-12", "P1-13", "P1-14",   // 25-30
    "P1-40", "P1-06", "P1-34", "P1-35", "P1-36", "P2-34",   // 31-36
    "P1-39", "P1-41", "P1-07",                              // 37-39
};

// FunctionOffered tests each mode's p, s and t flags; Sz and Tz carry the same flags as S and T,
// so they offer the same functions.
const std::array<WizardMode, kModeCount> kWizardModes = {{
    {"P：", kModeP, true, false, false},
    {"S：", kModeS, false, true, false},
    {"T：", kModeT, false, false, true},
    {"P/S：", kModePS, true, true, false},
    {"P/T：", kModePT, true, false, true},
    {"S/T：", kModeST, false, true, true},
    {"Sz：", kModeSz, false, true, false},
    {"Tz：", kModeTz, false, false, true},
}};

WizardTable WizardParas;
std::vector<CDIOFunctions> DIFunctions;
std::vector<CDIOFunctions> DOFunctions;
std::uint16_t CtlModeCode = 0;
std::uint16_t PulseCmdCode = kNoPulseCode;
bool bModeP = false, bModeS = false, bModeT = false;
bool bTwoGears = false;
bool bBrakeOut = false;
std::int16_t nDriveP101 = 0;
std::int32_t nLoadTicks = 0;
std::int32_t nWizardLang = 0;

namespace {

struct FunctionRow {
    const char* name;
    std::uint16_t mask;
};

// Rows without a name are codes the drive does not use; mask 0 keeps them out of every list.
constexpr FunctionRow kDiRows[] = {
    {"NA", 7},     {"SON", 7},    {"ARST", 7},   {"GAIN", 7},   {"CCLR", 4},     {"ZCLAMP", 2},
    {"CMDINV", 2}, {"PINHIBIT", 4}, {"", 0},     {"TRQLM", 6},  {"SPDLM", 1},    {"GDIV0", 4},
    {"", 0},       {"", 0},       {"SPD0", 3},   {"SPD1", 3},   {"TCM0", 7},     {"TCM1", 7},
    {"S_P", 6},    {"S_T", 3},    {"T_P", 5},    {"EMGS", 7},   {"CWL", 7},      {"CCWL", 7},
    {"", 0},       {"TLLM", 6},   {"TRLM", 6},
};
constexpr FunctionRow kDoRows[] = {
    {"NA", 7}, {"SRDY", 7}, {"SON", 7}, {"ZSPD", 7}, {"TSPD", 2},
    {"TOPS", 4}, {"TQL", 6}, {"ALRM", 7}, {"BRKR", 7},
};

// Unnamed rows are kept so that each function's code equals its row index; for example, GDIV0 sits
// at index 11, matching kFunctionGdiv0.
template <std::size_t N>
std::vector<CDIOFunctions> buildTable(const FunctionRow (&rows)[N])
{
    std::vector<CDIOFunctions> out;
    out.reserve(N);
    for (std::size_t i = 0; i < N; ++i)
        out.emplace_back(QString::fromUtf8(rows[i].name), std::uint16_t(i), rows[i].mask);
    return out;
}

} // namespace

void InitWizardTables()
{
    WizardParas = WizardTable{};
    DIFunctions = buildTable(kDiRows);
    DOFunctions = buildTable(kDoRows);
}

void FreeWizardTables()
{
    DOFunctions.clear();
    DIFunctions.clear();
    WizardParas = WizardTable{};
}

void AssignWizardCodes(WizardTable& table)
{
    for (int k = 0; k < kWizardEntries; ++k)
        table[std::size_t(k)].Code = QString::fromLatin1(kWizardCodes[std::size_t(k)]);
}

std::optional<int> ModeIndexOfCode(int code)
{
    for (int i = 0; i < kModeCount; ++i)
        if (kWizardModes[std::size_t(i)].code == code)
            return i;
    return std::nullopt;
}

// A mask bit counts only when the mode has that kind of command: TRQLM's mask 6 is offered in
// speed mode (6 & 2) but not in torque-only mode (6 & 1 is 0).
bool FunctionOffered(std::uint16_t mask, bool p, bool s, bool t)
{
    return ((mask & kMaskPosition) && p) || ((mask & kMaskSpeed) && s) || ((mask & kMaskTorque) && t);
}

std::vector<const CDIOFunctions*> OfferedFunctions(const std::vector<CDIOFunctions>& table, bool p,
                                                  bool s, bool t)
{
    std::vector<const CDIOFunctions*> out;
    for (const auto& f : table)
        if (!f.Name.isEmpty() && FunctionOffered(f.Mode, p, s, t))
            out.push_back(&f);
    return out;
}

// For "P1-01" the dash is at 2, so the group is the text between the first character and the dash
// (1) and the number is everything after it ("01", read as 1); the first character is never
// checked.
std::optional<ParaIndex> ParseWizardCode(const QString& code)
{
    const int dash = code.indexOf('-');
    if (code.size() < 3 || dash < 2 || dash == code.size() - 1)
        return std::nullopt;
    bool okGroup = false, okNumber = false;
    const int group = code.mid(1, dash - 1).toInt(&okGroup);
    const int number = code.mid(dash + 1).toInt(&okNumber);
    if (!okGroup || !okNumber || group < 0 || group > 14 || number < 0 || number > 255)
        return std::nullopt;
    return ParaIndex{group, number};
}

// "P1-01" gives (1 << 8) + 1 = 257.
std::optional<std::uint16_t> WizardAddress(const QString& code)
{
    const auto idx = ParseWizardCode(code);
    if (!idx)
        return std::nullopt;
    return std::uint16_t((idx->group << 8) + idx->number);
}

// The hundreds digit marks contact A: function 17 gives 117 with it and 17 without it, while
// function 0 gives 0 either way.
std::uint16_t EncodeDio(int functionCode, bool contactA)
{
    if (functionCode == 0)
        return 0;
    return std::uint16_t(100 * (contactA ? 1 : 0) + functionCode);
}

DioValue DecodeDio(std::int32_t value)
{
    return {value / 100 == 1, value % 100};
}

std::uint16_t EncodeP101(std::uint16_t modeCode, bool clockwise)
{
    return std::uint16_t(modeCode + (clockwise ? 100 : 0));
}

P101Value DecodeP101(std::int32_t value)
{
    return {value / 100 == 1, value % 100};
}

// The filter flag is the tens digit: pulse code 1203 with the filter on gives 1213, and DecodeP100
// reads 1213 back as 1203 and true.
std::optional<std::uint16_t> EncodeP100(std::uint16_t pulseCode, bool filterOn)
{
    if (pulseCode == kNoPulseCode)
        return std::nullopt;
    return std::uint16_t(pulseCode + (filterOn ? 10 : 0));
}

P100Value DecodeP100(std::int32_t value)
{
    return {std::uint16_t((value / 100) * 100 + value % 10), (value % 100) / 10 != 0};
}

// The tens digit gives the torque limit and the units digit the speed limit, so 10 gives true and
// false; only values 10 to 19 count as a tens digit of 1.
P102Value DecodeP102(std::int32_t value)
{
    return {value / 10 == 1, value % 10 == 1};
}

// For "[17]：TCM1" the bracket closes at 3, leaving "17" between; a missing ']' or one at the start
// gives nullopt.
std::optional<int> ListItemCode(const QString& itemText)
{
    const int close = itemText.indexOf(']');
    if (close < 1)
        return std::nullopt;
    bool ok = false;
    const int code = itemText.mid(1, close - 1).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return code;
}
