/*
 * Stores one label and one frame per grid row below the header and formats a cell only when the
 * view asks for it; grid row r is model row r - 1. reset and clearCells rebuild the whole model,
 * while setRow replaces one row and signals its span. hint maps a data byte of a "Package Send"
 * row back to its offset in the image, using the package size and image type given at reset.
 */
#include "frame_grid_model.h"

#include "keypad_protocol.h"

#include <algorithm>

namespace torvel::keypad {

namespace {
const QString kPackageSend = QStringLiteral("Package Send:");
}

FrameGridModel::FrameGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    // A grid of 100 rows, so 99 stored rows, sized for type B with the default buffer.
    reset(100, kDefaultBufferSize + 15, int(ImageType::B), kDefaultBufferSize);
}

void FrameGridModel::reset(int gridRows, int gridColumns, int imageType, int packageSize)
{
    beginResetModel();
    // The header row is not stored; a count of 1 or less gives an empty model.
    rows_.assign(std::size_t(std::max(gridRows - 1, 0)), Row{});
    columns_ = gridColumns;
    imageType_ = imageType;
    packageSize_ = packageSize;
    endResetModel();
}

void FrameGridModel::setColumns(int gridColumns)
{
    beginResetModel();
    columns_ = gridColumns;
    endResetModel();
}

void FrameGridModel::setRow(int gridRow, const QString& label, const QByteArray& bytes)
{
    // Row 0, the header, and rows past the end are ignored.
    if (gridRow < 1 || gridRow >= gridRows())
        return;
    rows_[std::size_t(gridRow - 1)] = Row{label, bytes};
    emit dataChanged(index(gridRow - 1, 0), index(gridRow - 1, columns_ - 1));
}

void FrameGridModel::clearCells()
{
    beginResetModel();
    for (Row& row : rows_)
        row = Row{};
    endResetModel();
}

QString FrameGridModel::cellText(int gridRow, int column) const
{
    if (gridRow < 1 || gridRow >= gridRows() || column < 0 || column >= columns_)
        return {};
    const Row& row = rows_[std::size_t(gridRow - 1)];
    if (column == 0)
        return row.label;
    const int i = column - 1;
    // Cells past the end of the frame stay blank.
    if (i >= row.bytes.size())
        return {};
    // The first six rows (single commands) show words, the package and verify rows bytes.
    const int width = gridRow <= 6 ? 4 : 2;
    // A byte 0xAB shows as "0x00AB" in rows 1 to 6 and as "0xAB" below them.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(std::uint8_t(row.bytes[i]), width, 16, QChar(u'0')).toUpper();
}

QString FrameGridModel::hint(int gridRow, int column) const
{
    if (gridRow < 1 || gridRow >= gridRows() || column < 1)
        return {};
    const Row& row = rows_[std::size_t(gridRow - 1)];
    if (!row.label.startsWith(QStringLiteral("Package Send")))
        return {};
    bool ok = false;
    // "Package Send:12" gives k = 12; a label without a number gives no hint.
    const int k = row.label.mid(kPackageSend.size()).toInt(&ok);
    if (!ok)
        return {};
    const int offset = packageDataOffset(ImageType(imageType_));
    // Data bytes are those after the type's header offset and before the last two bytes.
    const int dataCount = int(row.bytes.size()) - offset - 2;
    const int position = column - 1 - offset;
    if (position < 0 || position >= dataCount)
        return {};
    // With package size 256, k = 2 and position 5, the hint reads "filebuf[517]=0x…", the value
    // without padding.
    const std::uint8_t value = std::uint8_t(row.bytes[column - 1]);
    return QStringLiteral("filebuf[%1]=0x%2")
        .arg(qint64(k) * packageSize_ + position)
        .arg(QString::number(value, 16).toUpper());
}

int FrameGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

int FrameGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : columns_;
}

QVariant FrameGridModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return cellText(index.row() + 1, index.column());
}

QVariant FrameGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section == 0 ? QVariant(QString()) : QVariant(QString::number(section - 1));
    return QString::number(section + 1);
}

} // namespace torvel::keypad
