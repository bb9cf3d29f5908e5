/*
 * Maps views of the stored samples to plot pixels and back, derives new views for zoom, shift,
 * drag and double-click, formats axis texts and turns a channel's buffer into a polyline. The
 * mappings use scales from Calculate_d_X_d_Y, which keeps the old scales when the view is too
 * narrow. Each navigation result passes through ClampView.
 */
#include "scope_view.h"

#include <QRect>
#include <algorithm>
#include <cmath>

#include "queue_short.h"

namespace {

constexpr std::int32_t kValueTop = 32767;
constexpr std::int32_t kValueBottom = -32768;

std::int32_t trunc32(double v) { return std::int32_t(std::trunc(v)); }

// The end of zooms and drags: ordered, widened by one sample on both sides where room is left.
ScopeView widened(ScopeView v, std::int32_t count)
{
    // Collapses a reversed band or zoom result onto end; ClampView then reopens it to two
    // positions.
    if (v.start > v.end)
        v.start = v.end;
    if (v.start > 0)
        --v.start;
    if (v.end <= count - 2)
        ++v.end;
    if (v.max <= v.min)
        v.max += 5;
    return ClampView(v, count);
}

} // namespace

bool Calculate_d_X_d_Y(const ScopeView& v, ViewScales& s)
{
    // With start 0 and end 801, span is 800 and d_X is 800 / 800 = 1 pixel per position; the full
    // range 65535 gives d_Y = 390 / 65535.
    const std::int64_t span = std::int64_t(v.end) - v.start - 1;
    const std::int64_t range = std::int64_t(v.max) - v.min;
    if (span <= 0 || range <= 0)
        return false;
    s.d_X = double(kPlotWidth) / double(span);
    s.d_Y = double(kPlotHeight) / double(range);
    return true;
}

ScopeView ClampView(ScopeView v, std::int32_t count)
{
    const std::int32_t last = std::max(count - 1, 0);
    v.end = std::clamp(v.end, 0, last);
    v.start = std::clamp(v.start, 0, last);
    // A too-narrow view reopens two positions from start, pulled back from last when start sits at
    // the end; with fewer than three samples the width stays below two.
    if (v.end < v.start + 2) {
        v.end = std::min(v.start + 2, last);
        v.start = std::max(v.end - 2, 0);
    }
    v.max = std::clamp(v.max, kValueBottom + 1, kValueTop);
    v.min = std::clamp(v.min, kValueBottom, v.max - 1);
    return v;
}

int XOfPosition(const ScopeView& v, const ViewScales& s, std::int32_t p)
{
    // With d_X = 1, position start maps to 920.5, truncated to the right edge, and start + 800 to
    // 120.5, truncated to the left edge.
    return int(std::trunc(kPlotRight + 0.5 * s.d_X - double(p - v.start) * s.d_X));
}

int YOfValue(const ScopeView& v, const ViewScales& s, std::int32_t value)
{
    return int(std::trunc(kPlotTop + double(v.max - value) * s.d_Y));
}

std::int32_t PositionAtX(const ScopeView& v, const ViewScales& s, int x)
{
    // The added 0.5 undoes XOfPosition's half position, so x = 920 with d_X = 1 gives back start.
    return trunc32(v.start + 0.5 + double(kPlotRight - x) / s.d_X);
}

std::int32_t ValueAtY(const ScopeView& v, const ViewScales& s, int y)
{
    return trunc32(v.max - double(y - kPlotTop) / s.d_Y);
}

bool InPlot(int x, int y) { return x >= kPlotLeft && x <= kPlotRight && y >= kPlotTop && y <= kPlotBottom; }

double TimeOfPosition(std::int32_t p, int blocks)
{
    // Position 0 is dated at the end of the full buffer: one block gives 40000 × 0.0005 = 20 s for
    // p = 0 and 0 s for p = 40000.
    return double(std::int64_t(blocks) * kSamplesPerBlock - p) * kSamplePeriod;
}

ScopeView ShowAllView(std::int32_t count) { return ClampView({0, count - 1, kValueTop, kValueBottom}, count); }

ScopeView ZoomInView(const ScopeView& v, std::int32_t count)
{
    // Anchored at the newest sample and at the value 0, as the drive's engineers know it.
    ScopeView z{trunc32(v.start * 1.1), trunc32(v.end * 0.9), trunc32(v.max * 0.9), trunc32(v.min * 0.9)};
    // Start 100 and end 1000 scale to 110 and 900, then widen to 109 and 901; start 0 stays on the
    // newest sample.
    if (z.start > 0)
        --z.start;
    if (z.end <= count - 2)
        ++z.end;
    z.start = std::max(z.start, 0);
    if (z.start > z.end)
        z.start = z.end;
    if (z.max <= z.min)
        z.max += 5;
    return ClampView(z, count);
}

ScopeView ZoomOutView(const ScopeView& v, std::int32_t count)
{
    // Start 100 and end 1000 become 90 and 1100, widened to 89 and 1101 before clamping.
    return widened({trunc32(v.start * 0.9), trunc32(v.end * 1.1), trunc32(v.max * 1.1), trunc32(v.min * 1.1)}, count);
}

bool ShiftView(ScopeView& v, ShiftDir dir, std::int32_t count)
{
    const std::int32_t last = count - 1;
    switch (dir) {
    // When a full step would pass position 0, only start moves there and the view widens: start
    // 50, end 500 become 0, 500.
    case ShiftDir::Left:
        if (v.start <= 0)
            return false;
        if (v.start - kShiftStep >= 0)
            v.start -= kShiftStep, v.end -= kShiftStep;
        else
            v.start = 0;
        break;
    case ShiftDir::Right:
        if (v.end >= last)
            return false;
        if (v.end + kShiftStep <= last)
            v.start += kShiftStep, v.end += kShiftStep;
        else
            v.end = last;
        break;
    case ShiftDir::Up:
        // Up shows lower values and refuses only once min is -32768; a short last step moves min
        // alone.
        if (v.min < kValueBottom + 1)
            return false;
        if (v.min - kShiftStep >= kValueBottom)
            v.max -= kShiftStep, v.min -= kShiftStep;
        else
            v.min = kValueBottom;
        break;
    case ShiftDir::Down:
        if (v.max >= kValueTop)
            return false;
        if (v.max + kShiftStep <= kValueTop)
            v.max += kShiftStep, v.min += kShiftStep;
        else
            v.max = kValueTop;
        break;
    }
    v = ClampView(v, count);
    return true;
}

ScopeView DragView(const ScopeView& v, const ViewScales& s, const QRect& band, std::int32_t count)
{
    // The band's right edge gives the newest position, its left edge the oldest (1.5 takes one
    // past the position under it), top gives max and bottom min.
    ScopeView d{trunc32(v.start + 0.5 + double(kPlotRight - band.right()) / s.d_X),
                trunc32(v.start + 1.5 + double(kPlotRight - band.left()) / s.d_X),
                trunc32(v.max - double(band.top() - kPlotTop) / s.d_Y),
                trunc32(v.max - double(band.bottom() - kPlotTop) / s.d_Y)};
    return widened(d, count);
}

ScopeView DoubleClickView(const ScopeView& v, const ViewScales& s, std::int32_t pointer, int pressY,
                          std::int32_t count)
{
    // half is the whole width, so start 100, end 300 and pointer 500 give 300..700; values get
    // twice the old range around the value under pressY.
    const std::int32_t half = v.end - v.start;
    const std::int32_t centre = ValueAtY(v, s, pressY);
    const std::int64_t range = std::int64_t(v.max) - v.min;
    ScopeView d{pointer - half, pointer + half, std::int32_t(std::min<std::int64_t>(centre + range, kValueTop)),
                std::int32_t(std::max<std::int64_t>(centre - range, kValueBottom))};
    return ClampView(d, count);
}

QStringList TimeAxisTexts(float a, float b)
{
    // A twentieth of the span per step makes the 21 texts run from a exactly to b.
    const float step = 0.05f * (b - a);
    QStringList texts;
    for (int i = 0; i <= 20; ++i)
        texts << QString::asprintf("%4.5f", double(a + float(i) * step));
    return texts;
}

QStringList ValueAxisTexts(float lo, float hi, double scale, int channel)
{
    const float step = 0.1f * (hi - lo);
    const QByteArray format = "(Ch" + QByteArray::number(channel) + ")%12.2f";
    QStringList texts;
    for (int i = 0; i <= 10; ++i)
        texts << QString::asprintf(format.constData(), double(hi - float(i) * step) * scale);
    return texts;
}

namespace {

// Collects the points of one pixel column in the order they occur.
class ColumnReducer {
public:
    explicit ColumnReducer(QPolygon& out) : out_(out) {}
    void add(int x, int y)
    {
        // x falls as position rises, so a column's samples come together and a new x closes the
        // column.
        if (n_ > 0 && x != x_)
            flush();
        if (n_ == 0) {
            x_ = x, first_ = last_ = lo_ = hi_ = y, loAt_ = hiAt_ = 0;
        } else {
            if (y < lo_)
                lo_ = y, loAt_ = n_;
            if (y > hi_)
                hi_ = y, hiAt_ = n_;
            last_ = y;
        }
        ++n_;
    }
    void flush()
    {
        if (n_ == 0)
            return;
        push(first_);
        // lo and hi go out in the order they occurred: ys 5, 9, 2, 7 emit 5, 9, 2, 7.
        if (loAt_ <= hiAt_)
            push(lo_), push(hi_);
        else
            push(hi_), push(lo_);
        push(last_);
        n_ = 0;
    }

private:
    void push(int y)
    {
        // Repeats of the last pushed point are dropped, so a flat column gives one point.
        if (out_.isEmpty() || out_.last() != QPoint(x_, y))
            out_ << QPoint(x_, y);
    }
    QPolygon& out_;
    int x_ = 0, first_ = 0, last_ = 0, lo_ = 0, hi_ = 0;
    int loAt_ = 0, hiAt_ = 0, n_ = 0;
};

template <typename Sink>
void walk(CQueue_Short& q, const ScopeView& v, const ViewScales& s, Sink&& sink)
{
    // Only stored positions are walked; none in view gives the sink nothing.
    const std::int32_t last = std::min(v.end, q.Count() - 1);
    if (last < v.start)
        return;
    q.GetFromNewest(v.start);
    for (std::int32_t p = v.start; p <= last; ++p)
        sink(XOfPosition(v, s, p), YOfValue(v, s, q.GetPrev()));
}

} // namespace

QPolygon ReducedTrace(CQueue_Short& q, const ScopeView& v, const ViewScales& s)
{
    QPolygon out;
    out.reserve(4 * kPlotWidth + 16);
    ColumnReducer reducer(out);
    walk(q, v, s, [&](int x, int y) { reducer.add(x, y); });
    // The last column is emitted only here, since no later x closes it.
    reducer.flush();
    return out;
}

QPolygon FullTrace(CQueue_Short& q, const ScopeView& v, const ViewScales& s)
{
    QPolygon out;
    walk(q, v, s, [&](int x, int y) { out << QPoint(x, y); });
    return out;
}
