/*
 * Exercises the simulated drive's diagnostic registers directly over a register image: register 4
 * as a selector of items, the five-deep alarm history, alarm reset by a rising software DI6, and
 * zeroing that only goes through when unlocked. The put helper mirrors the drive's write path, so
 * the image holds only the values the registers accept.
 */
#include <gtest/gtest.h>

#include "diag_registers.h"

using torvel::sim::DiagRegisters;
using torvel::sim::RegisterImage;

namespace {

// Writes through the part as the drive does: the part first, then the image keeps the value.
std::uint8_t put(DiagRegisters& d, RegisterImage& image, std::uint16_t address, std::uint16_t value,
                 bool unlocked = false)
{
    const std::uint8_t refusal = d.write(address, value, unlocked);
    if (!refusal)
        image.write(address, value);
    return refusal;
}

} // namespace

TEST(DiagRegisters, RegisterFourShowsTheSelectedItem)
{
    RegisterImage image;
    DiagRegisters d(image);
    std::uint16_t v = 0;
    EXPECT_FALSE(d.read(0x0004, v));  // before any selection register 4 is a plain register
    put(d, image, 0x0004, 13);
    ASSERT_TRUE(d.read(0x0004, v));
    EXPECT_EQ(v, 16);  // the demo drive's motor type
    put(d, image, 0x0004, 99);
    ASSERT_TRUE(d.read(0x0004, v));
    // An item number with nothing behind it reads 0; each write to register 4 counts as a
    // selection.
    EXPECT_EQ(v, 0);
    EXPECT_EQ(d.selections(), 2);
}

TEST(DiagRegisters, AlarmsShiftTheHistory)
{
    RegisterImage image;
    DiagRegisters d(image);
    for (std::uint16_t code : {1, 2, 3, 4, 5, 6})
        d.raiseAlarm(code);
    EXPECT_EQ(d.alarm(), 6);
    const std::uint16_t expect[] = {6, 5, 4, 3, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(image.read(std::uint16_t(0x0400 + i)), expect[i]) << i;
}

TEST(DiagRegisters, OnlyARisingDi6WithTheResetFunctionUnderSoftwareControlResets)
{
    struct Case {
        const char* what;
        std::uint16_t function;
        std::uint16_t mask;
        std::uint16_t alarm;
        bool resets;
    } cases[] = {
        {"reset function, software control", 0x66, 0x20, 6, true},
        {"other function", 0x03, 0x20, 6, false},
        {"not under software control", 0x66, 0x00, 6, false},
        {"an alarm a reset cannot clear", 0x66, 0x20, 13, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegisterImage image;
        DiagRegisters d(image);
        d.raiseAlarm(c.alarm);
        image.write(0x020F, c.function);
        image.write(0x0306, c.mask);
        // Writing 0 first gives the edge: only the change from 0 to 0x0020 on 0x0407 can reset.
        put(d, image, 0x0407, 0x0000);
        EXPECT_EQ(d.alarm(), c.alarm);
        put(d, image, 0x0407, 0x0020);
        EXPECT_EQ(d.alarm() == 0, c.resets);
        EXPECT_EQ(d.resets(), c.resets ? 1 : 0);
    }
}

TEST(DiagRegisters, ZeroingNeedsTheUnlock)
{
    RegisterImage image;
    DiagRegisters d(image);
    d.setAnalogInputs(5, -7);
    // Without the unlock the write is refused with 0x02, and 0x0416 keeps its starting 37.
    EXPECT_EQ(put(d, image, 0x040A, 7, false), 0x02);
    EXPECT_EQ(std::int16_t(image.read(0x0416)), 37);
    EXPECT_EQ(put(d, image, 0x040A, 7, true), 0);
    EXPECT_EQ(put(d, image, 0x040A, 8, true), 0);
    EXPECT_EQ(std::int16_t(image.read(0x0416)), 5);
    EXPECT_EQ(std::int16_t(image.read(0x0417)), -7);
}
