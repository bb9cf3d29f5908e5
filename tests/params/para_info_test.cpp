/*
 * Checks how CParaInfo interprets its raw configuration block: values and limits under the signed
 * bit of attribute word 708 and the hexadecimal bit of word 709, their text forms, the flags word
 * 708 carries, and the code and unit texts. It also checks what Set_Config resets. Every record is
 * built by filling a ConfBlock and handing it to Set_Config. The last two cases check the bounds
 * that the global parameter workspace keeps on group counts, allocations and record copies.
 */
#include <gtest/gtest.h>

#include "para_info.h"
#include "para_workspace.h"

namespace {

CParaInfo record(std::uint16_t a708, std::uint16_t a709, std::uint16_t raw, std::uint16_t max = 0,
                 std::uint16_t min = 0, std::uint16_t def = 0)
{
    // {} zeroes every word, so code and unit are empty unless a case writes them.
    ConfBlock c{};
    c[kConfMax] = max;
    c[kConfMin] = min;
    c[kConfDef] = def;
    c[kConfAttr708] = a708;
    c[kConfAttr709] = a709;
    c[kConfVal] = raw;
    CParaInfo p;
    p.Set_Config(c);
    return p;
}

struct ValueCase {
    std::uint16_t a708, a709, raw;
    std::int32_t val;
    const char* text;
};

// Worked cases: the raw word 0xFFFF is −1 with the signed bit 0x0002 of a708 and 65535 without it.
// Hexadecimal form comes from bit 0x2000 of a709 and prints "0x" with four uppercase digits.
TEST(ParaInfo, ValueFollowsSignRuleAndTextForm)
{
    const ValueCase cases[] = {
        {0x0002, 0, 0xFFFF, -1, "-1"},
        {0x0000, 0, 0xFFFF, 65535, "65535"},
        {0x0002, 0, 0x8000, -32768, "-32768"},
        {0x0000, 0, 0x8000, 32768, "32768"},
        {0x0002, 0, 0x0007, 7, "7"},
        {0x0000, 0x2000, 0x00AB, 0xAB, "0x00AB"},
        {0x0000, 0x2000, 0xBEEF, 0xBEEF, "0xBEEF"},
        // A signed hexadecimal value prints the sign-extended 32-bit number.
        {0x0002, 0x2000, 0x8000, -32768, "0xFFFF8000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        CParaInfo p = record(c.a708, c.a709, c.raw);
        EXPECT_EQ(p.Get_Val(), c.val);
        // Get_orgVal always returns the raw word, whatever the sign rule.
        EXPECT_EQ(p.Get_orgVal(), c.raw);
        EXPECT_EQ(p.Get_ValStr(), QString::fromLatin1(c.text));
        // Set_Val keeps the same rule as Set_Config.
        p.Set_Val(0);
        p.Set_Val(c.raw);
        EXPECT_EQ(p.Get_Val(), c.val);
    }
}

struct LimitCase {
    std::uint16_t a708, a709, max, min, def;
    std::int32_t maxV, minV, defV;
    const char *maxText, *minText, *defText;
};

// With the signed bit, min 0xE890 is 0xE890 − 0x10000 = −6000; without it, 59536. Decimal texts
// print those numbers, while hexadecimal limit texts print the raw word.
TEST(ParaInfo, LimitsFollowSignRuleAndTextForm)
{
    const LimitCase cases[] = {
        {0x0002, 0, 0x1770, 0xE890, 0xFFFF, 6000, -6000, -1, "6000", "-6000", "-1"},
        {0x0000, 0, 0xFFFF, 0xE890, 0x8000, 65535, 59536, 32768, "65535", "59536", "32768"},
        // Limits in hexadecimal: "0x", one blank, exactly four digits of the raw word.
        {0x0000, 0x2000, 0x01FF, 0x0000, 0x0101, 0x1FF, 0, 0x101, "0x 01FF", "0x 0000", "0x 0101"},
        {0x0002, 0x2000, 0x7FFF, 0x8000, 0xFFFF, 32767, -32768, -1, "0x 7FFF", "0x 8000", "0x FFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxText);
        const CParaInfo p = record(c.a708, c.a709, 0, c.max, c.min, c.def);
        EXPECT_EQ(p.Get_MaxV(), c.maxV);
        EXPECT_EQ(p.Get_MinV(), c.minV);
        EXPECT_EQ(p.Get_DefV(), c.defV);
        // Get_DefS matches the raw default word, while Get_MaxS and Get_MinS below match the word
        // read as a signed 16-bit number.
        EXPECT_EQ(p.Get_DefS(), c.def);
        EXPECT_EQ(p.Get_MaxS(), static_cast<std::int16_t>(c.max));
        EXPECT_EQ(p.Get_MinS(), static_cast<std::int16_t>(c.min));
        EXPECT_EQ(p.Get_MaxStr(), QString::fromLatin1(c.maxText));
        EXPECT_EQ(p.Get_MinStr(), QString::fromLatin1(c.minText));
        EXPECT_EQ(p.Get_DefStr(), QString::fromLatin1(c.defText));
    }
}

struct AttrCase {
    std::uint16_t a708;
    bool readOnly, noFly, ram, reboot, visible, writeAll;
    int decimals;
};

// From the rows below: 0x0020 is read only and wins over everything else. Without it, bit 0x0010
// clears NoFly. Bit 0x0004 alone means RAM and bit 0x0008 alone means reboot; both together mean
// neither. Bits 8–11 give the decimal count, 0x1000 hides the parameter and 0x2000 clears
// write-all.
TEST(ParaInfo, AttributeRules)
{
    const AttrCase cases[] = {
        // a708    RO     NoFly  Ram    ReBoot visible writeAll dec
        {0x0000, false, true, false, false, true, true, 0},
        {0x001C, false, false, false, false, true, true, 0},  // changes at once, also running
        {0x000C, false, true, false, false, true, true, 0},   // RAM and EEP: neither icon
        {0x0004, false, true, true, false, true, true, 0},
        {0x0014, false, false, true, false, true, true, 0},
        {0x0008, false, true, false, true, true, true, 0},
        {0x0018, false, false, false, true, true, true, 0},
        // Read only wins over every "when may it change" rule.
        {0x0020, true, false, false, false, true, true, 0},
        {0x0024, true, false, false, false, true, true, 0},
        {0x0028, true, false, false, false, true, true, 0},
        {0x0300, false, true, false, false, true, true, 3},
        {0x0F00, false, true, false, false, true, true, 15},
        {0x1000, false, true, false, false, false, true, 0},
        {0x2000, false, true, false, false, true, false, 0},
        {0xFFFF, true, false, false, false, false, false, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a708);
        const CParaInfo p = record(c.a708, 0, 0);
        EXPECT_EQ(p.Is_ReadOnly(), c.readOnly);
        EXPECT_EQ(p.Is_NoFly(), c.noFly);
        EXPECT_EQ(p.Is_Ram(), c.ram);
        EXPECT_EQ(p.Is_ReBoot(), c.reboot);
        EXPECT_EQ(p.Is_Visible(), c.visible);
        EXPECT_EQ(p.Is_WriteAll(), c.writeAll);
        EXPECT_EQ(p.Get_Decimal(), c.decimals);
        // RamChg and EepChg follow the bare bits 0x0004 and 0x0008 even when read only or both
        // set, unlike Is_Ram and Is_ReBoot.
        EXPECT_EQ(p.Is_RamChg(), (c.a708 & 4) != 0);
        EXPECT_EQ(p.Is_EepChg(), (c.a708 & 8) != 0);
        EXPECT_EQ(p.Get_Attr708(), static_cast<std::int16_t>(c.a708));
    }
    // Is_Hex looks only at bit 0x2000 of a709. 0xDFFF sets every other bit and still gives false.
    EXPECT_TRUE(record(0, 0x2000, 0).Is_Hex());
    EXPECT_FALSE(record(0, 0xDFFF, 0).Is_Hex());
    EXPECT_EQ(record(0, 0xDFFF, 0).Get_Attr709(), static_cast<std::int16_t>(0xDFFF));
}

// Each text is five words, and only each word's low byte counts. The text ends at the first NUL,
// an all-NUL text reads as one blank, and a byte above 0x7F becomes the matching Latin-1
// character, shown here in its two-byte UTF-8 form.
TEST(ParaInfo, CodeAndUnitTexts)
{
    struct Case {
        std::array<std::uint16_t, 5> words;
        const char* text;
    };
    const Case cases[] = {
        {{'S', 'P', 'D', 'L', 'M'}, "SPDLM"},
        {{0, 0, 0, 0, 0}, " "},
        {{'r', 'p', 'm', 0, 0}, "rpm"},
        {{'a', 'b', 0, 'c', 'd'}, "ab"},  // the text ends at the first NUL
        {{0x4141, 0x0142, 0, 0, 0}, "AB"}, // only the low byte is a character
        {{0xB5, 's', 0, 0, 0}, "\xC2\xB5s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ConfBlock conf{};
        // The same words fill both the code and the unit slots, so one case checks both getters.
        std::copy(c.words.begin(), c.words.end(), conf.begin() + kConfCode);
        std::copy(c.words.begin(), c.words.end(), conf.begin() + kConfUnit);
        CParaInfo p;
        p.Set_Config(conf);
        EXPECT_EQ(p.Get_Code(), QString::fromUtf8(c.text));
        EXPECT_EQ(p.Get_Unit(), QString::fromUtf8(c.text));
    }
}

// Set_Config takes the block's value word as both the original and the current value, clears a
// modify flag set beforehand, and keeps all sixteen words unchanged.
TEST(ParaInfo, SetConfigTakesValueAndClearsModify)
{
    CParaInfo p;
    p.Set_Modify(true);
    ConfBlock conf{};
    conf[kConfVal] = 0x1234;
    p.Set_Config(conf);
    EXPECT_EQ(p.Get_orgVal(), 0x1234);
    EXPECT_EQ(p.Get_Val(), 0x1234);
    EXPECT_FALSE(p.Is_Modify());
    EXPECT_EQ(std::vector<std::uint16_t>(p.Get_Config(), p.Get_Config() + 16),
              std::vector<std::uint16_t>(conf.begin(), conf.end()));
    // Group and number come back through the two out parameters unchanged.
    p.Set_Idx(2, 9);
    int g = -1, n = -1;
    p.Get_Idx(g, n);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(n, 9);
}

// Group indexes run from 0 to 14 and counts from 0 to 256. Both are checked before anything is
// allocated, so a refused call leaves every group empty.
TEST(ParaWorkspace, CountsAreBoundedBeforeAllocation)
{
    Clear_Para_Workspace();
    // 15 is one past the last group.
    EXPECT_FALSE(Alloc_Para_Group(15, 1));
    EXPECT_FALSE(Alloc_Para_Group(-1, 1));
    EXPECT_FALSE(Alloc_Para_Group(0, 257));
    EXPECT_FALSE(Alloc_Para_Group(0, -1));
    // 0xFFFF passes a 16-bit check but not the limit of 256.
    EXPECT_FALSE(Alloc_Para_Group(0, 0xFFFF));
    EXPECT_TRUE(pParaInfo[0].empty());
    // The largest group index together with the largest count.
    EXPECT_TRUE(Alloc_Para_Group(14, 256));
    EXPECT_EQ(pParaInfo[14].size(), 256u);
    EXPECT_EQ(nGroupCap[14], 256);

    // Eight groups, five of them visible, leaves 8 − 5 = 3 hidden.
    EXPECT_TRUE(Set_Group_Counts(5, 8));
    EXPECT_EQ(nHiddenGroupNo, 3);
    // Sixteen groups exceed the fifteen the workspace holds.
    EXPECT_FALSE(Set_Group_Counts(5, 16));
    // More visible groups than groups in all is refused.
    EXPECT_FALSE(Set_Group_Counts(6, 5));
    EXPECT_FALSE(Set_Group_Counts(-1, 5));
    EXPECT_EQ(nGroupNo, 8);  // a refused change leaves the counts as they were
    // When fewer groups exist than are visible, the hidden count is 0 and never negative.
    EXPECT_EQ(Hidden_Group_Count(3, 5), 0);
    EXPECT_EQ(Hidden_Group_Count(8, 5), 3);

    Clear_Para_Workspace();
    EXPECT_TRUE(pParaInfo[14].empty());
    EXPECT_EQ(nGroupNo, 0);
}

// A copy is given only for an existing group below the group count, an index below that group's
// nGroupCap, and only while no command is busy.
TEST(ParaWorkspace, ARecordIsCopiedOnlyWhileLoadedAndNoCommandRuns)
{
    Clear_Para_Workspace();
    ASSERT_TRUE(Set_Group_Counts(2, 2));
    ASSERT_TRUE(Alloc_Para_Group(1, 3));
    // Number 7 marks the slot, so the copy can be told apart from an empty record.
    pParaInfo[1][2].Set_Idx(1, 7);
    const auto copy = Para_Record_Copy(1, 2, false);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->Para_No, 7);
    struct Case {
        int g, i;
        bool busy;
    };
    // A running command, a record beyond the group, an empty group, a group beyond the count.
    for (const Case c : {Case{1, 2, true}, Case{1, 3, false}, Case{0, 0, false}, Case{2, 0, false}, Case{-1, 0, false}})
        EXPECT_FALSE(Para_Record_Copy(c.g, c.i, c.busy).has_value()) << c.g << "/" << c.i << "/" << c.busy;
    Clear_Para_Workspace();
}

} // namespace
