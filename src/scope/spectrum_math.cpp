/*
 * Sizes a spectrum, turns a transform's output into per-bin magnitudes and derives the scale,
 * range, view limits and tick steps the spectrum plot uses.
 */
#include "spectrum_math.h"

#include <algorithm>
#include <cmath>

std::int32_t SpectrumLength(std::int32_t selection)
{
    std::int32_t n = 2;
    // Smallest power of two not below selection, at least 2, capped at 2^30: 1000 gives 1024.
    while (n < selection && n < (std::int32_t(1) << 30))
        n *= 2;
    return n;
}

std::vector<float> SpectrumMagnitudes(const std::vector<float>& out)
{
    const std::size_t half = out.size() / 2;
    std::vector<float> mag(half);
    if (half == 0)
        return mag;
    mag[0] = std::fabs(out[0]);
    for (std::size_t k = 1; k < half; ++k)
        mag[k] = std::sqrt(out[k] * out[k] + out[k + half] * out[k + half]);
    return mag;
}

double SpectrumScale(const std::array<std::vector<float>, 2>& mag)
{
    if (mag[0].empty())
        return 1.0;
    float lo = mag[0][0], hi = mag[0][0];
    for (const auto& m : mag)
        for (float v : m)
            lo = std::min(lo, v), hi = std::max(hi, v);
    // The spread of both channels' magnitudes maps onto 9900; empty or flat magnitudes give 1.
    return hi > lo ? 9900.0 / (double(hi) - double(lo)) : 1.0;
}

void SpectrumRange(const std::array<std::vector<float>, 2>& mag, std::int32_t first, std::int32_t last,
                   double& top, double& bottom)
{
    const std::int32_t bins = std::int32_t(mag[0].size());
    first = std::clamp(first, 0, std::max(bins - 1, 0));
    last = std::clamp(last, first, std::max(bins - 1, 0));
    top = bottom = bins > 0 ? mag[0][std::size_t(first)] : 0.0;
    for (const auto& m : mag)
        for (std::int32_t b = first; b <= last && b < std::int32_t(m.size()); ++b)
            top = std::max(top, double(m[std::size_t(b)])), bottom = std::min(bottom, double(m[std::size_t(b)]));
}

SpectrumView LimitSpectrumView(SpectrumView v, std::int32_t bins)
{
    // An empty or reversed range opens 20 bins below last: first 50, last 50 become 30, 50.
    if (v.first >= v.last)
        v.first = v.last - 20;
    if (v.first < 0)
        v.first = 0;
    if (v.last > bins - 1)
        v.last = bins - 1;
    if (v.first == 0 && v.last <= 0)
        v.last = 1;
    if (v.first >= v.last)
        v.first = std::max(v.last - 1, 0);
    if (v.bottom > v.top)
        v.bottom = v.top;
    if (v.bottom == v.top)
        v.top += 3, v.bottom -= 3;
    return v;
}

namespace {

double tickStep(double range, double exponent)
{
    double step = std::pow(10.0, std::trunc(exponent));
    if (range / step < 5)
        step /= 2;
    return step;
}

} // namespace

double SpectrumFrequencyStep(double range)
{
    return range > 0 ? tickStep(range, std::log10(range)) : 1.0;
}

double SpectrumMagnitudeStep(double range)
{
    if (!(range > 0) || !std::isfinite(range))
        return 1.0;
    double e = std::log10(range);
    // Negative exponents drop one further so the step fits the range: 0.03 gives 0.01, halved to
    // 0.005 since only three steps fit.
    if (e < 0)
        e -= 1;
    return tickStep(range, e);
}
