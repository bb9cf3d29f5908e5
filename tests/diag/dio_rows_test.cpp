// Rows of the digital I/O window: function names and contact kinds from SysMessage.ini and the
// rule that decides what an output shows.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "dio_rows.h"
#include "ini_settings.h"

namespace {

using DioRowsTest = ProgramFolderFixture;

// Writes SysMessage.ini, loads it, and checks that codes 101 and 1 both take the name under key
// 1.0: 101 shows it plain, on green with black text, while 1 adds "(B)", on brown with white text.
TEST_F(DioRowsTest, FunctionNamesAndContactKinds)
{
    put("SysMessage.ini", "[DI Functions]\n1.0=Servo On\n[DO Functions]\n43.0=Zero Speed\n41.0=Ready\n");
    ASSERT_TRUE(Init_INI_File());
    EXPECT_EQ(DiFunctionText(101), "Servo On");
    EXPECT_EQ(FunctionBackground(101), QColor(138, 221, 163));
    EXPECT_EQ(FunctionTextColour(101), QColor(Qt::black));
    EXPECT_EQ(DiFunctionText(1), "Servo On (B)");
    EXPECT_EQ(FunctionBackground(1), QColor(180, 132, 120));
    EXPECT_EQ(FunctionTextColour(1), QColor(Qt::white));
    EXPECT_EQ(DoFunctionText(103), "Zero Speed");
    EXPECT_EQ(DoFunctionText(1), "Ready (B)");
    EXPECT_EQ(DiFunctionText(150), "");  // no name in the file
}

// Each row gives a force word, a status word and whether DO1 to DO3 show on. A nonzero force word
// decides alone, so force 2 with status 5 shows only DO2; with force 0 the status bits show, so
// status 5 lights DO1 and DO3.
TEST(DioRows, OutputDisplayRule)
{
    const struct {
        std::uint16_t force, status;
        bool on[3];
    } cases[] = {
        {0, 5, {true, false, true}},
        {2, 5, {false, true, false}},
        {2, 0, {false, true, false}},
        {0, 0, {false, false, false}},
        {7, 0, {true, true, true}},
    };
    // A failure prints the row's two words and the output counted from 1.
    for (const auto& c : cases)
        for (int i = 0; i < kDoCount; ++i)
            EXPECT_EQ(DoShownOn(c.force, c.status, i), c.on[i]) << c.force << " " << c.status << " DO" << i + 1;
}

// A failed poll shows "-=====-" in yellow on red, so it cannot be mistaken for an input not yet
// polled, which shows "- - -".
TEST(DioRows, StateLooks)
{
    EXPECT_EQ(IoLookText(IoLook::On), "ON");
    EXPECT_EQ(IoLookBackground(IoLook::On), QColor(255, 255, 0));
    EXPECT_EQ(IoLookTextColour(IoLook::On), QColor(255, 0, 0));
    EXPECT_EQ(IoLookText(IoLook::Off), "Off");
    EXPECT_EQ(IoLookBackground(IoLook::Off), QColor(0, 0, 128));
    EXPECT_EQ(IoLookText(IoLook::NotPolled), "- - -");
    EXPECT_EQ(IoLookText(IoLook::PollFailed), "-=====-");
    EXPECT_EQ(IoLookBackground(IoLook::PollFailed), QColor(255, 0, 0));
    EXPECT_EQ(IoLookTextColour(IoLook::PollFailed), QColor(255, 255, 0));
}

} // namespace
