/*
 * Implements the scope picture widget: a fixed-size canvas, with the marks and the band painted
 * over it. The window paints into canvas() and calls scrollPlot, then sets or clears the marks and
 * the band, each of which schedules a repaint. paintEvent scales everything to the widget's size.
 * The mouse handlers map widget positions to canvas coordinates through toCanvas before calling
 * the optional callbacks.
 */
#include "scope_plot.h"

#include <QMouseEvent>
#include <QPainter>
#include <cstring>

#include "scope_view.h"

// Mouse tracking lets onMove fire with no button held.
ScopePlot::ScopePlot(QWidget* parent) : QWidget(parent), canvas_(kWidth, kHeight, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("imgScope"));
    setMouseTracking(true);
    // Unstretched is the starting state: the widget's maximum size is capped at the canvas size.
    setStretched(false);
    canvas_.fill(Qt::lightGray);
}

void ScopePlot::setStretched(bool on)
{
    stretched_ = on;
    setMinimumSize(kLeastWidth, kLeastHeight);
    if (on) {
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    } else {
        setMaximumSize(kWidth, kHeight);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    }
    update();
}

QPoint ScopePlot::toCanvas(QPointF widgetPos) const
{
    // An unscaled widget maps one to one. The size check also prevents division by zero for a
    // widget that has not been laid out yet.
    if (size() == canvas_.size() || width() <= 0 || height() <= 0)
        return widgetPos.toPoint();
    // Example: a widget 492 pixels wide maps x = 246 to 246 * 985 / 492 = 492.5, truncated to 492.
    return QPoint(int(widgetPos.x() * kWidth / width()), int(widgetPos.y() * kHeight / height()));
}

void ScopePlot::scrollPlot(int shift, QRgb fill)
{
    if (shift <= 0)
        return;
    // Clamping keeps the memmove length non-negative. A shift of the whole width only fills the
    // strip.
    shift = std::min(shift, kPlotWidth);
    for (int y = kPlotTop; y < kPlotBottom; ++y) {
        auto* row = reinterpret_cast<QRgb*>(canvas_.scanLine(y));
        // memmove is used because source and destination overlap within the row. Only rows
        // kPlotTop to kPlotBottom - 1 are moved, so the axes and texts outside the plot stay put.
        std::memmove(row + kPlotLeft, row + kPlotLeft + shift, std::size_t(kPlotWidth - shift) * sizeof(QRgb));
        std::fill(row + kPlotRight - shift, row + kPlotRight, fill);
    }
}

void ScopePlot::setMarks(QPoint m1, QPoint m2)
{
    marks_ = true;
    m1_ = m1, m2_ = m2;
    update();
}

void ScopePlot::clearMarks()
{
    marks_ = false;
    update();
}

void ScopePlot::setBand(const QRect& band)
{
    bandShown_ = true;
    band_ = band;
    update();
}

void ScopePlot::clearBand()
{
    bandShown_ = false;
    update();
}

void ScopePlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The scale is applied before any drawing, so the marks and the band, given in canvas
    // coordinates, land where the canvas pixels do.
    if (size() != canvas_.size())
        p.scale(double(width()) / kWidth, double(height()) / kHeight);
    p.drawImage(0, 0, canvas_);
    if (marks_) {
        // A small diamond per channel, in the channel's colour, its corner 4 pixels up and left.
        const std::pair<QPoint, QColor> marks[] = {{m1_, Qt::yellow}, {m2_, Qt::white}};
        for (const auto& [at, colour] : marks) {
            // The diamond is centred 4 pixels right of and below the mark point, with a red
            // outline.
            const QPoint c = at + QPoint(4, 4);
            p.setPen(QPen(Qt::red, 1));
            p.setBrush(colour);
            p.drawPolygon(QPolygon({c + QPoint(0, -4), c + QPoint(4, 0), c + QPoint(0, 4), c + QPoint(-4, 0)}));
        }
    }
    if (bandShown_) {
        p.setPen(QPen(Qt::white, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(band_);
    }
}

void ScopePlot::mousePressEvent(QMouseEvent* e)
{
    if (onPress && e->button() == Qt::LeftButton)
        onPress(toCanvas(e->position()));
}

void ScopePlot::mouseMoveEvent(QMouseEvent* e)
{
    // Move events are passed on for any button state, including none. The other three events pass
    // on only the left button.
    if (onMove)
        onMove(toCanvas(e->position()));
}

void ScopePlot::mouseReleaseEvent(QMouseEvent* e)
{
    if (onRelease && e->button() == Qt::LeftButton)
        onRelease(toCanvas(e->position()));
}

void ScopePlot::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (onDoubleClick && e->button() == Qt::LeftButton)
        onDoubleClick(toCanvas(e->position()));
}
