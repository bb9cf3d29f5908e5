#pragma once

#include <cstdint>

// Offsets and sizes of the parameter file (.par). Writers and readers share these, so a file
// written here is found again by every reader. All numbers in the file are little-endian.
namespace par {

inline constexpr std::uint16_t kCodeCurrent = 0x6730;  // written by the editor's save
inline constexpr std::uint16_t kCodeCurrentAlt = 0x231A; // same layout, only read
inline constexpr std::uint16_t kCodeOld = 0x2319;      // written by the setup wizard's save
inline constexpr std::uint16_t kFormatCurrent = 0x1001;
inline constexpr std::uint16_t kFormatOld = 1;
inline constexpr std::uint32_t kDeviceId = 0x00030002;

inline constexpr int kHeaderSize = 128;     // current layout: header before the sub-header
inline constexpr int kHeaderWords = 59;     // reserved words after the device id
inline constexpr int kSubHeaderWords = 62;  // reserved words after the sub-header length
inline constexpr int kCountsOffset = 256;   // visible and hidden counts, then the group table
inline constexpr int kModelInfoSize = 38;
inline constexpr int kModelInfoPadded = 48;
inline constexpr int kConfigBlockSize = 40; // 16 words, group i32, number i32

// The current layout pads a block of n bytes to the next multiple of 16 strictly above n, so the
// pad is never empty.
constexpr int padded16(int n) { return ((n >> 4) + 1) * 16; }

// Current layout, G groups and T parameters.
constexpr int groupTableSize(int groups) { return padded16(4 + 4 * groups); }   // P1
constexpr int valueListSize(int paras) { return padded16(2 * paras); }          // P2
constexpr int subHeaderLength(int groups) { return 128 + groupTableSize(groups); } // L
constexpr int valuesOffset(int groups) { return kHeaderSize + subHeaderLength(groups); }
constexpr int modelInfoOffset(int groups, int paras)
{
    return valuesOffset(groups) + valueListSize(paras);
}
constexpr int configOffset(int groups, int paras)
{
    return modelInfoOffset(groups, paras) + kModelInfoPadded;
}
constexpr int fileSize(int groups, int paras)
{
    return configOffset(groups, paras) + kConfigBlockSize * paras;
}

// Older layout: no header block, no pads, a one-byte configuration flag.
constexpr int oldValuesOffset(int groups) { return 8 + 4 * groups; }
constexpr int oldModelInfoOffset(int groups, int paras) { return oldValuesOffset(groups) + 2 * paras; }
constexpr int oldFlagOffset(int groups, int paras) { return oldModelInfoOffset(groups, paras) + kModelInfoSize; }
constexpr int oldConfigOffset(int groups, int paras) { return oldFlagOffset(groups, paras) + 1; }
constexpr int oldFileSize(int groups, int paras)
{
    return oldConfigOffset(groups, paras) + kConfigBlockSize * paras;
}

static_assert(configOffset(7, 250) == 864 && fileSize(7, 250) == 10864);
static_assert(subHeaderLength(3) == 160 && valueListSize(8) == 32);
static_assert(oldFileSize(7, 250) == 10575);

} // namespace par
