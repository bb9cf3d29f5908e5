// A window closed while the user is in one of its boxes, or while its click still waits on the
// drive: the window stays until the box is answered and its click is over, then closes by itself,
// and what it owes the drive stays owed until the drive takes it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "analog_zero_form.h"
#include "dio_clicks.h"
#include "dio_form.h"
#include "event_loop_gaps.h"
#include "drive_releases.h"
#include "link_globals.h"
#include "para_wizard_form.h"
#include "program_fixture.h"
#include "prompter.h"
#include "user_steps.h"
#include "user_wait.h"

namespace {

constexpr std::uint8_t kWrite = 0x06;
constexpr std::uint16_t kP2_08 = 0x0208, kZeroCommand = 0x040A;
constexpr std::uint8_t kNotSupported = 0x04;

// How the user asks a window to close.
enum class CloseBy { CtrlW, CloseButton };

// Asks the window's sub-window to close as the user does. Ctrl+W is posted: pressed while the
// GUI thread is held, the key waits for the event loop, as the window system's does.
void askToClose(QMdiSubWindow* sub, CloseBy how)
{
    switch (how) {
    case CloseBy::CtrlW: {
        QWidget* focus = sub->focusWidget() ? sub->focusWidget() : sub->widget();
        QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier));
        QCoreApplication::postEvent(focus, new QKeyEvent(QEvent::KeyRelease, Qt::Key_W, Qt::ControlModifier));
        return;
    }
    case CloseBy::CloseButton:
        QTimer::singleShot(0, sub, [sub] { sub->close(); });
        return;
    }
}

// Every box shown as the program shows it, in a real box with its own event loop; the user reads
// it a moment and answers as Escape does (a question No, a message OK). `whileUp` runs once inside
// each box, `atAnswer` just before the answer.
class BoxesAnswered final : public Prompter {
public:
    explicit BoxesAnswered(Prompter& script) : script_(script) { setPrompter(this); }
    ~BoxesAnswered() override { setPrompter(&script_); }

    int message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons,
                int defaultButton) override
    {
        texts.push_back(text);
        int answer = defaultButton;
        for (const int nothing : {int(QMessageBox::No), int(QMessageBox::Cancel)})
            if (buttons & nothing)
                answer = nothing;
        if (questionsYes && (buttons & QMessageBox::Yes))
            answer = QMessageBox::Yes;
        QTimer reading;
        int ticks = 0;
        QObject::connect(&reading, &QTimer::timeout, &reading, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (ticks++ == 0 && whileUp)
                whileUp();
            if (ticks <= 10)
                return;
            reading.stop();
            if (atAnswer)
                atAnswer();
            box->done(answer);
        });
        reading.start(30);
        return real_.message(parent, title, text, icon, buttons, defaultButton);
    }
    QString openFileName(QWidget* p, const QString& t, const QString& f, const QString& x) override
    {
        return script_.openFileName(p, t, f, x);
    }
    QString saveFileName(QWidget* p, const QString& t, const QString& f, const QString& x) override
    {
        return script_.saveFileName(p, t, f, x);
    }

    std::vector<QString> texts;
    std::function<void()> whileUp;
    std::function<void()> atAnswer;
    bool questionsYes = false;

private:
    Prompter& script_;
    DialogPrompter real_;
};

struct WindowClose : ProgramFixture {
    void TearDown() override
    {
        torvel::UserWait::setCheckInObserver({});
        ProgramFixture::TearDown();
    }
    // The main window is the one the user works in, the window's sub-window the active child.
    void useWindow(QWidget* form)
    {
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        pick(form);
    }
};

} // namespace

// The drive falls silent at the write that locks P2-08 again after the zeroing (the unlock and the
// command taken); the user types Ctrl+W while the zeroing waits on the drive, or the window is closed
// while the box that tells of the lock is up. The window stays until the box is answered, then
// closes by itself; the lock stays owed, and the drive is locked once it answers.
TEST_F(WindowClose, TheAnalogZeroClosedDuringItsZeroingClosesOnceTheBoxIsAnswered)
{
    for (const bool inTheWait : {true, false}) {
        SCOPED_TRACE(inTheWait ? "Ctrl+W during the wait" : "closed during the box");
        auto* zero = open<TAnalogZero_F>("muAnalog", ChildKind::Analog);
        ASSERT_NE(zero, nullptr);
        QPointer<TAnalogZero_F> form = zero;
        QMdiSubWindow* sub = subOf(zero);
        ASSERT_NO_FATAL_FAILURE(useWindow(zero));
        zero->bbSpeed->setFocus();
        bool commandTaken = false;
        drive.goDeafAt([&commandTaken](std::uint8_t function, std::uint16_t address) {
            if (function == kWrite && address == kZeroCommand)
                commandTaken = true;
            return commandTaken && function == kWrite && address == kP2_08;
        });
        BoxesAnswered boxes(prompts);
        bool asked = false;
        if (inTheWait)
            torvel::UserWait::setCheckInObserver([&](int waitedMs) {
                if (!asked && waitedMs >= 600) {
                    asked = true;
                    askToClose(sub, CloseBy::CtrlW);
                }
            });
        else
            boxes.whileUp = [&] {
                asked = true;
                askToClose(sub, CloseBy::CloseButton);
            };
        bool thereAtAnswer = false;
        boxes.atAnswer = [&] { thereAtAnswer = !form.isNull() && form->isVisible(); };
        QTimer::singleShot(0, zero->bbSpeed, [zero] { zero->bbSpeed->click(); });
        EXPECT_TRUE(SpinUntil([&] { return form.isNull(); }, 20000)) << "the window never closed";
        torvel::UserWait::setCheckInObserver({});
        EXPECT_TRUE(asked);
        EXPECT_TRUE(thereAtAnswer) << "the window went before its box was answered";
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.texts[0].contains("P2-08")) << boxes.texts[0].toStdString();
        EXPECT_FALSE(bAnalogOpen);
        EXPECT_TRUE(drive.unlocked());
        drive.setDeaf(false);
        EXPECT_TRUE(SpinUntil([&] { return !drive.unlocked(); }, 10000)) << "P2-08 was left unlocked";
        EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 3000));
    }
}

// The wizard's Write asks first; the window is closed while the question is up and the user then
// answers Yes: nothing of the list goes to the drive, and the window closes, as when the close came
// during the check before the question.
TEST_F(WindowClose, TheWizardClosedDuringItsQuestionWritesNothing)
{
    auto* wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
    ASSERT_NE(wizard, nullptr);
    QPointer<TParaWizard_F> form = wizard;
    wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
    ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() == TParaWizard_F::LoadState::Shown; }, 30000))
        << shownTexts();
    ASSERT_NO_FATAL_FAILURE(useWindow(wizard));
    BoxesAnswered boxes(prompts);
    boxes.questionsYes = true;
    QMdiSubWindow* sub = subOf(wizard);
    boxes.whileUp = [&] { askToClose(sub, CloseBy::CloseButton); };
    drive.clearReceived();
    wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click();
    EXPECT_TRUE(SpinUntil([&] { return form.isNull(); }, 20000)) << "the window never closed";
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "Wirte To Servo?");
    SpinFor(300);
    for (const SeenRequest& r : requests())
        EXPECT_TRUE(r.function != kWrite && r.function != 0x10) << "a write went out: " << r.address;
}

namespace {

// A window whose click shows a box, and that click.
struct BoxFromAClick {
    const char* name;
    const char* menu;  // nullptr: the configuration tool, opened from the options window
    ChildKind kind;
    std::function<void(WindowClose&, QWidget* form)> click;
};

QAbstractButton* buttonOf(QWidget* form, const char* name)
{
    auto* b = form->findChild<QAbstractButton*>(QString::fromLatin1(name));
    EXPECT_NE(b, nullptr) << name;
    return b;
}

void clickButton(QWidget* form, const char* name)
{
    if (QAbstractButton* b = buttonOf(form, name))
        QTest::mouseClick(b, Qt::LeftButton);
}

const BoxFromAClick kBoxesFromClicks[] = {
    // No alarm to reset: the window says so.
    {"Alarm", "muAlarm", ChildKind::Alarm, [](WindowClose&, QWidget* f) { clickButton(f, "btAlarmReset"); }},
    // The gains go to the drive only once the user says so.
    {"Tuning", "muGain", ChildKind::Gain, [](WindowClose&, QWidget* f) { clickButton(f, "bbDownload"); }},
    // A jog speed that is no number.
    {"DigitalIo", "muDIO", ChildKind::DIO,
     [](WindowClose&, QWidget* f) {
         auto* speed = f->findChild<QLineEdit*>(QStringLiteral("edJogSpd"));
         ASSERT_NE(speed, nullptr);
         speed->setFocus();
         speed->selectAll();
         QTest::keyClicks(speed, QStringLiteral("x"));
         QTest::keyClick(speed, Qt::Key_Return);
     }},
    // Write with no values shown.
    {"Wizard", "muParaWizard", ChildKind::Wizard, [](WindowClose&, QWidget* f) { clickButton(f, "bbWrite"); }},
    // A file of a kind the editor does not read.
    {"Editor", "muPara", ChildKind::Para,
     [](WindowClose& t, QWidget* f) {
         t.prompts.fileNames.push_back(t.path(QStringLiteral("values.xyz")));
         clickTool(f, "tbOpen");
     }},
    // A file that is not there.
    {"Scope", "muScope", ChildKind::Scope,
     [](WindowClose& t, QWidget* f) {
         t.prompts.fileNames.push_back(t.path(QStringLiteral("missing.scp")));
         clickButton(f, "tbOpen");
     }},
    // The comparison with part II hidden.
    {"ConfigurationTool", nullptr, ChildKind::CfgTool, [](WindowClose&, QWidget* f) { clickButton(f, "Button5"); }},
};

// How the close comes while the box is up: Ctrl+W typed while the click held the GUI thread, the
// sub-window's close (its close button, its system menu, or the program's own close), or the main
// window's close.
enum class Way { CtrlWBeforeTheBox, SubWindowClose, MainWindowClose };

struct ClosedInItsBox : WindowClose, ::testing::WithParamInterface<std::tuple<int, Way>> {};

} // namespace

// Every window that shows a box from a click, closed while that box is up: the window stays until
// the box is answered, then closes by itself, and nothing is freed under the box.
TEST_P(ClosedInItsBox, TheWindowClosesOnceTheBoxIsAnswered)
{
    const BoxFromAClick& row = kBoxesFromClicks[std::get<0>(GetParam())];
    const Way way = std::get<1>(GetParam());
    QWidget* opened = row.menu ? openFromMenu(row.menu, row.kind) : openConfigTool();
    ASSERT_NE(opened, nullptr);
    QPointer<QWidget> form = opened;
    QMdiSubWindow* sub = subOf(opened);
    ASSERT_NO_FATAL_FAILURE(useWindow(opened));
    BoxesAnswered boxes(prompts);
    boxes.whileUp = [&] {
        if (way == Way::SubWindowClose)
            askToClose(sub, CloseBy::CloseButton);
        else if (way == Way::MainWindowClose)
            QTimer::singleShot(0, main.get(), [this] { main->close(); });
    };
    bool thereAtAnswer = false;
    boxes.atAnswer = [&] { thereAtAnswer = !form.isNull() && form->isVisible(); };
    QTimer::singleShot(0, opened, [&, opened] {
        if (way == Way::CtrlWBeforeTheBox)
            askToClose(sub, CloseBy::CtrlW);
        row.click(*this, opened);
    });
    EXPECT_TRUE(SpinUntil([&] { return form.isNull(); }, 15000)) << "the window never closed";
    ASSERT_EQ(boxes.texts.size(), 1u) << shownTexts();
    EXPECT_TRUE(thereAtAnswer) << "the window went before its box was answered";
    EXPECT_EQ(main->child(row.kind), nullptr);
    EXPECT_FALSE(OpenFlag(row.kind));
}

INSTANTIATE_TEST_SUITE_P(Windows, ClosedInItsBox,
                         ::testing::Combine(::testing::Range(0, int(std::size(kBoxesFromClicks))),
                                            ::testing::Values(Way::CtrlWBeforeTheBox, Way::SubWindowClose,
                                                              Way::MainWindowClose)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Way>>& info) {
                             const Way way = std::get<1>(info.param);
                             return std::string(kBoxesFromClicks[std::get<0>(info.param)].name) +
                                    (way == Way::CtrlWBeforeTheBox ? "_CtrlW"
                                     : way == Way::SubWindowClose  ? "_SubWindowClose"
                                                                   : "_MainWindowClose");
                         });

// ---- What a closed window leaves in its drive -----------------------------------------------------

namespace {

constexpr std::uint16_t kP2_30 = 0x021E, kP3_06 = 0x0306, kP4_06 = 0x0406, kP4_07 = 0x0407;

} // namespace

// Forced Srv ON and DO1 forced, then the I/O window closed: over a drive that says nothing, one that
// refuses to let go of DO1, and one silent at the close that refuses DO1 once it answers again. The
// close waits for nothing; once the window's worker (or the retry after it) learns what the drive did
// not take, the main window says it, naming the window, the drive and what stays in it.
TEST_F(WindowClose, WhatAClosedIoWindowLeftInTheDriveIsShownByTheMainWindow)
{
    const QString drive1 = QStringLiteral("Comm1, station 1 (device id 0x00030002, firmware 1.012)");
    const QString heading = "DI/O Diagnostic / Jog has closed; the drive " + drive1 +
                            " did not take everything it gave back:\n\n";
    const QString held = "These releases did not reach the drive, so it still holds what they give back:\n" + drive1 +
                         ":\nDI/O Diagnostic / Jog: Forced outputs (P4-06 := 0)\n"
                         "DI/O Diagnostic / Jog: Forced servo-on (P2-30 := 0)\n"
                         "DI/O Diagnostic / Jog: Input states set by software (P4-07 := 0)\n"
                         "DI/O Diagnostic / Jog: Inputs under software control (P3-06 := 0)\n"
                         "The program releases it as soon as the drive answers again.";
    const QString refused = "#CErr311.0009\nCmd Parameter Err ! Not Supported !\n\n"
                            "The drive refused these releases, so what they give back stays forced in the drive:\n"
                            "Forced outputs (P4-06 := 0)";
    enum class Fault { Silent, Refused, SilentThenRefused };
    const struct {
        const char* name;
        Fault fault;
    } cases[] = {{"silent", Fault::Silent}, {"refused", Fault::Refused}, {"silent, then refused", Fault::SilentThenRefused}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TDIO_F> dio = open<TDIO_F>("muDIO", ChildKind::DIO);
        ASSERT_FALSE(dio.isNull());
        ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 5000));
        ClickDio(dio->findChild<QAbstractButton*>(QStringLiteral("sbDO1")));
        ClickDio(dio->findChild<QAbstractButton*>(QStringLiteral("ckForceSvOn")));
        ClickDio(dio->findChild<QAbstractButton*>(QStringLiteral("ckDI1")));
        ClickDio(dio->findChild<QAbstractButton*>(QStringLiteral("bbDI1")));
        ASSERT_EQ(drive.image().read(kP3_06), 1);
        ASSERT_EQ(drive.image().read(kP4_07), 1);
        ASSERT_EQ(drive.image().read(kP4_06), 1);
        ASSERT_EQ(drive.image().read(kP2_30), 1);
        prompts.shown.clear();
        if (c.fault == Fault::Refused)
            drive.refuse(kP4_06, kNotSupported);
        else
            drive.setDeaf(true);
        EventLoopGaps gaps;
        closeWindow(dio);
        EXPECT_LT(gaps.longestMs(), 300) << "the close waited on the drive";
        ASSERT_TRUE(dio.isNull());
        ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 10000)) << "no box came";
        EXPECT_EQ(prompts.shown[0].parent, main.get());
        const QString first = prompts.shown[0].text;
        if (c.fault == Fault::Refused) {
            EXPECT_EQ(first, heading + refused);
            std::printf("[ figure ] the main window's box after a refused give-back at the I/O window's close:\n%s\n",
                        qPrintable(first));
        } else {
            EXPECT_TRUE(first.startsWith(heading + "#CErr")) << first.toStdString();
            EXPECT_TRUE(first.endsWith("\nComm port no response !\n\n" + held)) << first.toStdString();
            std::printf("[ figure ] the main window's box after the I/O window closed over a silent drive:\n%s\n",
                        qPrintable(first));
        }
        if (c.fault == Fault::SilentThenRefused) {
            drive.refuse(kP4_06, kNotSupported);
            drive.setDeaf(false);
            ASSERT_TRUE(SpinUntil([&] { return prompts.shown.size() >= 2; }, 10000)) << shownTexts();
            EXPECT_EQ(prompts.shown[1].parent, main.get());
            EXPECT_EQ(prompts.shown[1].text.toStdString(), (heading + refused).toStdString());
        }
        drive.setDeaf(false);
        EXPECT_TRUE(SpinUntil([&] { return drive.image().read(kP2_30) == 0; }, 5000)) << "servo-on is still forced";
        EXPECT_TRUE(SpinUntil([&] { return drive.image().read(kP3_06) == 0 && drive.image().read(kP4_07) == 0; }, 5000))
            << "an input is still under software control";
        EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 5000));
        // A drive that refused keeps DO1 forced; one that only said nothing has it released.
        EXPECT_EQ(drive.image().read(kP4_06), c.fault == Fault::Silent ? 0 : 1);
        EXPECT_EQ(prompts.shown.size(), c.fault == Fault::SilentThenRefused ? 2u : 1u) << shownTexts();
        drive.clearFaults();
        drive.image().write(kP4_06, 0);
    }
}

// The main window's box in each Chinese language: the window's title, the drive and what stays in
// it, all in the language shown.
TEST_F(WindowClose, TheMainWindowsBoxForAClosedWindowSpeaksTheLanguageShown)
{
    const struct {
        const char* command;
        const char* heading;
        const char* held;
    } languages[] = {
        {"muLagBig5", "DI/O 診斷 / 寸動 已關閉；它還原的項目，驅動器 Comm1，站號 1（裝置 ID 0x00030002，韌體版本 1.012） 並未全部接受：\n\n",
         "下列釋放未送達驅動器，因此驅動器仍維持它們要解除的狀態：\nComm1，站號 1（裝置 ID 0x00030002，韌體版本 1.012）：\n"
         "DI/O 診斷 / 寸動：強制輸出（P4-06 := 0）\n"},
        {"MuLagGB", "DI/O 诊断 / 点动 已关闭；它还原的项目，驱动器 Comm1，站号 1（设备 ID 0x00030002，固件版本 1.012） 并未全部接受：\n\n",
         "下列释放未送达驱动器，因此驱动器仍保持它们要解除的状态：\nComm1，站号 1（设备 ID 0x00030002，固件版本 1.012）：\n"
         "DI/O 诊断 / 点动：强制输出（P4-06 := 0）\n"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.command);
        main->actions[QString::fromLatin1(l.command)]->trigger();
        QPointer<TDIO_F> dio = open<TDIO_F>("muDIO", ChildKind::DIO);
        ASSERT_FALSE(dio.isNull());
        ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() >= 1; }, 5000));
        ClickDio(dio->findChild<QAbstractButton*>(QStringLiteral("sbDO1")));
        ASSERT_EQ(drive.image().read(kP4_06), 1);
        prompts.shown.clear();
        drive.setDeaf(true);
        closeWindow(dio);
        ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 10000)) << "no box came";
        const QString box = prompts.shown[0].text;
        EXPECT_TRUE(box.startsWith(QString::fromUtf8(l.heading))) << box.toStdString();
        EXPECT_TRUE(box.contains(QString::fromUtf8(l.held))) << box.toStdString();
        drive.setDeaf(false);
        EXPECT_TRUE(SpinUntil([] { return DriveReleases::instance().empty(); }, 5000));
    }
}

// A window's debt given back after the window has closed, by the retry once the drive answers
// again, and refused by the drive: the analog zero's lock of P2-08. The drive keeps P2-08 unlocked
// for good, and the main window says so.
TEST_F(WindowClose, ADebtOfAClosedWindowTheDriveRefusesLaterIsShownByTheMainWindow)
{
    auto* zero = open<TAnalogZero_F>("muAnalog", ChildKind::Analog);
    ASSERT_NE(zero, nullptr);
    QPointer<TAnalogZero_F> form = zero;
    bool commandTaken = false;
    drive.goDeafAt([&commandTaken](std::uint8_t function, std::uint16_t address) {
        if (function == kWrite && address == kZeroCommand)
            commandTaken = true;
        return commandTaken && function == kWrite && address == kP2_08;
    });
    zero->bbSpeed->click();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    closeWindow(zero);
    ASSERT_TRUE(form.isNull());
    ASSERT_TRUE(drive.unlocked());
    prompts.shown.clear();
    drive.refuse(kP2_08, kNotSupported);
    drive.setDeaf(false);
    ASSERT_TRUE(SpinUntil([&] { return !prompts.shown.empty(); }, 10000)) << "no box came";
    EXPECT_EQ(prompts.shown[0].parent, main.get());
    const std::string box = prompts.shown[0].text.toStdString();
    EXPECT_EQ(box.rfind("Analog Zero has closed; the drive Comm1, station 1 (device id 0x00030002, firmware 1.012) "
                        "did not take everything it gave back:\n\n#CErr", 0), 0u) << box;
    EXPECT_NE(box.find("The drive refused these, so what they give back stays changed in the drive:\n"
                       "P2-08 is unlocked (P2-08)"), std::string::npos) << box;
    EXPECT_TRUE(DriveReleases::instance().empty());
    EXPECT_TRUE(drive.unlocked());
}
