#pragma once

#include <QString>
#include <cstdint>

// Window message of the status monitor's worker: wParam 1 with lParam = (item << 16) + value when
// an item was read, wParam 0 with lParam = item << 16 (and the failure's text) when it was not, and
// wParam kMonNoneFresh in place of 0 when no item's value can be fresh any more (the drive says
// nothing at all, or the port lock was not granted within its wait).
inline constexpr int WM_MONITOR_VALUE = 0x819C;
inline constexpr int kMonNoneFresh = 2;

// The monitor shows at most this many items: P0-04's maximum comes from the drive, and a block
// that says 65535 must not build tens of thousands of widgets.
inline constexpr int kMonMaxItems = 256;

// Item count from P0-04's maximum (count = maximum + 1), or 0 when that is outside 1..kMonMaxItems.
int MonItemCount(std::int32_t p004Max);

// The text of one item's raw register word: hundredths for items 7, 9 and 10, tenths for item 14,
// a signed decimal for the others.
QString MonValueText(int item, std::uint16_t raw);

// What a value field shows before its first value, and after a failed read.
inline const QString kMonNoValue = QStringLiteral("-----");
inline const QString kMonFailed = QStringLiteral("- - - -");

// lParam of WM_MONITOR_VALUE and its two halves.
inline qintptr MonPack(std::int16_t item, std::uint16_t value) { return qintptr((std::int32_t(item) << 16) | value); }
inline std::int16_t MonItemOf(qintptr lParam) { return std::int16_t(std::uint32_t(lParam) >> 16); }
inline std::uint16_t MonValueOf(qintptr lParam) { return std::uint16_t(lParam & 0xFFFF); }
