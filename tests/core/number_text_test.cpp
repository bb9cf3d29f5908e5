/*
 * Tests the text-to-number conversions, which throw a TextError whose text also lands in sErrMsg
 * and whose wording can come from Message.ini's My_Str section, plus the float format check, the
 * bounded substring copy and the tick timer driven by a manual clock. The message cases show the
 * pattern: input text, message, a blank, the bound, then " !".
 */
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "manual_clock.h"
#include "float_format.h"
#include "number_text.h"
#include "tick_timer.h"

namespace {

// The text a conversion raises, or "" when it returned value.
template <typename F>
QString raised(F&& convert)
{
    // An empty result means the conversion returned normally, so the cases with no message can
    // then check the value.
    try {
        convert();
    } catch (const TextError& e) {
        // Each thrown text must match the one left in sErrMsg.
        EXPECT_EQ(sErrMsg.get(), e.text());
        return e.text();
    }
    return {};
}

} // namespace

using NumberTextTest = ProgramFolderFixture;

TEST_F(NumberTextTest, IntegerRangesAndMessages)
{
    // An empty message means the value must be accepted and equal value; otherwise value is
    // ignored.
    struct Case {
        const char* text;
        int max, min;
        int value;
        const char* message;
    } cases[] = {
        {"100", 100, 0, 100, ""},
        {"0", 100, 0, 0, ""},
        {"-5", 100, -5, -5, ""},
        {"  42", 100, 0, 42, ""},
        {"$1F", 100, 0, 31, ""},
        {"0x10", 100, 0, 16, ""},
        {"70000", 65535, 0, 0, "70000Data Can't be Greater than  65535 !"},
        {"-5", 100, 0, 0, "-5Data Can't be Less than  0 !"},
        {"12a", 100, 0, 0, "12a Not Correct Integer Number !"},
        {"", 100, 0, 0, " Not Correct Integer Number !"},
        {"1.5", 100, 0, 0, "1.5 Not Correct Integer Number !"},
        {"42 ", 100, 0, 0, "42  Not Correct Integer Number !"},
        {"2147483648", INT32_MAX, 0, 0, "2147483648 Not Correct Integer Number !"},
    };
    for (const auto& c : cases) {
        int value = -1;
        QString message = raised([&] { value = StrToIntRange(c.text, c.max, c.min); });
        EXPECT_EQ(message, QString(c.message)) << c.text;
        if (!*c.message) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(NumberTextTest, FloatRangesAndMessages)
{
    // Unlike the integer cases, blanks on both sides pass, while a comma, nan and inf are all
    // rejected as format errors.
    struct Case {
        const char* text;
        double max, min;
        double value;
        const char* message;
    } cases[] = {
        {"2", 2, 0, 2, ""},
        {" 1.25 ", 2, 0, 1.25, ""},
        {"-1e-3", 2, -1, -0.001, ""},
        {"2.5", 2, 0, 0, "2.5Data Can't be Greater than  2 !"},
        {"-0.5", 2, 0.1, 0, "-0.5Data Can't be Less than  0.1 !"},
        {"1,5", 2, 0, 0, "1,5 Not Correct Float Number !"},
        {"nan", 2, 0, 0, "nan Not Correct Float Number !"},
        {"inf", 2, 0, 0, "inf Not Correct Float Number !"},
        {"abc", 2, 0, 0, "abc Not Correct Float Number !"},
    };
    for (const auto& c : cases) {
        double value = -1;
        QString message = raised([&] { value = StrToFloatRange(c.text, c.max, c.min); });
        EXPECT_EQ(message, QString(c.message)) << c.text;
        if (!*c.message) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(NumberTextTest, MessagesComeFromMyStrSection)
{
    // With nLangSW 1 the .1 keys are read: 0.1 replaces the greater-than text, 2.1 replaces the
    // whole format-error text, and the less-than text has no entry here, so it stays built in.
    put("Message.ini", "[My_Str]\n0.1=GT1 \n2.1=:bad\n");
    ASSERT_TRUE(Init_INI_File());
    nLangSW = 1;
    EXPECT_EQ(raised([] { StrToIntRange("9", 5, 0); }), "9GT1 5 !");  // values are trimmed
    EXPECT_EQ(raised([] { StrToIntRange("x", 5, 0); }), "x:bad");
    EXPECT_EQ(raised([] { StrToIntRange("-1", 5, 0); }), "-1Data Can't be Less than  0 !");
}

TEST(NumberFormat, OnlyOneBoundedFloatConversionIsPrinted)
{
    // Only a single float conversion with in-range width and precision counts as a format;
    // anything else prints as "      1235", the value at width 10 with no decimals.
    struct Case {
        const char* format;
        bool safe;
        const char* printed;  // of 1234.5678
    } cases[] = {
        {"%10.0f", true, "      1235"},
        {"%8.04f", true, "1234.5678"},
        {"%-12.3e", true, "1.235e+03   "},
        {"%g mm", true, "1234.57 mm"},
        {"%5.1f%%", true, "1234.6%"},
        {"%lf", true, "1234.567800"},
        {"%n", false, "      1235"},
        {"%s", false, "      1235"},
        {"%d", false, "      1235"},
        {"%f %f", false, "      1235"},
        {"%99.2f", false, "      1235"},
        {"%10.99f", false, "      1235"},
        {"%*f", false, "      1235"},
        {"no conversion", false, "      1235"},
        {"%", false, "      1235"},
        {"", false, "      1235"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsFloatFormat(c.format), c.safe) << c.format;
        EXPECT_EQ(FormatDouble(c.format, 1234.5678), QString(c.printed)) << c.format;
    }
    // 1e300 at 30 decimals would take over 330 characters; the result is cut to 99.
    EXPECT_EQ(FormatDouble("%40.30f", 1e300).size(), 99);  // long results are cut, not overrun
    EXPECT_EQ(FloatToStr(0.1), "0.1");
    EXPECT_EQ(FloatToStr(2), "2");
}

// CopySub takes count characters from a zero-based start, so "P1-05 name" from 2 for 3 gives
// "-05".
TEST(NumberFormat, CopySubStopsAtTheSourceEnd)
{
    char dest[8];
    std::memset(dest, 'x', sizeof dest);
    CopySub(dest, "P1-05 name", 2, 3);
    EXPECT_STREQ(dest, "-05");
    std::memset(dest, 'x', sizeof dest);
    CopySub(dest, "abc", 1, 6);
    EXPECT_STREQ(dest, "bc");
    // Past the source's end the rest of the count is filled with nulls, position 6 included.
    EXPECT_EQ(dest[6], '\0');
    CopySub(dest, "abc", 5, 2);
    EXPECT_STREQ(dest, "");
    CopySub(dest, "abc", 0, 0);
    EXPECT_STREQ(dest, "");
    CopySub(dest, "abc", -1, 2);
    EXPECT_STREQ(dest, "");
}

TEST(TickTimer, WrapOfTheTickCounterRestartsFromZero)
{
    // Start at 0xFFFFFF00, advance 512 to tick 0x100, then 743 more to tick 999: 1255 ms have
    // passed, yet the timer has not expired, because after the wrap it counts from tick 0 and
    // expires at tick 1000.
    torvel::sim::ManualClock clock(0x1FFFFFF00);  // low 32 bits: 0xFFFFFF00
    CTickTimer timer(clock);
    timer.Start(1000);
    clock.advance(512);  // tick 0x00000100
    EXPECT_FALSE(timer.Expired());
    clock.advance(999 - 0x100);  // tick 999
    EXPECT_FALSE(timer.Expired());
    clock.advance(1);  // tick 1000
    EXPECT_TRUE(timer.Expired());

    CTickTimer zero(clock);
    // A zero period has already expired.
    zero.Start(0);
    EXPECT_TRUE(zero.Expired());
}

TEST(TickTimer, PollNeedsTheConditionHeldForTheWholePeriod)
{
    torvel::sim::ManualClock clock;
    CTickTimer timer(clock);
    std::vector<bool> results;
    // Calls come every 10 ms, so the 11th call, 100 ms after the arming one, is the first true.
    for (int i = 0; i <= 12; ++i) {
        results.push_back(timer.Poll(true, 100));
        clock.advance(10);
    }
    // Armed by the first call; true from 100 ms after it.
    EXPECT_EQ(results, (std::vector<bool>{false, false, false, false, false, false, false, false, false,
                                          false, true, true, true}));
    // A false condition disarms, so the next true call re-arms and the full 100 ms must pass
    // again.
    EXPECT_FALSE(timer.Poll(false, 100));  // disarms
    EXPECT_FALSE(timer.Poll(true, 100));
    clock.advance(99);
    EXPECT_FALSE(timer.Poll(true, 100));
    clock.advance(1);
    EXPECT_TRUE(timer.Poll(true, 100));
    EXPECT_TRUE(CTickTimer(clock).Poll(true, 0));
}

TEST(TickTimer, BusyDelaySleepsOnTheGivenClock)
{
    torvel::sim::ManualClock clock;
    auto before = clock.nowMs();
    // The manual clock has to advance by at least the delay.
    BusyDelay(50, clock);
    EXPECT_GE(clock.nowMs() - before, 50);
}
