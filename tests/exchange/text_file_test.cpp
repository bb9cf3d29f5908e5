#include <QFile>

#include "exchange_reading.h"
#include "exchange_text_file.h"
#include "file_size_limit.h"
#include "heap_peak.h"
#include "link_globals.h"
#include "scripted_prompter.h"
#include "workspace_fixture.h"

namespace {

using fixture::Para;

// One visible and one hidden group: a version, a hexadecimal, a signed decimal and a hidden
// parameter, with a name for P1-05 only.
void loadSmallSet()
{
    fixture::load(1, {
        {fixture::versionPara(1012),
         {1, QStringLiteral("HEX"), QString(), 0x00FF, 0x0000, 0xFFFF, 0x0010, 0, attr709::kHex}},
        {{5, QStringLiteral("SPD"), QStringLiteral("rpm"), static_cast<std::uint16_t>(-5),
          static_cast<std::uint16_t>(-100), 100, 0, attr708::kSigned | 0x0100, 0},
         {6, QStringLiteral("HID"), QStringLiteral("x"), 7, 0, 9, 0, attr708::kHidden, 0}},
    });
}

QString names(int g, int n) { return g == 1 && n == 5 ? QStringLiteral("Speed") : QString(); }

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using TextFileTest = fixture::WorkspaceTest;

TEST_F(TextFileTest, SmallWorkspaceByteExact)
{
    loadSmallSet();
    ScriptedPrompter prompts;
    ASSERT_TRUE(Save_Para_to_TextFile(path("a.txt"), names));
    const QByteArray eq = "     " + QByteArray(85, '=');
    const QByteArray expected = QByteArray()
        + "      Torvel-B Parameter \r\n"
        + "     [ Header Information]-Header Information\r\n"
        + eq + "\r\n"
        + "     This is the Header Information of this file, Don't change this area!   \r\n"
        + "     \r\n"
        + "     " + QByteArray(85, '-') + "\r\n"
        + "       26432,         4097,       196610,            0, \r\n"
        + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
        + "           0,          144, \r\n"
        + "\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
        + "           1,            1,            2,            2, \r\n"
        + eq + "\r\n"
        + "\r\n"
        + "  [Paramter] [   Code] [   Value] [   Unit] [   Min] [   Max] [ Default] [   Description]\r\n"
        + "     P0 - 00    VER   1.012               0    65535          0 \r\n"
        + "     P0 - 01    HEX  0x00FF         0x 0000  0x FFFF    0x 0010 \r\n"
        + "\r\n"
        + "  [Paramter] [   Code] [   Value] [   Unit] [   Min] [   Max] [ Default] [   Description]\r\n"
        + "     P1 - 05    SPD    -0.5    rpm     -100      100          0 Speed\r\n"
        + "                          7                                     \r\n";
    const QByteArray got = readAll(path("a.txt"));
    EXPECT_EQ(got.toStdString(), expected.toStdString());
    EXPECT_TRUE(prompts.shown.empty());
}

// The count lines: V, H and C[0..2] on the first line, then four counts a line; the line after
// the last counts is written even when it stays empty.
TEST_F(TextFileTest, CountLinesFollowTheGroupCount)
{
    struct Case {
        int groups;
        std::vector<int> lineCounts;  // counts on each line after the first
    };
    const Case cases[] = {{1, {}}, {3, {0}}, {5, {2}}, {7, {4, 0}}, {15, {4, 4, 4, 0}}};
    for (const Case& c : cases) {
        exchange::Content content;
        content.fileCode = exchange::kCodeText;
        content.visible = static_cast<std::int16_t>(c.groups);
        content.caps.assign(static_cast<std::size_t>(c.groups), 1);
        content.groups.resize(static_cast<std::size_t>(c.groups));
        const QList<QByteArray> lines = Text_Exchange_Bytes(content).split('\n');
        ASSERT_GT(lines.size(), 25);
        const int first = std::min(c.groups, 3);
        EXPECT_EQ(lines[22].count(','), 2 + first) << c.groups;
        for (std::size_t k = 0; k < c.lineCounts.size(); ++k)
            EXPECT_EQ(lines[23 + static_cast<int>(k)].count(','), c.lineCounts[k]) << c.groups << " line " << k;
        const int closing = 23 + static_cast<int>(c.lineCounts.size());
        EXPECT_TRUE(lines[closing].startsWith("     ====")) << c.groups;
    }
}

TEST_F(TextFileTest, EmptyGroupGivesItsHeadingOnly)
{
    fixture::load(2, {fixture::plainGroup(0, 1), {}});
    ASSERT_TRUE(Save_Para_to_TextFile(path("e.txt")));
    const QList<QByteArray> lines = readAll(path("e.txt")).split('\n');
    // 24 header lines; group 0: an empty line, its heading and its row; group 1: an empty line
    // and its heading; then nothing after the last line end.
    ASSERT_EQ(lines.size(), 24 + 3 + 2 + 1);
    EXPECT_EQ(lines[27], QByteArray("\r"));
    EXPECT_TRUE(lines[28].startsWith("  [Paramter]"));
    EXPECT_EQ(lines[29], QByteArray());
}

// Names in a national language go out as UTF-8, the way every file of ours is written.
TEST_F(TextFileTest, NationalNamesAreWrittenAsUtf8)
{
    fixture::load(1, {fixture::plainGroup(0, 1)});
    ASSERT_TRUE(Save_Para_to_TextFile(path("n.txt"), [](int, int) { return QString::fromUtf8("\u901f\u5ea6"); }));
    EXPECT_TRUE(readAll(path("n.txt")).contains("   0 \xE9\x80\x9F\xE5\xBA\xA6\r\n"));
    EXPECT_EQ(exchange::Read_Text_File(path("n.txt")).rows.size(), 1u);
}

TEST_F(TextFileTest, SavingAgainReplacesTheFile)
{
    fixture::load(1, {fixture::plainGroup(0, 3)});
    ASSERT_TRUE(Save_Para_to_TextFile(path("r.txt")));
    fixture::load(1, {fixture::plainGroup(0, 1)});
    ASSERT_TRUE(Save_Para_to_TextFile(path("r.txt")));
    EXPECT_EQ(exchange::Read_Text_File(path("r.txt")).rows.size(), 1u);
}

TEST_F(TextFileTest, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    fixture::load(1, {fixture::plainGroup(0, 40)});
    const QString target = path("keep.txt");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the file that was there");
    }
    ScriptedPrompter prompts;
    {
        FileSizeLimit limit(2000);
        EXPECT_FALSE(Save_Para_to_TextFile(target));
    }
    EXPECT_EQ(readAll(target), QByteArray("the file that was there"));
    EXPECT_TRUE(sErrMsg.get().startsWith("Save Parameter as Text File Failed!\n\nWrite P0 - "));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.lastText().startsWith("Save as Txt File Error!\n\nWrite P0 - "));

    EXPECT_FALSE(Save_Para_to_TextFile(path("no/such/folder.txt")));
    EXPECT_TRUE(sErrMsg.get().startsWith("Save Parameter as Text File Failed!\n\nCreate File Error"));
}

// Real files are some tens of kilobytes. One of nothing but line ends up to the size limit reads
// without a string for each line; a byte more is refused unread.
TEST_F(TextFileTest, LineEndsUpToTheLimitReadInLittleMemory)
{
    constexpr qint64 kLimit = 2 << 20;
    auto write = [this](const char* name, qint64 size) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(QByteArray(size, '\n')), size);
        return path(name);
    };
    const QString full = write("full.txt", kLimit);
    exchange::FileRows rows;
    const std::int64_t peak = heap_peak::of([&] { rows = exchange::Read_Text_File(full); });
    EXPECT_TRUE(rows.ok) << rows.error.toStdString();
    EXPECT_TRUE(rows.rows.empty());
    if (heap_peak::available()) {
        EXPECT_LT(peak, 4 * kLimit + (1 << 20));  // the bytes and the text they decode to
    }

    const exchange::FileRows over = exchange::Read_Text_File(write("over.txt", kLimit + 1));
    EXPECT_FALSE(over.ok);
    EXPECT_EQ(over.error, QStringLiteral("the file is too large"));
}

TEST_F(TextFileTest, ReadBackGivesKeysValuesAndHeader)
{
    loadSmallSet();
    ASSERT_TRUE(Save_Para_to_TextFile(path("b.txt")));
    const exchange::FileRows rows = exchange::Read_Text_File(path("b.txt"));
    ASSERT_TRUE(rows.ok);
    EXPECT_EQ(rows.header.fileCode, exchange::kCodeText);
    EXPECT_EQ(rows.header.formatVersion, 4097);
    EXPECT_EQ(rows.header.deviceId, 0x00030002u);
    EXPECT_EQ(rows.header.version, 1012);
    ASSERT_EQ(rows.rows.size(), 3u);  // the hidden row has no key
    EXPECT_EQ(rows.rows[1].value, QStringLiteral("0x00FF"));
    EXPECT_EQ(rows.rows[2].key.group, 1);
    EXPECT_EQ(rows.rows[2].key.number, 5);
    EXPECT_EQ(rows.rows[2].value, QStringLiteral("-0.5"));

    CFileObj h;
    std::int32_t version = 0;
    ASSERT_TRUE(exchange::Read_Version_from_TextFile(path("b.txt"), version, h));
    EXPECT_EQ(version, 1012);
    EXPECT_EQ(h.fCode, exchange::kCodeText);
    EXPECT_EQ(h.fVer, 4097);
    EXPECT_EQ(h.DeviceID, 0x00030002u);

    // Values changed in the workspace come back from the file.
    for (auto& g : pParaInfo)
        for (auto& r : g)
            r.Set_Val(1);
    for (const auto& row : rows.rows)
        EXPECT_EQ(exchange::Store_Row(row).result, exchange::StoreResult::Stored);
    EXPECT_EQ(pParaInfo[0][0].Get_orgVal(), 1012);
    EXPECT_EQ(pParaInfo[0][1].Get_orgVal(), 0x00FF);
    EXPECT_EQ(pParaInfo[1][0].Get_Val(), -5);
}

} // namespace
