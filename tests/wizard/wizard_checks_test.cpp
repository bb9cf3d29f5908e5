// The wizard's checks on a plain inputs structure: one edit, the four mode checks, the run, the
// error list and the gear ratio.
#include <gtest/gtest.h>

#include "wizard_checks.h"

namespace {

// Every entry gets the limits 0 to 1000, every slot the text "[0]：NA", every edit "7", and each
// register triple "1", "2", "3". With these inputs a run with no changes passes, so each test
// changes only the inputs it is about.
struct ChecksTest : ::testing::Test {
    WizardTable table;
    WizardInputs in;
    WizardModeState st;

    void SetUp() override
    {
        AssignWizardCodes(table);
        for (auto& e : table) {
            e.MinV = 0;
            e.MaxV = 1000;
        }
        // The slot loop runs from kFirstSlot to kLastSlot inclusive, and each slot number is used
        // directly as the index into slotText.
        for (int slot = kFirstSlot; slot <= kLastSlot; ++slot)
            in.slotText[std::size_t(slot)] = "[0]：NA";
        for (auto& t : in.edit)
            t = "7";
        in.speedRegsS = in.speedRegsT = in.torqueRegsP = in.torqueRegsS = in.torqueRegsT = {"1", "2", "3"};
    }
    const ParVals& e(int k) const { return table[std::size_t(k)]; }
};

TEST_F(ChecksTest, OneEditAgainstItsLimits)
{
    ParVals p;
    p.MinV = -5;
    p.MaxV = 50;
    struct Case {
        const char* text;
        int status;
    };
    // Blanks around a number are accepted, and empty or blank text gives 1. Letters or a decimal
    // give 2, and values outside -5..50 give 3, with both bounds allowed. "99999999999" gives 2,
    // not 3, so a number too big to read counts as not an integer.
    const Case cases[] = {
        {" 42 ", 0}, {"", 1}, {"   ", 1}, {"4x", 2}, {"4.5", 2}, {"51", 3}, {"-6", 3},
        {"50", 0}, {"-5", 0}, {"99999999999", 2},
    };
    for (const auto& c : cases) {
        // Val is reset to 1234 before each case, so a refused text can be seen to leave the old
        // value in place.
        p.Val = 1234;
        EXPECT_EQ(CheckEdit(c.text, p), c.status) << c.text;
        EXPECT_EQ(p.Status, c.status) << c.text;
        if (c.status != 0) {
            EXPECT_EQ(p.Val, 1234) << "a refused text leaves the value: " << c.text;
        }
    }
    CheckEdit(" 42 ", p);
    EXPECT_EQ(p.Val, 42);
    // Within wide unsigned limits, a value above 32767 is kept as its low 16 bits.
    p.MinV = 0;
    p.MaxV = 65535;
    EXPECT_EQ(CheckEdit("40000", p), 0);
    EXPECT_EQ(std::uint16_t(p.Val), 40000);
}

TEST_F(ChecksTest, CommonCheckEncodesSlotsDirectionAndPolarity)
{
    in.slotText[1] = "[17]：TCM1";
    in.contactA[1] = true;
    in.slotText[2] = "[5]：ZCLAMP";
    in.slotText[3] = "[0]：NA";
    in.contactA[3] = true;
    in.slotText[4] = "";
    in.slotText[7] = "[8]：BRKR";
    in.contactA[7] = true;
    in.clockwise = true;
    in.oabNegative = true;
    st.modeCode = kModeS;
    // Slot 4's value is set to 55 first, so its empty text (set above) can be seen to keep 55
    // while being flagged as not an integer.
    table[kEnDI1 + 3].Val = 55;
    RunModeChecks(table, in, st);
    // Contact A adds 100 to the function code: "[17]" with contact A gives 117, and "[8]" with
    // contact A gives 108. "[5]" with contact B stays 5, and NA stays 0 even with contact A.
    EXPECT_EQ(e(1).Val, 117);
    EXPECT_EQ(e(2).Val, 5);
    EXPECT_EQ(e(3).Val, 0);
    EXPECT_EQ(e(4).Status, kStatusNotInteger);
    EXPECT_EQ(e(4).Val, 55);
    EXPECT_EQ(e(7).Val, 108);
    // P1-01 is the mode code plus 100 for clockwise: mode S and clockwise give 102, and
    // oabNegative gives P1-03 = 1.
    EXPECT_EQ(e(kEnP101).Val, 102);
    EXPECT_EQ(e(kEnP103).Val, 1);
    EXPECT_EQ(e(kEnP146).Status, 0);
    // The resistor and the brake delays take part only when chosen.
    EXPECT_EQ(e(kEnP152).Status, kStatusNotInRun);
    EXPECT_EQ(e(kEnP142).Status, kStatusNotInRun);
}

TEST_F(ChecksTest, DriveFunctionNotOfferedByTheModeIsFlaggedNotWrittenAsZero)
{
    in.slotText[5] = "[0]：NA";
    in.notOffered[5] = true;
    // The slot's value is set to 105 first, so the check can be seen to keep that value rather
    // than write NA as 0.
    table[kEnDI1 + 4].Val = 105;
    RunModeChecks(table, in, st);
    // The not-offered status keeps the old value and still counts as a failure in AnyCheckFailed.
    EXPECT_EQ(e(kEnDI1 + 4).Status, kStatusNotOffered);
    EXPECT_EQ(e(kEnDI1 + 4).Val, 105);
    EXPECT_TRUE(AnyCheckFailed(table));
}

TEST_F(ChecksTest, BrakeDelaysWithoutBrakeOutputAreIgnoredEvenWhenInvalid)
{
    // These texts are invalid, but they are not checked while brakeOut is false.
    in.edit[kEnP142] = "bad";
    in.edit[kEnP143] = "";
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP142).Status, kStatusNotInRun);
    EXPECT_EQ(e(kEnP143).Status, kStatusNotInRun);
    EXPECT_FALSE(AnyCheckFailed(table));
    // With the brake output chosen, the same texts are checked: "bad" gives not-integer and ""
    // gives empty.
    st.brakeOut = true;
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP142).Status, kStatusNotInteger);
    EXPECT_EQ(e(kEnP143).Status, kStatusEmpty);
}

TEST_F(ChecksTest, EntriesOfEachModeTakePart)
{
    struct Case {
        std::uint16_t mode;
        bool position, speed, torque;
    };
    // Each mode decides which of P1-44, P1-40 and P1-41 take part, and the z modes follow their
    // base mode. P1-02 always takes part. P1-01 equals the mode code because clockwise is off and
    // adds nothing.
    const Case cases[] = {
        {kModeP, true, false, false}, {kModeS, false, true, false}, {kModeT, false, false, true},
        {kModePS, true, true, false}, {kModePT, true, false, true}, {kModeST, false, true, true},
        {kModeSz, false, true, false}, {kModeTz, false, false, true},
    };
    for (const auto& c : cases) {
        st.modeCode = c.mode;
        RunModeChecks(table, in, st);
        EXPECT_EQ(e(kEnP144).Status == 0, c.position) << c.mode;
        EXPECT_EQ(e(kEnP140).Status == 0, c.speed) << c.mode;
        EXPECT_EQ(e(kEnP141).Status == 0, c.torque) << c.mode;
        EXPECT_EQ(e(kEnP102).Status, 0) << c.mode;
        EXPECT_EQ(e(kEnP101).Val, c.mode) << c.mode;
    }
}

TEST_F(ChecksTest, SpeedAndTorqueLimitsDecideP102)
{
    // Mode P with the torque limit on gives P1-02 = 10. P1-12 .. P1-14 are then taken from
    // torqueRegsP, so 11 .. 13.
    st.modeCode = kModeP;
    in.torqueLimitP = true;
    in.torqueRegsP = {"11", "12", "13"};
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP102).Val, 10);
    EXPECT_EQ(e(kEnP112).Val, 11);
    EXPECT_EQ(e(kEnP112 + 2).Val, 13);

    // P/T: the position page's torque limit is ignored, the torque page's speed limit decides.
    st.modeCode = kModePT;
    in.torqueLimitP = true;
    in.speedLimitT = true;
    in.speedRegsT = {"21", "22", "23"};
    RunModeChecks(table, in, st);
    // In P/T, P1-02 = 1 means speed limit only. P1-09 takes 21 from speedRegsT.
    EXPECT_EQ(e(kEnP102).Val, 1);
    EXPECT_EQ(e(kEnP109).Val, 21);
    EXPECT_EQ(e(kEnP112).Val, 1);  // from the torque page's own registers

    // S/T: always 0.
    st.modeCode = kModeST;
    in.torqueLimitS = true;
    in.speedLimitT = true;
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP102).Val, 0);
    EXPECT_EQ(e(kEnP102).Status, 0);

    st.modeCode = kModeS;
    in.torqueLimitS = false;
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP102).Val, 0);
}

TEST_F(ChecksTest, FiltersAndSCurveOffWriteZero)
{
    // With the S-curve and the speed filter off, P1-34 and P1-35 are left out even with bad text.
    // P1-36 and P1-06 are written as 0 whatever their edits hold.
    st.modeCode = kModeS;
    in.sCurveOn = false;
    in.speedFilterOn = false;
    in.edit[kEnP134] = "oops";
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP134).Status, kStatusNotInRun);
    EXPECT_EQ(e(kEnP135).Status, kStatusNotInRun);
    EXPECT_EQ(e(kEnP136).Status, 0);
    EXPECT_EQ(e(kEnP136).Val, 0);
    EXPECT_EQ(e(kEnP106).Val, 0);
    // Turning the S-curve on brings P1-34's bad text into the check, and P1-36 now takes its edit.
    in.sCurveOn = true;
    in.edit[kEnP136] = "9";
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP134).Status, kStatusNotInteger);
    EXPECT_EQ(e(kEnP136).Val, 9);

    st.modeCode = kModeP;
    // Turning the position filter off writes P1-08 as 0. P1-15 takes part only once twoGears is
    // set.
    in.posFilterOn = false;
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP108).Val, 0);
    EXPECT_EQ(e(kEnP108).Status, 0);
    EXPECT_EQ(e(kEnP115).Status, kStatusNotInRun);
    st.twoGears = true;
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP115).Status, 0);
}

TEST_F(ChecksTest, PulseCodeEntersP100WithItsFilter)
{
    // The filter adds 10 to the pulse code, so 102 with the filter on gives P1-00 = 112.
    st.pulseCode = 102;
    in.p100FilterOn = true;
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP100).Val, 112);
    EXPECT_EQ(e(kEnP100).Status, 0);
    // Turning the filter off is written too.
    in.p100FilterOn = false;
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP100).Val, 102);
    // No known code: the entry is left out rather than written with a stale or wrapped value.
    st.pulseCode = kNoPulseCode;
    in.p100FilterOn = true;
    RunModeChecks(table, in, st);
    EXPECT_EQ(e(kEnP100).Status, kStatusNotInRun);
}

TEST_F(ChecksTest, ErrorListNamesEveryFailedEntryInTableOrder)
{
    st.modeCode = kModeS;
    // Edits made in the order P1-46, P1-40, P1-39 give status 1 (empty), 2 (not integer) and 3
    // (1001 is above the max of 1000). The list comes out in table order, one "code:text" line
    // each under the heading.
    in.edit[kEnP146] = "";
    in.edit[kEnP140] = "4x";
    in.edit[kEnP139] = "1001";
    RunModeChecks(table, in, st);
    ASSERT_TRUE(AnyCheckFailed(table));
    const QString list = ErrorListText(table, "Parameter Input Error!",
                                       [](int s) { return QString("R%1").arg(s); });
    EXPECT_EQ(list, "Parameter Input Error!\nP1-46:R1\nP1-40:R2\nP1-39:R3");
}

TEST_F(ChecksTest, GearRatioInSinglePrecision)
{
    struct Case {
        const char* n;
        const char* m;
        bool accepted;
        const char* text;
    };
    // N/M is accepted only strictly between 1/50 and 200: 1/50 and 200/1 are refused, while 1/49
    // and 199/1 pass. The ratio text has two decimals, 4/3 gives "1.33", division by zero gives
    // "inf", and text that is not a number gives "".
    const Case cases[] = {
        {"1", "50", false, "0.02"}, {"1", "49", true, "0.02"}, {"200", "1", false, "200.00"},
        {"199", "1", true, "199.00"}, {"4", "3", true, "1.33"}, {"0", "0", false, nullptr},
        {"1", "0", false, "inf"}, {"x", "1", false, ""},
    };
    for (const auto& c : cases) {
        const auto r = GearRatio(c.n, c.m);
        EXPECT_EQ(r.accepted, c.accepted) << c.n << "/" << c.m;
        if (c.text) {
            EXPECT_EQ(r.ratioText, c.text) << c.n << "/" << c.m;
        }
    }
}

} // namespace
