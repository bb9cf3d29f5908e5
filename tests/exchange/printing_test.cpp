/*
 * Checks ParaPrint, which writes the loaded parameters, or only those that differ from their
 * defaults, into a ParaListTable and hands the same rows to an output callback. Here the callback
 * keeps the rows and prints them to a PDF with Print_To_Pdf. The PDF is then checked by running
 * pdfinfo and pdftotext and reading their output. The fixture opens the description table and the
 * list table in one database file, and sets the global bParaLoaded, which both print actions check
 * before they run.
 */
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include "para_cfg_table.h"
#include "para_report.h"
#include "scripted_prompter.h"
#include "workspace_fixture.h"

namespace {

using torvel::ParaListRow;
using torvel::ParaPrint;
using torvel::ParaReport;

// The description lookup: only P1-05 has a name. Its quotes test that text with quotes goes
// through the table and onto the page.
QString names(int g, int n)
{
    if (g == 1 && n == 5)
        return QStringLiteral("Speed 'limit'");
    return {};
}

// If the program cannot start or gives no output, the result is an empty string. The checks that
// use it then fail; nothing throws.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Gives -1 when no "Pages:" line is found, so a missing tool or a broken PDF never equals a real
// page count.
int pdfPages(const QString& pdf)
{
    const auto m = QRegularExpression(QStringLiteral(R"(Pages:\s+(\d+))")).match(run(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfText(const QString& pdf) { return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}); }

struct PrintTest : fixture::WorkspaceTest {
    std::unique_ptr<torvel::ParaListTable> table;
    ScriptedPrompter prompts;
    // The rows the callback last received. A check that they equal the table's contents shows that
    // both got the same list.
    std::vector<ParaListRow> printed;
    QString pdf;
    ParaPrint::Output toPdf;

    // cfg is only needed while the tables are opened. It closes when SetUp returns, and the list
    // table stays open.
    void SetUp() override
    {
        // The staging table lives in the database file of the description table.
        torvel::ParaCfgTable cfg(path("db.sqlite"));
        ASSERT_TRUE(cfg.open());
        table = std::make_unique<torvel::ParaListTable>(path("db.sqlite"));
        ASSERT_TRUE(table->open()) << table->lastError().toStdString();
        ASSERT_TRUE(cfg.listVersions());
        pdf = path("out.pdf");
        // The two text arguments are ignored. The rows are kept before printing, so they can be
        // checked even when printing fails.
        toPdf = [this](const ParaReport& report, const std::vector<ParaListRow>& rows, const QString&, const QString&) {
            printed = rows;
            return torvel::Print_To_Pdf(pdf, report, rows);
        };
        bParaLoaded = true;
    }
    // bParaLoaded is global, so it is cleared here, or the next test would start as if parameters
    // were loaded.
    void TearDown() override
    {
        bParaLoaded = false;
        fixture::WorkspaceTest::TearDown();
    }
};

// Group 0 holds the version and a hexadecimal value. Group 1 holds a code with a quote in it and a
// hidden parameter.
void loadSmallSet()
{
    fixture::load(1, {
        {fixture::versionPara(1012),
         {1, QStringLiteral("HEX"), QString(), 0x00FF, 0x0000, 0xFFFF, 0x0010, 0, attr709::kHex}},
        {{5, QStringLiteral("S'D"), QStringLiteral("rpm"), 10, 0, 100, 10, 0, 0},
         {6, QStringLiteral("HID"), QStringLiteral("x"), 7, 0, 9, 0, attr708::kHidden, 0}},
    });
}

TEST_F(PrintTest, PrintAllStagesEveryRecordAndPrintsOnePage)
{
    loadSmallSet();
    ParaPrint print(*table, names);
    // No prompt shown means nothing went wrong along the way.
    ASSERT_TRUE(print.tbParaPrintClick(nullptr, toPdf));
    EXPECT_TRUE(prompts.shown.empty());
    const auto staged = table->rows();
    ASSERT_TRUE(staged);
    ASSERT_EQ(staged->size(), 4u);  // hidden parameters too
    EXPECT_EQ(*staged, printed);
    // Row 1 is P0-01. The value and the default use the hexadecimal forms shown on screen, and the
    // empty unit is staged as one space.
    EXPECT_EQ((*staged)[1], (ParaListRow{0, 1, QStringLiteral("0x00FF"), QStringLiteral("HEX"), QStringLiteral(" "),
                                         QString(), QStringLiteral("0x 0010")}));
    EXPECT_EQ((*staged)[2].pads, QStringLiteral("S'D"));
    EXPECT_EQ((*staged)[2].desp, QStringLiteral("Speed 'limit'"));
    // The version is staged as the raw number, not the thousandths text the text file shows.
    EXPECT_EQ((*staged)[0].val, QStringLiteral("1012"));

    // Four rows fit on one page. The text must hold the headings, the keys, the hexadecimal values
    // and the quoted name.
    EXPECT_EQ(pdfPages(pdf), 1);
    const QString text = pdfText(pdf);
    for (const char* expected : {"Torvel-B Parameters", "Parameter", "Description", "P0 - 01", "0x00FF", "0x 0010",
                                 "P1 - 05", "Speed 'limit'", "rpm"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(expected))) << expected << "\n" << text.toStdString();
}

TEST_F(PrintTest, DifferencesOnlyAndTheTableHoldsTheLastPrint)
{
    loadSmallSet();
    ParaPrint print(*table, names);
    ASSERT_TRUE(print.tbParaPrintClick(nullptr, toPdf));
    // A second action restages the table instead of adding to it, so only the differences remain.
    ASSERT_TRUE(print.tbParaDifClick(nullptr, toPdf));
    const auto staged = table->rows();
    ASSERT_TRUE(staged);
    // P0-00 (1012 against 0), P0-01 (0xFF against 0x10), P1-06 (7 against 0); P1-05 is at default.
    ASSERT_EQ(staged->size(), 3u);
    EXPECT_EQ((*staged)[2].number, 6);
    EXPECT_FALSE(pdfText(pdf).contains(QStringLiteral("P1 - 05")));

    // Everything at its default: an empty list, still a page with its headings.
    for (auto& g : pParaInfo)
        for (auto& r : g)
            r.Set_Val(r.Get_DefS());
    // With no differences the callback still runs with an empty list and prints a page that holds
    // only the headings.
    ASSERT_TRUE(print.tbParaDifClick(nullptr, toPdf));
    EXPECT_TRUE(table->rows()->empty());
    EXPECT_EQ(pdfPages(pdf), 1);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Torvel-B Parameters")));
}

// A signed value against a signed default compares as numbers, not as raw words.
TEST_F(PrintTest, DifferenceUsesTheSignRule)
{
    // A is 0xFFFF (-1) against a default of 0xFFFF, so it is equal. B is 0xFFFE (-2) against -1,
    // so it differs. Only B is listed.
    fixture::load(1, {{{0, QStringLiteral("A"), {}, 0xFFFF, 0x8000, 0x7FFF, 0xFFFF, attr708::kSigned, 0},
                       {1, QStringLiteral("B"), {}, 0xFFFE, 0x8000, 0x7FFF, 0xFFFF, attr708::kSigned, 0}}});
    // true asks for differences only. The empty name lookup leaves every description blank.
    const auto rows = torvel::Para_List_Rows(true, {});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].val, QStringLiteral("-2"));
    EXPECT_EQ(rows[0].defv, QStringLiteral("-1"));
}

TEST_F(PrintTest, ManyRowsRunOverSeveralPages)
{
    // 120 and 60 rows make 180 in all.
    fixture::load(2, {fixture::plainGroup(0, 120), fixture::plainGroup(1, 60)});
    ParaPrint print(*table, {});
    ASSERT_TRUE(print.tbParaPrintClick(nullptr, toPdf));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const int perPage = print.report().rowsPerPage(printer);
    // With perPage at 40, for example, 180 rows need (180 + 39) / 40 = 5 pages. This is a
    // rounded-up division.
    ASSERT_GT(perPage, 10);
    EXPECT_EQ(pdfPages(pdf), (180 + perPage - 1) / perPage);
    // Every page repeats the headings.
    EXPECT_EQ(pdfText(pdf).count(QStringLiteral("Description")), pdfPages(pdf));
}

TEST_F(PrintTest, NothingLoadedOrNoTable)
{
    // Both actions refuse before any staging, each with a prompt, and the callback is never
    // called.
    bParaLoaded = false;
    ParaPrint print(*table, {});
    EXPECT_FALSE(print.tbParaPrintClick(nullptr, toPdf));
    EXPECT_FALSE(print.tbParaDifClick(nullptr, toPdf));
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.lastText(), QStringLiteral("No Parameters Opened !"));
    EXPECT_TRUE(printed.empty());

    // A table that cannot be written: the failure is shown and nothing is printed.
    bParaLoaded = true;
    fixture::load(1, {fixture::plainGroup(0, 2)});
    // A path under a folder that does not exist. The table is never opened, so staging fails
    // before printing.
    torvel::ParaListTable closed(path("missing/db.sqlite"));
    ParaPrint broken(closed, {});
    EXPECT_FALSE(broken.tbParaPrintClick(nullptr, toPdf));
    // The table's reason, not an errno some earlier call left.
    EXPECT_EQ(prompts.lastText(), "@4-1-0.muPrintClick() fail!\nPara_List: " + path("missing/db.sqlite") + " is not open");
    EXPECT_TRUE(printed.empty());
}

} // namespace
