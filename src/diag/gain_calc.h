#pragma once

#include <QString>
#include <cstdint>

// The gain arithmetic of the tuning window, apart from the window so that it can be checked by
// itself: the gains from a bandwidth, an inertia ratio and a rigidity, the bandwidth shown beside
// P2-04, and the digit rules of the mode registers P2-32 and P2-47.

// Cap of the rigidity product bandwidth x rigidity (P2-26, and the scale of P2-06 above it).
constexpr int kRigidCap = 511;

struct GainSet {
    std::uint16_t p1_37 = 0;  // inertia ratio x 10
    std::uint16_t p2_00 = 0;
    std::uint16_t p2_02 = 0;
    std::uint16_t p2_04 = 0;
    std::uint16_t p2_06 = 0;
    std::uint16_t p2_25 = 0;
    std::uint16_t p2_26 = 0;
};

// bandwidth 1..1000 Hz, ratio 0..300, rigidity 0..20 (the callers check the ranges).
GainSet ComputeGainSet(int bandwidth, double ratio, double rigidity);

// Parses the three entries with their ranges and computes; the first refused entry is thrown as
// a TextError (its text also left in sErrMsg).
GainSet ComputeGainsFromTexts(const QString& bandwidth, const QString& ratio, const QString& rigidity);

// Bandwidth in Hz shown beside a P2-04 read from the drive (rounded, ties to even, after +0.1).
int UploadBandwidth(std::int16_t p2_04);
// Bandwidth shown beside a P2-04 about to be written (truncated).
int DownloadBandwidth(int p2_04);

// A calculation edit as the word it writes: a 16-bit value, signed or unsigned, never truncated
// (anything outside -32768..65535 or no integer is thrown as a TextError).
std::uint16_t GainEditWord(const QString& text);

inline int UnitsDigit(int value) { return value % 10; }
inline int TensDigit(int value) { return (value / 10) % 10; }
// The value with its units digit replaced, every higher digit kept.
inline std::uint16_t WithUnitsDigit(std::uint16_t value, int digit) { return std::uint16_t(value / 10 * 10 + digit); }
