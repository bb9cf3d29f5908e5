/*
 * Drives the communication settings dialog against a simulated drive on a serial device. It checks
 * how showing the dialog loads the link globals, how OK goes on-line or off-line, and how station
 * numbers are validated. It also covers how clicks give way to another thread holding the port
 * lock, and the order of requests Write to Drive sends. SettingFixture builds one CTorvel_COMM and
 * one dialog per test. BusyPortFixture adds a background detector and a PortLockHolder on an
 * already open port. FollowingClock wraps the test clock so that the drive adopts each written
 * link setting once the program has read the reply.
 */
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <QTabWidget>

#include "app_background_thread.h"
#include "help_window.h"
#include "setting_form.h"
#include "shell_fixture.h"

namespace {

struct SettingFixture : DriveFixture {
    // The link shares the fixture's clock with the simulated drive, so its timeouts run on the
    // time the test moves.
    CTorvel_COMM comm{clock};
    std::unique_ptr<TSetting_F> dlg;

    void SetUp() override
    {
        DriveFixture::SetUp();
        // The settings file must be ready before the dialog is built; a failure stops the test
        // here.
        ASSERT_TRUE(Init_INI_File());
        dlg = std::make_unique<TSetting_F>(comm);
    }
    void TearDown() override
    {
        // The dialog is destroyed before the base teardown frees the settings file and the com
        // device table, so it never outlives them.
        dlg.reset();
        DriveFixture::TearDown();
    }
    // Shows the dialog and fills the link page as a user would.
    void choose(bool onLine, const QString& station, int baud = 1, int protocol = 0)
    {
        // Showing the dialog copies the link globals into the controls, so it has to come first or
        // it would overwrite the choices made below.
        dlg->show();
        (onLine ? dlg->rbOnLine : dlg->rbOffLine)->setChecked(true);
        dlg->cbxStation->setCurrentText(station);
        dlg->cbxBaud->setCurrentIndex(baud);
        dlg->cbxProtocol->setCurrentIndex(protocol);
    }
};

TEST_F(SettingFixture, ShowingTheDialogTakesTheLinkSettingsAndState)
{
    // The globals are set before show(), which is what copies them into the controls checked
    // below.
    nPort = 2;
    nSta = 7;
    nBaud = 3;
    nProtocol = 6;
    nLangSW = 2;
    dlg->show();
    EXPECT_EQ(dlg->cbxPort->currentIndex(), 2);
    EXPECT_EQ(dlg->cbxStation->currentText(), "7");
    EXPECT_EQ(dlg->cbxBaud->currentIndex(), 3);
    EXPECT_EQ(dlg->cbxProtocol->currentIndex(), 6);
    EXPECT_TRUE(dlg->rbLang[2]->isChecked());
    // Off-line because ShellFixture::SetUp leaves bOnLine false.
    EXPECT_TRUE(dlg->rbOffLine->isChecked());
    EXPECT_FALSE(dlg->gpbxSetting->isEnabled());
    EXPECT_EQ(status[3], "OFF Line");
    dlg->rbOnLine->setChecked(true);
    EXPECT_TRUE(dlg->gpbxSetting->isEnabled());
    EXPECT_TRUE(dlg->cbxPort->isEnabled());
    EXPECT_TRUE(dlg->bbAutoDetc->isEnabled());
}

TEST_F(SettingFixture, OnLineOkConnectsWhenADeviceAnswers)
{
    struct Case {
        const char* name;
        std::uint32_t deviceId;
        int driveStation;
        bool plugged;
        bool connects;
    } cases[] = {
        {"drive of the series", 0x00030002, 1, true, true},
        {"keypad", 0x30800, 1, true, true},
        {"wrong station", 0x00030002, 9, true, false},
        {"no drive", 0x00030002, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        // Each case gives the drive its own station; the dialog always asks station "1", so the
        // station 9 case gets no answer.
        drive.setLink(c.driveStation, 1, 0);
        drive.setDeviceId(c.deviceId);
        if (!c.plugged)
            drive.injectFault(torvel::sim::DriveFault::Silence, 0, -1);
        choose(true, "1");
        dlg->bbOKClick();
        // Faults are cleared right after the click so the next case starts with a drive that
        // answers.
        drive.clearFaults();
        EXPECT_EQ(bool(bOnLine), c.connects);
        EXPECT_EQ(comm.IsOpen(), c.connects);  // a failed connection leaves the port closed
        EXPECT_EQ(dlg->isVisible(), !c.connects);
        if (c.connects) {
            EXPECT_EQ(nDeviceId, c.deviceId);
            EXPECT_EQ(status[3], "ON Line");
            EXPECT_TRUE(prompts.shown.empty());
        } else {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_TRUE(prompts.lastText().startsWith("Connecting Device Failed!\n#CErr")) << prompts.lastText().toStdString();
        }
        // The settings file is written with LangSW=0 whether or not the connection succeeded.
        EXPECT_EQ(file("TorvB_SW.ini").contains("LangSW=0"), true);
    }
}

TEST_F(SettingFixture, StationMustBeANumberFrom1To254)
{
    struct Case {
        const char* text;
        const char* message;  // nullptr: accepted
    } cases[] = {
        {"0", "Station no. must be within range(1,254)"},
        {"255", "Station no. must be within range(1,254)"},
        {"abc", "'abc' is not a valid integer value"},
        {"1", nullptr},
        {"254", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        prompts.shown.clear();
        sErrMsg.clear();
        // Only "254" moves the drive to station 254. "0", "255" and "abc" convert to 0, 255 and 0
        // and leave it at 1, so both accepted entries find a drive.
        drive.setLink(QString(c.text).toInt() == 254 ? 254 : 1, 1, 0);
        // The port is reopened when a rejected case closed it, so each rejection is seen closing
        // an open port (checked below).
        if (!comm.IsOpen()) {  // as if still open from an earlier connection
            ASSERT_TRUE(comm.OpenPort(0, 1, 0));
        }
        choose(true, c.text);
        dlg->bbOKClick();
        if (c.message) {
            ASSERT_EQ(prompts.shown.size(), 1u);
            // The message box text ends with a newline after the validation message.
            EXPECT_EQ(prompts.lastText(), QString(c.message) + "\n");
            EXPECT_TRUE(dlg->isVisible());
            EXPECT_FALSE(bOnLine);
            EXPECT_FALSE(comm.IsOpen());
        } else {
            EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
            EXPECT_TRUE(bOnLine);
            EXPECT_EQ(nSta, QString(c.text).toInt());
        }
    }
}

TEST_F(SettingFixture, OffLineOkClosesThePortAndClearsTheModelTexts)
{
    // Goes on-line first so the off-line OK has an open port and a device id to drop.
    drive.setLink(1, 1, 0);
    choose(true, "1");
    dlg->bbOKClick();
    ASSERT_TRUE(bOnLine);
    // Dummy texts so the check below can see OK clearing them.
    dlg->stVer->setText("x");
    dlg->stDrv->setText("y");
    dlg->stMotor->setText("z");
    choose(false, "1");
    dlg->bbOKClick();
    EXPECT_FALSE(bOnLine);
    EXPECT_FALSE(comm.IsOpen());
    EXPECT_EQ(nDeviceId, 0u);
    EXPECT_EQ(dlg->stVer->text() + dlg->stDrv->text() + dlg->stMotor->text(), "");
    EXPECT_EQ(status[3], "OFF Line");
}

TEST_F(SettingFixture, ABaudCodeTheListLacksIsKept)
{
    nBaud = 6;  // 115200, shown by no item
    drive.setLink(1, 6, 0);
    dlg->show();
    // No item matches code 6, so the combo shows no selection; OK must keep nBaud rather than take
    // index -1.
    EXPECT_EQ(dlg->cbxBaud->currentIndex(), -1);
    dlg->rbOnLine->setChecked(true);
    dlg->bbOKClick();
    EXPECT_TRUE(bOnLine) << prompts.lastText().toStdString();
    EXPECT_EQ(nBaud, 6);
}

// On-line at 1/1/0 with the port open, as after an earlier OK.
struct BusyPortFixture : SettingFixture {
    // Detector and worker are members so TearDown can stop them before the link they use goes
    // away.
    TAppBackgroundThread detector{comm, clock};
    PortLockHolder worker;

    void SetUp() override
    {
        SettingFixture::SetUp();
        // Hands the dialog this detector, so Auto Detect runs on it and its state can be checked.
        dlg->setDetectThread(&detector);
        drive.setLink(1, 1, 0);
        ASSERT_TRUE(comm.OpenPort(0, 1, 0));
        // Marked on-line directly, as an earlier OK would have left it.
        bOnLine = true;
        choose(true, "1");
        // Lets the drive finish and empties its record, so the tests see only what the clicks
        // send.
        drive.waitIdle(1000);
        drive.clearReceived();
    }
    void TearDown() override
    {
        // The worker gives the lock back first, then the detector is told to stop and awaited. The
        // short lock wait is restored last so later tests start with the default.
        worker.finish();
        bStopAutoDetect = true;
        detector.waitIdle(30000);
        SetComLockWaitMs(kComLockWaitMs);
        SettingFixture::TearDown();
    }
};

TEST_F(BusyPortFixture, AWorkerThatKeepsThePortStopsEveryPortChange)
{
    const QString busy = "The connection to the drive is still busy with another window's work. Nothing was "
                         "changed; please try again in a moment.";
    struct Case {
        const char* name;
        // A pointer to member lets one loop press the three buttons.
        void (TSetting_F::*click)();
    } cases[] = {
        {"OK", &TSetting_F::bbOKClick},
        {"Write to Drive", &TSetting_F::bbWriteComClick},
        {"Auto Detect", &TSetting_F::bbAutoDetcClick},
    };
    // With a 50 ms lock wait, each click gives up quickly while the worker keeps the lock.
    SetComLockWaitMs(50);
    // Never true: the worker holds the lock until finish() sets quit.
    worker.letGo = [] { return false; };
    ASSERT_TRUE(worker.start());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        // A station other than 1, so any port change would show up in nSta.
        dlg->cbxStation->setCurrentText("7");
        (dlg.get()->*c.click)();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.lastText(), busy);
        // The worker's port as it had it: open, untouched, still on-line and still its own.
        EXPECT_TRUE(comm.IsOpen());
        EXPECT_TRUE(bOnLine);
        EXPECT_EQ(nSta, 1);
        // 0x414 is the owner the worker passed to take_port_lock, and the count of 1 is its single
        // hold.
        EXPECT_EQ(nComOwner, 0x414);
        EXPECT_EQ(nComLockCount, 1);
        EXPECT_EQ(detector.GetState(), TAppBackgroundThread::kIdle);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_TRUE(dlg->bbOK->isEnabled());
        drive.waitIdle(1000);
        // Nothing at all reached the drive during the refused click.
        EXPECT_TRUE(drive.received().empty());
    }
    worker.finish();
    EXPECT_EQ(nComLockCount, 0);
}

TEST_F(BusyPortFixture, OkWaitsForTheWorkerToFinishItsCommand)
{
    std::atomic<bool> workerRead{false};
    // The worker ends its command only once OK has begun, with one more request on the port.
    worker.letGo = [] { return !bOnLine; };
    worker.lastUse = [&] {
        std::uint32_t id = 0;
        // workerRead records whether the worker's last request still got an answer after OK had
        // begun.
        workerRead = comm.ReadDeviceId(1, id);
    };
    ASSERT_TRUE(worker.start());
    dlg->bbOKClick();
    worker.finish();
    EXPECT_TRUE(workerRead);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    EXPECT_TRUE(bOnLine);
    EXPECT_FALSE(dlg->isVisible());
    // After OK nobody holds the port lock and no owner is left recorded.
    EXPECT_EQ(nComLockCount, 0);
    EXPECT_EQ(nComOwner, 0);
}

TEST_F(SettingFixture, CancelKeepsTheChosenLanguageWithoutWritingIt)
{
    dlg->show();
    // A language click takes effect in nLangSW at once, before any OK.
    dlg->rbLang[1]->click();
    EXPECT_EQ(nLangSW, 1);
    dlg->bbCancelClick();
    EXPECT_EQ(nLangSW, 1);
    // Cancel keeps the new language but writes nothing to the settings file.
    EXPECT_FALSE(file("TorvB_SW.ini").contains("LangSW"));
}

TEST_F(SettingFixture, HelpOpensThePageOfTheShownTab)
{
    dlg->show();
    dlg->BitBtn1Click();
    EXPECT_TRUE(HelpWindow::instance()->requestedLocation().endsWith("Torvel_B_ENG.chm::/HTML/110ComPort.htm"));
    // Switching to the language tab must change the help page requested.
    dlg->PageControl1->setCurrentWidget(dlg->TabSheet_Lang);
    dlg->BitBtn1Click();
    EXPECT_TRUE(HelpWindow::instance()->requestedLocation().endsWith("Torvel_B_ENG.chm::/HTML/120Language.htm"));
    // The help window is a single shared instance, removed so later tests start without it.
    HelpWindow::destroyInstance();
}

// The drive takes each new link setting right after its reply, as a real drive does; the clock
// switches the simulated drive over once the program has the reply.
class FollowingClock final : public torvel::Clock {
public:
    // False: the drive keeps protocol code 0, so it no longer answers once the program uses another.
    bool followProtocol = true;

    FollowingClock(torvel::sim::ManualClock& inner, torvel::sim::SimDrive& drive) : inner_(inner), drive_(drive) {}
    std::int64_t nowMs() override { return inner_.nowMs(); }
    void sleepMs(int ms) override { inner_.sleepMs(ms); }
    int waitReadable(int fd, int timeoutMs) override { return inner_.waitReadable(fd, timeoutMs); }
    void noteSent(std::size_t n) override { inner_.noteSent(n); }
    // Called once the program has taken bytes of a reply. The drive is then moved to the station,
    // baud and protocol held in registers 0x0300 to 0x0302.
    void noteConsumed(std::size_t n) override
    {
        inner_.noteConsumed(n);
        // The drive takes a new setting itself once its reply is out, on its own thread: that comes
        // first, or a drive told to keep its protocol would take the new one after all.
        drive_.waitIdle(1000);
        auto& image = drive_.image();
        // With followProtocol false the drive stays on protocol 0 whatever register 0x0302 holds.
        drive_.setLink(image.read(0x0300), image.read(0x0301), followProtocol ? image.read(0x0302) : 0);
    }

private:
    torvel::sim::ManualClock& inner_;
    torvel::sim::SimDrive& drive_;
};

TEST_F(DriveFixture, WriteToDriveMovesTheDriveToTheNewSettingsOneByOne)
{
    // The link runs on the following clock, so every reply it reads can move the drive.
    FollowingClock following(clock, drive);
    CTorvel_COMM comm(following);
    TSetting_F dlg(comm);
    drive.setLink(1, 1, 0);
    // Baud and protocol registers are set to match the 1/1/0 link, since each consumed reply moves
    // the drive to what these registers hold.
    drive.image().write(0x0301, 1);
    drive.image().write(0x0302, 0);
    // On-line without an open port; Write to Drive opens the port itself.
    bOnLine = true;
    dlg.show();
    dlg.cbxStation->setCurrentText("5");
    dlg.cbxBaud->setCurrentIndex(2);
    dlg.cbxProtocol->setCurrentIndex(7);
    // Emptied so the parsed requests are only those Write to Drive sends.
    drive.clearReceived();
    dlg.bbWriteComClick();
    ASSERT_EQ(prompts.lastText(), "Set Com Port Satation, Baud Rate, Protocol Successfully!");

    // Who answers (device id and P0-00) at the old settings, then station, baud and protocol, each
    // at the station and baud the drive has at that moment, and the new settings checked at the end.
    const auto requests = parseRequests(drive.received());
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[0].station, 1);
    EXPECT_EQ(requests[0].function, 0x67);
    EXPECT_EQ(requests[1].station, 1);
    EXPECT_EQ(requests[1].function, 0x03);
    EXPECT_EQ(requests[1].address, 0x0000);
    EXPECT_EQ(requests[2].station, 1);
    EXPECT_EQ(requests[2].address, 0x0300);
    EXPECT_EQ(requests[2].value, 5);
    // Station 5 from here on because the drive took the new station right after replying to the
    // station write.
    EXPECT_EQ(requests[3].station, 5);
    EXPECT_EQ(requests[3].address, 0x0301);
    EXPECT_EQ(requests[3].value, 2);
    EXPECT_EQ(requests[4].station, 5);
    EXPECT_EQ(requests[4].address, 0x0302);
    EXPECT_EQ(requests[4].value, 7);
    EXPECT_EQ(requests[5].station, 5);
    EXPECT_EQ(requests[5].function, 0x67);
    EXPECT_EQ(nSta, 5);
    EXPECT_EQ(nBaud, 2);
    EXPECT_EQ(nProtocol, 7);
    // Protocol code 7 leaves the link on RTU, and baud code 2 on 19200, as these asserts require.
    EXPECT_TRUE(comm.IsRtu());
    EXPECT_EQ(comm.Line().baud, 19200);
    EXPECT_TRUE(bOnLine);
    EXPECT_TRUE(comm.IsOpen());
}

TEST_F(DriveFixture, WriteToDriveThenCancelLeavesTheLinkStateTheDialogOpenedWith)
{
    struct Case {
        const char* name;
        bool onLineBefore;
        bool driveFollows;
        const char* shown;
        bool onLineAfterWrite;
    } cases[] = {
        {"written, no answer at the new settings", true, false,
         "The new settings were written to the drive, but the drive did not answer at them.\n#CErr", false},
        {"written and confirmed", false, true, "Set Com Port Satation, Baud Rate, Protocol Successfully!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowingClock following(clock, drive);
        // In the first case the drive keeps protocol 0, so after the protocol write it no longer
        // answers the program on code 7.
        following.followProtocol = c.driveFollows;
        CTorvel_COMM comm(following);
        TSetting_F dlg(comm);
        // Reset on every pass, since the previous pass's write left 5 and 7 in the globals.
        nSta = 1;
        nBaud = 1;
        nProtocol = 0;
        drive.setLink(1, 1, 0);
        drive.image().write(0x0301, 1);
        drive.image().write(0x0302, 0);
        bOnLine = c.onLineBefore;
        // The port is open only when the dialog starts on-line, matching what Cancel must restore.
        if (c.onLineBefore) {
            ASSERT_TRUE(comm.OpenPort(0, 1, 0));
        }
        dlg.show();
        dlg.rbOnLine->setChecked(true);
        dlg.cbxStation->setCurrentText("5");
        dlg.cbxProtocol->setCurrentIndex(7);
        dlg.bbWriteComClick();
        EXPECT_TRUE(prompts.lastText().startsWith(c.shown)) << prompts.lastText().toStdString();
        EXPECT_EQ(bool(bOnLine), c.onLineAfterWrite);
        // The protocol global keeps the written code 7 whether or not the drive answered at it.
        EXPECT_EQ(nProtocol, 7);

        dlg.bbCancelClick();
        // Cancel returns the on-line flag, status panel and port to how they were when the dialog
        // opened, even after a successful write.
        EXPECT_EQ(bool(bOnLine), c.onLineBefore);
        EXPECT_EQ(status[3], c.onLineBefore ? "ON Line" : "OFF Line");
        // Off-line, as before, with nothing left holding the port.
        EXPECT_EQ(comm.IsOpen(), c.onLineBefore);
        EXPECT_EQ(nComLockCount, 0);
    }
}

TEST_F(SettingFixture, WriteToDriveRefusesAnotherDeviceAndStaysOffLine)
{
    drive.setLink(1, 1, 0);
    // A device id other than the one the successful OK case uses, so the write is refused.
    drive.setDeviceId(0x00030001);
    bOnLine = true;
    choose(true, "3");
    drive.clearReceived();
    dlg->bbWriteComClick();
    EXPECT_EQ(prompts.lastText(), "Write Error!\nNot Torv-B Driver ! Can't W !");
    EXPECT_FALSE(bOnLine);
    // The station stays at 1 because nothing was written.
    EXPECT_EQ(nSta, 1);
    const auto requests = parseRequests(drive.received());
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].function, 0x67);
    // Who answers is asked, nothing more: no write of any kind.
    for (const auto& r : requests)
        EXPECT_TRUE(r.function == 0x67 || r.function == 0x03) << "function " << int(r.function) << " at " << r.address;
}

TEST_F(SettingFixture, WriteToDriveWhileTheScopeStreamsDoesNothing)
{
    // The scope flag is cleared right after the click, before the checks, so the next test does
    // not start with it set.
    ScopeRunning = 1;
    choose(true, "3");
    dlg->bbWriteComClick();
    ScopeRunning = 0;
    EXPECT_EQ(prompts.lastText(), "Scope is Running!");
    // The refused write never opened the port.
    EXPECT_FALSE(comm.IsOpen());
}

} // namespace
