/*
 * A QTabBar that wraps its tabs into several rows instead of scrolling. Each tab is shown by a
 * checkable QToolButton child, kept in step with the tabs by syncButtons. arrange lays the buttons
 * out into rows from the tab size hints and a width. The event filter paints each button as a
 * styled tab, while the bar's own painting and mouse handling are switched off. syncButtons must
 * run after any change to the tabs, and placeButtons after any resize.
 */
#include "wrapping_tab_bar.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>

TWrappingTabBar::TWrappingTabBar(QWidget* parent) : QTabBar(parent)
{
    // Rows take the place of scroll buttons, and tabs keep their full text.
    setUsesScrollButtons(false);
    setElideMode(Qt::ElideNone);
    setExpanding(false);
    setDrawBase(false);
    // The checked button must follow the current tab however the current tab changes.
    connect(this, &QTabBar::currentChanged, this, [this] { syncButtons(); });
}

QToolButton* TWrappingTabBar::tabButtonAt(int index) const
{
    // Out of range gives nullptr, because the tab may be gone by the time a click handler runs.
    return index >= 0 && index < int(buttons_.size()) ? buttons_[index] : nullptr;
}

// Inside a tab widget the bar is given the widget's whole width; its height follows from the rows
// that width needs.
int TWrappingTabBar::availableWidth() const
{
    const QWidget* p = parentWidget();
    return qobject_cast<const QTabWidget*>(p) ? p->width() : width();
}

// Tabs in their natural widths, left to right, a new row when the next one would not fit; each
// row is then widened to the full width, as multi-row tabs are.
std::vector<TWrappingTabBar::Place> TWrappingTabBar::arrange(int width) const
{
    std::vector<Place> places;
    int height = 0;
    // Every row uses the tallest tab's height, so the rows line up.
    for (int i = 0; i < count(); ++i)
        height = std::max(height, tabSizeHint(i).height());
    auto justify = [&](std::size_t first) {
        const int length = int(places.size() - first);
        // Spare space comes from the row's last tab: with width 300 and a last right edge of 249,
        // spare is 50.
        const int spare = std::max(0, width - places.back().rect.right() - 1);
        int shift = 0;
        for (int k = 0; k < length; ++k) {
            Place& p = places[first + k];
            // Spare 50 over 3 tabs grows them by 17, 17 and 16; shift moves each tab by the growth
            // before it, so the tabs stay adjacent.
            const int grow = spare / length + (k < spare % length ? 1 : 0);
            p.rect.translate(shift, 0);
            p.rect.setWidth(p.rect.width() + grow);
            p.rowLength = length;
            shift += grow;
        }
    };
    int x = 0, row = 0;
    std::size_t rowStart = 0;
    for (int i = 0; i < count(); ++i) {
        const int w = tabSizeHint(i).width();
        // The x > 0 test means a tab wider than the whole width sits alone on its row instead of
        // leaving an empty row.
        if (x > 0 && x + w > width) {
            justify(rowStart);
            rowStart = places.size();
            x = 0;
            ++row;
        }
        // The column is the tab's place within its row; rowLength is filled in by justify.
        places.push_back({QRect(x, row * height, w, height), row, int(places.size() - rowStart), 0});
        x += w;
    }
    if (!places.empty())
        justify(rowStart);
    return places;
}

QSize TWrappingTabBar::sizeHint() const
{
    QTabBar::sizeHint();  // lays out tabs changed while hidden, which brings the buttons up to date
    const std::vector<Place> places = arrange(availableWidth());
    // With no tabs there are no rows, so the base hint is used.
    if (places.empty())
        return QTabBar::sizeHint();
    // The height ends at the last row: two rows of 24 give 48.
    return {availableWidth(), places.back().rect.bottom() + 1};
}

QSize TWrappingTabBar::minimumSizeHint() const
{
    // The minimum width is the widest tab, so every tab can fit alone on a row.
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, tabSizeHint(i).width());
    return {widest, sizeHint().height()};
}

void TWrappingTabBar::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    syncButtons();
}

void TWrappingTabBar::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    syncButtons();
}

void TWrappingTabBar::tabLayoutChange()
{
    QTabBar::tabLayoutChange();
    syncButtons();
}

void TWrappingTabBar::syncButtons()
{
    // Buttons stand by index, and their text and state are reset below, so it does not matter
    // which buttons are dropped.
    while (int(buttons_.size()) > count()) {
        // Later: a tab may be removed by a handler of the very click that its button is sending.
        QToolButton* gone = buttons_.back();
        buttons_.pop_back();
        gone->hide();
        gone->deleteLater();
    }
    while (int(buttons_.size()) < count()) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAttribute(Qt::WA_Hover);
        b->installEventFilter(this);
        // The index is looked up when the click happens, because removals shift the buttons after
        // it.
        connect(b, &QToolButton::clicked, this, [this, b] {
            const auto at = std::find(buttons_.begin(), buttons_.end(), b);
            if (at != buttons_.end())
                setCurrentIndex(int(at - buttons_.begin()));
            b->setChecked(b == tabButtonAt(currentIndex()));  // a click on the current tab keeps it
        });
        b->show();
        buttons_.push_back(b);
    }
    for (int i = 0; i < count(); ++i) {
        QToolButton* b = buttons_[i];
        b->setText(tabText(i));
        b->setToolTip(tabToolTip(i));
        b->setEnabled(isTabEnabled(i));
        b->setChecked(i == currentIndex());
        b->update();
    }
    placeButtons();
    // The row count may have changed, so the parent is asked to lay out the bar again.
    updateGeometry();
}

void TWrappingTabBar::placeButtons()
{
    const std::vector<Place> places = arrange(width());
    for (std::size_t i = 0; i < places.size() && i < buttons_.size(); ++i)
        buttons_[i]->setGeometry(places[i].rect);
}

void TWrappingTabBar::resizeEvent(QResizeEvent* e)
{
    QTabBar::resizeEvent(e);
    placeButtons();
}

// The buttons are the tabs; the bar's own one-row drawing and clicks would contradict them.
void TWrappingTabBar::paintEvent(QPaintEvent*) {}
void TWrappingTabBar::mousePressEvent(QMouseEvent* e) { QWidget::mousePressEvent(e); }
void TWrappingTabBar::mouseMoveEvent(QMouseEvent* e) { QWidget::mouseMoveEvent(e); }
void TWrappingTabBar::mouseReleaseEvent(QMouseEvent* e) { QWidget::mouseReleaseEvent(e); }
void TWrappingTabBar::mouseDoubleClickEvent(QMouseEvent* e) { QWidget::mouseDoubleClickEvent(e); }

bool TWrappingTabBar::eventFilter(QObject* watched, QEvent* e)
{
    auto* b = qobject_cast<QToolButton*>(watched);
    if (!b || std::find(buttons_.begin(), buttons_.end(), b) == buttons_.end())
        return QTabBar::eventFilter(watched, e);
    // Returning true stops the button from drawing itself as a tool button.
    if (e->type() == QEvent::Paint) {
        paintTab(b);
        return true;
    }
    // Hover is read from underMouse when painting, so entering or leaving must trigger a repaint.
    if (e->type() == QEvent::Enter || e->type() == QEvent::Leave)
        b->update();
    return QTabBar::eventFilter(watched, e);
}

void TWrappingTabBar::paintTab(QToolButton* button)
{
    const int index = int(std::find(buttons_.begin(), buttons_.end(), button) - buttons_.begin());
    const std::vector<Place> places = arrange(width());
    // A button without a place (more buttons than tabs) is not painted.
    if (index >= int(places.size()))
        return;
    const Place& place = places[index];
    QStyleOptionTab opt;
    initStyleOption(&opt, index);
    opt.rect = button->rect();
    opt.state.setFlag(QStyle::State_MouseOver, button->underMouse());
    // A row of three gives Beginning, Middle and End; a row of one gives OnlyOneTab.
    if (place.rowLength == 1)
        opt.position = QStyleOptionTab::OnlyOneTab;
    else if (place.column == 0)
        opt.position = QStyleOptionTab::Beginning;
    else
        opt.position = place.column == place.rowLength - 1 ? QStyleOptionTab::End : QStyleOptionTab::Middle;
    const int current = currentIndex();
    // Adjacency counts only within a row, so the first tab of the next row is never shown as
    // beside the current tab.
    const bool sameRow = current >= 0 && current < int(places.size()) && places[current].row == place.row;
    opt.selectedPosition = !sameRow                ? QStyleOptionTab::NotAdjacent
                           : current == index - 1 ? QStyleOptionTab::PreviousIsSelected
                           : current == index + 1 ? QStyleOptionTab::NextIsSelected
                                                  : QStyleOptionTab::NotAdjacent;
    QPainter painter(button);
    style()->drawControl(QStyle::CE_TabBarTab, &opt, &painter, this);
}
