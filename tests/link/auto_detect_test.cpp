#include <functional>
#include <thread>

#include "link_fixture.h"

namespace {

// Time of one unanswered combination: three read calls at the baud code's total constant (the
// 15 ms ones raised to 16) and the 50 ms pause.
std::int64_t silentCombination(int baudCode)
{
    const std::int64_t totals[] = {150, 120, 50, 50, 16, 16};
    return 3 * totals[baudCode] + 50;
}

std::int64_t silentUpTo(int protocol, int baudCode)
{
    std::int64_t t = 0;
    for (int p = 0; p <= protocol; ++p)
        for (int b = 0; b < 6 && (p < protocol || b < baudCode); ++b)
            t += silentCombination(b);
    return t;
}

struct ScanFixture : LinkFixture {
    int station = -1, baud = -1, protocol = -1;
    void SetUp() override
    {
        LinkFixture::SetUp();
        bStopAutoDetect = false;
    }
    bool scan() { return comm.AutoDetect(0, station, baud, protocol); }
};

} // namespace

// The fixture's clock, with an action at the scan's n-th pause (the pause after its n-th
// unanswered combination), run on the scan's own thread so that it lands at a known point.
class ActAtPause final : public torvel::Clock {
public:
    ActAtPause(torvel::Clock& inner, int pause, std::function<void()> act)
        : inner_(inner), left_(pause), act_(std::move(act))
    {
    }
    std::int64_t nowMs() override { return inner_.nowMs(); }
    int waitReadable(int fd, int timeoutMs) override { return inner_.waitReadable(fd, timeoutMs); }
    void noteSent(std::size_t n) override { inner_.noteSent(n); }
    void noteConsumed(std::size_t n) override { inner_.noteConsumed(n); }
    void sleepMs(int ms) override
    {
        if (ms == 50 && --left_ == 0)
            act_();
        inner_.sleepMs(ms);
    }

private:
    torvel::Clock& inner_;
    int left_;
    std::function<void()> act_;
};

TEST_F(ScanFixture, FirstAnsweringCombinationWins)
{
    struct Case {
        int station, baudCode, protocolCode;  // the drive's
        int foundBaud, foundProtocol;
    } cases[] = {
        {5, 1, 0, 1, 0},
        {5, 2, 6, 2, 6},  // RTU at 19200, after the ASCII codes that look alike on the line
        {9, 1, 3, 1, 0},  // 8N2 looks like 7N2 on a pseudo-terminal
        {3, 6, 8, 5, 8},  // code 6 has the rate of code 5
        {1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.baudCode) + "/" + std::to_string(c.protocolCode));
        drive.setLink(c.station, c.baudCode, c.protocolCode);
        const std::int64_t t0 = clock.nowMs();
        ASSERT_TRUE(scan()) << err();
        EXPECT_EQ(station, c.station);
        EXPECT_EQ(baud, c.foundBaud);
        EXPECT_EQ(protocol, c.foundProtocol);
        EXPECT_FALSE(comm.IsOpen());
        EXPECT_EQ(comm.ReadTries(), 3);
        EXPECT_EQ(clock.nowMs() - t0, silentUpTo(c.foundProtocol, c.foundBaud));
    }
}

TEST_F(ScanFixture, NothingFoundAfterEveryCombination)
{
    drive.setLink(1, 7, 0);  // 230400 is never tried
    const std::int64_t t0 = clock.nowMs();
    EXPECT_FALSE(scan());
    EXPECT_EQ(clock.nowMs() - t0, silentUpTo(9, 0));
    EXPECT_EQ(code(), ".0007");
    EXPECT_EQ(err(), "#CErr102 .0007\nAuto Detection Baud/Protocol Failed !\n\n#CErr212 .0007\nComm port no response !");
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(comm.ReadTries(), 2);
    EXPECT_EQ(drive.requestsSeen(), 0u);
}

TEST_F(ScanFixture, StopEndsTheScanWithThePortOpen)
{
    drive.setLink(1, 7, 0);
    ActAtPause stopping(clock, 4, [] { bStopAutoDetect = true; });
    CTorvel_COMM link(stopping);
    const std::int64_t t0 = clock.nowMs();
    EXPECT_FALSE(link.AutoDetect(0, station, baud, protocol));
    EXPECT_EQ(err(), "Stop Auto Detect");
    EXPECT_TRUE(link.IsOpen());
    // The flag is read before each combination: the fifth one is not tried.
    EXPECT_EQ(clock.nowMs() - t0, silentUpTo(0, 4));
    link.ClosePort();

    // Set before the scan, it stops the scan before any request.
    drive.clearReceived();
    EXPECT_FALSE(scan());
    EXPECT_EQ(err(), "Stop Auto Detect");
    EXPECT_TRUE(drive.received().empty());
}

TEST_F(ScanFixture, RefusedLineSetupsReopenThePortThenGiveUp)
{
    drive.setLink(1, 7, 0);
    // The cable is pulled after the first combination and the port name then leads nowhere.
    ActAtPause unplugging(clock, 1, [this, next = std::string("/nonexistent/ttyX")] {
        SetComDevice(1, QString::fromStdString(next));
        drive.unplug();
    });
    CTorvel_COMM link(unplugging);
    EXPECT_FALSE(link.AutoDetect(0, station, baud, protocol));
    EXPECT_EQ(code(), ".0052");
    EXPECT_EQ(err(), "#CErr102 .0052\nAuto Detection Baud/Protocol Failed !\n\nDCB Error !");
    EXPECT_FALSE(link.IsOpen());
}

TEST_F(ScanFixture, ReopenedPortKeepsTheScansReadTries)
{
    drive.setLink(1, 7, 0);
    torvel::sim::SimDrive other;
    other.setLink(1, 7, 0);
    ASSERT_TRUE(other.start());
    // The cable is pulled after the first combination and the port name then leads to another
    // drive, which opens.
    ActAtPause unplugging(clock, 1, [this, next = std::string(other.devicePath())] {
        SetComDevice(1, QString::fromStdString(next));
        drive.unplug();
    });
    CTorvel_COMM link(unplugging);
    EXPECT_FALSE(link.AutoDetect(0, station, baud, protocol));
    EXPECT_EQ(code(), ".0007");  // not ".0052": the scan went on through the reopened port
    EXPECT_EQ(link.ReadTries(), 2);
}

TEST_F(ScanFixture, OpenFailuresEndTheScan)
{
    drive.setLink(1, 1, 0);
    ASSERT_TRUE(comm.OpenPort(0, 1, 0));
    EXPECT_FALSE(scan());
    // The open that failed carries the code its predecessor left.
    EXPECT_EQ(err(), "#CErr102 .0000\nAuto Detection Baud/Protocol Failed !\n\n\n#CErr100 .0000\nCom port already opened !");
    EXPECT_FALSE(comm.IsOpen());

    SetComDevice(1, "/nonexistent/ttyX");
    EXPECT_FALSE(scan());
    EXPECT_EQ(err(), "#CErr102 .0000\nAuto Detection Baud/Protocol Failed !\n\n\n#CErr100 .0000\n"
                     "Com port open Failed !\n\nPlease check Comm Port or re-plug comm prot!");
}

TEST_F(ScanFixture, AdapterEchoIsNotTakenForTheDrive)
{
    // The adapter hands every request back at every combination; only the drive's settings answer.
    drive.setAdapterEcho(true);
    for (auto [driveStation, driveBaud] : {std::pair{5, 1}, std::pair{12, 3}}) {
        SCOPED_TRACE(driveStation);
        drive.setLink(driveStation, driveBaud, 0);
        ASSERT_TRUE(scan()) << err();
        EXPECT_EQ(station, driveStation);
        EXPECT_EQ(baud, driveBaud);
        EXPECT_EQ(protocol, 0);
        EXPECT_FALSE(comm.IsOpen());
    }
}
