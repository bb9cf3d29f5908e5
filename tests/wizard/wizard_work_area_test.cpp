// Storing the accepted entries into the workspace and saving it as an older parameter file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "file_obj.h"
#include "link_globals.h"
#include "par_file_writer.h"
#include "para_workspace.h"
#include "wizard_fixture.h"
#include "wizard_work_area.h"

namespace {

// Scans group g up to its capacity for parameter number n and returns that entry's value; -99999
// marks "not found", so a missing parameter fails any equality check.
int valueOf(int g, int n)
{
    for (int i = 0; i < nGroupCap[std::size_t(g)]; ++i)
        if (pParaInfo[std::size_t(g)][std::size_t(i)].Para_No == n)
            return pParaInfo[std::size_t(g)][std::size_t(i)].Get_Val();
    return -99999;
}

struct WorkAreaTest : ::testing::Test {
    WizardTable table;
    // Loads the fixture workspace and assigns codes, then marks every entry not-in-run so only the
    // entries a test fills in are processed.
    void SetUp() override
    {
        wizard_fx::LoadWorkspace(wizard_fx::Params());
        AssignWizardCodes(table);
        for (auto& e : table)
            e.Status = kStatusNotInRun;
    }
    // Clearing the workspace keeps one test's stored values from leaking into the next.
    void TearDown() override { Clear_Para_Workspace(); }
};

TEST_F(WorkAreaTest, StoresAcceptedEntriesByNumberAndTracesThem)
{
    table[kEnP101] = {3, 110, 0, 102, kStatusOk, "P1-01"};
    table[kEnP109] = {-7, 5000, -5000, 100, kStatusOk, "P1-09"};
    // Out-of-range status: this entry shows up in the in-run trace but is neither accepted nor
    // stored.
    table[kEnP146] = {99, 40000, 4, 2500, kStatusOutOfRange, "P1-46"};
    const auto trace = StoreToWorkArea(table);
    EXPECT_EQ(valueOf(1, 1), 3);
    EXPECT_EQ(valueOf(1, 9), -7);
    EXPECT_EQ(valueOf(1, 46), 2500) << "a failed entry keeps the workspace's value";
    // Each trace list ends with a total; the accepted list names parameters without zero padding.
    EXPECT_EQ(trace.inRun, QStringList({"P1-01", "P1-46", "P1-09", "Total:3"}));
    EXPECT_EQ(trace.accepted, QStringList({"P1-1", "P1-9", "Total:2"}));
    EXPECT_EQ(trace.stored, QStringList({"P1-01:3", "P1-09:-7", "Total:2"}));
}

TEST_F(WorkAreaTest, SavedOlderFileReadsBackWithTheStoredValue)
{
    table[kEnP101] = {10, 110, 0, 102, kStatusOk, "P1-01"};
    StoreToWorkArea(table);
    QTemporaryDir dir;
    const QString path = dir.filePath("w.par");
    ASSERT_TRUE(Save_Parameter_File_2319(path));
    CFileObj file(path);
    ASSERT_TRUE(file.bInitOk) << sErrMsg.get().toStdString();
    EXPECT_EQ(file.fCode, CFileObj::kParOld);
    // Header plus sub-header length is the offset where the value area begins.
    const int start = file.HeaderLen() + file.SubHeaderLen();
    ASSERT_GT(start, 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Values follow group by group, two bytes each, low byte first: P1-01 is the second of group 1.
    const int at = start + 2 * (1 + 1);
    ASSERT_LT(at + 1, bytes.size());
    // Low byte plus high byte shifted left by 8: bytes 0x0A, 0x00 give 10.
    EXPECT_EQ(std::uint8_t(bytes[at]) | (std::uint8_t(bytes[at + 1]) << 8), 10);
}

} // namespace
