#pragma once

#include <QString>
#include <cstdint>

#include "text_services.h"

// Registers the parameter worker uses besides the parameters themselves (Pg-nn at (g << 8) + nn).
inline constexpr std::uint16_t kP208Register = 0x0208;       // unlock and reset codes
inline constexpr std::uint16_t kModelRegister = 0x0500;      // inertia type, then watt code
inline constexpr std::uint16_t kGroupCountRegister = 0x0701; // hidden << 8 | visible
inline constexpr std::uint16_t kGroupSelectRegister = 0x0702;
inline constexpr std::uint16_t kGroupSizeRegister = 0x0703;
inline constexpr std::uint16_t kStationRegister = 0x0300;    // P3-00, then baud and protocol codes
inline constexpr std::uint16_t kKpdCountRegister = 0x0715;
inline constexpr std::uint16_t kKpdSelectRegister = 0x0716;
inline constexpr std::uint16_t kKpdMarkerRegister = 0x0000;
inline constexpr std::uint16_t kKpdLengthRegister = 0x0004;  // one word per group 0..4
inline constexpr std::uint16_t kKpdNameRegister = 0x000F;
inline constexpr std::uint16_t kKpdValueBase = 0x0100;
inline constexpr std::uint16_t kKpdMarker = 0x5A5A;
inline constexpr int kKpdGroups = 5;
inline constexpr int kKpdSelectPauseMs = 100;
inline constexpr std::uint8_t kServoOnException = 0x29;

// Texts of the worker: section "ParaThread" of Message.ini, the English text built in.
namespace ParaText {

inline QString get(int key, const char* def) { return GetMsg(QStringLiteral("ParaThread"), key, QString::fromLatin1(def)); }


inline QString noRecord(int group, int position)
{
    return get(121, "P(%1,%2) has no record in the workspace !").arg(group).arg(position);
}

inline QString writeError(int group, int number)
{
    return get(122, "P%1-%2 Write Error ! ").arg(group).arg(number);
}

} // namespace ParaText
