#include <QComboBox>
#include <QFile>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>

#include "diag_hooks.h"
#include "ini_settings.h"
#include "manual_clock.h"
#include "mon_drive_fixture.h"
#include "rating_texts.h"
#include "sys_inf_form.h"

namespace {

QString cell(QTableWidget* g, int col, int row)
{
    auto* item = g->item(row, col);
    return item ? item->text() : QString();
}

// The drive on-line, a program folder whose SysMessage.ini holds a few motor texts, and rating
// texts that show what they were asked for.
struct SysInfTest : MonDriveFixture {
    QTemporaryDir dir;
    torvel::sim::ManualClock clock;
    std::optional<DriveCodes> codes = LoadDriveCodes(bin());

    void SetUp() override
    {
        MonDriveFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.filePath("SysMessage.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Motor Inf]\r\n1.0=Rated power\r\n22.0=Brake current\r\n\r\n"
                "[Motor Inf Value]\r\n1=none\r\n201=0.4 kW\r\n222=0.6 A\r\n101=0.2 kW\r\n\r\n");
        f.close();
        SetProgramFolder(dir.path());
        ASSERT_TRUE(Init_INI_File());
        nLangSW = 0;
        DiagHooks h;
        h.driveTypeText = [](int j, int w) { return QString("drive %1/%2").arg(j).arg(w); };
        h.motorTypeText = [](int m) { return QString("motor %1").arg(m); };
        h.wattModelText = [](int w) { return QString("watt %1").arg(w); };
        h.inertiaText = [](int j) { return QString("inertia %1").arg(j); };
        h.protocolText = [](int p) { return QString("protocol %1").arg(p); };
        SetDiagHooks(std::move(h));
    }
    void TearDown() override
    {
        SetDiagHooks({});
        MonDriveFixture::TearDown();
    }
    std::unique_ptr<TSysInf_F> open()
    {
        auto w = std::make_unique<TSysInf_F>(codes, clock);
        w->show();
        EXPECT_TRUE(activationShown(w.get()));
        return w;
    }
};

} // namespace

TEST(SysInfTables, DeviceNamesSeriesEntriesVersionsAndBauds)
{
    const std::pair<std::uint32_t, const char*> devices[] = {
        {0x30001, "Torvel-A"}, {0x30002, "Torvel-B"}, {0x30003, "Torvel-C"},
        {0x30800, "Keypad"},   {0x30801, "Keypad"},   {0x30004, "Unknown Device"},
    };
    for (const auto& [id, name] : devices)
        EXPECT_EQ(TSysInf_F::DeviceName(id), name) << id;
    const std::pair<int, int> entries[] = {{8, 1},  {16, 2}, {80, 3}, {28, 4}, {40, 5}, {48, 6},
                                           {41, 7}, {45, 8}, {46, 0}, {0, 0},  {-1, 0}};
    for (const auto& [code, entry] : entries)
        EXPECT_EQ(TSysInf_F::SeriesEntryOf(code), entry) << code;
    EXPECT_EQ(TSysInf_F::VersionText(1012), "1.012");
    EXPECT_EQ(TSysInf_F::VersionText(1000), "1");
    EXPECT_EQ(TSysInf_F::VersionText(5), "0.005");
    EXPECT_EQ(TSysInf_F::VersionText(1023), "1.023");
    // The settings list stops at code 5; the two fastest rates still show.
    DiagHooks h;
    h.baudText = [](int code) { return code <= 5 ? QString("list %1").arg(code) : QString(); };
    SetDiagHooks(std::move(h));
    EXPECT_EQ(TSysInf_F::BaudText(3), "list 3");
    EXPECT_EQ(TSysInf_F::BaudText(6), "6 : 115200");
    EXPECT_EQ(TSysInf_F::BaudText(7), "7 : 230400");
    SetDiagHooks({});
}

TEST_F(SysInfTest, ADriveOfTheSeriesShowsItsVersionRatingsAndMotorSeries)
{
    drive.image().write(0x0500, 2);
    drive.image().write(0x0501, 5);
    auto w = open();
    EXPECT_EQ(cell(w->sgPort, 1, 1), "Com1");
    EXPECT_EQ(cell(w->sgPort, 1, 2), "1");
    EXPECT_EQ(cell(w->sgPort, 1, 3), "protocol 0");
    EXPECT_EQ(cell(w->sgPort, 1, 5), "Torvel-B");
    EXPECT_EQ(cell(w->sgModelInf, 1, 1), "1.012");
    EXPECT_EQ(cell(w->sgModelInf, 1, 2), "drive 2/5");
    EXPECT_EQ(cell(w->sgModelInf, 1, 3), "motor 16");  // the demo drive's motor type
    EXPECT_EQ(w->cbMoSeries->currentIndex(), 2);
    EXPECT_EQ(cell(w->sgMotor, 0, 0), "Rated power");
    EXPECT_EQ(cell(w->sgMotor, 1, 0), "0.4 kW");
    EXPECT_EQ(cell(w->sgMotor, 1, 21), "0.6 A");
    EXPECT_EQ(cell(w->sgMotor, 0, 1), "-----");
    EXPECT_EQ(cell(w->sgMotor, 1, 1), "-----");
    EXPECT_FALSE(drive.unlocked());  // the access is closed again
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SysInfTest, TheOldRatingSchemeAndAMotorWithoutSeries)
{
    drive.image().write(0x0000, 5);
    drive.image().write(0x0500, 2);
    drive.image().write(0x0501, 1);
    drive.diag().setItem(13, 46);
    auto w = open();
    EXPECT_EQ(cell(w->sgModelInf, 1, 1), "0.005");
    EXPECT_EQ(cell(w->sgModelInf, 1, 2), "watt 2 - inertia 1");
    EXPECT_EQ(cell(w->sgModelInf, 1, 3), "  ");

    // A drive of another firmware is another drive: the window opened again reads it.
    drive.image().write(0x0000, 1012);
    w = open();
    EXPECT_EQ(w->cbMoSeries->currentIndex(), 0);
    EXPECT_EQ(cell(w->sgMotor, 1, 0), "none");
    // Typed text chooses no entry: no key of the file matches.
    w->cbMoSeries->setEditText("my motor");
    EXPECT_EQ(cell(w->sgMotor, 1, 0), "-----");
}

TEST_F(SysInfTest, OffLineAKeypadAndAnotherSeriesShowNoModel)
{
    struct Case {
        const char* what;
        std::uint32_t id;
        bool online;
        const char* device;
    } cases[] = {
        {"off-line", 0x30002, false, "Un-connected"},
        {"keypad", 0x30801, true, "Keypad"},
        {"other series", 0x30003, true, "Torvel-C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        drive.setDeviceId(c.id);
        bOnLine = c.online;
        drive.clearReceived();
        auto w = open();
        EXPECT_EQ(cell(w->sgPort, 1, 5), c.device);
        for (int r = 1; r <= 3; ++r)
            EXPECT_EQ(cell(w->sgModelInf, 1, r), "----");
        EXPECT_EQ(sent().find(":0106"), std::string::npos);  // nothing written
        EXPECT_TRUE(prompts.shown.empty());
    }
}

TEST_F(SysInfTest, AFailedRatingReadStillClosesTheAccess)
{
    drive.refuse(0x0500, 0x04);
    auto w = open();
    EXPECT_EQ(cell(w->sgPort, 1, 5), "Un-connected");
    EXPECT_EQ(cell(w->sgModelInf, 1, 2), "----");
    EXPECT_FALSE(drive.unlocked());
}

// A drive of the series but no DriveCodes.ini beside the program: the window says the file is
// missing (the drive did answer), and P2-08 is never written.
TEST_F(SysInfTest, WithoutTheCodesFileTheDeviceCellSaysSo)
{
    ASSERT_FALSE(QFile::exists(dir.filePath("DriveCodes.ini")));
    codes = LoadDriveCodes(dir.path());
    drive.clearReceived();
    auto w = open();
    const QString said = cell(w->sgPort, 1, 5);
    EXPECT_NE(said, "Un-connected");
    EXPECT_TRUE(said.contains("DriveCodes.ini")) << said.toStdString();
    EXPECT_LE(w->sgPort->fontMetrics().horizontalAdvance(said) + 8, w->sgPort->columnWidth(1));  // shown whole
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(cell(w->sgModelInf, 1, r), "----");
    EXPECT_EQ(sent().find(":01060208"), std::string::npos);
    EXPECT_TRUE(prompts.shown.empty());
    // Off-line it is still "Un-connected": the drive was never reached.
    bOnLine = false;
    w->FormActivate();
    ASSERT_TRUE(activationShown(w.get()));
    EXPECT_EQ(cell(w->sgPort, 1, 5), "Un-connected");
}

// The demo drive as scripts/run shows it: the shipped motor texts and the real rating texts. The
// motor model, the motor series the window picks for it and that series' motor data must describe
// one motor, and it must suit the drive's own rating.
TEST_F(SysInfTest, TheDemoDrivesMotorModelSeriesAndDataAgree)
{
    ASSERT_TRUE(QFile::remove(dir.filePath("SysMessage.ini")));
    ASSERT_TRUE(QFile::copy(bin() + "/SysMessage.ini", dir.filePath("SysMessage.ini")));
    Free_INI_File();
    ASSERT_TRUE(Init_INI_File());
    DiagHooks h;
    h.driveTypeText = [](int j, int w) { return DriveTypeText(j, w); };
    h.motorTypeText = [](int m) { return MotorTypeText(m); };
    SetDiagHooks(std::move(h));
    auto w = open();

    // "400W (F60) - L": power, frame and inertia class.
    const QRegularExpression ratingForm(QStringLiteral("^([0-9.]+K?W) \\((F[0-9]+)\\) - ([LMH]+)\\s*$"));
    const auto motor = ratingForm.match(cell(w->sgModelInf, 1, 3));
    ASSERT_TRUE(motor.hasMatch()) << cell(w->sgModelInf, 1, 3).toStdString();
    const auto model = ratingForm.match(cell(w->sgModelInf, 1, 2));
    ASSERT_TRUE(model.hasMatch()) << cell(w->sgModelInf, 1, 2).toStdString();
    EXPECT_EQ(motor.captured(1), model.captured(1));
    EXPECT_EQ(motor.captured(2), model.captured(2));
    EXPECT_EQ(motor.captured(3), model.captured(3));

    // "TVM-L0604 : L F60 400W": inertia class, frame, power.
    ASSERT_GT(w->cbMoSeries->currentIndex(), 0);
    const QStringList series = w->cbMoSeries->currentText().section(QStringLiteral(" : "), 1).split(' ');
    EXPECT_EQ(series, (QStringList{motor.captured(3), motor.captured(2), motor.captured(1)}));

    // Row 0 of the motor data is the rated power in kW.
    const QString watts = motor.captured(1);
    const double kw = watts.endsWith(QStringLiteral("KW")) ? watts.chopped(2).toDouble() : watts.chopped(1).toDouble() / 1000;
    EXPECT_DOUBLE_EQ(cell(w->sgMotor, 1, 0).toDouble(), kw) << cell(w->sgMotor, 1, 0).toStdString();
}
