// The digital I/O window on the offscreen platform against the simulated drive: functions, the
// poll, software inputs, forced outputs, jog and forced servo-on, deactivation and closing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QFile>
#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>

#include "diag_log.h"
#include "dio_form.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "port_lock.h"
#include "port_map.h"
#include "scripted_prompter.h"
#include "sim_drive.h"
#include "torvel_comm.h"

namespace {

struct DioFx : ::testing::Test {
    torvel::sim::SimDrive drive;
    ScriptedPrompter prompts;
    QTemporaryDir folder;
    std::unique_ptr<TDIO_F> form;

    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        QFile f(folder.filePath("SysMessage.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[DI Functions]\n1.0=Servo On\n2.0=Alarm Reset\n[DO Functions]\n41.0=Ready\n43.0=Zero Speed\n");
        f.close();
        SetProgramFolder(folder.path());
        ASSERT_TRUE(Init_INI_File());
        ASSERT_TRUE(drive.start());
        SetComDevice(1, QString::fromStdString(drive.devicePath()));
        drive.setLink(1, 1, 0);
        drive.image().write(0x020A, 101);  // DI1 Servo On, normally open
        drive.image().write(0x020B, 2);    // DI2 Alarm Reset, normally closed
        nSta = 1;
        DriveComm.ClosePort();
        ASSERT_TRUE(DriveComm.OpenPort(0, 1, 0));
        bOnLine = true;
        ScopeRunning = 0;
        nJogSpeed = 100;
        bJogInvert = false;
        nDOForce = 0;
        bDIOOpen = true;
        form = std::make_unique<TDIO_F>();
    }

    void TearDown() override
    {
        form.reset();
        for (int i = nComLockCount; i > 0; --i)
            release_mutex();
        DriveComm.ClosePort();
        ScopeRunning = 0;
        Free_INI_File();
        SetProgramFolder({});
        ClearLogMemo();
    }

    template <class T> T* child(const QString& name)
    {
        auto* w = form->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QString text(const QString& name) { return child<QLabel>(name)->text(); }
    std::uint16_t reg(std::uint16_t a) { return drive.image().read(a); }
    void activate()
    {
        form->FormActivate();
        ASSERT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
        form->tmr1Timer();
    }
};

TEST_F(DioFx, ActivationShowsFunctionsAndStartsThePoll)
{
    form->FormActivate();
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    EXPECT_EQ(text("lbDI1"), "Servo On");
    EXPECT_TRUE(child<QLabel>("lbDI1")->styleSheet().contains("#8adda3"));
    EXPECT_EQ(text("lbDI2"), "Alarm Reset (B)");
    EXPECT_TRUE(child<QLabel>("lbDI2")->styleSheet().contains("#b48478"));
    EXPECT_EQ(text("lbDO1"), "Ready");       // code 101
    EXPECT_EQ(text("lbDO2"), "Zero Speed");  // code 103: number 43
    EXPECT_TRUE(child<QTimer>("tmr1")->isActive());
    EXPECT_EQ(child<QLineEdit>("edJogSpd")->text(), "100");
}

TEST_F(DioFx, PollShowsStatesAndTheOutputRule)
{
    drive.tuningIo().setOutputs(5);
    drive.image().write(0x0306, 0x0005);
    drive.image().write(0x0407, 0x0004);  // DI3 on by software
    drive.tuningIo().setTerminals(0x03);  // DI1 is software-controlled: its terminal does not count
    activate();
    EXPECT_EQ(text("stDI1"), "Off");
    EXPECT_EQ(text("stDI2"), "ON");
    EXPECT_EQ(text("stDI3"), "ON");
    EXPECT_EQ(text("stDO1"), "ON");
    EXPECT_EQ(text("stDO2"), "Off");
    EXPECT_EQ(text("stDO3"), "ON");
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(child<QPushButton>(QString("sbDO%1").arg(i))->isChecked());
    for (int i = 1; i <= 6; ++i) {
        const bool sw = i == 1 || i == 3;
        EXPECT_EQ(child<QCheckBox>(QString("ckDI%1").arg(i))->isChecked(), sw) << i;
        EXPECT_EQ(child<QPushButton>(QString("bbDI%1").arg(i))->isEnabled(), sw) << i;
    }
    drive.image().write(0x0406, 2);
    form->tmr1Timer();
    EXPECT_EQ(text("stDO1"), "Off");
    EXPECT_EQ(text("stDO2"), "ON");
    EXPECT_EQ(text("stDO3"), "Off");
    EXPECT_TRUE(child<QPushButton>("sbDO2")->isChecked());
}

TEST_F(DioFx, PollNeverWritesOrAsks)
{
    activate();
    drive.image().write(0x0306, 0x0002);
    drive.image().write(0x0407, 0x0002);
    const auto before = drive.requestsSeen();
    form->tmr1Timer();
    drive.image().write(0x0306, 0);  // the drive takes the input back by itself
    form->tmr1Timer();
    EXPECT_EQ(drive.requestsSeen() - before, 6u);  // three reads a poll, nothing else
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_FALSE(child<QCheckBox>("ckDI2")->isChecked());
}

TEST_F(DioFx, PollFailureShowsItAndRecovers)
{
    activate();
    drive.refuse(0x0409, 0x04);
    form->tmr1Timer();
    EXPECT_EQ(text("stDI1"), "-=====-");
    EXPECT_EQ(text("stDO3"), "-=====-");
    EXPECT_TRUE(prompts.shown.empty());
    drive.clearFaults();
    form->tmr1Timer();
    EXPECT_EQ(text("stDI1"), "Off");
}

TEST_F(DioFx, UncheckingAnInputThatIsOnAsks)
{
    drive.image().write(0x0306, 0x0002);
    drive.image().write(0x0407, 0x0002);
    activate();
    ASSERT_TRUE(child<QCheckBox>("ckDI2")->isChecked());
    prompts.answers = {QMessageBox::Yes};
    child<QCheckBox>("ckDI2")->setChecked(false);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.lastText(), "DI2 is ON. Turn off?");
    EXPECT_EQ(reg(0x0407), 0);
    EXPECT_EQ(reg(0x0306), 0);
    // No: only the mask is written.
    drive.image().write(0x0306, 0x0002);
    drive.image().write(0x0407, 0x0002);
    form->tmr1Timer();
    prompts.answers = {QMessageBox::No};
    const auto before = drive.requestsSeen();
    child<QCheckBox>("ckDI2")->setChecked(false);
    EXPECT_EQ(drive.requestsSeen() - before, 1u);
    EXPECT_EQ(reg(0x0306), 0);
}

TEST_F(DioFx, SoftwareInputAndForcedOutputButtons)
{
    activate();
    child<QCheckBox>("ckDI4")->setChecked(true);
    EXPECT_EQ(reg(0x0306), 0x0008);
    child<QPushButton>("bbDI4")->click();
    EXPECT_EQ(reg(0x0407), 0x0008);
    form->tmr1Timer();
    EXPECT_EQ(text("stDI4"), "ON");
    child<QPushButton>("sbDO3")->click();
    EXPECT_EQ(reg(0x0406), 0x0004);
    form->tmr1Timer();
    EXPECT_EQ(text("stDO3"), "ON");
}

TEST_F(DioFx, JogSpeedEntries)
{
    activate();
    auto* ed = child<QLineEdit>("edJogSpd");
    const std::pair<const char*, QString> refused[] = {
        {"0", QString::fromUtf8("寸動速度超出極限 ! ( 1 ~ 3000 )")},
        {"3001", QString::fromUtf8("寸動速度超出極限 ! ( 1 ~ 3000 )")},
        {"abc", "abc is Not a Correct Speed !"},
    };
    for (const auto& [entry, message] : refused) {
        ed->setText(entry);
        EXPECT_FALSE(form->edJogSpdExit());
        EXPECT_EQ(prompts.lastText(), message);
        EXPECT_EQ(nJogSpeed, 100);
    }
    ed->setText("1500");
    EXPECT_TRUE(form->edJogSpdExit());
    EXPECT_EQ(nJogSpeed, 1500);
}

TEST_F(DioFx, JogWhileHeld)
{
    activate();
    const struct {
        bool positive, invert;
        int speed;
    } cases[] = {{true, false, 100}, {false, false, -100}, {true, true, -100}, {false, true, 100}};
    for (const auto& c : cases) {
        bJogInvert = c.invert;
        form->jogDown(c.positive);
        EXPECT_EQ(drive.tuningIo().motorSpeed(), c.speed);
        EXPECT_EQ(reg(0x0405), c.speed > 0 ? 4998 : 4999);
        EXPECT_TRUE(form->jogging());
        form->jogUp();
        EXPECT_EQ(reg(0x0405), 5000);
        EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
        EXPECT_FALSE(form->jogging());
    }
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(DioFx, JogButtonsActWhileHeldWithAnyMouseButtonAndStopOnFocusLoss)
{
    activate();
    auto* plus = child<QPushButton>("bbJogP");
    auto press = [&](QEvent::Type type, Qt::MouseButton button) {
        QMouseEvent e(type, QPointF(5, 5), plus->mapToGlobal(QPointF(5, 5)), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plus, &e);
    };
    press(QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 100);
    press(QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    press(QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 100);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(plus, &out);
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    EXPECT_FALSE(form->jogging());
}

TEST_F(DioFx, JogStopsOnDeactivationAndClose)
{
    activate();
    form->jogDown(true);
    form->FormDeactivate();
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    EXPECT_EQ(text("stDI1"), "- - -");
    form->FormActivate();
    form->jogDown(false);
    form->close();
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    EXPECT_FALSE(bDIOOpen);
}

TEST_F(DioFx, FailedJogStopIsRetried)
{
    activate();
    form->jogDown(true);
    drive.injectFault(torvel::sim::DriveFault::Silence, 0, 1);  // the stop write gets no reply
    form->jogUp();
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    EXPECT_FALSE(form->jogging());
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(DioFx, ForcingIsReleasedOnDeactivation)
{
    activate();
    child<QPushButton>("sbDO2")->click();
    child<QCheckBox>("ckForceSvOn")->setChecked(true);
    EXPECT_EQ(reg(0x021E), 1);
    EXPECT_EQ(reg(0x0406), 2);
    form->FormDeactivate();
    EXPECT_EQ(reg(0x021E), 0);
    EXPECT_EQ(reg(0x0406), 0);
    EXPECT_FALSE(child<QCheckBox>("ckForceSvOn")->isChecked());
    EXPECT_FALSE(child<QPushButton>("sbDO2")->isChecked());
    EXPECT_FALSE(child<QTimer>("tmr1")->isActive());
}

TEST_F(DioFx, FailedReleaseShowsWhatTheDriveHolds)
{
    activate();
    child<QPushButton>("sbDO1")->click();
    child<QCheckBox>("ckForceSvOn")->setChecked(true);
    drive.refuse(0x0406, 0x04);
    drive.refuse(0x021E, 0x04);
    form->FormDeactivate();
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(reg(0x0406), 1);
    EXPECT_TRUE(child<QPushButton>("sbDO1")->isChecked());
    EXPECT_EQ(text("stDO1"), "ON");
    EXPECT_TRUE(child<QCheckBox>("ckForceSvOn")->isChecked());
    EXPECT_EQ(reg(0x021E), 1);
}

TEST_F(DioFx, CloseHandsTheInputsBack)
{
    activate();
    child<QCheckBox>("ckDI1")->setChecked(true);
    child<QPushButton>("bbDI1")->click();
    child<QPushButton>("sbDO3")->click();
    form->close();
    EXPECT_EQ(reg(0x0407), 0);
    EXPECT_EQ(reg(0x0306), 0);
    EXPECT_EQ(reg(0x0406), 0);
    EXPECT_FALSE(bDIOOpen);
}

TEST_F(DioFx, FailedActivationClosesWithoutWriting)
{
    drive.setDeviceId(0x30001);
    drive.image().write(0x0306, 5);
    drive.image().write(0x0407, 1);
    form->FormActivate();
    EXPECT_EQ(prompts.lastText(), "Not Torv-B Drv, Can't Read !");
    EXPECT_FALSE(bDIOOpen);
    EXPECT_FALSE(child<QTimer>("tmr1")->isActive());
    const auto before = drive.requestsSeen();
    form->close();
    EXPECT_EQ(drive.requestsSeen(), before);
    EXPECT_EQ(reg(0x0306), 5);
}

} // namespace
