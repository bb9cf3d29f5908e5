#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The setup wizard's program-wide tables: forty parameter entries, the digital input and output
// functions and the control modes, with the decimal encodings of the composite parameters. Plain
// data and plain functions, so the checks and encodings work without a window. The tables outlive
// every wizard window: values, statuses and the chosen mode survive closing and reopening it.

// Outcome of the last check run of an entry.
enum WizardStatus : std::int16_t {
    kStatusNotInRun = -1,
    kStatusOk = 0,
    kStatusEmpty = 1,
    kStatusNotInteger = 2,
    kStatusOutOfRange = 3,
    kStatusNotOffered = 4,  // a slot's drive function is not offered by the chosen mode
};

struct ParVals {
    std::int32_t Val = 0;      // only the low 16 bits are written or stored
    std::int32_t MaxV = 0;
    std::int32_t MinV = 0;
    std::int16_t orgVal = 0;   // the workspace's value when values were shown
    std::int16_t Status = 0;
    QString Code;              // "P1-01"
};

inline constexpr int kWizardEntries = 40;
using WizardTable = std::array<ParVals, kWizardEntries>;

// Entry indices by parameter.
enum WizardEntry : int {
    kEnP101 = 0,
    kEnDI1 = 1,   // slots 1-6: P2-10 .. P2-15
    kEnDO1 = 7,   // slots 7-9: P2-18 .. P2-20
    kEnP146 = 10,
    kEnP152 = 11,
    kEnP153 = 12,
    kEnP142 = 13,
    kEnP143 = 14,
    kEnP103 = 15,
    kEnP100 = 16,
    kEnP144 = 17,
    kEnP145 = 18,
    kEnP115 = 19,
    kEnP108 = 20,
    kEnP155 = 21,
    kEnP154 = 22,
    kEnP235 = 23,
    kEnP102 = 24,
    kEnP109 = 25,  // P1-09 .. P1-11
    kEnP112 = 28,  // P1-12 .. P1-14
    kEnP140 = 31,
    kEnP106 = 32,
    kEnP134 = 33,
    kEnP135 = 34,
    kEnP136 = 35,
    kEnP234 = 36,
    kEnP139 = 37,
    kEnP141 = 38,
    kEnP107 = 39,
};
inline constexpr int kFirstSlot = 1;
inline constexpr int kLastSlot = 9;
inline constexpr int kLastDiSlot = 6;

// The parameter code of each entry, in table order.
extern const std::array<const char*, kWizardEntries> kWizardCodes;

// One digital input or output function; its code is its index in its table.
struct CDIOFunctions {
    CDIOFunctions(QString name, std::uint16_t code, std::uint16_t mode)
        : Name(std::move(name)), Code(code), Mode(mode) {}
    QString Get_Name() const { return Name; }
    std::uint16_t Get_Code() const { return Code; }
    std::uint16_t Get_Mode() const { return Mode; }

    QString Name;
    std::uint16_t Code;
    std::uint16_t Mode;  // 4 position, 2 speed, 1 torque modes
};

inline constexpr std::uint16_t kMaskPosition = 4;
inline constexpr std::uint16_t kMaskSpeed = 2;
inline constexpr std::uint16_t kMaskTorque = 1;
inline constexpr int kFunctionGdiv0 = 11;  // DI: selects gear numerator N2
inline constexpr int kFunctionBrkr = 8;    // DO: brake release

// One entry of the control mode list.
struct WizardMode {
    const char* text;     // built-in item text
    std::uint16_t code;   // units and tens of P1-01
    bool p, s, t;
};
inline constexpr int kModeCount = 8;
extern const std::array<WizardMode, kModeCount> kWizardModes;
inline constexpr std::uint16_t kModeP = 0, kModeS = 2, kModeT = 3, kModeSz = 4, kModeTz = 5,
                               kModePS = 6, kModePT = 7, kModeST = 10;
// The list index of a mode code read from the drive; nullopt for a code without an entry.
std::optional<int> ModeIndexOfCode(int code);

inline constexpr std::uint16_t kNoPulseCode = 65535;

// Program-wide state.
extern WizardTable WizardParas;
extern std::vector<CDIOFunctions> DIFunctions;
extern std::vector<CDIOFunctions> DOFunctions;
extern std::uint16_t CtlModeCode;
extern std::uint16_t PulseCmdCode;
extern bool bModeP, bModeS, bModeT;
extern bool bTwoGears;
extern bool bBrakeOut;
extern std::int16_t nDriveP101;
extern std::int32_t nLoadTicks;
extern std::int32_t nWizardLang;

// Built once at program start and freed at its end.
void InitWizardTables();
void FreeWizardTables();
// Writes the forty entry codes (done by the first wizard window).
void AssignWizardCodes(WizardTable& table);

// True when a function with this mask is offered in a mode with these kinds of command.
bool FunctionOffered(std::uint16_t mask, bool p, bool s, bool t);
// The functions of a table offered in a mode, in table order.
std::vector<const CDIOFunctions*> OfferedFunctions(const std::vector<CDIOFunctions>& table, bool p,
                                                  bool s, bool t);

// Group and number of a code "Pg-nn"; nullopt when the code has no such form.
struct ParaIndex {
    int group;
    int number;
};
std::optional<ParaIndex> ParseWizardCode(const QString& code);
// The drive register of a code, (group << 8) + number.
std::optional<std::uint16_t> WizardAddress(const QString& code);

// Encodings of the composite parameters.
std::uint16_t EncodeDio(int functionCode, bool contactA);
struct DioValue {
    bool contactA;
    int functionCode;
};
DioValue DecodeDio(std::int32_t value);

std::uint16_t EncodeP101(std::uint16_t modeCode, bool clockwise);
struct P101Value {
    bool clockwise;
    int modeCode;
};
P101Value DecodeP101(std::int32_t value);

// nullopt while no pulse command code is known: the entry is then left out.
std::optional<std::uint16_t> EncodeP100(std::uint16_t pulseCode, bool filterOn);
struct P100Value {
    std::uint16_t pulseCode;
    bool filterOn;
};
P100Value DecodeP100(std::int32_t value);

struct P102Value {
    bool torqueLimit;
    bool speedLimit;
};
P102Value DecodeP102(std::int32_t value);

// The function code of a function list item "[17]：TCM1"; nullopt when it has none.
std::optional<int> ListItemCode(const QString& itemText);
