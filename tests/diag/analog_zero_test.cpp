/*
 * Drives the analog-zero window against a simulated Torv-B drive, using drive codes loaded from
 * the test program's folder and a manual clock. Each test opens a window, whose activation reads
 * both offsets. It then presses the speed or torque button and checks the frames the drive
 * received, the info text and the prompts shown. Zeroing must write the first and second unlock
 * codes to register 0x0208, then the zero command to 0x040A, then the closing code, so that the
 * drive ends locked.
 */
#include <QPushButton>
#include <QLabel>
#include <QTemporaryDir>

#include "analog_zero_form.h"
#include "manual_clock.h"
#include "mon_drive_fixture.h"

namespace {

struct AnalogZeroTest : MonDriveFixture {
    torvel::sim::ManualClock clock;
    // Empty when the codes file cannot be loaded; the refusal test swaps in a load from the empty
    // folder.
    std::optional<DriveCodes> codes = LoadDriveCodes(bin());
    QTemporaryDir emptyFolder;  // a program folder without DriveCodes.ini

    std::unique_ptr<TAnalogZero_F> open()
    {
        auto w = std::make_unique<TAnalogZero_F>(codes, clock);
        w->show();  // outside an MDI area the activation runs on show
        EXPECT_TRUE(activationShown(w.get()));
        return w;
    }
    // Builds the Modbus ASCII prefix for writing v to register 0x0208 on station 1; the checksum
    // is left off so find matches any such frame.
    static std::string p208(std::uint16_t v)
    {
        char b[32];
        std::snprintf(b, sizeof b, ":01060208%04X", v);
        return b;
    }
};

} // namespace

TEST_F(AnalogZeroTest, ActivationShowsBothOffsetsSigned)
{
    // 0xFFFB read as a signed 16-bit value is -5, so the second offset must show its sign.
    drive.image().write(0x0417, 0xFFFB);
    auto w = open();
    EXPECT_EQ(w->StaticText1->text(), "37");
    EXPECT_EQ(w->StaticText2->text(), "-5");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(AnalogZeroTest, ZeroingUnlocksCommandsClosesAndShowsTheNewZero)
{
    drive.diag().setAnalogInputs(4, -2);
    auto w = open();
    // Torque runs last, so the texts checked after the loop are the torque ones.
    for (const bool speed : {true, false}) {
        SCOPED_TRACE(speed);
        drive.clearReceived();
        speed ? w->bbSpeedClick() : w->bbTorqueClick();
        const std::string s = sent();
        const auto first = s.find(p208(codes->firstUnlock));
        const auto second = s.find(p208(codes->secondUnlock));
        const auto command = s.find(speed ? ":0106040A0007" : ":0106040A0008");
        const auto closing = s.find(p208(codes->closing));
        ASSERT_NE(first, std::string::npos) << s;
        EXPECT_LT(s.find(":0167"), first);  // the device is checked before anything is written
        EXPECT_LT(first, second);
        EXPECT_LT(second, command);
        EXPECT_LT(command, closing);
        EXPECT_NE(closing, std::string::npos) << s;
        EXPECT_FALSE(drive.unlocked());
    }
    EXPECT_EQ(w->stInfo->text(), "Torque Success!");
    EXPECT_EQ(w->StaticText1->text(), "4");
    EXPECT_EQ(w->StaticText2->text(), "-2");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(AnalogZeroTest, SpeedSuccessText)
{
    auto w = open();
    w->bbSpeedClick();
    EXPECT_EQ(w->stInfo->text(), "Speed Zeroing Success!");
    EXPECT_EQ(w->StaticText1->text(), "3");
}

TEST_F(AnalogZeroTest, RefusalsLeaveTheDriveUntouched)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
    } cases[] = {
        {"scope", [] { ScopeRunning = 1; }, "Scope is Running!"},
        {"series", [this] { drive.setDeviceId(0x30001); }, "The Driver connected is not Torv-B type !"},
        {"codes file", [this] { codes = LoadDriveCodes(emptyFolder.path()); }, "DriveCodes.ini"},
    };
    // Only the scope flag and device id are restored after each case; codes stays empty, so the
    // codes-file case must come last.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        auto fresh = std::make_unique<TAnalogZero_F>(codes, clock);
        prompts.shown.clear();
        drive.clearReceived();
        fresh->bbSpeedClick();
        EXPECT_EQ(fresh->stInfo->text(), "Speed Zeroing Fail!");
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_TRUE(prompts.lastText().contains(c.message)) << prompts.lastText().toStdString();
        EXPECT_EQ(sent().find(":0106"), std::string::npos) << sent();
        ScopeRunning = 0;
        drive.setDeviceId(0x00030002);
    }
}

TEST_F(AnalogZeroTest, AFailedCommandStillClosesTheUnlock)
{
    auto w = open();
    drive.refuse(0x040A, 0x04);
    drive.clearReceived();
    prompts.shown.clear();
    w->bbTorqueClick();
    const std::string s = sent();
    EXPECT_NE(s.find(":0106040A0008"), std::string::npos) << s;
    // rfind takes the last closing write, which must follow the failed command.
    EXPECT_LT(s.find(":0106040A0008"), s.rfind(p208(codes->closing)));
    EXPECT_FALSE(drive.unlocked());
    EXPECT_EQ(w->stInfo->text(), "Torque Zeroing Fail!");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_FALSE(prompts.lastText().isEmpty());
    EXPECT_EQ(w->StaticText2->text(), "-15");  // not read again
}
