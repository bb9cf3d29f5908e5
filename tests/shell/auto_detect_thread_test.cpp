/*
 * Runs the settings dialog's auto-detect scan on its background thread against the fixture's
 * simulated drive, and checks what the dialog shows, which reports it handled and which register
 * writes reached the drive. GateClock wraps the fixture's clock so a test can hold the scan at a
 * known pause, and ReportLog's event filter records the code of each WM_AUTO_DETECT event the
 * dialog receives. detect() clicks the button, spins the event loop until a closing report of 1 or
 * -1 arrives, then waits for the thread to go idle before the results are read.
 */
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <condition_variable>
#include <mutex>

#include "app_background_thread.h"
#include "drive_codes.h"
#include "rating_texts.h"
#include "setting_form.h"
#include "shell_fixture.h"

namespace {

// The scan's clock, holding the scan at its first pause between combinations until the test lets
// it go, so that the test can act at a known point of the scan.
class GateClock final : public torvel::Clock {
public:
    explicit GateClock(torvel::Clock& inner) : inner_(inner) {}
    std::int64_t nowMs() override { return inner_.nowMs(); }
    int waitReadable(int fd, int timeoutMs) override { return inner_.waitReadable(fd, timeoutMs); }
    void noteSent(std::size_t n) override { inner_.noteSent(n); }
    void noteConsumed(std::size_t n) override { inner_.noteConsumed(n); }
    // Only the first 50 ms sleep after arm() is held: the flag is cleared under the lock, bOnLine
    // is sampled at that moment, the waiting test is woken, and the scan thread blocks until
    // release(); every sleep, held or not, still goes on to the wrapped clock.
    void sleepMs(int ms) override
    {
        if (ms == 50 && armed_) {
            std::unique_lock lock(m_);
            armed_ = false;
            reached_ = true;
            onLineAtPause = bOnLine.load();
            cv_.notify_all();
            cv_.wait(lock, [this] { return released_; });
        }
        inner_.sleepMs(ms);
    }
    void arm() { armed_ = true; }
    // Waits up to 20 s for the scan to reach the held pause; false means it never got there.
    bool waitReached()
    {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return reached_; });
    }
    // TearDown calls this too, so a scan still held there is let go before the thread is
    // destroyed.
    void release()
    {
        std::lock_guard lock(m_);
        released_ = true;
        cv_.notify_all();
    }
    std::atomic<bool> onLineAtPause{false};

private:
    torvel::Clock& inner_;
    // Atomic because arm() runs on the test thread while sleepMs reads it on the scan thread.
    std::atomic<bool> armed_{false};
    std::mutex m_;
    std::condition_variable cv_;
    bool reached_ = false;
    bool released_ = false;
};

// Records the reports the dialog handles, in order.
class ReportLog final : public QObject {
public:
    std::vector<int> codes;
    // Returning false lets the dialog still handle every report this records.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Type(WM_AUTO_DETECT))
            codes.push_back(int(static_cast<torvel::WorkerEvent*>(e)->wParam));
        return false;
    }
    // 1 and -1 are the codes a scan ends with in these tests.
    bool finished() const { return !codes.empty() && (codes.back() == 1 || codes.back() == -1); }
};

struct DetectFixture : DriveFixture {
    // The connection and the background thread are both given the gate, so the scan's sleeps pass
    // through it.
    GateClock gate{clock};
    CTorvel_COMM comm{gate};
    std::unique_ptr<TAppBackgroundThread> thread;
    std::unique_ptr<TSetting_F> dlg;
    ReportLog reports;

    void SetUp() override
    {
        DriveFixture::SetUp();
        thread = std::make_unique<TAppBackgroundThread>(comm, gate);
        dlg = std::make_unique<TSetting_F>(comm);
        dlg->setDetectThread(thread.get());
        dlg->installEventFilter(&reports);
        dlg->show();
        dlg->rbOnLine->setChecked(true);
    }
    // Releases the gate and asks the scan to stop before destroying the thread, so a held or
    // running scan can end; the thread goes before the dialog it reports to.
    void TearDown() override
    {
        gate.release();
        bStopAutoDetect = true;
        thread.reset();
        dlg.reset();
        DriveFixture::TearDown();
    }
    void detect()
    {
        dlg->bbAutoDetcClick();
        ASSERT_TRUE(spinUntil([this] { return reports.finished(); }, 30000));
        ASSERT_TRUE(thread->waitIdle(5000));
    }
    // The values of each function-6 request to register 0x0208 that the drive received, in order.
    std::vector<int> p208Writes() const
    {
        std::vector<int> values;
        for (const Request& r : parseRequests(drive.received()))
            if (r.function == 6 && r.address == 0x0208)
                values.push_back(r.value);
        return values;
    }
};

TEST_F(DetectFixture, FindsTheDriveAndReadsWhatItIs)
{
    const auto codes = LoadDriveCodes(dir.path());
    ASSERT_TRUE(codes);
    struct Case {
        int version;
        const char* versionText;
        std::uint16_t w0, w1;
    } cases[] = {
        {1234, "  1.234", 2, 5},  // today's rating scheme
        {5, "  0.005", 3, 1},     // the old one
    };
    // Each case resets the logs, sets the drive's link to station 5, baud 1 and protocol 0, and
    // writes the version and the two rating words; the dialog starts from station 1, so showing 5
    // proves the scan searched.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        reports.codes.clear();
        prompts.shown.clear();
        drive.clearReceived();
        drive.setLink(5, 1, 0);
        drive.image().write(0x0000, std::uint16_t(c.version));
        drive.image().write(0x0500, c.w0);
        drive.image().write(0x0501, c.w1);
        dlg->cbxStation->setCurrentText("1");
        detect();
        EXPECT_EQ(reports.codes, (std::vector<int>{101, 102, 103, 104, 106, 105, 1}));
        EXPECT_EQ(dlg->cbxStation->currentText(), "5");
        EXPECT_EQ(dlg->cbxBaud->currentIndex(), 1);
        EXPECT_EQ(dlg->cbxProtocol->currentIndex(), 0);
        EXPECT_EQ(dlg->stVer->text(), c.versionText);
        // A version above 5 reads the two words as a drive type and also shows the motor; a
        // version of 5 or less reads them as watt model and inertia and leaves the motor blank.
        if (c.version > 5) {
            EXPECT_EQ(dlg->stDrv->text(), "  " + DriveTypeText(c.w0, c.w1));
            // Register 4 shows monitor item 13, the motor type code, once 13 is written to it.
            EXPECT_EQ(dlg->stMotor->text(), "  " + MotorTypeText(drive.diag().item(13)));
        } else {
            EXPECT_EQ(dlg->stDrv->text(), "  " + WattModelText(std::int16_t(c.w0)) + " - " + InertiaText(std::int16_t(c.w1)));
            EXPECT_EQ(dlg->stMotor->text(), "  ");
        }
        EXPECT_EQ(prompts.lastText(), "Auto Detection Success !");
        EXPECT_EQ(dlg->pbAuto->value(), 100);
        EXPECT_TRUE(dlg->bbOK->isEnabled());
        EXPECT_EQ(dlg->bbAutoDetc->text(), "Start Auto Detect");
        EXPECT_FALSE(comm.IsOpen());
        // The scan writes both unlock codes, then the closing code twice; the codes come from the
        // fixture's code file.
        EXPECT_EQ(p208Writes(), (std::vector<int>{codes->firstUnlock, codes->secondUnlock, codes->closing, codes->closing}));
    }
}

TEST_F(DetectFixture, AFailedRatingReadStillClosesTheUnlock)
{
    const auto codes = LoadDriveCodes(dir.path());
    ASSERT_TRUE(codes);
    drive.setLink(1, 1, 0);
    drive.image().write(0x0000, 1234);
    // Refusing the read of 0x0500 ends the scan after report 104; the closing code is then written
    // once, and the drive text falls back to type 0, 0.
    drive.refuse(0x0500, 2);
    drive.clearReceived();
    detect();
    EXPECT_EQ(reports.codes, (std::vector<int>{101, 102, 103, 104, 1}));
    EXPECT_EQ(p208Writes(), (std::vector<int>{codes->firstUnlock, codes->secondUnlock, codes->closing}));
    EXPECT_EQ(dlg->stDrv->text(), "  " + DriveTypeText(0, 0));
}

TEST_F(DetectFixture, AnotherSeriesIsFoundButNotRead)
{
    drive.setLink(3, 1, 0);
    // A device id from another series is still found, so the scan reports success, but no version
    // or rating is read and the texts stay ---.
    drive.setDeviceId(0x00030001);
    detect();
    EXPECT_EQ(reports.codes, (std::vector<int>{101, 102, 103, 1}));
    EXPECT_EQ(prompts.lastText(), "Auto Detection Success !");
    EXPECT_EQ(dlg->stVer->text(), "---");
    EXPECT_EQ(dlg->stDrv->text(), "---");
    EXPECT_EQ(dlg->cbxStation->currentText(), "3");
}

TEST_F(DetectFixture, NothingFoundClearsTheModelTexts)
{
    // A silent drive answers nothing, so the only report is -1, and the prompt shows the non-empty
    // error text held in sErrMsg.
    drive.injectFault(torvel::sim::DriveFault::Silence, 0, -1);
    detect();
    EXPECT_EQ(reports.codes, (std::vector<int>{-1}));
    EXPECT_EQ(prompts.lastText(), sErrMsg.get());
    EXPECT_FALSE(prompts.lastText().isEmpty());
    EXPECT_EQ(dlg->stVer->text(), "---");
    EXPECT_EQ(dlg->stDrv->text(), "");
    EXPECT_EQ(dlg->stMotor->text(), "");
    EXPECT_TRUE(dlg->bbWriteCom->isEnabled());
}

// A second click stops the scan; the program is off-line for the scan's run and on-line again after.
TEST_F(DetectFixture, ASecondClickStopsTheScan)
{
    drive.injectFault(torvel::sim::DriveFault::Silence, 0, -1);
    // bOnLine is set so the test can see it cleared while the scan is held and restored
    // afterwards.
    bOnLine = true;
    gate.arm();
    dlg->bbAutoDetcClick();
    EXPECT_FALSE(dlg->bbOK->isEnabled());
    EXPECT_FALSE(dlg->bbCancel->isEnabled());
    EXPECT_EQ(dlg->bbAutoDetc->text(), "Stop Auto Detect");
    ASSERT_TRUE(gate.waitReached());
    EXPECT_FALSE(gate.onLineAtPause);
    // The second click arrives while the scan is held; releasing the gate lets the scan see the
    // stop and report -1.
    dlg->bbAutoDetcClick();
    gate.release();
    ASSERT_TRUE(spinUntil([this] { return reports.finished(); }, 30000));
    EXPECT_EQ(reports.codes, (std::vector<int>{-1}));
    EXPECT_EQ(prompts.lastText(), "Stop Auto Detect");
    EXPECT_TRUE(dlg->bbOK->isEnabled());
    EXPECT_TRUE(bOnLine);
}

// No worker gets at the port between the dialog closing it and the scan's last report.
TEST_F(DetectFixture, TheScanKeepsThePortLockUntilItsLastReport)
{
    drive.setLink(1, 1, 0);
    gate.arm();
    dlg->bbAutoDetcClick();
    ASSERT_TRUE(gate.waitReached());
    // While the scan is held, another thread cannot take the port lock within a wait of 20, and
    // the dialog is named as its owner.
    std::thread([] { EXPECT_FALSE(take_port_lock(0x414, 20)); }).join();
    EXPECT_EQ(ComOwnerName(), "SettingForm");
    gate.release();
    ASSERT_TRUE(spinUntil([this] { return reports.finished(); }, 30000));
    // Once the scan's last report is in, the lock count is back to 0 and another thread can take
    // and release the lock.
    EXPECT_EQ(nComLockCount, 0);
    std::thread([] {
        EXPECT_TRUE(take_port_lock(0x414, 20));
        release_mutex();
    }).join();
}

TEST_F(DetectFixture, NoScanWhileTheScopeStreams)
{
    // The scope flag is set only around the click; the click must refuse at once, leaving the
    // thread idle.
    ScopeRunning = 1;
    dlg->bbAutoDetcClick();
    ScopeRunning = 0;
    EXPECT_EQ(prompts.lastText(), "Scope is Running!");
    EXPECT_EQ(dlg->stVer->text(), "---");
    EXPECT_EQ(thread->GetState(), TAppBackgroundThread::kIdle);
    EXPECT_TRUE(dlg->bbOK->isEnabled());
}

TEST(AutoDetectProgress, ClimbsToSixtyThenSwings)
{
    CTorvel_COMM comm;
    TSetting_F dlg(comm);
    std::vector<int> seen;
    // Timer1Timer moves the bar up by one to 60 on the sixtieth tick, then drops it to 50 and
    // climbs again.
    for (int i = 0; i < 64; ++i) {
        dlg.Timer1Timer();
        seen.push_back(dlg.pbAuto->value());
    }
    EXPECT_EQ(seen[59], 60);
    EXPECT_EQ(seen[60], 50);
    EXPECT_EQ(seen[61], 51);
}

} // namespace
