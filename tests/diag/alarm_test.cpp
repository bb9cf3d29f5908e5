/*
 * Tests the alarm window against a simulated drive, which MonDriveFixture supplies together with
 * the recorded prompts and the bytes sent. AlarmTest builds a temporary program folder holding
 * AlarmInf.ini and JPEG icons, some of them damaged on purpose, and opens the window on that
 * folder. The tests then raise alarms or preset registers on the drive and check three things: the
 * labels and grids the window fills, the message boxes it raises, and the one-register writes it
 * sends. Some tests also check its static tables for reset refusals and risky DI6 functions, and
 * the JPEG loader's handling of broken or oversized files.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include "alarm_form.h"
#include "hostile_files.h"
#include "ini_file.h"
#include "picture_file.h"
#include "text_services.h"
#include "jpeg_codec.h"
#include "manual_clock.h"
#include "mon_drive_fixture.h"

namespace {

// The column comes before the row, the reverse of QTableWidget::item. A cell that has no item
// yields an empty string, so a test can compare an unfilled cell with "".
QString cell(QTableWidget* g, int col, int row)
{
    auto* item = g->item(row, col);
    return item ? item->text() : QString();
}

QByteArray demoJpeg()
{
    torvel::RgbPicture pic;
    pic.width = 32;
    pic.height = 24;
    // The index runs to 767, so the casts wrap. For example, i = 300 gives 44 for the first byte
    // and 211 for the second.
    for (int i = 0; i < pic.width * pic.height; ++i) {
        pic.rgb.push_back(std::uint8_t(i));
        pic.rgb.push_back(std::uint8_t(255 - i));
        pic.rgb.push_back(90);
    }
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_TRUE(torvel::EncodeJpeg(pic, 85, out, error)) << error;
    return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size()));
}

// The drive on-line and a program folder with alarm texts and pictures: A13 good, A6 cut short,
// A7 with its scan data overwritten, A9 not a JPEG at all; no A1.
struct AlarmTest : MonDriveFixture {
    // Serves as the program folder for each test and is removed with the fixture.
    QTemporaryDir dir;
    torvel::sim::ManualClock clock;

    void SetUp() override
    {
        MonDriveFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The [ALE12] section comes last, so the loop below adds its twelve reasons A to L under
        // it. The test of the cause grid relies on this.
        QByteArray ini = "[ALE0]\r\n\r\n"
                         "[ALE13]\r\nName0=Emergency stop\r\nContent0=EMGS is on\r\nReasonA0=switch\r\nCheckA0=look\r\n"
                         "HandleA0=release\r\nName1=緊急停止\r\n\r\n"
                         "[ALE7]\r\nName0=Seven\r\nContent0=Seventh\r\nName1=\xBA\xF2\xAB\xE6\xB0\xB1\xA4\xEE\r\n\r\n"
                         "[ALE6]\r\nName0=Overload\r\nContent0=Too much\r\n\r\n"
                         "[ALE9]\r\nName0=Nine\r\n\r\n"
                         "[ALE19]\r\nName0=Comm\r\nContent0=Link\r\n\r\n"
                         "[ALE12]\r\nName0=Many\r\n";
        for (int c = 0; c < 12; ++c)
            ini += "Reason" + QByteArray(1, char('A' + c)) + "0=cause " + QByteArray(1, char('A' + c)) + "\r\n";
        // The extra CRLF closes the last section with a blank line, like the other sections.
        put("AlarmInf.ini", ini + "\r\n");
        const QByteArray good = demoJpeg();
        QDir(dir.path()).mkpath("icons");
        put("icons/A13.jpg", good);
        put("icons/A6.jpg", good.left(good.size() / 2));
        QByteArray corrupt = good;
        // Bytes from one third of the file onward are overwritten with 0xFF. The last two bytes
        // are kept as the encoder wrote them, so only the scan data is broken.
        for (qsizetype i = corrupt.size() / 3; i < corrupt.size() - 2; ++i)
            corrupt[i] = char(0xFF);
        put("icons/A7.jpg", corrupt);
        put("icons/A9.jpg", "GIF89a not a jpeg");
        // Selects the texts with suffix 0. One test later switches to 1 to get the Name1 entries.
        nLangSW = 0;
    }
    void put(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    std::unique_ptr<TAlarm_f> open()
    {
        // The test fails unless activationShown reports true for the new window.
        auto w = std::make_unique<TAlarm_f>(dir.path(), clock);
        w->show();
        EXPECT_TRUE(activationShown(w.get()));
        return w;
    }
    // The one-register writes the program sent, as "address=value".
    std::vector<std::string> writes()
    {
        std::vector<std::string> out;
        const std::string s = sent();
        // Each search starts one character past the last hit. For example, ":0106020F0066" gives
        // "020F=0066": the address starts 5 characters in, just past ":0106", and the value starts
        // 4 characters after that.
        for (auto at = s.find(":0106"); at != std::string::npos; at = s.find(":0106", at + 1))
            out.push_back(s.substr(at + 5, 4) + "=" + s.substr(at + 9, 4));
        return out;
    }
};

} // namespace

TEST(AlarmTables, ResetRefusalsAndRiskyInputs)
{
    // Each pair is an alarm code and the refusal message number expected for it. A result of 0
    // means the reset may go ahead, which also covers -1 and 300.
    const std::pair<int, int> refusals[] = {
        {0, 1},  {2, 3},  {3, 3},  {10, 3}, {13, 3}, {14, 3}, {15, 3}, {16, 3}, {18, 3}, {19, 3}, {20, 3},
        {4, 4},  {11, 4}, {17, 5}, {1, 0},  {5, 0},  {6, 0},  {9, 0},  {12, 0}, {21, 0}, {-1, 0}, {300, 0},
    };
    for (const auto& [code, message] : refusals)
        EXPECT_EQ(TAlarm_f::ResetRefusal(std::int16_t(code)), message) << code;
    // 0x0065 is 101, the value the servo-on test below writes as DI6.
    const std::pair<std::uint16_t, bool> inputs[] = {
        {0x0001, true},  {0x0065, true},  {0x0015, true}, {0x0079, true}, {0x007A, true}, {0x0016, true},
        {0x0017, true},  {0x0066, false}, {0x0002, false}, {0x0000, false}, {0x0018, false},
    };
    for (const auto& [value, risky] : inputs)
        EXPECT_EQ(TAlarm_f::RiskyDi6Function(value), risky) << value;
}

TEST_F(AlarmTest, DamagedPicturesNeverCrashAndGiveTheirReason)
{
    // A1 has no file, so a missing picture must also give a null image and a reason.
    for (const char* name : {"icons/A6.jpg", "icons/A7.jpg", "icons/A9.jpg", "icons/A1.jpg"}) {
        SCOPED_TRACE(name);
        QString error;
        EXPECT_TRUE(LoadJpegPicture(dir.filePath(name), error).isNull());
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    const QImage good = LoadJpegPicture(dir.filePath("icons/A13.jpg"), error);
    EXPECT_EQ(good.size(), QSize(32, 24)) << error.toStdString();
    // A header that claims a picture of 65500 x 65500 pixels is refused before anything is taken.
    QByteArray huge = demoJpeg();
    // Finds the baseline start-of-frame marker. After the marker come the length (2 bytes) and the
    // precision (1 byte), so the height sits at offsets 5 and 6 and the width at 7 and 8. 0xFFDC
    // is 65500.
    const auto sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GE(sof, 0);
    huge[sof + 5] = char(0xFF), huge[sof + 6] = char(0xDC), huge[sof + 7] = char(0xFF), huge[sof + 8] = char(0xDC);
    torvel::RgbPicture pic;
    std::string why;
    EXPECT_FALSE(torvel::DecodeJpeg(reinterpret_cast<const std::uint8_t*>(huge.constData()), std::size_t(huge.size()), pic, why));
    EXPECT_FALSE(why.empty());
    // A refused header must leave the output picture without any pixel data.
    EXPECT_TRUE(pic.rgb.empty());
}

TEST_F(AlarmTest, ThePresentAlarmShowsItsNumberPictureAndTexts)
{
    drive.diag().raiseAlarm(13);
    auto w = open();
    EXPECT_EQ(w->StaticText4->text(), "13");
    EXPECT_TRUE(w->HasPicture());
    EXPECT_EQ(w->StaticText5->text(), "Emergency stop");
    EXPECT_EQ(w->StaticText6->text(), "EMGS is on");
    // Row 0 holds the headers and row 1 the first cause. Column 0 is its letter, and columns 1 to
    // 3 are the reason, check and handling. ALE13 has only cause A, so row 2 stays empty.
    EXPECT_EQ(cell(w->sgAlarm, 0, 1), "A");
    EXPECT_EQ(cell(w->sgAlarm, 1, 1), "switch");
    EXPECT_EQ(cell(w->sgAlarm, 2, 1), "look");
    EXPECT_EQ(cell(w->sgAlarm, 3, 1), "release");
    EXPECT_EQ(cell(w->sgAlarm, 1, 2), "");
    EXPECT_EQ(cell(w->sgAlarm, 1, 0), "Alarm Reason");
    // Switches to the language-1 texts and reactivates the window so they are read again.
    nLangSW = 1;
    w->FormActivate();
    ASSERT_TRUE(activationShown(w.get()));
    EXPECT_EQ(w->StaticText5->text(), "緊急停止");
    // Typing 7 must leave the Name1 label showing alarm 13's text.
    w->Edit1->setText("7");  // its name is in the import PC's code page (Big5), not UTF-8
    EXPECT_EQ(w->StaticText5->text(), "緊急停止");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(AlarmTest, ABadOrMissingPictureIsClearedAndTheTextsStillShow)
{
    drive.diag().raiseAlarm(13);
    auto w = open();
    ASSERT_TRUE(w->HasPicture());
    // ALE19 has texts but no picture file. A19 is passed over and its texts still show.
    for (int code : {6, 7, 9, 19}) {  // cut short, corrupt, not a JPEG, no file
        SCOPED_TRACE(code);
        drive.diag().raiseAlarm(std::uint16_t(code));
        w->RefreshAlarmPage();
        EXPECT_EQ(w->StaticText4->text(), QString::number(code));
        EXPECT_FALSE(w->HasPicture());
        EXPECT_FALSE(w->StaticText5->text().isEmpty());
    }
    EXPECT_TRUE(prompts.shown.empty());
}

// The alarm's picture file that is a FIFO, a link to an endless device or far larger than an icon
// is passed over at once: the window shows the number and the texts without a picture.
TEST_F(AlarmTest, APictureThatIsNotARegularFileOrTooLargeIsPassedOverAtOnce)
{
    drive.diag().raiseAlarm(13);
    auto w = open();
    ASSERT_TRUE(w->HasPicture());
    const QString picture = dir.filePath("icons/A13.jpg");
    // Each pass replaces the previous kind of file at the same path: a FIFO, a link to /dev/zero,
    // then a sparse file one byte over kMaxPictureFileSize.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(QFile::remove(picture));
        ASSERT_TRUE(kind == 0   ? hostile::makeFifo(picture)
                    : kind == 1 ? hostile::linkToDevZero(picture)
                                : hostile::makeSparse(picture, kMaxPictureFileSize + 1));
        hostile::HangWatchdog dog("the alarm page's refresh");
        w->RefreshAlarmPage();
        EXPECT_EQ(w->StaticText4->text(), "13");
        EXPECT_FALSE(w->HasPicture());
        EXPECT_EQ(w->StaticText5->text(), "Emergency stop");
    }
    EXPECT_TRUE(prompts.shown.empty());
}

// One text of the file is held to a few kilobytes however long the file makes it, so the window
// lays it out at once.
TEST_F(AlarmTest, AVeryLongAlarmTextIsCut)
{
    QByteArray utf8;
    // The four CJK characters take 12 UTF-8 bytes, so the loop stops at 8004 bytes after 667
    // repeats.
    while (utf8.size() < 8000)
        utf8 += "緊急停止";
    // Name0 is one mebibyte of 'N'.
    put("AlarmInf.ini", "[ALE13]\r\nName0=" + QByteArray(1 << 20, 'N') + "\r\nContent0=" + utf8 + "\r\n");
    drive.diag().raiseAlarm(13);
    auto w = open();
    // ASCII text is cut to exactly kMaxTextBytes bytes.
    EXPECT_EQ(w->StaticText5->text(), QString(kMaxTextBytes, u'N'));
    // A UTF-8 text is cut between characters, so it stays the text it was.
    const QString content = w->StaticText6->text();
    // Each character here takes 3 bytes, and one that would straddle the limit is dropped whole.
    // The length therefore falls within the 3 bytes below kMaxTextBytes.
    EXPECT_LE(content.toUtf8().size(), kMaxTextBytes);
    EXPECT_GT(content.toUtf8().size(), kMaxTextBytes - 4);
    EXPECT_TRUE(QString::fromUtf8(utf8).startsWith(content));
}

// An alarm text file past the size limit is not read: the window says so, once, and its texts stay
// empty. A missing file says nothing.
TEST_F(AlarmTest, AnAlarmTextFileTooLargeToReadIsReportedOnce)
{
    ASSERT_TRUE(QFile::remove(dir.filePath("AlarmInf.ini")));
    // The file is one byte over the size limit.
    ASSERT_TRUE(hostile::makeSparse(dir.filePath("AlarmInf.ini"), torvel::kMaxIniFileSize + 1));
    drive.diag().raiseAlarm(13);
    auto w = open();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.lastText(),
              "The alarm texts can't be shown: AlarmInf.ini can't be read (the file is too large).");
    EXPECT_EQ(w->StaticText4->text(), "13");
    EXPECT_EQ(w->StaticText5->text(), "");
    // Neither reactivation nor a lookup by code may repeat the message.
    w->FormActivate();
    ASSERT_TRUE(activationShown(w.get()));
    w->Edit1->setText("6");
    EXPECT_EQ(prompts.shown.size(), 1u);

    ASSERT_TRUE(QFile::remove(dir.filePath("AlarmInf.ini")));
    prompts.shown.clear();
    // With the file gone, opening a fresh window must show no prompt at all.
    auto without = open();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(without->StaticText5->text(), "");
}

TEST_F(AlarmTest, NoAlarmLookUpByCodeAndOnlyTenCauses)
{
    auto w = open();
    // With no alarm raised, the number label shows 0.
    EXPECT_EQ(w->StaticText4->text(), "0");
    EXPECT_FALSE(w->HasPicture());
    EXPECT_EQ(w->StaticText5->text(), "");
    // Looking up a code fills in the texts while the number label keeps the drive's alarm.
    w->Edit1->setText("7");
    EXPECT_EQ(w->StaticText5->text(), "Seven");
    EXPECT_EQ(w->StaticText4->text(), "0");
    // "07" finds no texts, so the code is not read as the number 7.
    w->Edit1->setText("07");
    EXPECT_EQ(w->StaticText5->text(), "");
    w->Edit1->setText("12");
    // ALE12 lists twelve causes, but the grid stops at ten: a header row plus rows 1 to 10, the
    // last of which holds cause J.
    EXPECT_EQ(cell(w->sgAlarm, 1, 10), "cause J");
    EXPECT_EQ(w->sgAlarm->rowCount(), 11);
    // A third character is not taken, so the edit keeps "12".
    w->Edit1->setText("123");
    EXPECT_EQ(w->Edit1->text(), "12");
}

TEST_F(AlarmTest, AlarmsAResetCannotClearAreRefusedWithoutAWrite)
{
    auto w = open();
    const std::pair<int, const char*> cases[] = {
        {0, "No Alarm! Not Need to Reset!"},
        {13, "Alarm Reset can't clean this alram until to eliminate the error source"},
        {4, "It must to reboot the Drive again"},
        {17, "this may be inner hardware EEPROM error!"},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        // Register 0x0001 of the drive image takes the alarm code. The received data is cleared so
        // that writes() sees only this click.
        drive.image().write(0x0001, std::uint16_t(code));
        drive.clearReceived();
        prompts.shown.clear();
        w->btAlarmResetClick();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_TRUE(prompts.lastText().contains(text)) << prompts.lastText().toStdString();
        EXPECT_TRUE(writes().empty());
    }
    // Another family's drive in the place of the window's is another drive: refused as such.
    drive.setDeviceId(0x30001);
    drive.image().write(0x0001, 6);
    drive.clearReceived();
    w->btAlarmResetClick();
    EXPECT_TRUE(prompts.lastText().contains("is another one (device id 0x00030001")) << prompts.lastText().toStdString();
    EXPECT_TRUE(writes().empty());
}

TEST_F(AlarmTest, TheResetPulsesDi6AndPutsEverythingBack)
{
    drive.image().write(0x020F, 0x0003);  // DI6: GAIN
    drive.image().write(0x0407, 0x0041);
    drive.image().write(0x0306, 0x0001);
    drive.diag().raiseAlarm(6);
    auto w = open();
    ASSERT_EQ(w->StaticText4->text(), "6");
    drive.clearReceived();
    w->btAlarmResetClick();
    // 0x0306 goes from 0x0001 to 0x0021, and 0x0407 is pulsed from 0x0041 to 0x0061 and back. Both
    // changes set bit 0x20. Afterwards 0x0306 and 0x020F are put back in the reverse order of
    // their changes.
    EXPECT_EQ(writes(), (std::vector<std::string>{"020F=0066", "0306=0021", "0407=0041", "0407=0061", "0407=0041",
                                                  "0306=0001", "020F=0003"}));
    EXPECT_EQ(drive.diag().resets(), 1);
    EXPECT_EQ(w->StaticText4->text(), "0");  // read again
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(AlarmTest, AFailedStepRestoresInReverseOrder)
{
    drive.image().write(0x020F, 0x0003);
    drive.image().write(0x0407, 0x0041);
    drive.image().write(0x0306, 0x0001);
    drive.diag().raiseAlarm(6);
    auto w = open();
    drive.clearReceived();
    // The drive refuses writes to 0x0407, so the pulse value 0x0061 is never sent. The restore
    // then runs backward from 0x0407, writing its saved 0x0041 again.
    drive.diag().refuseWrites(0x0407, 0x04);
    w->btAlarmResetClick();
    EXPECT_EQ(writes(), (std::vector<std::string>{"020F=0066", "0306=0021", "0407=0041", "0407=0041", "0306=0001",
                                                  "020F=0003"}));
    // Passing 0 before the read-backs means the registers can be checked as they now stand.
    drive.diag().refuseWrites(0x0407, 0);
    EXPECT_EQ(drive.image().read(0x020F), 0x0003);
    EXPECT_EQ(drive.image().read(0x0306), 0x0001);
    ASSERT_EQ(prompts.shown.size(), 1u);
    // The last number read stays, and the drive is asked again, off the GUI thread.
    EXPECT_EQ(w->StaticText4->text(), "6");
    EXPECT_TRUE(w->alarmOwed());
    // Processes events until the background read of the alarm is done. The label still shows 6 and
    // no second prompt appears.
    EXPECT_TRUE(pumpUntil([&] { return !w->alarmOwed(); }));
    EXPECT_EQ(w->StaticText4->text(), "6");
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(AlarmTest, ADi6ThatHoldsServoOnIsResetOnlyWhenTheUserAgrees)
{
    drive.image().write(0x020F, 101);  // DI6: SON, normally open
    drive.diag().raiseAlarm(6);
    auto w = open();
    drive.clearReceived();
    // Answers No to the servo-on warning. The alarm must stay at 6 and nothing may be written.
    prompts.answers.push_back(QMessageBox::No);
    w->btAlarmResetClick();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.lastText().contains("SON")) << prompts.lastText().toStdString();
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(drive.diag().alarm(), 6);

    prompts.answers.push_back(QMessageBox::Yes);
    w->btAlarmResetClick();
    EXPECT_EQ(drive.diag().alarm(), 0);
    // After a Yes, the alarm is cleared and DI6 holds 101 again.
    EXPECT_EQ(drive.image().read(0x020F), 101);
}

TEST_F(AlarmTest, HistoryRowsAndAFailedEntry)
{
    auto w = open();
    drive.diag().raiseAlarm(7);
    drive.diag().raiseAlarm(13);
    // The refusal at 0x0402 makes the read behind history row 3 fail, so that row keeps its empty
    // cells.
    drive.refuse(0x0402, 0x04);
    w->PageControl1->setCurrentIndex(1);  // reads the history
    EXPECT_EQ(cell(w->sgALMhistory, 1, 1), "13");
    EXPECT_EQ(cell(w->sgALMhistory, 2, 1), "Emergency stop");
    EXPECT_EQ(cell(w->sgALMhistory, 3, 1), "EMGS is on");
    EXPECT_EQ(cell(w->sgALMhistory, 1, 2), "7");
    EXPECT_EQ(cell(w->sgALMhistory, 1, 3), "");  // its read failed: the row stays as it was
    EXPECT_EQ(cell(w->sgALMhistory, 1, 4), "6");  // the demo image's history moved down
    EXPECT_TRUE(prompts.shown.empty());

    drive.clearFaults();
    // A running scope makes the refresh stop with a prompt instead of reading the history, so row
    // 3 stays empty even after the faults are cleared.
    ScopeRunning = 1;
    w->RefreshAlarmPage();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.lastText().contains("Scope is Running!"));
    EXPECT_EQ(cell(w->sgALMhistory, 1, 3), "");
}
