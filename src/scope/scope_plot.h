#pragma once

#include <QImage>
#include <QWidget>
#include <functional>

// The scope's picture: a fixed canvas that the window paints into, with the cursor marks and the
// rubber band drawn over it (they come and go without touching the canvas). Mouse events are
// handed to the window in canvas coordinates.
class ScopePlot final : public QWidget {
public:
    static constexpr int kWidth = 985;
    static constexpr int kHeight = 470;
    // Where the window has less room than the canvas (beside the main window's message panel, or
    // maximised on a small screen) the picture is drawn smaller, down to half its size, so that the
    // readouts beside it stay in view.
    static constexpr int kLeastWidth = kWidth / 2;
    static constexpr int kLeastHeight = kHeight / 2;

    explicit ScopePlot(QWidget* parent = nullptr);

    QImage& canvas() { return canvas_; }
    // Moves the plot rectangle's pixels left by shift and fills the freed strip with fill.
    void scrollPlot(int shift, QRgb fill);

    void setMarks(QPoint m1, QPoint m2);
    void clearMarks();
    bool marksShown() const { return marks_; }
    QPoint mark(int ch) const { return ch == 0 ? m1_ : m2_; }
    void setBand(const QRect& band);
    void clearBand();
    QRect band() const { return band_; }
    bool bandShown() const { return bandShown_; }

    std::function<void(QPoint)> onPress, onMove, onRelease, onDoubleClick;

    // Stretched, the picture is drawn over the whole widget, which may be larger than the canvas;
    // otherwise the widget keeps the canvas's size where it has the room. Mouse positions are
    // handed on in canvas coordinates either way.
    void setStretched(bool on);
    bool stretched() const { return stretched_; }
    QPoint toCanvas(QPointF widgetPos) const;

    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QImage canvas_;
    bool marks_ = false;
    QPoint m1_, m2_;
    bool bandShown_ = false;
    QRect band_;
    bool stretched_ = false;
};
