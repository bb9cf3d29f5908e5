#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QSize>
#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

#include "shown_text.h"
#include "text_codec.h"

namespace torvel {

// The text of a language file as its bytes and the offsets of its lines. A line is decoded (with
// the one text decoder, as the program reads the file) only when it is asked for, so a file of
// millions of lines costs its own size and four bytes a line. Lines end at CR LF, LF or a lone CR;
// a file's last line needs no ending, and a leading byte order mark is no text. A UTF-16 file is
// held as its UTF-8 text.
class LanguageFileText {
public:
    explicit LanguageFileText(QByteArray bytes);

    qsizetype lineCount() const { return qsizetype(starts_.size()) - 1; }
    QByteArrayView lineBytes(qsizetype line) const;
    QString line(qsizetype line) const;
    FileEncoding encoding() const { return encoding_; }
    // The lines that open a section ("[name]", blanks around allowed), in file order.
    const std::vector<quint32>& sectionLines() const { return sections_; }
    // A section line's name, trimmed, without its brackets.
    QString sectionName(qsizetype line) const;
    QByteArrayView sectionNameBytes(qsizetype line) const;
    // The line with the most bytes, for the width of a view that shows them all; -1 when none.
    qsizetype longestLine() const { return longest_; }

private:
    QByteArray bytes_;
    FileEncoding encoding_ = FileEncoding::Utf8;
    // Line i is bytes_[starts_[i], ends_(i)); the last entry is the end of the text.
    std::vector<quint32> starts_;
    std::vector<quint32> sections_;
    qsizetype longest_ = -1;
};

// A list of the file's lines (rows = lines), or of its section names (rows = section lines).
class LanguageFileModel : public QAbstractListModel {
public:
    enum class Rows { Lines, Sections };
    explicit LanguageFileModel(Rows rows, QObject* parent = nullptr);

    void setText(std::shared_ptr<const LanguageFileText> text);
    const std::shared_ptr<const LanguageFileText>& text() const { return text_; }
    void clear();
    // Every row takes this size, so a view lays out millions of rows without asking for each.
    void setRowSize(QSize size);

    // A row's whole text (data() shows it as every list does, cut at kMaxShownLine with the mark).
    QString rowText(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // A row of more bytes than this is decoded only as far as a shown line reaches: decoding
    // megabytes at every repaint would stall the window. Four bytes hold at least one character in
    // every encoding the files use.
    static constexpr qsizetype kMaxDecodedBytes = 4 * kMaxShownLine;

private:
    QByteArrayView rowBytes(int row) const;

    Rows rows_;
    std::shared_ptr<const LanguageFileText> text_;
    QSize rowSize_;
    // The whole length of each long row shown so far, for its mark: decoded once.
    mutable std::unordered_map<int, qsizetype> longRowLengths_;
};

} // namespace torvel
