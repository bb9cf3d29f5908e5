#pragma once

#include <QString>
#include <array>
#include <functional>
#include <vector>

#include "para_grid_text.h"
#include "para_list_table.h"

class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace torvel {

// The printed parameter list: a title, six column headings and the staged rows, laid out on as
// many pages as they need.
class ParaReport {
public:
    // Title (report text 8), then the headings Parameter, Code, Value, Default, Unit and
    // Description (report texts 3, 4, 5, 9, 6 and 7).
    using Texts = std::array<QString, 7>;
    static Texts builtInTexts();
    // The texts in the current language (editor messages 211 to 217).
    static Texts messageTexts();

    const Texts& texts() const { return texts_; }
    void setTexts(const Texts& texts) { texts_ = texts; }

    // Lays the rows out on the device; the number of pages painted, 0 when painting failed.
    int paint(QPagedPaintDevice& device, const std::vector<ParaListRow>& rows) const;
    // Rows that fit on one page of the device.
    int rowsPerPage(QPagedPaintDevice& device) const;

private:
    Texts texts_ = builtInTexts();
};

// The two print buttons of the editor. Each stages its rows in Para_List and hands the report to
// an output: the print dialog, the preview, or a PDF file.
class ParaPrint {
public:
    // Shows or prints the report; false when it failed.
    using Output = std::function<bool(const ParaReport& report, const std::vector<ParaListRow>& rows,
                                      const QString& setupTitle, const QString& previewTitle)>;

    ParaPrint(ParaListTable& table, ParaCaptionLookup caption);

    // Print all: stages every record, sets the report's texts in the current language and runs the
    // report. True when the report ran.
    bool tbParaPrintClick(QWidget* parent, const Output& output);
    // Print the differences: stages the records whose value differs from the default and runs the
    // report, its texts in the current language as well.
    bool tbParaDifClick(QWidget* parent, const Output& output);

    const ParaReport& report() const { return report_; }

private:
    bool run(QWidget* parent, bool onlyDifferent, const Output& output);
    // The report engine failed: the system's error.
    void showFailure(QWidget* parent);
    // The staging table failed: its reason.
    void showTableFailure(QWidget* parent);

    ParaListTable& table_;
    ParaCaptionLookup caption_;
    ParaReport report_;
};

// The report engine's two windows: the set-up (printer, copies, print to file) and the preview,
// from which the pages are printed. The program shows Qt's dialogs; tests answer from a script.
struct ReportWindows {
    // False when the user cancelled.
    std::function<bool(QWidget* parent, QPrinter& printer, const QString& title)> setup;
    // Shows the pages; `paint` draws them on the printer it is given, the preview's or, when the
    // user prints from the preview, the set-up printer.
    std::function<void(QWidget* parent, QPrinter& printer, const QString& title,
                       const std::function<void(QPrinter&)>& paint)>
        preview;
};
ReportWindows Default_Report_Windows();

// Runs the report as the engine does: set-up, then preview, then printing from the preview.
// False only when painting failed; a cancelled window is no failure.
bool Run_Report(QWidget* parent, const ParaReport& report, const std::vector<ParaListRow>& rows,
                const QString& setupTitle, const QString& previewTitle, const ReportWindows& windows);
// Output to a PDF file (print to file).
bool Print_To_Pdf(const QString& fileName, const ParaReport& report, const std::vector<ParaListRow>& rows);

} // namespace torvel
