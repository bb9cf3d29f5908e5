#pragma once

#include <QFont>
#include <QLine>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QFontMetrics;
class QPaintDevice;
class QPainter;

// Where the texts of a plot's axes go, worked out with the font they are drawn in, so that each is
// drawn whole: inside the picture, clear of the plot, its ticks and the other texts, in whatever
// language and font. The scope and the spectrum window draw exactly what their layout says, and a
// check of a layout is a check of what was drawn.

struct PlacedText {
    QString text;
    QPoint baseline;  // where the text is drawn from
    QRect rect;       // the pixels it covers
};

struct AxisLayout {
    QFont font;
    std::vector<QLine> ticks;
    std::vector<PlacedText> texts;
    bool fits = false;  // even the smallest font leaves a text where it does not belong
};

// Draws the layout's texts in its font with the painter's pen (the caller sets the colours of the
// ranges it draws: begin .. end of texts).
void DrawTexts(QPainter& p, const AxisLayout& l, std::size_t begin, std::size_t end);

// The place of text drawn in the metrics' font with its covered pixels' right edge at right and
// their bottom at bottom (both inclusive), or their left edge at left and top at top.
PlacedText PlaceRightBottom(const QFontMetrics& fm, const QString& text, int right, int bottom);
PlacedText PlaceLeftTop(const QFontMetrics& fm, const QString& text, int left, int top);

// The scope's value axis over its plot rectangle (scope_view.h): a tick at the left edge of the
// plot for each of the 11 values, channel 1's text above it and channel 2's below it, each a
// channel mark ("(Ch1)") at the left of the column and the value right-aligned against the tick;
// the axis name above the plot, right of its left edge. texts: channel 1's 11 marks and values
// (mark, value, mark, value, ...), then channel 2's, then the name. Each text of ch1 and ch2 is an
// axis text of scope_view.h: the channel mark and the value. The picture gives the metrics.
AxisLayout LayOutValueAxis(const QStringList& ch1, const QStringList& ch2, const QString& name,
                           const QPaintDevice& canvas);

// The scope's time axis below its plot: a tick at each of the 21 times, their texts in two rows
// (even ones in the first), each begun 10 pixels left of its tick as far as the value axis's texts
// and the picture's right edge allow; the axis name in the second row after its last text. The
// texts end above legendTop. texts: the 21 times, then the name.
AxisLayout LayOutTimeAxis(const QStringList& times, const QString& name, const QPaintDevice& canvas, int legendTop);

// The spectrum window's magnitude axis left of its plot (plotLeft, 0 .. plotBottom): ticks from
// plotLeft - 5 to plotLeft at the given heights, each value right-aligned against its tick and
// centred on it as far as the plot's height allows; a value whose height lies above or below the
// plot is left out.
AxisLayout LayOutMagnitudeAxis(const QStringList& values, const std::vector<int>& ys, int plotLeft, int plotBottom,
                               const QPaintDevice& canvas);

// The spectrum window's frequency axis below its plot: ticks from plotBottom + 1 down 8 pixels at
// the given x, each value begun 8 pixels left of its tick, inside the picture's width; a value
// whose x lies beyond the picture is left out.
AxisLayout LayOutFrequencyAxis(const QStringList& values, const std::vector<int>& xs, int plotBottom,
                               const QPaintDevice& canvas);

// What is wrong with a layout drawn on a picture of the given size beside the plot rectangle: a
// text outside the picture, over the plot, over a tick or over another text (of this layout or of
// the others given). Empty when every text is whole.
QStringList LayoutFaults(const std::vector<const AxisLayout*>& layouts, const QRect& plot, const QSize& canvas);
