#include "gain_calc.h"

#include <cmath>

#include "number_text.h"

GainSet ComputeGainSet(int bandwidth, double ratio, double rigidity)
{
    GainSet g;
    g.p1_37 = std::uint16_t(int(ratio * 10));
    g.p2_00 = std::uint16_t(157 * bandwidth / 100);
    g.p2_02 = 50;
    g.p2_04 = std::uint16_t(628 * bandwidth / 100);
    g.p2_25 = std::uint16_t(10000 / (6 * bandwidth));
    const double k = bandwidth * rigidity;
    if (k > kRigidCap) {
        // BW x R x 511 / K is 511 in exact arithmetic; the floating-point quotient may land just
        // below and truncate to 510, so the capped value is set outright.
        g.p2_26 = kRigidCap;
        g.p2_06 = kRigidCap;
    } else {
        g.p2_26 = std::uint16_t(int(k));
        g.p2_06 = std::uint16_t(int(k));
    }
    return g;
}

GainSet ComputeGainsFromTexts(const QString& bandwidth, const QString& ratio, const QString& rigidity)
{
    const int bw = StrToIntRange(bandwidth, 1000, 1);
    const double j = StrToFloatRange(ratio, 300, 0);
    const double r = StrToFloatRange(rigidity, 20, 0);
    return ComputeGainSet(bw, j, r);
}

int UploadBandwidth(std::int16_t p2_04)
{
    return int(std::nearbyint(p2_04 * (1.0 / 6.28) + 0.1));
}

int DownloadBandwidth(int p2_04) { return int(p2_04 / 6.28); }

std::uint16_t GainEditWord(const QString& text)
{
    return std::uint16_t(StrToIntRange(text, 65535, -32768));
}
