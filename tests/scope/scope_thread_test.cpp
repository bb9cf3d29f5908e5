#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "drive_codes.h"
#include "link_globals.h"
#include "manual_clock.h"
#include "port_map.h"
#include "queue_short.h"
#include "scope_thread.h"
#include "sim_drive.h"
#include "torvel_comm.h"

namespace {

using torvel::sim::ScopeSignal;

// Collects the thread's messages on the GUI thread.
class Recorder final : public QObject {
public:
    struct Msg {
        qintptr w, l;
        QString text;
    };
    std::vector<Msg> got;
    bool event(QEvent* e) override
    {
        if (int(e->type()) != WM_SCOPE_DATA)
            return QObject::event(e);
        auto* m = static_cast<torvel::WorkerEvent*>(e);
        got.push_back({m->wParam, m->lParam, m->text});
        return true;
    }
    int count(qintptr w, qintptr l = -1) const
    {
        int n = 0;
        for (const Msg& m : got)
            n += m.w == w && (l < 0 || m.l == l);
        return n;
    }
};

constexpr int kUserBaud = 3;
constexpr int kUserProtocol = 0;

struct ScopeThreadTest : ::testing::Test {
    torvel::sim::ManualClock clock;
    torvel::sim::SimDrive drive{clock};
    CTorvel_COMM comm{clock};
    CQueue_Short ch1, ch2;
    DriveCodes codes{0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666};
    TScpThread thread{comm, ch1, ch2, codes, clock};
    Recorder window;

    void SetUp() override
    {
        clock.attach(&drive);
        ASSERT_TRUE(drive.start());
        SetComDevice(1, QString::fromStdString(drive.devicePath()));
        drive.setDriveCodes(codes);
        drive.setLink(1, kUserBaud, kUserProtocol);
        nSta = 1, nPort = 0, nBaud = kUserBaud, nProtocol = kUserProtocol;
        ASSERT_TRUE(comm.OpenPort(0, kUserBaud, kUserProtocol)) << sErrMsg.get().toStdString();
        ASSERT_TRUE(ch1.Init(6 * 40000));
        ASSERT_TRUE(ch2.Init(6 * 40000));
        thread.setTarget(&window);
        sScpErrCode.clear();
    }
    void TearDown() override { thread.shutdown(3000); }

    void run(const ScopeRunSetup& setup)
    {
        thread.SetSetup(setup);
        thread.SetCmd(TScpThread::kRun);
        thread.start();
    }
    // Pumps the thread's messages until pred holds (bounded in real time).
    template <typename Pred>
    bool pumpUntil(Pred pred, int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!pred() && t.elapsed() < ms) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QCoreApplication::processEvents();
        return pred();
    }
    bool idleReported() { return pumpUntil([&] { return window.count(TScpThread::kIdle, 0) > 0; }); }
    void stopAndWait()
    {
        thread.SetCmd(0);
        ASSERT_TRUE(idleReported());
    }
    static ScopeRunSetup select(int id1, int id2)
    {
        ScopeRunSetup s;
        s.selectWord = std::uint16_t((id1 << 8) + id2);
        return s;
    }
    // With counters on both channels: samples that do not follow the one before them (the first
    // frame may be any; the sample inserted before each frame is passed over).
    int counterGaps()
    {
        const std::int64_t frames = ch1.Count() / 33;
        const std::uint16_t base = std::uint16_t(ch1.GetFromOldest(1));
        ch1.SeekOldest();
        ch2.SeekOldest();
        int gaps = 0;
        for (std::int64_t f = 0; f < frames; ++f) {
            ch1.GetNext(), ch2.GetNext();
            for (int i = 0; i < 32; ++i) {
                const std::uint16_t expected = std::uint16_t(base + f * 32 + i);
                gaps += std::uint16_t(ch1.GetNext()) != expected;
                gaps += std::uint16_t(ch2.GetNext()) != expected;
            }
        }
        return gaps;
    }
};

} // namespace

TEST_F(ScopeThreadTest, StreamsUntilStoppedThenHandsTheLineBack)
{
    run(select(1, 4));
    ASSERT_TRUE(pumpUntil([&] { return window.count(TScpThread::kNewData) >= 2; }));
    EXPECT_TRUE(drive.scope().streaming());
    EXPECT_EQ(drive.scope().selectWord(), 260);
    // The frames parsed since the last report when the stop comes are reported before the end.
    stopAndWait();
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < window.got.size(); ++i)
        if (window.got[i].w == TScpThread::kNewData) {
            sum += window.got[i].l;
            EXPECT_EQ(window.got[i].l % 32, 0);
            if (i + 1 < window.got.size() && window.got[i + 1].w != TScpThread::kIdle) {
                EXPECT_GE(window.got[i].l, 320) << "only the last report may be short";
            }
        }
    EXPECT_EQ(sum, 32 * thread.FramesStored()) << "every stored frame is reported";
    EXPECT_EQ(window.got.back().w, TScpThread::kIdle);
    EXPECT_FALSE(drive.scope().streaming());
    EXPECT_EQ(drive.image().read(3), 0);
    EXPECT_EQ(window.count(TScpThread::kFailed), 0);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(thread.GetCmd(), 0);
    EXPECT_EQ(ch1.Count(), 33 * thread.FramesStored());
    // The drive is back at the user's settings and answers there.
    ASSERT_TRUE(comm.OpenPort(0, kUserBaud, kUserProtocol));
    std::uint32_t id = 0;
    EXPECT_TRUE(comm.ReadDeviceId(1, id)) << sErrMsg.get().toStdString();
}

TEST_F(ScopeThreadTest, AssignedAddressIsWrittenAndTheUnlockClosed)
{
    ScopeRunSetup s = select(255, 1);
    s.assignAddr = {true, false};
    s.assignValue = {0x01F0, 0};
    run(s);
    ASSERT_TRUE(pumpUntil([&] { return thread.FramesStored() > 0; }));
    stopAndWait();
    EXPECT_FALSE(drive.scope().streaming());
    EXPECT_EQ(drive.image().read(0x060C), 0x01F0);
    EXPECT_FALSE(drive.unlocked());
}

TEST_F(ScopeThreadTest, RefusedAssignmentEndsTheRunWithTheParameterName)
{
    drive.refuse(0x060D, 0x02);
    ScopeRunSetup s = select(1, 255);
    s.assignAddr = {false, true};
    s.assignValue = {0, 7};
    run(s);
    ASSERT_TRUE(idleReported());
    ASSERT_EQ(window.count(TScpThread::kFailed, 0), 1);
    const QString text = window.got.front().text;
    EXPECT_TRUE(text.startsWith("\n\n#SErr12001 .0054\nScope Error !\n\n")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(" P6-13")) << text.toStdString();
    EXPECT_EQ(sErrMsg.get(), text);
    EXPECT_FALSE(drive.unlocked());
    EXPECT_FALSE(drive.scope().streaming());
    EXPECT_EQ(window.got.back().w, TScpThread::kIdle);
}

TEST_F(ScopeThreadTest, OtherDriveGetsNothingWritten)
{
    drive.setDeviceId(0x00030001);
    run(select(1, 4));
    ASSERT_TRUE(idleReported());
    EXPECT_EQ(sScpErrCode.get(), ".0101");
    ASSERT_EQ(window.count(TScpThread::kFailed, 0), 1);
    EXPECT_TRUE(window.got.front().text.endsWith("Not Torv-B Drv, Scope Error !"));
    EXPECT_EQ(drive.image().read(3), 0);
    EXPECT_FALSE(drive.scope().streaming());
}

TEST_F(ScopeThreadTest, SilentDriveFailsTheRun)
{
    drive.injectFault(torvel::sim::DriveFault::Silence, 0, -1);
    run(select(1, 4));
    ASSERT_TRUE(idleReported());
    ASSERT_EQ(window.count(TScpThread::kFailed, 0), 1);
    EXPECT_TRUE(window.got.front().text.startsWith("\n\n#SErr12001 ")) << window.got.front().text.toStdString();
    EXPECT_FALSE(comm.IsOpen());
}

// The drive began streaming but its answer to the select word was lost: the failed start still
// ends the stream, so the drive is back at the user's settings.
TEST_F(ScopeThreadTest, FailedStartAfterTheSelectWordStopsTheStream)
{
    drive.scope().loseStartReply(true);
    run(select(1, 4));
    ASSERT_TRUE(idleReported());
    ASSERT_EQ(window.count(TScpThread::kFailed, 0), 1);
    EXPECT_EQ(sScpErrCode.get(), ".0054");
    EXPECT_FALSE(drive.scope().streaming());
    EXPECT_FALSE(comm.IsOpen());
    ASSERT_TRUE(comm.OpenPort(0, kUserBaud, kUserProtocol));
    std::uint32_t id = 0;
    EXPECT_TRUE(comm.ReadDeviceId(1, id)) << sErrMsg.get().toStdString();
}

TEST_F(ScopeThreadTest, StreamFaultsCostOneMessageEachNotTheRun)
{
    drive.scope().setSignal(0, ScopeSignal::Counter);
    run(select(1, 4));
    ASSERT_TRUE(pumpUntil([&] { return thread.FramesStored() >= 5; }));
    drive.scope().injectFault(torvel::sim::ScopeFault::BadChecksum, 1);
    ASSERT_TRUE(pumpUntil([&] { return window.count(TScpThread::kStreamError, TScpThread::kFrameError) >= 1; }));
    drive.scope().injectFault(torvel::sim::ScopeFault::Silence, 40);
    ASSERT_TRUE(pumpUntil([&] { return window.count(TScpThread::kStreamError, TScpThread::kReadFailed) >= 1; }));
    const auto before = thread.FramesStored();
    ASSERT_TRUE(pumpUntil([&] { return thread.FramesStored() > before + 20; }));
    stopAndWait();
    EXPECT_EQ(window.count(TScpThread::kFailed), 0);
}

// A minute of the drive's stream (3750 frames) with counters on both channels: every real sample
// follows the one before it, so no frame went missing.
TEST_F(ScopeThreadTest, MinuteOfStreamLosesNoFrame)
{
    drive.scope().setSignal(0, ScopeSignal::Counter);
    drive.scope().setSignal(1, ScopeSignal::Counter);
    run(select(25, 24));
    ASSERT_TRUE(pumpUntil([&] { return thread.FramesStored() >= 3750; }, 240000));
    stopAndWait();
    EXPECT_EQ(window.count(TScpThread::kStreamError), 0);
    const std::int64_t frames = thread.FramesStored();
    ASSERT_EQ(ch1.Count(), 33 * frames);
    // The stream may have begun a frame or two before the port was reopened at its speed.
    const std::uint16_t base = std::uint16_t(ch1.GetFromOldest(1));
    ch1.SeekOldest();
    ch2.SeekOldest();
    int gaps = 0;
    for (std::int64_t f = 0; f < frames; ++f) {
        ch1.GetNext(), ch2.GetNext();  // the sample inserted between frames
        for (int i = 0; i < 32; ++i) {
            const std::uint16_t expected = std::uint16_t(base + f * 32 + i);
            gaps += std::uint16_t(ch1.GetNext()) != expected;
            gaps += std::uint16_t(ch2.GetNext()) != expected;
        }
    }
    EXPECT_EQ(gaps, 0);
}

// The drive's bytes stall for a second (longer than a stream read waits), then the whole backlog
// comes at once: the reads that timed out meanwhile cost messages, not samples.
TEST_F(ScopeThreadTest, PauseInDeliveryThenTheBacklogLosesNoSample)
{
    drive.scope().setSignal(0, ScopeSignal::Counter);
    drive.scope().setSignal(1, ScopeSignal::Counter);
    run(select(25, 24));
    ASSERT_TRUE(pumpUntil([&] { return thread.FramesStored() >= 10; }));
    drive.scope().holdFrames(64);
    ASSERT_TRUE(pumpUntil([&] { return window.count(TScpThread::kStreamError, TScpThread::kReadFailed) >= 3; }));
    const auto sentAfterPause = drive.scope().framesSent() + 64;
    ASSERT_TRUE(pumpUntil([&] { return std::uint64_t(thread.FramesStored()) >= sentAfterPause + 5; }));
    stopAndWait();
    EXPECT_EQ(window.count(TScpThread::kStreamError, TScpThread::kFrameError), 0);
    EXPECT_EQ(window.count(TScpThread::kFailed), 0);
    ASSERT_EQ(ch1.Count(), 33 * thread.FramesStored());
    EXPECT_EQ(counterGaps(), 0);
}

// A port whose every read fails at once (here closed under the run) must not spin the thread:
// it waits a frame's time between reads, so failures come no faster than frames would.
TEST_F(ScopeThreadTest, ReadsThatFailAtOnceComeNoFasterThanFrames)
{
    run(select(1, 4));
    ASSERT_TRUE(pumpUntil([&] { return thread.FramesStored() >= 5; }));
    const int before = window.count(TScpThread::kStreamError, TScpThread::kReadFailed);
    const std::int64_t closedAt = clock.nowMs();
    comm.ClosePort();
    ASSERT_TRUE(pumpUntil(
        [&] { return window.count(TScpThread::kStreamError, TScpThread::kReadFailed) >= before + 30; }, 20000));
    const int failures = window.count(TScpThread::kStreamError, TScpThread::kReadFailed) - before;
    const std::int64_t elapsed = clock.nowMs() - closedAt;
    EXPECT_GE(elapsed, 16 * (failures - 2)) << failures << " failed reads in " << elapsed << " ms";
    stopAndWait();
    EXPECT_EQ(window.count(TScpThread::kFailed), 0);
}

// The drive's end hangs up during a run (cable or adapter pulled): the run ends at once with the
// port's own text instead of failing reads until Stop.
TEST_F(ScopeThreadTest, HangUpEndsTheRunWithItsText)
{
    run(select(1, 4));
    ASSERT_TRUE(pumpUntil([&] { return thread.FramesStored() >= 5; }));
    drive.unplug();
    ASSERT_TRUE(idleReported());
    ASSERT_EQ(window.count(TScpThread::kFailed, 0), 1);
    QString text;
    for (const auto& m : window.got)
        if (m.w == TScpThread::kFailed)
            text = m.text;
    EXPECT_TRUE(text.startsWith("\n\n#SErr12001 \nScope Error !\n\n#CErr213 .0013\n")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(EIO)))) << text.toStdString();
    EXPECT_LE(window.count(TScpThread::kStreamError, TScpThread::kReadFailed), 1);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(thread.GetCmd(), 0);
}

// Without DriveCodes.ini an assigned channel is refused with the file's name and P2-08 is never
// written, not even with zeros.
TEST_F(ScopeThreadTest, AssignedChannelWithoutTheCodesFileWritesNothing)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    TScpThread noCodes{comm, ch1, ch2, LoadDriveCodes(empty.path()), clock};
    noCodes.setTarget(&window);
    ScopeRunSetup s = select(255, 1);
    s.assignAddr = {true, false};
    s.assignValue = {0x01F0, 0};
    const std::uint16_t before = drive.image().read(0x060C);
    drive.clearReceived();
    noCodes.SetSetup(s);
    noCodes.SetCmd(TScpThread::kRun);
    noCodes.start();
    ASSERT_TRUE(idleReported());
    ASSERT_EQ(window.count(TScpThread::kFailed, 0), 1);
    EXPECT_EQ(sScpErrCode.get(), ".0054");
    EXPECT_TRUE(window.got.front().text.contains("DriveCodes.ini")) << window.got.front().text.toStdString();
    drive.waitIdle(1000);
    const auto got = drive.received();
    EXPECT_EQ(std::string(got.begin(), got.end()).find(":01060208"), std::string::npos);
    EXPECT_EQ(drive.image().read(0x060C), before);
    noCodes.shutdown(3000);
}
