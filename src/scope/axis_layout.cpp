/*
 * Places every tick and text of the four axes by the ink the font really draws, trying pixel sizes
 * from a largest down until LayoutFaults finds nothing. Each LayOut function builds one AxisLayout
 * per font inside a lambda that largestThatFits calls for each size, so the font, the rects and
 * the fits flag come from one pass. Texts are anchored by their measured ink through
 * PlaceRightBottom or PlaceLeftTop, so the rect that is checked is the rect that DrawTexts draws.
 */
#include "axis_layout.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <functional>

#include "scope_view.h"

namespace {

// The value axis's ticks run from here to the plot; its texts end a gap before them.
constexpr int kValueTickLeft = 110;
// Column 107: the value texts' ink ends here, leaving columns 108 and 109 blank before the ticks
// start at 110.
constexpr int kValueTextRight = kValueTickLeft - 3;
constexpr int kValueMarkLeft = 2;
constexpr int kTickSpacing = 39;
constexpr int kTimeTickLength = 5;
// Blank pixels kept between a text and the tick, text, plot or edge it is placed against.
constexpr int kGap = 2;

QFont fontOfPixels(int pixels)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(pixels);
    return f;
}

// The largest font from largest down to smallest whose layout fits; the smallest's otherwise.
AxisLayout largestThatFits(int largest, int smallest, const std::function<AxisLayout(const QFont&)>& lay)
{
    AxisLayout l;
    for (int px = largest; px >= smallest; --px) {
        l = lay(fontOfPixels(px));
        if (l.fits)
            break;
    }
    return l;
}

} // namespace

// The ink is measured around a baseline at the origin, then the baseline is moved so the ink's
// inclusive right and bottom land on the given pixels: ink (1,-9)..(20,2) with right 100 and
// bottom 50 gives baseline (80,48).
PlacedText PlaceRightBottom(const QFontMetrics& fm, const QString& text, int right, int bottom)
{
    const QRect ink = fm.boundingRect(text);
    const QPoint baseline(right - ink.right(), bottom - ink.bottom());
    return {text, baseline, ink.translated(baseline)};
}

// The same for left and top: ink left 1 and top -9, with left 10 and top 20, give baseline (9,29).
PlacedText PlaceLeftTop(const QFontMetrics& fm, const QString& text, int left, int top)
{
    const QRect ink = fm.boundingRect(text);
    const QPoint baseline(left - ink.left(), top - ink.top());
    return {text, baseline, ink.translated(baseline)};
}

void DrawTexts(QPainter& p, const AxisLayout& l, std::size_t begin, std::size_t end)
{
    p.setFont(l.font);
    for (std::size_t i = begin; i < std::min(end, l.texts.size()); ++i)
        p.drawText(l.texts[i].baseline, l.texts[i].text);
}

AxisLayout LayOutValueAxis(const QStringList& ch1, const QStringList& ch2, const QString& name,
                           const QPaintDevice& canvas)
{
    const QRect plot(kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight);
    return largestThatFits(11, 6, [&](const QFont& font) {
        AxisLayout l;
        l.font = font;
        const QFontMetrics fm(font, &canvas);
        for (int i = 0; i <= 10; ++i) {
            const int y = kPlotTop + kTickSpacing * i;
            l.ticks.emplace_back(kValueTickLeft, y, kPlotLeft, y);
        }
        const QStringList* channels[] = {&ch1, &ch2};
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < channels[ch]->size() && i <= 10; ++i) {
                const QString& text = channels[ch]->at(i);
                // Splits at the first ')': "(Ch1) 2.5" gives mark "(Ch1)" and value "2.5"; with no
                // ')' end is 0, so the mark is empty and the whole text is the value.
                const qsizetype end = text.indexOf(QLatin1Char(')')) + 1;
                const QString mark = text.left(end), value = text.mid(end).trimmed();
                const int y = kPlotTop + kTickSpacing * i;
                // Mark and value share a baseline: channel 1's pair just above its tick, channel
                // 2's just below it.
                const QRect markInk = fm.boundingRect(mark), valueInk = fm.boundingRect(value);
                // Channel 1's ink bottom lands on y - 1 and channel 2's ink top on y + 1; taking
                // the lower bottom or the higher top of both texts keeps mark and value on one
                // baseline, clear of the tick row.
                const int baseline = ch == 0 ? y - 1 - std::max(markInk.bottom(), valueInk.bottom())
                                             : y + 1 - std::min(markInk.top(), valueInk.top());
                const QPoint markAt(kValueMarkLeft - markInk.left(), baseline);
                const QPoint valueAt(kValueTextRight - valueInk.right(), baseline);
                l.texts.push_back({mark, markAt, markInk.translated(markAt)});
                l.texts.push_back({value, valueAt, valueInk.translated(valueAt)});
            }
        // A right edge of left + width - 1 starts the name's ink kGap right of the plot's left
        // edge; its bottom row, kPlotTop - 3, leaves two blank rows above the plot.
        l.texts.push_back(PlaceRightBottom(fm, name, kPlotLeft + kGap + fm.boundingRect(name).width() - 1,
                                           kPlotTop - 1 - kGap));
        l.fits = LayoutFaults({&l}, plot, QSize(canvas.width(), canvas.height())).isEmpty();
        return l;
    });
}

AxisLayout LayOutTimeAxis(const QStringList& times, const QString& name, const QPaintDevice& canvas, int legendTop)
{
    const QRect plot(kPlotLeft, kPlotTop, kPlotWidth, kPlotHeight);
    const int width = canvas.width();
    return largestThatFits(10, 6, [&](const QFont& font) {
        AxisLayout l;
        l.font = font;
        const QFontMetrics fm(font, &canvas);
        for (int i = 0; i <= 20; ++i)
            l.ticks.emplace_back(kPlotLeft + 40 * i, kPlotBottom, kPlotLeft + 40 * i, kPlotBottom + kTimeTickLength);
        // Each text begins 10 pixels left of its tick, no further left than the value axis's
        // texts end and no further right than the picture's edge allows.
        auto place = [&](const QString& text, int tick, int top) {
            const int w = fm.boundingRect(text).width();
            // std::clamp needs lo <= hi, so the upper bound is kept at 110 or more; a text too
            // wide for the picture then stays at 110 and is reported as cut. E.g. width 900, w 40:
            // bound 857, so a tick at 880 puts the text at 857.
            const int left = std::clamp(tick - 10, kValueTickLeft, std::max(kValueTickLeft, width - 1 - kGap - w));
            return PlaceLeftTop(fm, text, left, top);
        };
        const int firstRow = kPlotBottom + kTimeTickLength + kGap;
        int firstBottom = firstRow;
        std::vector<PlacedText> placed(std::size_t(std::min<qsizetype>(times.size(), 21)));
        // The second row's top waits for the first row's lowest ink, so rows of glyphs of
        // different heights cannot meet.
        for (std::size_t i = 0; i < placed.size(); i += 2) {
            placed[i] = place(times[qsizetype(i)], kPlotLeft + 40 * int(i), firstRow);
            firstBottom = std::max(firstBottom, placed[i].rect.bottom());
        }
        const int secondRow = firstBottom + kGap;
        int lastRight = kPlotRight;
        for (std::size_t i = 1; i < placed.size(); i += 2) {
            placed[i] = place(times[qsizetype(i)], kPlotLeft + 40 * int(i), secondRow);
            lastRight = std::max(lastRight, placed[i].rect.right());
        }
        l.texts = placed;
        // The name follows the second row's last text, within the picture.
        const int nameWidth = fm.boundingRect(name).width();
        // At least 18 pixels right of the plot or 6 past the last second-row text, but pulled back
        // so the ink ends kGap inside the picture; the pull-back wins, and any overlap it causes
        // is reported.
        const int nameLeft = std::min(std::max(kPlotRight + 18, lastRight + 3 * kGap), width - 1 - kGap - nameWidth);
        l.texts.push_back(PlaceLeftTop(fm, name, nameLeft, secondRow));
        // Each ink bottom must be at most legendTop - 2, keeping row legendTop - 1 blank; the
        // legend itself lies outside LayoutFaults' check.
        const bool aboveLegend = std::all_of(l.texts.begin(), l.texts.end(),
                                             [&](const PlacedText& t) { return t.rect.bottom() < legendTop - 1; });
        l.fits = aboveLegend && LayoutFaults({&l}, plot, QSize(canvas.width(), canvas.height())).isEmpty();
        return l;
    });
}

AxisLayout LayOutMagnitudeAxis(const QStringList& values, const std::vector<int>& ys, int plotLeft, int plotBottom,
                               const QPaintDevice& canvas)
{
    const QRect plot(plotLeft, 0, canvas.width() - plotLeft, plotBottom);
    return largestThatFits(10, 5, [&](const QFont& font) {
        AxisLayout l;
        l.font = font;
        const QFontMetrics fm(font, &canvas);
        for (std::size_t i = 0; i < ys.size() && i < std::size_t(values.size()); ++i) {
            const int y = ys[i];
            // A value above or below the plot has no tick on it; its text, pushed in from the edge,
            // would land on its neighbour's and cost the whole axis its font.
            if (y < 0 || y > plotBottom)
                continue;
            l.ticks.emplace_back(plotLeft - 5, y, plotLeft, y);
            // Centred on its tick, as far as the plot's height allows.
            const int h = fm.boundingRect(values[qsizetype(i)]).height();
            // y + h/2 centres the ink on the tick; the bound h - 1 keeps the ink from starting
            // above row 0, and plotBottom - 1 keeps its bottom inside the plot's rows. E.g. h 12
            // at y 2: 8 rises to 11, so the ink covers rows 0 .. 11.
            const int bottom = std::clamp(y + h / 2, h - 1, plotBottom - 1);
            // The ink ends at plotLeft - 8, leaving two blank columns before the tick starts at
            // plotLeft - 5.
            l.texts.push_back(PlaceRightBottom(fm, values[qsizetype(i)], plotLeft - 5 - 1 - kGap, bottom));
        }
        l.fits = LayoutFaults({&l}, plot, QSize(canvas.width(), canvas.height())).isEmpty();
        return l;
    });
}

AxisLayout LayOutFrequencyAxis(const QStringList& values, const std::vector<int>& xs, int plotBottom,
                               const QPaintDevice& canvas)
{
    const QRect plot(0, 0, canvas.width(), plotBottom);
    return largestThatFits(10, 5, [&](const QFont& font) {
        AxisLayout l;
        l.font = font;
        const QFontMetrics fm(font, &canvas);
        for (std::size_t i = 0; i < xs.size() && i < std::size_t(values.size()); ++i) {
            const int x = xs[i];
            // A frequency beyond the picture's edge has no tick on it; its text, pushed in from the
            // edge, would land on its neighbour's and cost the whole axis its font.
            if (x < 0 || x >= canvas.width())
                continue;
            // Ticks cover rows plotBottom + 1 .. plotBottom + 9; texts start at plotBottom + 11,
            // one blank row below.
            l.ticks.emplace_back(x, plotBottom + 1, x, plotBottom + 9);
            const int w = fm.boundingRect(values[qsizetype(i)]).width();
            const int left = std::clamp(x - 8, 0, std::max(0, canvas.width() - 1 - kGap - w));
            l.texts.push_back(PlaceLeftTop(fm, values[qsizetype(i)], left, plotBottom + 11));
        }
        l.fits = LayoutFaults({&l}, plot, QSize(canvas.width(), canvas.height())).isEmpty();
        return l;
    });
}

QStringList LayoutFaults(const std::vector<const AxisLayout*>& layouts, const QRect& plot, const QSize& canvas)
{
    QStringList faults;
    std::vector<const PlacedText*> texts;
    std::vector<QRect> ticks;
    for (const AxisLayout* l : layouts) {
        for (const PlacedText& t : l->texts)
            texts.push_back(&t);
        for (const QLine& line : l->ticks)
            ticks.push_back(QRect(line.p1(), line.p2()).normalized());
    }
    const QRect picture(QPoint(0, 0), canvas);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const PlacedText& t = *texts[i];
        auto fault = [&](const QString& what) { faults << QStringLiteral("\"%1\" %2").arg(t.text, what); };
        // Blank texts, such as an empty channel mark, draw nothing and are neither checked nor
        // checked against.
        if (t.text.trimmed().isEmpty())
            continue;
        if (!picture.contains(t.rect))
            fault(QStringLiteral("is cut by the picture's edge"));
        if (t.rect.intersects(plot))
            fault(QStringLiteral("lies over the plot"));
        if (std::any_of(ticks.begin(), ticks.end(), [&](const QRect& tick) { return t.rect.intersects(tick); }))
            fault(QStringLiteral("lies over a tick"));
        // Only later texts are compared, so each overlapping pair is reported once, under the
        // earlier text.
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (!texts[j]->text.trimmed().isEmpty() && t.rect.intersects(texts[j]->rect))
                fault(QStringLiteral("lies over \"%1\"").arg(texts[j]->text));
    }
    return faults;
}
