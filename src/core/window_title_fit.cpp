#include "window_title_fit.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace {

// Room for the window icon and the three title-bar buttons on the usual desktops.
constexpr int kTitleBarExtras = 130;

} // namespace

int Window_Title_Width(const QWidget* window)
{
    // Many window managers draw titles in bold; measuring bold keeps every one of them whole.
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kTitleBarExtras;
}

void Fit_Window_Title(QWidget* window)
{
    // A minimum, not a resize: a window not yet shown still takes its layout's size at showing,
    // and one that is narrower grows.
    window->setMinimumWidth(std::max(Window_Title_Width(window), window->minimumSizeHint().width()));
}
