/*
 * Draws a 160 by 60 picture of the two input signals of a pulse command code. The code's hundreds
 * digit picks positive or negative logic and its remainder picks one of three trace pairs.
 * DrawPulsePicture labels each trace and hands trace a level function of x. trace walks across the
 * drawing and turns each change of level into a vertical edge of one path; square supplies the
 * clock they share.
 */
#include "pulse_type_picture.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 60;
constexpr int kLeft = 34;      // room for the signal names
constexpr int kPeriod = 16;

// One trace between y (high) and y + 14 (low); level(x) says whether it is high at x.
void trace(QPainter& p, int y, bool inverted, const std::function<bool(int)>& level)
{
    QPainterPath path;
    // With inverted set, high is drawn at y + 14 and low at y, so negative logic flips every
    // trace.
    auto yOf = [&](bool high) { return (high != inverted) ? y : y + 14; };
    bool last = level(0);
    path.moveTo(kLeft, yOf(last));
    // The walk ends 4 pixels short of the right edge; the closing lineTo then carries the last
    // level out to kWidth - 4.
    for (int x = 1; x < kWidth - kLeft - 4; ++x) {
        const bool now = level(x);
        if (now != last) {
            path.lineTo(kLeft + x, yOf(last));
            path.lineTo(kLeft + x, yOf(now));
            last = now;
        }
    }
    path.lineTo(kWidth - 4, yOf(last));
    p.drawPath(path);
}

// High for the first half of each 16-pixel period, delayed by shift: with shift 4, x = 4 gives (4
// + 16 - 4) % 16 = 0, high, and x = 0 gives 12, low, so the second trace of case 0 lags a quarter
// period.
bool square(int x, int shift) { return ((x + kPeriod - shift) % kPeriod) < kPeriod / 2; }

} // namespace

QPixmap DrawPulsePicture(std::uint16_t code)
{
    // Code 102 gives type 2 drawn inverted; 201 or 3 are refused and give a null pixmap.
    const int type = code % 100;
    const bool negative = code / 100 == 1;
    if (type > 2 || code / 100 > 1)
        return {};
    QPixmap picture(kWidth, kHeight);
    picture.fill(Qt::white);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    const char* names[3][2] = {{"A", "B"}, {"CW", "CCW"}, {"PULSE", "SIGN"}};
    p.drawText(QRect(2, 8, kLeft - 4, 14), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(names[type][0]));
    p.drawText(QRect(2, 36, kLeft - 4, 14), Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(names[type][1]));
    p.setPen(QPen(Qt::blue, 1.5));
    // (160 - 34) / 2 = 63.
    constexpr int half = (kWidth - kLeft) / 2;
    switch (type) {
    case 0:
        trace(p, 8, negative, [](int x) { return square(x, 0); });
        trace(p, 36, negative, [](int x) { return square(x, kPeriod / 4); });
        break;
    case 1:
        // The first trace pulses only below x = 55 and the second only from x = 63, so the two
        // never pulse together and a gap lies between them.
        trace(p, 8, negative, [](int x) { return x < half - 8 && square(x, 0); });
        trace(p, 36, negative, [](int x) { return x >= half && square(x, 0); });
        break;
    default:
        trace(p, 8, negative, [](int x) { return square(x, 0); });
        // The second trace is one level change: high over the first half, low after it.
        trace(p, 36, negative, [](int x) { return x < half; });
        break;
    }
    return picture;
}
