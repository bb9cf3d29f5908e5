#pragma once

#include <QTabBar>
#include <vector>

class QToolButton;

// A tab bar that wraps its tabs onto as many rows as the width needs, so that every tab shows its
// whole name at once; Qt's own bar keeps one row and scrolls the rest out of sight. Each tab is a
// real button drawn as a tab (clicks, hover and accessibility come with it); the bar's own one-row
// layout is neither drawn nor used for clicks.
class TWrappingTabBar : public QTabBar {
    Q_OBJECT
public:
    explicit TWrappingTabBar(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The button that stands for the tab at index, or nullptr.
    QToolButton* tabButtonAt(int index) const;

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
    void tabLayoutChange() override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct Place {
        QRect rect;
        int row, column, rowLength;
    };
    std::vector<Place> arrange(int width) const;
    int availableWidth() const;
    void syncButtons();
    void placeButtons();
    void paintTab(QToolButton* button);

    std::vector<QToolButton*> buttons_;
};
