// The reply checks on replies the simulated drive never sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frames_ascii.h"
#include "frames_rtu.h"
#include "lrc_crc.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Fn { Read1, DeviceId, CfgBlock, WriteOne, WriteSeveral };

// The one write request every write check compares its echo against: an echo must carry 0x0401 and
// 0x1234, so the table rows whose bytes read 0x04, 0x01, 0x12, 0x34 pass and a change in either
// pair fails with .0008.
constexpr std::uint16_t kAddress = 0x0401, kValue = 0x1234;

// Takes the bytes by value, so the LRC appended here never reaches the shared case table. The LRC
// is computed over the raw bytes before encoding, then every byte, LRC included, becomes two
// upper-case hex digits between ":" and CR LF.
std::string asciiFrame(Bytes b)
{
    b.push_back(ModbusLrc(b.data(), b.size()));
    std::string s = ":";
    // Two digits and the terminating zero that snprintf always writes.
    char pair[3];
    for (std::uint8_t x : b) {
        std::snprintf(pair, sizeof pair, "%02X", x);
        s += pair;
    }
    return s + "\r\n";
}

// The CRC goes on low byte first, then high byte, after the unframed bytes.
Bytes rtuFrame(Bytes b)
{
    const std::uint16_t crc = Crc16Modbus(b.data(), b.size());
    b.push_back(std::uint8_t(crc));
    b.push_back(std::uint8_t(crc >> 8));
    return b;
}

// Three header bytes, then a byte count of 32 and padding to 35 bytes, so the 32 data bytes hold
// 16 registers of 0x1111, matching the 16 words the block checks ask for.
Bytes cfgReply(std::uint8_t station, std::uint8_t function)
{
    Bytes b{station, function, 32};
    b.resize(35, 0x11);
    return b;
}

// An empty result means the reply was accepted. Mapping it to "ok" lets every expectation be a
// single string comparison against the table's code.
const char* codeOf(const FrameResult& r) { return r ? r->code : "ok"; }

// Each read check here asks for one register, and the block check for 16 words. The single-write
// check also reports a refusal code through except.
const char* asciiCheck(Fn fn, const std::string& reply, std::uint8_t station)
{
    std::uint16_t words[16];
    std::uint32_t id;
    std::int16_t except = 0;
    switch (fn) {
    case Fn::Read1: return codeOf(frames::AsciiCheckReadRegs(reply, station, 1, words));
    case Fn::DeviceId: return codeOf(frames::AsciiCheckDeviceId(reply, station, id));
    case Fn::CfgBlock: return codeOf(frames::AsciiCheckCfgBlock(reply, station, words, 16));
    case Fn::WriteOne: return codeOf(frames::AsciiCheckWriteReg(reply, station, kAddress, kValue, except));
    case Fn::WriteSeveral: return codeOf(frames::AsciiCheckWriteRegs(reply, station));
    }
    // Reached only for a value outside the enum's five members.
    return "?";
}

// The same dispatch as asciiCheck, over raw bytes and their length instead of text.
const char* rtuCheck(Fn fn, const Bytes& reply, std::uint8_t station)
{
    std::uint16_t words[16];
    std::uint32_t id;
    std::int16_t except = 0;
    switch (fn) {
    case Fn::Read1: return codeOf(frames::RtuCheckReadRegs(reply.data(), reply.size(), station, 1, words));
    case Fn::DeviceId: return codeOf(frames::RtuCheckDeviceId(reply.data(), reply.size(), station, id));
    case Fn::CfgBlock: return codeOf(frames::RtuCheckCfgBlock(reply.data(), reply.size(), station, words, 16));
    case Fn::WriteOne:
        return codeOf(frames::RtuCheckWriteReg(reply.data(), reply.size(), station, kAddress, kValue, except));
    case Fn::WriteSeveral: return codeOf(frames::RtuCheckWriteRegs(reply.data(), reply.size(), station));
    }
    return "?";
}

struct Case {
    const char* name;
    Fn fn;
    std::uint8_t station;  // asked
    Bytes reply;           // station, function and data, framed by each test
    const char* code;      // "ok" when accepted
};

// The expected codes follow one pattern. A reply from another station, or with another function,
// is .0008 unless station 255 was asked, which takes any station. A refusal of the asked function
// (bit 7 set) is .0009. The block's function already has bit 7 set, so its three-byte "refusal"
// fails on length with .0010, and 0x70 without bit 7 counts as another function.
const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        {"read", Fn::Read1, 3, {3, 0x03, 2, 0x12, 0x34}, "ok"},
        {"read of another station", Fn::Read1, 3, {4, 0x03, 2, 0x12, 0x34}, ".0008"},
        {"read asked of 255", Fn::Read1, 255, {4, 0x03, 2, 0x12, 0x34}, "ok"},
        {"read answered as a write", Fn::Read1, 3, {3, 0x06, 2, 0x12, 0x34}, ".0008"},
        {"read refused", Fn::Read1, 3, {3, 0x83, 2}, ".0009"},
        {"read refused by another station", Fn::Read1, 3, {4, 0x83, 2}, ".0008"},
        {"read refusal of another function", Fn::Read1, 3, {3, 0x86, 2}, ".0008"},
        {"device id", Fn::DeviceId, 1, {1, 0x67, 6, 0, 3, 0, 2, 0, 0}, "ok"},
        {"device id as a read", Fn::DeviceId, 1, {1, 0x03, 6, 0, 3, 0, 2, 0, 0}, ".0008"},
        {"device id refused", Fn::DeviceId, 1, {1, 0xE7, 1}, ".0009"},
        {"configuration block", Fn::CfgBlock, 2, cfgReply(2, 0xF0), "ok"},
        {"configuration block of another station", Fn::CfgBlock, 2, cfgReply(5, 0xF0), ".0008"},
        {"configuration block without bit 7", Fn::CfgBlock, 2, cfgReply(2, 0x70), ".0008"},
        {"configuration block refused", Fn::CfgBlock, 2, {2, 0xF0, 2}, ".0010"},
        {"write", Fn::WriteOne, 9, {9, 0x06, 0x04, 0x01, 0x12, 0x34}, "ok"},
        {"write asked of 255", Fn::WriteOne, 255, {9, 0x06, 0x04, 0x01, 0x12, 0x34}, "ok"},
        {"write echoing another address", Fn::WriteOne, 9, {9, 0x06, 0x04, 0x02, 0x12, 0x34}, ".0008"},
        {"write echoing another value", Fn::WriteOne, 9, {9, 0x06, 0x04, 0x01, 0x12, 0x35}, ".0008"},
        {"write of another station", Fn::WriteOne, 9, {8, 0x06, 0x04, 0x01, 0x12, 0x34}, ".0008"},
        {"write answered as several", Fn::WriteOne, 9, {9, 0x10, 0x04, 0x01, 0x12, 0x34}, ".0008"},
        {"write refused by another station", Fn::WriteOne, 9, {8, 0x86, 0x28}, ".0008"},
        {"write several", Fn::WriteSeveral, 1, {1, 0x10, 0x04, 0x01, 0x00, 0x02}, "ok"},
        {"write several answered as one", Fn::WriteSeveral, 1, {1, 0x06, 0x04, 0x01, 0x00, 0x02}, ".0008"},
        {"write several of another station", Fn::WriteSeveral, 1, {2, 0x10, 0x04, 0x01, 0x00, 0x02}, ".0008"},
    };
    return table;
}

} // namespace

// Every row of the table, framed as ASCII text with its LRC.
TEST(FrameChecks, AsciiRepliesMustAnswerTheRequest)
{
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(asciiCheck(c.fn, asciiFrame(c.reply), c.station), c.code);
    }
}

// The same rows framed with a CRC, which must give the same codes as the ASCII ones.
TEST(FrameChecks, RtuRepliesMustAnswerTheRequest)
{
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(rtuCheck(c.fn, rtuFrame(c.reply), c.station), c.code);
    }
}

// "0A" is station 10, which every row below asks for. A non-hex character in the station or
// function field, or a missing ":", gives .0008. Text that ends before a whole frame, or has no CR
// LF, gives .0010.
TEST(FrameChecks, AsciiStationAndFunctionFieldsAreHexadecimal)
{
    struct Spoilt {
        const char* reply;
        const char* code;
    } replies[] = {
        {":0A03021234AB\r\n", "ok"},   // station 10
        {":0a03021234AB\r\n", "ok"},   // in lower case
        {":0G030212344F\r\n", ".0008"},
        {": A030212344F\r\n", ".0008"},
        {":0A0:0212344F\r\n", ".0008"},
        {":0A0", ".0010"},
        {":0A03021234AB", ".0010"},  // no CR LF
        {":", ".0010"},
        {"0A03021234AB\r\n", ".0008"},
    };
    std::uint16_t w[1];
    for (const auto& r : replies) {
        SCOPED_TRACE(r.reply);
        EXPECT_STREQ(codeOf(frames::AsciiCheckReadRegs(r.reply, 10, 1, w)), r.code);
    }
}

// The reply ends before the value, yet its LRC and CRC are correct for the four bytes sent, so
// only the length check can reject it.
TEST(FrameChecks, ShortWriteRepliesFailTheirCount)
{
    // A reply whose LRC holds but which is too short to echo the register and value.
    const std::string shortReply = asciiFrame({9, 0x06, 0x04, 0x01});
    std::int16_t except = 0;
    EXPECT_STREQ(codeOf(frames::AsciiCheckWriteReg(shortReply, 9, kAddress, kValue, except)), ".0010");
    Bytes rtu = rtuFrame({9, 0x06, 0x04, 0x01});
    EXPECT_STREQ(codeOf(frames::RtuCheckWriteReg(rtu.data(), rtu.size(), 9, kAddress, kValue, except)), ".0010");
    // The ASCII refusal codes stay what they were.
    const std::string refusal = asciiFrame({9, 0x86, 0x29});
    // The ASCII result carries 29 as its message number while except holds the raw byte 0x29.
    EXPECT_EQ(frames::AsciiCheckWriteReg(refusal, 9, kAddress, kValue, except)->message, 29);
    EXPECT_EQ(except, 0x29);
}

// A reply is taken only whole: the full frame of its function, LRC and CR LF or CRC included. A
// reply one register short whose byte count and LRC cover what was sent would otherwise give the
// LRC byte as the missing register.
TEST(FrameChecks, OnlyWholeRepliesAreTaken)
{
    struct Shape {
        const char* name;
        Fn fn;
        Bytes reply;
    } shapes[] = {
        {"read of 2", Fn::Read1, {1, 0x03, 4, 0x12, 0x34, 0x56, 0x78}},
        {"device id", Fn::DeviceId, {1, 0x67, 6, 0, 3, 0, 2, 0, 0}},
        {"configuration block", Fn::CfgBlock, cfgReply(1, 0xF0)},
        {"write", Fn::WriteOne, {1, 0x06, 0x04, 0x01, 0x12, 0x34}},
        {"write several", Fn::WriteSeveral, {1, 0x10, 0x04, 0x01, 0x00, 0x02}},
        {"write refused", Fn::WriteOne, {1, 0x86, 0x29}},
    };
    // A read here asks for two registers, so the "read of 2" shape is whole. A write refusal
    // counts as "ok" only when its message is 29, which sets a refusal read whole apart from a
    // length failure.
    const auto asciiOf = [](Fn fn, const std::string& r) {
        std::uint16_t words[16];
        std::int16_t except = 0;
        switch (fn) {
        case Fn::Read1: return codeOf(frames::AsciiCheckReadRegs(r, 1, 2, words));
        case Fn::WriteOne: {
            const FrameResult res = frames::AsciiCheckWriteReg(r, 1, kAddress, kValue, except);
            return res && res->message == 29 ? "ok" : codeOf(res);  // the refusal read whole
        }
        default: return asciiCheck(fn, r, 1);
        }
    };
    // In RTU a whole refusal shows as .0009 with except set to the refused code 0x29.
    const auto rtuOf = [](Fn fn, const Bytes& r) {
        std::uint16_t words[16];
        std::int16_t except = 0;
        switch (fn) {
        case Fn::Read1: return codeOf(frames::RtuCheckReadRegs(r.data(), r.size(), 1, 2, words));
        case Fn::WriteOne: {
            const FrameResult res = frames::RtuCheckWriteReg(r.data(), r.size(), 1, kAddress, kValue, except);
            return res && std::string(res->code) == ".0009" && except == 0x29 ? "ok" : codeOf(res);
        }
        default: return rtuCheck(fn, r, 1);
        }
    };
    for (const auto& s : shapes) {
        SCOPED_TRACE(s.name);
        const std::string ascii = asciiFrame(s.reply);
        EXPECT_STREQ(asciiOf(s.fn, ascii), "ok");
        // Only replies that carry a byte count can be cut by one register while still looking
        // consistent to a reader that trusts that count.
        const bool hasCount = s.fn == Fn::Read1 || s.fn == Fn::DeviceId || s.fn == Fn::CfgBlock;
        if (hasCount) {
            // One register short, with the LRC right for what was sent.
            Bytes shortReg(s.reply.begin(), s.reply.end() - 2);
            EXPECT_STREQ(asciiOf(s.fn, asciiFrame(shortReg)), ".0010") << "one register short";
            EXPECT_STREQ(rtuOf(s.fn, rtuFrame(shortReg)), ".0010") << "one register short";
        }
        EXPECT_STREQ(asciiOf(s.fn, ascii.substr(0, ascii.size() - 1)), ".0010") << "one character short";
        EXPECT_STREQ(asciiOf(s.fn, ascii + "0"), ".0010") << "one character long";
        EXPECT_STREQ(asciiOf(s.fn, ascii.substr(0, ascii.size() - 2)), ".0010") << "no CR LF";
        // CR and LF in the wrong order must fail just like a missing pair.
        EXPECT_STREQ(asciiOf(s.fn, ascii.substr(0, ascii.size() - 2) + "\n\r"), ".0010") << "LF CR";

        const Bytes rtu = rtuFrame(s.reply);
        EXPECT_STREQ(rtuOf(s.fn, rtu), "ok");
        // Length alone decides these two cases, since the CRC was correct for the full frame.
        EXPECT_STREQ(rtuOf(s.fn, Bytes(rtu.begin(), rtu.end() - 1)), ".0010") << "one byte short";
        Bytes longer = rtu;
        longer.push_back(0);
        EXPECT_STREQ(rtuOf(s.fn, longer), ".0010") << "one byte long";
    }
}

namespace {

// The LRC a lenient reader computes: each pair's leading digits, stopping at the first non-digit.
std::string lenientFrame(const std::string& body)
{
    // Each pair's value stops at its first non-digit. "3/" counts as 3, while "G1" and "0 " both
    // count as 0, so the LRC agrees with what a reader that skips bad characters would sum.
    auto lead = [](const std::string& pair) {
        unsigned v = 0;
        for (char c : pair) {
            const int d = frames::HexDigit(c);
            if (d < 0)
                break;
            v = v * 16 + unsigned(d);
        }
        return std::uint8_t(v);
    };
    Bytes b;
    // Only whole pairs count; an odd trailing character is left out of the sum.
    for (std::size_t i = 0; i + 1 < body.size(); i += 2)
        b.push_back(lead(body.substr(i, 2)));
    char lrc[3];
    // Appended as upper-case text, the form the checks compare the LRC in.
    std::snprintf(lrc, sizeof lrc, "%02X", ModbusLrc(b.data(), b.size()));
    return ":" + body + lrc + "\r\n";
}

} // namespace

// A character outside the hexadecimal digits anywhere between ":" and the LRC spoils the reply,
// even when the LRC over the digits before it matches.
TEST(FrameChecks, AsciiRepliesWithACharacterThatIsNoDigitFail)
{
    // Preset, so a rejected read that still stored a word would show up in the check below the
    // loop.
    std::uint16_t w[1] = {0xBEEF};
    std::uint32_t id = 0;
    std::int16_t except = 0;
    struct Case {
        const char* what;
        std::string reply;
        // 0 selects the read check, 1 the device id check, and anything else the single-write
        // check.
        int fn;
    } cases[] = {
        {"data", lenientFrame("01030200G1"), 0},
        {"data, a blank", lenientFrame("0103020 01"), 0},
        {"byte count", lenientFrame("01030G0001"), 0},
        {"device id", lenientFrame("016706000300Z20000"), 1},
        {"write echo", lenientFrame("01060401123/"), 2},
        {"refusal code", lenientFrame("0186G2"), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameResult r;
        switch (c.fn) {
        case 0: r = frames::AsciiCheckReadRegs(c.reply, 1, 1, w); break;
        case 1: r = frames::AsciiCheckDeviceId(c.reply, 1, id); break;
        default: r = frames::AsciiCheckWriteReg(c.reply, 1, kAddress, kValue, except); break;
        }
        // A value in the result means the reply was rejected, whatever the code.
        EXPECT_TRUE(r.has_value()) << c.reply;
    }
    // None of the rejected read replies wrote into w.
    EXPECT_EQ(w[0], 0xBEEF);
    // Lower-case digits in the data are digits; the LRC itself is compared as upper-case text.
    EXPECT_EQ(codeOf(frames::AsciiCheckReadRegs(asciiFrame({1, 3, 2, 0xab, 0xcd}), 1, 1, w)), std::string("ok"));
    std::string lower = asciiFrame({1, 3, 2, 0xab, 0xcd});
    // Characters 7 to 10 are the four data digits: ":" is 0, the station is 1-2, the function 3-4
    // and the count 5-6. The LRC at 11 and 12 stays upper case.
    for (std::size_t i = 7; i < 11; ++i)
        lower[i] = char(std::tolower(lower[i]));
    EXPECT_EQ(codeOf(frames::AsciiCheckReadRegs(lower, 1, 1, w)), std::string("ok"));
    // The lower-case digits decode to the same word as upper-case ones.
    EXPECT_EQ(w[0], 0xABCD);
}
