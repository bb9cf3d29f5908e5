/*
 * Checks both parameter-file writers against the separate byte picture built in par_bytes. makeSet
 * builds a set whose every word differs, and loadWorkspace copies it into the global workspace the
 * writers read. Each test saves into a fresh temporary directory and then compares the file byte
 * for byte or through readCurrent. The cases cover a worked size example, padding at exact
 * boundaries, hidden groups and zeroed model text. They also cover failures at open, on bad counts
 * and on short writes, after which the old file must remain and no other file may be left.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "file_size_limit.h"
#include "link_globals.h"
#include "par_bytes.h"
#include "par_file_writer.h"
#include "para_workspace.h"

namespace {

// A workspace with distinct words everywhere, so that any misplaced byte shows. Parameter numbers
// differ from positions on purpose.
par_bytes::Set makeSet(int visible, int hidden, const std::vector<int>& counts)
{
    par_bytes::Set s;
    s.visible = visible;
    s.hidden = hidden;
    for (std::size_t g = 0; g < counts.size(); ++g) {
        auto& group = s.groups.emplace_back();
        for (int i = 0; i < counts[g]; ++i) {
            par_bytes::Record r;
            // Word w of record i in group g is g*0x1000 + i*0x10 + w, so group 2, record 3, word 5
            // is 0x2035.
            for (int w = 0; w < 16; ++w)
                r.conf[w] = static_cast<std::uint16_t>(g * 0x1000 + i * 0x10 + w);
            r.group = static_cast<int>(g);
            // Numbers are odd, 2i + 1, so record 29 has number 59, and any mix-up of position and
            // number shows.
            r.number = 2 * i + 1;
            // A record's value is 0xA000 + g*0x100 + i, so group 7, record 0 holds 0xA700.
            r.value = static_cast<std::uint16_t>(0xA000 + g * 0x100 + i);
            group.push_back(r);
        }
    }
    const char comment[] = "Saved by the writer test";
    std::memcpy(s.comment.data(), comment, sizeof comment);
    s.kpName = {'K', '7', 0};
    s.jType = 0x0102;
    s.wattCode = 0x0304;
    return s;
}

// Puts the set into the workspace the writers read.
void loadWorkspace(const par_bytes::Set& s)
{
    Clear_Para_Workspace();
    const int groups = static_cast<int>(s.groups.size());
    ASSERT_TRUE(Set_Group_Counts(s.visible, groups));
    for (int g = 0; g < groups; ++g) {
        ASSERT_TRUE(Alloc_Para_Group(g, static_cast<long long>(s.groups[g].size())));
        for (std::size_t i = 0; i < s.groups[g].size(); ++i) {
            const auto& r = s.groups[g][i];
            CParaInfo& p = pParaInfo[g][i];
            p.Set_Config(r.conf.data());
            p.Set_Idx(r.group, r.number);
            p.Set_Val(r.value);
        }
    }
    // Starts from an empty model, so only the fields set below differ from Empty_ModelInfo.
    WorkModelInfo = Empty_ModelInfo();
    std::memcpy(WorkModelInfo.Comment, s.comment.data(), sizeof WorkModelInfo.Comment);
    std::memcpy(WorkModelInfo.KpName, s.kpName.data(), sizeof WorkModelInfo.KpName);
    WorkModelInfo.JType = s.jType;
    WorkModelInfo.WattCode = s.wattCode;
}

struct WriterTest : ::testing::Test {
    QTemporaryDir dir;
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    // Clears the globals, so the next test starts from an empty workspace.
    void TearDown() override { Clear_Para_Workspace(); }
};

// 7 visible groups, 250 parameters: the sizes worked out for the format.
TEST_F(WriterTest, WorkedExampleBytesBothLayouts)
{
    // With 7 groups and 250 records the sub-header is 176 bytes and the values pad from 500 to 512
    // bytes. The model then starts at 816 and the configurations at 864, and 250 records of 40
    // bytes end the file at 10864.
    const auto set = makeSet(7, 0, {40, 40, 40, 40, 30, 30, 30});
    loadWorkspace(set);
    ASSERT_TRUE(Save_Parameter_File(dir.filePath("a.par"))) << sErrMsg.get().toStdString();
    const auto bytes = par_bytes::readFile(path("a.par"));
    ASSERT_EQ(bytes.size(), 10864u);
    EXPECT_EQ(bytes, par_bytes::current(set));
    const auto parsed = par_bytes::readCurrent(bytes);
    EXPECT_EQ(parsed.subHeaderLength, 176);
    EXPECT_EQ(parsed.modelOffset, 816u);
    EXPECT_EQ(parsed.configOffset, 864u);
    EXPECT_EQ(parsed.deviceId, 0x00030002u);
    EXPECT_EQ(parsed.cfgFlag, 1);
    EXPECT_EQ(parsed.set.groups[6][29].number, 59);

    ASSERT_TRUE(Save_Parameter_File_2319(dir.filePath("b.par"))) << sErrMsg.get().toStdString();
    const auto oldBytes = par_bytes::readFile(path("b.par"));
    ASSERT_EQ(oldBytes.size(), 10575u);
    EXPECT_EQ(oldBytes, par_bytes::old(set));
}

// A group table of exactly 16 bytes and a value list of a multiple of 16 bytes get a full pad.
TEST_F(WriterTest, BlocksOnSixteenByteBoundaryGetFullPad)
{
    // Three groups make a 4 + 12 = 16-byte count table, padded to 32, so the sub-header length is
    // 128 + 32 = 160. Eight values take 16 bytes and are padded to 32.
    const auto set = makeSet(3, 0, {3, 3, 2});
    loadWorkspace(set);
    ASSERT_TRUE(Save_Parameter_File(dir.filePath("c.par")));
    const auto bytes = par_bytes::readFile(path("c.par"));
    EXPECT_EQ(bytes, par_bytes::current(set));
    const auto parsed = par_bytes::readCurrent(bytes);
    EXPECT_EQ(parsed.subHeaderLength, 160);
    EXPECT_EQ(parsed.modelOffset, 128u + 160 + 32);
    // The bytes from the end of the values up to the model are the pad and must all be zero.
    for (std::size_t k = 128 + 160 + 16; k < parsed.modelOffset; ++k)
        EXPECT_EQ(bytes[k], 0) << k;
    // The model takes 48 bytes, then 8 records of 40 bytes each follow.
    EXPECT_EQ(bytes.size(), 128u + 160 + 32 + 48 + 8 * 40);
}

TEST_F(WriterTest, HiddenGroupsFollowVisibleOnesAndCountsAddUp)
{
    // Eight groups, including an empty one at index 6 among the hidden groups.
    const auto set = makeSet(5, 3, {4, 3, 2, 2, 1, 2, 0, 1});
    loadWorkspace(set);
    nHiddenGroupNo = 0;  // a stale hidden count must not make the file disagree with itself
    ASSERT_TRUE(Save_Parameter_File(dir.filePath("h.par")));
    const auto bytes = par_bytes::readFile(path("h.par"));
    EXPECT_EQ(bytes, par_bytes::current(set));
    const auto parsed = par_bytes::readCurrent(bytes);
    EXPECT_EQ(parsed.set.visible, 5);
    EXPECT_EQ(parsed.set.hidden, 3);
    // groups[7][0] belongs to the last hidden group; its value 0xA700 shows it was written last.
    EXPECT_EQ(parsed.set.groups[7][0].value, 0xA700);
    ASSERT_TRUE(Save_Parameter_File_2319(dir.filePath("h2.par")));
    EXPECT_EQ(par_bytes::readFile(path("h2.par")), par_bytes::old(set));
}

TEST_F(WriterTest, ModelTextsAreZeroAfterTheirEnd)
{
    auto set = makeSet(1, 0, {2});
    loadWorkspace(set);
    // Stale bytes after the comment's NUL, and a keypad name without one.
    std::memset(WorkModelInfo.Comment, 'x', sizeof WorkModelInfo.Comment);
    std::memcpy(WorkModelInfo.Comment, "short\0", 6);
    std::memcpy(WorkModelInfo.KpName, "ABC", 3);
    ASSERT_TRUE(Save_Parameter_File(dir.filePath("m.par")));
    const auto parsed = par_bytes::readCurrent(par_bytes::readFile(path("m.par")));
    std::array<std::uint8_t, 31> comment{'s', 'h', 'o', 'r', 't'};
    EXPECT_EQ(parsed.set.comment, comment);
    // The 3-byte name field always ends in a NUL, so "ABC" is cut to "AB".
    EXPECT_EQ(parsed.set.kpName, (std::array<std::uint8_t, 3>{'A', 'B', 0}));
}

TEST_F(WriterTest, OpenFailureReportsInitStep)
{
    loadWorkspace(makeSet(1, 0, {1}));
    // The missing subdirectory makes the open fail before any byte is written.
    EXPECT_FALSE(Save_Parameter_File(dir.filePath("missing/x.par")));
    EXPECT_EQ(sErrMsg.get(), "Save to Parameter File Failed !(*.par)\n\nWrite Parameter File Init Failed !");
    EXPECT_FALSE(Save_Parameter_File_2319(dir.filePath("missing/x.par")));
    // The older writer's message lacks the "(*.par)" suffix.
    EXPECT_EQ(sErrMsg.get(), "Save to Parameter File Failed !\n\nWrite Parameter File Init Failed !");
}

TEST_F(WriterTest, CountsBeyondTheRecordsStopTheSave)
{
    loadWorkspace(makeSet(2, 0, {2, 2}));
    // Group 1 now claims 3 records but has only 2 allocated; the save must fail without creating
    // the file.
    nGroupCap[1] = 3;
    EXPECT_FALSE(Save_Parameter_File(dir.filePath("n.par")));
    EXPECT_EQ(sErrMsg.get(), "Save to Parameter File Failed !(*.par)\n\nGroup Cap[1] write error !");
    EXPECT_FALSE(QFile::exists(dir.filePath("n.par")));
}

TEST_F(WriterTest, ShortWriteNamesItsStepAndKeepsTheOldFile)
{
    const auto set = makeSet(3, 0, {12, 12, 12});
    loadWorkspace(set);
    const QString target = dir.filePath("keep.par");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the file that was there");
    }
    // 3 groups of 12 give 36 values, 72 bytes padded to 80, so configurations start at 288 + 80 +
    // 48 = 416.
    const int values = 128 + 160;  // G = 3: sub-header length 160
    const int configs = values + 80 + 48;
    struct Case {
        rlim_t limit;
        const char* step;
    };
    // Each limit falls inside one field. A limit of 1 cuts the first word. values + 66 lands in
    // value 33, group 2. 416 + 600 + 3 lands in the configuration words of record 15, group 1.
    // Adding 33 instead lands in that record's group index, bytes 32 to 35. The last case stops
    // one byte short of 416 + 1440, inside the final record's number.
    const Case cases[] = {
        {1, "PAR FILE CODE write error !"},
        {values + 2 * (24 + 9), "Para Value P2-9 write error !"},  // position 9, parameter number 19
        {configs + 40 * 15 + 3, "Config P1-3 write error !"},
        {configs + 40 * 15 + 33, "Group idx write error !"},
        {static_cast<rlim_t>(configs + 40 * 36 - 1), "Para idx write error !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        bool saved = true;
        {
            // The limit lasts only for this block, so the checks below and the final save run
            // without it.
            FileSizeLimit limit(c.limit);
            saved = Save_Parameter_File(target);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(sErrMsg.get(), QString("Save to Parameter File Failed !(*.par)\n\n") + c.step);
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), "the file that was there");
        // Only keep.par remains, so the failed save left no partial file behind.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.par"});
    }
    // Without a limit the same save replaces the old file.
    ASSERT_TRUE(Save_Parameter_File(target));
    EXPECT_EQ(par_bytes::readFile(target.toStdString()), par_bytes::current(set));
}

} // namespace
