// A drive left streaming scope samples that nobody asked for (the scope's stop lost on the line):
// the link finds the stream by its frames at the stream's own line settings, stops it as the scope
// does and goes on with its exchange. Data that is not the stream's frames is never answered with
// a write: a request into it fails unsent, as it always did.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "drive_gate.h"
#include "link_fixture.h"
#include "lrc_crc.h"

using torvel::sim::ScopeFault;
using torvel::sim::ScopeStream;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kBaud9600 = 1;
constexpr int kBaud115200 = 5;
constexpr int kAscii7N2 = 0;
constexpr int kRtu8N2 = 6;
constexpr std::uint16_t kSelect = 0x0102;

struct StrayStream : LinkFixture {
    // The stream started as the scope starts it, then left to run: its stop never came.
    void startStream(int baudCode, int protocol)
    {
        comm.ClosePort();
        connect(baudCode, protocol);
        ASSERT_TRUE(comm.WriteReg(1, ScopeStream::kSelectRegister, kSelect)) << err();
        // The drive's thread turns to the stream only once its reply is out.
        for (int i = 0; i < 400 && !drive.scope().streaming(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(drive.scope().streaming());
        drive.clearReceived();
    }
    // The drive that answers now, as the gate names it.
    DriveIdentity identified()
    {
        DriveIdentity d;
        EXPECT_TRUE(comm.Identify(1, d)) << err();
        return d;
    }
    // The stream of a run bound to `drive`, and the link at the stream's settings reading it.
    void streamFor(const DriveIdentity& drive)
    {
        const ExchangesFor bound(drive);
        startStream(kBaud9600, kAscii7N2);
        comm.ClosePort();
        ASSERT_TRUE(comm.OpenPort(0, 6, 6)) << err();
    }
    // The cable moves from the streaming drive to another, idle at the user's settings.
    void anotherTakesTheLine()
    {
        drive.scope().stop();
        drive.setLink(1, kBaud9600, kAscii7N2);
        drive.image().write(0x0000, 1022);
    }
    // The first drive back, still streaming.
    void firstBackStreaming(std::uint16_t firmware)
    {
        drive.image().write(0x0000, firmware);
        drive.setLink(1, 6, 6);
        drive.scope().start(kSelect);
    }
    // How many times the drive was sent the scope's stop (register 3 := 0 in RTU framing, the
    // scope's own write without a reply), addressed to this station.
    int stopsSent(std::uint8_t station = 1)
    {
        Bytes stop = {station, 0x06, 0x00, 0x03, 0x00, 0x00};
        const std::uint16_t crc = Crc16Modbus(stop.data(), stop.size());
        stop.push_back(std::uint8_t(crc));
        stop.push_back(std::uint8_t(crc >> 8));
        drive.waitIdle(1000);
        const Bytes got = drive.received();
        int n = 0;
        for (auto it = got.begin(); (it = std::search(it, got.end(), stop.begin(), stop.end())) != got.end(); ++it)
            ++n;
        return n;
    }
};

// Whether the stream's bytes piled up before the request (the request after a lost stop, seconds
// later) or the request went out as the stream began (a reconnect, a window's first request).
enum class When { AfterABacklog, AtOnce };

TEST_F(StrayStream, TheLinkStopsItAndTheExchangeGoesOn)
{
    drive.image().write(0x0031, 0x5A5A);
    struct Case {
        const char* name;
        int baudCode, protocol;
        When when;
        // The exchange, and what it must leave in the drive or read from it.
        std::function<bool()> exchange;
        std::function<bool()> done;
    };
    std::uint16_t w = 0;
    auto read = [&] { w = 0; return comm.ReadRegs(1, 0x0031, &w, 1); };
    auto readRight = [&] { return w == 0x5A5A; };
    auto write = [&] { return comm.WriteReg(1, 0x0400, 0x0777); };
    auto written = [&] { return drive.image().read(0x0400) == 0x0777; };
    std::uint32_t id = 0;
    const Case cases[] = {
        {"9600 ASCII read", kBaud9600, kAscii7N2, When::AfterABacklog, read, readRight},
        {"9600 ASCII read", kBaud9600, kAscii7N2, When::AtOnce, read, readRight},
        {"9600 ASCII device id", kBaud9600, kAscii7N2, When::AtOnce, [&] { return comm.ReadDeviceId(1, id); },
         [&] { return id == 0x00030002; }},
        {"9600 ASCII write", kBaud9600, kAscii7N2, When::AtOnce, write, written},
        {"9600 RTU read", kBaud9600, kRtu8N2, When::AfterABacklog, read, readRight},
        {"9600 RTU write", kBaud9600, kRtu8N2, When::AtOnce, write, written},
        {"115200 ASCII read", kBaud115200, kAscii7N2, When::AfterABacklog, read, readRight},
        {"115200 RTU read", kBaud115200, kRtu8N2, When::AfterABacklog, read, readRight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.when == When::AtOnce ? " at once" : " after a backlog"));
        drive.image().write(0x0400, 0);
        startStream(c.baudCode, c.protocol);
        if (c.when == When::AfterABacklog)
            clock.sleepMs(300);
        ASSERT_TRUE(drive.scope().streaming());
        EXPECT_TRUE(c.exchange()) << err();
        EXPECT_TRUE(c.done());
        EXPECT_FALSE(drive.scope().streaming());
        EXPECT_EQ(stopsSent(), 1);
        // The drive is back at the link's settings, and so is the link.
        EXPECT_TRUE(read()) << err();
        EXPECT_TRUE(readRight());
    }
}

// Bytes that keep coming but are not the stream's frames (frames whose checksums fail, or no sync
// bytes where frames would begin) get no write: each request fails unsent with one text, within
// two reply waits and the look for frames, and is answered again once the line falls quiet.
TEST_F(StrayStream, DataThatIsNotItsFramesGetsNoWriteAndFailsEachRequestUnsent)
{
    const std::string quiet = "\nComm line does not fall quiet ! Data keeps arriving unasked.";
    constexpr std::int64_t kLookForFrames = 8 * 16 + 16;
    struct Case {
        int baudCode, protocol;
        ScopeFault fault;
        std::int64_t replyWait;
        std::string text;
    } cases[] = {
        {kBaud9600, kAscii7N2, ScopeFault::BadChecksum, 4 * 120, "#CErr211 .0023" + quiet},
        {kBaud9600, kRtu8N2, ScopeFault::LostSync, 4 * 120, "#CErr212 .0023" + quiet},
        {kBaud115200, kAscii7N2, ScopeFault::BadChecksum, 4 * 16, "#CErr211 .0023" + quiet},
        {kBaud115200, kRtu8N2, ScopeFault::BadChecksum, 4 * 16, "#CErr212 .0023" + quiet},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.baudCode) + "/" + std::to_string(c.protocol));
        drive.image().write(0x0031, 0x5A5A);
        drive.scope().injectFault(c.fault, -1);
        startStream(c.baudCode, c.protocol);
        std::uint16_t w = 0;
        comm.ReadRegs(1, 0x0031, &w, 1);  // sent before anything was known of the line
        clock.sleepMs(1);
        drive.waitIdle(1000);
        drive.clearReceived();
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            if (i >= 3)
                clock.sleepMs(int(c.replyWait) + 100);  // a caller that asks now and then
            const std::int64_t t0 = clock.nowMs();
            EXPECT_FALSE(comm.ReadRegs(1, 0x0031, &w, 1));
            EXPECT_LE(clock.nowMs() - t0, 2 * c.replyWait + kLookForFrames);
            EXPECT_EQ(err(), c.text);
        }
        if (c.protocol == kRtu8N2) {
            // The several-register write's dumps show that nothing was exchanged.
            const std::uint16_t v[] = {1};
            EXPECT_FALSE(comm.WriteRegs(1, 0x0031, v, 1));
            EXPECT_EQ(err(), "#CErr314 .0023" + quiet + "\nCMD : \nIN  : \n");
        }
        clock.sleepMs(50);
        drive.waitIdle(1000);
        EXPECT_TRUE(drive.received().empty()) << drive.received().size() << " bytes sent into the line";
        EXPECT_TRUE(drive.scope().streaming());
        drive.scope().stop();
        drive.scope().injectFault(c.fault, 0);
        drive.setLink(1, c.baudCode, c.protocol);
        w = 0;
        EXPECT_TRUE(comm.ReadRegs(1, 0x0031, &w, 1)) << err();
        EXPECT_EQ(w, 0x5A5A);
    }
}

// A drive that streams but hears nothing (an outage that loses what is sent) gets the stop a few
// times per request at most, the request fails unsent, and once the drive hears again the next
// request stops the stream and is answered.
TEST_F(StrayStream, ADriveThatLosesTheStopGetsItAFewTimesAndThenAgainLater)
{
    drive.image().write(0x0031, 0x5A5A);
    startStream(kBaud9600, kAscii7N2);
    drive.setDeaf(true);
    clock.sleepMs(300);
    std::uint16_t w = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(comm.ReadRegs(1, 0x0031, &w, 1));
        EXPECT_EQ(err(), "#CErr211 .0023\nComm line does not fall quiet ! Data keeps arriving unasked.");
        EXPECT_EQ(stopsSent(), 3);
        drive.clearReceived();
    }
    ASSERT_TRUE(drive.scope().streaming());
    drive.setDeaf(false);
    EXPECT_TRUE(comm.ReadRegs(1, 0x0031, &w, 1)) << err();
    EXPECT_EQ(w, 0x5A5A);
    EXPECT_FALSE(drive.scope().streaming());
    EXPECT_EQ(stopsSent(), 1);
}

// Two drives on one line at the stream's own settings (115200 baud, RTU), the simulated one at
// station 1 and another at station 2. The frames of a stream name no station: the stop goes only to
// the station this link's scope started streaming at this port and whose stop was not confirmed,
// whichever station the request that finds the stream is for. A stream this link did not start
// there gets no write at all, and the request says why.
TEST_F(StrayStream, TheStopGoesOnlyToTheStationAndPortThatStreamed)
{
    const std::string notOurs =
        "#CErr212 .0023\nA drive on the line is streaming scope data that this program did not start: nothing is "
        "sent until it stops.";
    drive.image().write(0x0031, 0x5A5A);
    std::uint16_t w = 0;

    // The scope ran on station 1 and its stop was lost in a silence; the user then picked station 2.
    startStream(kBaud115200, kRtu8N2);
    drive.setDeaf(true);
    EXPECT_FALSE(comm.StopScopeStream(1));
    drive.setDeaf(false);
    drive.clearReceived();
    comm.ReadRegs(2, 0x0031, &w, 1);  // nobody answers at station 2 here
    EXPECT_FALSE(drive.scope().streaming()) << "station 1 goes on streaming";
    EXPECT_EQ(stopsSent(1), 1);
    EXPECT_EQ(stopsSent(2), 0) << "station 2 was sent the scope's stop";
    EXPECT_TRUE(comm.ReadRegs(1, 0x0031, &w, 1)) << err();

    // The stop was confirmed: a stream that comes later is none of this link's.
    drive.scope().start(kSelect);
    clock.sleepMs(50);
    drive.clearReceived();
    for (std::uint8_t station : {1, 2}) {
        EXPECT_FALSE(comm.ReadRegs(station, 0x0031, &w, 1));
        EXPECT_EQ(err(), notOurs);
    }
    // The scope's close ends only a stream of its own.
    clock.sleepMs(100);
    drive.waitIdle(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(comm.EndStrayStream());
    EXPECT_TRUE(drive.scope().streaming());
    drive.waitIdle(1000);
    EXPECT_TRUE(drive.received().empty()) << drive.received().size() << " bytes sent into the stream";
    drive.scope().stop();
    clock.sleepMs(50);
    EXPECT_TRUE(comm.ReadRegs(1, 0x0031, &w, 1)) << err();

    // A stream this link started at another port: the same line reached as Com2 gets nothing either.
    startStream(kBaud115200, kRtu8N2);
    drive.setDeaf(true);
    EXPECT_FALSE(comm.StopScopeStream(1));
    drive.setDeaf(false);
    comm.ClosePort();
    SetComDevice(2, QString::fromStdString(drive.devicePath()));
    ASSERT_TRUE(comm.OpenPort(1, kBaud115200, kRtu8N2)) << err();
    clock.sleepMs(50);
    drive.waitIdle(1000);
    drive.clearReceived();
    EXPECT_FALSE(comm.ReadRegs(1, 0x0031, &w, 1));
    EXPECT_EQ(err(), notOurs);
    EXPECT_TRUE(drive.scope().streaming());
    drive.waitIdle(1000);
    EXPECT_TRUE(drive.received().empty()) << drive.received().size() << " bytes sent into the stream";
    // Back at the port it streamed from, the stop goes out again.
    comm.ClosePort();
    ASSERT_TRUE(comm.OpenPort(0, kBaud115200, kRtu8N2)) << err();
    clock.sleepMs(50);
    EXPECT_TRUE(comm.ReadRegs(1, 0x0031, &w, 1)) << err();
    EXPECT_FALSE(drive.scope().streaming());
}

// A drive at the stream's own line settings may answer a request between its frames, the stream
// going on: that answer is no sign that the stream stopped, so the next request still stops it.
TEST_F(StrayStream, AnAnswerAmidItsOwnStreamLeavesTheStreamTheLinksToStop)
{
    drive.setPacing(true);
    std::uint16_t w = 0;
    int amid = 0;
    for (int i = 0; i < 8 && amid < 2; ++i) {
        startStream(kBaud115200, kRtu8N2);
        EXPECT_TRUE(comm.ReadRegs(1, 0x0031, &w, 1)) << err();
        if (!drive.scope().streaming())
            continue;  // stopped before the request: not the case looked for
        ++amid;
        drive.waitIdle(1000);
        drive.clearReceived();
        EXPECT_TRUE(comm.ReadRegs(1, 0x0031, &w, 1)) << err();
        EXPECT_FALSE(drive.scope().streaming());
        EXPECT_GE(stopsSent(1), 1);
    }
    EXPECT_GT(amid, 0) << "the drive never answered amid its stream";
    drive.setPacing(false);
}

// The scope's own stop: once when the drive takes it, a few times at most when the drive goes on
// streaming, and the link then says so.
TEST_F(StrayStream, TheScopesStopIsSentAgainWhileFramesStillCome)
{
    for (bool deaf : {false, true}) {
        SCOPED_TRACE(deaf ? "deaf" : "hears");
        drive.setDeaf(false);
        startStream(kBaud9600, kAscii7N2);
        comm.ClosePort();
        ASSERT_TRUE(comm.OpenPort(0, 6, 6)) << err();
        clock.sleepMs(100);
        drive.setDeaf(deaf);
        EXPECT_EQ(comm.StopScopeStream(1), !deaf);
        EXPECT_EQ(drive.scope().streaming(), deaf);
        EXPECT_EQ(stopsSent(), deaf ? 3 : 1);
    }
    drive.setDeaf(false);
    drive.clearReceived();
    // The link at the user's settings ends it before its next request.
    comm.ClosePort();
    ASSERT_TRUE(comm.OpenPort(0, kBaud9600, kAscii7N2)) << err();
    clock.sleepMs(100);
    // The pseudo-terminal hands the frames over a moment after they were written.
    drive.waitIdle(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(comm.EndStrayStream());
    EXPECT_FALSE(drive.scope().streaming());
    EXPECT_EQ(stopsSent(), 1);
    // Nothing unasked on the line: nothing is sent.
    drive.clearReceived();
    EXPECT_TRUE(comm.EndStrayStream());
    EXPECT_EQ(drive.received().size(), 0u);
}

// Inside a run bound to its drive, the scope's select word sent again and its stop go only into
// that drive's stream while its bytes come: once they stop (another drive took the line) neither
// goes out, and both do again once the frames are back.
TEST_F(StrayStream, TheScopesWritesWithoutAnAnswerGoOnlyIntoItsDrivesStreamInSight)
{
    connect(kBaud9600, kAscii7N2);
    const DriveIdentity first = identified();
    streamFor(first);
    const ExchangesFor bound(first);
    std::uint8_t block[2 * 130];
    // Read as the scope reads: block after block, each waiting for the drive's next frame.
    const auto readBlocks = [&] {
        for (int i = 0; i < 6; ++i)
            ASSERT_TRUE(comm.ReadScopeStream(block, 0)) << err();
    };
    readBlocks();
    EXPECT_TRUE(comm.WriteRegNoReply(1, ScopeStream::kSelectRegister, kSelect)) << err();
    // The frames the drive sent before the cable moved, read late, are no sign of it.
    clock.sleepMs(100);
    drive.waitIdle(1000);
    anotherTakesTheLine();
    EXPECT_TRUE(comm.ReadScopeStream(block, 0)) << err();
    drive.clearReceived();
    EXPECT_FALSE(comm.WriteRegNoReply(1, ScopeStream::kSelectRegister, kSelect));
    EXPECT_FALSE(comm.LastOperationSent());
    EXPECT_FALSE(comm.StopScopeStream(1));
    EXPECT_EQ(drive.received().size(), 0u) << "the other drive got the scope's writes";

    firstBackStreaming(std::uint16_t(first.firmware));
    readBlocks();
    EXPECT_TRUE(comm.WriteRegNoReply(1, ScopeStream::kSelectRegister, kSelect)) << err();
    EXPECT_TRUE(comm.StopScopeStream(1));
    EXPECT_FALSE(drive.scope().streaming());
}

// A stop lost on the line, then another drive on the line answering whole, and a run of that
// drive's own started and stopped: neither says anything of the drive that streams. That drive
// back, still streaming, is this link's own stream, stopped before the next exchange, not a
// stranger's that locks the link out.
TEST_F(StrayStream, OnlyTheDriveThatStreamedConfirmsItsStop)
{
    connect(kBaud9600, kAscii7N2);
    const DriveIdentity first = identified();
    streamFor(first);
    drive.setDeaf(true);
    EXPECT_FALSE(comm.StopScopeStream(1));
    drive.setDeaf(false);
    anotherTakesTheLine();
    comm.ClosePort();
    ASSERT_TRUE(comm.OpenPort(0, kBaud9600, kAscii7N2)) << err();
    const DriveIdentity other = identified();
    EXPECT_EQ(other.firmware, 1022);
    std::uint16_t w = 0;
    EXPECT_TRUE(comm.ReadRegs(1, 0x0031, &w, 1)) << err();

    streamFor(other);
    {
        const ExchangesFor bound(other);
        std::uint8_t block[2 * 130];
        ASSERT_TRUE(comm.ReadScopeStream(block, 0)) << err();
        EXPECT_TRUE(comm.StopScopeStream(1));
    }
    EXPECT_FALSE(drive.scope().streaming());
    comm.ClosePort();
    ASSERT_TRUE(comm.OpenPort(0, kBaud9600, kAscii7N2)) << err();
    EXPECT_EQ(identified(), other);

    firstBackStreaming(std::uint16_t(first.firmware));
    clock.sleepMs(300);
    EXPECT_TRUE(comm.ReadRegs(1, 0x0031, &w, 1)) << err();
    EXPECT_FALSE(drive.scope().streaming());
}

// The stop owed to one drive, sent while that drive's exchanges are meant, goes into no stream
// but one this link started in that drive: another drive's stream of this link's own gets nothing
// from it, and is stopped as this link's own otherwise.
TEST_F(StrayStream, AStopOwedToOneDriveGoesIntoNoOtherDrivesStream)
{
    connect(kBaud9600, kAscii7N2);
    const DriveIdentity first = identified();
    drive.image().write(0x0000, 1022);
    const DriveIdentity other = identified();
    streamFor(other);
    drive.setDeaf(true);
    EXPECT_FALSE(comm.StopScopeStream(1));
    drive.setDeaf(false);
    comm.ClosePort();
    ASSERT_TRUE(comm.OpenPort(0, kBaud9600, kAscii7N2)) << err();
    // The frames waiting at the port, handed over a moment after the drive wrote them.
    const auto framesWait = [&] {
        clock.sleepMs(100);
        drive.waitIdle(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    framesWait();
    drive.clearReceived();
    {
        const ExchangesFor bound(first);
        EXPECT_FALSE(comm.EndStrayStream());
    }
    EXPECT_EQ(stopsSent(), 0) << "the other drive's stream got the first drive's stop";
    EXPECT_TRUE(drive.scope().streaming());
    framesWait();
    {
        const ExchangesFor bound(other);
        EXPECT_TRUE(comm.EndStrayStream()) << err();
    }
    EXPECT_FALSE(drive.scope().streaming());
    EXPECT_EQ(stopsSent(), 1);
}

} // namespace
