#pragma once

#include <array>
#include <cstdint>
#include <vector>

// The arithmetic of the spectrum window, apart from its drawing.

// Transform length for a selection of `selection` samples: the smallest power of two that is at
// least the selection, and at least 2.
std::int32_t SpectrumLength(std::int32_t selection);

// Magnitude of bins 0 .. N/2 - 1 from a transform in FFTReal's layout. Bin 0 is the size of its
// own real part: the Nyquist term lies outside the bins shown.
std::vector<float> SpectrumMagnitudes(const std::vector<float>& out);

// Relative units per magnitude unit of the axis: 9900 over the span of all magnitudes, or 1 when
// every magnitude is the same (a flat or silent selection).
double SpectrumScale(const std::array<std::vector<float>, 2>& mag);

// What the plot shows: bins first .. last, magnitudes top down to bottom.
struct SpectrumView {
    std::int32_t first = 0;
    std::int32_t last = 1;
    double top = 0;
    double bottom = 0;
};

// The largest and smallest magnitude over bins first .. last of both channels.
void SpectrumRange(const std::array<std::vector<float>, 2>& mag, std::int32_t first, std::int32_t last,
                   double& top, double& bottom);

// The limits the drawing applies, in their order: an empty or reversed bin range reaches 20 bins
// back from its end, bins stay within 0 .. bins - 1 (a one-bin spectrum shows 0 .. 1), and equal
// magnitude limits open by 3 each way.
SpectrumView LimitSpectrumView(SpectrumView v, std::int32_t bins);

// Distance between ticks for an axis spanning `range`: the power of ten below it, halved when
// fewer than five steps would fit.
double SpectrumFrequencyStep(double range);
double SpectrumMagnitudeStep(double range);
