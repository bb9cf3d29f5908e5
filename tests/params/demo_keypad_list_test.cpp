// The keypad block list on the offscreen platform, scanning the simulated keypad's demo sets.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableWidget>

#include "demo_drive.h"
#include "demo_keypad.h"
#include "drive_codes.h"
#include "link_globals.h"
#include "para_kpd_dialogs.h"
#include "para_thread.h"
#include "port_lock.h"
#include "port_map.h"
#include "scripted_prompter.h"
#include "sim_drive.h"
#include "torvel_comm.h"

namespace {

const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

struct DemoKeypadListFx : ::testing::Test {
    torvel::sim::SimDrive drive;
    CParaThread thread{DriveComm, LoadDriveCodes(kBin)};
    ScriptedPrompter prompts;

    void SetUp() override
    {
        drive.setDeviceId(CParaThread::kKeypadNamedId);
        torvel::sim::storeDemoKeypadSets(drive.keypad());
        ASSERT_TRUE(drive.start());
        SetComDevice(1, QString::fromStdString(drive.devicePath()));
        drive.setLink(1, 1, 0);
        nSta = 1;
        nBaud = 1;
        nProtocol = 0;
        nPort = 0;
        DriveComm.ClosePort();
        ASSERT_TRUE(DriveComm.OpenPort(0, 1, 0)) << sErrMsg.get().toStdString();
        bOnLine = true;
    }

    void TearDown() override
    {
        thread.Stop();
        thread.waitIdle(5000);
        for (int i = nComLockCount; i > 0; --i)
            release_mutex();
        DriveComm.ClosePort();
    }
};

TEST_F(DemoKeypadListFx, ScanShowsEachDemoSetAndTheEmptyBlock)
{
    TParaKpdInputFileName_F nameDlg;
    TParaKpdFiles_F list(thread, [](int, int watt) { return QString::number(watt) + "W"; }, nameDlg);
    list.DeviceId = CParaThread::kKeypadNamedId;
    list.show();
    list.bbScanClick();
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    EXPECT_TRUE(list.bbReadWrite->isEnabled());

    const auto sets = demo::keypadSets();
    ASSERT_EQ(list.strgdFileInfo->rowCount(), int(sets.size()) + 2);  // header, sets, one empty block
    auto text = [&](int row, int column) {
        const QTableWidgetItem* item = list.strgdFileInfo->item(row, column);
        return item ? item->text() : QString();
    };
    const char* inertia[] = {"X", "L", "M"};
    for (std::size_t k = 0; k < sets.size(); ++k) {
        const int row = int(k) + 1;
        SCOPED_TRACE(row);
        EXPECT_EQ(text(row, 0), QString::number(k));
        EXPECT_EQ(text(row, 1), "Torv-B");
        EXPECT_EQ(text(row, 2), inertia[sets[k].jType]);
        EXPECT_EQ(text(row, 3), QString::number(sets[k].wattCode) + "W");
        EXPECT_EQ(text(row, 4), QStringLiteral("B") + inertia[sets[k].jType] + QString::number(sets[k].wattCode) +
                                    "W - " + sets[k].name);
    }
    EXPECT_EQ(text(int(sets.size()) + 1, 4), "   Empty");
    EXPECT_EQ(nComLockCount, 0);

    // A stored set can be renamed.
    list.strgdFileInfo->setCurrentCell(2, 4);
    EXPECT_TRUE(list.renameOffered());
}

} // namespace
