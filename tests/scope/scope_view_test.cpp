/*
 * Checks the scope's view arithmetic: the scales that map a view of sample positions and 16-bit
 * values onto the plot, the zoom, shift, drag, double-click and clamp rules that make a new view
 * from an old one, the axis texts, and the two ways of turning queued samples into a polyline.
 * Each navigation test is a table of a view before and after, traced through the function under
 * test with a sample count that bounds the positions. The last test lays out the scope's and the
 * spectrum's axes on a fixed canvas and expects no layout fault.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>

#include "axis_layout.h"
#include "queue_short.h"
#include "scope_view.h"

// Failure messages print the view as start..end max..min.
void PrintTo(const ScopeView& v, std::ostream* os) { *os << v.start << ".." << v.end << " " << v.max << ".." << v.min; }

TEST(ScopeView, ScalesAndMapping)
{
    // Positions 0..801 over the full 16-bit range give one position per pixel and 390 pixels of
    // height for the 65535-value span, so the plot runs from y 20 at the maximum to y 410 at the
    // minimum.
    const ScopeView v{0, 801, 32767, -32768};
    ViewScales s;
    ASSERT_TRUE(Calculate_d_X_d_Y(v, s));
    EXPECT_DOUBLE_EQ(s.d_X, 1.0);
    EXPECT_DOUBLE_EQ(s.d_Y, 390.0 / 65535);
    EXPECT_EQ(XOfPosition(v, s, 0), 920);  // 920.5 truncated
    // X falls as the position grows, so position 0 sits at the right and position 800 lands at 920
    // - 800 = 120.
    EXPECT_EQ(XOfPosition(v, s, 800), 120);
    EXPECT_EQ(YOfValue(v, s, 32767), 20);
    EXPECT_EQ(YOfValue(v, s, -32768), 410);
    // The inverse mappings: 920 - 720 gives position 200, and the top row gives back the maximum
    // value.
    EXPECT_EQ(PositionAtX(v, s, 720), 200);
    EXPECT_EQ(ValueAtY(v, s, 20), 32767);
    ViewScales kept = s;
    // A view whose end is only one past its start cannot be scaled; the call reports false and
    // leaves the scales it was given as they were.
    EXPECT_FALSE(Calculate_d_X_d_Y({5, 6, 10, 0}, kept));
    EXPECT_DOUBLE_EQ(kept.d_X, 1.0);
}

// One table row: a view, the count of stored samples that bounds it, and the view expected after
// the call.
struct NavCase {
    const char* name;
    ScopeView before;
    std::int32_t count;
    ScopeView after;
};

TEST(ScopeView, ZoomTable)
{
    // Zooming in keeps 0.9 of each value limit (32767 to 29490, -32768 to -29491, 1000 to 900) and
    // pulls the positions inward, with a start of 0 kept at 0.
    const std::vector<NavCase> in = {
        {"whole 20 s buffer", {0, 39999, 32767, -32768}, 40000, {0, 36000, 29490, -29491}},
        {"anchored at the newest sample", {1000, 2000, 1000, -1000}, 40000, {1099, 1801, 900, -900}},
    };
    for (const NavCase& c : in) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoomInView(c.before, c.count), c.after);
    }
    // Zooming out widens each value limit by 1.1 (1000 to 1100) and pushes the positions outward,
    // but never past the last stored sample (count - 1 = 19999) or outside the 16-bit range.
    const std::vector<NavCase> out = {
        {"100..1000", {100, 1000, 1000, -1000}, 40000, {89, 1101, 1100, -1100}},
        {"bounded by the stored samples", {0, 19999, 1000, -1000}, 20000, {0, 19999, 1100, -1100}},
        {"bounded by the value range", {0, 1000, 32767, -32768}, 20000, {0, 1101, 32767, -32768}},
    };
    for (const NavCase& c : out) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoomOutView(c.before, c.count), c.after);
    }
}

TEST(ScopeView, ShiftTable)
{
    // Each case also says whether the shift reported a move; false means the view already sat at
    // the limit in that direction and is left unchanged.
    struct Case {
        const char* name;
        ShiftDir dir;
        ScopeView before;
        bool moved;
        ScopeView after;
    };
    // In these rows a shift moves by 200; where that would cross a limit only the side at the
    // limit is clamped (start to 0, end to 39999, max to 32767) and the other side stays, so the
    // view narrows.
    const std::vector<Case> cases = {
        {"right at the oldest sample", ShiftDir::Right, {0, 39999, 100, -100}, false, {0, 39999, 100, -100}},
        {"left past the newest", ShiftDir::Left, {150, 1000, 100, -100}, true, {0, 1000, 100, -100}},
        {"left by a step", ShiftDir::Left, {500, 1000, 100, -100}, true, {300, 800, 100, -100}},
        {"left at the newest", ShiftDir::Left, {0, 1000, 100, -100}, false, {0, 1000, 100, -100}},
        {"right by a step", ShiftDir::Right, {0, 1000, 100, -100}, true, {200, 1200, 100, -100}},
        {"right to the end", ShiftDir::Right, {39000, 39900, 100, -100}, true, {39000, 39999, 100, -100}},
        {"down to the top", ShiftDir::Down, {0, 1000, 32700, 0}, true, {0, 1000, 32767, 0}},
        {"down at the top", ShiftDir::Down, {0, 1000, 32767, 0}, false, {0, 1000, 32767, 0}},
        {"up by a step", ShiftDir::Up, {0, 1000, 1000, 0}, true, {0, 1000, 800, -200}},
        {"up at the bottom", ShiftDir::Up, {0, 1000, 1000, -32768}, false, {0, 1000, 1000, -32768}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopeView v = c.before;
        // ShiftView changes the view in place and returns whether it moved.
        EXPECT_EQ(ShiftView(v, c.dir, 40000), c.moved);
        EXPECT_EQ(v, c.after);
    }
}

TEST(ScopeView, ShowAllDragAndDoubleClick)
{
    // Showing all covers every stored sample, 0..count-1, and the whole 16-bit range.
    EXPECT_EQ(ShowAllView(20000), (ScopeView{0, 19999, 32767, -32768}));
    const ScopeView v{0, 801, 32767, -32768};
    ViewScales s;
    ASSERT_TRUE(Calculate_d_X_d_Y(v, s));
    // The dragged rectangle spans x 520..720, positions 400 down to 200 in this view; the expected
    // 199..402 adds a small margin, and its top at y 20 keeps the maximum at 32767.
    const ScopeView d = DragView(v, s, QRect(QPoint(520, 20), QPoint(720, 410)), 40000);
    EXPECT_EQ(d.start, 199);
    EXPECT_EQ(d.end, 402);
    EXPECT_EQ(d.max, 32767);

    const ScopeView w{1000, 2000, 1000, -1000};
    ViewScales ws;
    ASSERT_TRUE(Calculate_d_X_d_Y(w, ws));
    const int yOfZero = YOfValue(w, ws, 0);
    // Double-clicking at position 1500 on the row of value 0 doubles both spans around that point:
    // positions 1000..2000 become 500..2500, and the half-range of 1000 values becomes 2000 around
    // the value read back at that row.
    const ScopeView z = DoubleClickView(w, ws, 1500, yOfZero, 40000);
    EXPECT_EQ(z.start, 500);
    EXPECT_EQ(z.end, 2500);
    const std::int32_t centre = ValueAtY(w, ws, yOfZero);
    EXPECT_EQ(z.max, centre + 2000);
    EXPECT_EQ(z.min, centre - 2000);
    // Near the edges the double click stays inside the stored samples.
    const ScopeView e = DoubleClickView(w, ws, 1500, yOfZero, 2000);
    EXPECT_EQ(e.end, 1999);
}

TEST(ScopeView, ClampKeepsEveryViewDrawable)
{
    // ClampView turns any view into one Calculate_d_X_d_Y accepts: end at least two past start,
    // positions inside 0..count-1 (a view past the end is pulled to 97..99), values inside 16
    // bits, and max above min.
    const std::vector<NavCase> cases = {
        {"end right after start", {10, 11, 5, 0}, 100, {10, 12, 5, 0}},
        {"past the stored samples", {500, 900, 5, 0}, 100, {97, 99, 5, 0}},
        {"negative start", {-5, 50, 5, 0}, 100, {0, 50, 5, 0}},
        {"values beyond 16 bits", {0, 50, 40000, -40000}, 100, {0, 50, 32767, -32768}},
        {"max not above min", {0, 50, 3, 3}, 100, {0, 50, 3, 2}},
    };
    for (const NavCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClampView(c.before, c.count), c.after);
    }
}

TEST(ScopeView, AxisTexts)
{
    // 20000 samples of a 20 s buffer shown whole.
    const QStringList t = TimeAxisTexts(float(TimeOfPosition(19999, 1)), float(TimeOfPosition(0, 1)));
    // Position 0 maps to 20 s and each position back is 0.5 ms earlier, so position 19999 gives
    // 10.0005; the axis gets 21 texts running from the low time to the high one.
    ASSERT_EQ(t.size(), 21);
    EXPECT_EQ(t.first(), "10.00050");
    EXPECT_EQ(t.last(), "20.00000");
    // The value axis has 11 texts, the first for the top value: the channel's tag, then the value
    // times the channel scale in %12.2f; on 0..100 the sixth text is the midpoint, 50.
    const QStringList y = ValueAxisTexts(-32768, 32767, 0.2984155, 1);
    ASSERT_EQ(y.size(), 11);
    EXPECT_EQ(y.first(), QString::asprintf("(Ch1)%12.2f", 32767 * 0.2984155));
    EXPECT_EQ(ValueAxisTexts(0, 100, 1.0, 2)[5], "(Ch2)       50.00");
}

TEST(ScopeView, TracesMatchWhenEverySampleHasItsColumn)
{
    // Ten samples 0, 100, ..., 900 are put in order; the last one put, 900, is the trace's first
    // point, at x 970 and y 20 + (1000 - 900) * 0.39, since d_Y = 390 / 1000.
    CQueue_Short q;
    ASSERT_TRUE(q.Init(1000));
    for (int i = 0; i < 10; ++i)
        q.Put(std::int16_t(i * 100));
    const ScopeView v{0, 9, 1000, 0};
    ViewScales s;
    ASSERT_TRUE(Calculate_d_X_d_Y(v, s));
    const QPolygon full = FullTrace(q, v, s);
    ASSERT_EQ(full.size(), 10);
    EXPECT_EQ(full[0], QPoint(970, 20 + int((1000 - 900) * 0.39)));
    // With one column per sample there is nothing to reduce, so the reduced trace equals the full
    // one point for point.
    EXPECT_EQ(ReducedTrace(q, v, s), full);
}

TEST(ScopeView, ReducedTraceKeepsEachColumnsExtremes)
{
    CQueue_Short q;
    // 240000 samples of a sawtooth with a period of 997 are squeezed into the plot's columns, many
    // samples to each column.
    ASSERT_TRUE(q.Init(240000));
    for (int i = 0; i < 240000; ++i)
        q.Put(std::int16_t((i % 997) * 30 - 15000));
    const ScopeView v{0, 239999, 32767, -32768};
    ViewScales s;
    ASSERT_TRUE(Calculate_d_X_d_Y(v, s));
    const QPolygon reduced = ReducedTrace(q, v, s);
    // The reduced trace keeps at most four points per column.
    EXPECT_LE(reduced.size(), 4 * 802);
    const QPolygon full = FullTrace(q, v, s);
    EXPECT_EQ(reduced.boundingRect(), full.boundingRect());
    EXPECT_EQ(reduced.first(), full.first());
    EXPECT_EQ(reduced.last(), full.last());
    // Each column keeps the same top and bottom as the plain polyline.
    std::map<int, std::pair<int, int>> a, b;
    // Collects, for each x column, the lowest and highest y a polyline reaches; try_emplace seeds
    // a new column with the point's own y.
    auto span = [](std::map<int, std::pair<int, int>>& m, const QPolygon& p) {
        for (const QPoint& pt : p) {
            auto [it, fresh] = m.try_emplace(pt.x(), pt.y(), pt.y());
            it->second.first = std::min(it->second.first, pt.y());
            it->second.second = std::max(it->second.second, pt.y());
        }
    };
    span(a, reduced);
    span(b, full);
    EXPECT_EQ(a, b);
}

// The axes' texts stay whole whatever they hold: wide values of a large channel scale, a value axis
// named in Chinese, long times, the spectrum's magnitudes at the plot's very top and bottom and its
// last frequency at the picture's right edge; the font gives way before a text leaves its place.
TEST(AxisLayout, EveryTextStaysWhole)
{
    const QImage canvas(985, 470, QImage::Format_RGB32);
    const QRect plot(kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight);
    struct ValueCase {
        float lo, hi;
        double scale;
        const char* name;
    };
    const ValueCase values[] = {
        {-32768, 32767, 1.0, "(value)"},
        {-32768, 32767, 1000.0, "(數值)"},
        {-32768, 32767, 0.0045105, "(数值)"},
        {-3, 2, 0.2984155, "(value)"},
    };
    const std::pair<float, float> times[] = {{0, 20}, {0, 120}, {119.9995f, 120}};
    // Every value case is tried with every time span, including a 0.5 ms span near 120 s whose
    // texts carry many digits.
    for (const ValueCase& v : values)
        for (const auto& [a, b] : times) {
            SCOPED_TRACE(testing::Message() << v.scale << " " << v.name << " " << b);
            const AxisLayout valueAxis = LayOutValueAxis(ValueAxisTexts(v.lo, v.hi, v.scale, 1),
                                                         ValueAxisTexts(v.lo, v.hi, v.scale, 2),
                                                         QString::fromUtf8(v.name), canvas);
            const AxisLayout timeAxis = LayOutTimeAxis(TimeAxisTexts(a, b), QStringLiteral("(sec)"), canvas, 437);
            // The text counts stay the same whatever the texts hold, so a long value or caption is
            // never dropped from its axis.
            EXPECT_EQ(valueAxis.texts.size(), 45u);
            EXPECT_EQ(timeAxis.texts.size(), 22u);
            // LayoutFaults gives one message per fault it finds against the plot and the canvas;
            // joining them shows every fault in a failure.
            EXPECT_EQ(LayoutFaults({&valueAxis, &timeAxis}, plot, canvas.size()).join(QStringLiteral("; ")).toStdString(),
                      "");
            // Each time text ends above row 436, inside the 437 handed to LayOutTimeAxis.
            EXPECT_TRUE(std::all_of(timeAxis.texts.begin(), timeAxis.texts.end(),
                                    [](const PlacedText& t) { return t.rect.bottom() < 436; }));
        }

    // The spectrum's plot: 40 pixels left of it for the magnitudes, 50 below it.
    const int plotBottom = canvas.height() - 50;
    const QRect spectrumPlot(40, 0, canvas.width() - 40, plotBottom);
    const QStringList magnitudes[] = {
        {QStringLiteral("0"), QStringLiteral("1000"), QStringLiteral("5000"), QStringLiteral("9000")},
        {QStringLiteral("4712.125"), QStringLiteral("4712.25"), QStringLiteral("4712.375"), QStringLiteral("4712.5")},
    };
    // The tick rows include the plot's bottom and y 0, and the last frequency tick sits on the
    // canvas's last column, so the texts at these extremes must still fit on the canvas.
    const std::vector<int> ys{plotBottom, 280, 140, 0};
    const QStringList frequencies{QStringLiteral("250"), QStringLiteral("500"), QStringLiteral("750"),
                                  QStringLiteral("1000")};
    const std::vector<int> xs{276, 512, 748, canvas.width() - 1};
    for (const QStringList& m : magnitudes) {
        SCOPED_TRACE(m.join(' ').toStdString());
        const AxisLayout magnitudeAxis = LayOutMagnitudeAxis(m, ys, 40, plotBottom, canvas);
        const AxisLayout frequencyAxis = LayOutFrequencyAxis(frequencies, xs, plotBottom, canvas);
        EXPECT_EQ(LayoutFaults({&magnitudeAxis, &frequencyAxis}, spectrumPlot, canvas.size())
                      .join(QStringLiteral("; "))
                      .toStdString(),
                  "");
    }
}
