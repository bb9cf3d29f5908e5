/*
 * Tests the scope recording file: reading, writing and the window's Open and Save. The Bytes
 * builder and currentFile lay out the current file format field by field, independently of the
 * code under test, so its output serves as the expected bytes for EncodeScpFile and as input for
 * LoadScopeFile. Each fixture test gets a fresh TScope_F, activated over a link that stays closed,
 * with a scripted prompter that records every message and supplies file names and answers. The
 * window state the tests check is global: DSP_CH1 and DSP_CH2 hold the samples, ScopeCh the
 * channel labels, and gView the visible range.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>

#include "channel_catalogue.h"
#include "file_obj.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "queue_short.h"
#include "scope_file.h"
#include "scope_form.h"
#include "scope_globals.h"
#include "scripted_prompter.h"
#include "torvel_comm.h"

namespace {

// Little-endian bytes put together field by field, as a file's reader meets them.
struct Bytes {
    // The bytes built so far. Every builder appends to this and returns *this, so calls chain in
    // file order.
    QByteArray b;
    Bytes& u16(std::uint16_t v)
    {
        char r[2];
        qToLittleEndian(v, r);
        b.append(r, 2);
        return *this;
    }
    Bytes& u32(std::uint32_t v)
    {
        char r[4];
        qToLittleEndian(v, r);
        b.append(r, 4);
        return *this;
    }
    Bytes& f64(double v)
    {
        // Copies the double's bit pattern into an integer so the eight bytes can be swapped as one
        // word.
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        char r[8];
        qToLittleEndian(bits, r);
        b.append(r, 8);
        return *this;
    }
    Bytes& raw(const QByteArray& t)
    {
        b.append(t);
        return *this;
    }
    Bytes& fill(int n, char c)
    {
        b.append(QByteArray(n, c));
        return *this;
    }
    // A text block: length word, text, '0' up to the next multiple of 16 (a whole 16 on one).
    Bytes& text(const QByteArray& t)
    {
        // Worked example: 6 characters plus the 2-byte length make 8 bytes, rounded to a 16-byte
        // block with 8 '0's. 14 characters make exactly 16, which still gets a further 16 '0's,
        // for a 32-byte block.
        u16(std::uint16_t(t.size())).raw(t);
        return fill(int((t.size() + 2) / 16 + 1) * 16 - int(t.size() + 2), '0');
    }
    Bytes& samples(const std::vector<std::int16_t>& s)
    {
        for (std::int16_t v : s)
            u16(std::uint16_t(v));
        // Samples use the same padding rule with no length word: 3 samples are 6 bytes plus 10
        // '0's, and 8 samples are 16 bytes plus a whole 16.
        return fill(int((2 * s.size()) / 16 + 1) * 16 - int(2 * s.size()), '0');
    }
};

// One channel as the file stores it. chN is written first in each channel header, and the loader
// refuses a file whose numbers are not 1 and 2 in order, as the refused cases show.
struct Channel {
    std::uint16_t chN;
    std::int16_t idx;
    std::uint32_t flag;
    double scale;
    QByteArray format, name;
    std::vector<std::int16_t> samples;
};

struct FileSpec {
    // The defaults are the values the loader accepts. Each refused case changes exactly one of
    // them.
    std::uint16_t code = 0x6630, version = 0x1001;
    std::uint32_t device = 0x00030002;
    std::uint16_t chNo = 2, scopeType = 101, scpSec = 1;
    std::int64_t dataNo = -1;  // the samples' count unless set
    QByteArray title;
    std::vector<Channel> ch;
};

// The current layout, built field by field, with the sub-header length counted by hand.
QByteArray currentFile(const FileSpec& f)
{
    // The block size from Bytes::text, repeated here so the length field is computed without using
    // ScpTextBlockSize.
    auto block = [](const QByteArray& t) { return int((t.size() + 2) / 16 + 1) * 16; };
    // The sub-header runs from offset 128 to the first sample. Example: an empty title (16) plus
    // two channels of 16 + 16 + 32 gives 128 + 16 + 128 = 272.
    int sub = 128 + block(f.title);
    for (const Channel& c : f.ch)
        sub += 16 + block(c.format) + block(c.name);
    // A negative dataNo means the count is taken from channel 1's samples. The other channels are
    // assumed to be the same length.
    const std::uint32_t n = f.dataNo >= 0 ? std::uint32_t(f.dataNo) : std::uint32_t(f.ch.at(0).samples.size());
    Bytes b;
    // A 128-byte file header: code, version, device, then zeros.
    b.u16(f.code).u16(f.version).u32(f.device).fill(120, '\0');
    // The sub-header length lands at offset 130 and the sample count at offset 140.
    b.u16(0).u16(std::uint16_t(sub)).u16(f.chNo).u16(0).u32(0).u32(n).u16(0).u16(0).u16(f.scpSec).u16(f.scopeType);
    // 104 zero bytes bring the fixed part to offset 256, before the title block.
    b.fill(104, '\0').text(f.title);
    for (const Channel& c : f.ch)
        b.u16(c.chN).u16(std::uint16_t(c.idx)).u32(c.flag).f64(c.scale).text(c.format).text(c.name);
    // All channel headers come first, then each channel's samples in turn.
    for (const Channel& c : f.ch)
        b.samples(c.samples);
    return b.b;
}

FileSpec sampleSpec()
{
    FileSpec f;
    // Channel 1 is from the standard list (flag 0), with index 2 and scale 0.5. Channel 2 is from
    // the extended list (flag 1), with index 40. The samples include the int16 extremes'
    // neighbours -2 and -32768.
    f.ch = {{1, 2, 0, 0.5, "%10.3f", "Motor speed (rpm)", {100, -2, 0}},
            {2, 40, 1, 1.0, "%10.3f", "Internal var. 40x", {7, 8, -32768}}};
    return f;
}

// The scope window over the program's link, which stays closed: files need no drive.
struct ScopeFileTest : ::testing::Test {
    ScriptedPrompter prompts;
    QTemporaryDir dir;
    // A pointer, so a test can destroy the window and build a fresh one.
    std::unique_ptr<TScope_F> form;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        setPrompter(&prompts);
        // Sets the buffer-length setting each test assumes, and marks the scope as not running,
        // since both are globals another test may have changed.
        nS20M2 = 1;
        ScopeRunning = 0;
        form = std::make_unique<TScope_F>(DriveComm);
        form->FormActivate();
    }
    void TearDown() override
    {
        form.reset();
        setPrompter(nullptr);
    }
    QString put(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        // An unreadable file reads as empty, which never equals a saved file's contents.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static std::vector<std::int16_t> samples(CQueue_Short& q)
    {
        std::vector<std::int16_t> out;
        // Samples are collected oldest first, the same order the file stores them in.
        for (std::int32_t k = 0; k < q.Count(); ++k)
            out.push_back(q.GetFromOldest(k));
        return out;
    }
    // Puts a known recording in the window, as a loaded file.
    void loadSample()
    {
        ASSERT_TRUE(form->LoadScopeFile(put("sample.scp", currentFile(sampleSpec())))) << prompts.lastText().toStdString();
        // Clears the prompts so each test sees only the messages from its own steps.
        prompts.shown.clear();
    }
};

} // namespace

TEST(ScopeFileFormat, BlockSizesFollowTheSixteenByteRule)
{
    // The length word takes 2 bytes, so 13 characters fill 15 bytes of one block, and 14 fill all
    // 16 and spill into a second block.
    EXPECT_EQ(ScpTextBlockSize(0), 16);
    EXPECT_EQ(ScpTextBlockSize(6), 16);
    EXPECT_EQ(ScpTextBlockSize(13), 16);
    EXPECT_EQ(ScpTextBlockSize(14), 32);
    EXPECT_EQ(ScpTextBlockSize(17), 32);
    ScpRecording r;
    for (auto& c : r.ch)
        c.format = QStringLiteral("%10.3f"), c.name = QStringLiteral("Motor speed (rpm)");
    // 128 + 16 (title block) + 2 × (16 + 16 + 32) = 272, matching the hand count in currentFile.
    EXPECT_EQ(ScpSubHeaderLength(r), 272);
}

TEST(ScopeFileFormat, WriterProducesTheGoldenBytes)
{
    const FileSpec spec = sampleSpec();
    ScpRecording r;
    r.scpSec = 1;
    for (std::size_t c = 0; c < 2; ++c) {
        const Channel& s = spec.ch[c];
        // The file's list flag 1 becomes the recording's extended-list boolean.
        r.ch[c] = {s.idx, s.flag == 1, s.scale, QString::fromLatin1(s.format), QString::fromLatin1(s.name), s.samples};
    }
    QByteArray out;
    ASSERT_TRUE(EncodeScpFile(r, out, nullptr));
    const QByteArray golden = currentFile(spec);
    // Compared as hex strings so that a mismatch prints readable bytes.
    EXPECT_EQ(out.toHex().toStdString(), golden.toHex().toStdString());
    // Empty title, two 6-character formats and two 17-character names: samples at 400.
    EXPECT_EQ(qFromLittleEndian<std::uint16_t>(golden.constData() + 130), 272);
    EXPECT_EQ(qFromLittleEndian<std::int16_t>(golden.constData() + 400), 100);
    // Each channel's 3 samples take one 16-byte block.
    EXPECT_EQ(golden.size(), 400 + 2 * 16);
}

TEST(ScopeFileFormat, ChannelsOfDifferentLengthStoreTheHeadersCount)
{
    ScpRecording r;
    // Channel 1 is longer than channel 2.
    r.ch[0].samples = {1, 2, 3, 4, 5};
    r.ch[1].samples = {9, 8, 7};
    QByteArray out;
    ASSERT_TRUE(EncodeScpFile(r, out, nullptr));
    QTemporaryDir dir;
    const QString path = dir.filePath("x.scp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(out);
    f.close();
    const CFileObj read(path);
    ASSERT_TRUE(read.bInitOk) << sErrMsg.get().toStdString();
    // The reader sees a count of 3, and channel 1 comes back as only its first three samples.
    EXPECT_EQ(read.DataNo, 3u);
    EXPECT_EQ(read.ppData[0], (std::vector<std::int16_t>{1, 2, 3}));
    EXPECT_EQ(read.ppData[1], (std::vector<std::int16_t>{9, 8, 7}));
    EXPECT_EQ(std::size_t(out.size()), std::size_t(f.size()));
}

TEST(ScopeFileFormat, ATextLongerThanItsFieldIsRefusedNotCut)
{
    ScpRecording r;
    // One byte more than a text field may hold.
    r.title = QString(kScpMaxTextBytes + 1, QLatin1Char('t'));
    QByteArray out;
    QString error;
    EXPECT_FALSE(EncodeScpFile(r, out, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("title"))) << error.toStdString();

    ScpTitleValidator v;
    int pos = 0;
    // The validator counts the bytes a title takes in the file, not its characters.
    QString fits(kScpMaxTextBytes, QLatin1Char('t')), over = fits + QLatin1Char('t');
    QString wide(kScpMaxTextBytes / 2, QChar(0x00E9));  // two bytes each in the file
    EXPECT_EQ(v.validate(fits, pos), QValidator::Acceptable);
    EXPECT_EQ(v.validate(over, pos), QValidator::Invalid);
    wide += QChar(0x00E9);
    // The same number of bytes as over, reached with half as many characters.
    EXPECT_EQ(v.validate(wide, pos), QValidator::Invalid);
}

TEST_F(ScopeFileTest, GoldenFileLoadsIntoTheWindow)
{
    FileSpec spec = sampleSpec();
    spec.title = "Bench run 14 c";  // 14 characters: a 32-byte title block
    const QString path = put("golden.scp", currentFile(spec));
    ASSERT_TRUE(form->LoadScopeFile(path)) << prompts.lastText().toStdString();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(form->edTitle->text(), QStringLiteral("Bench run 14 c"));
    // Loaded samples go into the global display buffers, oldest first.
    EXPECT_EQ(samples(DSP_CH1), spec.ch[0].samples);
    EXPECT_EQ(samples(DSP_CH2), spec.ch[1].samples);
    EXPECT_EQ(form->nFileCode, 0x6630);
    EXPECT_EQ(ScopeCh[0].sChName, QStringLiteral("Motor speed (rpm)"));
    EXPECT_EQ(ScopeCh[0].dChScale, 0.5);
    EXPECT_EQ(ScopeCh[0].nChID, 2);
    EXPECT_FALSE(ScopeCh[0].bChExtSel);
    // A flag of 0 fills the combo with the standard list and selects the row whose ID matches the
    // stored index.
    EXPECT_EQ(form->cbxCh1->count(), kStdMonItems);
    EXPECT_EQ(form->cbxCh1->currentIndex(), FindMonItem(false, 2));
    EXPECT_TRUE(ScopeCh[1].bChExtSel);
    // A flag of 1 switches the combo to the extended list.
    EXPECT_EQ(form->cbxCh2->count(), kExtMonItems);
    EXPECT_EQ(form->cbxCh2->currentIndex(), FindMonItem(true, 40));
    EXPECT_EQ(ScopeCh[1].nChSel, FindMonItem(true, 40));
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" : ") + path)) << form->windowTitle().toStdString();
    EXPECT_EQ(gView.start, 0);
    // Three samples, so the view spans positions 0 to 2.
    EXPECT_EQ(gView.end, 2);
}

TEST_F(ScopeFileTest, SaveThenLoadGivesBackTheRecording)
{
    loadSample();
    form->edTitle->setText(QStringLiteral("Round trip"));
    const QString path = dir.filePath("copy.scp");
    ASSERT_TRUE(form->SaveScpFile(path)) << sErrMsg.get().toStdString();
    FileSpec expected = sampleSpec();
    expected.title = "Round trip";
    // Saving after a load reproduces the hand-built bytes, with only the edited title different.
    EXPECT_EQ(read(path).toHex().toStdString(), currentFile(expected).toHex().toStdString());

    // Clears the buffers and the title so the values checked after the reload can only have come
    // from the file.
    DSP_CH1.Clear();
    DSP_CH2.Clear();
    form->edTitle->clear();
    ASSERT_TRUE(form->LoadScopeFile(path));
    EXPECT_EQ(form->edTitle->text(), QStringLiteral("Round trip"));
    EXPECT_EQ(samples(DSP_CH1), expected.ch[0].samples);
    EXPECT_EQ(samples(DSP_CH2), expected.ch[1].samples);
}

TEST_F(ScopeFileTest, SavedListFlagIsTheListOfTheRecordingNotOfTheLastShift)
{
    loadSample();
    form->OpenChannelList(1, false);  // looking at the standard list without choosing
    // Shift on channel 1 is chosen here, and the recording's channel 1 came from the standard
    // list.
    form->OpenChannelList(0, true);
    const QString path = dir.filePath("flags.scp");
    ASSERT_TRUE(form->SaveScpFile(path));
    const CFileObj f(path);
    ASSERT_TRUE(f.bInitOk);
    // Each flag still follows the list its channel was recorded from, not the list last shown.
    EXPECT_EQ(f.pChItem[0].ChFlag, 0u);
    EXPECT_EQ(f.pChItem[1].ChFlag, 1u);
}

TEST_F(ScopeFileTest, FileLongerThanTheBuffersKeepsTheNewestSamples)
{
    FileSpec spec = sampleSpec();
    // Five samples more than the display buffer holds.
    const int n = DSP_CH1.Size() + 5;
    for (Channel& c : spec.ch) {
        c.samples.resize(std::size_t(n));
        for (int i = 0; i < n; ++i)
            c.samples[std::size_t(i)] = std::int16_t(i % 30000);
    }
    ASSERT_TRUE(form->LoadScopeFile(put("long.scp", currentFile(spec))));
    EXPECT_EQ(DSP_CH1.Count(), DSP_CH1.Size());
    // The five oldest samples are dropped, so the oldest one kept is sample 5.
    EXPECT_EQ(DSP_CH1.GetFromOldest(0), 5);
    EXPECT_EQ(DSP_CH2.GetFromNewest(0), std::int16_t((n - 1) % 30000));
}

TEST_F(ScopeFileTest, OldLayoutVersionTwoLoadsWithoutSelectionAndSavesTheChosenRows)
{
    Bytes b;
    // The old layout has a length-prefixed title, 30-byte names, 4-byte length words on the
    // formats, a shared sample count, and then each channel's samples in turn.
    b.u16(0x6527).u16(2).u32(3).raw("old").u32(2);
    b.raw(QByteArray("Old one").leftJustified(30, '\0')).raw(QByteArray("Old two").leftJustified(30, '\0'));
    b.f64(2.0).f64(3.0).u32(6).raw("%10.2f").u32(6).raw("%10.1f").u32(2);
    b.u16(11).u16(12).u16(21).u16(22);
    ASSERT_TRUE(form->LoadScopeFile(put("old.scp", b.b))) << prompts.lastText().toStdString();
    EXPECT_EQ(form->nFileCode, 0x6527);
    // The old layout stores no list index, so no row is selected.
    EXPECT_EQ(form->cbxCh1->currentIndex(), -1);
    EXPECT_EQ(ScopeCh[1].sChName, QStringLiteral("Old two"));
    EXPECT_EQ(ScopeCh[1].dChScale, 3.0);
    EXPECT_EQ(samples(DSP_CH2), (std::vector<std::int16_t>{21, 22}));

    form->tbSaveClick();
    // Saving needs a selected row on both channels, and the window refuses before asking for a
    // file name.
    EXPECT_EQ(prompts.lastText(), QStringLiteral("Channel 1/Channel 2 must select one item!"));

    form->cbxCh1->setCurrentIndex(3);
    form->cbxCh2->setCurrentIndex(4);
    const QString path = dir.filePath("upgraded.scp");
    // The scripted save dialog answers with this path.
    prompts.fileNames.push_back(path);
    form->tbSaveClick();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("Scope Data File Save OK !\n") + path);
    const CFileObj f(path);
    ASSERT_TRUE(f.bInitOk) << sErrMsg.get().toStdString();
    // The upgraded file is written in the current layout, taking the names and IDs of the rows
    // chosen above.
    EXPECT_EQ(f.fCode, 0x6630);
    EXPECT_EQ(f.pChItem[0].ItemName, StdMonItem[3].Get_Name());
    EXPECT_EQ(f.pChItem[1].idx, StdMonItem[4].Get_ID());
    EXPECT_EQ(f.ppData[0], (std::vector<std::int16_t>{11, 12}));
    EXPECT_EQ(form->nFileCode, 0x6630);
}

// Each refused file leaves the recording, the title, the code and the view as they were.
TEST_F(ScopeFileTest, RefusedFilesLeaveTheRecordingAlone)
{
    // Builds the sample file with one field changed.
    auto with = [](auto change) {
        FileSpec f = sampleSpec();
        change(f);
        return currentFile(f);
    };
    QByteArray truncated = currentFile(sampleSpec());
    truncated.chop(14);  // two bytes of channel 2's samples stay
    // An old-code file with version 1, which is refused as not a scope file.
    QByteArray oldV1 = Bytes().u16(0x6527).u16(1).u32(0).u32(2).fill(60, '\0').u32(0).b;
    // A current header with code 0x6528 and nothing after it.
    QByteArray noData = Bytes().u16(0x6528).u16(0x1001).u32(0x00030002).fill(120, '\0').b;
    const QString notOurs = QStringLiteral("This file is NOT Torvel-B Scope File! Open Failed!");
    const struct {
        const char* name;
        QByteArray bytes;
        QString message;  // the start of the message shown
    } cases[] = {
        {"version", with([](FileSpec& f) { f.version = 0x1000; }), notOurs},
        {"device", with([](FileSpec& f) { f.device = 0x00030001; }), notOurs},
        {"code6529", with([](FileSpec& f) { f.code = 0x6529; }), notOurs},
        {"type", with([](FileSpec& f) { f.scopeType = 102; }), notOurs},
        {"old1", oldV1, notOurs},
        {"channel3", with([](FileSpec& f) { f.ch[1].chN = 3; }), notOurs},
        {"swapped", with([](FileSpec& f) { std::swap(f.ch[0].chN, f.ch[1].chN); }), notOurs},
        {"onechannel", with([](FileSpec& f) { f.chNo = 1, f.ch.pop_back(); }), notOurs},
        {"code6528", noData, QStringLiteral("Load Scope Data File Error !\n\nOpen Scope File of SCP Format Failed!\n")},
        {"truncated", truncated, QStringLiteral("Load Scope Data File Error !\n\nOpen Scope File of SCP Format Failed!\nRead Channel 2 Data Error !")},
        {"empty", QByteArray(), QStringLiteral("Load Scope Data File Error !\n\nOpen Scope File of SCP Format Failed!\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same loaded recording, with a title and code that a failed
        // load must not touch.
        loadSample();
        form->edTitle->setText(QStringLiteral("kept"));
        form->nFileCode = 0x6630;
        const ScopeView view = gView;
        EXPECT_FALSE(form->LoadScopeFile(put(QString::fromLatin1(c.name) + QStringLiteral(".scp"), c.bytes)));
        ASSERT_FALSE(prompts.shown.empty());
        // Only the first prompt is checked, since later messages may follow it.
        EXPECT_TRUE(prompts.shown.front().text.startsWith(c.message)) << prompts.shown.front().text.toStdString();
        EXPECT_EQ(samples(DSP_CH1), sampleSpec().ch[0].samples);
        EXPECT_EQ(samples(DSP_CH2), sampleSpec().ch[1].samples);
        EXPECT_EQ(ScopeCh[1].sChName, QStringLiteral("Internal var. 40x"));
        EXPECT_EQ(form->edTitle->text(), QStringLiteral("kept"));
        EXPECT_EQ(gView.start, view.start);
        EXPECT_EQ(gView.end, view.end);
        EXPECT_EQ(form->cbxCh1->currentIndex(), -1);
    }
}

TEST_F(ScopeFileTest, FailedSaveKeepsTheOldFileAndSaysWhy)
{
    loadSample();
    const QString path = dir.filePath("keep.scp");
    ASSERT_TRUE(form->SaveScpFile(path));
    const QByteArray before = read(path);
    ASSERT_FALSE(before.isEmpty());

    // A format from a changed catalogue that no length field can hold.
    ScopeCh[0].sChFormat = QString(kScpMaxTextBytes + 1, QLatin1Char('f'));
    // The save fails before the file is opened, so the earlier file stays byte for byte.
    EXPECT_FALSE(form->SaveScpFile(path));
    EXPECT_TRUE(sErrMsg.get().startsWith(QStringLiteral("Save Scope Data File II Error  !\n\n")));
    EXPECT_TRUE(sErrMsg.get().contains(QStringLiteral("format"))) << sErrMsg.get().toStdString();
    EXPECT_EQ(read(path), before);

    ScopeCh[0].sChFormat = QStringLiteral("%10.3f");
    // A folder that does not exist. The message must carry a reason after its fixed opening.
    EXPECT_FALSE(form->SaveScpFile(dir.filePath("missing/folder/x.scp")));
    EXPECT_TRUE(sErrMsg.get().startsWith(QStringLiteral("Save Scope Data File II Error  !\n\n")));
    EXPECT_GT(sErrMsg.get().size(), QStringLiteral("Save Scope Data File II Error  !\n\n").size());
}

TEST_F(ScopeFileTest, SaveButtonAsksBeforeOverwritingAndRefusesOtherExtensions)
{
    loadSample();
    const QString path = dir.filePath("ask.scp");
    ASSERT_TRUE(form->SaveScpFile(path));
    const QByteArray before = read(path);
    form->edTitle->setText(QStringLiteral("changed"));
    prompts.fileNames.push_back(path);
    // Answering No to the overwrite question leaves the old file unchanged.
    prompts.answers.push_back(QMessageBox::No);
    form->tbSaveClick();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("File already Existed ! Overwrite ?\n") + path);
    EXPECT_EQ(prompts.shown.back().title, QStringLiteral("Torv-B S/W"));
    EXPECT_EQ(read(path), before);

    // Any extension other than .scp is refused and nothing is written.
    prompts.fileNames.push_back(dir.filePath("data.csv"));
    form->tbSaveClick();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("Don't support this file format!"));
    EXPECT_FALSE(QFile::exists(dir.filePath("data.csv")));

    prompts.fileNames.push_back(dir.filePath("typed"));  // the default extension is added
    form->tbSaveClick();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("Scope Data File Save OK !\n") + dir.filePath("typed.scp"));
    EXPECT_TRUE(QFile::exists(dir.filePath("typed.scp")));
    // After this save the caption names no file.
    EXPECT_FALSE(form->windowTitle().contains(QStringLiteral(" : ")));
}

TEST_F(ScopeFileTest, OpenButtonChecksTheNameBeforeLoading)
{
    loadSample();
    prompts.fileNames.push_back(dir.filePath("absent.scp"));
    // The existence check comes before any load is attempted.
    form->tbOpenClick();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("File not Existed !\n") + dir.filePath("absent.scp"));

    prompts.fileNames.push_back(put("wrong.txt", currentFile(sampleSpec())));
    form->tbOpenClick();
    EXPECT_EQ(prompts.lastText(), QStringLiteral("Don't support this file format!"));

    prompts.shown.clear();
    prompts.fileNames.push_back(put("bad.scp", QByteArray("nonsense")));
    form->tbOpenClick();
    // The load's own error is shown first, then the button's "Open file failed!".
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].text, QStringLiteral("Open file failed!"));
}

TEST_F(ScopeFileTest, NothingLoadsOrSavesWhileTheScopeRuns)
{
    loadSample();
    ScopeRunning = 1;
    EXPECT_FALSE(form->LoadScopeFile(put("other.scp", currentFile(sampleSpec()))));
    // The main window's File Open is told why; the scope's own buttons do nothing.
    EXPECT_EQ(prompts.lastText(), "Scope is Running!");
    prompts.shown.clear();
    prompts.fileNames.push_back(dir.filePath("run.scp"));
    form->tbSaveClick();
    form->tbOpenClick();
    ScopeRunning = 0;
    EXPECT_TRUE(prompts.shown.empty());
    // The scripted file name was never taken, so neither button opened a dialog.
    EXPECT_EQ(prompts.fileNames.size(), 1u);
    EXPECT_EQ(form->cbxCh1->currentIndex(), FindMonItem(false, 2));
}

TEST_F(ScopeFileTest, LoadBeforeTheFirstActivationKeepsItsSelectionAndCaption)
{
    form.reset();
    form = std::make_unique<TScope_F>(DriveComm);  // as the main window's Open makes it
    const QString path = put("first.scp", currentFile(sampleSpec()));
    ASSERT_TRUE(form->LoadScopeFile(path));
    // Two activations, to show that a repeated activation does not reset the loaded selection or
    // caption either.
    form->FormActivate();
    form->FormActivate();
    EXPECT_EQ(form->cbxCh1->currentIndex(), FindMonItem(false, 2));
    EXPECT_EQ(form->cbxCh2->count(), kExtMonItems);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Data Scope : ") + path);
}
