#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QStringList>

#include "diag_log.h"
#include "link_globals.h"
#include "port_lock.h"
#include "port_map.h"
#include "sim_drive.h"
#include "torvel_comm.h"

namespace {

// DriveComm on a simulated drive, on-line, as the program is once the user connected.
struct LockFixture : ::testing::Test {
    torvel::sim::SimDrive drive;
    QObject memo;  // lines logged on this thread land in `logged`
    QStringList logged;

    void SetUp() override
    {
        SetLogMemo(&memo, [this](const QString& line) { logged << line; });
        ASSERT_TRUE(drive.start());
        SetComDevice(1, QString::fromStdString(drive.devicePath()));
        nPort = 0;
        nBaud = 1;
        nProtocol = 0;
        ASSERT_TRUE(DriveComm.OpenPort(0, 1, 0));
        bOnLine = true;
        ScopeRunning = 0;
    }
    void TearDown() override
    {
        ClearLogMemo();
        for (int i = nComLockCount; i > 0; --i)
            release_mutex();
        DriveComm.ClosePort();
        SetComLockWaitMs(kComLockWaitMs);  // a test that shortened the wait leaves the next one the program's
    }
    static std::string err() { return sErrMsg.get().toStdString(); }
};

// Another thread's hold of the port lock, taken before the constructor returns and given back once
// letGoAfter's delay has passed (or at the end of the scope).
class OtherThreadHold {
public:
    explicit OtherThreadHold(int owner)
        : thread_([this, owner] {
              got_ = get_mutex(owner);
              held_ = true;
              while (!done_)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              if (got_)
                  release_mutex();
          })
    {
        while (!held_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~OtherThreadHold()
    {
        if (releaser_.joinable())
            releaser_.join();
        done_ = true;
        thread_.join();
    }
    bool got() const { return got_; }
    // Lets go after ms from a thread of its own, so that the caller can be waiting meanwhile.
    void letGoAfter(int ms)
    {
        releaser_ = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            done_ = true;
        });
    }

private:
    std::atomic<bool> got_{false}, held_{false}, done_{false};
    std::thread releaser_;
    std::thread thread_;  // last: it runs at once and uses the members above
};

} // namespace

TEST_F(LockFixture, RefusedAtOnceWhileTheScopeRunsOrOffLine)
{
    ScopeRunning = 1;
    EXPECT_FALSE(get_mutex(0x413));
    EXPECT_EQ(err(), "Scope is Running!\nCan't get com port control!");
    ScopeRunning = 0;
    bOnLine = false;
    EXPECT_FALSE(get_mutex(0x413));
    EXPECT_EQ(err(), "It's Off-Line now! Please Set it On-Line!");
    EXPECT_EQ(nComLockCount, 0);
    EXPECT_EQ(nComOwner, 0);
}

TEST_F(LockFixture, ReentryNeedsAsManyReleasesAndKeepsTheOwner)
{
    ASSERT_TRUE(get_mutex(0x203));
    ASSERT_TRUE(get_mutex(0x202));
    EXPECT_EQ(nComOwner, 0x202);
    EXPECT_EQ(nComLockCount, 2);
    release_mutex();
    EXPECT_EQ(nComOwner, 0x202);
    EXPECT_EQ(nComLockCount, 1);

    // A thread that holds nothing changes nothing by releasing.
    nComWaitResult = 0;
    std::thread([] { release_mutex(); }).join();
    EXPECT_EQ(nComOwner, 0x202);
    EXPECT_EQ(nComLockCount, 1);
    EXPECT_EQ(nComWaitResult, 0u);

    release_mutex();
    EXPECT_EQ(nComOwner, 0);
    EXPECT_EQ(nComLockCount, 0);
    EXPECT_EQ(nComWaitResult, kComReleased);
    release_mutex();
    EXPECT_EQ(nComLockCount, 0);
}

TEST_F(LockFixture, AnotherThreadWaitsThenGivesUp)
{
    EXPECT_EQ(ComLockWaitMs(), 5000);
    SetComLockWaitMs(150);
    OtherThreadHold other(0x414);
    ASSERT_TRUE(other.got());

    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(get_mutex(0x413));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(150));
    EXPECT_EQ(err(), "Can't get com port control!\n\n" + std::to_string(ETIMEDOUT) + ":" + std::strerror(ETIMEDOUT));
    EXPECT_EQ(nComWaitResult, kComWaitTimeout);
    EXPECT_EQ(ComOwnerName().toStdString(), "ParaTHd");
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].toStdString(), "Com User:ParaTHd  GetLastError()=" + std::to_string(ETIMEDOUT) + ":" +
                                           std::strerror(ETIMEDOUT) + " \nComport Object Timeout");
    EXPECT_EQ(nComLockCount, 1);

    // Once the holder lets go, the waiter gets it.
    SetComLockWaitMs(5000);
    other.letGoAfter(30);
    EXPECT_TRUE(get_mutex(0x413));
    EXPECT_EQ(nComOwner, 0x413);
    release_mutex();
}

TEST_F(LockFixture, RepairsThePortBeforeHandingItOver)
{
    DriveComm.ClosePort();
    ASSERT_TRUE(get_mutex(0x301));
    EXPECT_TRUE(DriveComm.IsOpen());
    release_mutex();
    ASSERT_EQ(logged.size(), 3);
    EXPECT_TRUE(logged[0].startsWith("#CErr315.0022:\nClearCommError failed"));
    EXPECT_EQ(logged[1], "Com is INVALID_HANDLE_VALUE or NULL");
    EXPECT_EQ(logged[2], "ClearComBuff fail!");
    logged.clear();

    // The device is gone: nothing to reopen.
    DriveComm.ClosePort();
    SetComDevice(1, "/nonexistent/ttyX");
    EXPECT_FALSE(get_mutex(0x301));
    EXPECT_EQ(err(), "Can't connect Device!");
    EXPECT_EQ(logged.size(), 4);
    EXPECT_EQ(logged.last(), "Re-init com faile in get_mutex()");
    EXPECT_EQ(nComLockCount, 0);
    EXPECT_FALSE(DriveComm.IsOpen());
    // The port is gone: the program is off-line until the user sets it on-line again.
    EXPECT_FALSE(bOnLine);
    EXPECT_EQ(err(), "Can't connect Device!");
    // No hold is left behind: another thread gets through to the same repair at once.
    bOnLine = true;
    SetComLockWaitMs(50);
    std::thread([] { EXPECT_FALSE(get_mutex(0x413)); }).join();
    EXPECT_EQ(err(), "Can't connect Device!");
}

// The settings window closes and reopens the port itself: it only waits for the holder.
TEST_F(LockFixture, TakingThePortWaitsOnlyForTheHolder)
{
    bOnLine = false;
    ScopeRunning = 1;
    DriveComm.ClosePort();
    ASSERT_TRUE(take_port_lock(0x102, 50));
    EXPECT_FALSE(DriveComm.IsOpen());  // no repair: the taker is about to set the port up itself
    EXPECT_EQ(nComOwner, 0x102);
    EXPECT_EQ(nComLockCount, 1);
    ScopeRunning = 0;

    // While it is held, another thread's take ends at its time-out and changes nothing.
    std::thread([] { EXPECT_FALSE(take_port_lock(0x414, 50)); }).join();
    EXPECT_EQ(nComWaitResult, kComWaitTimeout);
    EXPECT_EQ(nComOwner, 0x102);
    EXPECT_EQ(nComLockCount, 1);
    release_mutex();
    EXPECT_EQ(nComLockCount, 0);
    EXPECT_EQ(nComOwner, 0);
    std::thread([] {
        EXPECT_TRUE(take_port_lock(0x414, 50));
        release_mutex();
    }).join();
    EXPECT_EQ(nComLockCount, 0);
}

// A worker waits for the port while the settings window, holding it, closes it and goes off-line:
// once given back the worker is refused and the port stays closed.
TEST_F(LockFixture, AWorkerThatWaitedWhileThePortWentOffLineLeavesItClosed)
{
    ASSERT_TRUE(take_port_lock(0x102, 50));
    std::atomic<int> got{-1};
    std::atomic<pid_t> workerTid{0};
    std::thread worker([&got, &workerTid] {
        workerTid = pid_t(::syscall(SYS_gettid));
        got = get_mutex(0x414) ? 1 : 0;
        if (got == 1)
            release_mutex();
    });
    // Once it sleeps it is past the off-line check, in its wait for the lock.
    auto sleeping = [&workerTid] {
        std::ifstream stat("/proc/self/task/" + std::to_string(workerTid.load()) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto paren = line.rfind(')');
        return workerTid != 0 && paren != std::string::npos && line.size() > paren + 2 && line[paren + 2] == 'S';
    };
    while (!sleeping() && got == -1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(got, -1);
    DriveComm.ClosePort();
    bOnLine = false;
    release_mutex();
    worker.join();
    EXPECT_EQ(got, 0);
    EXPECT_EQ(err(), "It's Off-Line now! Please Set it On-Line!");
    EXPECT_FALSE(DriveComm.IsOpen()) << "the port was opened again off-line";
    EXPECT_EQ(nComLockCount, 0);
}

// A window's timer ticks under the settings window's modal dialog, on the same thread: while the
// dialog has the port closed for a scan, the tick is refused and repairs nothing.
TEST_F(LockFixture, TheTakersOwnThreadIsRefusedWhileItHoldsThePort)
{
    ASSERT_TRUE(take_port_lock(0x102, 50));
    DriveComm.ClosePort();
    EXPECT_FALSE(get_mutex(0x203));
    EXPECT_EQ(err(), "Can't get com port control!");
    EXPECT_FALSE(DriveComm.IsOpen()) << "the port was reopened under the taker";
    EXPECT_EQ(nComLockCount, 1);
    EXPECT_EQ(nComOwner, 0x102);
    release_mutex();
    // Given back, the same thread gets the lock and the port repaired.
    ASSERT_TRUE(get_mutex(0x203));
    EXPECT_TRUE(DriveComm.IsOpen());
    release_mutex();
    EXPECT_EQ(nComLockCount, 0);
}

TEST(ComOwnerNames, ByOwnerId)
{
    struct Case {
        int id;
        const char* name;
    } cases[] = {
        {0, "NoUsed"}, {0x100, "Empty"}, {0x101, "MainForm"}, {0x102, "SettingForm"}, {0x201, "Scope"},
        {0x202, "Gain"}, {0x203, "DIO"}, {0x204, "Monitor"}, {0x205, "Analog"}, {0x301, "SysInf"},
        {0x302, "Alarm Form"}, {0x401, "ParaWizard"}, {0x402, "Para"}, {0x412, "BgThd"}, {0x413, "MonThd"},
        {0x414, "ParaTHd"}, {0x415, "DIOThd"}, {0x999, "Unknown"},
    };
    for (const auto& c : cases) {
        nComOwner = c.id;
        EXPECT_EQ(ComOwnerName().toStdString(), c.name);
    }
    nComOwner = 0;
}

// A user's click waits for the exchange on the line, not for the workers queued behind it: when
// the port is let go, the GUI thread takes it before a worker that was waiting first.
TEST_F(LockFixture, TheGuiThreadGoesBeforeWorkersThatWait)
{
    int argc = 1;
    char name[] = "link_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);  // this thread is the program's GUI thread
    OtherThreadHold other(0x413);
    ASSERT_TRUE(other.got());
    std::atomic<int> turn{0};
    int workerTurn = 0;
    std::thread worker([&] {
        if (try_get_mutex(0x415, 5000)) {
            workerTurn = ++turn;
            release_mutex();
        }
    });
    other.letGoAfter(300);
    const bool got = try_get_mutex(0x101, 5000);
    const int guiTurn = ++turn;
    EXPECT_EQ(PortLockOwnerOfCaller(), 0x101);
    EXPECT_TRUE(get_mutex(0x203));  // a nested hold stays inside the first owner's
    EXPECT_EQ(PortLockOwnerOfCaller(), 0x101);
    release_mutex();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release_mutex();
    EXPECT_EQ(PortLockOwnerOfCaller(), 0);
    worker.join();
    EXPECT_TRUE(got);
    EXPECT_EQ(guiTurn, 1);
    EXPECT_EQ(workerTurn, 2);
}
