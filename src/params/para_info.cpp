/*
 * Turns a parameter's raw 16-bit configuration words into values, flags and texts. Set_Config
 * copies the block and derives Val from its value word. extend applies the signed bit to any raw
 * word, and the attribute tests, code and unit texts and limit texts all read from Conf.
 */
#include "para_info.h"

// words must hold kConfWords (16) entries. Loading a block also clears Modify.
void CParaInfo::Set_Config(const std::uint16_t* words)
{
    for (int k = 0; k < kConfWords; ++k)
        Conf[k] = words[k];
    Set_Val(Conf[kConfVal]);
    Modify = false;
}

void CParaInfo::Set_Val(std::uint16_t raw)
{
    orgVal = raw;
    Val = extend(raw);
}

std::int32_t CParaInfo::extend(std::uint16_t raw) const
{
    // For example, raw 0xFFFF reads as -1 when signed and as 65535 when unsigned.
    return Is_Unsigned() ? std::int32_t{raw} : std::int32_t{static_cast<std::int16_t>(raw)};
}

// A read-only value cannot change at all, so none of the "when may it change" icons apply to it.
bool CParaInfo::Is_NoFly() const
{
    return !has708(attr708::kParChg) && !Is_ReadOnly();
}

bool CParaInfo::Is_ReBoot() const
{
    // Exactly one of the EEPROM and RAM change bits selects ReBoot or Ram. With both bits set,
    // neither applies.
    return has708(attr708::kEepChg) && !has708(attr708::kRamChg) && !Is_ReadOnly();
}

bool CParaInfo::Is_Ram() const
{
    return has708(attr708::kRamChg) && !has708(attr708::kEepChg) && !Is_ReadOnly();
}

QString CParaInfo::confText(int first) const
{
    QByteArray bytes;
    for (int k = 0; k < kConfTextLen; ++k) {
        // Only the low byte of each word holds a character. The text stops at the first NUL, and
        // an empty result becomes a single blank.
        const char c = static_cast<char>(Conf[first + k] & 0xFF);
        if (c == '\0')
            break;
        bytes.append(c);
    }
    return bytes.isEmpty() ? QStringLiteral(" ") : QString::fromLatin1(bytes);
}

QString CParaInfo::Get_ValStr() const
{
    if (Is_Hex())
        return QString::asprintf("0x%04X", static_cast<unsigned>(Val));
    return QString::number(Val);
}

QString CParaInfo::limitText(std::uint16_t raw) const
{
    if (Is_Hex())
        return QString::asprintf("0x %04hX", raw);
    return QString::number(extend(raw));
}

void Put_Conf_Text(ConfBlock& conf, int first, const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    // Characters past five are dropped and missing ones become zero, so confText reads the text
    // back up to the first zero.
    for (int k = 0; k < kConfTextLen; ++k)
        conf[first + k] = k < bytes.size() ? static_cast<std::uint8_t>(bytes[k]) : 0;
}
