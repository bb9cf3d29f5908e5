#pragma once

#include <cstdint>
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace office {

// Look of a cell: bold text and a solid background colour.
struct XlsxStyle {
    bool bold = false;
    std::optional<std::uint32_t> fill;  // 0xRRGGBB
};

// Builds a workbook in memory and saves it as an .xlsx file (written with libxlsxwriter). Rows and
// columns are counted from 1, as the spreadsheet program shows them. Sheets keep the order in
// which they were added. Nothing touches the disk before save().
class XlsxWriter {
public:
    using StyleId = int;  // 0 is the default look
    static constexpr StyleId kDefaultStyle = 0;

    StyleId addStyle(const XlsxStyle& style);
    // Index of the new sheet; names follow the spreadsheet rules (at most 31 characters, none of
    // []:*?/\), which save() checks.
    int addSheet(const QString& name);
    int sheetCount() const { return static_cast<int>(sheets_.size()); }

    void setText(int sheet, int row, int column, const QString& text, StyleId style = kDefaultStyle);
    void setNumber(int sheet, int row, int column, double value, StyleId style = kDefaultStyle);
    // Width in characters of the default font, as the spreadsheet program counts it.
    void setColumnWidth(int sheet, int column, double width);

    // Writes the workbook to `path` through a temporary file beside it; the old file stays when this
    // fails.
    bool save(const QString& path, QString* error) const;

private:
    struct Cell {
        bool isNumber = false;
        QString text;
        double number = 0;
        StyleId style = kDefaultStyle;
    };
    struct Sheet {
        QString name;
        std::map<std::pair<int, int>, Cell> cells;
        std::map<int, double> widths;
    };
    Sheet& sheet(int index);

    std::vector<XlsxStyle> styles_{XlsxStyle{}};
    std::vector<Sheet> sheets_;
};

} // namespace office
