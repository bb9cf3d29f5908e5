/*
 * Checks the scope exports. ScopeTextExport turns an ScpRecording's two channels into
 * right-aligned text columns, and WriteScopeWorkbook and FillScopeWorkbook lay the same recording
 * out as a workbook with a header sheet and one sheet per channel, read back here through
 * office::readXlsx. The window tests drive TScope_F's save commands with a ScriptedPrompter that
 * supplies file names and answers in order, and fill the global DSP_CH1 and DSP_CH2 queues with
 * the data to save.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>

#include "link_globals.h"
#include "office_reader.h"
#include "queue_short.h"
#include "scope_export.h"
#include "scope_form.h"
#include "scope_globals.h"
#include "scope_plot.h"
#include "scripted_prompter.h"
#include "torvel_comm.h"
#include <QComboBox>
#include "xlsx_writer.h"

namespace {

// Channel 0 carries 2, false, 0.5 and Motor speed, and channel 1 carries 40, true, 1.0 and
// #spd_kp; the workbook test finds these values again in the header sheet.
ScpRecording twoChannels(std::vector<std::int16_t> a, std::vector<std::int16_t> b)
{
    ScpRecording r;
    r.title = QStringLiteral("Note : load test");
    r.scpSec = 6;
    r.ch[0] = {2, false, 0.5, QStringLiteral("%10.3f"), QStringLiteral("Motor speed"), std::move(a)};
    r.ch[1] = {40, true, 1.0, QStringLiteral("%10.0f"), QStringLiteral("#spd_kp  "), std::move(b)};
    return r;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ScopeTextExport, TwoThirtyCharacterColumnsWithCrLf)
{
    const QByteArray text = ScopeTextExport(twoChannels({100, -2}, {0, -32768}));
    // Each field is 30 characters, right-aligned: 19 spaces plus the 11 of Motor speed, or 24
    // spaces plus the 6 of -32768, and every line ends in CR LF.
    const QByteArray expected = QByteArray(19, ' ') + "Motor speed" + QByteArray(21, ' ') + "#spd_kp  " + "\r\n" +
                                QByteArray(27, ' ') + "100" + QByteArray(29, ' ') + "0" + "\r\n" +
                                QByteArray(28, ' ') + "-2" + QByteArray(24, ' ') + "-32768" + "\r\n";
    EXPECT_EQ(text.toStdString(), expected.toStdString());
}

TEST(ScopeTextExport, LongNamesWidenTheirFieldAndEmptyBuffersGiveTheNamesOnly)
{
    ScpRecording r = twoChannels({}, {});
    r.ch[0].name = QString(35, QLatin1Char('n'));
    // A 35-character name keeps all its characters with no leading space, and the next field still
    // pads to 30.
    EXPECT_EQ(ScopeTextExport(r).toStdString(),
              (QByteArray(35, 'n') + QByteArray(21, ' ') + "#spd_kp  \r\n").toStdString());
}

TEST(ScopeTextExport, EachChannelIsReadByItsOwnCount)
{
    const QByteArray text = ScopeTextExport(twoChannels({1, 2, 3}, {9}));
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.size(), 5);  // header, three pairs, the empty piece after the last CR LF
    EXPECT_EQ(lines[1].trimmed(), QByteArray("1                             9").trimmed());
    // Channel 2 has one sample, so later lines hold only the first column with nothing after it.
    EXPECT_EQ(lines[2], QByteArray(29, ' ') + "2\r");
    EXPECT_EQ(lines[3], QByteArray(29, ' ') + "3\r");
    const QByteArray other = ScopeTextExport(twoChannels({}, {4}));
    // An empty first channel is padded to 30 spaces instead, so the value still lands in the
    // second column.
    EXPECT_TRUE(other.endsWith(QByteArray(30, ' ') + QByteArray(29, ' ') + "4\r\n"));
}

TEST(ScopeWorkbookExport, CellsReadBackThroughTheOfficeReader)
{
    std::vector<std::int16_t> a(17);
    for (int i = 0; i < 17; ++i)
        a[std::size_t(i)] = std::int16_t(i);
    a[0] = 100, a[1] = -2;
    QTemporaryDir dir;
    const QString path = dir.filePath("scope.xlsx");
    QString error;
    ASSERT_TRUE(WriteScopeWorkbook(path, twoChannels(a, {}), &error)) << error.toStdString();
    const auto read = office::readXlsx(path);
    ASSERT_TRUE(read) << read.error.toStdString();
    const office::XlsxSheet* h = read.content->sheet(QStringLiteral("Scp Header Information"));
    ASSERT_NE(h, nullptr);
    // Each text cell follows a cell holding its length: 0x0010 for the 16 characters of the note,
    // 0x0006 for %10.3f and 0x000B for the 11 of Motor speed. Rows 19 and 23 carry the channels' 2
    // and 40, and their flags as 0 and 1.
    const struct {
        int row, col;
        const char* text;
    } cells[] = {
        {1, 1, "0x6660"},  {1, 2, "0x1001"},  {1, 3, "0x00030002"}, {9, 1, "0x0000"},
        {9, 2, "0x0100"},  {9, 3, "0x0002"},  {9, 5, "0x00000000"}, {9, 6, "0x00000011"},
        {10, 3, "0x0006"}, {10, 4, "0x0065"}, {17, 1, "0x0010"},    {17, 2, "Note : load test"},
        {19, 1, "0x0001"}, {19, 2, "0x0002"}, {19, 3, "0x00000000"}, {19, 4, "0.500000"},
        {20, 1, "0x0006"}, {20, 2, "%10.3f"}, {21, 1, "0x000B"},    {21, 2, "Motor speed"},
        {23, 1, "0x0002"}, {23, 2, "0x0028"}, {23, 3, "0x00000001"}, {25, 2, "#spd_kp  "},
    };
    for (const auto& c : cells)
        EXPECT_EQ(h->cell(c.row, c.col).toStdString(), c.text) << c.row << "," << c.col;
    EXPECT_TRUE(h->cell(18, 1).isEmpty());
    const office::XlsxSheet* c1 = read.content->sheet(QStringLiteral("Channel1"));
    ASSERT_NE(c1, nullptr);
    // Samples are written in hex, 100 as 0x0064 and -2 as the 32-bit 0xFFFFFFFE; sixteen go in a
    // row, so the seventeenth, 16, opens row 2, and the empty second channel has no rows.
    EXPECT_EQ(c1->cell(1, 1), QStringLiteral("0x0064"));
    EXPECT_EQ(c1->cell(1, 2), QStringLiteral("0xFFFFFFFE"));
    EXPECT_EQ(c1->cell(1, 16), QStringLiteral("0x000F"));
    EXPECT_EQ(c1->cell(2, 1), QStringLiteral("0x0010"));
    EXPECT_EQ(c1->lastRow(), 2);
    const office::XlsxSheet* c2 = read.content->sheet(QStringLiteral("Channel2"));
    ASSERT_NE(c2, nullptr);
    EXPECT_EQ(c2->lastRow(), 0);
}

// The window's export commands over the program's link, which stays closed.
struct ScopeExportWindowTest : ::testing::Test {
    ScriptedPrompter prompts;
    QTemporaryDir dir;
    std::unique_ptr<TScope_F> form;
    void SetUp() override
    {
        // The prompter is set before the form is built and cleared only after the form is gone.
        setPrompter(&prompts);
        ScopeRunning = 0;
        form = std::make_unique<TScope_F>(DriveComm);
        form->FormActivate();
        DSP_CH1.Clear();
        DSP_CH2.Clear();
        // Channel one holds 5, -6, 7 and channel two their negatives, giving three lines of data
        // under the header.
        for (std::int16_t v : {5, -6, 7})
            DSP_CH1.Put(v), DSP_CH2.Put(std::int16_t(-v));
        ScopeCh[0].sChName = QStringLiteral("one");
        ScopeCh[1].sChName = QStringLiteral("two");
    }
    void TearDown() override
    {
        form.reset();
        setPrompter(nullptr);
    }
};

TEST_F(ScopeExportWindowTest, TextExportWritesThePairsAndAsksBeforeOverwriting)
{
    const QString path = dir.filePath("pairs.txt");
    prompts.fileNames.push_back(path);
    form->actSaveDataTxtExecute();
    const QByteArray text = readAll(path);
    EXPECT_TRUE(text.startsWith(QByteArray(27, ' ') + "one" + QByteArray(27, ' ') + "two\r\n"));
    EXPECT_EQ(text.count("\r\n"), 4);

    DSP_CH1.Put(1), DSP_CH2.Put(1);
    prompts.fileNames.push_back(path);
    // The file now exists, so the save asks first, and No leaves the earlier text in place
    // although the queues changed.
    prompts.answers.push_back(QMessageBox::No);
    form->actSaveDataTxtExecute();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("File already Existed ! Overwrite ?"));
    EXPECT_EQ(readAll(path), text);
}

TEST(ScopeWorkbookExport, StreamedAndBuiltWorkbooksHoldTheSameCells)
{
    const ScpRecording r = twoChannels({1, -1, 300, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, {-5, 5});
    QTemporaryDir dir;
    QString error;
    ASSERT_TRUE(WriteScopeWorkbook(dir.filePath("streamed.xlsx"), r, &error)) << error.toStdString();
    office::XlsxWriter book;
    FillScopeWorkbook(book, r);
    ASSERT_TRUE(book.save(dir.filePath("built.xlsx"), &error)) << error.toStdString();
    const auto a = office::readXlsx(dir.filePath("streamed.xlsx"));
    const auto b = office::readXlsx(dir.filePath("built.xlsx"));
    ASSERT_TRUE(a && b);
    // Three sheets, the header and one per channel, with equal names and rows in both files.
    ASSERT_EQ(a.content->sheets.size(), 3u);
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(a.content->sheets[s].name, b.content->sheets[s].name);
        EXPECT_EQ(a.content->sheets[s].rows, b.content->sheets[s].rows) << s;
    }
    EXPECT_FALSE(WriteScopeWorkbook(dir.filePath("missing/folder/x.xlsx"), r, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ScopeExportWindowTest, SaveAsXlsWritesTheWorkbook)
{
    form->cbxCh1->setCurrentIndex(0);
    form->cbxCh2->setCurrentIndex(1);
    // An old workbook of the name chosen is no concern: the file written is the .xlsx.
    QFile old(dir.filePath("book.xls"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old workbook");
    old.close();
    const std::size_t shownBefore = prompts.shown.size();
    prompts.fileNames.push_back(dir.filePath("book.xls"));
    form->tbSaveClick();
    // No book.xlsx exists yet, so the only prompt shown is the success message, which names the
    // .xlsx.
    ASSERT_EQ(prompts.shown.size(), shownBefore + 1);  // no question, only the outcome
    EXPECT_EQ(prompts.lastText(), QStringLiteral("Scope Data File Save OK !\n") + dir.filePath("book.xlsx"));
    EXPECT_EQ(readAll(dir.filePath("book.xls")), QByteArray("old workbook"));
    const auto read = office::readXlsx(dir.filePath("book.xlsx"));
    ASSERT_TRUE(read) << read.error.toStdString();
    // 0x0006 is the 6 that DSP_CH2 holds second.
    EXPECT_EQ(read.content->sheet(QStringLiteral("Channel2"))->cell(1, 2), QStringLiteral("0x0006"));

    // The .xlsx that a save as ".xls" would replace is what the question names; No keeps it.
    const QByteArray written = readAll(dir.filePath("book.xlsx"));
    prompts.fileNames.push_back(dir.filePath("book.xls"));
    prompts.answers.push_back(QMessageBox::No);
    form->tbSaveClick();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("File already Existed ! Overwrite ?\n") + dir.filePath("book.xlsx"));
    EXPECT_EQ(readAll(dir.filePath("book.xlsx")), written);
}

TEST_F(ScopeExportWindowTest, BitmapIsThePlotAsShown)
{
    const QString path = dir.filePath("plot.bmp");
    prompts.fileNames.push_back(path);
    form->actSaveBMPExecute();
    // BM is the bitmap file signature; the size and a sample pixel must match the plot's canvas.
    EXPECT_TRUE(readAll(path).startsWith("BM"));
    const QImage back(path);
    EXPECT_EQ(back.size(), form->plot()->canvas().size());
    EXPECT_EQ(back.pixel(500, 200), form->plot()->canvas().pixel(500, 200));
}
