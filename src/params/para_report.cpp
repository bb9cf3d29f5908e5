/*
 * Prints the parameter list. ParaReport lays staged rows out in six columns on the pages of any
 * paged device, with a title and a heading row on each page. ParaPrint checks that parameters are
 * loaded, stages the rows in the list table, refreshes the report's texts and hands report and
 * rows to an output. Run_Report (set-up dialog, then preview) and Print_To_Pdf are two such
 * outputs. A failure is shown with the table's own reason when staging or reading the rows failed,
 * and with errno's text when the output failed.
 */
#include "para_report.h"

#include <QFont>
#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "para_workspace.h"
#include "prompter.h"
#include "text_services.h"

namespace torvel {

namespace {

const QString kForm = QStringLiteral("ParaList_F");
// Head of both failure messages: showFailure appends errno and its text, showTableFailure the
// table's reason.
const QString kPrintFailed = QStringLiteral("@4-1-0.muPrintClick() fail!\n");

// Column starts as shares of the printable width: parameter, code, value, default, unit, name.
constexpr double kColumns[6] = {0.0, 0.12, 0.22, 0.34, 0.46, 0.56};

// Measurements of one device, recomputed on every paint, so a printer and a PDF of different
// resolutions each get their own row count.
struct Layout {
    QFont titleFont;
    QFont headFont;
    QFont bodyFont;
    double width = 0;
    double height = 0;
    double titleHeight = 0;
    double rowHeight = 0;
    int rowsPerPage = 1;
};

Layout layoutFor(QPagedPaintDevice& device)
{
    Layout l;
    l.titleFont = QFont(QStringLiteral("DejaVu Sans"), 14, QFont::Bold);
    l.headFont = QFont(QStringLiteral("DejaVu Sans"), 9, QFont::Bold);
    l.bodyFont = QFont(QStringLiteral("DejaVu Sans"), 9);
    l.width = device.width();
    l.height = device.height();
    // The title band is two title-font lines high; each row is 1.3 body-font lines high.
    l.titleHeight = QFontMetrics(l.titleFont, &device).height() * 2.0;
    l.rowHeight = QFontMetrics(l.bodyFont, &device).height() * 1.3;
    // The 1.5 rows held back are the heading row and the gap paintPageHead leaves under it.
    // Example: height 1000, titleHeight 60, rowHeight 20 gives 1000 - 60 - 30 = 910, so 45 rows.
    // max keeps at least one row per page even on a device too short for one.
    const double rowsArea = l.height - l.titleHeight - l.rowHeight * 1.5;
    l.rowsPerPage = std::max(1, static_cast<int>(rowsArea / l.rowHeight));
    return l;
}

// Each cell runs from its column start to the next column's start, or to the full width for the
// last column, less a 4-unit gap. Example: width 1000, column 1 gets x 120 and a box 96 wide.
void paintCells(QPainter& p, const Layout& l, double y, const std::array<QString, 6>& cells)
{
    for (int c = 0; c < 6; ++c) {
        const double x = kColumns[c] * l.width;
        const double right = c < 5 ? kColumns[c + 1] * l.width : l.width;
        p.drawText(QRectF(x, y, right - x - 4, l.rowHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   cells[static_cast<std::size_t>(c)]);
    }
}

// Title and headings; the y where the rows start.
double paintPageHead(QPainter& p, const Layout& l, const ParaReport::Texts& t)
{
    p.setFont(l.titleFont);
    p.drawText(QRectF(0, 0, l.width, l.titleHeight), Qt::AlignCenter, t[0]);
    p.setFont(l.headFont);
    // The heading row sits right under the title, with a rule at its foot. Rows start half a row
    // below that rule.
    const double y = l.titleHeight;
    paintCells(p, l, y, {t[1], t[2], t[3], t[4], t[5], t[6]});
    p.drawLine(QPointF(0, y + l.rowHeight), QPointF(l.width, y + l.rowHeight));
    // The body font is set last so that rows painted after a page break are in the body font
    // again.
    p.setFont(l.bodyFont);
    return y + l.rowHeight * 1.5;
}

} // namespace

// English defaults, used as texts_ until setTexts runs and as the fallback of each message.
ParaReport::Texts ParaReport::builtInTexts()
{
    return {QStringLiteral("Torvel-B Parameters"), QStringLiteral("Parameter"), QStringLiteral("Code"),
            QStringLiteral("Value"), QStringLiteral("Default"), QStringLiteral("Unit"), QStringLiteral("Description")};
}

ParaReport::Texts ParaReport::messageTexts()
{
    const Texts d = builtInTexts();
    // Messages 211 to 217 of form ParaList_F, each falling back to the built-in text at the same
    // index.
    return {GetFormMsg(kForm, 211, d[0]), GetFormMsg(kForm, 212, d[1]), GetFormMsg(kForm, 213, d[2]), GetFormMsg(kForm, 214, d[3]),
            GetFormMsg(kForm, 215, d[4]), GetFormMsg(kForm, 216, d[5]), GetFormMsg(kForm, 217, d[6])};
}

int ParaReport::rowsPerPage(QPagedPaintDevice& device) const { return layoutFor(device).rowsPerPage; }

// Each page starts with the title and headings, and a page break happens only before a row that
// finds the page full. An empty list therefore gives one page of headings. Example: 100 rows at 45
// per page break before rows 46 and 91, so 3 is returned. A failed begin, newPage or end gives 0.
int ParaReport::paint(QPagedPaintDevice& device, const std::vector<ParaListRow>& rows) const
{
    const Layout l = layoutFor(device);
    QPainter p;
    if (!p.begin(&device))
        return 0;
    int pages = 1;
    double y = paintPageHead(p, l, texts_);
    int onPage = 0;
    for (const ParaListRow& r : rows) {
        if (onPage == l.rowsPerPage) {
            if (!device.newPage()) {
                p.end();
                return 0;
            }
            ++pages;
            onPage = 0;
            y = paintPageHead(p, l, texts_);
        }
        paintCells(p, l, y, {Para_Key_Text(r.group, r.number), r.pads, r.val, r.defv, r.paun, r.desp});
        y += l.rowHeight;
        ++onPage;
    }
    return p.end() ? pages : 0;
}

ParaPrint::ParaPrint(ParaListTable& table, ParaCaptionLookup caption)
    : table_(table)
    , caption_(std::move(caption))
{
}

void ParaPrint::showFailure(QWidget* parent)
{
    // errno is read before the message is built, since building it may change errno.
    const int err = errno;
    prompter().error(parent, kPrintFailed + QStringLiteral("GetLastError()=") + QString::number(err) + ":" +
                                 QString::fromLocal8Bit(std::strerror(err)));
}

// The table's reason stands where the system's error would: no system call failed, and the errno
// SQLite's own calls left behind (a journal looked for and not found) would tell of something else.
void ParaPrint::showTableFailure(QWidget* parent)
{
    prompter().error(parent, kPrintFailed + table_.lastError());
}

// The steps run in order: loaded check, staging, texts, row read, output. Any failing step shows
// its message and returns false.
bool ParaPrint::run(QWidget* parent, bool onlyDifferent, const Output& output)
{
    if (!bParaLoaded) {
        prompter().inform(parent, GetFormMsg(kForm, 43, QStringLiteral("No Parameters Opened !")));
        return false;
    }
    // A list that could not be staged whole is not printed: a partial printout would pass for
    // the complete set.
    if (!table_.Fill_Para_List(Para_List_Rows(onlyDifferent, caption_))) {
        showTableFailure(parent);
        return false;
    }
    // Both prints speak the current language, also after a switch since the last full print.
    report_.setTexts(ParaReport::messageTexts());
    const auto rows = table_.rows();
    if (!rows) {
        showTableFailure(parent);
        return false;
    }
    const QString setupTitle = GetFormMsg(kForm, 204, QStringLiteral("Parameter Print"));
    const QString previewTitle = GetFormMsg(kForm, 205, QStringLiteral("Parameter Print Preview"));
    // errno is cleared so that showFailure reports what the output left behind, or 0 when it
    // failed without setting errno.
    errno = 0;
    if (!output(report_, *rows, setupTitle, previewTitle)) {
        showFailure(parent);
        return false;
    }
    return true;
}

bool ParaPrint::tbParaPrintClick(QWidget* parent, const Output& output) { return run(parent, false, output); }

bool ParaPrint::tbParaDifClick(QWidget* parent, const Output& output) { return run(parent, true, output); }

ReportWindows Default_Report_Windows()
{
    ReportWindows w;
    w.setup = [](QWidget* parent, QPrinter& printer, const QString& title) {
        QPrintDialog dialog(&printer, parent);
        dialog.setWindowTitle(title);
        dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintCollateCopies
                          | QAbstractPrintDialog::PrintShowPageSize);
        return dialog.exec() == QDialog::Accepted;
    };
    w.preview = [](QWidget* parent, QPrinter& printer, const QString& title,
                   const std::function<void(QPrinter&)>& paint) {
        QPrintPreviewDialog dialog(&printer, parent);
        dialog.setWindowTitle(title);
        // paint is captured by reference; this holds because exec blocks until the dialog has
        // closed.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) { paint(*p); });
        dialog.exec();
    };
    return w;
}

// A missing set-up window or a cancelled one returns true without painting. With no preview, or a
// preview that never paints, painted stays true. When paint runs several times (preview, then
// printing), the last run decides.
bool Run_Report(QWidget* parent, const ParaReport& report, const std::vector<ParaListRow>& rows,
                const QString& setupTitle, const QString& previewTitle, const ReportWindows& windows)
{
    QPrinter printer(QPrinter::HighResolution);
    if (!windows.setup || !windows.setup(parent, printer, setupTitle))
        return true;  // cancelled by the user: nothing failed
    bool painted = true;
    if (windows.preview)
        windows.preview(parent, printer, previewTitle,
                        [&](QPrinter& p) { painted = report.paint(p, rows) > 0; });
    return painted;
}

// Paints straight to a PDF at the given path with no dialog; false when no page was painted.
bool Print_To_Pdf(const QString& fileName, const ParaReport& report, const std::vector<ParaListRow>& rows)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    return report.paint(printer, rows) > 0;
}

} // namespace torvel
