// The parameter worker against the simulated drive: layouts and values from the drive and the
// table, compare, the acknowledge hand-shake, stopping, and the GUI-thread operations.
#include "para_thread_fixture.h"

namespace {

struct Fx : ParaThreadFixture {
    // A full value read whose first value waits for an acknowledgement the test gives.
    void startValuesHeld()
    {
        loadLayout(1012, kSourceDrive);
        sink.reset();
        sink.autoAck = false;
        thread.SetCmd(2);
        thread.Start();
        ASSERT_TRUE(waitFor(kParaValueSet));
    }
};

TEST_F(Fx, ConfigFromDriveShowsVisibleGroupsUnlessHiddenParamsAndClosesTheUnlock)
{
    run(1);
    ASSERT_EQ(sink.count(kParaConfigRead), 1) << err();
    EXPECT_EQ(nParaVer, 1012);
    EXPECT_EQ(nGroupNo, 5);
    EXPECT_EQ(nVisibleGroupNo, 5);
    EXPECT_EQ(nHiddenGroupNo, 0);
    // Code 2 carries the drive's full count (P0-05 hidden included), the group keeps the visible.
    EXPECT_EQ(sink.msgs.front().code, kParaGroupBegins);
    EXPECT_EQ(sink.msgs.front().lParam, 8);
    EXPECT_NE(sink.msgs.front().sequence, 0u);
    EXPECT_EQ(nGroupCap[0], 7);
    EXPECT_EQ(position(0, 5), -1);
    EXPECT_EQ(pParaInfo[0][5].Para_No, 6);
    for (const auto& m : sink.msgs) {
        if (m.code == kParaConfigured) {
            EXPECT_EQ(m.sequence, 0u);  // configured rows from the drive are not awaited
        }
    }
    EXPECT_EQ(pParaInfo[1][5].Get_Val(), -300);  // value word of the block, sign rule applied
    EXPECT_FALSE(drive.unlocked());
    EXPECT_EQ(nComLockCount, 0);

    GodMode.Set_Hidden(true);
    Clear_Para_Workspace();
    run(1);
    ASSERT_EQ(sink.count(kParaConfigRead), 1) << err();
    EXPECT_EQ(nGroupNo, 8);
    EXPECT_EQ(nHiddenGroupNo, 3);
    EXPECT_EQ(pParaInfo[6][1].Get_Val(), 9);
    EXPECT_TRUE(drive.unlocked());  // the engineering flag keeps it open on purpose
}

TEST_F(Fx, TheEngineeringFlagIsTakenOnceWhenTheCommandStarts)
{
    // The command waits for the port while the flag is switched on: it keeps the flag it started
    // with for every step, so it takes the visible groups and shuts P2-08 at its end.
    ASSERT_TRUE(get_mutex(0x123));
    sink.reset();
    thread.SetCmd(1);
    thread.Start();
    for (int i = 0; i < 100000 && thread.GetBusyCmd() != 1; ++i)
        std::this_thread::yield();
    ASSERT_EQ(thread.GetBusyCmd(), 1);
    GodMode.Set_Hidden(true);
    release_mutex();
    waitIdle();
    ASSERT_EQ(sink.count(kParaConfigRead), 1) << err();
    EXPECT_EQ(nGroupNo, 5);
    EXPECT_EQ(nHiddenGroupNo, 0);
    EXPECT_FALSE(drive.unlocked());
}

TEST_F(Fx, DriveCountsAreBoundedBeforeAnythingIsMadeRoomFor)
{
    drive_image::Version tooMany;  // a group of 300 parameters
    tooMany.visibleGroups = 1;
    tooMany.groups.resize(1);
    for (int no = 0; no < 300; ++no)
        tooMany.groups[0].push_back({0, no, {}});
    drive_image::Version tooWide;  // 16 visible groups
    tooWide.visibleGroups = 16;
    tooWide.groups.resize(16);
    for (const auto* v : {&tooMany, &tooWide}) {
        drive.loadParameters(*v);
        run(1);
        ASSERT_EQ(sink.codes(), std::vector<int>{kParaFailed});
        EXPECT_EQ(sink.msgs[0].errText.toStdString(), "Para Group No. > Limit !");
        EXPECT_FALSE(drive.unlocked());
        EXPECT_TRUE(pParaInfo[0].empty());
    }
}

TEST_F(Fx, LayoutFromTableThenValuesFromDrive)
{
    readDrive();
    EXPECT_EQ(nGroupNo, 5);
    EXPECT_EQ(nParaVer, 1012);
    EXPECT_EQ(nGroupCap[2], 35);  // P2-09 hidden
    EXPECT_EQ(pParaInfo[2][9].Para_No, 10);
    EXPECT_EQ(pParaInfo[2][9].Get_Val(), 101);
    EXPECT_EQ(pParaInfo[0][0].Get_Val(), 1012);
    EXPECT_EQ(pParaInfo[0][5].Get_Val(), -15);
    EXPECT_EQ(QByteArray(NewModelInfo.Comment), "Load from Torv-B Drv");
    EXPECT_EQ(QByteArray(NewModelInfo.KpName), "  ");
    int values = 0;
    for (const auto& m : sink.msgs) {
        if (m.code == kParaValueSet) {
            EXPECT_NE(m.sequence, 0u);  // every value of a full read is awaited
            ++values;
        }
    }
    int shown = 0;
    for (int g = 0; g < nGroupNo; ++g)
        shown += nGroupCap[g];
    EXPECT_EQ(values, shown);
    EXPECT_EQ(sink.codes().back(), kParaValuesLoaded);
    EXPECT_FALSE(drive.unlocked());
    EXPECT_EQ(nComLockCount, 0);
}

TEST_F(Fx, LayoutSourcesDecideTheGroups)
{
    GodMode.Set_Hidden(true);
    loadLayout(1012, kSourceDrive);
    EXPECT_EQ(nGroupNo, 8);
    EXPECT_EQ(nHiddenGroupNo, 3);
    EXPECT_FALSE(drive.unlocked());  // the count look always closes again
    Clear_Para_Workspace();
    loadLayout(1012, kSourceKeypad);
    EXPECT_EQ(nGroupNo, 5);  // never hidden groups for a keypad
    EXPECT_EQ(nHiddenGroupNo, 0);
}

TEST_F(Fx, OnlyADriveOfTheSeriesIsReadAndNeverUnlocked)
{
    loadLayout(1012, kSourceDrive);
    drive.setDeviceId(CParaThread::kKeypadNamedId);
    drive.clearReceived();
    struct Case {
        int command;
        const char* text;
        qintptr lParam;
    };
    const Case cases[] = {
        {1, "Not Torvel-B Driver ! Can't Read !", 0},
        {2, "Not Torv-B Driver ! Can't Read !", 1},
        {4, "Not Torv-B Driver ! Can't Read !", 0},
        {10, "Read 1 Para Error !\n\nNot Torv-B Driver ! Can't Read !", 0},
        {15, "Not Torv-B Driver ! Can't Read !", 0},
    };
    thread.SetPara(1, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        nParaSource = kSourceDrive;
        run(c.command);
        ASSERT_EQ(sink.codes(), std::vector<int>{kParaFailed});
        EXPECT_EQ(sink.msgs[0].errText.toStdString(), c.text);
        EXPECT_EQ(sink.msgs[0].lParam, c.lParam);
        EXPECT_EQ(nComLockCount, 0);
    }
    EXPECT_FALSE(wroteP208());
}

TEST_F(Fx, AFailedReadEndsWithCodeZeroAndTheUnlockClosed)
{
    loadLayout(1012, kSourceDrive);
    drive.refuse(address(2, 3), 0x02);
    run(2);
    ASSERT_EQ(sink.codes().back(), kParaFailed);
    EXPECT_EQ(sink.msgs.back().lParam, 1);
    EXPECT_EQ(sink.count(kParaValuesLoaded), 0);
    EXPECT_FALSE(drive.unlocked());
    EXPECT_EQ(nComLockCount, 0);

    run(15);
    EXPECT_EQ(sink.count(kParaCmpBegins), 1);
    EXPECT_EQ(sink.codes().back(), kParaFailed);
    EXPECT_EQ(sink.count(kParaCmpDone), 0);
    EXPECT_FALSE(drive.unlocked());
}

TEST_F(Fx, AcknowledgementsAnswerOnlyTheirOwnMessage)
{
    startValuesHeld();
    ASSERT_EQ(sink.held.size(), 1u);
    const quint64 first = sink.held[0];
    // An acknowledgement of an unawaited message and a stale one do not release the wait.
    thread.acknowledge(0);
    thread.acknowledge(first - 1);
    for (int i = 0; i < 100; ++i)
        pumpEvents();
    EXPECT_EQ(sink.count(kParaValueSet), 1);
    EXPECT_TRUE(thread.isBusy());
    thread.acknowledge(first);
    ASSERT_TRUE(waitFor(kParaValueSet, 2));
    // Late, then out of order: the later acknowledgement answers the message being waited for.
    const quint64 second = sink.held.at(1);
    thread.acknowledge(second);
    thread.acknowledge(first);
    ASSERT_TRUE(waitFor(kParaValueSet, 3));
    sink.autoAck = true;
    thread.acknowledge(sink.held.back());
    waitIdle();
    EXPECT_EQ(sink.codes().back(), kParaValuesLoaded);
}

TEST_F(Fx, StopWhileWaitingEndsQuietlyWithLockFreeAndDriveLocked)
{
    startValuesHeld();
    thread.Stop();
    waitIdle();
    EXPECT_EQ(sink.codes(), std::vector<int>{kParaValueSet});
    EXPECT_EQ(nComLockCount, 0);
    EXPECT_FALSE(drive.unlocked());
    EXPECT_EQ(thread.command(), 0);
}

TEST_F(Fx, IdleCommandsPostNothingAndFreeTheLock)
{
    for (int command : {0, 3, 6, 7, 19}) {
        SCOPED_TRACE(command);
        run(command);
        EXPECT_TRUE(sink.msgs.empty());
        EXPECT_EQ(thread.command(), 0);
        EXPECT_EQ(nComLockCount, 0);
    }
}

TEST_F(Fx, ReadOneAndRepeatWithoutSetCmd)
{
    loadLayout(1012, kSourceDrive);
    const int p = position(1, 5);
    drive.image().write(address(1, 5), std::uint16_t(-42));
    drive.clearReceived();
    thread.SetPara(1, p);
    run(10);
    ASSERT_EQ(sink.codes(), std::vector<int>{kParaValueSet});
    EXPECT_EQ(sink.msgs[0].lParam, Para_Msg_Pos(1, p));
    EXPECT_EQ(pParaInfo[1][p].Get_Val(), -42);
    EXPECT_FALSE(wroteP208());
    // A start without a new command runs the same one again.
    drive.image().write(address(1, 5), 7);
    sink.reset();
    thread.Start();
    waitIdle();
    EXPECT_EQ(pParaInfo[1][p].Get_Val(), 7);

    // A hidden record is not read and nothing is posted.
    pParaInfo[1][p].Conf[kConfAttr708] |= attr708::kHidden;
    run(10);
    EXPECT_TRUE(sink.msgs.empty());
}

TEST_F(Fx, CompareHandsEveryShownValueWithTheDrivesModel)
{
    readDrive();
    drive.image().write(address(1, 55), 1234);
    drive.image().write(0x0500, 1);
    drive.image().write(0x0501, 4);
    std::vector<std::pair<int, int>> drivesValues;
    sink.onMessage = [&](const ParaSink::Msg& m) {
        if (m.code == kParaCmpItem)
            drivesValues.push_back({TmpParaInfo.Para_Gp * 100 + TmpParaInfo.Para_No, TmpParaInfo.Get_Val()});
        if (m.code == kParaCmpBegins) {
            EXPECT_EQ(NewModelInfo.JType, 1);
            EXPECT_EQ(NewModelInfo.WattCode, 4);
        }
    };
    run(15);
    ASSERT_EQ(sink.codes().front(), kParaCmpBegins);
    ASSERT_EQ(sink.codes().back(), kParaCmpDone);
    EXPECT_EQ(pParaInfo[1][55].Get_Val(), 2500);  // the workspace is not changed
    EXPECT_NE(std::find(drivesValues.begin(), drivesValues.end(), std::make_pair(155, 1234)), drivesValues.end());
    EXPECT_FALSE(drive.unlocked());

    // Only hidden records: begin and end, nothing between.
    for (int g = 0; g < nGroupNo; ++g)
        for (int p = 0; p < nGroupCap[g]; ++p)
            pParaInfo[g][p].Conf[kConfAttr708] |= attr708::kHidden;
    run(15);
    EXPECT_EQ(sink.codes(), (std::vector<int>{kParaCmpBegins, kParaCmpDone}));
}

TEST_F(Fx, GuiThreadOperations)
{
    std::int32_t version = 0;
    ASSERT_TRUE(thread.Get_Drv_Version(version)) << err();
    EXPECT_EQ(version, 1012);
    std::int32_t id = 0;
    ASSERT_TRUE(thread.Get_Drv_ID(id, true));
    EXPECT_EQ(id, 0x00030002);
    std::int32_t value = 0;
    ASSERT_TRUE(thread.Read_Reg(address(1, 5), value));
    EXPECT_EQ(value, -300);
    std::uint16_t type = 0;
    EXPECT_FALSE(thread.Get_KeyPad_Version(version, type));
    EXPECT_EQ(err(), "The Device connected is Not KeyPad !");
    EXPECT_EQ(nComLockCount, 0);

    drive.refuse(0x0000, 0x02);
    EXPECT_FALSE(thread.Get_Drv_Version(version));
    EXPECT_EQ(err().rfind("Get Driver's Version failed !\n\n", 0), 0u) << err();
    EXPECT_EQ(nComLockCount, 0);

    bOnLine = false;
    EXPECT_FALSE(thread.LockCom());
    EXPECT_EQ(err(), "It's Off-Line now! Please Set it On-Line!");
    EXPECT_THROW(thread.Get_KeyPad_Version(version, type), ParaThreadError);
}

TEST(ParaMsg, NumberAndValueKeepTheirOwnFields)
{
    const qintptr l = Para_Msg_NoValue(1, std::uint16_t(-1));
    EXPECT_EQ(Para_Msg_Number(l), 1);
    EXPECT_EQ(Para_Msg_Value(l), -1);
    EXPECT_EQ(Para_Msg_Pos(3, 7), 0x30007);
}

} // namespace
