#pragma once

class QWidget;

// The width a window needs so that the window manager shows its whole title: the title in the
// desktop's title font, the icon and the title-bar buttons.
int Window_Title_Width(const QWidget* window);

// Makes the title width (or the layout's minimum, when larger) the window's minimum width; a
// window already wide enough keeps its size.
void Fit_Window_Title(QWidget* window);
