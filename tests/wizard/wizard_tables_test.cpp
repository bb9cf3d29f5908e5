// The wizard's tables and the decimal encodings of its composite parameters.
#include <gtest/gtest.h>

#include "wizard_tables.h"

namespace {

// The wizard tables are built before each test and freed after it, so no test sees another's
// state.
struct TablesTest : ::testing::Test {
    void SetUp() override { InitWizardTables(); }
    void TearDown() override { FreeWizardTables(); }
};

TEST_F(TablesTest, FunctionTablesHoldEveryCodeAtItsIndex)
{
    // There are 27 input and 9 output functions, and each sits at the index equal to its code.
    ASSERT_EQ(DIFunctions.size(), 27u);
    ASSERT_EQ(DOFunctions.size(), 9u);
    for (std::size_t i = 0; i < DIFunctions.size(); ++i)
        EXPECT_EQ(DIFunctions[i].Get_Code(), i);
    for (std::size_t i = 0; i < DOFunctions.size(); ++i)
        EXPECT_EQ(DOFunctions[i].Get_Code(), i);
    EXPECT_EQ(DIFunctions[11].Get_Name(), "GDIV0");
    EXPECT_EQ(DIFunctions[17].Get_Name(), "TCM1");
    EXPECT_EQ(DIFunctions[26].Get_Mode(), 6);
    EXPECT_EQ(DOFunctions[8].Get_Name(), "BRKR");
}

TEST_F(TablesTest, EntryCodesAndAddresses)
{
    // The entries get codes: input slots run upward from P2-10, so slot 6 is P2-15, and DO1 is
    // P2-18.
    AssignWizardCodes(WizardParas);
    EXPECT_EQ(WizardParas[kEnP101].Code, "P1-01");
    EXPECT_EQ(WizardParas[kEnDI1 + 5].Code, "P2-15");
    EXPECT_EQ(WizardParas[kEnDO1].Code, "P2-18");
    EXPECT_EQ(WizardParas[kEnP100].Code, "P1-00");
    EXPECT_EQ(WizardParas[kEnP107].Code, "P1-07");
    struct Case {
        const char* code;
        std::optional<std::uint16_t> address;
    };
    // The address is the group in the high byte and the number in the low byte, so P1-55 gives
    // 0x0137. A missing or non-numeric part, a group above 14 or a number above 255 gives no
    // address.
    const Case cases[] = {
        {"P2-10", 0x020A}, {"P1-01", 0x0101}, {"P1-55", 0x0137}, {"P14-255", 0x0EFF},
        {"P", std::nullopt}, {"P2-", std::nullopt}, {"Px-10", std::nullopt}, {"P15-01", std::nullopt},
        {"P1-256", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WizardAddress(c.code), c.address) << c.code;
}

TEST_F(TablesTest, FunctionsOfferedPerMode)
{
    struct Case {
        bool p, s, t;
        std::vector<int> di;
        std::vector<int> doCodes;
    };
    // Each row lists the codes offered for one mode flag set, in ascending order. With no flag
    // set, nothing is offered.
    const Case cases[] = {
        {true, false, false, {0, 1, 2, 3, 4, 7, 9, 11, 16, 17, 18, 20, 21, 22, 23, 25, 26}, {0, 1, 2, 3, 5, 6, 7, 8}},
        {false, true, false, {0, 1, 2, 3, 5, 6, 9, 14, 15, 16, 17, 18, 19, 21, 22, 23, 25, 26}, {0, 1, 2, 3, 4, 6, 7, 8}},
        {false, false, true, {0, 1, 2, 3, 10, 14, 15, 16, 17, 19, 20, 21, 22, 23}, {0, 1, 2, 3, 7, 8}},
        {false, false, false, {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> di, dout;
        for (const auto* f : OfferedFunctions(DIFunctions, c.p, c.s, c.t))
            di.push_back(f->Get_Code());
        for (const auto* f : OfferedFunctions(DOFunctions, c.p, c.s, c.t))
            dout.push_back(f->Get_Code());
        EXPECT_EQ(di, c.di) << c.p << c.s << c.t;
        EXPECT_EQ(dout, c.doCodes) << c.p << c.s << c.t;
    }
    // Rows without a name never show, whatever the mode.
    for (const auto* f : OfferedFunctions(DIFunctions, true, true, true))
        EXPECT_FALSE(f->Get_Name().isEmpty());
}

TEST_F(TablesTest, ReverseModeMap)
{
    for (int i = 0; i < kModeCount; ++i)
        EXPECT_EQ(ModeIndexOfCode(kWizardModes[std::size_t(i)].code), i);
    // Each pair is a mode code and its index in kWizardModes. The codes 1, 8, 9, 11 and 99 belong
    // to no mode.
    const std::pair<int, int> known[] = {{0, 0}, {2, 1}, {3, 2}, {6, 3}, {7, 4}, {10, 5}, {4, 6}, {5, 7}};
    for (auto [code, index] : known)
        EXPECT_EQ(ModeIndexOfCode(code), index);
    for (int code : {1, 8, 9, 11, 99})
        EXPECT_FALSE(ModeIndexOfCode(code)) << code;
}

TEST_F(TablesTest, DioEncodingRoundTrips)
{
    // EncodeDio adds 100 to the code for contact A. Decoding gets both parts back for each code
    // from 1 to 26.
    EXPECT_EQ(EncodeDio(0, true), 0);  // "NA" is 0 whatever the contact
    EXPECT_EQ(EncodeDio(17, true), 117);
    EXPECT_EQ(EncodeDio(5, false), 5);
    for (int code = 1; code < 27; ++code)
        for (bool a : {false, true}) {
            const auto d = DecodeDio(EncodeDio(code, a));
            EXPECT_EQ(d.functionCode, code);
            EXPECT_EQ(d.contactA, a);
        }
    EXPECT_TRUE(DecodeDio(117).contactA);
    EXPECT_EQ(DecodeDio(117).functionCode, 17);
}

TEST_F(TablesTest, P101AndP102Encodings)
{
    // EncodeP101 adds 100 to the mode code for clockwise, so mode 2 clockwise gives 102.
    EXPECT_EQ(EncodeP101(2, true), 102);
    EXPECT_EQ(EncodeP101(10, false), 10);
    for (std::uint16_t mode : {0, 2, 3, 4, 5, 6, 7, 10})
        for (bool cw : {false, true}) {
            const auto v = DecodeP101(EncodeP101(mode, cw));
            EXPECT_EQ(v.modeCode, mode);
            EXPECT_EQ(v.clockwise, cw);
        }
    // For P1-02, the tens digit is the torque limit and the units digit the speed limit: 11 has
    // both, 10 torque only, 1 speed only.
    EXPECT_TRUE(DecodeP102(11).torqueLimit);
    EXPECT_TRUE(DecodeP102(11).speedLimit);
    EXPECT_TRUE(DecodeP102(10).torqueLimit);
    EXPECT_FALSE(DecodeP102(10).speedLimit);
    EXPECT_FALSE(DecodeP102(1).torqueLimit);
    EXPECT_TRUE(DecodeP102(1).speedLimit);
}

TEST_F(TablesTest, P100EncodingRoundTripsAndUnknownCodeIsLeftOut)
{
    // For P1-00, the filter adds 10 to the pulse code: 112 decodes to code 102 with the filter on,
    // and 2 to code 2 with it off.
    EXPECT_EQ(DecodeP100(112).pulseCode, 102);
    EXPECT_TRUE(DecodeP100(112).filterOn);
    EXPECT_EQ(DecodeP100(2).pulseCode, 2);
    EXPECT_FALSE(DecodeP100(2).filterOn);
    for (std::uint16_t code : {0, 1, 2, 100, 101, 102})
        for (bool filter : {false, true}) {
            const auto v = EncodeP100(code, filter);
            ASSERT_TRUE(v);
            EXPECT_EQ(*v, code + (filter ? 10 : 0));
            EXPECT_EQ(DecodeP100(*v).pulseCode, code);
            EXPECT_EQ(DecodeP100(*v).filterOn, filter);
        }
    // kNoPulseCode has no encoding with or without the filter, so the caller can leave P1-00 out.
    EXPECT_FALSE(EncodeP100(kNoPulseCode, true));
    EXPECT_FALSE(EncodeP100(kNoPulseCode, false));
}

TEST_F(TablesTest, ListItemCodes)
{
    // The code is the number between the brackets, and blanks inside them are allowed. Empty text,
    // missing brackets, or empty or non-numeric content give no code.
    EXPECT_EQ(ListItemCode("[17]：TCM1"), 17);
    EXPECT_EQ(ListItemCode("[0]：NA"), 0);
    EXPECT_EQ(ListItemCode("[ 8 ]：BRKR"), 8);
    EXPECT_FALSE(ListItemCode(""));
    EXPECT_FALSE(ListItemCode("NA"));
    EXPECT_FALSE(ListItemCode("[]：x"));
    EXPECT_FALSE(ListItemCode("[x]：x"));
}

} // namespace
