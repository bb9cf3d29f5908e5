/*
 * Keeps a parameter grid's cell texts in a table model with a fixed column count and a variable
 * number of rows. A delegate draws a frame around value cells and attribute icons over them, and a
 * loader supplies the four icons. The delegate uses the model's group to find the workspace record
 * behind each row. It draws an icon only when that record is visible and the column's attribute
 * holds. Icons come from picture files in the program folder's icons directory; any file that
 * fails to load is replaced by a drawn letter square.
 */
#include "para_grid_model.h"

#include <QDir>
#include <QPainter>

#include "para_workspace.h"
#include "picture_file.h"

// A negative row count gives an empty model instead of a huge unsigned size.
ParaGridModel::ParaGridModel(int group, int rows, QObject* parent)
    : QAbstractTableModel(parent), group_(group), cells_(std::size_t(std::max(rows, 0)))
{
}

QVariant ParaGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    return cells_[std::size_t(index.row())][std::size_t(index.column())];
}

QVariant ParaGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return QString();
    // Vertical headers are empty strings, so rows show no numbers; sections outside the grid's
    // columns also read as empty.
    return section >= 0 && section < kParaGridColumns ? headers_[std::size_t(section)] : QString();
}

QString ParaGridModel::text(int row, int column) const
{
    // A row or column out of range reads as an empty string instead of failing.
    if (row < 0 || row >= rowCount() || column < 0 || column >= kParaGridColumns)
        return {};
    return cells_[std::size_t(row)][std::size_t(column)];
}

void ParaGridModel::setText(int row, int column, const QString& text)
{
    // Writes out of range are ignored and send no signal.
    if (row < 0 || row >= rowCount() || column < 0 || column >= kParaGridColumns)
        return;
    cells_[std::size_t(row)][std::size_t(column)] = text;
    const QModelIndex i = index(row, column);
    // Only the one changed cell is reported, for the display role alone.
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void ParaGridModel::setHeader(int column, const QString& text)
{
    headers_[std::size_t(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void ParaGridModel::appendRow()
{
    // Bracketing the append lets attached views add the row; it starts with every cell empty.
    beginInsertRows({}, rowCount(), rowCount());
    cells_.emplace_back();
    endInsertRows();
}

void ParaGridModel::truncate(int rows)
{
    // A negative count clears every row, while a count at or above the current size changes
    // nothing; for example, truncate(5) on three rows returns at once.
    rows = std::max(rows, 0);
    if (rows >= rowCount())
        return;
    beginRemoveRows({}, rows, rowCount() - 1);
    cells_.resize(std::size_t(rows));
    endRemoveRows();
}

ParaGridDelegate::ParaGridDelegate(const std::array<QImage, 4>& icons, QObject* parent)
    : torvel::ShownTextDelegate(parent), icons_(icons)
{
}

namespace {

bool iconRule(const CParaInfo& r, int column)
{
    switch (column) {
    case kColReadOnly: return r.Is_ReadOnly();
    case kColNoFly: return r.Is_NoFly();
    case kColReBoot: return r.Is_ReBoot();
    case kColRam: return r.Is_Ram();
    default: return false;
    }
}

} // namespace

void ParaGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The default painting comes first so that the frame and icons are drawn over it.
    QStyledItemDelegate::paint(painter, option, index);
    const QRect c = option.rect;
    const int col = index.column();
    const auto* model = dynamic_cast<const ParaGridModel*>(index.model());
    // The compare page keeps an empty last row for the next difference; it has no value to frame.
    const bool compareTail = model && model->group() < 0 && index.row() == model->rowCount() - 1;
    if (col == kColValue && !compareTail) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 255));
        // With no pen, each rectangle is filled by the brush, so these four one-pixel strips form
        // a blue frame of both sides and of rows one pixel inside the top and bottom.
        painter->drawRect(QRect(QPoint(c.right(), c.top() + 1), QPoint(c.right(), c.bottom() - 1)));
        painter->drawRect(QRect(QPoint(c.left(), c.top() + 1), QPoint(c.left(), c.bottom() - 1)));
        painter->drawRect(QRect(QPoint(c.left(), c.top() + 1), QPoint(c.right(), c.top() + 1)));
        painter->drawRect(QRect(QPoint(c.left(), c.bottom() - 1), QPoint(c.right(), c.bottom() - 1)));
        painter->restore();
        // A value cell never carries an icon.
        return;
    }
    // Icons appear only in the four attribute columns, and only while parameters may be edited.
    if (col < kColReadOnly || col > kColRam || !bParaEditable)
        return;
    if (!model || model->group() < 0 || model->group() >= kMaxParaGroups)
        return;
    const int g = model->group();
    const int i = index.row();
    // Rows past the group's count or its records draw no icon, so grid rows beyond the group stay
    // blank.
    if (i >= nGroupCap[g] || std::size_t(i) >= pParaInfo[g].size())
        return;
    const CParaInfo& r = pParaInfo[g][std::size_t(i)];
    if (r.Is_Visible() && iconRule(r, col))
        painter->drawImage(c.topLeft(), icons_[std::size_t(col - kColReadOnly)]);
}

namespace {

QImage drawnIcon(QColor colour, QChar letter)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setBrush(colour);
    p.setPen(Qt::black);
    p.drawRect(1, 1, 13, 13);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(1, 1, 14, 14), Qt::AlignCenter, QString(letter));
    return img;
}

} // namespace

std::array<QImage, 4> Load_Para_Icons(const QString& programFolder)
{
    struct Pic {
        const char* file;
        QColor colour;
        char letter;
    };
    static const Pic pics[4] = {{"ReadOnly.bmp", QColor(128, 128, 128), 'R'},
                                {"NoFly.bmp", QColor(200, 0, 0), 'S'},
                                {"ReBoot.bmp", QColor(0, 128, 0), 'P'},
                                {"Ram.bmp", QColor(0, 0, 160), 'M'}};
    std::array<QImage, 4> out;
    const QDir icons(QDir(programFolder).filePath(QStringLiteral("icons")));
    for (std::size_t k = 0; k < 4; ++k) {
        QString error;
        const QImage img = LoadPictureFile(icons.filePath(QString::fromLatin1(pics[k].file)), error);
        // A null image from the loader (missing or unreadable file) is replaced by the drawn icon;
        // the error text is not used.
        out[k] = img.isNull() ? drawnIcon(pics[k].colour, QChar::fromLatin1(pics[k].letter)) : img;
    }
    return out;
}
