/*
 * Builds parameter and scope file images byte by byte with Bytes, without using the reader, and
 * checks what CFileObj takes from them and how it refuses them. parFile, scpFile and oldScpFile
 * build each format from a layout record. Each test changes one field or cuts the image short,
 * then compares bInitOk, the parsed fields and the text left in sErrMsg. FileObjTest writes every
 * image into the fixture's program folder. failure() builds the message that each refused open is
 * expected to leave, from the file type, the reason and the path.
 */
#include <cstring>
#include <functional>

#include "core_fixture.h"
#include "file_obj.h"
#include "hostile_files.h"

namespace {

// The workspace's model record as the parameter code declares it.
struct ModelInfo {
    // Comment and KpName fill 34 bytes, so JType falls at offset 34 and WattCode at 36 with no
    // padding, which is where modelRecord puts them.
    char Comment[31];
    char KpName[3];
    std::uint16_t JType;
    std::uint16_t WattCode;
};

// Little-endian file images written field by field, independently of the reader.
struct Bytes {
    QByteArray b;
    template <typename T>
    Bytes& num(T v)
    {
        char raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof v);  // the test machine is little-endian like the files
        b.append(raw, sizeof raw);
        return *this;
    }
    Bytes& u16(std::uint16_t v) { return num(v); }
    Bytes& i16(std::int16_t v) { return num(v); }
    Bytes& u32(std::uint32_t v) { return num(v); }
    Bytes& i32(std::int32_t v) { return num(v); }
    Bytes& f64(double v) { return num(v); }
    Bytes& raw(const QByteArray& bytes)
    {
        b += bytes;
        return *this;
    }
    Bytes& fill(int n, char c = '\0')
    {
        b += QByteArray(n, c);
        return *this;
    }
    // Pad after a block of n bytes: to the next multiple of 16, a whole 16 when n is one.
    Bytes& pad(int n) { return fill(16 - n % 16, '0'); }
    // A text with a 2-byte length, then its pad.
    Bytes& text16(const QByteArray& t) { return i16(std::int16_t(t.size())).raw(t).pad(t.size() + 2); }
};

// The defaults describe a current parameter file with five groups holding 55 values in all and a
// 256-byte sub-header starting at offset 128; each test changes one field to get its variant.
struct ParLayout {
    std::uint16_t code = CFileObj::kPar;
    std::vector<std::int32_t> visible{12, 9, 20};
    std::vector<std::int32_t> hidden{8, 6};
    std::uint16_t subHeadLen = 256;
    std::uint16_t drvVer = 1234;
};

// The 38-byte record that ends a parameter file; ReadModelInfo is expected to copy it into
// ModelInfo, so its offsets follow that struct.
QByteArray modelRecord()
{
    QByteArray m(38, '\0');
    std::memcpy(m.data(), "a comment", 9);
    std::memcpy(m.data() + 31, "K7", 2);
    m[34] = 3;   // JType 3
    m[36] = 0x21;  // WattCode 0x1021
    m[37] = 0x10;
    return m;
}

// For the defaults, the sub-header at 128 holds the sub-flag, its own length and 124 reserved
// bytes, then the group counts at 256, the caps from 260 to 280 and 'r' bytes up to 384. The drive
// version and the other 54 values follow, then 2 pad bytes, so the model record lies at 496.
QByteArray parFile(const ParLayout& l)
{
    Bytes f;
    f.u16(l.code).u16(1);
    int groups = int(l.visible.size() + l.hidden.size());
    int values = 0;
    for (auto v : l.visible)
        values += v;
    for (auto v : l.hidden)
        values += v;
    // Only the current codes carry DeviceID, the zero after it, the reserved blocks, the sub-flag
    // and the stored sub-header length.
    if (l.code != CFileObj::kParOld)
        f.u32(0x00030002).u16(0).fill(118).u16(1).u16(l.subHeadLen).fill(124);
    f.u16(std::uint16_t(l.visible.size())).u16(std::uint16_t(l.hidden.size()));
    for (auto v : l.visible)
        f.i32(v);
    for (auto v : l.hidden)
        f.i32(v);
    // The reserved tail brings the sub-header up to its stated length; a length below 132 plus the
    // caps' bytes would make this count negative.
    if (l.code != CFileObj::kParOld)
        f.fill(l.subHeadLen - 132 - 4 * groups, 'r');
    f.u16(l.drvVer);
    // Starts at 1 because drvVer is the first value, so the loop writes the remaining values-1.
    for (int i = 1; i < values; ++i)
        f.u16(std::uint16_t(i));
    // 55 values take 110 bytes, so pad adds 2 and the model record starts on a 16-byte boundary.
    if (l.code != CFileObj::kParOld)
        f.pad(2 * values);
    return f.raw(modelRecord()).b;
}

struct Channel {
    std::uint16_t chN;
    std::int16_t idx;
    std::uint32_t flag;
    double scaler;
    QByteArray format, name;
};

struct ScpLayout {
    std::uint16_t code = CFileObj::kScp;
    std::uint16_t scopeType = 101;
    QByteArray title = "Speed response";  // 14 characters: a block of 16, then 16 pad bytes
    std::vector<Channel> channels{{1, 5, 0, 0.5, "%10.2f", "Speed"}, {2, 9, 1, 2.0, "%8.0f", "Torque"}};
    std::uint32_t dataNo = 8;
};

// ChNo lies at 132, DataNo at 140 and the title length at 256, the offsets the hostile tests
// overwrite. Bytes 148 and 150 hold ScpSec and the scope type, except in the header-only code,
// where they are reserved up to 256.
QByteArray scpFile(const ScpLayout& l)
{
    Bytes f;
    f.u16(l.code).u16(0x1001).u32(0x00030002).fill(120);
    f.u16(0).u16(128).i16(std::int16_t(l.channels.size())).u16(0).u32(0).u32(l.dataNo).u16(0).u16(0);
    if (l.code == CFileObj::kScpNoData)
        f.fill(108);
    else
        f.u16(6).u16(l.scopeType).fill(104);
    f.text16(l.title);
    for (const Channel& c : l.channels)
        f.u16(c.chN).i16(c.idx).u32(c.flag).f64(c.scaler).text16(c.format).text16(c.name);
    // The header-only code ends after the channel items, with no samples.
    if (l.code == CFileObj::kScpNoData)
        return f.b;
    // Channel n holds n*1000+i, negated from the second channel on, so the second channel's last
    // of 8 samples is -1007. Scope type 1 adds a 4-byte time stamp per sample, and each block is
    // padded on its own.
    for (std::size_t n = 0; n < l.channels.size(); ++n) {
        for (std::uint32_t i = 0; i < l.dataNo; ++i)
            f.i16(std::int16_t(int(n * 1000 + i) * (n ? -1 : 1)));
        f.pad(int(2 * l.dataNo));
        if (l.scopeType == 1) {
            for (std::uint32_t i = 0; i < l.dataNo; ++i)
                f.u32(100000 + i);
            f.pad(int(4 * l.dataNo));
        }
    }
    return f.b;
}

// Has no fixed header: the title's 4-byte length sits at offset 4, the names use 30-byte fields,
// and from version 2 two scalers and two length-prefixed formats follow. After these come the
// samples, dataNo per channel, with no pad.
QByteArray oldScpFile(std::uint16_t version, std::int32_t channels = 2, std::uint32_t dataNo = 3)
{
    Bytes f;
    f.u16(CFileObj::kScpOld).u16(version).i32(5).raw("Title").i32(channels);
    QByteArray name1("Position"), name2(30, 'N');  // the second fills its field without a zero
    f.raw(name1).fill(30 - name1.size()).raw(name2);
    if (version >= 2)
        f.f64(0.25).f64(4.0).i32(5).raw("%6.1f").i32(2).raw("%n");
    f.u32(dataNo);
    // Writes 2*dataNo values whatever channels says; with 3 samples the first channel gets 0, 1, 2
    // and the second 3, 4, 5.
    for (std::uint32_t i = 0; i < 2 * dataNo; ++i)
        f.i16(std::int16_t(i));
    return f.b;
}

struct FileObjTest : ProgramFolderFixture {
    QString write(const QString& name, const QByteArray& bytes)
    {
        put(name, bytes);
        return path(name);
    }
    // Every refused open leaves this text in sErrMsg: the type name, the reason, and the path
    // after "Form:".
    static QString failure(const QString& type, const QString& message, const QString& file)
    {
        return "Open " + type + " Failed!\n" + message + "\nForm:" + file;
    }
};

const QString kPar = "Parameter File of PAR Format";
const QString kScp = "Scope File of SCP Format";

} // namespace

TEST_F(FileObjTest, CurrentParameterHeaderAndModelInfo)
{
    // The read-only code is read with the same layout as the writable one.
    for (std::uint16_t code : {CFileObj::kPar, CFileObj::kParReadOnly}) {
        ParLayout layout;
        layout.code = code;
        CFileObj file(write("drive.PAR", parFile(layout)));  // capitals read like lower case
        ASSERT_TRUE(file.bInitOk) << sErrMsg.get().toStdString();
        EXPECT_EQ(file.sFileType, kPar);
        EXPECT_EQ(file.fCode, code);
        EXPECT_EQ(file.DeviceID, 0x00030002u);
        EXPECT_EQ(file.SubFlag, 1);
        EXPECT_EQ(file.VisibleGroupNo, 3);
        EXPECT_EQ(file.HiddenGroupNo, 2);
        EXPECT_EQ(file.pGroupCap, (std::vector<std::int32_t>{12, 9, 20, 8, 6}));
        EXPECT_EQ(file.DrvVer, 1234);
        EXPECT_EQ(file.HeaderLen(), 128);
        EXPECT_EQ(file.SubHeaderLen(), 256);
        // 55 values take 110 bytes and 2 pad bytes: the record lies at 128 + 256 + 112.
        ModelInfo model{};
        ASSERT_TRUE(file.ReadModelInfo(model));
        EXPECT_STREQ(model.Comment, "a comment");
        EXPECT_STREQ(model.KpName, "K7");
        EXPECT_EQ(model.JType, 3);
        EXPECT_EQ(model.WattCode, 0x1021);
    }
}

TEST_F(FileObjTest, OlderParameterFileHasNoDeviceIdNorPadding)
{
    ParLayout layout;
    layout.code = CFileObj::kParOld;
    // A scope extension does not matter: the file code decides.
    CFileObj file(write("old.scp", parFile(layout)));
    ASSERT_TRUE(file.bInitOk) << sErrMsg.get().toStdString();
    EXPECT_EQ(file.sFileType, kScp);
    EXPECT_EQ(file.DeviceID, 0u);
    EXPECT_EQ(file.DrvVer, 1234);
    // The older layout counts only code and version as its header, and the two counts plus five
    // caps as its sub-header.
    EXPECT_EQ(file.HeaderLen(), 4);
    EXPECT_EQ(file.SubHeaderLen(), 4 * 5 + 4);
    ModelInfo model{};
    ASSERT_TRUE(file.ReadModelInfo(model));
    EXPECT_EQ(model.WattCode, 0x1021);
}

TEST_F(FileObjTest, EveryTruncationOfAParameterHeaderNamesItsStep)
{
    const QByteArray full = parFile(ParLayout{});
    // The bounds follow parFile's defaults: the counts sit at 256, the caps end at 280 and the
    // sub-header ends at 384. Each cut must fail at the step whose bytes are missing.
    const int groupsAt = 256, capsEnd = 260 + 20, subEnd = 128 + 256;
    auto expected = [&](int cut) -> QString {
        const QString p = "Open Parameter File Error! \n";
        if (cut < 2) return "Read FILE CODE Failed !";
        if (cut < 4) return "Read File Version ID Read Failed !";
        // The DeviceID step also covers the two zero bytes after it, up to offset 10.
        if (cut < 10) return p + "Read DeviceID error !";
        if (cut < 128) return p + "Skip Header reserved blank error !";
        if (cut < 130) return p + "Read sub-header: sub-flag error !";
        if (cut < 132) return p + "Read sub-header: sub-header total length error !";
        // The skip over the sub-header's reserved block reports with the same text as the header's
        // skip.
        if (cut < groupsAt) return p + "Skip Header reserved blank error !";
        if (cut < groupsAt + 2) return p + "Visible Group no. Read error !";
        if (cut < groupsAt + 4) return p + "Hidden Group no. Read error !";
        if (cut < capsEnd) return p + "Group Cap[] Read error !";
        if (cut < subEnd) return p + "Skip Group Cap[]'s reserved blank error !";
        if (cut < subEnd + 2) return p + "Read Drive Ver of P0-00 error !";
        return {};
    };
    // At a cut of 386 the header and drive version are whole, so the open succeeds and the
    // expected message is empty.
    for (int cut = 0; cut <= subEnd + 2; ++cut) {
        QString name = write("cut.par", full.left(cut));
        CFileObj file(name);
        QString message = expected(cut);
        EXPECT_EQ(file.bInitOk, message.isEmpty()) << cut;
        if (!message.isEmpty()) {
            EXPECT_EQ(sErrMsg.get(), failure(kPar, message, name)) << cut;
        }
    }
    // A header that reads but a file cut before its model record.
    CFileObj file(write("nomodel.par", full.left(full.size() - 1)));
    ModelInfo model{};
    ASSERT_TRUE(file.bInitOk);
    EXPECT_FALSE(file.ReadModelInfo(model));
}

TEST_F(FileObjTest, HostileParameterHeadersAreRefused)
{
    const QString p = "Open Parameter File Error! \n";
    struct Case {
        ParLayout layout;
        QString message;
    };
    // Each case breaks one limit: 16 visible groups, 16 groups in all, a cap of 257, a negative
    // cap, or a sub-header shorter than its contents.
    ParLayout tooManyVisible, tooManyGroups, groupTooBig, negativeGroup, shortSubHeader;
    tooManyVisible.visible.assign(16, 1);
    tooManyVisible.hidden.clear();
    tooManyVisible.subHeadLen = 256;
    tooManyGroups.visible.assign(10, 1);
    tooManyGroups.hidden.assign(6, 1);
    groupTooBig.visible = {12, 257};
    negativeGroup.visible = {-1};
    shortSubHeader.subHeadLen = 100;
    std::vector<Case> cases{
        {tooManyVisible, p + "Visible Group no. Read error !"},
        {tooManyGroups, p + "Hidden Group no. Read error !"},
        {groupTooBig, p + "Group Cap[] Read error !"},
        {negativeGroup, p + "Group Cap[] Read error !"},
        {shortSubHeader, p + "Skip Group Cap[]'s reserved blank error !"},
    };
    for (auto& c : cases) {
        // Only the short sub-header takes the first branch: parFile would need a negative fill for
        // it, so the image is built whole and just bytes 130 and 131 are overwritten.
        QByteArray bytes = c.layout.subHeadLen < 132 + 20 ? [&] {
            ParLayout ok = c.layout;
            ok.subHeadLen = 256;
            QByteArray b = parFile(ok);
            b[130] = char(c.layout.subHeadLen);  // stored length only; the body stays sound
            b[131] = 0;
            return b;
        }() : parFile(c.layout);
        QString name = write("bad.par", bytes);
        CFileObj file(name);
        EXPECT_FALSE(file.bInitOk);
        EXPECT_EQ(sErrMsg.get(), failure(kPar, c.message, name));
    }
}

TEST_F(FileObjTest, RefusedFilesAndHeaderLengthFailures)
{
    QString missing = path("nothing.par");
    CFileObj none(missing);
    EXPECT_FALSE(none.bInitOk);
    // A missing file has no type yet, hence the empty name between "Open" and "Failed".
    EXPECT_EQ(sErrMsg.get(), "Open  Failed!\nCan't access File\nForm:" + missing);

    // Extensions other than par and scp are refused in any letter case, with a type named from the
    // extension, even though the bytes form a sound parameter file.
    for (auto [name, type] : {std::pair{"x.doc", "Word File"}, {"x.XLS", "Excel File"}, {"x.txt", "Text File"},
                              {"noext", "File"}, {"x.bin", "File"}}) {
        QString file = write(name, parFile(ParLayout{}));
        CFileObj obj(file);
        EXPECT_FALSE(obj.bInitOk);
        EXPECT_EQ(obj.sFileType, QString(type));
        EXPECT_EQ(sErrMsg.get(), failure(type, "Don't support this file format!", file));
    }

    // The 300 zero bytes make sure the refusal comes from the unknown code and not from a short
    // file.
    QString unknown = write("u.par", Bytes().u16(0x1234).u16(1).fill(300).b);
    CFileObj u(unknown);
    EXPECT_FALSE(u.bInitOk);
    EXPECT_EQ(sErrMsg.get(), failure(kPar, "Unknown File Code", unknown));

    // Lengths of files that have no parameter layout fail with a text, never a dialog.
    CFileObj empty;
    QString why;
    EXPECT_EQ(empty.HeaderLen(&why), -1);
    EXPECT_EQ(why, "File not yet oepn!");
    // A scope file opens, but asking it for the parameter header length gives -1.
    CFileObj scope(write("s.scp", scpFile(ScpLayout{})));
    ASSERT_TRUE(scope.bInitOk);
    EXPECT_EQ(scope.HeaderLen(&why), -1);
    EXPECT_EQ(why, "Unknown File Format!");
    ScpLayout noData;
    noData.code = CFileObj::kScpNoData;
    CFileObj old(write("o.scp", scpFile(noData)));
    ASSERT_TRUE(old.bInitOk);
    // This reason is also left in sErrMsg.
    EXPECT_EQ(old.SubHeaderLen(&why), -1);
    EXPECT_EQ(why, "Not Finished!");
    EXPECT_EQ(sErrMsg.get(), "Not Finished!");
    ModelInfo model{};
    EXPECT_FALSE(old.ReadModelInfo(model));
}

// A FIFO or a device link named like a parameter or scope file, or a file past the largest either
// can be, is refused at once with the reason; the window that opens it never waits.
TEST_F(FileObjTest, FilesThatAreNotRegularOrTooLargeAreRefusedAtOnce)
{
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        QString type;
        QString reason;
    };
    const Case cases[] = {
        {"fifo.par", hostile::makeFifo, kPar, "the file is not a regular file"},
        {"fifo.scp", hostile::makeFifo, kScp, "the file is not a regular file"},
        {"zero.par", hostile::linkToDevZero, kPar, "the file is not a regular file"},
        {"zero.scp", hostile::linkToDevZero, kScp, "the file is not a regular file"},
        {"big.par", [](const QString& p) { return hostile::makeSparse(p, CFileObj::kMaxParFileSize + 1); }, kPar,
         "the file is too large"},
        {"big.scp", [](const QString& p) { return hostile::makeSparse(p, CFileObj::kMaxScpFileSize + 1); }, kScp,
         "the file is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name);
        ASSERT_TRUE(c.make(file));
        // The watchdog is named after the call and spans only the open.
        hostile::HangWatchdog dog(std::string("CFileObj::OpenFile on ") + c.name);
        CFileObj obj(file);
        EXPECT_FALSE(obj.bInitOk);
        // The reason is wrapped twice: once by the open step's own text, then by failure's outer
        // form.
        EXPECT_EQ(sErrMsg.get(), failure(c.type, "Open " + c.type + " Failed !\n" + c.reason, file));
    }
}

TEST_F(FileObjTest, CurrentScopeFile)
{
    ScpLayout layout;
    QByteArray bytes = scpFile(layout);
    // 128 + 128 header, title 16 + 16 pad, two items, then per channel 16 sample bytes + 16 pad.
    CFileObj file(write("run.scp", bytes));
    ASSERT_TRUE(file.bInitOk) << sErrMsg.get().toStdString();
    EXPECT_EQ(file.DeviceID, 0x00030002u);
    EXPECT_EQ(file.fVer, 0x1001);
    EXPECT_EQ(file.ChNo, 2);
    EXPECT_EQ(file.DataNo, 8u);
    EXPECT_EQ(file.ScpSec, 6);
    EXPECT_EQ(file.ScopeType, 101);
    EXPECT_EQ(file.pTitle, "Speed response");
    ASSERT_EQ(file.pChItem.size(), 2u);
    EXPECT_EQ(file.pChItem[1].CH_N, 2);
    EXPECT_EQ(file.pChItem[1].idx, 9);
    EXPECT_EQ(file.pChItem[1].ChFlag, 1u);
    EXPECT_EQ(file.pChItem[1].Scaler, 2.0);
    EXPECT_EQ(file.pChItem[1].Format, "%8.0f");
    EXPECT_EQ(file.pChItem[1].ItemName, "Torque");
    ASSERT_EQ(file.ppData.size(), 2u);
    EXPECT_EQ(file.ppData[0], (std::vector<std::int16_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(file.ppData[1][7], -1007);
    // Scope type 101 has no time stamps.
    EXPECT_TRUE(file.ppTimeStamp.empty());
    // 256 header bytes, a 32-byte title, two 48-byte channel items and two 32-byte sample blocks:
    // 448 in all.
    EXPECT_EQ(bytes.size(), 256 + 32 + 2 * (16 + 16 + 16) + 2 * 32);
}

TEST_F(FileObjTest, PadRuleAtSixteenByteBoundaries)
{
    // Titles of 13 and 14 characters (1 and 16 pad bytes), time stamps of type 1, 0x6529.
    for (int titleLength : {0, 13, 14, 15, 30}) {
        ScpLayout layout;
        layout.code = CFileObj::kScpPre;
        layout.scopeType = 1;
        layout.dataNo = 4;  // 8 sample bytes: 8 pad; 16 time-stamp bytes: 16 pad
        layout.title = QByteArray(titleLength, 't');
        CFileObj file(write("p.scp", scpFile(layout)));
        ASSERT_TRUE(file.bInitOk) << titleLength << sErrMsg.get().toStdString();
        EXPECT_EQ(file.pTitle.size(), titleLength);
        ASSERT_EQ(file.ppTimeStamp.size(), 2u);
        EXPECT_EQ(file.ppTimeStamp[1], (std::vector<std::uint32_t>{100000, 100001, 100002, 100003}));
        EXPECT_EQ(file.ppData[1][3], -1003);
    }
}

TEST_F(FileObjTest, HeaderOnlyAndOldLayouts)
{
    ScpLayout noData;
    noData.code = CFileObj::kScpNoData;
    CFileObj header(write("h.scp", scpFile(noData)));
    ASSERT_TRUE(header.bInitOk) << sErrMsg.get().toStdString();
    EXPECT_EQ(header.pChItem.size(), 2u);
    EXPECT_EQ(header.pChItem[0].ItemName, "Speed");
    EXPECT_TRUE(header.ppData.empty());

    // Version 1 has no scalers or formats, so each channel gets scaler 1, format %10.0f, channel
    // number n+1 and idx -1. A name that fills its 30 bytes with no zero is still read whole.
    CFileObj v1(write("v1.scp", oldScpFile(1)));
    ASSERT_TRUE(v1.bInitOk) << sErrMsg.get().toStdString();
    EXPECT_EQ(v1.pTitle, "Title");
    EXPECT_EQ(v1.DeviceID, 0u);
    EXPECT_EQ(v1.ScopeType, 101);
    EXPECT_EQ(v1.ScpSec, 1);
    EXPECT_EQ(v1.pChItem[0].ItemName, "Position");
    EXPECT_EQ(v1.pChItem[1].ItemName, QString(30, 'N'));
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(v1.pChItem[n].Scaler, 1.0);
        EXPECT_EQ(v1.pChItem[n].Format, "%10.0f");
        EXPECT_EQ(v1.pChItem[n].CH_N, n + 1);
        EXPECT_EQ(v1.pChItem[n].idx, -1);
    }
    EXPECT_EQ(v1.ppData[1], (std::vector<std::int16_t>{3, 4, 5}));

    CFileObj v2(write("v2.scp", oldScpFile(2)));
    ASSERT_TRUE(v2.bInitOk) << sErrMsg.get().toStdString();
    EXPECT_EQ(v2.pChItem[0].Scaler, 0.25);
    EXPECT_EQ(v2.pChItem[0].Format, "%6.1f");
    EXPECT_EQ(v2.pChItem[1].Format, "%10.0f");  // "%n" from the file is never used

    // A count of three channels is refused as the channel count, even though only two names
    // follow.
    QString three = write("v3.scp", oldScpFile(2, 3));
    EXPECT_FALSE(CFileObj(three).bInitOk);
    EXPECT_EQ(sErrMsg.get(), failure(kScp, "Read sub-header: CH NO error !", three));
    // Removing the last byte leaves the second channel one sample byte short; this layout's
    // message has no space before the channel number.
    QString cut = write("v4.scp", oldScpFile(2).chopped(1));
    EXPECT_FALSE(CFileObj(cut).bInitOk);
    EXPECT_EQ(sErrMsg.get(), failure(kScp, "Read Channel2 Data Error !", cut));
}

TEST_F(FileObjTest, EveryTruncationOfAScopeFileFailsCleanly)
{
    ScpLayout layout;
    layout.scopeType = 1;
    // Every proper prefix of each image, including one missing only its last pad byte, is refused
    // with the scope failure form, while the whole image opens.
    for (const QByteArray& full : {scpFile(layout), oldScpFile(2), oldScpFile(1)}) {
        for (int cut = 0; cut < full.size(); ++cut) {
            CFileObj file(write("t.scp", full.left(cut)));
            EXPECT_FALSE(file.bInitOk) << cut;
            EXPECT_TRUE(sErrMsg.get().startsWith("Open " + kScp + " Failed!\n")) << cut;
        }
        EXPECT_TRUE(CFileObj(write("t.scp", full)).bInitOk);
    }
    // The message names the channel whose samples are short.
    QByteArray full = scpFile(ScpLayout{});
    // Dropping 17 bytes removes the second channel's 16 pad bytes and its last sample byte.
    QString name = write("c.scp", full.left(full.size() - 16 - 1));
    EXPECT_FALSE(CFileObj(name).bInitOk);
    EXPECT_EQ(sErrMsg.get(), failure(kScp, "Read Channel 2 Data Error !", name));
}

TEST_F(FileObjTest, HostileScopeCountsAndFormats)
{
    struct Case {
        QByteArray bytes;
        QString message;
    };
    QByteArray huge = scpFile(ScpLayout{});
    // With 0xFFFFFFFF samples declared, the first channel's block cannot be read.
    huge.replace(140, 4, QByteArray(4, char(0xFF)));  // DataNo 0xFFFFFFFF
    ScpLayout negative;
    negative.channels.clear();
    QByteArray negativeChannels = scpFile(negative);
    // Bytes 132 and 133 form ChNo; both -1 here and 17 below are refused while the sub-header is
    // read.
    negativeChannels[132] = char(0xFF);  // ChNo -1
    negativeChannels[133] = char(0xFF);
    QByteArray manyChannels = scpFile(negative);
    manyChannels[132] = 17;
    ScpLayout formats;
    formats.channels = {{1, 0, 0, 1, "%n%n%n", "a"}, {2, 0, 0, 1, "%s", "b"}};
    QByteArray longTitle = scpFile(ScpLayout{});
    // A title length of 32767, or one whose high byte 0x80 makes it negative, is refused with this
    // message, which starts with a space.
    longTitle[256] = char(0xFF);  // title length 32767
    longTitle[257] = 0x7F;
    QByteArray negativeTitle = scpFile(ScpLayout{});
    negativeTitle[257] = char(0x80);
    QByteArray hugeOldTitle = oldScpFile(2);
    // Byte 7 is the high byte of the old layout's 4-byte title length, which makes it 0x7F000005.
    hugeOldTitle[7] = 0x7F;

    std::vector<Case> cases{
        {huge, "Read Channel 1 Data Error !"},
        {negativeChannels, "Read sub-header: CH NO error !"},
        {manyChannels, "Read sub-header: CH NO error !"},
        {longTitle, " Read sub-header: Title Text error !"},
        {negativeTitle, " Read sub-header: Title Text error !"},
        {hugeOldTitle, " Read sub-header: Title Text error !"},
    };
    for (auto& c : cases) {
        QString name = write("h.scp", c.bytes);
        CFileObj file(name);
        EXPECT_FALSE(file.bInitOk);
        EXPECT_EQ(sErrMsg.get(), failure(kScp, c.message, name));
    }

    // Formats containing %n or %s are replaced by the default %10.0f.
    CFileObj safe(write("f.scp", scpFile(formats)));
    ASSERT_TRUE(safe.bInitOk) << sErrMsg.get().toStdString();
    EXPECT_EQ(safe.pChItem[0].Format, "%10.0f");
    EXPECT_EQ(safe.pChItem[1].Format, "%10.0f");
}

TEST_F(FileObjTest, TextsInUtf8OrTheLanguagesCodePage)
{
    ScpLayout layout;
    layout.title = "\xE4\xB8\xAD\xE6\x96\x87";       // UTF-8
    layout.channels[0].name = "\xA4\xA4\xA4\xE5";  // Big5
    // nLangSW set to 1 selects the code page the channel name is decoded with; the title is taken
    // as UTF-8, and both give the same text.
    nLangSW = 1;
    CFileObj file(write("zh.scp", scpFile(layout)));
    ASSERT_TRUE(file.bInitOk);
    const QString chinese = QString::fromUtf8("\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(file.pTitle, chinese);
    EXPECT_EQ(file.pChItem[0].ItemName, chinese);
}
