#pragma once

class QString;
class QVBoxLayout;
class QWidget;

// Lays a window's controls on a page that scrolls within the window: made smaller than its
// controls need (tiled in the frame, beside the message panel, maximised on a small screen) the
// window scrolls instead of squeezing or cutting them. Returns the page's layout, for the controls.
QVBoxLayout* ScrolledPage(QWidget* window, const QString& scrollName, const QString& pageName);
