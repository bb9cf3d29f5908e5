/*
 * Drives SerialPort against a pseudo-terminal whose far end is a PtyPeer run on a ManualClock, so
 * every elapsed time checked below is an exact count of clock milliseconds. The fixture starts the
 * peer, opens the port on the peer's device path and sets 9600 baud, 8 data bits, no parity and 1
 * stop bit on both ends. ask then writes one byte, which makes the ScriptPeer send its script, and
 * reads up to n bytes back. Of the five timeout values, the first, third and fifth read back below
 * as readInterval, readTotalConstant and writeTotalConstant.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <filesystem>
#include <fstream>
#include <termios.h>
#include <unistd.h>

#include "manual_clock.h"
#include "pty_peer.h"
#include "serial_port.h"

using namespace torvel;
using namespace torvel::sim;

namespace {

// Answers any input with a fixed list of chunks, each after its own delay.
class ScriptPeer final : public PtyPeer {
public:
    using PtyPeer::PtyPeer;
    ~ScriptPeer() override { stop(); }
    struct Step {
        std::vector<std::uint8_t> bytes;
        int delayMs;
    };
    std::vector<Step> script;

protected:
    void onInput(const std::uint8_t*, std::size_t) override
    {
        // Any input, whatever its bytes, sends the whole script again, and each step's delay
        // counts from the step before: in the trickle test, e lands at 1 + 4 × 15 = 61 ms.
        for (auto& s : script)
            sendAfter(s.bytes, s.delayMs);
    }
};

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct Fixture : ::testing::Test {
    ManualClock clock;
    ScriptPeer peer{clock};
    SerialPort port{clock};

    void SetUp() override
    {
        clock.attach(&peer);
        ASSERT_TRUE(peer.start());
        peer.setLine(9600, 8, 'N', 1);
        ASSERT_TRUE(port.open(peer.devicePath())) << port.lastErrorText();
        ASSERT_TRUE(port.configure({9600, 8, 'N', 1}));
    }

    std::string ask(std::size_t n)
    {
        EXPECT_EQ(port.write("?", 1), 1);
        std::string got(n, '\0');
        ssize_t r = port.read(got.data(), n);
        EXPECT_GE(r, 0);
        // A failed read leaves r at -1, so the string is cut to empty rather than resized to a
        // huge size_t.
        got.resize(r < 0 ? 0 : std::size_t(r));
        return got;
    }
};

} // namespace

TEST(SerialPortBasics, FailuresCarryTheSystemError)
{
    SerialPort port;
    EXPECT_FALSE(port.open("/nonexistent/tty"));
    EXPECT_EQ(port.lastErrno(), ENOENT);

    auto file = std::filesystem::temp_directory_path() / "torvel_not_a_tty";
    std::ofstream(file) << "x";
    EXPECT_FALSE(port.open(file.string()));
    // A regular file opens as a file but is not a terminal, so open fails with ENOTTY.
    EXPECT_EQ(port.lastErrno(), ENOTTY);
    std::filesystem::remove(file);

    // A closed port touches no descriptor and says so.
    char c;
    EXPECT_EQ(port.fd(), -1);
    EXPECT_EQ(port.read(&c, 1), -1);
    EXPECT_EQ(port.lastErrno(), EBADF);
    EXPECT_EQ(port.write(&c, 1), -1);
    EXPECT_FALSE(port.purge(true, true));
    EXPECT_FALSE(port.configure({}));
    EXPECT_FALSE(port.checkError());
    EXPECT_EQ(port.lastErrno(), EBADF);
}

TEST_F(Fixture, PortHasOneOwnerAndIsFreeAfterClose)
{
    SerialPort second;
    EXPECT_FALSE(second.open(peer.devicePath()));
    // While the fixture's port holds the device, a second open fails with EBUSY, and after close
    // the same path opens.
    EXPECT_EQ(second.lastErrno(), EBUSY);
    port.close();
    EXPECT_EQ(port.fd(), -1);
    EXPECT_TRUE(second.open(peer.devicePath())) << second.lastErrorText();
}

// A pseudo-terminal has no low-latency setting: the request is refused, and the port opens and
// works all the same, with no error left behind.
TEST_F(Fixture, OpensWhereTheDriverHasNoLowLatencySetting)
{
    port.close();
    ASSERT_TRUE(port.open(peer.devicePath())) << port.lastErrorText();
    // The refused low-latency request leaves no errno behind; TIOCGSERIAL failing on the
    // descriptor shows there is no such setting.
    EXPECT_EQ(port.lastErrno(), 0);
    serial_struct s{};
    EXPECT_NE(::ioctl(port.fd(), TIOCGSERIAL, &s), 0);
    ASSERT_TRUE(port.configure({9600, 8, 'N', 1}));
    port.setTimeouts({20, 0, 200, 0, 800});
    peer.script = {{bytes("ok"), 1}};
    EXPECT_EQ(ask(2), "ok");
}

TEST_F(Fixture, CharacterFormatIsVisibleOnTheOtherSide)
{
    struct Case {
        LineSettings line;
        SeenLine seen;
    } cases[] = {
        {{4800, 7, 'N', 2}, {4800, 2, false}},
        {{19200, 7, 'E', 1}, {19200, 1, false}},
        {{38400, 8, 'O', 1}, {38400, 1, true}},
        {{115200, 8, 'N', 2}, {115200, 2, false}},
        {{230400, 8, 'E', 1}, {230400, 1, false}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(port.configure(c.line));
        // Even parity and no parity both read back as oddParity false on the peer, so only the 'O'
        // case sets it.
        SeenLine s = peer.seenLine();
        EXPECT_EQ(s.baud, c.seen.baud);
        EXPECT_EQ(s.stopBits, c.seen.stopBits);
        EXPECT_EQ(s.oddParity, c.seen.oddParity);
    }
    // 12345 is no speed the port accepts, so configure fails with EINVAL.
    EXPECT_FALSE(port.configure({12345, 8, 'N', 1}));
    EXPECT_EQ(port.lastErrno(), EINVAL);

    // The speed changes on the open descriptor; the character format stays.
    ASSERT_TRUE(port.configure({9600, 8, 'O', 2}));
    int fd = port.fd();
    ASSERT_TRUE(port.setBaud(115200));
    EXPECT_EQ(port.fd(), fd);
    SeenLine s = peer.seenLine();
    EXPECT_EQ(s.baud, 115200);
    EXPECT_TRUE(s.oddParity);
    EXPECT_EQ(s.stopBits, 2);
}

TEST_F(Fixture, ShortTimeoutsAreRaisedToThePlatformMinimum)
{
    // 13 and 6 ms are both under 16 and are raised to it, while 800 stays; with kNoWait the zero
    // total constant is left at zero.
    port.setTimeouts({13, 0, 6, 0, 800});
    EXPECT_EQ(port.timeouts().readInterval, 16u);
    EXPECT_EQ(port.timeouts().readTotalConstant, 16u);
    EXPECT_EQ(port.timeouts().writeTotalConstant, 800u);
    port.setTimeouts({SerialTimeouts::kNoWait, 0, 0, 0, 0});
    EXPECT_EQ(port.timeouts().readInterval, SerialTimeouts::kNoWait);
    EXPECT_EQ(port.timeouts().readTotalConstant, 0u);
}

TEST_F(Fixture, ReadReturnsAsSoonAsAllBytesArrived)
{
    port.setTimeouts({13, 0, 120, 0, 800});
    peer.script = {{bytes("hello"), 5}};
    std::int64_t t0 = clock.nowMs();
    EXPECT_EQ(ask(5), "hello");
    EXPECT_LT(clock.nowMs() - t0, 120);
}

TEST_F(Fixture, SilenceEndsAtTheTotalConstant)
{
    port.setTimeouts({13, 0, 120, 0, 800});
    std::int64_t t0 = clock.nowMs();
    EXPECT_EQ(ask(5), "");
    // The script is empty, so nothing arrives and the read lasts exactly the 120 ms total.
    EXPECT_EQ(clock.nowMs() - t0, 120);
}

TEST_F(Fixture, GapBetweenBytesDecidesWhetherASplitReplyArrivesWhole)
{
    port.setTimeouts({13, 0, 500, 0, 800});
    // abc lands at 1 ms and de at 11 ms, since delays add up; that 10 ms gap is under 16, so one
    // read takes all five bytes.
    peer.script = {{bytes("abc"), 1}, {bytes("de"), 10}};  // 10 ms gap: under the 16 ms minimum
    EXPECT_EQ(ask(5), "abcde");

    peer.script = {{bytes("abc"), 1}, {bytes("de"), 40}};
    std::int64_t t0 = clock.nowMs();
    EXPECT_EQ(ask(5), "abc");
    // With de due at 41 ms, 16 ms of silence after abc at 1 ms ends the read at 17 ms.
    EXPECT_EQ(clock.nowMs() - t0, 1 + 16);  // ended by the gap, not by the 500 ms total
}

TEST_F(Fixture, TotalConstantBoundsASlowTrickle)
{
    port.setTimeouts({13, 0, 50, 0, 800});
    peer.script = {{bytes("a"), 1}, {bytes("b"), 15}, {bytes("c"), 15}, {bytes("d"), 15}, {bytes("e"), 15}};
    std::int64_t t0 = clock.nowMs();
    // Bytes land at 1, 16, 31 and 46 ms, 15 ms apart, so only the 50 ms total ends the read,
    // before e.
    EXPECT_EQ(ask(5), "abcd");  // every gap is under the interval; e would land at 61 ms
    EXPECT_EQ(clock.nowMs() - t0, 50);
}

TEST_F(Fixture, NoWaitReturnsWhatIsThere)
{
    port.setTimeouts({SerialTimeouts::kNoWait, 0, 0, 0, 0});
    char buf[4];
    std::int64_t t0 = clock.nowMs();
    EXPECT_EQ(port.read(buf, sizeof buf), 0);
    EXPECT_EQ(clock.nowMs(), t0);
}

TEST_F(Fixture, PurgeDropsUnreadInput)
{
    port.setTimeouts({13, 0, 50, 0, 800});
    peer.script = {{bytes("stale"), 0}};
    ASSERT_EQ(port.write("?", 1), 1);
    // The peer answers at once, but arrival is waited for in real time until all five bytes are
    // queued.
    while (port.inputQueue() < 5)
        usleep(100);
    EXPECT_TRUE(port.purge(true, true));
    EXPECT_EQ(port.inputQueue(), 0);
    EXPECT_EQ(peer.received(), bytes("?"));
}

TEST_F(Fixture, HangUpIsAFailureNotSilence)
{
    port.setTimeouts({13, 0, 50, 0, 800});
    peer.unplug();
    char buf[4];
    // After the peer hangs up, a read fails with -1 rather than returning 0 bytes, and checkError
    // reports false.
    EXPECT_EQ(port.read(buf, sizeof buf), -1);
    EXPECT_FALSE(port.checkError());
}

// Tests run side by side, each with pseudo-terminals of its own: once the cable is pulled, the
// port's name leads nowhere for as long as its peer lives, also after the program has let go of
// its end, and a pseudo-terminal made since never gets that name.
TEST_F(Fixture, AnUnpluggedPortsNameIsNobodyElsesWhileItsPeerLives)
{
    const std::string lost = peer.devicePath();
    peer.unplug();
    port.close();
    ScriptPeer next;
    ASSERT_TRUE(next.start());
    EXPECT_NE(next.devicePath(), lost);
    SerialPort again;
    EXPECT_FALSE(again.open(lost));
    EXPECT_EQ(again.lastErrno(), ENOENT);
}

TEST_F(Fixture, ModemLinesAreToleratedOnAPseudoTerminal)
{
    EXPECT_TRUE(port.setDtr(false));
    EXPECT_TRUE(port.setRts(false));
    int bits = -1;
    EXPECT_TRUE(port.modemStatus(bits));
    EXPECT_TRUE(port.checkError());
}

TEST(ComPortNames, MappedPathWinsOtherwiseNaturalOrderByKind)
{
    auto dir = std::filesystem::temp_directory_path() / ("torvel_dev_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // ttyS, ttySx and null have no number after a known prefix and are left out of the list below.
    for (const char* n : {"ttyS10", "ttyS2", "ttyS0", "ttyACM1", "ttyUSB0", "ttyS", "ttySx", "null"})
        std::ofstream(dir / n) << "";
    std::string d = dir.string();
    // ttyUSB comes first, then ttyACM, then ttyS, each in numeric order, so ttyS2 sorts before
    // ttyS10.
    std::vector<std::string> want = {d + "/ttyUSB0", d + "/ttyACM1", d + "/ttyS0", d + "/ttyS2", d + "/ttyS10"};
    EXPECT_EQ(serialDevices(d), want);
    // comDevice counts from 1 in that list: 1 gives ttyUSB0 and 4 gives ttyS2, while 6 (past the
    // five found) and 0 give an empty string; a non-empty mapped path is returned as given.
    EXPECT_EQ(comDevice(1, "", d), d + "/ttyUSB0");
    EXPECT_EQ(comDevice(4, "", d), d + "/ttyS2");
    EXPECT_EQ(comDevice(6, "", d), "");
    EXPECT_EQ(comDevice(0, "", d), "");
    EXPECT_EQ(comDevice(2, "/dev/pts/7", d), "/dev/pts/7");
    std::filesystem::remove_all(dir);
}
