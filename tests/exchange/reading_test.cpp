/*
 * Unit tests for the parsing steps the exchange readers share. These are keys in the "P<group> -
 * <number>" form, value text turned into a 16-bit word by the record's attributes, versions read
 * in thousandths, and parameter lines of the text export. Further tests cover Store_Row and
 * Value_In_Range, which write to and check against the global workspace pParaInfo. Most tests are
 * tables of cases, each failure naming its input, so a new form is one more line.
 */
#include "exchange_reading.h"
#include "para_grid_text.h"
#include "workspace_fixture.h"

namespace {

using exchange::Parse_Key;
using exchange::Parse_Text_Line;
using exchange::Parse_Value;

TEST(ExchangeKey, GroupAndNumberComeFromThePattern)
{
    struct Case {
        const char* text;
        int group;  // -1: no key
        int number;
    };
    // Spaces around the dash and around the whole key are optional, and numbers may be one or more
    // digits. Brackets, trailing characters or a missing number make it no key.
    const Case cases[] = {
        {"P1 - 05", 1, 5},   {"P10 - 05", 10, 5}, {" P2 - 10 ", 2, 10}, {"P14 - 255", 14, 255},
        {"P1-5", 1, 5},      {"P0 - 00", 0, 0},   {"Parameter", -1, 0}, {"", -1, 0},
        {"P1 - ", -1, 0},    {"[P1 - 05]", -1, 0}, {"Header Information", -1, 0}, {"P1 - 05x", -1, 0},
    };
    for (const Case& c : cases) {
        const auto k = Parse_Key(QString::fromLatin1(c.text));
        if (c.group < 0) {
            EXPECT_FALSE(k) << c.text;
            continue;
        }
        ASSERT_TRUE(k) << c.text;
        EXPECT_EQ(k->group, c.group) << c.text;
        EXPECT_EQ(k->number, c.number) << c.text;
    }
}

TEST(ExchangeValue, WhatTheWritersProduceReadsBack)
{
    using fixture::Para;
    struct Case {
        const char* text;
        std::uint16_t attr708;
        std::uint16_t attr709;
        int expected;  // -1: refused
    };
    const std::uint16_t s = attr708::kSigned;
    const std::uint16_t hex = attr709::kHex;
    // Traced: "1.23" under 0x0200 gives 123. "-0.5" under signed 0x0100 gives -5, stored as
    // 0xFFFB. "0xFFFFFFFB" signed keeps its low 16 bits, 0xFFFB. "0x123456" unsigned is refused.
    // "6553.6" under 0x0100 would be 65536, more than 16 bits, so it is refused. "1.5" with no
    // scale is refused.
    const Case cases[] = {
        {"1.23", 0x0200, 0, 123},          {"1,23", 0x0200, 0, 123},
        {"-0.5", s | 0x0100, 0, 0xFFFB},   {"1", 0x0300, 0, 1000},
        {"0x00FF", 0, hex, 255},           {"0xFFFFFFFB", s, hex, 0xFFFB},
        {"0x FFFF", 0, hex, 0xFFFF},       {"-0x5", s, hex, 0xFFFB},
        {"-32768", s, 0, 0x8000},          {"65535", 0, 0, 0xFFFF},
        {" 42 ", 0, 0, 42},                {"abc", 0, 0, -1},
        {"", 0, 0, -1},                    {"70000", 0, 0, -1},
        {"-1", 0, 0, -1},                  {"32768", s, 0, -1},
        {"1.5", 0, 0, -1},                 {"0x123456", 0, hex, -1},
        {"6553.6", 0x0100, 0, -1},         {"nan", 0x0100, 0, -1},
    };
    for (const Case& c : cases) {
        // Only the attributes come from the case. The value, the limits and the default are zero,
        // so the range takes no part here.
        const CParaInfo r = fixture::record(0, Para{0, {}, {}, 0, 0, 0, 0, c.attr708, c.attr709});
        const auto v = Parse_Value(QString::fromLatin1(c.text), r);
        if (c.expected < 0) {
            EXPECT_FALSE(v) << c.text;
            continue;
        }
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(*v, c.expected) << c.text;
    }
}

// Every value the grid can show goes through the text and back to the same word.
TEST(ExchangeValue, GridTextRoundTrip)
{
    // Each pair of attributes is checked against the words at the edges of 16 bits, signed and
    // unsigned: 0x7FFF, 0x8000, 0xFFFB and 0xFFFF.
    const std::uint16_t attrs[][2] = {{0, 0}, {attr708::kSigned, 0}, {0x0300, 0}, {attr708::kSigned | 0x0200, 0},
                                      {0, attr709::kHex}, {attr708::kSigned, attr709::kHex}};
    const std::uint16_t words[] = {0, 1, 15, 100, 1012, 0x7FFF, 0x8000, 0xFFFB, 0xFFFF};
    for (const auto& a : attrs)
        for (std::uint16_t w : words) {
            // The value is put in the record, shown as text the way the grid shows it, then parsed
            // back against the same record.
            const CParaInfo r = fixture::record(0, fixture::Para{0, {}, {}, w, 0, 0, 0, a[0], a[1]});
            const QString text = Para_Value_Text(r);
            const auto back = Parse_Value(text, r);
            ASSERT_TRUE(back) << text.toStdString();
            EXPECT_EQ(*back, w) << text.toStdString();
        }
}

TEST(ExchangeVersion, ThousandthsFromTheShownText)
{
    // A comma works as the decimal mark too. A whole number counts as whole units: 2 gives 2000.
    EXPECT_EQ(exchange::Parse_Version(QStringLiteral("1.013")), 1013);
    EXPECT_EQ(exchange::Parse_Version(QStringLiteral("1,012")), 1012);
    EXPECT_EQ(exchange::Parse_Version(QStringLiteral("2")), 2000);
    EXPECT_FALSE(exchange::Parse_Version(QStringLiteral("V1")));
}

TEST(ExchangeTextLine, ParameterLinesOnly)
{
    struct Case {
        const char* line;
        int group;  // -1: not a parameter line
        int number;
        const char* value;
    };
    const Case cases[] = {
        {"     P1 - 05    SPD    -0.5    rpm     -100      100          0 Speed", 1, 5, "-0.5"},
        {"   P2 - 10    ABC      12      s        0      100          0", 2, 10, "12"},
        {"    P10 - 05    ABC       3      s        0      100          0", 10, 5, "3"},
        // No code: the value is the first word after the key.
        {"     P3 - 01             9                0        9          0", 3, 1, "9"},
        // A value longer than its field pushes the rest right and is still taken whole.
        {"     P0 - 01    HEX 0xFFFFFFFB          0x 0000  0x FFFF    0x 0010", 0, 1, "0xFFFFFFFB"},
        {"P4 - 02 X 1.5", 4, 2, "1.5"},
        {"  [Paramter] [   Code] [   Value]", -1, 0, ""},
        {"      Torvel-B Parameter ", -1, 0, ""},
        {"       26432,         4097,       196610,            0, ", -1, 0, ""},
        {"                          7                                     ", -1, 0, ""},
        {"     Partial note", -1, 0, ""},
    };
    // Lines with no key are refused, including the heading line, the title, the header counts and
    // a line holding only a hidden value.
    for (const Case& c : cases) {
        const auto row = Parse_Text_Line(QString::fromLatin1(c.line));
        if (c.group < 0) {
            EXPECT_FALSE(row) << c.line;
            continue;
        }
        ASSERT_TRUE(row) << c.line;
        EXPECT_EQ(row->key.group, c.group) << c.line;
        EXPECT_EQ(row->key.number, c.number) << c.line;
        EXPECT_EQ(row->value, QString::fromLatin1(c.value)) << c.line;
    }
}

using StoreTest = fixture::WorkspaceTest;

// P10-05 never lands in P1-05, a row outside the workspace is passed over, a bad value is told.
TEST_F(StoreTest, RowsFindTheirOwnRecord)
{
    // Eleven groups make P10 exist. Six parameters each put P1 - 09 past the end of group 1.
    std::vector<std::vector<fixture::Para>> groups;
    for (int g = 0; g < 11; ++g)
        groups.push_back(fixture::plainGroup(g, 6));
    fixture::load(11, groups);
    // Kept to show that storing P10 - 05 does not touch P1 - 05.
    const auto p1_05 = pParaInfo[1][5].Get_orgVal();

    // Parse_Key is dereferenced without a check, so only keys known to parse go through this
    // helper.
    auto store = [](const char* key, const char* value) {
        return exchange::Store_Row({*Parse_Key(QString::fromLatin1(key)), QString::fromLatin1(value)});
    };
    const auto s = store("P10 - 05", "77");
    EXPECT_EQ(s.result, exchange::StoreResult::Stored);
    EXPECT_EQ(s.group, 10);
    EXPECT_EQ(s.position, 5);
    EXPECT_EQ(pParaInfo[10][5].Get_orgVal(), 77);
    EXPECT_EQ(pParaInfo[1][5].Get_orgVal(), p1_05);

    // Group 11 is past the last group, and number 9 is past the last parameter of group 1.
    EXPECT_EQ(store("P11 - 01", "1").result, exchange::StoreResult::NotInWorkspace);
    EXPECT_EQ(store("P1 - 09", "1").result, exchange::StoreResult::NotInWorkspace);
    EXPECT_EQ(store("P1 - 02", "abc").result, exchange::StoreResult::BadValue);
    // A refused value leaves the record as it was.
    EXPECT_EQ(pParaInfo[1][2].Get_orgVal(), 21);
    // Within 16 bits but above the maximum of 100: not stored.
    EXPECT_EQ(store("P1 - 02", "101").result, exchange::StoreResult::OutOfRange);
    EXPECT_EQ(pParaInfo[1][2].Get_orgVal(), 21);
}

// The limits are compared as hand entry compares them: after the record's sign rule.
TEST(ValueInRange, FollowsTheSignRuleOfTheRecord)
{
    struct Case {
        std::uint16_t min, max, attr708, raw;
        bool in;
    };
    // With the signed flag, the limits 0xFFCE and 50 compare as -50 and 50: raw -50 is inside, -51
    // and 51 are outside. Without it, 0xFFFF against a maximum of 0xFFFF is inside, since the
    // maximum counts.
    const Case cases[] = {
        {0, 100, 0, 100, true},
        {0, 100, 0, 101, false},
        {0, 0xFFFF, 0, 0xFFFF, true},
        {std::uint16_t(-50), 50, attr708::kSigned, std::uint16_t(-50), true},
        {std::uint16_t(-50), 50, attr708::kSigned, std::uint16_t(-51), false},
        {std::uint16_t(-50), 50, attr708::kSigned, 51, false},
        {10, 20, 0, 9, false},
    };
    for (const Case& c : cases) {
        // Only the limits and the sign flag come from the case. The value given to the record is
        // 0, and the raw word is passed in separately.
        const CParaInfo r = fixture::record(1, {0, "C", "u", 0, c.min, c.max, 0, c.attr708, 0});
        EXPECT_EQ(exchange::Value_In_Range(c.raw, r), c.in) << c.min << ".." << c.max << " raw " << c.raw;
    }
}

} // namespace
