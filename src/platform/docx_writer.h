#pragma once

#include <cstdint>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

namespace office {

// Text and look of one table cell. A "\n" in the text is a line break inside the cell.
struct DocxCell {
    QString text;
    bool bold = false;
    bool centered = false;
    std::optional<std::uint32_t> shading;  // background, 0xRRGGBB
    std::optional<std::uint32_t> color;    // text colour, 0xRRGGBB
};

// A table with bordered cells and fixed column widths. Rows and columns are counted from 1, as
// the word processor counts them.
class DocxTable {
public:
    DocxTable(int rows, int columns);
    int rows() const { return rows_; }
    int columns() const { return columns_; }
    DocxCell& cell(int row, int column);
    const DocxCell& cell(int row, int column) const;
    void setColumnWidth(int column, double points);
    double columnWidth(int column) const;

private:
    int rows_;
    int columns_;
    std::vector<DocxCell> cells_;
    std::vector<double> widths_;
};

// A minimal WordprocessingML document (.docx): paragraphs and tables in order, one default font
// size and the page margins. Built in memory; nothing touches the disk before save().
class DocxWriter {
public:
    void setFontSize(double points) { fontSize_ = points; }
    void setMargins(double left, double right, double top, double bottom);
    void addParagraph(const QString& text);
    void addTable(DocxTable table);

    // The zipped package.
    std::optional<QByteArray> package(QString* error) const;
    // Writes the package to `path` through a temporary file; the old file stays when this fails.
    bool save(const QString& path, QString* error) const;

private:
    QByteArray documentXml() const;
    QByteArray stylesXml() const;

    double fontSize_ = 10;
    double margins_[4] = {72, 72, 72, 72};
    std::vector<std::variant<QString, DocxTable>> body_;
};

} // namespace office
