/*
 * Indexes a language file once into line starts and section lines, and serves lines to list views,
 * decoding each one only when it is asked for. The constructor keeps the converted text and its
 * encoding, records each line's start, notes the lines shaped like "[name]" and remembers the
 * longest line; a closing offset ends the last line. LanguageFileModel shares that text and shows
 * either every line or every section name, decoding long rows only as far as they are shown.
 */
#include "language_file_lines.h"

#include <QSize>
#include <algorithm>
#include <climits>

#include "text_codec.h"

namespace torvel {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

QByteArrayView trimmed(QByteArrayView line)
{
    while (!line.isEmpty() && isBlank(line.front()))
        line = line.sliced(1);
    while (!line.isEmpty() && isBlank(line.back()))
        line.chop(1);
    return line;
}

bool isSectionLine(QByteArrayView line)
{
    line = trimmed(line);
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

} // namespace

LanguageFileText::LanguageFileText(QByteArray bytes)
    : bytes_(fileTextOf(std::move(bytes)).text), encoding_(fileEncodingOf(bytes_))
{
    const char* data = bytes_.constData();
    const qsizetype n = bytes_.size();
    qsizetype begin = bytes_.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qsizetype longestSize = -1;
    // A line whose length equals the longest so far does not replace it, so the first of several
    // longest lines is kept.
    auto addLine = [&](qsizetype end) {
        const qsizetype line = qsizetype(starts_.size());
        starts_.push_back(quint32(begin));
        const QByteArrayView text(data + begin, end - begin);
        if (isSectionLine(text))
            sections_.push_back(quint32(line));
        if (end - begin > longestSize) {
            longestSize = end - begin;
            longest_ = line;
        }
    };
    // Each start is followed by its line's ending, so a line's end is found again from the start
    // of the next one.
    for (qsizetype i = begin; i < n; ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n')
            continue;
        addLine(i);
        // CR LF is one ending: the LF is skipped so it makes no empty line. For "a\r\nb" the
        // starts are 0 and 3, then the closing 4.
        if (c == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    // A last line without an ending is still added; a text that ends in a line break gets no empty
    // line after it.
    if (begin < n)
        addLine(n);
    starts_.push_back(quint32(n));
    starts_.shrink_to_fit();
    sections_.shrink_to_fit();
}

QByteArrayView LanguageFileText::lineBytes(qsizetype line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    const qsizetype begin = starts_[std::size_t(line)];
    qsizetype end = starts_[std::size_t(line) + 1];
    // Drop the line's ending: CR LF, LF or CR (the last line may have none). A line holds neither.
    if (end > begin && bytes_[end - 1] == '\n')
        --end;
    if (end > begin && bytes_[end - 1] == '\r')
        --end;
    return QByteArrayView(bytes_.constData() + begin, end - begin);
}

QString LanguageFileText::line(qsizetype line) const { return decodeLine(lineBytes(line), encoding_); }

QByteArrayView LanguageFileText::sectionNameBytes(qsizetype line) const
{
    QByteArrayView name = trimmed(lineBytes(line));
    // The first and last bytes are cut without being checked, so this is meant for the lines
    // listed in sectionLines.
    if (name.size() < 2)
        return {};
    return trimmed(name.sliced(1, name.size() - 2));
}

QString LanguageFileText::sectionName(qsizetype line) const { return decodeLine(sectionNameBytes(line), encoding_); }

LanguageFileModel::LanguageFileModel(Rows rows, QObject* parent) : QAbstractListModel(parent), rows_(rows) {}

void LanguageFileModel::setText(std::shared_ptr<const LanguageFileText> text)
{
    beginResetModel();
    text_ = std::move(text);
    // The cached lengths are keyed by row of the old text, so they go with it.
    longRowLengths_.clear();
    endResetModel();
}

void LanguageFileModel::clear() { setText(nullptr); }

void LanguageFileModel::setRowSize(QSize size)
{
    if (size == rowSize_)
        return;
    // A view caches the one size of uniform rows; a reset makes it ask again.
    beginResetModel();
    rowSize_ = size;
    endResetModel();
}

int LanguageFileModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !text_)
        return 0;
    const qsizetype n = rows_ == Rows::Lines ? text_->lineCount() : qsizetype(text_->sectionLines().size());
    // A list model counts rows in int, so only the first INT_MAX rows of a longer file are shown.
    return int(std::min<qsizetype>(n, INT_MAX));
}

QString LanguageFileModel::rowText(int row) const
{
    if (!text_ || row < 0 || row >= rowCount())
        return {};
    if (rows_ == Rows::Sections)
        return text_->sectionName(text_->sectionLines()[std::size_t(row)]);
    return text_->line(row);
}

QVariant LanguageFileModel::data(const QModelIndex& index, int role) const
{
    if (!text_ || !index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::SizeHintRole && rowSize_.isValid())
        return rowSize_;
    if (role != Qt::DisplayRole)
        return {};
    const QByteArrayView bytes = rowBytes(index.row());
    if (bytes.size() <= kMaxDecodedBytes)
        return shownLine(decodeLine(bytes, text_->encoding()));
    // try_emplace tells whether the row is new: only then is its whole text decoded for its
    // length, once; the shown text is decoded only up to kMaxDecodedBytes.
    auto [known, added] = longRowLengths_.try_emplace(index.row(), 0);
    if (added)
        known->second = decodeLine(bytes, text_->encoding()).size();
    return cutShownText(decodeLine(bytes, text_->encoding(), kMaxDecodedBytes), kMaxShownLine, known->second);
}

QByteArrayView LanguageFileModel::rowBytes(int row) const
{
    if (rows_ == Rows::Lines)
        return text_->lineBytes(row);
    // In Sections mode row n is the n-th section line, e.g. row 0 is the line of the first
    // "[name]".
    return text_->sectionNameBytes(text_->sectionLines()[std::size_t(row)]);
}

} // namespace torvel
