// The parameter worker's parameter-file loads (configuration and values) and the version
// conversion.
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "exchange_text_file.h"
#include "file_obj.h"
#include "par_file_layout.h"
#include "par_file_writer.h"
#include "para_thread_fixture.h"

namespace {

// Extends ParaThreadFixture with a temporary directory per test, so files written by one test are
// never read by another. The helpers write copies and patched copies of the sample parameter file
// there and drive the worker's configuration load (command 5) and value load (command 11).
struct FileFx : ParaThreadFixture {
    QTemporaryDir dir;
    QString sample() const { return bin() + "/" + demo::kSampleFile; }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A copy of a file with some bytes changed.
    QString patched(const QString& from, const char* name, qint64 at, QByteArray bytes)
    {
        QFile in(from);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray data = in.readAll();
        // The replacement is as long as the bytes removed, so the copy keeps the file's length and
        // every later offset. For example, at 4 with four bytes overwrites bytes 4 to 7 only.
        data.replace(int(at), bytes.size(), bytes);
        QFile out(path(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return out.fileName();
    }
    // No layout is loaded first, because the configuration load builds the workspace groups from
    // the file itself.
    void loadConfig(const QString& file)
    {
        thread.SetFileName(file);
        run(5);
    }
    void loadValues(const QString& file)
    {
        thread.SetFileName(file);
        // The value load needs an existing layout to match against, so the version 1012 layout for
        // a parameter-file source is set up before command 11 runs.
        loadLayout(1012, kSourceParFile);
        run(11);
    }
    static std::vector<std::int32_t> values()
    {
        // Flattened group by group and position by position, so comparing two results also checks
        // the counts and the order of the records.
        std::vector<std::int32_t> out;
        for (int g = 0; g < nGroupNo; ++g)
            for (int p = 0; p < nGroupCap[g]; ++p)
                out.push_back(pParaInfo[g][p].Get_Val());
        return out;
    }
    // at() throws std::out_of_range when k is past the end, so a run that posted fewer messages
    // fails the test instead of reading past the vector.
    std::string errorOf(std::size_t k = 0) const { return sink.msgs.at(k).errText.toStdString(); }
};

TEST_F(FileFx, SampleFileConfigurationAndValuesMatchTheSimulatedDrive)
{
    loadConfig(sample());
    ASSERT_EQ(sink.codes().back(), kParaConfigRead) << err();
    EXPECT_EQ(nGroupNo, 5);
    EXPECT_EQ(nParaVer, 1012);
    // Every kParaConfigured notice must carry a nonzero sequence, unlike value notices, which the
    // round-trip test expects to be posted with sequence 0.
    for (const auto& m : sink.msgs) {
        if (m.code == kParaConfigured) {
            EXPECT_NE(m.sequence, 0u);
        }
    }
    for (int g = 0; g < nGroupNo; ++g)
        for (int p = 0; p < nGroupCap[g]; ++p) {
            const CParaInfo& r = pParaInfo[g][p];
            const auto drives = drive.image().cfgBlock(address(g, r.Para_No));
            // The drive's block is compared without its last word, so Conf is checked against each
            // of the drive's words but that one.
            EXPECT_TRUE(std::equal(drives.begin(), drives.end() - 1, r.Conf.begin())) << g << "-" << r.Para_No;
        }

    // The value load starts from an empty workspace, so the values must come from the file, not
    // from the configuration load just checked.
    Clear_Para_Workspace();
    loadValues(sample());
    ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << err();
    for (int g = 0; g < nGroupNo; ++g)
        for (int p = 0; p < nGroupCap[g]; ++p) {
            const std::uint16_t at = address(g, pParaInfo[g][p].Para_No);
            if (at >= 0x0300 && at <= 0x0302)
                continue;  // the simulated drive's link is the one this test set up
            EXPECT_EQ(pParaInfo[g][p].Get_orgVal(), drive.image().read(at)) << g << "-" << pParaInfo[g][p].Para_No;
        }
    EXPECT_EQ(QByteArray(NewModelInfo.Comment), demo::kSampleComment);
}

TEST_F(FileFx, WrittenFilesReadBackInBothLayouts)
{
    readDrive();
    // The negative value is stored as its 16-bit two's complement, 0xFF85, which both file layouts
    // must bring back as -123.
    pParaInfo[1][position(1, 5)].Set_Val(std::uint16_t(-123));
    pParaInfo[2][position(2, 10)].Set_Val(777);
    Set_Model_Text(WorkModelInfo.Comment, sizeof WorkModelInfo.Comment, "round trip");
    const auto written = values();
    // The group counts are kept so that the configuration load of each written file can be checked
    // to rebuild the same groups.
    const ParaGroupCounts caps = nGroupCap;
    ASSERT_TRUE(Save_Parameter_File(path("a.par"))) << err();
    ASSERT_TRUE(Save_Parameter_File_2319(path("b.par"))) << err();

    CFileObj head(path("a.par"));
    ASSERT_TRUE(head.bInitOk);
    EXPECT_EQ(head.DeviceID, 0x00030002u);
    EXPECT_EQ(head.DrvVer, 1012);
    EXPECT_EQ(head.VisibleGroupNo, 5);

    // Both writers' layouts must give back the same values, comment and group counts through the
    // same two load commands.
    for (const char* name : {"a.par", "b.par"}) {
        SCOPED_TRACE(name);
        Clear_Para_Workspace();
        loadValues(path(name));
        ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << err();
        EXPECT_EQ(values(), written);
        EXPECT_EQ(QByteArray(NewModelInfo.Comment), "round trip");

        Clear_Para_Workspace();
        loadConfig(path(name));
        ASSERT_EQ(sink.codes().back(), kParaConfigRead) << err();
        EXPECT_EQ(nGroupCap, caps);
        // A record's position and its number differ: position 9 of group 2 holds P2-10, and the
        // configuration load must restore that number there.
        EXPECT_EQ(pParaInfo[2][9].Para_No, 10);
    }
}

// A file saved before unlock codes were kept out of files may still carry one in P2-08. Whatever
// loads it (values or configuration from a parameter file, values from an exchange file) takes
// the closing code instead, in the value and in the configuration word that saved files carry,
// so it is never shown, saved again or written to a drive.
TEST_F(FileFx, AnUnlockCodeInP208OfAFileComesInAsTheClosingCode)
{
    const DriveCodes c = *codes();
    for (std::uint16_t unlock : {c.firstUnlock, c.secondUnlock}) {
        SCOPED_TRACE(unlock);
        readDrive();
        const int at = position(2, 8);
        ASSERT_GE(at, 0);
        CParaInfo& old = pParaInfo[2][std::size_t(at)];
        // Both the configuration word and the value take the unlock code, so the saved files carry
        // it in each place the loads must replace.
        old.Conf[kConfVal] = unlock;
        old.Set_Val(unlock);
        ASSERT_TRUE(Save_Parameter_File(path("old.par"))) << err();
        ASSERT_TRUE(Save_Parameter_File_2319(path("old2319.par"))) << err();
        ASSERT_TRUE(Save_Para_to_TextFile(path("old.txt"))) << err();
        // The position is looked up again on each call, because every load rebuilds the workspace
        // and a position found earlier may no longer apply. The record is returned as a copy.
        auto p208 = [] { return pParaInfo[2][std::size_t(position(2, 8))]; };

        for (const char* name : {"old.par", "old2319.par"}) {
            SCOPED_TRACE(name);
            Clear_Para_Workspace();
            loadValues(path(name));
            ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << err();
            EXPECT_EQ(p208().Get_orgVal(), c.closing);
        }
        Clear_Para_Workspace();
        loadConfig(path("old.par"));
        ASSERT_EQ(sink.codes().back(), kParaConfigRead) << err();
        EXPECT_EQ(p208().Get_orgVal(), c.closing);
        EXPECT_EQ(p208().Conf[kConfVal], c.closing);

        Clear_Para_Workspace();
        // The text load (command 18) matches keys against an existing layout, so one is loaded for
        // a text-file source first.
        loadLayout(1012, kSourceTextFile);
        thread.SetFileName(path("old.txt"));
        run(18);
        ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << err();
        EXPECT_EQ(p208().Get_orgVal(), c.closing);
        // The workspace is cleared, so the next unlock code starts again from a fresh drive read.
        Clear_Para_Workspace();
    }
}

TEST_F(FileFx, ForeignDeviceIdAsksAndNoEndsTheLoadQuietly)
{
    // Overwrites four bytes at offset 4, which the test treats as the file's device ID. The rest
    // of the sample stays valid.
    const QString foreign = patched(sample(), "foreign.par", 4, QByteArray("\x01\x00\x03\x00", 4));
    sink.answerYes = false;
    loadConfig(foreign);
    // No is the user's choice, not a failure: nothing for the editor to report.
    EXPECT_TRUE(sink.msgs.empty()) << sink.codes().size();
    EXPECT_FALSE(thread.isBusy());
    ASSERT_EQ(sink.asked.size(), 1u);
    EXPECT_EQ(sink.asked[0].toStdString(), "This is not an Torvel-B parameter file!\nStill Open it?");
    // Answering yes to the same question lets the load go on to a normal kParaConfigRead.
    sink.answerYes = true;
    loadConfig(foreign);
    EXPECT_EQ(sink.codes().back(), kParaConfigRead);
}

TEST_F(FileFx, FilesCannotChooseRegisterAddresses)
{
    CFileObj head(sample());
    ASSERT_TRUE(head.bInitOk);
    int total = 0;
    for (int n : head.pGroupCap)
        total += n;
    // configOffset gives where the configuration records start, from the total group count
    // (visible plus hidden) and the total number of parameters. The case offsets below are counted
    // from there.
    const qint64 config = par::configOffset(head.VisibleGroupNo + head.HiddenGroupNo, total);
    // The first record of group 0 claims to be P1-00, then a number out of order, then one no
    // drive can have.
    struct Case {
        const char* name;
        qint64 at;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"group.par", config + 32, QByteArray("\x01\x00\x00\x00", 4)},
        {"number.par", config + 40 + 36, QByteArray("\x00\x00\x00\x00", 4)},
        {"range.par", config + 36, QByteArray("\x00\x01\x00\x00", 4)},
    };
    // Each patched file must fail both the configuration load and the value load. Each failure
    // text must name a group 0 record, so neither load takes an address from the file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = patched(sample(), c.name, c.at, c.bytes);
        Clear_Para_Workspace();
        loadConfig(file);
        ASSERT_EQ(sink.codes().back(), kParaFailed);
        // rfind with position 0 only matches at the start, so this checks that the text begins
        // with the expected heading.
        EXPECT_EQ(errorOf(sink.msgs.size() - 1).rfind("Load Config from Parameter File Error !\n\nP(0,", 0), 0u)
            << errorOf(sink.msgs.size() - 1);
        Clear_Para_Workspace();
        loadValues(file);
        ASSERT_EQ(sink.codes().back(), kParaFailed);
        EXPECT_EQ(errorOf(sink.msgs.size() - 1).rfind("Load Para from File Error !\n\nP(0,", 0), 0u);
    }
}

TEST_F(FileFx, ValuesGoByGroupAndNumberWhereverTheSubHeaderEnds)
{
    // A file that also holds the hidden P0-05: its values after it would shift by one if taken
    // by position.
    readDrive();
    // The hidden P0-05 is built from the drive's own configuration block and inserted at position
    // 5. The group count is raised to match, so the saved file holds one record more than the
    // layout the load uses.
    CParaInfo hidden;
    hidden.Set_Config(drive.image().cfgBlock(address(0, 5)).data());
    hidden.Set_Idx(0, 5);
    pParaInfo[0].insert(pParaInfo[0].begin() + 5, hidden);
    ++nGroupCap[0];
    ASSERT_TRUE(Save_Parameter_File(path("withhidden.par"))) << err();
    Clear_Para_Workspace();
    loadValues(path("withhidden.par"));
    ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << err();
    // The loaded layout has no P0-05, so position 5 holds P0-06. It must get P0-06's own value,
    // -15, not the value saved at that position in the file.
    EXPECT_EQ(pParaInfo[0][5].Para_No, 6);
    EXPECT_EQ(pParaInfo[0][5].Get_Val(), -15);

    // A longer sub-header than the group count needs: its stored length says where values begin.
    QFile in(sample());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray data = in.readAll();
    // The sub-header length is a little-endian word at offset 130, counted from offset 128. If it
    // were 40, the 16 zero bytes would go in at offset 168 and the word would become 56.
    const int subLen = qFromLittleEndian<std::uint16_t>(data.constData() + 130);
    data.insert(128 + subLen, QByteArray(16, '\0'));
    qToLittleEndian<std::uint16_t>(std::uint16_t(subLen + 16), data.data() + 130);
    QFile out(path("longsub.par"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
    out.close();
    Clear_Para_Workspace();
    loadConfig(out.fileName());
    ASSERT_EQ(sink.codes().back(), kParaConfigRead) << err();
    Clear_Para_Workspace();
    loadValues(out.fileName());
    ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << err();
    EXPECT_EQ(pParaInfo[1][5].Get_Val(), -300);
    EXPECT_EQ(QByteArray(NewModelInfo.Comment), demo::kSampleComment);

    // A workspace parameter the file does not hold fails the load rather than keep a stale value.
    readDrive();
    // The last record of group 1 is left out of the saved file, but the value load rebuilds the
    // full layout, so P1-55 has no value in the file.
    --nGroupCap[1];
    ASSERT_TRUE(Save_Parameter_File(path("short1.par"))) << err();
    Clear_Para_Workspace();
    loadValues(path("short1.par"));
    ASSERT_EQ(sink.codes().back(), kParaFailed);
    EXPECT_EQ(sink.msgs.back().errText.toStdString(), "Load Para from File Error !\n\nP1-55 is not in the file !");
}

TEST_F(FileFx, ConfigFlagClearAndShortFiles)
{
    // Clears the two bytes at offset 128, which the test treats as the flag that says the file
    // carries configuration records.
    const QString noConfig = patched(sample(), "noconfig.par", 128, QByteArray("\x00\x00", 2));
    loadConfig(noConfig);
    ASSERT_EQ(sink.codes(), std::vector<int>{kParaFailed});
    EXPECT_EQ(errorOf(), "Load Config from Parameter File Error !\n\nThis Parameter File contains NO Config Info !");

    // Without configuration records the values go by position, only when the groups agree.
    Clear_Para_Workspace();
    loadValues(noConfig);
    EXPECT_EQ(sink.codes().back(), kParaValuesLoaded) << err();

    // QFile::copy does not overwrite an existing file, which is why this copy is made in the
    // test's own empty directory.
    QFile::copy(sample(), path("short.par"));
    QFile shortFile(path("short.par"));
    // Cutting the last 30 bytes leaves a header that promises more data than the file holds, so
    // the read fails partway.
    ASSERT_TRUE(shortFile.resize(shortFile.size() - 30));
    Clear_Para_Workspace();
    loadConfig(path("short.par"));
    ASSERT_EQ(sink.codes().back(), kParaFailed);
    EXPECT_NE(errorOf(sink.msgs.size() - 1).find("Read error !"), std::string::npos) << errorOf(sink.msgs.size() - 1);

    // No layout is loaded here. The missing file fails when it is opened, and that failure must be
    // the only message.
    thread.SetFileName(path("missing.par"));
    run(11);
    ASSERT_EQ(sink.codes(), std::vector<int>{kParaFailed});
    EXPECT_EQ(errorOf(), "Load Para from File Error !\n\nLoad Parameter File Init Failed !");
}

// ---- version conversion ----

CParaInfo rec(int g, int no, std::int32_t value, std::uint16_t max = 1000, std::uint16_t attr708 = 0)
{
    // Min is 0, because the block starts zeroed, and the default is 7. The int32 value is cut to
    // 16 bits, so a default taken in conversion shows as 7 in the expected values.
    CParaInfo r;
    ConfBlock c{};
    c[kConfMax] = max;
    c[kConfDef] = 7;
    c[kConfAttr708] = attr708;
    r.Set_Config(c);
    r.Set_Idx(g, no);
    r.Set_Val(std::uint16_t(value));
    return r;
}

// One conversion scenario for group 1. The loop supplies the same group 0 in both versions and a
// group 2 that only the new version has.
struct CvtCase {
    const char* name;
    std::vector<CParaInfo> oldGroup;  // group 1 of the old version
    std::vector<CParaInfo> newGroup;  // group 1 of the new version
    std::vector<int> codes;           // code of each new record
    std::vector<std::int32_t> values;
    QString reason;                   // sCvtReason after the last prompt or default
};

TEST_F(ParaThreadFixture, ConversionMergesByKeyInOnePass)
{
    const QString fresh = "A New Parameter !";
    // In "inserted", old numbers 0, 1, 3 and 5 keep their values by key, and the new P1-02 gets
    // code 11 with default 7. In "overshoot", old P1-04 lies past the new group's end and is
    // dropped. In the last two cases, code 12 keeps the new record's own value 0, not the default.
    const std::vector<CvtCase> cases = {
        {"inserted", {rec(1, 0, 10), rec(1, 1, 11), rec(1, 3, 13), rec(1, 5, 15)},
         {rec(1, 0, 0), rec(1, 1, 0), rec(1, 2, 0), rec(1, 3, 0), rec(1, 5, 0)},
         {10, 10, 11, 10, 10}, {10, 11, 7, 13, 15}, fresh},
        {"overshoot", {rec(1, 0, 10), rec(1, 1, 11), rec(1, 4, 14)},
         {rec(1, 0, 0), rec(1, 1, 0), rec(1, 2, 0)}, {10, 10, 11}, {10, 11, 7}, fresh},
        {"old shorter", {rec(1, 0, 10)}, {rec(1, 0, 0), rec(1, 1, 0), rec(1, 2, 0)}, {10, 11, 11}, {10, 7, 7}, fresh},
        {"signed changed", {rec(1, 0, 5)}, {rec(1, 0, 0, 1000, attr708::kSigned)}, {12}, {0},
         "New Version's Hex or Signed attribution of Config changed !"},
        {"out of range", {rec(1, 0, 500)}, {rec(1, 0, 0, 300)}, {12}, {0},
         "Value Exceeds the range of New Version Config !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clear_Para_Workspace();
        nOldGroupNo = 2;
        pOldParaInfo[0] = {rec(0, 0, 1009, 0xFFFF)};
        pOldParaInfo[1] = c.oldGroup;
        nOldGroupCap = {};
        nOldGroupCap[0] = 1;
        nOldGroupCap[1] = int(c.oldGroup.size());
        nNewParaVer = 1012;
        // The group counts are set before the groups are filled, and the counts are then written
        // directly so each group matches its hand-made records.
        Set_Group_Counts(3, 3);
        pParaInfo[0] = {rec(0, 0, 0, 0xFFFF)};
        pParaInfo[1] = c.newGroup;
        pParaInfo[2] = {rec(2, 0, 0)};  // a group only the new version has
        nGroupCap[0] = 1;
        nGroupCap[1] = int(c.newGroup.size());
        nGroupCap[2] = 1;
        QString reason;
        // A notice whose lParam has 1 in its upper 16 bits belongs to group 1. The reason text is
        // read as each such notice arrives, except kParaCvtOld, so it ends up holding the last
        // prompt's reason.
        sink.onMessage = [&](const ParaSink::Msg& m) {
            if ((m.lParam >> 16) == 1 && m.code != kParaCvtOld)
                reason = sCvtReason.get();
        };
        run(14);
        ASSERT_EQ(sink.codes().back(), kParaValuesLoaded) << err();
        EXPECT_EQ(reason, c.reason);
        std::vector<int> codes;
        std::vector<std::int32_t> got;
        for (const auto& m : sink.msgs) {
            if (m.code == kParaValuesLoaded)
                continue;
            // Every notice but the closing kParaValuesLoaded carries a nonzero sequence.
            EXPECT_NE(m.sequence, 0u);
            if ((m.lParam >> 16) == 1)
                codes.push_back(m.code);
        }
        for (const auto& r : pParaInfo[1])
            got.push_back(r.Get_Val());
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(got, c.values);
        EXPECT_EQ(sink.msgs.front().code, kParaCvtOld);
        EXPECT_EQ(pParaInfo[0][0].Get_Val(), 1012);  // P0-00 takes the new version
        // Group 2's only record exists in the new version alone, so its default notice comes just
        // before the closing message.
        EXPECT_EQ(sink.msgs[sink.msgs.size() - 2].code, kParaCvtDefault);  // the new group's record
        // The shared reason is left at group 2's new-parameter text, because that record is the
        // last one converted.
        EXPECT_EQ(sCvtReason.get(), fresh);
    }
}

} // namespace
