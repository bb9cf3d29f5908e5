// The tuning window on the offscreen platform against the simulated drive: computing, upload,
// copy, download with read-back, and the drive's auto-tuning run from start to each of its ends.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <thread>

#include "drive_codes.h"
#include "drive_fixture.h"
#include "drive_releases.h"
#include "gain_form.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "manual_clock.h"
#include "port_lock.h"
#include "torvel_comm.h"

namespace {

const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

// The window on-line to the simulated drive, the drive's run time and the window's time-outs on a
// clock the test advances.
struct GainFx : DriveFixture {
    torvel::sim::ManualClock clock;
    int manualAsked = 0;
    bool manualAnswer = true;
    std::unique_ptr<TGain_F> form;

    // The drive's registers stand still, and its tuning runs go by the test's clock.
    GainFx()
    {
        liveMonitor = false;
        dataFiles = {QStringLiteral("DriveCodes.ini")};
        drive.tuningIo().setClock(clock);
    }
    // The tuning registers start at the drive's own defaults, which the expected figures assume.
    void loadDrive() override {}

    void SetUp() override
    {
        DriveFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(connect()) << sErrMsg.get().toStdString();
        AutoTuning = false;
        nTuneCtrl = 1;
        GainChoices c;
        c.askManualMode = [this](QWidget*) {
            ++manualAsked;
            return manualAnswer;
        };
        c.codes = LoadDriveCodes(kBin);
        ASSERT_TRUE(c.codes);
        c.clock = &clock;
        form = std::make_unique<TGain_F>(c);
    }

    void TearDown() override
    {
        form.reset();
        AutoTuning = false;
        // A call-off owed to this test's drive does not reach the next test's.
        DriveReleases::instance().clear();
        DriveFixture::TearDown();
    }

    template <class T> T* child(const char* name)
    {
        auto* w = form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* name)
    {
        if (auto* e = form->findChild<QLineEdit*>(QLatin1String(name)))
            return e->text();
        return child<QLabel>(name)->text();
    }
    void setText(const char* name, const QString& t) { child<QLineEdit>(name)->setText(t); }
    std::uint16_t reg(std::uint16_t address) { return drive.image().read(address); }
    std::uint16_t p247()
    {
        std::uint16_t v = 0;
        drive.tuningIo().read(0x022F, v);
        return v;
    }
    void onLinePage() { child<QTabWidget>("pgctlMethod")->setCurrentIndex(1); }
    // The frames the drive received since the last call, as text (ASCII on this link).
    std::string sent()
    {
        drive.waitIdle(1000);
        const auto got = drive.received();
        drive.clearReceived();
        return std::string(got.begin(), got.end());
    }
    // The values written to a register in `frames`, in order.
    static std::vector<int> writesTo(const std::string& frames, std::uint16_t address)
    {
        char head[16];
        std::snprintf(head, sizeof head, ":0106%04X", address);
        std::vector<int> out;
        for (auto at = frames.find(head); at != std::string::npos; at = frames.find(head, at + 1))
            out.push_back(std::stoi(frames.substr(at + 9, 4), nullptr, 16));
        return out;
    }
    QTimer* tuneTimer() { return child<QTimer>("tmrWaitTuneOK"); }
    // One tick of the run's poll, as its timer gives it, and the worker's answer handled. Only
    // posted events are delivered meanwhile, so the timer itself adds no tick of its own.
    void tick()
    {
        form->tmrWaitTuneOKTimer();
        QElapsedTimer waited;
        waited.start();
        while (form->tunePollOut() && waited.elapsed() < 10000) {
            QCoreApplication::sendPostedEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(form->tunePollOut()) << "the poll's read did not come back";
    }
};

TEST_F(GainFx, ComputeFillsTheCalculationColumn)
{
    form->bbComputeClick();
    EXPECT_TRUE(prompts.shown.empty());
    const std::pair<const char*, const char*> expected[] = {
        {"edP1_37", "40"}, {"edP2_00", "157"}, {"edP2_02", "50"}, {"edP2_04", "628"},
        {"edP2_06", "100"}, {"edP2_25", "16"}, {"edP2_26", "100"}, {"edP2_23", "1000"}, {"edP2_24", "0"},
    };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(text(name), value) << name;
    EXPECT_EQ(text("st_r_max"), "511");
    EXPECT_EQ(nCalGain[4], 628);
}

TEST_F(GainFx, ComputeRefusalChangesNothing)
{
    setText("edBW", "1001");
    form->bbComputeClick();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.lastText(), "1001Data Can't be Greater than  1000 !");
    EXPECT_EQ(text("edP2_00"), "");
}

TEST_F(GainFx, UploadShowsTheDriveAndCopyTakesIt)
{
    drive.image().write(0x0204, 627);
    drive.image().write(0x0200, std::uint16_t(-5));
    drive.image().write(0x021F, 3);
    form->bbUploadClick();
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    EXPECT_EQ(text("stC2_04"), "627");
    EXPECT_EQ(text("stC2_00"), "-5");
    EXPECT_EQ(text("stC1_37"), "40");
    EXPECT_EQ(text("stC2_23"), "1000");
    EXPECT_EQ(text("stBW"), "100");
    EXPECT_EQ(child<QComboBox>("cbxP2_31")->currentIndex(), 3);
    form->bbImportClick();
    EXPECT_EQ(text("edP2_04"), "627");
    EXPECT_EQ(text("edP2_00"), "-5");
}

TEST_F(GainFx, UploadFailureKeepsTheColumn)
{
    drive.image().write(0x0204, 628);
    form->bbUploadClick();
    ScopeRunning = 1;  // the lock refuses at once
    drive.image().write(0x0204, 700);
    form->bbUploadClick();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(text("stC2_04"), "628");
}

TEST_F(GainFx, DownloadWritesAndVerifies)
{
    setText("edBW", "200");
    form->bbComputeClick();
    setText("edP2_23", "500");
    setText("edP2_24", "-1");
    form->bbDownloadClick();
    ASSERT_EQ(prompts.shown.size(), 1u);  // only the question
    EXPECT_EQ(prompts.shown[0].text, "Download to Drive?");
    EXPECT_EQ(reg(0x0200), 314);
    EXPECT_EQ(reg(0x0204), 1256);
    EXPECT_EQ(reg(0x0206), 200);
    EXPECT_EQ(reg(0x0217), 500);
    EXPECT_EQ(reg(0x0218), 0xFFFF);
    EXPECT_EQ(reg(0x021A), 200);
    EXPECT_EQ(text("stC2_24"), "-1");
    EXPECT_EQ(text("stBW"), "200");
    EXPECT_EQ(manualAsked, 0);
}

TEST_F(GainFx, DownloadStopsAtTheFirstRefusedWriteInOrder)
{
    form->bbComputeClick();
    drive.refuse(0x0206, 0x03);
    form->bbDownloadClick();
    EXPECT_TRUE(prompts.lastText().startsWith("Download Abort !\n\n")) << prompts.lastText().toStdString();
    EXPECT_EQ(reg(0x0204), 628);   // written before P2-06
    EXPECT_EQ(reg(0x0217), 1000);  // the notch block comes after: not written
    EXPECT_EQ(reg(0x0219), 16);
    EXPECT_EQ(sErrMsg.get(), prompts.lastText());
}

TEST_F(GainFx, VerificationNamesTheFirstParameterThatDiffers)
{
    drive.tuningIo().keepValue(0x0218);  // P2-24
    drive.tuningIo().keepValue(0x021A);  // P2-26 differs too, later in the order
    form->bbComputeClick();
    setText("edP2_24", "5");
    setText("edP2_26", "7");
    setText("edP2_25", "17");
    form->bbDownloadClick();
    EXPECT_EQ(prompts.lastText(), "Download Abort !\n\nP2-24 Data Verify Error !");
    EXPECT_EQ(text("stC2_24"), "0");  // the drive's real value is shown
    EXPECT_EQ(reg(0x0219), 17);       // written with the same block
}

TEST_F(GainFx, DownloadAnsweredNoWritesNothing)
{
    form->bbComputeClick();
    setText("edP2_00", "999");
    prompts.answers = {QMessageBox::No};
    form->bbDownloadClick();
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(reg(0x0200), 999);
}

TEST_F(GainFx, ManualModeAskedAndSet)
{
    drive.image().write(0x0220, 21);
    form->bbComputeClick();
    form->bbDownloadClick();
    EXPECT_EQ(manualAsked, 1);
    EXPECT_EQ(reg(0x0220), 20);
    EXPECT_EQ(prompts.shown.size(), 1u) << prompts.lastText().toStdString();
}

TEST_F(GainFx, ManualModeRefusedAborts)
{
    drive.image().write(0x0220, 21);
    manualAnswer = false;
    form->bbComputeClick();
    setText("edP2_00", "999");
    form->bbDownloadClick();
    EXPECT_EQ(prompts.lastText(), "Download Abort !\n\nSet Manual to download values!");
    EXPECT_EQ(reg(0x0220), 21);
    EXPECT_NE(reg(0x0200), 999);
}

TEST_F(GainFx, OutOfRangeEditIsRefusedBeforeTheModeIsTouched)
{
    drive.image().write(0x0220, 21);
    drive.image().write(0x0200, 157);
    for (const char* bad : {"70000", "-32769", "12x"}) {
        prompts.shown.clear();
        form->bbComputeClick();
        setText("edP2_06", bad);
        form->bbDownloadClick();
        EXPECT_TRUE(prompts.lastText().startsWith("Download Abort !\n\n" + QString::fromLatin1(bad)))
            << prompts.lastText().toStdString();
        EXPECT_EQ(manualAsked, 0);
        EXPECT_EQ(reg(0x0220), 21);  // still in its tuning mode
        EXPECT_EQ(reg(0x0200), 157); // and nothing written
    }
}

TEST_F(GainFx, OnLinePageReadsTheSettings)
{
    drive.image().write(0x022D, 35);
    drive.image().write(0x022F, 20);  // tens digit set: the assigned bandwidth
    drive.image().write(0x0220, 2);
    drive.image().write(0x021F, 5);
    onLinePage();
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    EXPECT_EQ(form->nGainPage, 1);
    EXPECT_EQ(text("edFreq"), "3.5");
    EXPECT_EQ(text("edTurn"), "2");
    EXPECT_EQ(text("edTime"), "10");
    EXPECT_TRUE(child<QRadioButton>("ckAssignBW")->isChecked());
    EXPECT_TRUE(child<QRadioButton>("rbX2")->isChecked());
    EXPECT_EQ(child<QComboBox>("cbxP2_31")->currentIndex(), 5);
    EXPECT_EQ(child<QPushButton>("bbCompute")->text(), "Start Tuning");
}

TEST_F(GainFx, OnLinePageRefusesAnotherDevice)
{
    drive.setDeviceId(0x30001);
    onLinePage();
    EXPECT_EQ(prompts.lastText(), "Not Torv-B Drv, Can't Read !");
    EXPECT_EQ(form->nGainPage, 0);
    EXPECT_EQ(child<QTabWidget>("pgctlMethod")->currentIndex(), 0);
    EXPECT_EQ(child<QPushButton>("bbCompute")->text(), "Compute");
}

TEST_F(GainFx, TuningRunCompletes)
{
    onLinePage();
    setText("edFreq", "3.5");
    form->bbComputeClick();
    ASSERT_TRUE(AutoTuning) << prompts.lastText().toStdString();
    EXPECT_EQ(prompts.shown[0].title, "Torv-B S/W");
    EXPECT_EQ(prompts.shown[0].text, "Motor will Run,Are you Ready ?");
    EXPECT_EQ(reg(0x022D), 35);
    EXPECT_EQ(drive.tuningIo().runsStarted(), 1);
    EXPECT_TRUE(tuneTimer()->isActive());
    EXPECT_EQ(child<QPushButton>("bbCompute")->text(), "Stop Tuning");
    EXPECT_FALSE(child<QTabWidget>("pgctlMethod")->isEnabled());
    auto* bar = child<QProgressBar>("ProgressBarTune");
    EXPECT_EQ(bar->maximum(), 40);
    tick();
    EXPECT_TRUE(AutoTuning);
    EXPECT_EQ(bar->value(), 1);
    clock.advance(10000);  // the drive's run time
    tick();
    EXPECT_FALSE(AutoTuning);
    EXPECT_FALSE(tuneTimer()->isActive());
    EXPECT_EQ(prompts.lastText(), "Auto Tuning Complete !");
    EXPECT_EQ(bar->value(), 40);
    EXPECT_EQ(text("stC2_04"), "502");  // the gains the run found (80 Hz)
    EXPECT_EQ(text("stC1_37"), "35");
    EXPECT_TRUE(child<QTabWidget>("pgctlMethod")->isEnabled());
    EXPECT_EQ(child<QPushButton>("bbCompute")->text(), "Start Tuning");
}

// A drive that stops answering during a run: the run's timer keeps ticking, and its reads go out
// from a worker, never from the GUI thread; the user can still stop the run once the drive answers.
TEST_F(GainFx, ASilentDriveDuringARunLeavesTheGuiThreadFree)
{
    drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    onLinePage();
    form->bbComputeClick();
    ASSERT_TRUE(AutoTuning);
    drive.setDeaf(true);
    const auto before = DriveComm.GuiThreadRequests();
    const int bar = child<QProgressBar>("ProgressBarTune")->value();
    SpinFor(2500);
    EXPECT_EQ(DriveComm.GuiThreadRequests(), before) << "the run's poll waited on the drive on the GUI thread";
    EXPECT_GE(child<QProgressBar>("ProgressBarTune")->value(), bar + 5) << "the ticks stood still";
    EXPECT_TRUE(AutoTuning);
    drive.setDeaf(false);
    SpinUntil([&] { return !form->tunePollOut(); }, 3000);
    form->bbComputeClick();  // Stop
    EXPECT_FALSE(AutoTuning);
    EXPECT_FALSE(drive.tuningIo().running());
}

TEST_F(GainFx, TuningRunTimesOutOnTheClockNotOnTicks)
{
    drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    onLinePage();
    setText("edTime", "2");
    form->bbComputeClick();
    ASSERT_TRUE(AutoTuning);
    tick();
    clock.advance(2999);
    tick();
    EXPECT_TRUE(AutoTuning);
    clock.advance(1);  // 1.5 x 2 s since the start, however few ticks came
    tick();
    EXPECT_FALSE(AutoTuning);
    EXPECT_EQ(prompts.lastText(), "Auto Tuning Time-out Error !");
    EXPECT_EQ(p247(), 0);
    EXPECT_FALSE(drive.tuningIo().running());
}

TEST_F(GainFx, TimeOutWithAFailedStopSaysSoAndKeepsTheRun)
{
    drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    onLinePage();
    setText("edTime", "2");
    form->bbComputeClick();
    ASSERT_TRUE(AutoTuning);
    drive.refuse(0x022F, 0x04);
    clock.advance(3000);
    tick();
    EXPECT_TRUE(prompts.lastText().startsWith("Auto Tuning Time-out Error !\n\n")) << prompts.lastText().toStdString();
    EXPECT_TRUE(AutoTuning);
    EXPECT_TRUE(drive.tuningIo().running());
    EXPECT_EQ(child<QPushButton>("bbCompute")->text(), "Stop Tuning");
    drive.clearFaults();
    form->bbComputeClick();  // Stop, offered again
    EXPECT_FALSE(AutoTuning);
    EXPECT_FALSE(drive.tuningIo().running());
}

TEST_F(GainFx, StoppedByTheUser)
{
    drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    onLinePage();
    form->bbComputeClick();
    ASSERT_TRUE(drive.tuningIo().running());
    const auto asked = prompts.shown.size();
    form->bbComputeClick();
    EXPECT_EQ(prompts.shown.size(), asked);  // no question
    EXPECT_FALSE(AutoTuning);
    EXPECT_FALSE(drive.tuningIo().running());
    EXPECT_FALSE(tuneTimer()->isActive());
    EXPECT_EQ(nTuneCtrl, 0);
    EXPECT_TRUE(child<QTabWidget>("pgctlMethod")->isEnabled());
}

TEST_F(GainFx, LostLockDuringARunReportsAndTriesTheStop)
{
    drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    onLinePage();
    form->bbComputeClick();
    ASSERT_TRUE(AutoTuning);
    ScopeRunning = 1;  // every lock request is refused
    tick();
    EXPECT_FALSE(tuneTimer()->isActive());
    EXPECT_TRUE(AutoTuning);  // the stop could not be sent: the run is still in the drive
    EXPECT_EQ(child<QPushButton>("bbCompute")->text(), "Stop Tuning");
    ScopeRunning = 0;
    form->bbComputeClick();
    EXPECT_FALSE(AutoTuning);
    EXPECT_FALSE(drive.tuningIo().running());
}

TEST_F(GainFx, StartRefusals)
{
    onLinePage();
    setText("edTurn", "4");
    form->bbComputeClick();
    EXPECT_EQ(prompts.lastText(), "Parameter setting Error, Please check the range of Values !\n\nMotor Rotation Number : 1~3");
    EXPECT_FALSE(AutoTuning);
    EXPECT_EQ(nComLockCount, 0);
    setText("edTurn", "2");
    child<QRadioButton>("ckAssignBW")->setChecked(true);
    form->bbComputeClick();
    EXPECT_EQ(prompts.lastText(), "must select P232");
    EXPECT_FALSE(AutoTuning);
}

TEST_F(GainFx, RunInProgressIsFoundBeforeAnySettingIsWritten)
{
    drive.image().write(0x022F, 11);
    drive.image().write(0x0220, 0);
    onLinePage();
    child<QRadioButton>("rbX1")->setChecked(true);
    child<QComboBox>("cbxP2_31")->setCurrentIndex(7);
    form->bbComputeClick();
    EXPECT_EQ(prompts.lastText(), "Error : Previous Tuning not Finished !");
    EXPECT_EQ(reg(0x0220), 0);
    EXPECT_EQ(reg(0x021F), 10);
    EXPECT_FALSE(AutoTuning);
}

TEST_F(GainFx, WriteNow)
{
    onLinePage();
    child<QRadioButton>("ckAssignBW")->setChecked(true);
    child<QRadioButton>("rbX2")->setChecked(true);
    child<QComboBox>("cbxP2_31")->setCurrentIndex(12);
    setText("edFreq", "2.5");
    form->bbWriteNowClick();
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    EXPECT_EQ(reg(0x0220), 2);
    EXPECT_EQ(reg(0x021F), 12);
    EXPECT_EQ(reg(0x022D), 25);
    EXPECT_EQ(p247(), 10);
    EXPECT_EQ(drive.tuningIo().runsStarted(), 0);
}

TEST_F(GainFx, WriteNowWithoutABandwidthIsRefused)
{
    onLinePage();
    child<QComboBox>("cbxP2_31")->setCurrentIndex(-1);
    drive.image().write(0x022D, 77);
    form->bbWriteNowClick();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(reg(0x022D), 77);
}

TEST_F(GainFx, CloseDuringARunKeepsTheFlag)
{
    drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    bGainOpen = true;
    onLinePage();
    form->bbComputeClick();
    form->close();
    EXPECT_FALSE(bGainOpen);
    EXPECT_TRUE(AutoTuning);
    EXPECT_TRUE(drive.tuningIo().running());
}

} // namespace

namespace {

TEST_F(GainFx, ActivationOffLineReturnsToTheOffLinePage)
{
    onLinePage();
    ASSERT_EQ(form->nGainPage, 1);
    bOnLine = false;
    form->FormActivate();
    EXPECT_EQ(form->nGainPage, 0);
    EXPECT_EQ(child<QTabWidget>("pgctlMethod")->currentIndex(), 0);
    EXPECT_EQ(child<QPushButton>("bbCompute")->text(), "Compute");
}

} // namespace

namespace {

// Start and Write Now open P2-08 for the write of P2-47 and shut it again, also when that write is
// refused; without DriveCodes.ini neither writes P2-08 at all.
TEST_F(GainFx, TheUnlockForP247IsShutOnEveryPath)
{
    const DriveCodes codes = *LoadDriveCodes(kBin);
    drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    onLinePage();
    sent();
    form->bbComputeClick();  // Start
    ASSERT_TRUE(AutoTuning) << prompts.lastText().toStdString();
    std::string s = sent();
    EXPECT_EQ(writesTo(s, 0x0208), (std::vector<int>{codes.firstUnlock, codes.closing}));
    EXPECT_LT(s.find(":0106022F"), s.rfind(":01060208"));  // the closing follows P2-47
    form->bbComputeClick();  // Stop
    ASSERT_FALSE(AutoTuning);

    sent();
    form->bbWriteNowClick();
    EXPECT_EQ(writesTo(sent(), 0x0208), (std::vector<int>{codes.firstUnlock, codes.closing}));

    // A codes file that does not match the drive: the drive refuses the start of the run, the
    // failure is shown and the unlock is shut all the same.
    QTemporaryDir other;
    QFile file(other.filePath("DriveCodes.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[P2-08]\r\nFirstUnlock=0x1234\r\nSecondUnlock=0x5A02\r\nClosing=0x0000\r\nReset=0x5A10\r\n"
               "SecondReset=0x5A11\r\nResetArming=0x5A12\r\n");
    file.close();
    GainChoices wrong;
    wrong.codes = LoadDriveCodes(other.path());
    ASSERT_TRUE(wrong.codes);
    wrong.clock = &clock;
    form = std::make_unique<TGain_F>(wrong);
    onLinePage();
    sent();
    prompts.shown.clear();
    form->bbComputeClick();
    EXPECT_FALSE(AutoTuning);
    EXPECT_EQ(drive.tuningIo().runsStarted(), 1);  // the first run only
    EXPECT_FALSE(prompts.lastText().isEmpty());
    s = sent();
    EXPECT_EQ(writesTo(s, 0x0208), (std::vector<int>{0x1234, 0x0000}));
    EXPECT_LT(s.find(":0106022F"), s.rfind(":01060208"));

    // No codes file: refused with its own text, no P2-08 write, no run.
    QTemporaryDir empty;
    GainChoices c;
    c.codes = LoadDriveCodes(empty.path());
    c.clock = &clock;
    form = std::make_unique<TGain_F>(c);
    onLinePage();
    sent();
    form->bbComputeClick();
    EXPECT_FALSE(AutoTuning);
    EXPECT_TRUE(prompts.lastText().contains("DriveCodes.ini")) << prompts.lastText().toStdString();
    EXPECT_TRUE(writesTo(sent(), 0x0208).empty());
    EXPECT_EQ(drive.tuningIo().runsStarted(), 1);  // still the first run only
}

TEST_F(GainFx, UploadAndDownloadRefuseADriveOfAnotherFamily)
{
    drive.image().write(0x0204, 628);
    form->bbUploadClick();
    ASSERT_EQ(text("stC2_04"), "628");
    drive.setDeviceId(0x30001);
    drive.image().write(0x0204, 700);
    form->bbUploadClick();
    // The window works with the drive of its first upload: the other family's drive in its place is
    // another drive, refused before anything is read of it.
    EXPECT_TRUE(prompts.lastText().startsWith("#CErr214 .0024\nThe drive now answering at Comm1, station 1 is another "
                                              "one (device id 0x00030001"))
        << prompts.lastText().toStdString();
    EXPECT_EQ(text("stC2_04"), "628");

    form->bbComputeClick();
    setText("edP2_04", "999");
    prompts.shown.clear();
    sent();
    form->bbDownloadClick();
    ASSERT_EQ(prompts.shown.size(), 1u);  // no question: the refusal only
    // The window works with the drive of its first upload: the other family's drive is refused as
    // another drive, before anything is asked of it.
    EXPECT_TRUE(prompts.lastText().startsWith("Download Abort !\n\n#CErr214 .0024\nThe drive now answering at Comm1, "
                                              "station 1 is another one (device id 0x00030001"))
        << prompts.lastText().toStdString();
    EXPECT_EQ(sent().find(":0106"), std::string::npos);  // nothing written
    EXPECT_EQ(reg(0x0204), 700);
    EXPECT_EQ(nComLockCount, 0);
}

// A time-out calls the run off with P2-47 := 0, the bandwidth assignment included.
TEST_F(GainFx, TimeOutWritesZeroToTheTuningControl)
{
    drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    drive.image().write(0x0220, 1);
    onLinePage();
    child<QRadioButton>("ckAssignBW")->setChecked(true);
    child<QRadioButton>("rbX1")->setChecked(true);
    setText("edTime", "2");
    form->bbComputeClick();
    ASSERT_TRUE(AutoTuning) << prompts.lastText().toStdString();
    ASSERT_EQ(p247(), 11);
    clock.advance(3000);
    tick();
    EXPECT_EQ(prompts.lastText(), "Auto Tuning Time-out Error !");
    EXPECT_EQ(p247(), 0);
    EXPECT_FALSE(drive.tuningIo().running());
}

// The end of a run waits while another window's box is on screen (the scope's "Auto Gain is
// tuning!"), so that the two boxes never show together.
TEST_F(GainFx, TheEndOfARunIsToldOnlyOnceAnotherBoxHasGone)
{
    onLinePage();
    form->bbComputeClick();
    ASSERT_TRUE(AutoTuning);
    QMessageBox other(QMessageBox::Warning, QString(), QStringLiteral("Auto Gain is tuning!   Please waite....."));
    other.setWindowModality(Qt::ApplicationModal);
    other.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &other);
    const auto boxes = prompts.shown.size();
    clock.advance(10000);
    tick();  // the drive has finished
    EXPECT_FALSE(AutoTuning);
    EXPECT_EQ(prompts.shown.size(), boxes);  // not while the other box is up
    EXPECT_TRUE(tuneTimer()->isActive());
    tick();
    EXPECT_EQ(prompts.shown.size(), boxes);
    other.close();
    ASSERT_EQ(QApplication::activeModalWidget(), nullptr);
    tick();
    ASSERT_EQ(prompts.shown.size(), boxes + 1);
    EXPECT_EQ(prompts.lastText(), "Auto Tuning Complete !");
    EXPECT_FALSE(tuneTimer()->isActive());
    tick();
    EXPECT_EQ(prompts.shown.size(), boxes + 1) << prompts.lastText().toStdString();  // told once
}

TEST_F(GainFx, AFrequencyBeyondAnIntIsRefusedAsOutOfRange)
{
    onLinePage();
    for (const char* entry : {"1e9", "3e9", "-1e9", "11"}) {
        SCOPED_TRACE(entry);
        setText("edFreq", entry);
        form->bbWriteNowClick();
        EXPECT_EQ(prompts.lastText(),
                  "Parameter setting Error, Please check the range of Values !\n\nMotor Rotation Frequency : 1~10");
    }
    EXPECT_EQ(drive.tuningIo().runsStarted(), 0);
}

} // namespace
