#pragma once

#include <QString>
#include <QTableWidget>

// Sets the text of a grid cell, making the cell when the grid has none there yet.
inline void SetGridCellText(QTableWidget* grid, int col, int row, const QString& text)
{
    auto* item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, col, item);
    }
    item->setText(text);
}
