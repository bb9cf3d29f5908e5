/*
 * Checks the two fixed monitor channel tables, StdMonItem with 18 rows and ExtMonItem with 75, and
 * the lookups over them. FindMonItem maps a list and a channel ID to a row or -1, and the digital
 * status checks accept only IDs 75 and 76 of the standard list.
 */
#include <gtest/gtest.h>

#include "channel_catalogue.h"

TEST(ChannelCatalogue, ListsHoldTheirRows)
{
    ASSERT_EQ(StdMonItem.size(), 18u);
    ASSERT_EQ(ExtMonItem.size(), 75u);
    EXPECT_EQ(StdMonItem[6].Get_ID(), 1);
    EXPECT_EQ(StdMonItem[6].Get_Scaler(), 0.2984155);
    EXPECT_EQ(StdMonItem[6].Get_Format(), "%10.3f");
    EXPECT_EQ(StdMonItem[5].Get_Scaler(), 3.0 / 128);
    EXPECT_EQ(StdMonItem[14].Get_Format(), "%6.1f");
    EXPECT_EQ(ExtMonItem[0].Get_ID(), 255);
    EXPECT_EQ(ExtMonItem[3].Get_Name(), "#Iqs     ");
    EXPECT_EQ(ExtMonItem[48].Get_Name(), "pulse_cmd_mach_pulse_xn ");
    EXPECT_EQ(ExtMonItem[74].Get_ID(), 74);
    EXPECT_EQ(ExtMonItem[74].Get_Format(), "%10.0f");
}

TEST(ChannelCatalogue, FindMonItemByListAndId)
{
    struct Case {
        bool ext;
        int id;
        int row;
    };
    // The same ID sits in different rows per list: ID 1 is row 6 of the standard list but row 1 of
    // the extended one. Extended IDs end at 74 in row 74, so 75 is not found.
    for (const Case& c : {Case{false, 78, 7}, Case{true, 255, 0}, Case{false, 255, -1}, Case{true, 1, 1},
                          Case{false, 1, 6}, Case{true, 75, -1}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(FindMonItem(c.ext, c.id), c.row);
    }
}

TEST(ChannelCatalogue, DigitalStatusChannelsOnlyFromTheStandardList)
{
    EXPECT_TRUE(IsDigitalStatusChannel(false, 75));
    EXPECT_TRUE(IsDigitalStatusChannel(false, 76));
    EXPECT_FALSE(IsDigitalStatusChannel(true, 75));
    EXPECT_FALSE(IsDigitalStatusChannel(false, 77));
    EXPECT_EQ(DigitalStatusBits(false, 75), 6);
    EXPECT_EQ(DigitalStatusBits(false, 76), 3);
    EXPECT_EQ(DigitalStatusBits(true, 76), 0);
}

TEST(ChannelCatalogue, WithoutTranslationsTheEnglishNamesStand)
{
    // With no translations loaded, every row keeps the name that StdMonItemName gives for it.
    TranslateStdMonItems();
    for (int row = 0; row < kStdMonItems; ++row)
        EXPECT_EQ(StdMonItem[std::size_t(row)].Get_Name(), StdMonItemName(row));
    EXPECT_EQ(StdMonItem[0].Get_Name(), "Feedback pulse [pulse]");
}
