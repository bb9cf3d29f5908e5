#pragma once

#include <QString>
#include <array>
#include <cstdint>

// Model record kept whole in parameter files and in part in keypad blocks. The layout is the
// file's, byte for byte, so it stays a plain 38-byte structure.
struct ModelInfo {
    char Comment[31];    // at most 30 characters and a NUL
    char KpName[3];      // two-character keypad file name and a NUL
    std::uint16_t JType;     // inertia class of the drive model
    std::uint16_t WattCode;  // watt code of the drive model
};
static_assert(sizeof(ModelInfo) == 38, "ModelInfo must keep the file's 38-byte layout");

// Index of each word of a parameter's 16-word configuration block, in the drive's order.
enum ConfWord : int {
    kConfMax = 0,
    kConfMin = 1,
    kConfDef = 2,
    kConfAttr708 = 3,
    kConfAttr709 = 4,
    kConfCode = 5,  // five words, one character in the low byte of each
    kConfUnit = 10, // five words
    kConfVal = 15,
    kConfWords = 16,
};
inline constexpr int kConfTextLen = 5;

// Bits of the attribute words that this program acts on.
namespace attr708 {
inline constexpr std::uint16_t kSigned = 0x0002;
inline constexpr std::uint16_t kRamChg = 0x0004;
inline constexpr std::uint16_t kEepChg = 0x0008;
inline constexpr std::uint16_t kParChg = 0x0010;
inline constexpr std::uint16_t kReadOnly = 0x0020;
inline constexpr std::uint16_t kDecimalMask = 0x0F00;
inline constexpr std::uint16_t kHidden = 0x1000;
inline constexpr std::uint16_t kNoWriteAll = 0x2000;
} // namespace attr708
namespace attr709 {
inline constexpr std::uint16_t kHex = 0x2000;
} // namespace attr709

using ConfBlock = std::array<std::uint16_t, kConfWords>;

// One parameter Pg-nn of a workspace: its configuration block as the drive or the description
// table delivers it, its current value and its identity. Copied by value; never fails.
class CParaInfo {
public:
    std::int32_t Val = 0;          // orgVal extended by the sign rule
    std::uint16_t orgVal = 0;      // raw 16-bit value as on the wire
    ConfBlock Conf{};              // maximum, minimum, default, attributes, code, unit, value
    std::int32_t Para_Gp = 0;
    std::int32_t Para_No = 0;      // nn of Pg-nn, not the position in the group
    bool Modify = false;           // changed here and not yet written or re-read

    void Get_Idx(int& group, int& number) const { group = Para_Gp; number = Para_No; }
    void Set_Idx(int group, int number) { Para_Gp = group; Para_No = number; }
    void Set_Config(const std::uint16_t* words);
    void Set_Config(const ConfBlock& words) { Set_Config(words.data()); }
    const std::uint16_t* Get_Config() const { return Conf.data(); }

    void Set_Val(std::uint16_t raw);
    std::int32_t Get_Val() const { return Val; }
    std::uint16_t Get_orgVal() const { return orgVal; }
    std::uint16_t Get_DefS() const { return Conf[kConfDef]; }
    std::int32_t Get_DefV() const { return extend(Conf[kConfDef]); }
    std::int32_t Get_MaxV() const { return extend(Conf[kConfMax]); }
    std::int32_t Get_MinV() const { return extend(Conf[kConfMin]); }
    std::int16_t Get_MaxS() const { return static_cast<std::int16_t>(Conf[kConfMax]); }
    std::int16_t Get_MinS() const { return static_cast<std::int16_t>(Conf[kConfMin]); }
    std::int16_t Get_Attr708() const { return static_cast<std::int16_t>(Conf[kConfAttr708]); }
    std::int16_t Get_Attr709() const { return static_cast<std::int16_t>(Conf[kConfAttr709]); }

    bool Is_Modify() const { return Modify; }
    void Set_Modify(bool modified) { Modify = modified; }

    bool Is_Unsigned() const { return !has708(attr708::kSigned); }
    bool Is_ReadOnly() const { return has708(attr708::kReadOnly); }
    bool Is_Visible() const { return !has708(attr708::kHidden); }
    bool Is_WriteAll() const { return !has708(attr708::kNoWriteAll); }
    bool Is_RamChg() const { return has708(attr708::kRamChg); }
    bool Is_EepChg() const { return has708(attr708::kEepChg); }
    bool Is_NoFly() const;
    bool Is_ReBoot() const;
    bool Is_Ram() const;
    bool Is_Hex() const { return (Conf[kConfAttr709] & attr709::kHex) != 0; }
    int Get_Decimal() const { return (Conf[kConfAttr708] & attr708::kDecimalMask) >> 8; }

    // Texts of the five code or unit characters; a text whose first character is NUL reads " ".
    QString Get_Code() const { return confText(kConfCode); }
    QString Get_Unit() const { return confText(kConfUnit); }
    QString Get_ValStr() const;
    QString Get_MaxStr() const { return limitText(Conf[kConfMax]); }
    QString Get_MinStr() const { return limitText(Conf[kConfMin]); }
    QString Get_DefStr() const { return limitText(Conf[kConfDef]); }

    // The sign rule: a raw word read with its sign when the record is signed, else with zeros.
    std::int32_t extend(std::uint16_t raw) const;

private:
    bool has708(std::uint16_t bit) const { return (Conf[kConfAttr708] & bit) != 0; }
    QString confText(int first) const;
    QString limitText(std::uint16_t raw) const;
};

// Fills five configuration words from a text: one character code (Latin-1) per word, the
// remaining words zero; a longer text keeps its first five characters.
void Put_Conf_Text(ConfBlock& conf, int first, const QString& text);
