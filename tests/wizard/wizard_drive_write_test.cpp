// The wizard's write against the simulated drive on a pseudo-terminal: the device and servo check,
// the per-entry writes with one refused register, and the port lock given back on every path.
#include <gtest/gtest.h>

#include "drive_fixture.h"
#include "link_globals.h"
#include "port_lock.h"
#include "torvel_comm.h"
#include "wizard_checks.h"
#include "wizard_drive_write.h"
#include "wizard_fixture.h"

namespace {

// The drive holding the wizard's own layout, on-line.
struct DriveWriteTest : DriveFixture {
    WizardTable table;

    DriveWriteTest() { liveMonitor = false; }
    void loadDrive() override { drive.loadParameters(wizard_fx::Layout(wizard_fx::Params())); }

    void SetUp() override
    {
        DriveFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(connect()) << sErrMsg.get().toStdString();
        AssignWizardCodes(table);
        // Every entry starts outside the run, so a test writes only what accept() marks.
        for (auto& e : table)
            e.Status = kStatusNotInRun;
    }
    void TearDown() override
    {
        // This is checked after every test, so each path through the write must give the lock
        // back.
        EXPECT_EQ(nComLockCount.load(), 0) << "the port lock is given back";
        DriveFixture::TearDown();
    }
    void accept(int k, int value)
    {
        table[std::size_t(k)].Status = kStatusOk;
        table[std::size_t(k)].Val = value;
    }
    std::uint16_t reg(std::uint16_t a)
    {
        // The read waits up to 1000 for the drive to go idle, so the image shows any writes still
        // in progress.
        drive.waitIdle(1000);
        return drive.image().read(a);
    }
};

TEST_F(DriveWriteTest, DriveCheckTellsDeviceAndServoState)
{
    // The check reports Ready by default and ServoOn when the servo is on. It gives WrongDevice
    // for another device id, and Failed with an error text when the servo state read is refused or
    // the link is off-line.
    EXPECT_EQ(CheckDriveForWizard(DriveComm, 1).state, WizardDriveCheck::Ready);
    drive.setServoOn(true);
    EXPECT_EQ(CheckDriveForWizard(DriveComm, 1).state, WizardDriveCheck::ServoOn);
    drive.setServoOn(false);
    drive.setDeviceId(0x30800);
    EXPECT_EQ(CheckDriveForWizard(DriveComm, 1).state, WizardDriveCheck::WrongDevice);
    drive.setDeviceId(0x00030002);
    drive.refuse(kServoStateRegister, 0x02);
    const auto failed = CheckDriveForWizard(DriveComm, 1);
    EXPECT_EQ(failed.state, WizardDriveCheck::Failed);
    EXPECT_FALSE(failed.error.isEmpty());
    bOnLine = false;
    EXPECT_EQ(CheckDriveForWizard(DriveComm, 1).state, WizardDriveCheck::Failed);
    bOnLine = true;
}

TEST_F(DriveWriteTest, WritesAcceptedEntriesAndGoesOnAfterAFailedOne)
{
    accept(kEnP101, 100);
    accept(kEnDI1, 117);
    // Row 3 is refused by its check: it is neither written nor reported, so it is missing from the
    // expected rows.
    table[kEnDI1 + 1].Status = kStatusEmpty;  // in the run, refused: a row, nothing written
    accept(kEnP146, 4000);
    accept(kEnP109, -200);
    // P1-46's address is group 1 in the high byte and 46 (0x2E) in the low byte.
    drive.refuse(0x012E, 0x03);  // P1-46
    std::vector<std::pair<int, bool>> rows;
    const auto r = WriteWizardEntries(DriveComm, 1, table, [&](int row, WizardRowResult result) {
        rows.push_back({row, result == WizardRowResult::Taken});
    });
    ASSERT_TRUE(r.started) << r.error.toStdString();
    EXPECT_EQ(r.failures, 1);
    // driveP101 is the drive's own P1-01 before the write (102 in the layout), not the 100
    // written.
    EXPECT_EQ(r.driveP101, 102);
    const std::vector<std::pair<int, bool>> expected = {{1, true}, {2, true}, {4, false}, {5, true}};
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(r.trace, QStringList({"P1-01->0x101", "P2-10->0x20a", "P1-46->0x12e", "P1-09->0x109"}));
    EXPECT_EQ(reg(0x0101), 100);
    EXPECT_EQ(reg(0x020A), 117);
    EXPECT_EQ(reg(0x020B), 103) << "a refused entry is not written";
    // The signed value -200 lands in the register as the 16-bit pattern 0xFF38.
    EXPECT_EQ(reg(0x0109), 0xFF38);
    EXPECT_EQ(r.list.taken, QStringList({"P1-01", "P2-10", "P1-09"}));
    EXPECT_EQ(r.list.notTaken, QStringList({"P1-46"}));
    EXPECT_TRUE(r.list.unanswered.isEmpty());
}

TEST_F(DriveWriteTest, UnreadableP101WritesNothing)
{
    accept(kEnP146, 4000);
    // When P1-01 cannot be read, the write never starts, so P1-46 keeps the layout's 2500.
    drive.refuse(kP101Register, 0x02);
    const auto r = WriteWizardEntries(DriveComm, 1, table, {});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_EQ(reg(0x012E), 2500);
}

} // namespace
