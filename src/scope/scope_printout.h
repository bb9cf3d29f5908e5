#pragma once

#include <QRect>
#include <QString>

#include "scope_view.h"

class QPainter;

// Where the printed page puts the scope plot, in printer pixels: the plot is six times the screen
// picture whatever the paper, its right edge 600 pixels in from the page's right edge.
struct ScopePrintGeometry {
    int W = 0, H = 0;    // page size
    int PW = 0, PH = 0;  // plot size
    int X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
    double DX = 0, DY = 0;  // pixels per sample position and per raw value
    ScopeView view;         // the view printed: its end within the stored samples
};

// The view is limited to the `count` stored samples before the steps are taken from it.
ScopePrintGeometry ScopePrintLayout(int pageW, int pageH, QSize picture, ScopeView view, std::int32_t count);

// Label under the plot for channel ch (0 or 1), with the assigned address of the extended list's
// first row.
QString ScopePrintLabel(int ch);

// Paints the page: plot, curves of both buffers, margins, labels, frame and the screen's axis texts.
void PaintScopePage(QPainter& p, const ScopePrintGeometry& g);
