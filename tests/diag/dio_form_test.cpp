// The digital I/O window as the user meets it: opened from the main window's menu into its MDI
// area over the simulated drive, its poll timer running, its buttons pressed, other windows picked
// in between. Functions, the poll, software inputs, forced outputs, jog and forced servo-on,
// leaving the window and closing it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

#include "diag_log.h"
#include "dio_clicks.h"
#include "dio_form.h"
#include "drive_regs.h"
#include "drive_releases.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "mon_state_form.h"
#include "port_lock.h"
#include "program_fixture.h"
#include "scope_form.h"

namespace {

using torvel::sim::DriveFault;

struct DioFx : ProgramFixture {
    QPointer<TDIO_F> form;

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        drive.image().write(0x020A, 101);  // DI1 Servo On, normally open
        drive.image().write(0x020B, 2);    // DI2 Alarm Reset, normally closed
        drive.image().write(0x0212, 101);  // DO1 Servo Ready
        drive.image().write(0x0213, 103);  // DO2 Zero Speed: number 43
        nJogSpeed = 100;
        bJogInvert = false;
        nDOForce = 0;
    }

    // Opens the window from the menu and waits for its first poll. At 115200 Bd the drive's answer
    // is due within 15 ms: a machine loaded with other tests can keep the simulated drive from
    // answering that soon, and the window then closes on its failed first read with its box, as it
    // should. `tries` > 1 opens it again then, as the user would.
    void openDio(int tries = 1)
    {
        for (int attempt = 1;; ++attempt) {
            const std::size_t boxes = prompts.shown.size();
            form = dynamic_cast<TDIO_F*>(openFromMenu("muDIO", ChildKind::DIO));
            if (form || attempt >= tries || prompts.shown.size() != boxes + 1
                || !prompts.lastText().contains(QStringLiteral("does not answer")))
                break;
            std::printf("[ note ] the I/O window's first read went unanswered under load; opened again\n");
            prompts.shown.pop_back();
            ASSERT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 5000));
        }
        ASSERT_FALSE(form.isNull()) << shownTexts();
        ASSERT_TRUE(prompts.shown.empty()) << shownTexts();
        ASSERT_TRUE(polled()) << "no poll after the window opened";
    }
    // Waits until the poll has read the drive again (the forced-output buttons leave their
    // initial down state at the first poll; later polls show the registers written here).
    bool polled(int ms = 3000)
    {
        // The poll that runs now may have read before; the one after it read after this call.
        const int shown = form->pollsShown();
        return SpinUntil([&] { return form->pollsShown() >= shown + 2; }, ms);
    }
    template <class T> T* child(const char* name)
    {
        auto* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* name) { return child<QLabel>(name)->text(); }
    std::uint16_t reg(std::uint16_t a) { return drive.image().read(a); }
    QTimer* poll() { return child<QTimer>("tmr1"); }
    // Picks another window of the frame, as a click on it does.
    QWidget* pickAnother()
    {
        QWidget* other = open<TScope_F>("muScope", ChildKind::Scope);
        SpinFor(50);
        // What leaving gives back goes out on the window's worker; the window shows its outcome.
        EXPECT_TRUE(DioClicksShown());
        return other;
    }
    // Closes the window as its title's close does, and waits until its worker has given back what
    // the window held.
    void closeDio()
    {
        closeWindow(form);
        EXPECT_TRUE(DriveReleases::instance().waitIdle(10000));
        QCoreApplication::processEvents();
    }
    void mouse(QPushButton* b, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
    {
        QMouseEvent e(type, QPointF(5, 5), b->mapToGlobal(QPointF(5, 5)), button,
                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(b, &e);
        EXPECT_TRUE(DioClicksShown());
    }
};

TEST_F(DioFx, ActivationShowsFunctionsAndStartsThePoll)
{
    openDio();
    EXPECT_EQ(text("lbDI1"), "Servo On (SON)");
    EXPECT_TRUE(child<QLabel>("lbDI1")->styleSheet().contains("#8adda3"));
    EXPECT_EQ(text("lbDI2"), "Alarm Reset (ARST) (B)");
    EXPECT_TRUE(child<QLabel>("lbDI2")->styleSheet().contains("#b48478"));
    EXPECT_EQ(text("lbDO1"), "Servo Ready (SRDY)");
    EXPECT_EQ(text("lbDO2"), "Zero Speed (ZSPD)");
    EXPECT_TRUE(poll()->isActive());
    EXPECT_EQ(child<QLineEdit>("edJogSpd")->text(), "100");
}

TEST_F(DioFx, PollShowsStatesAndTheOutputRule)
{
    drive.tuningIo().setOutputs(5);
    drive.image().write(0x0306, 0x0005);
    drive.image().write(0x0407, 0x0004);  // DI3 on by software
    drive.tuningIo().setTerminals(0x03);  // DI1 is software-controlled: its terminal does not count
    openDio();
    EXPECT_EQ(text("stDI1"), "Off");
    EXPECT_EQ(text("stDI2"), "ON");
    EXPECT_EQ(text("stDI3"), "ON");
    EXPECT_EQ(text("stDO1"), "ON");
    EXPECT_EQ(text("stDO2"), "Off");
    EXPECT_EQ(text("stDO3"), "ON");
    for (const char* b : {"sbDO1", "sbDO2", "sbDO3"})
        EXPECT_FALSE(child<QPushButton>(b)->isChecked()) << b;
    for (int i = 1; i <= 6; ++i) {
        const bool sw = i == 1 || i == 3;
        EXPECT_EQ(form->findChild<QCheckBox*>(QString("ckDI%1").arg(i))->isChecked(), sw) << i;
        EXPECT_EQ(form->findChild<QPushButton*>(QString("bbDI%1").arg(i))->isEnabled(), sw) << i;
    }
    drive.image().write(0x0406, 2);
    ASSERT_TRUE(SpinUntil([&] { return text("stDO2") == "ON"; }, 3000));
    EXPECT_EQ(text("stDO1"), "Off");
    EXPECT_EQ(text("stDO3"), "Off");
    EXPECT_TRUE(child<QPushButton>("sbDO2")->isChecked());
}

TEST_F(DioFx, PollNeverWritesOrAsks)
{
    drive.image().write(0x0306, 0x0002);
    drive.image().write(0x0407, 0x0002);
    openDio();
    ASSERT_TRUE(child<QCheckBox>("ckDI2")->isChecked());
    drive.waitIdle(500);
    drive.clearReceived();
    drive.image().write(0x0306, 0);  // the drive takes the input back by itself
    ASSERT_TRUE(SpinUntil([&] { return !child<QCheckBox>("ckDI2")->isChecked(); }, 3000));
    SpinFor(300);
    drive.waitIdle(500);
    const auto got = drive.received();
    const std::string sent(got.begin(), got.end());
    EXPECT_EQ(sent.find(":0106"), std::string::npos) << sent;  // reads only, never a write
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

TEST_F(DioFx, FailedPollIsLoggedOnceAndComesBackByItself)
{
    openDio();
    QStringList logged;
    SetLogMemo(form, [&](const QString& line) { logged << line; });
    drive.refuse(0x0409, 0x04);
    ASSERT_TRUE(SpinUntil([&] { return text("stDI1") == "-=====-"; }, 3000));
    EXPECT_EQ(text("stDO3"), "-=====-");
    // The drive answers, with a refusal: the next tick asks again at the poll's own pace.
    const auto seen = drive.requestsSeen();
    EXPECT_TRUE(SpinUntil([&] { return drive.requestsSeen() >= seen + 4; }, 1000));
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_EQ(logged.size(), 1) << logged.join(" | ").toStdString();

    drive.clearFaults();
    EXPECT_TRUE(SpinUntil([&] { return text("stDI1") == "Off"; }, 1000));
    EXPECT_TRUE(poll()->isActive());
    ClearLogMemo();
}

// A click whose answer never came is never written again: once the drive answers, the window shows
// what it holds, whether it took the write (its answer was lost) or not (the request was lost).
TEST_F(DioFx, AClickWithoutAnAnswerShowsWhatTheDriveHoldsOnceItAnswers)
{
    openDio();
    struct Case {
        const char* control;
        std::uint16_t reg;
        std::size_t boxes;
    } cases[] = {{"sbDO1", 0x0406, 0}, {"ckForceSvOn", 0x021E, 1}, {"ckDI1", 0x0306, 0}};
    for (bool taken : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.control) + (taken ? ", taken" : ", lost"));
            prompts.shown.clear();
            auto* control = child<QAbstractButton>(c.control);
            ASSERT_FALSE(control->isChecked());
            // The write's own answer is lost; the drive is asked who it is before it, and answers.
            if (taken)
                drive.injectFaultAt([](std::uint8_t function, std::uint16_t) { return function == 0x06; },
                                    DriveFault::Silence);
            else
                drive.setDeaf(true);
            ClickDio(control);
            drive.setDeaf(false);
            EXPECT_EQ(reg(c.reg), taken ? 1 : 0);
            EXPECT_FALSE(control->isChecked()) << "the control shows what the user did not get";
            // A check box's failure shows once its click has been handled. A drive that did not
            // say who it is got nothing, and the user is told so.
            const std::size_t boxes = taken ? c.boxes : 1;
            SpinUntil([&] { return prompts.shown.size() >= boxes; }, 1000);
            EXPECT_EQ(prompts.shown.size(), boxes) << shownTexts();
            drive.waitIdle(500);
            drive.clearReceived();
            ASSERT_TRUE(polled());
            ASSERT_TRUE(polled());
            EXPECT_EQ(control->isChecked(), taken) << "the window does not show what the drive holds";
            EXPECT_EQ(reg(c.reg), taken ? 1 : 0);
            for (const auto& r : requests())
                EXPECT_FALSE(r.function == 0x06) << "a write nobody asked for: " << r.address << " := " << r.value;
            if (taken)
                ClickDio(control);  // the user takes it back
            EXPECT_EQ(reg(c.reg), 0);
            ASSERT_TRUE(polled());
            EXPECT_FALSE(control->isChecked());
        }
    }
}

// A later click that the drive confirmed stands, and a click the window showed as undone is not
// carried out later, whatever 0 means for the input.
TEST_F(DioFx, ALaterConfirmedClickStandsAndAnUndoneClickStaysUndone)
{
    openDio();
    auto* do1 = child<QPushButton>("sbDO1");
    auto* do2 = child<QPushButton>("sbDO2");
    // A click over a drive known to be silent is refused unsent: the later click comes once the
    // window shows the drive again.
    drive.setDeaf(true);
    ClickDio(do1);
    drive.setDeaf(false);
    ASSERT_TRUE(polled());
    ClickDio(do2);
    EXPECT_EQ(reg(0x0406), 2);
    auto* servo = child<QCheckBox>("ckForceSvOn");
    drive.setDeaf(true);
    ClickDio(servo);
    drive.setDeaf(false);
    EXPECT_FALSE(servo->isChecked());
    ASSERT_TRUE(polled());
    ClickDio(servo);
    EXPECT_EQ(reg(0x021E), 1);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(polled());
    EXPECT_EQ(reg(0x0406), 2);
    EXPECT_EQ(reg(0x021E), 1);
    EXPECT_FALSE(do1->isChecked());
    EXPECT_TRUE(do2->isChecked());
    EXPECT_TRUE(servo->isChecked());
    ClickDio(do2);
    ClickDio(servo);

    // DI1 as a normally closed contact under software control and on: 0 would switch it on.
    drive.image().write(0x020A, 1);
    drive.image().write(0x0306, 1);
    drive.image().write(0x0407, 1);
    ASSERT_TRUE(SpinUntil([&] { return child<QPushButton>("bbDI1")->isEnabled(); }, 3000));
    drive.setDeaf(true);
    ClickDio(child<QPushButton>("bbDI1"));
    drive.setDeaf(false);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(polled());
    EXPECT_EQ(reg(0x0407), 1);
    EXPECT_EQ(text("stDI1"), "ON");
}

// Leaving the window gives back what it forced; a release that got no answer is written once the
// drive answers, behind the next window, and the window then shows it.
TEST_F(DioFx, AReleaseThatGotNoAnswerIsGivenAgainBehindTheNextWindow)
{
    openDio();
    ClickDio(child<QPushButton>("sbDO2"));
    ClickDio(child<QCheckBox>("ckForceSvOn"));
    ASSERT_EQ(reg(0x0406), 2);
    for (bool deaf : {false, true}) {
        SCOPED_TRACE(deaf ? "requests lost" : "answers late");
        prompts.shown.clear();
        if (!deaf) {
            drive.hold(true);
        } else {
            pick(form);
            ASSERT_TRUE(polled());
            ClickDio(child<QPushButton>("sbDO2"));
            ClickDio(child<QCheckBox>("ckForceSvOn"));
            ASSERT_EQ(reg(0x0406), 2);
            ASSERT_EQ(reg(0x021E), 1);
            drive.setDeaf(true);
        }
        pickAnother();
        EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
        EXPECT_EQ(text("stDO2"), "ON");
        EXPECT_TRUE(child<QCheckBox>("ckForceSvOn")->isChecked());
        drive.hold(false);
        drive.setDeaf(false);
        EXPECT_TRUE(SpinUntil([&] { return reg(0x0406) == 0 && reg(0x021E) == 0; }, 5000));
        EXPECT_TRUE(SpinUntil([&] { return !child<QCheckBox>("ckForceSvOn")->isChecked(); }, 3000));
        EXPECT_FALSE(poll()->isActive());
        EXPECT_FALSE(child<QPushButton>("sbDO2")->isChecked());
        EXPECT_EQ(text("stDO2"), "- - -");
    }
}

// Closed while the drive loses every request: the inputs are handed back, in the close's order,
// once the drive answers again, with no window left; what the drive did not take is shown by the
// main window, since the window is no longer there to show it.
TEST_F(DioFx, ACloseOverALostLinkHandsTheInputsBackOnceTheDriveAnswers)
{
    openDio();
    ClickDio(child<QCheckBox>("ckDI1"));
    ClickDio(child<QPushButton>("bbDI1"));
    ClickDio(child<QPushButton>("sbDO3"));
    ClickDio(child<QCheckBox>("ckForceSvOn"));
    ASSERT_EQ(reg(0x0306), 1);
    ASSERT_EQ(reg(0x0407), 1);
    drive.setDeaf(true);
    closeWindow(form);
    EXPECT_TRUE(form.isNull());
    EXPECT_FALSE(bDIOOpen);
    EXPECT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 5000));
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_EQ(prompts.shown[0].parent, main.get());
    EXPECT_TRUE(prompts.shown[0].text.contains("These releases did not reach the drive")) << shownTexts();
    EXPECT_EQ(reg(0x0306), 1);
    drive.waitIdle(500);
    drive.clearReceived();
    drive.setDeaf(false);
    EXPECT_TRUE(SpinUntil([&] { return reg(0x0306) == 0 && reg(0x0407) == 0; }, 5000));
    EXPECT_EQ(reg(0x0406), 0);
    EXPECT_EQ(reg(0x021E), 0);
    auto seen = requests();
    auto at = [&](std::uint16_t a) {
        for (std::size_t i = 0; i < seen.size(); ++i)
            if (seen[i].isWrite(a, 0))
                return int(i);
        return -1;
    };
    EXPECT_GE(at(0x0407), 0);
    EXPECT_LT(at(0x0407), at(0x0306));
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
}

// The program ends before the drive answered: it says once which releases did not reach it.
TEST_F(DioFx, TheProgramSaysWhichReleasesNeverReachedTheDrive)
{
    openDio();
    ClickDio(child<QCheckBox>("ckDI2"));
    drive.setDeaf(true);
    prompts.answers = {QMessageBox::Ok};
    EXPECT_EQ(runUntilClosed(), 0);
    // One box says it all: the window's close does not show its own failure first.
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    // DI2 is under software control, its state set by nothing: only the control is held.
    EXPECT_TRUE(boxShown(QStringLiteral("The drive did not answer before the program ended: these changes were not "
                                        "given back and stay in the drive:\n"
                                        "Comm1, station 1 (device id 0x00030002, firmware 1.012):\n"
                                        "DI/O Diagnostic / Jog: Inputs under software control (P3-06 := 0)")))
        << shownTexts();
    EXPECT_TRUE(DriveReleases::instance().empty());
}

// The adapter pulled: the exit box gives that as the reason, in the interface's language.
TEST_F(DioFx, AfterThePortIsLostTheExitBoxSaysTheProgramIsOffLine)
{
    openDio();
    ClickDio(child<QCheckBox>("ckDI2"));
    main->actions["MuLagGB"]->trigger();
    // The window reads its drive again in the new language before the adapter goes.
    ASSERT_TRUE(DioClicksShown());
    drive.unplug();
    prompts.shown.clear();
    EXPECT_EQ(runUntilClosed(), 0);
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_EQ(prompts.shown[0].text.toStdString(),
              "程序目前离线：程序结束前下列更改未还原，仍留在驱动器中：\n"
              "Comm1，站号 1（设备 ID 0x00030002，固件版本 1.012）：\n"
              "DI/O 诊断 / 点动：由软件控制的输入（P3-06 := 0）");
}

TEST_F(DioFx, UncheckingAnInputThatIsOnAsks)
{
    drive.image().write(0x0306, 0x0002);
    drive.image().write(0x0407, 0x0002);
    openDio();
    ASSERT_TRUE(child<QCheckBox>("ckDI2")->isChecked());
    prompts.answers = {QMessageBox::Yes};
    ClickDio(child<QCheckBox>("ckDI2"));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.lastText(), "DI2 is ON. Turn off?");
    EXPECT_EQ(reg(0x0407), 0);
    EXPECT_EQ(reg(0x0306), 0);
    // No: only the mask is written.
    drive.image().write(0x0306, 0x0002);
    drive.image().write(0x0407, 0x0002);
    ASSERT_TRUE(SpinUntil([&] { return child<QCheckBox>("ckDI2")->isChecked(); }, 3000));
    prompts.answers = {QMessageBox::No};
    drive.waitIdle(500);
    drive.clearReceived();
    ClickDio(child<QCheckBox>("ckDI2"));
    EXPECT_EQ(reg(0x0306), 0);
    drive.waitIdle(500);
    const auto got = drive.received();
    const std::string sent(got.begin(), got.end());
    EXPECT_EQ(sent.find(":01060407"), std::string::npos) << sent;
}

TEST_F(DioFx, SoftwareInputAndForcedOutputButtons)
{
    openDio();
    ClickDio(child<QCheckBox>("ckDI4"));
    EXPECT_EQ(reg(0x0306), 0x0008);
    ClickDio(child<QPushButton>("bbDI4"));
    EXPECT_EQ(reg(0x0407), 0x0008);
    EXPECT_TRUE(SpinUntil([&] { return text("stDI4") == "ON"; }, 3000));
    ClickDio(child<QPushButton>("sbDO3"));
    EXPECT_EQ(reg(0x0406), 0x0004);
    EXPECT_TRUE(SpinUntil([&] { return text("stDO3") == "ON"; }, 3000));
}

TEST_F(DioFx, JogSpeedEntries)
{
    openDio();
    auto* ed = child<QLineEdit>("edJogSpd");
    const std::pair<const char*, QString> refused[] = {
        {"0", "Jog speed out of range ! ( 1 ~ 3000 )"},
        {"3001", "Jog speed out of range ! ( 1 ~ 3000 )"},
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

TEST_F(DioFx, JogRunsWhileTheButtonIsHeldWithThePollRunning)
{
    openDio();
    const struct {
        const char* button;
        bool invert;
        int speed;
    } cases[] = {{"bbJogP", false, 100}, {"bbJogN", false, -100}, {"bbJogP", true, -100}, {"bbJogN", true, 100}};
    for (const auto& c : cases) {
        child<QCheckBox>("ckJogINV")->setChecked(c.invert);
        auto* b = child<QPushButton>(c.button);
        mouse(b, QEvent::MouseButtonPress);
        EXPECT_EQ(reg(0x0405), c.speed > 0 ? 4998 : 4999);
        // Several poll ticks go by while the button is held: the motor keeps turning.
        SpinFor(700);
        EXPECT_EQ(drive.tuningIo().motorSpeed(), c.speed) << c.button << " stopped while held";
        EXPECT_EQ(reg(0x0405), c.speed > 0 ? 4998 : 4999);
        EXPECT_TRUE(form->jogging());
        mouse(b, QEvent::MouseButtonRelease);
        EXPECT_EQ(reg(0x0405), 5000);
        EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
        EXPECT_FALSE(form->jogging());
    }
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

TEST_F(DioFx, JogButtonsActWithAnyMouseButtonAndStopOnFocusLoss)
{
    openDio();
    auto* plus = child<QPushButton>("bbJogP");
    mouse(plus, QEvent::MouseButtonPress, Qt::RightButton);
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 100);
    mouse(plus, QEvent::MouseButtonRelease, Qt::RightButton);
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    mouse(plus, QEvent::MouseButtonPress);
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 100);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(plus, &out);
    EXPECT_TRUE(DioClicksShown());
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    EXPECT_FALSE(form->jogging());
}

TEST_F(DioFx, JogStopsWhenAnotherWindowIsPickedAndOnClose)
{
    openDio();
    mouse(child<QPushButton>("bbJogP"), QEvent::MouseButtonPress);
    ASSERT_EQ(drive.tuningIo().motorSpeed(), 100);
    pickAnother();
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    EXPECT_EQ(text("stDI1"), "- - -");
    pick(form);
    ASSERT_TRUE(poll()->isActive());
    mouse(child<QPushButton>("bbJogN"), QEvent::MouseButtonPress);
    ASSERT_EQ(drive.tuningIo().motorSpeed(), -100);
    closeDio();
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    EXPECT_FALSE(bDIOOpen);
}

// The user's clicks run on the window's worker in their order: a release that comes before the
// press reached the drive still sends the stop after the start, and a close right after a click
// leaves nothing forced, the click's write never coming after the close's release.
TEST_F(DioFx, ClicksReachTheDriveInTheirOrderAndNoneAfterTheClose)
{
    openDio();
    auto* plus = child<QPushButton>("bbJogP");
    auto raw = [&](QEvent::Type type) {
        QMouseEvent e(type, QPointF(5, 5), plus->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plus, &e);
    };
    drive.clearReceived();
    raw(QEvent::MouseButtonPress);
    raw(QEvent::MouseButtonRelease);
    ASSERT_TRUE(DioClicksShown());
    EXPECT_FALSE(form->jogging());
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    std::vector<std::uint16_t> jogWrites;
    for (const SeenRequest& r : requests())
        if (r.function == 0x06 && r.address == 0x0405)
            jogWrites.push_back(r.value);
    EXPECT_EQ(jogWrites, (std::vector<std::uint16_t>{100, 4998, 5000}));

    ASSERT_TRUE(polled());
    drive.clearReceived();
    child<QPushButton>("sbDO1")->click();
    child<QPushButton>("sbDO2")->click();
    closeDio();
    ASSERT_TRUE(form.isNull());
    drive.waitIdle(500);
    EXPECT_EQ(reg(0x0406), 0);
    const auto seen = requests();
    int lastForce = -1;
    for (const SeenRequest& r : seen)
        if (r.function == 0x06 && r.address == 0x0406)
            lastForce = r.value;
    EXPECT_LE(lastForce, 0) << "a forcing went out after the close gave the outputs back";
    EXPECT_TRUE(DriveReleases::instance().empty()) << DriveReleases::instance().pendingText().toStdString();

    // The same at the program's end, a click still on its way.
    openDio();
    drive.clearReceived();
    child<QPushButton>("sbDO3")->click();
    EXPECT_EQ(runUntilClosed(), 0);
    drive.waitIdle(500);
    EXPECT_EQ(reg(0x0406), 0);
    lastForce = -1;
    for (const SeenRequest& r : requests())
        if (r.function == 0x06 && r.address == 0x0406)
            lastForce = r.value;
    EXPECT_LE(lastForce, 0) << "a forcing went out after the end gave the outputs back";
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// The writes of one register the drive read, in the order they came.
std::vector<std::uint16_t> WritesOf(const std::vector<SeenRequest>& seen, std::uint16_t reg)
{
    std::vector<std::uint16_t> values;
    for (const SeenRequest& r : seen)
        if (r.function == 0x06 && r.address == reg)
            values.push_back(r.value);
    return values;
}

// Two clicks on one control in quick succession, a double-click among them: each click's own write
// reaches the drive in the order clicked, and once the last one's exchange is over the drive holds
// what the control shows. At 9600 Bd ASCII with replies 30 ms late, and at 115200 Bd RTU with
// replies 3 ms late, both paced at the line's speed.
TEST_F(DioFx, TwoQuickClicksLeaveTheDriveHoldingWhatTheControlShows)
{
    const struct {
        const char* name;
        std::uint16_t reg;
    } controls[] = {{"ckForceSvOn", 0x021E}, {"sbDO1", 0x0406}, {"ckDI1", 0x0306}};
    const struct {
        const char* name;
        int baud, protocol, lateMs;
        std::vector<int> gapsMs;
    } lines[] = {{"9600 Bd ASCII", 1, 0, 30, {20, 60, 120, 400}}, {"115200 Bd RTU", 5, 6, 3, {5, 10, 20}}};
    drive.setPacing(true);
    for (const auto& line : lines) {
        if (form)
            closeDio();
        ASSERT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 5000));
        ASSERT_TRUE(connectAt(1, line.baud, line.protocol));
        drive.setTurnaround(line.lateMs);
        openDio(3);
        if (HasFatalFailure())
            return;
        for (const auto& c : controls) {
            for (int gap : line.gapsMs) {
                SCOPED_TRACE(std::string(line.name) + ", " + c.name + ", " + std::to_string(gap) + " ms apart");
                auto* control = child<QAbstractButton>(c.name);
                ASSERT_FALSE(control->isChecked());
                ASSERT_EQ(reg(c.reg) & 1, 0);
                drive.waitIdle(500);
                drive.clearReceived();
                control->click();
                SpinFor(gap);
                control->click();
                ASSERT_TRUE(DioClicksShown());
                const bool holds = reg(c.reg) & 1;
                const bool shows = control->isChecked();
                std::printf("[ figure ] %s, %s clicked twice %d ms apart: the drive holds %d, the window shows %d\n",
                            line.name, c.name, gap, int(holds), int(shows));
                EXPECT_EQ(holds, shows) << "the drive holds what the window does not show";
                EXPECT_FALSE(shows) << shownTexts();
                if (line.protocol == 0) {
                    EXPECT_EQ(WritesOf(requests(), c.reg), (std::vector<std::uint16_t>{1, 0}));
                }
                ASSERT_TRUE(polled());
                EXPECT_FALSE(control->isChecked());
                EXPECT_EQ(reg(c.reg) & 1, 0);
            }
        }
    }
}

// Bursts of clicks on several controls, the jog's press and release among them, 20 ms apart over a
// drive that answers 30 ms late at 9600 Bd: the drive gets each click's write in their order and
// then holds what every control shows.
TEST_F(DioFx, BurstsOfClicksLeaveTheDriveHoldingWhatEveryControlShows)
{
    drive.setPacing(true);
    drive.setTurnaround(30);
    auto plus = [&] { return child<QPushButton>("bbJogP"); };
    auto press = [&](QEvent::Type type) {
        QMouseEvent e(type, QPointF(5, 5), plus()->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plus(), &e);
    };
    auto click = [&](const char* name) { return [this, name] { child<QAbstractButton>(name)->click(); }; };
    const std::function<void()> jogDown = [&] { press(QEvent::MouseButtonPress); };
    const std::function<void()> jogUp = [&] { press(QEvent::MouseButtonRelease); };
    const std::function<void()> hold = [] { SpinFor(600); };
    // The On/Off button of an input is enabled once the drive took the input under software control.
    const std::function<void()> settle = [] { EXPECT_TRUE(DioClicksShown()); };
    const struct {
        const char* name;
        std::vector<std::function<void()>> steps;
        std::uint16_t servo, force, mask, state;
        std::size_t questions;
    } bursts[] = {
        {"Forced Srv ON five times", {click("ckForceSvOn"), click("ckForceSvOn"), click("ckForceSvOn"),
                                       click("ckForceSvOn"), click("ckForceSvOn")}, 1, 0, 0, 0, 0},
        {"DO1, DO2, DO1", {click("sbDO1"), click("sbDO2"), click("sbDO1")}, 0, 2, 0, 0, 0},
        {"mixed", {click("sbDO1"), click("ckForceSvOn"), click("ckDI1"), click("sbDO3"), click("ckForceSvOn"),
                   click("sbDO1")}, 0, 4, 1, 0, 0},
        // The input switched on and given back to its terminal before the window showed it on: the
        // user is asked, as for an input shown on.
        {"DI1 taken, switched on and given back", {click("ckDI1"), settle, click("bbDI1"), click("ckDI1")}, 0, 0, 0, 0, 1},
        {"jog pressed, let go and held", {jogDown, jogUp, jogDown, hold, jogUp}, 0, 0, 0, 0, 0},
    };
    for (const auto& b : bursts) {
        SCOPED_TRACE(b.name);
        prompts.shown.clear();
        openDio();
        if (HasFatalFailure())
            return;
        prompts.answers = {QMessageBox::Yes};
        for (std::size_t i = 0; i < b.steps.size(); ++i) {
            if (i > 0)
                SpinFor(20);
            b.steps[i]();
        }
        ASSERT_TRUE(DioClicksShown());
        EXPECT_EQ(prompts.shown.size(), b.questions) << shownTexts();
        EXPECT_EQ(reg(0x021E), b.servo);
        EXPECT_EQ(reg(0x0406), b.force);
        EXPECT_EQ(reg(0x0306), b.mask);
        EXPECT_EQ(reg(0x0407), b.state);
        EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
        EXPECT_FALSE(form->jogging());
        EXPECT_EQ(child<QCheckBox>("ckForceSvOn")->isChecked(), reg(0x021E) != 0);
        for (int i = 0; i < kDoCount; ++i)
            EXPECT_EQ(form->findChild<QPushButton*>(QString("sbDO%1").arg(i + 1))->isChecked(),
                      bool((reg(0x0406) >> i) & 1)) << "DO" << i + 1;
        for (int i = 0; i < kDiCount; ++i)
            EXPECT_EQ(form->findChild<QCheckBox*>(QString("ckDI%1").arg(i + 1))->isChecked(),
                      bool((reg(0x0306) >> i) & 1)) << "DI" << i + 1;
        closeDio();
        ASSERT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 5000));
    }
}

TEST_F(DioFx, FailedJogStopIsRetried)
{
    openDio();
    auto* plus = child<QPushButton>("bbJogP");
    mouse(plus, QEvent::MouseButtonPress);
    drive.injectFault(DriveFault::Silence, 0, 1);  // the stop write gets no reply
    mouse(plus, QEvent::MouseButtonRelease);
    EXPECT_EQ(drive.tuningIo().motorSpeed(), 0);
    EXPECT_FALSE(form->jogging());
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

TEST_F(DioFx, ForcingIsReleasedWhenAnotherWindowIsPicked)
{
    openDio();
    ClickDio(child<QPushButton>("sbDO2"));
    ClickDio(child<QCheckBox>("ckForceSvOn"));
    EXPECT_EQ(reg(0x021E), 1);
    EXPECT_EQ(reg(0x0406), 2);
    pickAnother();
    EXPECT_EQ(reg(0x021E), 0);
    EXPECT_EQ(reg(0x0406), 0);
    EXPECT_FALSE(child<QCheckBox>("ckForceSvOn")->isChecked());
    EXPECT_FALSE(child<QPushButton>("sbDO2")->isChecked());
    EXPECT_FALSE(poll()->isActive());
}

TEST_F(DioFx, FailedReleaseShowsWhatTheDriveHoldsInOneBox)
{
    openDio();
    ClickDio(child<QPushButton>("sbDO1"));
    ClickDio(child<QCheckBox>("ckForceSvOn"));
    drive.refuse(0x0406, 0x04);
    drive.refuse(0x021E, 0x04);
    pickAnother();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_EQ(prompts.shown[0].text.toStdString(),
              "#CErr311.0009\nCmd Parameter Err ! Not Supported !\n\n"
              "The drive refused these releases, so what they give back stays forced in the drive:\n"
              "Forced outputs (P4-06 := 0)\nForced servo-on (P2-30 := 0)");
    EXPECT_EQ(reg(0x0406), 1);
    EXPECT_TRUE(child<QPushButton>("sbDO1")->isChecked());
    EXPECT_EQ(text("stDO1"), "ON");
    EXPECT_TRUE(child<QCheckBox>("ckForceSvOn")->isChecked());
    EXPECT_EQ(reg(0x021E), 1);
}

// A release that got no answer says in words what stays forced in the drive and that the program
// releases it once the drive answers; then it does.
TEST_F(DioFx, AReleaseWithoutAnAnswerSaysWhatStaysForced)
{
    // The link's own text first: the write's, or the identity read's that goes before it.
    const QString noAnswer = QStringLiteral("\nComm port no response !\n\n"
                                            "These releases did not reach the drive, so it still holds what they give back:\n"
                                            "Comm1, station 1 (device id 0x00030002, firmware 1.012):\n");
    const QString later = QStringLiteral("\nThe program releases it as soon as the drive answers again.");
    enum class Leave { Deactivate, Close, UntickServo };
    const struct {
        const char* name;
        Leave leave;
        QString held;
    } cases[] = {
        {"another window picked", Leave::Deactivate,
         "DI/O Diagnostic / Jog: Forced outputs (P4-06 := 0)\nDI/O Diagnostic / Jog: Forced servo-on (P2-30 := 0)"},
        // No input was under software control: closing gives the inputs back all the same, and tells
        // nothing of them.
        {"window closed", Leave::Close,
         "DI/O Diagnostic / Jog: Forced outputs (P4-06 := 0)\nDI/O Diagnostic / Jog: Forced servo-on (P2-30 := 0)"},
        {"Forced Srv ON unticked", Leave::UntickServo, "DI/O Diagnostic / Jog: Forced servo-on (P2-30 := 0)"},
    };
    // The window's own box while it is there to show it; a closed window's, the main window's, which
    // names the window and its drive first.
    const QString closed = QStringLiteral("DI/O Diagnostic / Jog has closed; the drive Comm1, station 1 (device id "
                                          "0x00030002, firmware 1.012) did not take everything it gave back:\n\n");
    const auto told = [&](Leave leave) {
        if (prompts.shown.empty())
            return QString();
        const QString text = prompts.shown[0].text;
        if (leave != Leave::Close)
            return text;
        EXPECT_EQ(prompts.shown[0].parent, main.get());
        return text.startsWith(closed) ? text.mid(closed.size()) : QString();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.shown.clear();
        openDio();
        ClickDio(child<QPushButton>("sbDO2"));
        ClickDio(child<QCheckBox>("ckForceSvOn"));
        ASSERT_EQ(reg(0x0406), 2);
        ASSERT_EQ(reg(0x021E), 1);
        prompts.shown.clear();
        drive.setDeaf(true);
        switch (c.leave) {
        case Leave::Deactivate: pickAnother(); break;
        case Leave::Close: closeWindow(form); break;
        case Leave::UntickServo: ClickDio(child<QCheckBox>("ckForceSvOn")); break;
        }
        ASSERT_TRUE(SpinUntil([&] { return !told(c.leave).isEmpty(); }, 3000)) << shownTexts();
        EXPECT_TRUE(told(c.leave).startsWith("#CErr")) << shownTexts();
        EXPECT_TRUE(told(c.leave).endsWith(noAnswer + c.held + later)) << told(c.leave).toStdString();
        EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
        drive.setDeaf(false);
        EXPECT_TRUE(SpinUntil([&] { return reg(0x021E) == 0; }, 5000)) << "servo-on is still forced";
        if (c.leave != Leave::UntickServo) {
            EXPECT_TRUE(SpinUntil([&] { return reg(0x0406) == 0; }, 5000));
        }
        EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000));
        EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
        // The next case starts from a window of its own.
        if (form) {
            EXPECT_TRUE(SpinUntil([&] { return !child<QCheckBox>("ckForceSvOn")->isChecked(); }, 3000));
            closeDio();
        }
        for (QWidget* w : {main->child(ChildKind::Scope)})
            if (w)
                closeWindow(w);
        ASSERT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000));
        ASSERT_EQ(reg(0x0406), 0);
    }
}

// Forced servo-on set elsewhere (the parameter editor, an earlier run) shows as the drive holds it.
TEST_F(DioFx, ForcedServoOnOpensAsTheDriveHoldsIt)
{
    drive.image().write(0x021E, 1);
    openDio();
    EXPECT_TRUE(child<QCheckBox>("ckForceSvOn")->isChecked());
    EXPECT_EQ(reg(0x021E), 1);
    // Leaving the window lets go of it, as of any forced servo-on the window shows.
    pickAnother();
    EXPECT_EQ(reg(0x021E), 0);
    EXPECT_FALSE(child<QCheckBox>("ckForceSvOn")->isChecked());
}

// Another thread (the parameter editor's worker) writes a register the window shows between the
// poll's read and its display: the poll read before it is not shown, the next one is.
TEST_F(DioFx, APollReadBeforeAnotherThreadsWriteIsNotShown)
{
    openDio();
    const struct {
        std::uint16_t reg;
        std::uint16_t value;
        const char* control;
    } cases[] = {{0x0406, 2, "sbDO2"}, {0x0306, 2, "ckDI2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        auto* control = child<QAbstractButton>(c.control);
        ASSERT_FALSE(control->isChecked());
        struct WriteBeforeShown : QObject {
            std::function<void()> write;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (int(e->type()) == WM_DIO_POLL && write)
                    std::exchange(write, nullptr)();
                return false;
            }
        } filter;
        int shownAtWrite = -1;
        filter.write = [&] {
            shownAtWrite = form->pollsShown();
            std::thread editor([&] {
                PortLockHold hold(0x414, 5000);
                ASSERT_TRUE(hold.held());
                WriteDriveReg(c.reg, c.value);
            });
            editor.join();
        };
        form->installEventFilter(&filter);
        ASSERT_TRUE(SpinUntil([&] { return shownAtWrite >= 0; }, 3000));
        ASSERT_EQ(reg(c.reg), c.value);
        ASSERT_TRUE(SpinUntil([&] { return form->pollsShown() > shownAtWrite; }, 3000));
        EXPECT_TRUE(control->isChecked()) << "a poll read before the write was shown after it";
        form->removeEventFilter(&filter);
    }
}

TEST_F(DioFx, CloseHandsTheInputsBack)
{
    openDio();
    ClickDio(child<QCheckBox>("ckDI1"));
    ClickDio(child<QPushButton>("bbDI1"));
    ClickDio(child<QPushButton>("sbDO3"));
    closeDio();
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
    main->muDIOClick();
    ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty() && main->child(ChildKind::DIO) == nullptr; }, 3000));
    EXPECT_EQ(prompts.lastText(), "Not Torv-B Drv, Can't Read !");
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_FALSE(bDIOOpen);
    EXPECT_EQ(reg(0x0306), 5);
    EXPECT_EQ(reg(0x0407), 1);
}

TEST_F(DioFx, LaterFailedActivationStillGivesTheInputsBack)
{
    openDio();
    ClickDio(child<QCheckBox>("ckDI1"));
    ClickDio(child<QPushButton>("bbDI1"));
    ASSERT_EQ(reg(0x0306), 1);
    ASSERT_EQ(reg(0x0407), 1);
    pickAnother();
    drive.refuse(0x020A, 0x04);  // the functions cannot be read on the way back
    pick(form);
    ASSERT_TRUE(SpinUntil([&] { return form.isNull(); }, 3000)) << "the window stays after a failed activation";
    EXPECT_TRUE(DriveReleases::instance().waitIdle(10000));
    EXPECT_FALSE(bDIOOpen);
    EXPECT_EQ(reg(0x0306), 0);
    EXPECT_EQ(reg(0x0407), 0);
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
}

} // namespace
