#pragma once

#include <QPolygon>
#include <QString>
#include <QStringList>
#include <cstdint>

class CQueue_Short;

// What the plot shows: sample positions counted from the newest stored sample (position 0, drawn
// at the right) and raw values. start is the newest position in view, end the oldest.
struct ScopeView {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t max = 32767;
    std::int32_t min = -32768;
    bool operator==(const ScopeView&) const = default;
};

// The plot rectangle on the picture, in pixels.
constexpr int kPlotLeft = 120;
constexpr int kPlotTop = 20;
constexpr int kPlotRight = 920;
constexpr int kPlotBottom = 410;
constexpr int kPlotWidth = kPlotRight - kPlotLeft;
constexpr int kPlotHeight = kPlotBottom - kPlotTop;
constexpr int kShiftStep = 200;
constexpr int kSamplesPerBlock = 40000;
constexpr double kSamplePeriod = 0.0005;

// Pixels per sample position and per raw unit.
struct ViewScales {
    double d_X = 1.0;
    double d_Y = 1.0;
};

// False (scales untouched) when the view is too narrow to scale.
bool Calculate_d_X_d_Y(const ScopeView& v, ViewScales& s);

// Keeps a view drawable over count stored samples: start and end within 0..count-1 with end at
// least start + 2, values within the 16-bit range with max above min.
ScopeView ClampView(ScopeView v, std::int32_t count);

// Mapping, truncated toward zero.
int XOfPosition(const ScopeView& v, const ViewScales& s, std::int32_t p);
int YOfValue(const ScopeView& v, const ViewScales& s, std::int32_t value);
std::int32_t PositionAtX(const ScopeView& v, const ViewScales& s, int x);
std::int32_t ValueAtY(const ScopeView& v, const ViewScales& s, int y);
bool InPlot(int x, int y);
// Seconds of position p counted from the start of a full buffer of blocks × 40000 samples.
double TimeOfPosition(std::int32_t p, int blocks);

// Navigation over count stored samples; each result is clamped.
ScopeView ShowAllView(std::int32_t count);
ScopeView ZoomInView(const ScopeView& v, std::int32_t count);
ScopeView ZoomOutView(const ScopeView& v, std::int32_t count);
enum class ShiftDir { Left, Right, Up, Down };
// False (view unchanged) when the view already touches the limit in that direction.
bool ShiftView(ScopeView& v, ShiftDir dir, std::int32_t count);
// The view selected by a rubber band (left, top, right, bottom in pixels).
ScopeView DragView(const ScopeView& v, const ViewScales& s, const QRect& band, std::int32_t count);
// Twice the view around the pointer's position and the value under the pressed y.
ScopeView DoubleClickView(const ScopeView& v, const ViewScales& s, std::int32_t pointer, int pressY,
                          std::int32_t count);

// Axis texts: 21 times from left value a to right value b ("%4.5f"), and 11 values from top hi to
// bottom lo, scaled and prefixed for the channel ("(Ch1)%12.2f").
QStringList TimeAxisTexts(float a, float b);
QStringList ValueAxisTexts(float lo, float hi, double scale, int channel);

// One channel's trace over the view as a polyline. Samples that share a pixel column are reduced
// to their first, lowest, highest and last point, so the cost follows the plot's width.
QPolygon ReducedTrace(CQueue_Short& q, const ScopeView& v, const ViewScales& s);
// Every sample of the view as its own point (the plain polyline the reduction stands for).
QPolygon FullTrace(CQueue_Short& q, const ScopeView& v, const ViewScales& s);
