/*
 * Lays out and paints the scope printout page. The picture is enlarged six times, with a 600-unit
 * margin to its right and 200 units above it. ScopePrintLayout must run first: it clamps the view
 * to the stored samples and derives the pixel steps. PaintScopePage uses that geometry to draw the
 * background and both curves, then whites out everything outside the plot. It then draws the
 * labels, frame, ticks and the axis texts from the last redraw.
 */
#include "scope_printout.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "queue_short.h"
#include "scope_globals.h"
#include "text_services.h"

namespace {

const QColor kPlotBackground(240, 240, 180);

// A list shorter than the tick count leaves the remaining ticks without text.
QString entry(const QStringList& texts, int i) { return i < texts.size() ? texts[i] : QString(); }

// The value texts start 600 pixels left of the ticks; they must end before the ticks do.
constexpr int kValueTextRoom = 600 - 25 - 20;

// At a high resolution the font's size in points makes the value texts wider than their room, and
// the curves would cross them: the font shrinks until the widest one fits.
void fitValueTexts(QPainter& p, int room)
{
    auto widest = [&] {
        int w = 0;
        for (const QStringList* texts : {&sYAxisText1, &sYAxisText2})
            for (const QString& t : *texts)
                w = std::max(w, p.fontMetrics().horizontalAdvance(t));
        return w;
    };
    int w = widest();
    if (w <= room)
        return;
    QFont f = p.font();
    // The point size is converted to device pixels; for example, 10 pt at 600 dpi is about 83
    // pixels.
    double em = f.pointSizeF() * p.device()->logicalDpiY() / 72.0;
    // Widths do not scale exactly with the size (hinting): shrink until the texts fit.
    while (w > room && em > 1) {
        // Each pass scales by the measured overshoot with a 2% margin, never below 1 pixel. At 83
        // px with w = 800 and room = 555, the next size is about 56 px.
        em = std::max(1.0, em * room / w * 0.98);
        f.setPixelSize(int(em));
        p.setFont(f);
        w = widest();
    }
}

void drawChannel(QPainter& p, const ScopePrintGeometry& g, CQueue_Short& q, const QColor& colour)
{
    // A width of 0 is Qt's cosmetic pen, one device pixel wide at any resolution.
    p.setPen(QPen(colour, 0));
    // The first sample is half a step right of the plot's right edge, and each later one is a step
    // further left. The curve therefore overhangs both edges by half a step, and PaintScopePage's
    // white margins trim it.
    double x = g.X1 + 0.5 * g.DX;
    q.GetFromNewest(g.view.start);
    auto y = [&](std::int16_t s) { return g.Y0 + (g.view.max - s) * g.DY; };
    QPointF at(std::trunc(x), std::trunc(y(q.GetPrev())));
    for (std::int32_t pos = g.view.start + 1; pos <= g.view.end; ++pos) {
        x -= g.DX;
        const QPointF to(std::trunc(x), std::trunc(y(q.GetPrev())));
        p.drawLine(at, to);
        at = to;
    }
}

} // namespace

ScopePrintGeometry ScopePrintLayout(int pageW, int pageH, QSize picture, ScopeView view, std::int32_t count)
{
    ScopePrintGeometry g;
    g.W = pageW, g.H = pageH;
    g.PW = 6 * picture.width();
    g.PH = 6 * picture.height();
    g.X0 = pageW - g.PW - 600;
    g.X1 = pageW - 600;
    g.Y0 = 200;
    g.Y1 = 200 + g.PH;
    // The end is clamped to the last stored sample, or to 0 when nothing is stored.
    view.end = std::min(view.end, std::max(count - 1, 0));
    if (view.start + 1 == view.end) {
        // Two positions are widened to three, within the stored samples.
        if (view.end + 1 < count)
            ++view.end;
        else if (view.start > 0)
            --view.start;
    }
    g.view = view;
    // Example: start 0 and end 100 give 99 steps, so DX = PW / 99. Together with the half-step
    // offset, the first and last samples fall half a step outside the frame. The max keeps the
    // divisor at least 1.
    g.DX = double(g.PW) / double(std::max(view.end - view.start - 1, 1));
    // The full int16 range, 32767 to -32768, gives a divisor of 65535.
    g.DY = double(g.PH) / double(std::max(view.max - view.min, 1));
    return g;
}

QString ScopePrintLabel(int ch)
{
    const ScopeChannel& c = ScopeCh[std::size_t(ch)];
    QString text = QStringLiteral("CH %1 : ").arg(ch + 1) + c.sChName;
    if (c.recordsAssignedAddress())
        text += QLatin1Char(' ') + GetFormMsg(QStringLiteral("Scope_F"), 303, QStringLiteral("Value=")) +
                QString::number(std::int16_t(c.nChAddrData));
    return text;
}

void PaintScopePage(QPainter& p, const ScopePrintGeometry& g)
{
    p.fillRect(QRect(QPoint(g.X0, g.Y0), QPoint(g.X1, g.Y1)), kPlotBackground);
    drawChannel(p, g, DSP_CH1, Qt::red);
    drawChannel(p, g, DSP_CH2, Qt::blue);
    // These fills come after the curves so they cut off whatever crossed the plot's edges.
    for (const QRect& r : {QRect(0, 0, g.X0, g.H), QRect(g.X1, 0, g.W - g.X1, g.H), QRect(0, 0, g.W, g.Y0),
                           QRect(0, g.Y1, g.W, g.H - g.Y1)})
        p.fillRect(r, Qt::white);
    QFont f = p.font();
    f.setPointSize(10);
    p.setFont(f);
    p.setPen(QPen(Qt::black, 0));
    const int ascent = p.fontMetrics().ascent();
    p.drawText(g.W - g.PW, g.Y1 + 600 + ascent, ScopePrintLabel(0));
    p.drawText(g.W - g.PW / 2, g.Y1 + 600 + ascent, ScopePrintLabel(1));
    p.drawPolyline(QPolygon({QPoint(g.X0, g.Y0), QPoint(g.X0, g.Y1), QPoint(g.X1, g.Y1), QPoint(g.X1, g.Y0),
                             QPoint(g.X0, g.Y0)}));
    const int sx = g.PW / 20;
    for (int i = 0; i <= 20; ++i) {
        const int x = g.X0 + i * sx;
        p.drawLine(x, g.Y1, x, g.Y1 + 20);
        // Odd ticks put their text 100 units lower so neighbouring texts do not overlap.
        p.drawText(x - 50, g.Y1 + 50 + 100 * (i % 2) + ascent, entry(sXAxisText, i));
    }
    const int sy = g.PH / 10;
    const int xt = g.X0 - 15;
    // The font is fitted only now, so the channel labels and the x texts keep 10 pt. The smaller
    // font stays set on the painter afterwards.
    fitValueTexts(p, kValueTextRoom);
    const int valueAscent = p.fontMetrics().ascent();
    for (int i = 0; i <= 10; ++i) {
        const int y = g.Y0 + i * sy;
        p.drawLine(xt - 25, y, xt, y);
        // Channel 1's value text sits above its tick and channel 2's below it.
        p.drawText(xt - 600, y - 85 + valueAscent, entry(sYAxisText1, i));
        p.drawText(xt - 600, y + 25 + valueAscent, entry(sYAxisText2, i));
    }
}
