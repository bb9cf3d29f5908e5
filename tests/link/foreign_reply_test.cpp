// Replies that are well formed but do not answer the request, and a line whose adapter hands every
// request back before the drive's reply.
#include <functional>
#include <string>

#include "link_fixture.h"

using torvel::sim::DriveFault;

namespace {

constexpr int kBaud9600 = 1;
constexpr int kAscii7N2 = 0;
constexpr int kRtu8N2 = 6;
constexpr std::uint8_t kStation = 7;

struct Operation {
    const char* name;
    int number[2];  // in the failure text: ASCII, RTU
    std::function<bool(CTorvel_COMM&, std::uint8_t station)> run;
};

std::uint16_t words[16];
std::uint32_t id;
const std::uint16_t kValues[] = {0x0102, 0x0304};

const std::vector<Operation>& operations()
{
    static const std::vector<Operation> table = {
        {"read", {211, 212}, [](CTorvel_COMM& c, std::uint8_t s) { return c.ReadRegs(s, 0x0300, words, 1); }},
        {"device id", {214, 215}, [](CTorvel_COMM& c, std::uint8_t s) { return c.ReadDeviceId(s, id); }},
        {"configuration block", {216, 217},
         [](CTorvel_COMM& c, std::uint8_t s) { return c.ReadCfgBlock(s, 0x0105, words, 16); }},
        {"write one", {311, 312}, [](CTorvel_COMM& c, std::uint8_t s) { return c.WriteReg(s, 0x0401, 0x1234); }},
        {"write several", {313, 314}, [](CTorvel_COMM& c, std::uint8_t s) { return c.WriteRegs(s, 0x0402, kValues, 2); }},
    };
    return table;
}

std::string foreignText(int operation)
{
    return "#CErr" + std::to_string(operation) + (operation == 311 ? "" : " ") + ".0008\nRead STX Error !";
}

} // namespace

TEST_F(LinkFixture, RepliesOfAnotherStationOrFunctionAreFramingFailures)
{
    struct Spoil {
        DriveFault fault;
        int param;
    } spoils[] = {
        {DriveFault::OtherStation, 9},
        {DriveFault::OtherStation, 255},
        {DriveFault::OtherFunction, 0x04},
        {DriveFault::OtherFunction, 0x84},  // a refusal, but of another function
    };
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        comm.ClosePort();
        connect(kBaud9600, protocol, kStation);
        const int framing = protocol == kRtu8N2 ? 1 : 0;
        for (const auto& op : operations()) {
            for (const auto& spoil : spoils) {
                SCOPED_TRACE(std::string(op.name) + " " + std::to_string(int(spoil.fault)) + "/" +
                             std::to_string(spoil.param) + (framing ? " RTU" : " ASCII"));
                drive.injectFault(spoil.fault, spoil.param);
                EXPECT_FALSE(op.run(comm, kStation));
                EXPECT_EQ(code(), ".0008");
                EXPECT_EQ(err().substr(0, foreignText(op.number[framing]).size()), foreignText(op.number[framing]));
                EXPECT_TRUE(comm.IsOpen());
                // Nothing of the foreign reply is left to spoil the next one.
                EXPECT_TRUE(op.run(comm, kStation)) << err();
            }
        }
    }
}

TEST_F(LinkFixture, WriteEchoOfAnotherRegisterOrValueIsAFramingFailure)
{
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        comm.ClosePort();
        connect(kBaud9600, protocol, kStation);
        const std::string text = protocol == kRtu8N2 ? foreignText(312) : foreignText(311);
        for (auto [fault, param] : {std::pair{DriveFault::EchoAddress, 0x0402}, std::pair{DriveFault::EchoValue, 0x1235}}) {
            SCOPED_TRACE(std::to_string(int(fault)) + "/" + std::to_string(protocol));
            drive.injectFault(fault, param);
            EXPECT_FALSE(comm.WriteReg(kStation, 0x0401, 0x1234));
            EXPECT_EQ(err(), text);
            EXPECT_EQ(comm.Get_ExceptCode(), 0);
        }
        EXPECT_TRUE(comm.WriteReg(kStation, 0x0401, 0x1234)) << err();
    }
}

TEST_F(LinkFixture, StationTwoFiftyFiveTakesAnyStationsAnswer)
{
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        comm.ClosePort();
        connect(kBaud9600, protocol, kStation);
        for (int replying : {int(kStation), 9}) {
            SCOPED_TRACE(std::to_string(replying) + "/" + std::to_string(protocol));
            for (const auto& op : operations()) {
                drive.injectFault(DriveFault::OtherStation, replying);
                EXPECT_TRUE(op.run(comm, 255)) << op.name << ": " << err();
            }
        }
        drive.injectFault(DriveFault::OtherStation, kStation);
        std::uint16_t w = 0;
        ASSERT_TRUE(comm.ReadRegs(255, 0x0300, &w, 1)) << err();
        EXPECT_EQ(w, kStation);
    }
}

TEST_F(LinkFixture, AsciiRequestEchoedByTheAdapterIsSkipped)
{
    connect(kBaud9600, kAscii7N2, kStation);
    drive.setAdapterEcho(true);
    for (int i = 0; i < 10; ++i)
        drive.image().write(std::uint16_t(0x0500 + i), std::uint16_t(0xA000 + i));
    for (int count : {1, 2, 10}) {
        SCOPED_TRACE(count);
        std::uint16_t w[10] = {};
        ASSERT_TRUE(comm.ReadRegs(kStation, 0x0500, w, count)) << err();
        EXPECT_EQ(w[count - 1], 0xA000 + count - 1);
    }
    drive.setDeviceId(0x30801);
    std::uint32_t got = 0;
    ASSERT_TRUE(comm.ReadDeviceId(kStation, got)) << err();
    EXPECT_EQ(got, 0x30801u);
    drive.setDeviceId(0x00030002);
    torvel::sim::RegisterImage::CfgBlock block;
    for (int i = 0; i < 16; ++i)
        block[i] = std::uint16_t(0x200 + i);
    drive.image().setCfgBlock(0x0105, block);
    std::uint16_t cfg[16] = {};
    ASSERT_TRUE(comm.ReadCfgBlock(kStation, 0x0105, cfg, 16)) << err();
    EXPECT_EQ(cfg[15], 0x20F);
    std::uint16_t many[20];
    for (int i = 0; i < 20; ++i)
        many[i] = std::uint16_t(0x3000 + i);
    ASSERT_TRUE(comm.WriteRegs(kStation, 0x0600, many, 20)) << err();  // the longest request
    EXPECT_EQ(drive.image().read(0x0613), 0x3013);
    // A refusal that follows the echo is still the drive's answer.
    std::uint16_t w = 0;
    drive.refuse(0x0501, 0x02);
    EXPECT_FALSE(comm.ReadRegs(kStation, 0x0500, &w, 2));
    EXPECT_EQ(code(), ".0009");
}

TEST_F(LinkFixture, OnceTheLineEchoesAWriteWaitsForTheDrivesOwnReply)
{
    connect(kBaud9600, kAscii7N2, kStation);
    drive.setAdapterEcho(true);
    // A one-register write's reply is its request: before the line is known to echo, the echo is
    // taken for the reply.
    ASSERT_TRUE(comm.WriteReg(kStation, 0x0401, 0xBEEF)) << err();
    EXPECT_EQ(drive.image().read(0x0401), 0xBEEF);
    sent();  // the drive's own reply lands, to be purged by the next request
    std::uint16_t w = 0;
    ASSERT_TRUE(comm.ReadRegs(kStation, 0x0401, &w, 1)) << err();
    EXPECT_EQ(w, 0xBEEF);
    // From the read on the echo is known, and a write is confirmed by the drive alone.
    drive.refuse(0x0208, 0x28);
    EXPECT_FALSE(comm.WriteReg(kStation, 0x0208, 0x1234));
    EXPECT_EQ(err(), "#CErr311.0017\nPassword Err ! Parameter is write Protected !");
    drive.injectFault(DriveFault::Silence);
    EXPECT_FALSE(comm.WriteReg(kStation, 0x0401, 0x0001));
    EXPECT_EQ(err(), "#CErr311.0007\nComm port no response !");
    drive.clearFaults();
    for (std::uint16_t v : {0x0002, 0x0003}) {
        ASSERT_TRUE(comm.WriteReg(kStation, 0x0401, v)) << err();
        ASSERT_TRUE(comm.ReadRegs(kStation, 0x0401, &w, 1)) << err();  // nothing of the write is left over
        EXPECT_EQ(w, v);
    }
    // A port opened anew may have no adapter: the echo is learnt again.
    comm.ClosePort();
    drive.setAdapterEcho(false);
    ASSERT_TRUE(comm.OpenPort(0, kBaud9600, kAscii7N2)) << err();
    EXPECT_TRUE(comm.WriteReg(kStation, 0x0401, 0x0004)) << err();
}

TEST_F(LinkFixture, EchoWithoutAReplyIsNoAnswer)
{
    connect(kBaud9600, kAscii7N2, kStation);
    drive.setAdapterEcho(true);
    struct Case {
        const char* name;
        std::function<bool()> run;
        const char* text;
    } cases[] = {
        // These echoes once passed every check of the reply they stood for.
        {"read 2 at 0x0400", [&] { return comm.ReadRegs(kStation, 0x0400, words, 2); },
         "#CErr211 .0007\nComm port no response !"},
        {"write 1 at 0x00E6", [&] { return comm.WriteRegs(kStation, 0x00E6, kValues, 1); },
         "#CErr313 .0007\nComm port no response !"},
        {"read 1 at 0x0300", [&] { return comm.ReadRegs(kStation, 0x0300, words, 1); },
         "#CErr211 .0007\nComm port no response !"},
        {"configuration block", [&] { return comm.ReadCfgBlock(kStation, 0x2001, words, 16); },
         "#CErr216 .0007\nComm port no response !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive.injectFault(DriveFault::Silence);
        EXPECT_FALSE(c.run());
        EXPECT_EQ(err(), c.text);
    }
}

TEST_F(LinkFixture, RtuEchoIsNeverTakenForTheReply)
{
    connect(kBaud9600, kRtu8N2, kStation);
    drive.setAdapterEcho(true);
    drive.injectFault(DriveFault::Silence, 0, -1);
    drive.image().write(0x0400, 0x5555);
    std::uint16_t w[2] = {};
    EXPECT_FALSE(comm.ReadRegs(kStation, 0x0400, w, 2));
    EXPECT_FALSE(comm.ReadRegs(kStation, 0x0300, w, 1));
    EXPECT_FALSE(comm.WriteRegs(kStation, 0x0402, kValues, 2));
    EXPECT_FALSE(comm.ReadDeviceId(kStation, id));
}

// Any exchange that does not end in a whole reply may have met another drive (the cable moved in the
// middle of it), so the link counts it as a time it may have lost sight of which drive answers: a
// silence, a reply cut off or spoilt, another station's or function's reply. A whole reply, a
// refusal included, is no such time.
TEST_F(LinkFixture, EveryExchangeWithoutAWholeReplyIsABreak)
{
    struct Case {
        const char* name;
        std::function<void()> fault;
        bool isBreak;
        std::uint16_t address = 0x0300;
    };
    const Case cases[] = {
        {"whole reply", [] {}, false},
        {"refusal", [] {}, false, 0x0301},
        {"silence", [&] { drive.injectFault(DriveFault::Silence); }, true},
        {"reply cut off", [&] { drive.injectFault(DriveFault::Truncate); }, true},
        {"spoilt check", [&] { drive.injectFault(DriveFault::BadCheck); }, true},
        {"another station's reply", [&] { drive.injectFault(DriveFault::OtherStation, 9); }, true},
        {"another function's reply", [&] { drive.injectFault(DriveFault::OtherFunction, 0x04); }, true},
    };
    drive.refuse(0x0301, 0x02);
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        comm.ClosePort();
        connect(kBaud9600, protocol, kStation);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (protocol == kRtu8N2 ? " (RTU)" : " (ASCII)"));
            c.fault();
            const std::uint64_t before = comm.Breaks();
            comm.ReadRegs(kStation, c.address, words, 1);
            EXPECT_EQ(comm.Breaks() > before, c.isBreak);
            drive.clearFaults();
            // The next whole reply is none.
            const std::uint64_t after = comm.Breaks();
            EXPECT_TRUE(comm.ReadRegs(kStation, 0x0300, words, 1)) << sErrMsg.get().toStdString();
            EXPECT_EQ(comm.Breaks(), after);
        }
    }
}
