/*
 * Tests TComm, a serial port component, against a simulated keypad loader on a pseudo-terminal
 * that runs on a manual clock. The fixture attaches the loader to the clock and starts it. It then
 * builds a TComm on that clock and sets baud rate, stop bits and device before any open, so the
 * settings of the opened line can be checked from the loader's side. Every message TComm would
 * show is collected in a list, so tests can compare them in order.
 */
#include "t_comm.h"

#include <QSignalSpy>
#include <termios.h>

#include "flash_fixture.h"
#include "keypad_protocol.h"

using namespace torvel;
using namespace torvel::keypad;
using namespace torvel::keypad::test;

namespace {

struct CommOnPty : ::testing::Test {
    sim::ManualClock clock;
    sim::KeypadLoaderPeer loader{clock};
    std::unique_ptr<TComm> comm;
    QStringList shown;

    void SetUp() override
    {
        clock.attach(&loader);
        ASSERT_TRUE(loader.start());
        comm = std::make_unique<TComm>(clock);
        comm->setMessageSink([this](const QString& t) { shown << t; });
        comm->SetBaudRate(38400);
        comm->SetStopBits(TStopBits::SB2);
        comm->SetCommDevice(loader.devicePath());
    }

    // Asks the loader for its identity and waits for the nine bytes to be pending.
    void askIdentity()
    {
        ASSERT_TRUE(comm->OutputByte(requestFrame(kEnableComm, {0, 0})));
        // At most 20 waits of 50 ms each, about one second, before the count must be exactly nine.
        for (int i = 0; i < 20 && comm->ReadInDataCount() < 9; ++i)
            clock.waitReadable(comm->fd(), 50);
        ASSERT_EQ(comm->ReadInDataCount(), 9);
    }
};

// The failed open leaves its system error as the first message; then each of the three refused
// calls adds one "not opened" message.
TEST(CommClosed, RefusesWithItsMessages)
{
    TComm comm;
    QStringList shown;
    comm.setMessageSink([&](const QString& t) { shown << t; });
    comm.SetCommDevice("/dev/torvel-no-such-port");
    comm.SetPortOpen(true);
    EXPECT_FALSE(comm.PortOpen());
    EXPECT_FALSE(comm.OutputByte({1, 2, 3}));
    EXPECT_FALSE(comm.OutputString("AT"));
    EXPECT_TRUE(comm.ReadInputByte().empty());
    EXPECT_EQ(shown, (QStringList{"Error opening serial port\nNo such file or directory", "COM Port is not opened yet!",
                                  "COM Port is not opened yet!", "COM Port is not opened yet!"}));
}

TEST_F(CommOnPty, OpensOnceReadsPendingInputAndPurges)
{
    comm->SetPortOpen(true);
    ASSERT_TRUE(comm->PortOpen()) << shown.join("|").toStdString();
    EXPECT_TRUE(comm->isTimerActive());
    EXPECT_TRUE(comm->GetDTRStatus());
    EXPECT_EQ(loader.seenLine().baud, 38400);
    EXPECT_EQ(loader.seenLine().stopBits, 2);

    // A second open of an open port only adds the already-opened message, and after it the timer
    // is no longer active.
    comm->SetPortOpen(true);
    EXPECT_EQ(shown, QStringList{"COM Port has been opened!"});
    EXPECT_TRUE(comm->PortOpen());
    EXPECT_FALSE(comm->isTimerActive());

    askIdentity();
    EXPECT_EQ(comm->ReadInputByte().size(), 9u);
    EXPECT_TRUE(comm->ReadInputByte().empty());  // nothing new

    askIdentity();
    // Setting the pending count to zero drops the nine bytes that were waiting.
    comm->SetInDataCount(0);
    EXPECT_EQ(comm->ReadInDataCount(), 0);

    // With an input length of 4, each ReadInputData takes four of the nine pending bytes, so two
    // calls in a row both get four.
    comm->SetInputLen(4);
    askIdentity();
    EXPECT_EQ(comm->ReadInputData().size(), 4);
    EXPECT_EQ(comm->ReadInputData().size(), 4);
}

TEST_F(CommOnPty, ReceiveDataFiresOnlyWithAThreshold)
{
    comm->SetPortOpen(true);
    QSignalSpy received(comm.get(), &TComm::OnReceiveData);
    askIdentity();
    // With no threshold set, a timer tick fires nothing; a threshold of 9 fires once for the nine
    // pending bytes, and 10 stays above them.
    comm->ProcTimer();
    EXPECT_EQ(received.count(), 0);
    comm->SetRThreshold(9);
    comm->ProcTimer();
    EXPECT_EQ(received.count(), 1);
    comm->SetRThreshold(10);
    comm->ProcTimer();
    EXPECT_EQ(received.count(), 1);
}

TEST_F(CommOnPty, UnchangedSettingLeavesThePortAlone)
{
    comm->SetPortOpen(true);
    // Someone else slows the line down; writing the same baud rate again must not undo it.
    termios t{};
    ASSERT_EQ(tcgetattr(comm->fd(), &t), 0);
    cfsetspeed(&t, B9600);
    ASSERT_EQ(tcsetattr(comm->fd(), TCSANOW, &t), 0);
    comm->SetBaudRate(38400);
    EXPECT_EQ(loader.seenLine().baud, 9600);
    comm->SetBaudRate(19200);
    EXPECT_EQ(loader.seenLine().baud, 19200);
}

TEST_F(CommOnPty, FailedWriteIsReportedAndTheComponentReleasesThePort)
{
    comm->SetPortOpen(true);
    ASSERT_TRUE(comm->PortOpen());
    // Destroying TComm while the port is open must release the device, as another SerialPort
    // opening it shows.
    comm.reset();  // destroyed while open
    SerialPort other;
    EXPECT_TRUE(other.open(loader.devicePath())) << other.lastErrorText();
    other.close();

    comm = std::make_unique<TComm>(clock);
    comm->SetCommDevice(loader.devicePath());
    comm->SetPortOpen(true);
    // After the loader is unplugged, a 64-byte write fails and leaves a non-empty error text.
    loader.unplug();
    EXPECT_FALSE(comm->OutputByte(std::vector<std::uint8_t>(64, 0x55)));
    EXPECT_FALSE(comm->lastError().isEmpty());
}

} // namespace
