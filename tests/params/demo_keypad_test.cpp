// The simulated keypad's demonstration sets, as the program's keypad scan and read find them.
#include <cctype>

#include "demo_keypad.h"
#include "para_thread_fixture.h"

namespace {

struct DemoKeypadFx : ParaThreadFixture {
    // The scan and read tests index blocks by their position in this list.
    const std::vector<demo::KeypadSet> sets = demo::keypadSets();

    void SetUp() override
    {
        ParaThreadFixture::SetUp();
        drive.setDeviceId(CParaThread::kKeypadNamedId);
        torvel::sim::storeDemoKeypadSets(drive.keypad());
    }
};

TEST_F(DemoKeypadFx, ScanFindsEachSetWithItsModelThenAnEmptyBlock)
{
    ASSERT_EQ(sets.size(), 3u);
    std::uint16_t count = 0;
    ASSERT_TRUE(thread.Get_Kpd_Block_Size(count)) << err();
    // One block per set plus one empty block after them, so 4 for the 3 sets.
    ASSERT_EQ(count, sets.size() + 1);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        std::uint16_t info[5] = {};
        char name[3] = {};
        // The final argument is true only for the last block.
        ASSERT_TRUE(thread.Get_Kpd_File_Info(i, info, name, i == count - 1)) << err();
        if (std::size_t(i) == sets.size()) {
            // The empty block lacks the 0x5A5A mark that each stored set carries in info[0].
            EXPECT_NE(info[0], 0x5A5A);
            continue;
        }
        const auto& set = sets[std::size_t(i)];
        EXPECT_EQ(info[0], 0x5A5A);
        EXPECT_EQ(info[1], 1);  // a set of this drive series
        EXPECT_EQ(info[2], set.jType);
        EXPECT_EQ(info[3], set.wattCode);
        EXPECT_STREQ(name, set.name);
        // The names are ones the file-name dialog would accept.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(name[0])) && std::isdigit(static_cast<unsigned char>(name[1])));
    }
    EXPECT_EQ(nComLockCount, 0);
}

TEST_F(DemoKeypadFx, EachSetReadsBackAsItsVersionOfTheDemoDrive)
{
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const auto& set = sets[k];
        SCOPED_TRACE(set.version);
        // Selects block k; the version read and the layout load below both use it.
        thread.SetKpdBlock(std::uint16_t(k));
        std::int32_t version = 0;
        std::uint16_t type = 0;
        ASSERT_TRUE(thread.Get_KeyPad_Version(version, type)) << err();
        EXPECT_EQ(version, set.version);
        EXPECT_EQ(type, 1);

        Clear_Para_Workspace();
        loadLayout(set.version, kSourceKeypad);
        run(13);
        ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << err();
        const auto layout = demo::layout(set.version);
        int compared = 0;
        for (int g = 0; g < nGroupNo; ++g)
            for (int p = 0; p < nGroupCap[g]; ++p) {
                const CParaInfo& r = pParaInfo[g][p];
                // The demo layout is looked up by parameter number, not position. The expected
                // value is word 15 of that record's configuration.
                const auto& expected = layout.groups.at(std::size_t(g)).at(std::size_t(r.Para_No));
                EXPECT_EQ(std::uint16_t(r.Get_Val()), expected.conf[15]) << "P" << g << "-" << r.Para_No;
                ++compared;
            }
        // More than 30 comparisons shows the load filled real groups, not an almost empty
        // workspace.
        EXPECT_GT(compared, 30);
        EXPECT_EQ(NewModelInfo.JType, set.jType);
        EXPECT_EQ(NewModelInfo.WattCode, set.wattCode);
        EXPECT_STREQ(NewModelInfo.KpName, set.name);
        EXPECT_EQ(nComLockCount, 0);
    }
}

} // namespace
