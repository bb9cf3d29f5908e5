#pragma once

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>
#include <vector>

namespace torvel::keypad {

// The frame grid of the engineering view. Row 0 is the byte-index header (the view's horizontal
// header); column 0 names the row and column i + 1 shows byte i of that row's frame. Cells are
// formatted when drawn, so a grid of 100,000+ package rows holds only the frames' bytes.
class FrameGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit FrameGridModel(QObject* parent = nullptr);

    // Grid rows and columns as the flasher counts them (header row and name column included).
    void reset(int gridRows, int gridColumns, int imageType, int packageSize);
    void setColumns(int gridColumns);
    int gridRows() const { return int(rows_.size()) + 1; }
    int gridColumns() const { return columns_; }
    void setRow(int gridRow, const QString& label, const QByteArray& bytes);
    // Empties every cell below the header.
    void clearCells();

    QString cellText(int gridRow, int column) const;
    // The hint of a package's data byte ("filebuf[offset]=0xNN"), or an empty text.
    QString hint(int gridRow, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        QString label;
        QByteArray bytes;
    };
    std::vector<Row> rows_;  // grid row r is rows_[r - 1]
    int columns_ = 0;
    int imageType_ = 0;
    int packageSize_ = 0;
};

} // namespace torvel::keypad
