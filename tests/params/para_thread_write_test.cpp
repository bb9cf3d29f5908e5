// The parameter worker's writes to the drive and the keypad block commands.
#include <future>

#include "para_thread_fixture.h"

namespace {

// Fixture whose tests all start from the drive's version 1012 already read into the workspace, so
// every parameter that `choose` looks up has a record and a position.
struct WriteFx : ParaThreadFixture {
    // Holds the reset, arming and second-reset codes that the tests write into P2-08, loaded from
    // the binary folder once per fixture.
    DriveCodes c = *codes();

    void SetUp() override
    {
        ParaThreadFixture::SetUp();
        readDrive();
    }
    // Sets Pg-no's value in the workspace and points the worker at it.
    int choose(int g, int no, std::uint16_t value)
    {
        // `position` gives the workspace slot, not the parameter number. `SetPara` takes that
        // slot, and the tests compare it with the message's lParam.
        const int p = position(g, no);
        EXPECT_GE(p, 0);
        pParaInfo[g][p].Set_Val(value);
        thread.SetPara(g, p);
        return p;
    }
    // `at` throws instead of reading past the end when fewer messages arrived. errText is filled
    // only for a `kParaFailed` message, so it is empty for any other code.
    std::string errorOf(std::size_t k = 0) const { return sink.msgs.at(k).errText.toStdString(); }
};

TEST_F(WriteFx, WriteOnePostsWrittenAndLinkParameterInOwnFields)
{
    int p = choose(1, 55, 3000);
    run(8);
    // Command 8 writes the single chosen parameter. An ordinary parameter posts one
    // `kParaWritten`, whose lParam packs the group and the workspace position.
    EXPECT_EQ(sink.codes(), std::vector<int>{kParaWritten});
    EXPECT_EQ(sink.msgs[0].lParam, Para_Msg_Pos(1, p));
    EXPECT_EQ(drive.image().read(address(1, 55)), 3000);

    // P3-01 is a link setting, so the worker also posts `kParaLinkWritten`, carrying parameter
    // number 1 and the new value 2 for the editor to act on.
    p = choose(3, 1, 2);
    run(8);
    ASSERT_EQ(sink.codes(), (std::vector<int>{kParaWritten, kParaLinkWritten}));
    EXPECT_EQ(Para_Msg_Number(sink.msgs[1].lParam), 1);
    EXPECT_EQ(Para_Msg_Value(sink.msgs[1].lParam), 2);
    // Still 1 after the write, because the worker leaves the PC's own baud setting alone.
    EXPECT_EQ(nBaud, 1);  // the PC side follows only when the editor says so
}

TEST_F(WriteFx, ResetRefusedWhileServoOn)
{
    // With the servo on, writing the reset code to P2-08 is refused. `rfind(prefix, 0) == 0` is a
    // starts-with test, so the text after the prefix may vary.
    drive.setServoOn(true);
    choose(2, 8, c.reset);
    run(8);
    ASSERT_EQ(sink.codes(), std::vector<int>{kParaFailed});
    EXPECT_EQ(errorOf().rfind("Write 1 Para Error !\n\n0x29:Can't Reset Parameters while Servo ON !\n\n", 0), 0u)
        << errorOf();
    EXPECT_EQ(drive.resetCount(), 0);
    // The port lock count is back to zero even though the run ended in failure.
    EXPECT_EQ(nComLockCount, 0);
}

TEST_F(WriteFx, ResetWithAndWithoutReply)
{
    // At the drive's default link the reply comes back.
    ASSERT_TRUE(connectAt(1, 3, 0)) << err();
    // P1-55 is moved away from 3000 so that the reset can be seen restoring it.
    drive.image().write(address(1, 55), 1111);
    choose(2, 8, c.reset);
    run(8);
    ASSERT_EQ(sink.codes(), (std::vector<int>{kParaWritten, kParaDriveReset})) << err();
    EXPECT_EQ(Para_Msg_Number(sink.msgs[1].lParam), 8);
    EXPECT_EQ(std::uint16_t(Para_Msg_Value(sink.msgs[1].lParam)), c.reset);
    EXPECT_EQ(drive.resetCount(), 1);
    EXPECT_EQ(drive.image().read(address(1, 55)), 3000);  // back at its default

    // Elsewhere the drive answers at its defaults, which the program does not hear: still done.
    ASSERT_TRUE(connectAt(5, 1, 0)) << err();
    run(8);
    ASSERT_EQ(sink.codes(), (std::vector<int>{kParaWritten, kParaDriveReset})) << err();
    EXPECT_EQ(drive.resetCount(), 2);
    EXPECT_EQ(drive.station(), 1);
}

TEST_F(WriteFx, SecondResetCodeActsOnlyWhenArmed)
{
    // Without arming first, the second reset code is written like any other value and no reset
    // happens.
    choose(2, 8, c.secondReset);
    run(8);
    EXPECT_EQ(sink.codes(), std::vector<int>{kParaWritten});
    EXPECT_EQ(drive.resetCount(), 0);

    choose(2, 8, c.resetArming);
    run(8);
    choose(2, 8, c.secondReset);
    // This reconnects at the drive's defaults before the armed reset, so the reply after the reset
    // is heard.
    ASSERT_TRUE(connectAt(1, 3, 0)) << err();
    run(8);
    EXPECT_EQ(sink.codes(), (std::vector<int>{kParaWritten, kParaDriveReset}));
    EXPECT_EQ(drive.resetCount(), 1);
}

TEST_F(WriteFx, WriteOneFailures)
{
    // The drive answers writes to P1-03 with exception code 0x02, which appears as "#CErr" in the
    // text.
    drive.refuse(address(1, 3), 0x02);
    choose(1, 3, 50);
    run(8);
    ASSERT_EQ(sink.codes(), std::vector<int>{kParaFailed});
    EXPECT_EQ(errorOf().rfind("Write 1 Para Error !\n\nP1-3 Write Error ! \n\n#CErr", 0), 0u) << errorOf();

    // A keypad device is refused before any write. The received bytes must hold no ":0106" frame,
    // which would be a write-single-register request to station 1.
    drive.setDeviceId(CParaThread::kKeypadNamedId);
    drive.clearReceived();
    choose(1, 2, 77);
    run(8);
    ASSERT_EQ(sink.codes(), std::vector<int>{kParaFailed});
    // The keypad answered: there is no link error in this run, and the refusal above is not
    // carried over.
    EXPECT_EQ(errorOf(), "Write 1 Para Error !\n\nNot Torv-B Driver ! Can't W !\n\n");
    drive.waitIdle(1000);
    const auto got = drive.received();
    EXPECT_EQ(std::string(got.begin(), got.end()).find(":0106"), std::string::npos);
}

TEST_F(WriteFx, WriteChangedWritesOnlyFlaggedAndFollowsLinkChanges)
{
    // Nothing is flagged as modified, so command 9 only reports completion and shows no page.
    run(9);
    EXPECT_EQ(sink.codes(), std::vector<int>{kParaAllWritten});
    EXPECT_TRUE(sink.pages.empty());

    nWriteMode = 1;
    auto flag = [](int g, int no, std::uint16_t v) {
        CParaInfo& r = pParaInfo[g][position(g, no)];
        r.Set_Val(v);
        r.Set_Modify(true);
    };
    // Order matters: station, then baud, then P4-04. The last write must reach the drive at its
    // new station and speed, which `nSta` and `nBaud` follow.
    flag(3, 0, 2);   // station first,
    flag(3, 1, 2);   // then the baud code,
    flag(4, 4, 33);  // and a write at the new settings
    // The drive as a window bound to it before the write knows it.
    DriveIdentity bound;
    // Records the drive's identity at station 1 before the move. `FollowMoves` later maps it to
    // station 2.
    ASSERT_TRUE(DriveComm.Identify(1, bound)) << sErrMsg.get().toStdString();
    run(9);
    EXPECT_EQ(sink.codes(), (std::vector<int>{kParaWritten, kParaWritten, kParaWritten, kParaAllWritten})) << err();
    EXPECT_EQ(sink.pages, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(nSta, 2);
    EXPECT_EQ(nBaud, 2);
    EXPECT_EQ(drive.station(), 2);
    EXPECT_EQ(drive.image().read(address(4, 4)), 33);
    EXPECT_EQ(nComLockCount, 0);
    // The list moved that drive: whatever was bound to it follows it to its new station.
    EXPECT_EQ(FollowMoves(bound).station, 2);
}

TEST_F(WriteFx, WriteChangedStopsAtTheFirstFailure)
{
    // P1-02 is written, P1-03 fails, and P1-04 must keep its image value of 200 because the run
    // stops at the first failure.
    drive.refuse(address(1, 3), 0x02);
    for (int no : {2, 3, 4}) {
        pParaInfo[1][position(1, no)].Set_Val(9);
        pParaInfo[1][position(1, no)].Set_Modify(true);
    }
    run(9);
    EXPECT_EQ(sink.codes(), (std::vector<int>{kParaWritten, kParaFailed}));
    EXPECT_EQ(errorOf(1).rfind("Write Para Error !\n\nP1-3 Write Error ! #CErr", 0), 0u) << errorOf(1);
    EXPECT_EQ(drive.image().read(address(1, 4)), 200);  // nothing after the failure
}

// A keypad with eight blocks and a model of `JType` 1, `WattCode` 3 and name "B1". These values
// reappear in the block words that `BlockWrittenAndReadBack` checks.
struct KeypadFx : WriteFx {
    void SetUp() override
    {
        WriteFx::SetUp();
        drive.setDeviceId(CParaThread::kKeypadNamedId);
        drive.keypad().setCount(8);
        WorkModelInfo.JType = 1;
        WorkModelInfo.WattCode = 3;
        Set_Model_Text(WorkModelInfo.KpName, sizeof WorkModelInfo.KpName, "B1");
    }
    std::uint16_t word(int block, int address) { return drive.keypad().word(block, std::uint16_t(address)); }
};

TEST_F(KeypadFx, BlockWrittenAndReadBack)
{
    std::vector<std::int32_t> before;
    for (int g = 0; g < nGroupNo; ++g)
        for (int p = 0; p < nGroupCap[g]; ++p)
            before.push_back(pParaInfo[g][p].Get_Val());
    thread.SetKpdBlock(3);
    run(12);
    ASSERT_EQ(sink.codes().back(), kParaAllWritten) << err();
    EXPECT_EQ(sink.count(kParaWritten), int(before.size()));
    EXPECT_EQ(sink.pages, (std::vector<int>{0, 1, 2, 3, 4}));
    // Block header: a 0x5A5A marker in word 0, model words from word 1, and group lengths from
    // word 4. A length is the last parameter number plus one, so P0 ending at P0-07 gives 8.
    EXPECT_EQ(word(3, 0), 0x5A5A);
    EXPECT_EQ(word(3, 1), 1);
    EXPECT_EQ(word(3, 2), 1);
    EXPECT_EQ(word(3, 3), 3);
    EXPECT_EQ(word(3, 4), 8);   // P0 ends with P0-07; hidden P0-05 keeps its word untouched
    EXPECT_EQ(word(3, 6), 36);  // P2 ends with P2-35
    // The two name characters sit in words 0x0F and 0x10.
    EXPECT_EQ(word(3, 0x0F), 'B');
    EXPECT_EQ(word(3, 0x10), '1');
    // Values follow from 0x0100, group after group, each group taking its length in words. P1-05
    // therefore sits at 0x0100 + 8 + 5, and the signed cast shows the negative value.
    EXPECT_EQ(word(3, 0x0100), 1012);
    EXPECT_EQ(word(3, 0x0105), 0);
    EXPECT_EQ(std::int16_t(word(3, 0x0100 + 8 + 5)), -300);  // P1-05

    // Round trip: the layout is loaded with the keypad as source, and command 13 reads block 3
    // back. Every value must match the snapshot, and the model name and comment come from the
    // block.
    Clear_Para_Workspace();
    loadLayout(1012, kSourceKeypad);
    run(13);
    ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << err();
    std::vector<std::int32_t> after;
    for (int g = 0; g < nGroupNo; ++g)
        for (int p = 0; p < nGroupCap[g]; ++p)
            after.push_back(pParaInfo[g][p].Get_Val());
    EXPECT_EQ(after, before);
    EXPECT_EQ(QByteArray(NewModelInfo.KpName), "B1");
    EXPECT_EQ(QByteArray(NewModelInfo.Comment), "Load from KeyPad");
    EXPECT_EQ(nComLockCount, 0);
}

TEST_F(KeypadFx, OnlyGroupsZeroToFourGoIntoABlock)
{
    // With hidden groups shown there are eight groups. Only groups 0 to 4 go into a block, and the
    // plain keypad id is accepted as well as the named one.
    GodMode.Set_Hidden(true);
    Clear_Para_Workspace();
    drive.setDeviceId(CParaThread::kDriveId);
    readDrive();
    ASSERT_EQ(nGroupNo, 8);
    drive.setDeviceId(CParaThread::kKeypadId);
    int shown = 0;
    for (int g = 0; g < 5; ++g)
        shown += nGroupCap[g];
    thread.SetKpdBlock(6);
    run(12);
    ASSERT_EQ(sink.codes().back(), kParaAllWritten) << err();
    EXPECT_EQ(sink.count(kParaWritten), shown);
    EXPECT_EQ(sink.pages, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(KeypadFx, ReadRefusesEmptyForeignAndBrokenBlocks)
{
    loadLayout(1012, kSourceKeypad);
    struct Case {
        int block;
        std::uint16_t marker, type, length0;
        const char* text;
    };
    // Word 0 is the marker, word 1 the type and word 4 P0's length. A length of 3 is refused
    // because P0-06 would then fall into group 1's words.
    const Case cases[] = {
        {7, 0, 1, 8, "No Data in Block 7 !"},
        {2, 0x5A5A, 2, 8, "Data is not for Torv-B driver !"},
        {4, 0x5A5A, 1, 300, "Data is not for Torv-B driver !"},  // a length no group can have
        {5, 0x5A5A, 1, 3, "Data is not for Torv-B driver !"},    // P0-06 would lie in group 1
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.block);
        drive.keypad().setWord(k.block, 0, k.marker);
        drive.keypad().setWord(k.block, 1, k.type);
        drive.keypad().setWord(k.block, 4, k.length0);
        thread.SetKpdBlock(std::uint16_t(k.block));
        run(13);
        ASSERT_EQ(sink.codes(), std::vector<int>{kParaFailed});
        EXPECT_EQ(errorOf(), k.text);
        // A failed block read posts lParam 1.
        EXPECT_EQ(sink.msgs[0].lParam, 1);
    }
    drive.setDeviceId(CParaThread::kDriveId);
    run(13);
    EXPECT_EQ(errorOf(), "Not KeyPad ! Can't Read !");
}

TEST(CheckModelInfo, ClampsOutOfRangeWordsComparedUnsigned)
{
    ModelInfo m = Empty_ModelInfo();
    m.JType = 5;
    m.WattCode = 9;
    // Each out-of-range word is clamped to its top value (`JType` 5 becomes 2, `WattCode` 9
    // becomes 6), and one note per clamped field is appended to Comment.
    Check_ModelInfo(m);
    EXPECT_EQ(m.JType, 2);
    EXPECT_EQ(m.WattCode, 6);
    EXPECT_EQ(QByteArray(m.Comment), "J Err !Watt Err !");
    m = Empty_ModelInfo();
    m.JType = 0xFFFF;  // not below 2 when read unsigned
    m.WattCode = 6;
    Check_ModelInfo(m);
    EXPECT_EQ(m.JType, 2);
    EXPECT_EQ(m.WattCode, 6);
}

TEST_F(KeypadFx, BlockWriteOnlyToAKeypad)
{
    // The device check comes before any frame is sent, so no write request reaches the drive.
    drive.setDeviceId(CParaThread::kDriveId);
    drive.clearReceived();
    thread.SetKpdBlock(1);
    run(12);
    ASSERT_EQ(sink.codes(), std::vector<int>{kParaFailed});
    EXPECT_EQ(errorOf(), "Write KeyPad Error !\n\nThe Device connected is Not KeyPad !");
    drive.waitIdle(1000);
    const auto got = drive.received();
    EXPECT_EQ(std::string(got.begin(), got.end()).find(":0106"), std::string::npos);
}

TEST_F(KeypadFx, BlockListOperations)
{
    drive.keypad().setWord(0, 0, 0x5A5A);
    drive.keypad().setWord(1, 0x0F, 'X');
    drive.keypad().setWord(1, 0x10, 'Y');
    std::uint16_t count = 0;
    ASSERT_TRUE(thread.Get_Kpd_Block_Size(count));
    EXPECT_EQ(count, 8);
    std::uint16_t info[5];
    char name[3];
    // Passing false keeps the port lock held between calls (the count stays at 1), so a scan of
    // blocks runs as one locked session. Passing true releases it.
    ASSERT_TRUE(thread.Get_Kpd_File_Info(0, info, name, false));
    EXPECT_EQ(info[0], 0x5A5A);
    EXPECT_EQ(nComLockCount, 1);  // held across the scan
    // Another thread cannot take the port meanwhile.
    SetComLockWaitMs(50);
    // With a 50 ms wait, another thread's attempt to take the lock fails. The default wait is
    // restored straight after.
    EXPECT_FALSE(std::async(std::launch::async, [] { return get_mutex(0x201); }).get());
    SetComLockWaitMs(kComLockWaitMs);
    ASSERT_TRUE(thread.Get_Kpd_File_Info(1, info, name, true));
    EXPECT_STREQ(name, "XY");
    EXPECT_EQ(nComLockCount, 0);

    ASSERT_TRUE(thread.Rename_KeyPad_File(2, 'A', 'b'));
    EXPECT_EQ(word(2, 0x0F), 'A');
    EXPECT_EQ(word(2, 0x10), 'b');

    // `Get_KeyPad_Version` reads the block chosen by `SetKpdBlock`: the version from word 0x0100
    // and the type from word 1.
    drive.keypad().setWord(4, 0x0100, 1012);
    drive.keypad().setWord(4, 0x0001, 1);
    thread.SetKpdBlock(4);
    std::int32_t version = 0;
    std::uint16_t type = 0;
    ASSERT_TRUE(thread.Get_KeyPad_Version(version, type)) << err();
    EXPECT_EQ(version, 1012);
    EXPECT_EQ(type, 1);
}

} // namespace
