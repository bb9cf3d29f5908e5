#pragma once

#include <QAbstractTableModel>
#include <QImage>
#include <QStyledItemDelegate>
#include <QString>
#include <array>
#include <vector>

#include "shown_text.h"

// The 14 columns of a group page: key, four attribute icons, code, value, mark, unit, separator,
// minimum, maximum, default and description.
enum ParaGridColumn : int {
    kColKey = 0,
    kColReadOnly = 1,
    kColNoFly = 2,
    kColReBoot = 3,
    kColRam = 4,
    kColCode = 5,
    kColValue = 6,
    kColMark = 7,
    kColUnit = 8,
    kColSep = 9,
    kColMin = 10,
    kColMax = 11,
    kColDef = 12,
    kColDesc = 13,
    kParaGridColumns = 14,
};

// The texts of one page's grid. Row 0 of the old string grid is the view's header; model row r is
// grid row r + 1, so record i of the group sits in model row i. `group` is the workspace group the
// page shows, -1 for the compare page.
class ParaGridModel final : public QAbstractTableModel {
public:
    ParaGridModel(int group, int rows, QObject* parent);

    int group() const { return group_; }
    int rowCount(const QModelIndex& = {}) const override { return int(cells_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return kParaGridColumns; }
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    QString text(int row, int column) const;
    void setText(int row, int column, const QString& text);
    void setHeader(int column, const QString& text);
    void appendRow();
    // Drops the rows from `rows` on; nothing when the model has no more than that.
    void truncate(int rows);

private:
    int group_;
    std::vector<std::array<QString, kParaGridColumns>> cells_;
    std::array<QString, kParaGridColumns> headers_;
};

// Paints the blue frame of the value column and, while editing is allowed, the attribute icons of
// the records in use; cells show their text bounded as every list of file text does.
class ParaGridDelegate final : public torvel::ShownTextDelegate {
public:
    // Icons of columns 1 to 4 in their order.
    ParaGridDelegate(const std::array<QImage, 4>& icons, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::array<QImage, 4> icons_;
};

// The icon pictures from the program's "icons" folder; a picture that is not there is drawn here,
// so the legend and the grids stay readable.
std::array<QImage, 4> Load_Para_Icons(const QString& programFolder);
