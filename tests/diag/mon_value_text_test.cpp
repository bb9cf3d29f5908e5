/*
 * Checks the pure helpers behind the monitor: how each item's raw word becomes text, how the
 * drive's maximum item gives a count, and how item and value pack into one message parameter.
 */
#include <gtest/gtest.h>

#include "mon_value_text.h"

TEST(MonValueText, FormatsByItem)
{
    struct Case {
        int item;
        std::uint16_t raw;
        const char* text;
    } cases[] = {
        {9, 0xFFF6, "-0.10"}, {14, 0xFFF6, "-1.0"}, {2, 0xFFF6, "-10"},  {7, 2550, "25.50"},
        {10, 1, "0.01"},      {14, 3105, "310.5"},  {0, 0x7FFF, "32767"}, {1, 0x8000, "-32768"},
        {13, 45, "45"},       {8, 0, "0"},          {255, 12, "12"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonValueText(c.item, c.raw), QString::fromLatin1(c.text)) << c.item << " " << c.raw;
}

TEST(MonValueText, ItemCountIsBoundedBeforeAnyWidget)
{
    struct Case {
        std::int32_t max;
        int count;
    } cases[] = {
        {18, 19}, {0, 1}, {255, 256}, {256, 0}, {65535, 0}, {-1, 0}, {-32768, 0}, {INT32_MAX, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MonItemCount(c.max), c.count) << c.max;
}

TEST(MonValueText, PacksItemAndValue)
{
    // A negative item survives the round trip, so the item field is sign-extended.
    const qintptr l = MonPack(-3, 0xFFF6);
    EXPECT_EQ(MonItemOf(l), -3);
    EXPECT_EQ(MonValueOf(l), 0xFFF6);
    EXPECT_EQ(MonItemOf(MonPack(18, 7)), 18);
}
