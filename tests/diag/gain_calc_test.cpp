// The tuning window's arithmetic: gains from the three entries, their caps and refusals, the
// bandwidth beside P2-04, the words of the calculation edits and the auto-tuning settings.
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "gain_calc.h"
#include "number_text.h"
#include "tune_settings.h"

namespace {

using GainCalcTest = ProgramFolderFixture;

// One row of the table: the three entries as numbers and the seven gains they must give, each
// checked by field name below.
struct GainCase {
    int bw;
    double ratio;
    double rigid;
    GainSet expected;
};

TEST(GainCalc, FormulaTable)
{
    // Traced from the rows: P1-37 is ratio × 10 (4.1 → 41). P2-06 is bw × rigid held at 511, so
    // 511 × 1 stays 511, 1000 × 4 = 4000 gives 511, and 100 × 0.125 = 12.5 gives 12. P2-26 equals
    // P2-06 in every row, and P2-25 shrinks as bw grows (1 → 1666, 1000 → 1).
    const GainCase cases[] = {
        {100, 4, 1, {40, 157, 50, 628, 100, 16, 100}},      // the window's defaults
        {1, 4, 1, {40, 1, 50, 6, 1, 1666, 1}},
        {1000, 4, 0, {40, 1570, 50, 6280, 0, 1, 0}},
        {100, 4, 0, {40, 157, 50, 628, 0, 16, 0}},          // no rigidity
        {511, 4, 1, {40, 802, 50, 3209, 511, 3, 511}},      // exactly at the cap: not capped
        {1000, 4, 4, {40, 1570, 50, 6280, 511, 1, 511}},    // capped
        {100, 4.1, 1, {41, 157, 50, 628, 100, 16, 100}},
        {100, 300, 0.125, {3000, 157, 50, 628, 12, 16, 12}},
    };
    for (const auto& c : cases) {
        const GainSet g = ComputeGainSet(c.bw, c.ratio, c.rigid);
        // The loop is a single test, so each failure is tagged with its row's entries.
        SCOPED_TRACE(testing::Message() << "bw " << c.bw << " ratio " << c.ratio << " rigid " << c.rigid);
        EXPECT_EQ(g.p1_37, c.expected.p1_37);
        EXPECT_EQ(g.p2_00, c.expected.p2_00);
        EXPECT_EQ(g.p2_02, c.expected.p2_02);
        EXPECT_EQ(g.p2_04, c.expected.p2_04);
        EXPECT_EQ(g.p2_06, c.expected.p2_06);
        EXPECT_EQ(g.p2_25, c.expected.p2_25);
        EXPECT_EQ(g.p2_26, c.expected.p2_26);
    }
}

// Sweeps every bandwidth from 1 to 1000 against seven rigidities, checking only products above
// kRigidCap; ASSERT ends the sweep at the first miss.
TEST(GainCalc, CappedP206IsExactly511ForEveryProductAboveTheCap)
{
    for (int bw = 1; bw <= 1000; ++bw)
        for (double r : {0.75, 1.5, 2.5, 3.5, 4.0, 7.3, 20.0})
            if (bw * r > kRigidCap) {
                const GainSet g = ComputeGainSet(bw, 4, r);
                ASSERT_EQ(g.p2_06, 511) << bw << " x " << r;
                ASSERT_EQ(g.p2_26, 511);
            }
}

// Each row breaks one entry. The text, carried by TextError and also left in sErrMsg, puts the
// value straight before the words for range errors, and a space between for malformed numbers.
TEST_F(GainCalcTest, EntriesOutOfRangeAreRefusedWithTheParserText)
{
    const struct {
        const char* bw;
        const char* ratio;
        const char* rigid;
        const char* text;
    } cases[] = {
        {"0", "4", "1", "0Data Can't be Less than  1 !"},
        {"1001", "4", "1", "1001Data Can't be Greater than  1000 !"},
        {"100", "300.5", "1", "300.5Data Can't be Greater than  300 !"},
        {"100", "4", "20.5", "20.5Data Can't be Greater than  20 !"},
        {"abc", "4", "1", "abc Not Correct Integer Number !"},
        {"100", "x", "1", "x Not Correct Float Number !"},
    };
    for (const auto& c : cases) {
        try {
            ComputeGainsFromTexts(c.bw, c.ratio, c.rigid);
            ADD_FAILURE() << "accepted " << c.bw << " " << c.ratio << " " << c.rigid;
        } catch (const TextError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.text));
            EXPECT_EQ(sErrMsg.get(), QString::fromUtf8(c.text));
        }
    }
    // A leading space is accepted: the default entries still give P2-04 = 628.
    const GainSet g = ComputeGainsFromTexts(" 100", "4", "1");
    EXPECT_EQ(g.p2_04, 628);
}

// The two directions round differently: 627 reads as 100 on upload but 99 on download, while 628
// is 100 both ways.
TEST(GainCalc, BandwidthBesideP204)
{
    EXPECT_EQ(UploadBandwidth(628), 100);
    EXPECT_EQ(UploadBandwidth(627), 100);
    EXPECT_EQ(UploadBandwidth(0), 0);
    EXPECT_EQ(UploadBandwidth(6280), 1000);
    EXPECT_EQ(DownloadBandwidth(627), 99);
    EXPECT_EQ(DownloadBandwidth(628), 100);
}

// Words from -32768 to 65535 are taken, and negatives become their 16-bit two's-complement word
// (-1 → 65535, -32768 → 32768). Anything past that range, with stray characters, or empty throws.
TEST_F(GainCalcTest, CalculationEditsAreSixteenBitOrRefused)
{
    EXPECT_EQ(GainEditWord("628"), 628);
    EXPECT_EQ(GainEditWord("65535"), 65535);
    EXPECT_EQ(GainEditWord("-1"), 65535);
    EXPECT_EQ(GainEditWord("-32768"), 32768);
    for (const char* bad : {"70000", "65536", "-32769", "12a", ""})
        EXPECT_THROW(GainEditWord(bad), TextError) << bad;
}

// WithUnitsDigit swaps only the units digit (123, 2 → 122); TensDigit(121) is 2, so it reads the
// tens place alone.
TEST(GainCalc, DigitRules)
{
    EXPECT_EQ(WithUnitsDigit(21, 0), 20);
    EXPECT_EQ(WithUnitsDigit(123, 2), 122);
    EXPECT_EQ(UnitsDigit(21), 1);
    EXPECT_EQ(TensDigit(21), 2);
    EXPECT_EQ(TensDigit(121), 2);
}

// Frequency is kept in tenths (3.5 → 35, 10 → 100) and printed without a zero tenth (30 → "3");
// the spaces around the turns are trimmed.
TEST_F(GainCalcTest, TuneSettingsTakeOneDecimalOfFrequency)
{
    const TuneSettings s = ParseTuneSettings(" 2 ", "3.5", "10");
    EXPECT_EQ(s.turns, 2);
    EXPECT_EQ(s.frequency10, 35);
    EXPECT_EQ(s.seconds, 10);
    EXPECT_EQ(ParseTuneSettings("1", "10", "60").frequency10, 100);
    EXPECT_EQ(FrequencyText(35), "3.5");
    EXPECT_EQ(FrequencyText(30), "3");
}

TEST_F(GainCalcTest, TuneSettingsRefusals)
{
    const QString head = "Parameter setting Error, Please check the range of Values !\n\n";
    const struct {
        const char* turns;
        const char* freq;
        const char* time;
        QString text;
    } cases[] = {
        {"0", "3", "10", head + "Motor Rotation Number : 1~3"},
        {"4", "3", "10", head + "Motor Rotation Number : 1~3"},
        {"2", "0", "10", head + "Motor Rotation Frequency : 1~10"},
        {"2", "11", "10", head + "Motor Rotation Frequency : 1~10"},
        {"2", "0.9", "10", head + "Motor Rotation Frequency : 1~10"},
        {"2", "3", "0", head + "Motor Rotation Time : 1~60"},
        {"2", "3", "61", head + "Motor Rotation Time : 1~60"},
        {"4", "11", "61", head + "Motor Rotation Number : 1~3"},  // the first field wins
        {"x", "3", "10", "x Not Correct Integer Number !"},
        {"2", "3.55", "10", "3.55 Not Correct Float Number !"},
    };
    // Range refusals carry the head and name the first bad field in the order turns, frequency,
    // time. 0.9 is below 1, and a second decimal (3.55) is refused as malformed rather than
    // rounded.
    for (const auto& c : cases) {
        try {
            ParseTuneSettings(c.turns, c.freq, c.time);
            ADD_FAILURE() << "accepted " << c.turns << " " << c.freq << " " << c.time;
        } catch (const TextError& e) {
            EXPECT_EQ(e.text(), c.text);
        }
    }
}

// The time-out is 1.5 × the run time (7 s → 10500 ms). 7 s leaves 8000 ms, not 7000, and
// progressMax is timeLeftMs / 250 in both rows (40, 32).
TEST(GainCalc, TuneRunPlan)
{
    const TunePlan ten = PlanTuneRun(10);
    EXPECT_EQ(ten.timeoutMs, 15000);
    EXPECT_EQ(ten.progressMax, 40);
    EXPECT_EQ(ten.timeLeftMs, 10000);
    const TunePlan seven = PlanTuneRun(7);
    EXPECT_EQ(seven.timeoutMs, 10500);
    EXPECT_EQ(seven.progressMax, 32);
    EXPECT_EQ(seven.timeLeftMs, 8000);
}

} // namespace
