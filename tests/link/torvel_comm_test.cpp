/*
 * Drives CTorvel_COMM against the LinkFixture's simulated drive and clock to pin down its serial
 * protocol behaviour in both the ASCII (LRC) and RTU (CRC) framings. Each test reconnects with
 * connect() and sets up the drive's register image, station or injected fault. It then calls
 * client operations and checks the bytes the drive received, the values returned, the code and
 * text from code() and err(), and the time taken on the fixture clock. Golden frames fix the exact
 * request bytes. The other tests cover count limits, refusals, silences, late, split or spoilt
 * replies, the scope stream, opening and closing, line settings and two threads sharing one link.
 */
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/ioctl.h>
#include <thread>

#include "link_fixture.h"
#include "lrc_crc.h"

using torvel::sim::DriveFault;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Baud and framing codes passed to connect() and OpenPort(); the table in
// CodesGiveTheLineSettingsAndFraming shows baud code 1 as 9600, framing 0 as ASCII 7N2 and framing
// 6 as RTU 8N2.
constexpr int kBaud9600 = 1;
constexpr int kAscii7N2 = 0;
constexpr int kRtu8N2 = 6;

// One request with its expected wire bytes in each framing; op runs the client call, and station
// is the address the drive is set to answer before op runs.
struct Golden {
    const char* name;
    int station;
    std::function<bool(CTorvel_COMM&)> op;
    Bytes ascii;
    Bytes rtu;
};

// Values for the several-register write; 0xABCD and 0xFFFF put hex letters and an all-ones word
// into the frame.
const std::uint16_t kWriteValues[] = {0x0001, 0xABCD, 0xFFFF};
// Scratch destinations shared by the golden lambdas; only the request bytes are compared, so what
// lands here is not checked.
std::uint16_t words[16];
std::uint32_t id;

const std::vector<Golden>& goldens()
{
    // Each ASCII frame ends in the LRC, the two's complement of the byte sum: for the first,
    // 0C+03+03+00+00+02 = 0x14, giving EC. For the several-register write the sum is 0x392, whose
    // low byte 0x92 gives 0x6E. Each RTU frame ends in its CRC, low byte first.
    static const std::vector<Golden> table = {
        {"read 2 at station 12", 12, [](CTorvel_COMM& c) { return c.ReadRegs(12, 0x0300, words, 2); },
         ascii(":0C0303000002EC\r\n"), {0x0C, 0x03, 0x03, 0x00, 0x00, 0x02, 0xC5, 0x52}},
        {"device id", 1, [](CTorvel_COMM& c) { return c.ReadDeviceId(1, id); },
         ascii(":01670012000383\r\n"), {0x01, 0x67, 0x00, 0x12, 0x00, 0x03, 0xD4, 0x06}},
        {"configuration block", 1, [](CTorvel_COMM& c) { return c.ReadCfgBlock(1, 0x0102, words, 16); },
         ascii(":01F001020010FC\r\n"), {0x01, 0xF0, 0x01, 0x02, 0x00, 0x10, 0xE0, 0x2F}},
        {"write one at station 12", 12, [](CTorvel_COMM& c) { return c.WriteReg(12, 0x0208, 0x1234); },
         ascii(":0C06020812349E\r\n"), {0x0C, 0x06, 0x02, 0x08, 0x12, 0x34, 0x05, 0xDA}},
        {"write three", 1, [](CTorvel_COMM& c) { return c.WriteRegs(1, 0x0100, kWriteValues, 3); },
         ascii(":011001000003060001ABCDFFFF6E\r\n"),
         {0x01, 0x10, 0x01, 0x00, 0x00, 0x03, 0x06, 0x00, 0x01, 0xAB, 0xCD, 0xFF, 0xFF, 0x6F, 0xD7}},
    };
    return table;
}

} // namespace

TEST_F(LinkFixture, RequestsAreFramedByteForByteInBothFramings)
{
    // Each pass closes the port and reconnects in the framing under test before the drive is set
    // up again.
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        comm.ClosePort();
        connect(kBaud9600, protocol, 12);
        drive.setDeviceId(0x00030002);
        // Drains what was captured so far so the first comparison sees only the first golden's
        // request.
        sent();
        for (const auto& g : goldens()) {
            SCOPED_TRACE(std::string(g.name) + (protocol == kRtu8N2 ? " RTU" : " ASCII"));
            // The drive is re-addressed for each golden so requests to station 12 and to station 1
            // are both answered and op can succeed.
            drive.setLink(g.station, kBaud9600, protocol);
            EXPECT_TRUE(g.op(comm)) << err();
            const Bytes& want = protocol == kRtu8N2 ? g.rtu : g.ascii;
            EXPECT_EQ(sent(want.size()), want);
        }
    }
}

TEST_F(LinkFixture, RepliesCarryTheDrivesValuesInBothFramings)
{
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        SCOPED_TRACE(protocol);
        comm.ClosePort();
        connect(kBaud9600, protocol, 7);
        std::uint16_t in[10], out[10];
        // Values differ by framing (ASCII adds 0, RTU adds 6), so a value left from the first pass
        // cannot match in the second: at i = 3, RTU writes 0x3333 + 6 = 0x3339.
        for (int i = 0; i < 10; ++i)
            in[i] = std::uint16_t(0x1111 * i + protocol);
        ASSERT_TRUE(comm.WriteRegs(7, 0x0400, in, 10)) << err();
        ASSERT_TRUE(comm.ReadRegs(7, 0x0400, out, 10)) << err();
        EXPECT_TRUE(std::equal(in, in + 10, out));
        // Though addressed to station 255 rather than 7, the write still reaches the drive, whose
        // image is then read directly rather than through the link.
        ASSERT_TRUE(comm.WriteReg(255, 0x0401, 0xBEEF)) << err();
        EXPECT_EQ(drive.image().read(0x0401), 0xBEEF);

        // The configuration block is filled in the image with 100 to 115 and is read through its
        // own function, not as ordinary registers.
        torvel::sim::RegisterImage::CfgBlock block;
        for (int i = 0; i < 16; ++i)
            block[i] = std::uint16_t(100 + i);
        drive.image().setCfgBlock(0x0105, block);
        std::uint16_t cfg[16] = {};
        ASSERT_TRUE(comm.ReadCfgBlock(7, 0x0105, cfg, 16)) << err();
        EXPECT_TRUE(std::equal(cfg, cfg + 16, block.begin()));
        // A count of 3 must fill only the first three words: first3[2] is 100 + 2 = 102, and the
        // sentinel 0xAAAA in the fourth stays as it was.
        std::uint16_t first3[4] = {0, 0, 0, 0xAAAA};
        ASSERT_TRUE(comm.ReadCfgBlock(7, 0x0105, first3, 3)) << err();
        EXPECT_EQ(first3[2], 102);
        EXPECT_EQ(first3[3], 0xAAAA);

        // Each persona is a full 32-bit id, and the read must return it whole.
        for (std::uint32_t persona : {0x00030002u, 0x30800u, 0x30801u, 0x30001u, 0x30003u}) {
            drive.setDeviceId(persona);
            std::uint32_t got = 0;
            ASSERT_TRUE(comm.ReadDeviceId(7, got)) << err();
            EXPECT_EQ(got, persona);
        }
        // Another station's request is not answered.
        EXPECT_FALSE(comm.ReadRegs(8, 0x0300, out, 1));
        EXPECT_EQ(code(), ".0007");
        EXPECT_EQ(comm.Tries(), 1);
    }
}

TEST_F(LinkFixture, CountsBeyondTheBuffersAreRefusedBeforeSending)
{
    // Large enough for the biggest accepted write of 45 words, so each refusal comes from the
    // client's own limits and not from the buffer.
    std::uint16_t buf[64] = {};
    struct Case {
        int protocol;
        std::function<bool()> op;
        std::string text;
    } cases[] = {
        {kAscii7N2, [&] { return comm.ReadRegs(1, 0, buf, 11); }, "#CErr211 .0007\nRead Exceeds MAX Data no. !"},
        {kRtu8N2, [&] { return comm.ReadRegs(1, 0, buf, 11); }, "#CErr212 .0007\nRead Exceeds MAX Data no. !"},
        {kAscii7N2, [&] { return comm.ReadCfgBlock(1, 0, buf, 17); }, "#CErr216 .0007\nRead CFG Exceeds MAX no. !"},
        {kRtu8N2, [&] { return comm.ReadCfgBlock(1, 0, buf, 17); }, "#CErr217 .0007\nRead CFG Exceeds MAX no. !"},
        {kAscii7N2, [&] { return comm.WriteRegs(1, 0, buf, 21); }, "#CErr313 .0007\nRead Exceeds MAX Data no. !"},
        {kRtu8N2, [&] { return comm.WriteRegs(1, 0, buf, 46); },
         "#CErr314 .0007\nRead Exceeds MAX Data no. !\nCMD : \nIN  : \n"},
        {kAscii7N2, [&] { return comm.ReadRegs(1, 0, buf, -1); }, "#CErr211 .0007\nRead Exceeds MAX Data no. !"},
    };
    // Limits pinned here: 10 registers per read in both framings, 16 words per configuration
    // block, 20 registers per ASCII write and 45 per RTU write. A negative count is refused like
    // an oversized one, and only the RTU write refusal adds empty CMD and IN lines.
    for (auto& c : cases) {
        comm.ClosePort();
        connect(kBaud9600, c.protocol);
        drive.injectFault(DriveFault::Silence);
        ASSERT_FALSE(comm.ReadRegs(1, 0, buf, 1));  // leaves a code the refusal carries
        // Drains the failed read's request so the check below sees only what the refused call
        // sent, which must be nothing.
        sent();
        EXPECT_FALSE(c.op());
        EXPECT_EQ(err(), c.text);
        EXPECT_TRUE(sent().empty());
    }
    // The largest counts that fit are written.
    for (int i = 0; i < 45; ++i)
        buf[i] = std::uint16_t(i + 1);
    comm.ClosePort();
    connect(kBaud9600, kAscii7N2);
    // 20 is the ASCII write limit and 45 the RTU one; the last register written, 0x0500 + 19,
    // holds buf[19] = 20.
    EXPECT_TRUE(comm.WriteRegs(1, 0x0500, buf, 20)) << err();
    EXPECT_EQ(drive.image().read(0x0500 + 19), 20);
    comm.ClosePort();
    connect(kBaud9600, kRtu8N2);
    EXPECT_TRUE(comm.WriteRegs(1, 0x0600, buf, 45)) << err();
    EXPECT_EQ(drive.image().read(0x0600 + 44), 45);
}

TEST_F(LinkFixture, RefusalsMapToCodesByFraming)
{
    struct Case {
        int protocol;
        std::uint8_t exception;
        const char* code;
        const char* text;
    } cases[] = {
        {kAscii7N2, 0x06, ".0016", "#CErr311.0016\nWrit the READ ONLY parameter!"},
        {kAscii7N2, 0x28, ".0017", "#CErr311.0017\nPassword Err ! Parameter is write Protected !"},
        {kAscii7N2, 0x29, ".0018", "#CErr311.0018\nSON Protection: This parameter cannot be enabled when Servo On!"},
        {kAscii7N2, 0x02, ".0009", "#CErr311.0009\nCmd Parameter Err ! Not Supported !"},
        {kRtu8N2, 0x28, ".0016", "#CErr312 .0016\nPassword Err ! Parameter is write Protected !"},
        {kRtu8N2, 0x29, ".0009", "#CErr312 .0009\nCmd Parameter Err ! Not Supported !"},
        {kRtu8N2, 0x06, ".0009", "#CErr312 .0009\nCmd Parameter Err ! Not Supported !"},
    };
    // In ASCII the exceptions 0x06, 0x28, 0x29 and 0x02 map to .0016, .0017, .0018 and .0009. In
    // RTU only 0x28 gets its own code, .0016, and the rest give .0009. ASCII texts have no space
    // before the code; RTU texts do.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        comm.ClosePort();
        connect(kBaud9600, c.protocol);
        // The drive refuses requests touching 0x0208 with the given exception byte, which
        // Get_ExceptCode must then report.
        drive.refuse(0x0208, c.exception);
        EXPECT_FALSE(comm.WriteReg(1, 0x0208, 1));
        EXPECT_EQ(code(), c.code);
        EXPECT_EQ(err(), c.text);
        EXPECT_EQ(comm.Get_ExceptCode(), c.exception);
        // The other functions fail with message 9 whatever the code; the configuration block's
        // function field is not looked at, so its refusal fails the byte count.
        std::uint16_t w[2];
        // Reading two registers from 0x0207 covers 0x0208, so this read is refused too.
        EXPECT_FALSE(comm.ReadRegs(1, 0x0207, w, 2));
        EXPECT_EQ(code(), ".0009");
        EXPECT_FALSE(comm.WriteRegs(1, 0x0208, w, 1));
        EXPECT_EQ(code(), ".0009");
        EXPECT_FALSE(comm.ReadCfgBlock(1, 0x0208, w, 2));
        EXPECT_EQ(code(), ".0010");
        // Once the fault is cleared, a successful write must reset the stored exception to 0, so
        // it never carries over from an earlier failure.
        drive.clearFaults();
        EXPECT_TRUE(comm.WriteReg(1, 0x0208, 2)) << err();
        EXPECT_EQ(comm.Get_ExceptCode(), 0);
    }
}

TEST_F(LinkFixture, SilenceCostsEveryReadCallThenPurges)
{
    struct Case {
        int baudCode, protocol;
        std::int64_t cost;
        const char* text;
    } cases[] = {
        {1, kAscii7N2, 4 * 120, "#CErr211 .0007\nComm port no response !"},
        {0, kRtu8N2, 4 * 150, "#CErr212 .0007\nComm port no response !"},
        {6, kAscii7N2, 4 * 18, "#CErr211 .0007\nComm port no response !"},
        {5, kAscii7N2, 4 * 16, "#CErr211 .0007\nComm port no response !"},  // 15 ms raised to the minimum
        {9, kRtu8N2, 4 * 35, "#CErr212 .0007\nComm port no response !"},
    };
    // The expected cost is four times the baud code's read total constant from
    // CodesGiveTheLineSettingsAndFraming, e.g. 4 × 120 = 480 ms at code 1 and 4 × 150 = 600 ms at
    // code 0. The port must stay open after the failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baudCode);
        comm.ClosePort();
        connect(c.baudCode, c.protocol);
        clock.sleepMs(1000);  // the last case's silence is over
        drive.injectFault(DriveFault::Silence);
        std::uint16_t w;
        const std::int64_t t0 = clock.nowMs();
        EXPECT_FALSE(comm.ReadRegs(1, 0x0300, &w, 1));
        EXPECT_EQ(clock.nowMs() - t0, c.cost);
        EXPECT_EQ(err(), c.text);
        EXPECT_TRUE(comm.IsOpen());
    }
}

// A reply that comes after its request gave up must not pass for the reply to the next request:
// replies to reads of one register look alike whichever register was asked.
TEST_F(LinkFixture, AReplyStillOnItsWayIsNeverTakenForTheNextRequest)
{
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        SCOPED_TRACE(protocol);
        comm.ClosePort();
        connect(kBaud9600, protocol);
        // The two registers hold different values, so a late reply to the read of 0x0000 would
        // show as 0x03F4 in place of 0x0001.
        drive.image().write(0x0000, 0x03F4);
        drive.image().write(0x0001, 0x0001);
        int answered = 0;
        for (int round = 0; round < 20; ++round) {
            // One reply is held back 700 ms, beyond the 480 ms a read waits at 9600 baud, so it
            // arrives while the following request is under way.
            drive.injectFault(DriveFault::Delay, 700, 1);
            std::uint16_t w = 0;
            EXPECT_FALSE(comm.ReadRegs(1, 0x0000, &w, 1));
            EXPECT_EQ(code(), ".0007");
            // The pause grows by 3 ms a round, from 120 to 177 ms, so over twenty rounds the late
            // reply lands at different points of the second request.
            clock.sleepMs(120 + 3 * round);
            w = 0;
            if (comm.ReadRegs(1, 0x0001, &w, 1)) {
                ++answered;
                EXPECT_EQ(w, 0x0001) << "round " << round;
            }
        }
        // The late reply is thrown away, not the drive: the next request is answered.
        EXPECT_EQ(answered, 20);
        // Nothing waits once the line has been quiet for a whole reply wait since the failure.
        drive.injectFault(DriveFault::Silence);
        std::uint16_t w = 0;
        EXPECT_FALSE(comm.ReadRegs(1, 0x0000, &w, 1));
        // 4 × 120 ms is the whole reply wait at 9600 baud in either framing.
        clock.sleepMs(4 * 120);
        const std::int64_t t0 = clock.nowMs();
        EXPECT_TRUE(comm.ReadRegs(1, 0x0001, &w, 1)) << err();
        EXPECT_LE(clock.nowMs() - t0, 20);
    }
}

// A silence costs the drive nothing afterwards: every request gets the whole wait, so a drive whose
// answer comes late in it (an EEPROM write, a slow line) is read again from the next request on.
TEST_F(LinkFixture, ADriveSlowerThanOneReadCallIsReadAgainAfterASilence)
{
    struct Case {
        int baudCode, protocol, turnaround;
    } cases[] = {{kBaud9600, kAscii7N2, 150}, {kBaud9600, kRtu8N2, 300}, {5, kAscii7N2, 25}, {5, kRtu8N2, 40}};
    // Each turnaround exceeds one read call at its baud code (120 ms at code 1, 16 ms at code 5)
    // yet fits within the whole wait of four calls (480 ms and 64 ms).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turnaround);
        comm.ClosePort();
        connect(c.baudCode, c.protocol);
        drive.setTurnaround(c.turnaround);
        drive.image().write(0x0001, 0x0042);
        std::uint16_t w = 0;
        // The third argument leaves two requests unanswered, so both the read and the write after
        // it are expected to fail, with DriveSilent() set after the read.
        drive.injectFault(DriveFault::Silence, 0, 2);
        EXPECT_FALSE(comm.ReadRegs(1, 0x0001, &w, 1));
        EXPECT_TRUE(comm.DriveSilent());
        EXPECT_FALSE(comm.WriteReg(1, 0x0001, 0x0042));
        // Three reads in a row must succeed and clear DriveSilent(), showing the earlier silence
        // does not cut later waits short.
        for (int i = 0; i < 3; ++i) {
            w = 0;
            EXPECT_TRUE(comm.ReadRegs(1, 0x0001, &w, 1)) << err();
            EXPECT_EQ(w, 0x0042);
            EXPECT_FALSE(comm.DriveSilent());
        }
        // Resetting the turnaround keeps it from reaching the next case.
        drive.setTurnaround(0);
    }
}

TEST_F(LinkFixture, SplitRepliesAssembleWhileTheReadCallsLast)
{
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        comm.ClosePort();
        connect(kBaud9600, protocol);
        drive.image().write(0x0010, 0x4242);
        std::uint16_t w[4] = {};
        // Under the inter-byte gap: one read call takes it all.
        drive.injectFault(DriveFault::Split, 5);
        std::int64_t t0 = clock.nowMs();
        ASSERT_TRUE(comm.ReadRegs(1, 0x0010, w, 4)) << err();
        EXPECT_EQ(w[0], 0x4242);
        // 5 ms is under the 16 ms read interval reported in CodesGiveTheLineSettingsAndFraming, so
        // the whole call must finish within 5 ms.
        EXPECT_LE(clock.nowMs() - t0, 5);
        // Over the gap: the next read call takes the rest.
        drive.injectFault(DriveFault::Split, 40);
        EXPECT_TRUE(comm.ReadRegs(1, 0x0010, w, 4)) << err();
        // Beyond every read call: the reply is short and fails its check.
        drive.injectFault(DriveFault::Split, 600);
        EXPECT_FALSE(comm.ReadRegs(1, 0x0010, w, 4));
        EXPECT_EQ(code(), ".0010");
        clock.sleepMs(1000);  // the second half lands and is purged by the next request
        EXPECT_TRUE(comm.ReadRegs(1, 0x0010, w, 4)) << err();
    }
}

TEST_F(LinkFixture, SpoiltRepliesFailTheirChecks)
{
    struct Case {
        int protocol;
        DriveFault fault;
        int param;
        int count;
        const char* code;  // nullptr: accepted
    } cases[] = {
        {kAscii7N2, DriveFault::BadCheck, 0, 1, ".0011"},
        {kRtu8N2, DriveFault::BadCheck, 0, 1, ".0012"},
        {kAscii7N2, DriveFault::LowerCaseLrc, 0, 1, ".0011"},
        {kAscii7N2, DriveFault::Truncate, 0, 1, ".0010"},
        {kAscii7N2, DriveFault::Truncate, 12, 1, ".0010"},  // too short to hold a byte count
        {kRtu8N2, DriveFault::Truncate, 0, 1, ".0010"},
        {kRtu8N2, DriveFault::Truncate, 6, 1, ".0010"},
        {kAscii7N2, DriveFault::ByteCount, 19, 10, ".0010"},
        {kRtu8N2, DriveFault::ByteCount, 19, 10, ".0010"},
        {kAscii7N2, DriveFault::ByteCount, 21, 10, nullptr},  // halved toward zero it is 10
        {kRtu8N2, DriveFault::ByteCount, 21, 10, ".0012"},    // its CRC would lie past the reply
        // A register short, byte count and LRC or CRC right for what came: the check digits must
        // not be taken for the missing register.
        {kAscii7N2, DriveFault::ShortData, 2, 1, ".0010"},
        {kRtu8N2, DriveFault::ShortData, 2, 1, ".0010"},
        {kAscii7N2, DriveFault::Delay, 100, 1, nullptr},
        {kRtu8N2, DriveFault::Delay, 100, 1, nullptr},
    };
    // Check failures give .0011 in ASCII and .0012 in RTU. A frame too short, or whose byte count
    // disagrees with what came, gives .0010. A 100 ms delay stays under the 120 ms read call and
    // is accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.fault)) + "/" + std::to_string(c.param) + "/" + std::to_string(c.protocol));
        comm.ClosePort();
        connect(kBaud9600, c.protocol);
        // A value whose reply LRC has letters, so that lower case differs.
        drive.image().write(0x0020, 0x00A0);
        drive.injectFault(c.fault, c.param);
        std::uint16_t w[10] = {};
        bool ok = comm.ReadRegs(1, 0x0020, w, c.count);
        if (c.code) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(code(), c.code);
        }
        else {
            EXPECT_TRUE(ok) << err();
            EXPECT_EQ(w[0], 0x00A0);
        }
    }
    std::uint8_t reply[] = {0xFF, 0x03, 0x02, 0x00, 0xA0};
    // For this reply the byte sum FF+03+02+00+A0 is 0x1A4; its low byte 0xA4 gives LRC 0x5C, whose
    // low digit C is a letter, as the lower-case LRC case needs.
    ASSERT_GT(ModbusLrc(reply, sizeof reply) & 0x0F, 9);
}

TEST_F(LinkFixture, ALateReplyIsNeverTakenForTheNextOne)
{
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        comm.ClosePort();
        connect(kBaud9600, protocol);
        drive.image().write(0x0030, 1);
        // 1000 ms is beyond the whole reply wait, so the read fails, and the reply later arrives
        // carrying 1 while the image now holds 2.
        drive.injectFault(DriveFault::Delay, 1000);
        std::uint16_t w = 0;
        EXPECT_FALSE(comm.ReadRegs(1, 0x0030, &w, 1));
        EXPECT_EQ(code(), ".0007");
        drive.image().write(0x0030, 2);
        // The late reply lands in the input before the next request.
        const auto sentBefore = drive.sentCount();
        clock.sleepMs(1000);
        // sentCount is polled in real time, for up to about a second, until the late reply has
        // gone out; 20 ms more lets its bytes reach the port's input before the next request.
        for (int i = 0; i < 1000 && drive.sentCount() == sentBefore; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(comm.ReadRegs(1, 0x0030, &w, 1)) << err();
        // Getting 2 shows the reply carrying 1 was thrown away rather than taken for this request.
        EXPECT_EQ(w, 2);
    }
}

// Only an answer that failed short of a whole frame can still be on its way. After the drive's
// refusal, a whole answer, the next request goes out at once; after a reply that is missing, late,
// cut or spoilt, or a whole frame that does not answer the request (it may be an earlier request's
// late reply), the next one waits for a quiet reply wait, and what comes meanwhile is thrown away.
TEST_F(LinkFixture, OnlyAReplyShortOfAWholeAnswerHoldsUpTheNextRequest)
{
    constexpr std::int64_t kReplyWait = 4 * 120;  // 9600 baud, both framings
    std::uint16_t w[4] = {};
    const std::uint16_t values[] = {7};
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<bool()> fail;
        bool waits;
    } cases[] = {
        {"refused read", [&] { drive.refuse(0x0500, 0x02); }, [&] { return comm.ReadRegs(1, 0x0500, w, 1); }, false},
        {"refused write", [&] { drive.refuse(0x0500, 0x28); }, [&] { return comm.WriteReg(1, 0x0500, 1); }, false},
        {"refused write of several", [&] { drive.refuse(0x0500, 0x02); },
         [&] { return comm.WriteRegs(1, 0x0500, values, 1); }, false},
        {"refused configuration block", [&] { drive.refuse(0x0500, 0x02); },
         [&] { return comm.ReadCfgBlock(1, 0x0500, w, 4); }, false},
        {"silence", [&] { drive.injectFault(DriveFault::Silence); }, [&] { return comm.ReadRegs(1, 0x0030, w, 1); }, true},
        {"late reply", [&] { drive.injectFault(DriveFault::Delay, 600); },
         [&] { return comm.ReadRegs(1, 0x0030, w, 1); }, true},
        {"cut reply", [&] { drive.injectFault(DriveFault::Truncate, 2); },
         [&] { return comm.ReadRegs(1, 0x0030, w, 1); }, true},
        {"spoilt check", [&] { drive.injectFault(DriveFault::BadCheck); },
         [&] { return comm.ReadRegs(1, 0x0030, w, 1); }, true},
        {"another station's reply", [&] { drive.injectFault(DriveFault::OtherStation, 2); },
         [&] { return comm.ReadRegs(1, 0x0030, w, 1); }, true},
    };
    for (int protocol : {kAscii7N2, kRtu8N2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (protocol == kRtu8N2 ? " RTU" : " ASCII"));
            comm.ClosePort();
            connect(kBaud9600, protocol);
            clock.sleepMs(1000);  // whatever the last case left has landed
            drive.image().write(0x0030, 0x1111);
            drive.image().write(0x0031, 0x5A5A);
            c.spoil();
            ASSERT_FALSE(c.fail());
            // Faults are cleared before timing, so only the hold-up left by the failed call can
            // slow the next read.
            drive.clearFaults();
            const std::int64_t t0 = clock.nowMs();
            w[0] = 0;
            // Replies to reads of one register look alike: a late one taken here would give 0x1111.
            ASSERT_TRUE(comm.ReadRegs(1, 0x0031, w, 1)) << err();
            EXPECT_EQ(w[0], 0x5A5A);
            const std::int64_t took = clock.nowMs() - t0;
            if (c.waits)
                EXPECT_GE(took, kReplyWait);
            else
                EXPECT_LE(took, 20);
        }
    }
}

TEST_F(LinkFixture, SeveralRegisterWriteFailureShowsBothFrames)
{
    connect(kBaud9600, kRtu8N2);
    drive.injectFault(DriveFault::BadCheck);
    std::uint16_t v[] = {0x0102};
    EXPECT_FALSE(comm.WriteRegs(1, 0x0200, v, 1));
    // The request without its CRC; in the expected CMD line the CRC follows low byte first, as RTU
    // sends it.
    Bytes req = {0x01, 0x10, 0x02, 0x00, 0x00, 0x01, 0x02, 0x01, 0x02};
    std::uint16_t crc = Crc16Modbus(req.data(), req.size());
    Bytes rep = {0x01, 0x10, 0x02, 0x00, 0x00, 0x01};
    // The test models BadCheck as flipping the low byte of the reply's CRC, hence the XOR with
    // 0x00FF.
    std::uint16_t bad = std::uint16_t(Crc16Modbus(rep.data(), rep.size()) ^ 0x00FF);
    char want[200];
    std::snprintf(want, sizeof want,
                  "#CErr314 .0012\nRead CRC Check Error !\nCMD : 01 10 02 00 00 01 02 01 02 %02X %02X \n"
                  "IN  : 01 10 02 00 00 01 %02X %02X \n",
                  crc & 0xFF, crc >> 8, bad & 0xFF, bad >> 8);
    EXPECT_EQ(err(), want);
}

TEST_F(LinkFixture, WriteWithoutReplyIsRtuAndKeepsTheInput)
{
    connect(kBaud9600, kAscii7N2);
    drive.sendRaw({0xFF, 0x01, 0x02});  // stream bytes waiting to be read
    drive.waitIdle(1000);
    // Gives the raw bytes real time to reach the port's input before the write, so the test can
    // show the write leaves them there.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sent();
    // The link was opened in ASCII, yet the frame expected below is RTU with a CRC, and no reply
    // is awaited.
    EXPECT_TRUE(comm.WriteRegNoReply(1, 0x0003, 0x0102)) << err();
    Bytes frame = {0x01, 0x06, 0x00, 0x03, 0x01, 0x02};
    std::uint16_t crc = Crc16Modbus(frame.data(), frame.size());
    frame.push_back(std::uint8_t(crc));
    frame.push_back(std::uint8_t(crc >> 8));
    EXPECT_EQ(sent(frame.size()), frame);
    std::uint8_t stream[140] = {};
    ASSERT_TRUE(comm.ReadScopeStream(stream, 0)) << err();
    // All three earlier bytes are still readable, so the write did not purge the input.
    EXPECT_EQ(comm.ReadLength(), 3u);
    EXPECT_EQ(stream[0], 0xFF);
}

TEST_F(LinkFixture, ScopeStreamTakesWhatArrives)
{
    connect(5, kRtu8N2);
    drive.sendRaw(Bytes(70, 0x55));
    std::uint8_t stream[200];
    std::memset(stream, 0xEE, sizeof stream);
    // The stream read returns only what is there: 70 bytes, with stream[70] keeping its 0xEE fill.
    ASSERT_TRUE(comm.ReadScopeStream(stream, 0)) << err();
    EXPECT_EQ(comm.ReadLength(), 70u);
    EXPECT_EQ(stream[69], 0x55);
    EXPECT_EQ(stream[70], 0xEE);

    drive.sendRaw(Bytes(200, 0x66));
    // Of the 200 bytes sent, 190 come back in this call and ten remain for the next.
    ASSERT_TRUE(comm.ReadScopeStream(stream, 60)) << err();
    EXPECT_EQ(comm.ReadLength(), 190u);

    clock.sleepMs(50);
    comm.ReadScopeStream(stream, 60);  // the last ten bytes
    // With the input empty the read fails with .0007, and the code and text both append
    // dwReadLength=0.
    EXPECT_FALSE(comm.ReadScopeStream(stream, 0));
    EXPECT_EQ(code(), ".0007 dwReadLength=0");
    EXPECT_EQ(err(), "#CErr213 .0007 dwReadLength=0\nComm port no response !");
}

namespace {

// The fixture's clock, except that the n-th read wait that ends empty lets the drive's bytes land
// right after it: they arrive between the last empty read of a stream read and what follows it.
class LandAfterTimeout final : public torvel::Clock {
public:
    // emptyWaits counts down the waits that end with nothing readable; land runs with the port's
    // descriptor on the wait that brings the count to zero.
    LandAfterTimeout(torvel::Clock& inner, int emptyWaits, std::function<void(int fd)> land)
        : inner_(inner), left_(emptyWaits), land_(std::move(land))
    {
    }
    std::int64_t nowMs() override { return inner_.nowMs(); }
    void sleepMs(int ms) override { inner_.sleepMs(ms); }
    void noteSent(std::size_t n) override { inner_.noteSent(n); }
    void noteConsumed(std::size_t n) override { inner_.noteConsumed(n); }
    // Only an empty result (rc == 0) counts down, and once left_ is zero the callback never runs
    // again because left_ > 0 fails.
    int waitReadable(int fd, int timeoutMs) override
    {
        const int rc = inner_.waitReadable(fd, timeoutMs);
        if (rc == 0 && left_ > 0 && --left_ == 0)
            land_(fd);
        return rc;
    }

private:
    // Held by reference and not owned, so the wrapped clock must outlive this object.
    torvel::Clock& inner_;
    int left_;
    std::function<void(int)> land_;
};

} // namespace

// A pause in the stream longer than a read's time-out fails that read; the backlog that lands just
// then is still read by the next one, and only a hang-up counts as a lost line.
TEST_F(LinkFixture, ScopeStreamTimeOutKeepsWhatLandsAfterIt)
{
    // The drive is set to station 1, baud code 6 and RTU framing to match the link opened below on
    // its own clock.
    drive.setLink(1, 6, kRtu8N2);
    // 390 bytes, each i × 7 cut to a byte, so loss and reordering both show: byte 40 is 280 mod
    // 256 = 24.
    Bytes backlog(3 * 130);
    for (std::size_t i = 0; i < backlog.size(); ++i)
        backlog[i] = std::uint8_t(i * 7);
    // On the fourth empty wait the backlog is sent, and the callback polls FIONREAD for up to
    // about 2000 ms of real time until all 390 bytes are queued.
    LandAfterTimeout landing(clock, 4, [&](int fd) {
        drive.sendRaw(backlog);
        for (int i = 0; i < 2000; ++i) {
            int queued = 0;
            if (::ioctl(fd, FIONREAD, &queued) == 0 && std::size_t(queued) >= backlog.size())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // A separate link is built on the wrapping clock, so only its waits are counted.
    CTorvel_COMM link(landing);
    ASSERT_TRUE(link.OpenPort(0, 6, kRtu8N2)) << err();
    std::uint8_t block[260];
    // This read ends in the time-out and the backlog lands right after it; LineLost stays false
    // since the line did not hang up.
    EXPECT_FALSE(link.ReadScopeStream(block, 0));
    EXPECT_EQ(err(), "#CErr213 .0007 dwReadLength=0\nComm port no response !");
    EXPECT_FALSE(link.LineLost());
    Bytes got;
    // Collects block after block until the whole backlog is in hand, which must come back complete
    // and in order.
    while (got.size() < backlog.size() && link.ReadScopeStream(block, 0))
        got.insert(got.end(), block, block + link.ReadLength());
    EXPECT_EQ(got, backlog);

    // After unplugging, the read fails with .0013 and LineLost reports the hang-up.
    drive.unplug();
    EXPECT_FALSE(link.ReadScopeStream(block, 0));
    EXPECT_TRUE(link.LineLost()) << err();
    EXPECT_EQ(code(), ".0013");
}

TEST_F(LinkFixture, OpenCloseAndAClosedPort)
{
    connect(kBaud9600, kAscii7N2);
    drive.injectFault(DriveFault::Silence);
    std::uint16_t w;
    // This failed read leaves .0007 behind, which the already-opened refusal text below carries.
    comm.ReadRegs(1, 0, &w, 1);
    EXPECT_FALSE(comm.OpenPort(0, 1, 0));
    EXPECT_EQ(err(), "\n#CErr100 .0007\nCom port already opened !");
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_TRUE(comm.CheckCommError());

    // Closing an already closed port succeeds as well.
    EXPECT_TRUE(comm.ClosePort());
    EXPECT_TRUE(comm.ClosePort());
    EXPECT_FALSE(comm.IsOpen());
    // Nothing is touched any more: every operation fails cleanly.
    EXPECT_FALSE(comm.WriteReg(1, 0, 0));
    EXPECT_EQ(err(), "#CErr311.0005\n Comm port Sending Failed !");
    EXPECT_FALSE(comm.WriteRegNoReply(1, 3, 0));
    EXPECT_EQ(err(), "#CErr312 .0005\nComm port Sending Failed !");
    std::uint8_t stream[140];
    // Closed-port texts append errno EBADF with its strerror text.
    EXPECT_FALSE(comm.ReadScopeStream(stream, 0));
    EXPECT_EQ(err(), "#CErr213 .0013\nComm port read Scope Data Error! hCom is Null\nGetLastError=" +
                         std::to_string(EBADF) + ":" + std::strerror(EBADF));
    EXPECT_FALSE(comm.CheckCommError());
    EXPECT_EQ(code(), ".0022");
    EXPECT_EQ(err(), "#CErr315.0022:\nClearCommError failed \nGetLastError()=" + std::to_string(EBADF) + ":" +
                         std::strerror(EBADF) + "\nCE_OTHER:0");

    // Index 9 is Com10; a port that does not exist fails with both texts.
    SetComDevice(10, QString::fromStdString(drive.devicePath()));
    // Index 9 opens the path registered as 10, and index 2 the one registered as 3.
    EXPECT_TRUE(comm.OpenPort(9, 1, 0)) << err();
    comm.ClosePort();
    SetComDevice(3, "/nonexistent/ttyX");
    EXPECT_FALSE(comm.OpenPort(2, 1, 0));
    // A failed open gives .0000 and leaves the port closed.
    EXPECT_EQ(code(), ".0000");
    EXPECT_EQ(err(), "\n#CErr100 .0000\nCom port open Failed !\n\nPlease check Comm Port or re-plug comm prot!");
    EXPECT_FALSE(comm.IsOpen());
}

TEST_F(LinkFixture, CodesGiveTheLineSettingsAndFraming)
{
    struct Case {
        int baudCode, protocol;
        int baud, dataBits;
        char parity;
        int stopBits;
        bool rtu;
        std::uint32_t readTotal;
    } cases[] = {
        {0, 0, 4800, 7, 'N', 2, false, 150},   {1, 1, 9600, 7, 'E', 1, false, 120},
        {2, 2, 19200, 7, 'O', 1, false, 50},   {3, 3, 38400, 8, 'N', 2, false, 50},
        {4, 4, 57600, 8, 'E', 1, false, 16},   {5, 5, 115200, 8, 'O', 1, false, 16},
        {6, 6, 115200, 8, 'N', 2, true, 18},   {7, 7, 230400, 8, 'E', 1, true, 16},
        {8, 8, 9600, 8, 'O', 1, true, 35},     {1, 9, 9600, 7, 'N', 2, true, 120},
        {1, -1, 9600, 7, 'N', 2, false, 120},
    };
    // SetupPort is applied again and again on one open port; each case checks the client's view
    // (Line, IsRtu, Timeouts) and what the drive saw.
    connect(kBaud9600, kAscii7N2);
    // Framing codes 6 to 9 are RTU and the rest ASCII, with -1 treated like 0. The read interval
    // stays 16 ms, while the read total constant follows the baud code, from 150 ms at code 0 down
    // to 16 ms.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.baudCode) + "/" + std::to_string(c.protocol));
        ASSERT_TRUE(comm.SetupPort(c.baudCode, c.protocol)) << err();
        auto line = comm.Line();
        EXPECT_EQ(line.baud, c.baud);
        EXPECT_EQ(line.dataBits, c.dataBits);
        EXPECT_EQ(line.parity, c.parity);
        EXPECT_EQ(line.stopBits, c.stopBits);
        EXPECT_EQ(comm.IsRtu(), c.rtu);
        EXPECT_EQ(comm.Timeouts().readTotalConstant, c.readTotal);
        EXPECT_EQ(comm.Timeouts().readInterval, 16u);
        auto seen = drive.seenLine();
        EXPECT_EQ(seen.baud, c.baud);
        EXPECT_EQ(seen.stopBits, c.stopBits);
        EXPECT_EQ(seen.oddParity, c.parity == 'O');
    }
}

TEST_F(LinkFixture, UnpluggedDriveFailsTheReadAndTheErrorCheck)
{
    connect(kBaud9600, kRtu8N2);
    drive.unplug();
    std::uint16_t w;
    EXPECT_FALSE(comm.ReadRegs(1, 0x0300, &w, 1));
    // Either .0005, the failed-send code shown by the closed-port test, or .0006 is accepted.
    EXPECT_TRUE(code() == ".0006" || code() == ".0005") << code();
    // The port stays open, and only CheckCommError reports the loss, with .0022.
    EXPECT_TRUE(comm.IsOpen());
    EXPECT_FALSE(comm.CheckCommError());
    EXPECT_EQ(code(), ".0022");
}

TEST_F(LinkFixture, TransactionsOfTwoThreadsDoNotInterleave)
{
    connect(5, kRtu8N2);
    drive.image().write(0x0010, 0x1111);
    drive.image().write(0x0020, 0x2222);
    // Each thread reads its own register a hundred times and counts failures and wrong values; a
    // reply taken by the other thread's transaction would show the other value.
    auto reader = [&](std::uint16_t address, std::uint16_t want, int& wrong) {
        for (int i = 0; i < 100; ++i) {
            std::uint16_t w[2] = {};
            if (!comm.ReadRegs(1, address, w, 1) || w[0] != want)
                ++wrong;
        }
    };
    int wrongA = 0, wrongB = 0;
    std::thread a(reader, 0x0010, 0x1111, std::ref(wrongA));
    std::thread b(reader, 0x0020, 0x2222, std::ref(wrongB));
    a.join();
    b.join();
    EXPECT_EQ(wrongA, 0);
    EXPECT_EQ(wrongB, 0);
}
