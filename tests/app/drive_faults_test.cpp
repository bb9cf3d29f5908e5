// The windows that write and read the drive, opened from the main window's menu, when the drive
// stops answering in the middle of what they do or one of its answers is lost: a list of writes
// stops at the first write that gets no answer and says which parameters the drive took; a result
// says only what happened; each window shows what the drive holds once it answers again, by
// itself and without the GUI thread waiting on the silent line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

#include "alarm_form.h"
#include "analog_zero_form.h"
#include "debug_pages.h"
#include "dio_clicks.h"
#include "dio_form.h"
#include "drive_jobs.h"
#include "event_loop_gaps.h"
#include "form_activation.h"
#include "gain_form.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "mon_state_form.h"
#include "mon_value_text.h"
#include "port_lock.h"
#include "para_wizard_form.h"
#include "program_fixture.h"
#include "setting_form.h"
#include "sys_inf_form.h"
#include "torvel_comm.h"
#include "user_wait.h"

namespace {

constexpr std::uint8_t kWrite = 0x06;
constexpr std::uint8_t kRead = 0x03;

struct DriveFaults : ProgramFixture {
    void TearDown() override
    {
        // A reading again still on the worker ends before the drive and the port go.
        SpinUntil([] { return !DriveJobs::busy(); }, 5000);
        ProgramFixture::TearDown();
    }

    std::uint16_t reg(std::uint16_t a) { return drive.image().read(a); }
    static QString signedText(std::uint16_t w) { return QString::number(std::int16_t(w)); }
    template <class T> static T* child(QWidget* form, const char* name)
    {
        auto* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static QString label(QWidget* form, const char* name) { return child<QLabel>(form, name)->text(); }
    // The writes the program has sent since the drive started.
    int writesSent() const
    {
        const auto seen = requests();
        return int(std::count_if(seen.begin(), seen.end(), [](const SeenRequest& r) { return r.function == kWrite; }));
    }
    // The same, without the writes of the windows that read the drive: the unlock of P2-08 and the
    // monitor item chosen in register 4.
    int listWritesSent() const
    {
        const auto seen = requests();
        return int(std::count_if(seen.begin(), seen.end(), [](const SeenRequest& r) {
            return r.function == kWrite && r.address != 0x0208 && r.address != 0x0004;
        }));
    }
    // The longest the event loop was kept from turning while action ran from inside it.
    template <class F> static int longestGap(F action, const std::function<bool()>& done)
    {
        EventLoopGaps gaps;
        QTimer::singleShot(0, action);
        SpinUntil(done, 60000);
        return gaps.longestMs();
    }
    // A click that waits on a drive falling silent: from about half a second after the click the
    // pointer shows that the program is busy, for as long as the click waits, and it is the usual
    // one once the click is done. Looked at from inside the GUI thread's wait, timed from the click.
    // until: the click's work goes on with the event loop turning, until this holds.
    static void expectBusyPointerWhileWaiting(QPushButton* button, const std::function<bool()>& until = {})
    {
        constexpr int kLateMs = torvel::UserWait::kBusyAfterMs + 150;
        QElapsedTimer sinceClick;
        int lastMs = 0;
        QStringList wrong;
        torvel::UserWait::setCheckInObserver([&](int) {
            const QCursor* pointer = QGuiApplication::overrideCursor();
            const bool busy = pointer && pointer->shape() == Qt::WaitCursor;
            lastMs = int(sinceClick.elapsed());
            if (busy != (lastMs >= torvel::UserWait::kBusyAfterMs) && (busy || lastMs >= kLateMs))
                wrong << QStringLiteral("%1 at %2 ms").arg(busy ? "busy" : "usual").arg(lastMs);
        });
        sinceClick.start();
        button->click();
        if (until)
            SpinUntil(until, 30000);
        torvel::UserWait::setCheckInObserver({});
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join(", ").toStdString();
        EXPECT_GE(lastMs, kLateMs) << "the click did not wait on the drive";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the pointer stays busy after the click";
    }
    // How long after the drive answers again `given` holds: the drive has taken what was owed to it.
    int msUntilGiven(const char* what, const std::function<bool()>& given)
    {
        QElapsedTimer since;
        drive.setDeaf(false);
        since.start();
        if (!SpinUntil(given, 10000))
            return -1;
        const int ms = int(since.elapsed());
        std::printf("[ figure ] %s given back %d ms after the drive answered again\n", what, ms);
        return ms;
    }
    // A round of the window's that waits for the port lock while the window closes never reaches
    // the drive: the lock is held here until the window has gone.
    void expectNoRoundAfterClose(QWidget* form)
    {
        ASSERT_TRUE(SpinUntil([] { return !DriveJobs::busy(); }, 10000));
        {
            PortLockHold hold(0x7F0);
            ASSERT_TRUE(hold.held());
            ASSERT_TRUE(SpinUntil([] { return DriveJobs::busy(); }, 5000)) << "no round of the window's waits";
            closeWindow(form);
            drive.waitIdle(1000);
        }
        const auto seen = requests().size();
        SpinUntil([] { return !DriveJobs::busy(); }, 10000);
        SpinFor(1500);
        const auto after = requests();
        QStringList late;
        for (std::size_t i = seen; i < after.size(); ++i)
            late << QStringLiteral("%1 %2=%3").arg(after[i].function).arg(after[i].address, 4, 16).arg(after[i].value);
        EXPECT_TRUE(late.isEmpty()) << "sent after the window closed: " << late.join(", ").toStdString();
    }
    // Settings > OK with the link on-line, to the same drive: the port is closed and opened again.
    void settingsOkToTheSameDrive()
    {
        TSetting_F settings(DriveComm, main.get());
        Setting_F = &settings;
        QTimer::singleShot(100, &settings, [&settings] {
            settings.rbOnLine->setChecked(true);
            settings.bbOK->click();
        });
        main->actions["muSettingF"]->trigger();
        Setting_F = nullptr;
        ASSERT_TRUE(bOnLine) << shownTexts();
    }
};

// ---- The setup wizard's write ---------------------------------------------------------------

// The drive's writes counted at the first close the window's sub-window is asked for.
class WritesAtClose : public QObject {
public:
    WritesAtClose(QWidget* form, std::function<int()> count) : count_(std::move(count))
    {
        for (QWidget* w = form; w; w = w->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
                sub->installEventFilter(this);
                break;
            }
    }
    int at = -1;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Close && at < 0)
            at = count_();
        return false;
    }

private:
    std::function<int()> count_;
};

struct DriveFaultWizard : DriveFaults {
    TParaWizard_F* wizard = nullptr;

    void SetUp() override
    {
        DriveFaults::SetUp();
        if (HasFatalFailure())
            return;
        beforeWizard();
        if (HasFatalFailure())
            return;
        wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
        ASSERT_NE(wizard, nullptr);
        wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
        ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() == TParaWizard_F::LoadState::Shown; }, 30000))
            << shownTexts();
        prompts.shown.clear();
    }
    // Windows opened before the wizard, which opens in front of them.
    virtual void beforeWizard() {}
    QString result(int row) const
    {
        auto* item = wizard->statusGrid()->item(row, 3);
        return item ? item->text() : QString();
    }
    // The click's check and list run on the wizard's worker: done once its boxes are shown.
    bool writeDone() const { return !wizard->driveWorkRunning(); }
    void clickWrite()
    {
        wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click();
        ASSERT_TRUE(SpinUntil([&] { return writeDone(); }, 30000)) << shownTexts();
    }
    int rowsSaying(const QString& text) const
    {
        int n = 0;
        for (int r = 1; r < wizard->statusGrid()->rowCount(); ++r)
            n += result(r) == text;
        return n;
    }
    // The program is sent `signal` the moment the drive reads the list's next write, as a logout
    // comes while a write is on the line; that write is answered late, as a slow drive does, though
    // before the scope's close gives up waiting for the port. Then counts the writes of the list the
    // drive reads after that one.
    std::atomic<int> listWritesAfterSignal{-1};
    void signalAtTheListsNextWrite(int signal, std::function<bool(std::uint16_t address)> ofTheList)
    {
        drive.onRequest([this, signal, ofTheList](std::uint8_t function, std::uint16_t address) {
            if (function != kWrite || !ofTheList(address))
                return;
            if (listWritesAfterSignal >= 0) {
                ++listWritesAfterSignal;
                return;
            }
            listWritesAfterSignal = 0;
            drive.setTurnaround(kLateAnswerMs);
            ::kill(::getpid(), signal);
        });
    }
    static constexpr int kLateAnswerMs = 150;
};

// The check of the drive and the list it guards are one drive's: a cable moved to another drive
// while the question is up gets nothing of the list, and the box says why.
TEST_F(DriveFaultWizard, ACableMovedUnderTheQuestionGetsNothingOfTheList)
{
    const std::uint16_t firmware = drive.image().read(0x0000);
    const int before = writesSent();
    prompts.answers = {QMessageBox::Yes};
    prompts.whileShown = [&](const ScriptedPrompter::Shown& shown) {
        if (shown.text == "Wirte To Servo?")
            drive.image().write(0x0000, firmware + 10);
    };
    clickWrite();
    prompts.whileShown = nullptr;
    ASSERT_TRUE(SpinUntil([&] { return prompts.shown.size() >= 2; })) << shownTexts();
    drive.waitIdle(1000);
    EXPECT_EQ(writesSent(), before) << "the other drive was written to";
    EXPECT_TRUE(prompts.lastText().contains("another one (device id 0x00030002, firmware 1.022)")) << shownTexts();
    EXPECT_EQ(rowsSaying("Writting Success!"), 0);
}

TEST_F(DriveFaultWizard, ThePointerShowsBusyWhileTheWriteWaitsOnASilentDrive)
{
    // A slow drive that falls silent from its fifteenth write: the write list is one long wait.
    drive.setTurnaround(60);
    drive.goDeafAt([n = 0](std::uint8_t function, std::uint16_t) mutable { return function == kWrite && ++n > 14; });
    expectBusyPointerWhileWaiting(wizard->control<QPushButton>(QStringLiteral("bbWrite")), [&] { return writeDone(); });
    EXPECT_EQ(rowsSaying("No Answer!"), 1);
    EXPECT_TRUE(prompts.lastText().startsWith("Writting Fail!")) << shownTexts();
}

TEST_F(DriveFaultWizard, ADriveFallingSilentStopsTheWriteAtItsFirstUnansweredWriteAndOneBoxSaysWhatItTook)
{
    const int before = writesSent();
    // Silent from the fifteenth write on.
    drive.goDeafAt([n = 0](std::uint8_t function, std::uint16_t) mutable { return function == kWrite && ++n > 14; });
    auto* write = wizard->control<QPushButton>(QStringLiteral("bbWrite"));
    const int gap = longestGap([write] { write->click(); }, [&] { return prompts.shown.size() >= 2 && writeDone(); });
    std::printf("[ figure ] longest event-loop gap during the wizard's write, the drive silent from its 15th "
                "write: %d ms\n",
                gap);
    EXPECT_LT(gap, 300) << "the GUI thread waited on the silent drive";
    ASSERT_EQ(prompts.shown.size(), 2u) << shownTexts();
    EXPECT_EQ(prompts.shown[0].text, "Wirte To Servo?");
    EXPECT_EQ(writesSent() - before, 15) << "writes were sent into the silent line";

    const int total = rowsSaying("Writting Success!") + rowsSaying("No Answer!") + rowsSaying("Not Be Written!");
    EXPECT_EQ(rowsSaying("Writting Success!"), 14);
    EXPECT_EQ(rowsSaying("No Answer!"), 1);
    EXPECT_GT(total, 20);
    QStringList taken, unsent;
    QString unanswered;
    for (int r = 1; r < wizard->statusGrid()->rowCount(); ++r) {
        const QString code = wizard->statusGrid()->item(r, 0)->text();
        if (result(r) == "Writting Success!")
            taken << code;
        else if (result(r) == "No Answer!")
            unanswered = code;
        else
            unsent << code;
    }
    const QString box = prompts.lastText();
    EXPECT_TRUE(box.startsWith("Writting Fail!\n\n")) << box.toStdString();
    EXPECT_TRUE(box.contains("The drive stopped answering at " + unanswered + "; the parameters after it were not sent."))
        << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Taken by the drive (14 of %1): ").arg(total) + taken.join(", ")))
        << box.toStdString();
    EXPECT_TRUE(box.contains("No answer, the drive may hold it or not: " + unanswered)) << box.toStdString();
    EXPECT_TRUE(box.contains(QStringLiteral("Not written (%1): ").arg(unsent.size()) + unsent.join(", ")))
        << box.toStdString();
    EXPECT_TRUE(box.endsWith("Comm port no response !")) << box.toStdString();

    // The drive answers again: a later click writes the whole list.
    drive.setDeaf(false);
    prompts.shown.clear();
    clickWrite();
    EXPECT_TRUE(boxShown("Writting Success!")) << shownTexts();
    EXPECT_EQ(rowsSaying("Writting Success!"), total);
}

// A drive silent at the click: its check waits out the reply off the GUI thread, and the box says
// what the link found; nothing is asked and nothing written.
TEST_F(DriveFaultWizard, TheCheckOfASilentDriveLeavesTheEventLoopTurning)
{
    const int before = writesSent();
    drive.setDeaf(true);
    auto* write = wizard->control<QPushButton>(QStringLiteral("bbWrite"));
    const int gap = longestGap([write] { write->click(); }, [&] { return !prompts.shown.empty() && writeDone(); });
    std::printf("[ figure ] longest event-loop gap during the wizard's check of a silent drive: %d ms\n", gap);
    EXPECT_LT(gap, 300) << "the GUI thread waited on the silent drive";
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_TRUE(prompts.lastText().endsWith("\nComm port no response !")) << shownTexts();
    EXPECT_EQ(writesSent(), before);
}

// The user leaves while the list goes out over a slow drive: the wizard closed from its title bar,
// over a drive that answers and over one that has just fallen silent, or the whole program ended by
// its close (also while the debug pages take the diagnostic lines), by SIGTERM or by its display
// going away. The list stops before its next write once its window is closed (the program's close
// closes the editor before it): the drive gets at most the write that was on the line then (a
// signal stops it before the other windows close: none follows the write on the line),
// no box speaks to a user who left, and the wizard's own close never holds up the event loop.
enum class Leaving { CloseWizard, CloseWizardOverSilentDrive, CloseProgram, CloseProgramWithDebugPages, Sigterm,
                     DisplayLost };

struct DriveFaultWizardLeft : DriveFaultWizard, ::testing::WithParamInterface<Leaving> {
    // At a signal the windows close in the order they were opened, the scope first, which waits a
    // moment for the port the list holds.
    void beforeWizard() override
    {
        if (GetParam() == Leaving::Sigterm) {
            ASSERT_NE(openFromMenu("muScope", ChildKind::Scope), nullptr);
        }
    }
};

TEST_P(DriveFaultWizardLeft, NothingIsWrittenAfterTheUserLeftBeyondTheWriteOnTheLine)
{
    const Leaving how = GetParam();
    const bool silent = how == Leaving::CloseWizardOverSilentDrive;
    const int rowsBefore = silent ? 14 : 5;
    // The program's close reaches the wizard after the editor's, and the rows shown may trail the
    // drive behind the debug pages' lines on a loaded machine: a slower drive keeps the list going
    // until then.
    const bool programCloses = how == Leaving::CloseProgram || how == Leaving::CloseProgramWithDebugPages;
    drive.setTurnaround(programCloses ? 150 : 60);
    if (silent)
        drive.goDeafAt(
            [n = 0](std::uint8_t function, std::uint16_t) mutable { return function == kWrite && ++n > 14; });
    const int before = writesSent();
    QPointer<TParaWizard_F> left = wizard;
    if (how == Leaving::CloseProgramWithDebugPages) {
        QTest::keyClick(main.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(main->PageControlPrj->isVisible());
    }
    wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click();
    ASSERT_TRUE(SpinUntil([&] { return rowsSaying("Writting Success!") >= rowsBefore; }, 30000)) << shownTexts();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    int atLeaving = writesSent();
    switch (how) {
    case Leaving::CloseWizard:
    case Leaving::CloseWizardOverSilentDrive: {
        EventLoopGaps gaps;
        closeWindow(wizard);
        const int gap = gaps.longestMs();
        std::printf("[ figure ] longest event-loop gap while the wizard closes during its list%s: %d ms\n",
                    silent ? ", its drive silent" : "", gap);
        EXPECT_LT(gap, 300);
        break;
    }
    case Leaving::CloseProgram:
    case Leaving::CloseProgramWithDebugPages: {
        // The program closes the windows in their turn, the editor before the wizard: the list
        // stops at the wizard's own close.
        WritesAtClose wizardClosed(wizard, [this] { return writesSent(); });
        ASSERT_EQ(runUntilClosed(), 0);
        ASSERT_GE(wizardClosed.at, 0) << "the wizard was never closed";
        atLeaving = wizardClosed.at;
        break;
    }
    case Leaving::Sigterm:
        QTimer::singleShot(0, [this] {
            signalAtTheListsNextWrite(SIGTERM, [](std::uint16_t a) { return a != 0x0208 && a != 0x0004; });
        });
        ASSERT_GE(endBySignal(0), 0);
        drive.onRequest(nullptr);
        EXPECT_EQ(listWritesAfterSignal, 0) << "the list went on after the signal";
        break;
    case Leaving::DisplayLost:
        // The toolkit's last word, on the GUI thread, before it ends the process itself.
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        break;
    }
    // The window is gone, and its worker with it: nothing of the list can go out any more. Without
    // a display the windows stay as they are, and only the worker has gone.
    if (how == Leaving::DisplayLost) {
        ASSERT_FALSE(left.isNull());
        ASSERT_FALSE(left->driveWorkRunning()) << "the list goes on after the program's end";
    } else {
        ASSERT_TRUE(left.isNull());
    }
    drive.waitIdle(1000);
    // A signal leaves at the write it came on, which can be a write or two after the count above
    // on a loaded machine; what follows that write is counted where the signal is sent.
    if (how != Leaving::Sigterm)
        EXPECT_LE(writesSent() - atLeaving, 1) << "the list went on after the user left";
    EXPECT_LT(writesSent() - before, 20) << "the list went on after the user left";
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
    // Nobody read a box of the list cut short: the log says what the drive took and what it was not sent.
    QFile file(path(QStringLiteral("LOG.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string log = QString::fromUtf8(file.readAll()).toStdString();
    EXPECT_NE(log.find("Taken by the drive ("), std::string::npos) << log;
    EXPECT_NE(log.find("Not written ("), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(DriveFaults, DriveFaultWizardLeft,
                         ::testing::Values(Leaving::CloseWizard, Leaving::CloseWizardOverSilentDrive,
                                           Leaving::CloseProgram, Leaving::CloseProgramWithDebugPages,
                                           Leaving::Sigterm, Leaving::DisplayLost),
                         [](const ::testing::TestParamInfo<Leaving>& info) {
                             switch (info.param) {
                             case Leaving::CloseWizard: return "CloseWizard";
                             case Leaving::CloseWizardOverSilentDrive: return "CloseWizardOverSilentDrive";
                             case Leaving::CloseProgram: return "CloseProgram";
                             case Leaving::CloseProgramWithDebugPages: return "CloseProgramWithTheDebugPagesShown";
                             case Leaving::Sigterm: return "Sigterm";
                             case Leaving::DisplayLost: return "DisplayLost";
                             }
                             return "";
                         });

// The drive falls silent under the list and its box says what the drive took; the program is then
// ended while the box is up, by a logout (SIGTERM), a Ctrl+C (SIGINT) or a hang-up (SIGHUP): nobody
// reads the box, and the log keeps what it said, whole.
struct DriveFaultWizardBoxUp : DriveFaultWizard, ::testing::WithParamInterface<int> {};

TEST_P(DriveFaultWizardBoxUp, AnEndWhileTheBoxSaysWhatTheDriveTookKeepsItsTextInTheLog)
{
    drive.goDeafAt([n = 0](std::uint8_t function, std::uint16_t) mutable { return function == kWrite && ++n > 14; });
    DialogPrompter boxes;  // real boxes, on the screen until answered
    setPrompter(&boxes);
    QString said;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !said.isEmpty())
            return;
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) {
            yes->click();
        } else {
            said = box->text();
            ::kill(::getpid(), GetParam());
        }
    });
    user.start(20);
    QTimer::singleShot(0, [&] { wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click(); });
    const int ms = endBySignal(0);
    user.stop();
    setPrompter(&prompts);
    ASSERT_GE(ms, 0) << "the program did not end";
    ASSERT_TRUE(said.startsWith("Writting Fail!\n") && said.contains("Taken by the drive (14 of ")) << said.toStdString();
    QFile file(path(QStringLiteral("LOG.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("Ended by signal %1").arg(GetParam()))) << log.toStdString();
    EXPECT_TRUE(log.contains(QString(said).replace(QLatin1Char('\n'), QLatin1String("\\n"))))
        << "the box's text is not in the log whole:\n" << said.toStdString() << "\n" << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(DriveFaults, DriveFaultWizardBoxUp, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

// ---- A window picked while the line is taken or silent ------------------------------------------

// The user leaves a moment after picking a window, whatever the GUI thread does meanwhile: the
// leaving (a click on a close button) arrives from outside, as the user's does.
class UserLeaves {
public:
    explicit UserLeaves(std::function<void()> leave)
        : thread_([leave = std::move(leave)] {
              std::this_thread::sleep_for(std::chrono::milliseconds(100));
              leave();
          })
    {
    }
    ~UserLeaves() { thread_.join(); }

private:
    std::thread thread_;
};

// The windows of the tuning and diagnostics menu, as the user picks one among the others: what it
// reads of the drive when it becomes active, and how it shows that it did.
enum class Silence { Box, Unconnected, Nothing };

struct PickedWindow {
    const char* name;
    const char* action;
    ChildKind kind;
    // Changes the drive after the window opened, so that what the window shows once picked can only
    // come from its read at the pick; nothing for a window whose activation does not read.
    std::function<void(DriveFaults&)> change;
    // The text that shows what was read, and what it reads once the change was read; null: any
    // text other than the one it showed before the pick.
    std::function<QString(QWidget*)> shown;
    const char* expected;
    // How the window shows a drive that said nothing at its activation.
    Silence silence;
};

QString gridCell(QTableWidget* grid, int col, int row)
{
    const QTableWidgetItem* item = grid->item(row, col);
    return item ? item->text() : QString();
}

const PickedWindow kPickedWindows[] = {
    {"AnalogZero", "muAnalog", ChildKind::Analog, [](DriveFaults& f) { f.drive.image().write(0x0416, 41); },
     [](QWidget* w) { return static_cast<TAnalogZero_F*>(w)->StaticText1->text(); }, "41", Silence::Box},
    // Another watt code: another drive model.
    {"SystemInformation", "muModelInf", ChildKind::SysInf,
     [](DriveFaults& f) { f.drive.image().write(0x0501, std::uint16_t(f.drive.image().read(0x0501) + 1)); },
     [](QWidget* w) { return gridCell(static_cast<TSysInf_F*>(w)->sgModelInf, 1, 2); }, nullptr, Silence::Unconnected},
    {"Alarm", "muAlarm", ChildKind::Alarm, [](DriveFaults& f) { f.drive.diag().raiseAlarm(13); },
     [](QWidget* w) { return static_cast<TAlarm_f*>(w)->StaticText4->text(); }, "13", Silence::Box},
    // The status monitor's and the tuning window's activations do not read the drive: the monitor's
    // worker polls on by itself, the tuning window reads only when asked.
    {"StatusMonitor", "muMon", ChildKind::Mon, [](DriveFaults&) {},
     [](QWidget* w) {
         const QString v = static_cast<TMonState_F*>(w)->ValueField(0)->text();
         return v == kMonNoValue || v == kMonFailed ? v : QStringLiteral("a value");
     },
     "a value", Silence::Nothing},
    {"Tuning", "muGain", ChildKind::Gain, [](DriveFaults&) {}, [](QWidget*) { return QString(); }, "",
     Silence::Nothing},
};

struct DriveFaultPicked : DriveFaultWizard, ::testing::WithParamInterface<PickedWindow> {
    QPointer<QWidget> window;
    QString before;  // what the window showed before the pick

    // The window opened from the menu, then the wizard picked again, so that the window is one
    // behind the other.
    void openBehindWizard()
    {
        window = openFromMenu(GetParam().action, GetParam().kind);
        ASSERT_FALSE(window.isNull());
        before = GetParam().shown(window);
        pick(wizard);
        prompts.shown.clear();
    }
    // Picked as the window manager or Ctrl+Tab picks it; its activation runs from the event loop.
    void pickNow() { main->mdiArea->setActiveSubWindow(subOf(window)); }
    bool activationShown() const { return window && !ActivationRead::outFor(window); }
    bool showsTheChange() const
    {
        const QString now = GetParam().shown(window);
        return GetParam().expected ? now == GetParam().expected : now != before && !now.isEmpty();
    }
};

// The wizard's Write holds the line for its whole list when the user picks the window: the
// window's read waits for the list off the GUI thread, the user's close of the wizard is handled at
// once, and the window then shows what the drive holds.
TEST_P(DriveFaultPicked, BehindTheWizardsListTheEventLoopTurnsAndTheWindowShowsTheDriveAfterIt)
{
    openBehindWizard();
    GetParam().change(*this);
    drive.setTurnaround(60);
    wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click();
    ASSERT_TRUE(SpinUntil([&] { return rowsSaying("Writting Success!") >= 5; }, 30000)) << shownTexts();
    int gap = 0;
    {
        EventLoopGaps gaps;
        pickNow();
        SpinFor(400);
        gap = gaps.longestMs();
    }
    std::printf("[ figure ] %s picked behind the wizard's list: longest event-loop gap %d ms\n", GetParam().name, gap);
    EXPECT_LT(gap, 300) << "the window's activation waited on the line";
    // The user leaves while the list still runs.
    ASSERT_LT(rowsSaying("Writting Success!"), 20) << "the list is over";
    // Heard within the event loop's bound, and the list stops at the wizard's close.
    QMdiSubWindow* wizardSub = subOf(wizard);
    const QPointer<TParaWizard_F> left = wizard;
    WritesAtClose wizardClosed(wizard, [this] { return listWritesSent(); });
    {
        EventLoopGaps gaps;
        UserLeaves user([wizardSub] { QMetaObject::invokeMethod(wizardSub, "close", Qt::QueuedConnection); });
        ASSERT_TRUE(SpinUntil([&] { return left.isNull(); }, 10000));
        const int closeGap = gaps.longestMs();
        std::printf("[ figure ] %s picked, then the wizard closed during its list: longest event-loop gap %d ms\n",
                    GetParam().name, closeGap);
        EXPECT_LT(closeGap, 300) << "the user's close waited on the line";
    }
    drive.waitIdle(1000);
    ASSERT_GE(wizardClosed.at, 0);
    EXPECT_LE(listWritesSent() - wizardClosed.at, 1) << "the list went on after the user left";
    ASSERT_TRUE(SpinUntil([&] { return activationShown(); }, 10000));
    EXPECT_TRUE(SpinUntil([&] { return showsTheChange(); }, 3000))
        << GetParam().shown(window).toStdString() << "; " << shownTexts();
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();  // the wizard's question only
}

// The drive says nothing when the user picks the window: the event loop keeps turning while the
// read waits out the link's time-out, and the window then shows the silence as its own read does.
TEST_P(DriveFaultPicked, OverASilentDriveTheEventLoopTurnsAndTheWindowShowsTheSilence)
{
    openBehindWizard();
    drive.setDeaf(true);
    EventLoopGaps gaps;
    pickNow();
    SpinFor(100);
    ASSERT_TRUE(SpinUntil([&] { return activationShown(); }, 10000));
    SpinFor(100);
    const int gap = gaps.longestMs();
    std::printf("[ figure ] %s picked over a silent drive: longest event-loop gap %d ms\n", GetParam().name, gap);
    EXPECT_LT(gap, 300) << "the window's activation waited on the silent drive";
    switch (GetParam().silence) {
    case Silence::Box:
        ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
        EXPECT_TRUE(prompts.lastText().endsWith("Comm port no response !")) << shownTexts();
        break;
    case Silence::Unconnected:
        EXPECT_EQ(GetParam().shown(window), "----");
        EXPECT_EQ(gridCell(static_cast<TSysInf_F*>(window.data())->sgPort, 1, 5), "Un-connected");
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
        break;
    case Silence::Nothing: EXPECT_TRUE(prompts.shown.empty()) << shownTexts(); break;
    }
}

INSTANTIATE_TEST_SUITE_P(DriveFaults, DriveFaultPicked, ::testing::ValuesIn(kPickedWindows),
                         [](const ::testing::TestParamInfo<PickedWindow>& info) { return std::string(info.param.name); });

// What the user does in the window while its activation's read waits behind the wizard's list
// comes after the read: a zeroing clicked, a code typed into the search box.
struct AskedWhileReading {
    const char* name;
    const char* action;
    ChildKind kind;
    std::function<void(QWidget*)> ask;
    // What the window shows once the read and then what was asked are done.
    std::function<bool(QWidget*, DriveFaults&)> done;
};

const AskedWhileReading kAskedWhileReading[] = {
    {"ZeroingClicked", "muAnalog", ChildKind::Analog,
     [](QWidget* w) { static_cast<TAnalogZero_F*>(w)->bbSpeed->click(); },
     [](QWidget* w, DriveFaults& f) {
         const auto seen = f.requests();
         int lastRead = -1, zeroing = -1;
         for (int i = 0; i < int(seen.size()); ++i) {
             if (seen[std::size_t(i)].isRead(0x0416) && zeroing < 0)
                 lastRead = i;
             if (seen[std::size_t(i)].isWrite(0x040A, 7))
                 zeroing = i;
         }
         return static_cast<TAnalogZero_F*>(w)->stInfo->text() == "Speed Zeroing Success!" && lastRead >= 0 &&
                zeroing > lastRead;
     }},
    // The present alarm is read, then the typed code's texts shown: the demo's alarm 6.
    {"CodeTyped", "muAlarm", ChildKind::Alarm,
     [](QWidget* w) {
         auto* edit = static_cast<TAlarm_f*>(w)->Edit1;
         QTest::keyClick(edit, Qt::Key_Backspace);
         QTest::keyClick(edit, Qt::Key_6);
     },
     [](QWidget* w, DriveFaults&) {
         auto* alarm = static_cast<TAlarm_f*>(w);
         return alarm->StaticText4->text() == "13" && alarm->StaticText5->text() == "Overload";
     }},
};

struct DriveFaultAskedWhileReading : DriveFaultWizard, ::testing::WithParamInterface<AskedWhileReading> {};

TEST_P(DriveFaultAskedWhileReading, WhatTheUserAsksComesAfterTheRead)
{
    const AskedWhileReading& c = GetParam();
    QPointer<QWidget> w = openFromMenu(c.action, c.kind);
    ASSERT_FALSE(w.isNull());
    drive.diag().raiseAlarm(13);
    pick(wizard);
    prompts.shown.clear();
    drive.setTurnaround(60);
    drive.clearReceived();
    wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click();
    ASSERT_TRUE(SpinUntil([&] { return rowsSaying("Writting Success!") >= 5; }, 30000)) << shownTexts();
    main->mdiArea->setActiveSubWindow(subOf(w));
    ASSERT_TRUE(SpinUntil([&] { return ActivationRead::outFor(w); }, 3000)) << "the window's read is not on its way";
    c.ask(w);
    ASSERT_TRUE(SpinUntil([&] { return writeDone() && !ActivationRead::outFor(w); }, 30000)) << shownTexts();
    EXPECT_TRUE(SpinUntil([&] { return c.done(w, *this); }, 5000)) << shownTexts();
}

INSTANTIATE_TEST_SUITE_P(DriveFaults, DriveFaultAskedWhileReading, ::testing::ValuesIn(kAskedWhileReading),
                         [](const ::testing::TestParamInfo<AskedWhileReading>& info) { return std::string(info.param.name); });
// ---- The I/O window behind the wizard's write ---------------------------------------------------

// The I/O window opened first, its poll shown, then the wizard in front of it.
struct DriveFaultWizardOverIo : DriveFaultWizard {
    QPointer<TDIO_F> dio;

    void beforeWizard() override
    {
        dio = open<TDIO_F>("muDIO", ChildKind::DIO);
        ASSERT_FALSE(dio.isNull());
        ASSERT_TRUE(SpinUntil([&] { return dio->pollsShown() > 0; }, 5000));
    }
    // The I/O window becomes the active one as the window manager makes it: its title clicked,
    // Ctrl+Tab.
    void activateIo() { main->mdiArea->setActiveSubWindow(subOf(dio)); }
    // The wizard's writes so far, the I/O window's own left out.
    int listWrites() const
    {
        const auto seen = requests();
        return int(std::count_if(seen.begin(), seen.end(), [](const SeenRequest& r) {
            return r.function == kWrite && r.address != 0x0306 && r.address != 0x0405 && r.address != 0x0406 &&
                   r.address != 0x0407 && r.address != 0x021E;
        }));
    }
};

// What the user does after picking the I/O window while the wizard's list holds the port.
enum class AfterPick { WaitForTheList, CloseWizard, Sigterm };

struct DriveFaultWizardOverIoPicked : DriveFaultWizardOverIo, ::testing::WithParamInterface<AfterPick> {
    // At a signal the windows close in the order they were opened, the scope after the I/O window,
    // and it waits a moment for the port the list holds.
    void beforeWizard() override
    {
        DriveFaultWizardOverIo::beforeWizard();
        if (!HasFatalFailure() && GetParam() == AfterPick::Sigterm) {
            ASSERT_NE(openFromMenu("muScope", ChildKind::Scope), nullptr);
        }
    }
};

// The I/O window picked while the wizard's list of writes holds the port for a few seconds: its reads wait for the port on its worker, so the event loop keeps turning, a
// click made meanwhile follows them, and closing the wizard or ending the program stops the list
// before its next write.
TEST_P(DriveFaultWizardOverIoPicked, TheEventLoopKeepsTurningAndTheUserCanStillStopTheList)
{
    const AfterPick after = GetParam();
    // A slow drive at 9600 Bd: each write of the list takes about a tenth of a second.
    drive.setPacing(true);
    drive.setTurnaround(60);
    QPointer<TParaWizard_F> left = wizard;
    wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click();
    ASSERT_TRUE(SpinUntil([&] { return rowsSaying("Writting Success!") >= 3; }, 30000)) << shownTexts();
    const int shownBefore = dio->pollsShown();
    drive.image().write(0x0213, 103);  // DO2 Zero Speed from now on: the window shows it once it reads it
    drive.clearReceived();
    EventLoopGaps gaps;
    activateIo();
    SpinFor(100);
    // DO2 forced while the window's reads wait for the port: it goes after them.
    dio->findChild<QPushButton*>(QStringLiteral("sbDO2"))->click();
    SpinFor(500);
    // The wait counted is the I/O window's, while the list holds the port: what the wizard does
    // once its list is over, or as it closes, is the wizard's.
    int gap = gaps.longestMs();
    int atLeaving = listWrites();
    bool listRunning = !writeDone();
    switch (after) {
    case AfterPick::WaitForTheList:
        ASSERT_TRUE(listRunning);
        ASSERT_TRUE(SpinUntil([&] { return writeDone() && prompts.shown.size() >= 2; }, 30000)) << shownTexts();
        break;
    case AfterPick::CloseWizard:
        ASSERT_TRUE(listRunning);
        closeWindow(wizard);
        ASSERT_TRUE(left.isNull());
        break;
    case AfterPick::Sigterm:
        // Counted until the signal goes out, from the event loop that ends; the end's own last
        // delivery of what the window owes is no wait of the user's.
        QTimer::singleShot(0, [&] {
            listRunning = !writeDone();
            gap = gaps.longestMs();
            signalAtTheListsNextWrite(SIGTERM, [](std::uint16_t a) {
                return a != 0x0306 && a != 0x0405 && a != 0x0406 && a != 0x0407 && a != 0x021E;
            });
        });
        ASSERT_GE(endBySignal(0), 0);
        drive.onRequest(nullptr);
        ASSERT_TRUE(listRunning);
        break;
    }
    drive.waitIdle(1000);
    if (after == AfterPick::WaitForTheList)
        std::printf("[ figure ] I/O window picked during the wizard's list: longest event-loop gap %d ms\n", gap);
    else
        std::printf("[ figure ] I/O window picked during the wizard's list, then %s: longest event-loop gap %d ms "
                    "until then, %d writes of the list after it\n",
                    after == AfterPick::CloseWizard ? "the wizard closed" : "SIGTERM", gap,
                    after == AfterPick::CloseWizard ? listWrites() - atLeaving : listWritesAfterSignal.load());
    EXPECT_LT(gap, 300) << "the GUI thread waited for the port the list holds";
    if (after == AfterPick::Sigterm) {
        // The signal stops the list before the I/O window closes: nothing follows the write on the line.
        EXPECT_EQ(listWritesAfterSignal, 0) << "the list went on after the program's end";
        EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
        return;
    }
    if (after == AfterPick::CloseWizard)
        EXPECT_LE(listWrites() - atLeaving, 1) << "the list went on after the wizard closed";
    else
        EXPECT_TRUE(boxShown("Writting Success!")) << shownTexts();
    // The window shows its drive once the port is free, and the click went out after its reads.
    ASSERT_TRUE(SpinUntil([&] { return !dio.isNull() && dio->pollsShown() > shownBefore; }, 5000));
    ASSERT_TRUE(DioClicksShown());
    EXPECT_EQ(label(dio, "lbDO2"), "Zero Speed (ZSPD)");
    EXPECT_EQ(reg(0x0406), 2);
    EXPECT_TRUE(child<QPushButton>(dio, "sbDO2")->isChecked());
    const auto seen = requests();
    const auto at = [&](auto match) { return std::find_if(seen.begin(), seen.end(), match) - seen.begin(); };
    EXPECT_LT(at([](const SeenRequest& r) { return r.function == kRead && r.address == 0x0212; }),
              at([](const SeenRequest& r) { return r.isWrite(0x0406, 2); }));
    EXPECT_EQ(prompts.shown.size(), after == AfterPick::WaitForTheList ? 2u : 1u) << shownTexts();
}

INSTANTIATE_TEST_SUITE_P(DriveFaults, DriveFaultWizardOverIoPicked,
                         ::testing::Values(AfterPick::WaitForTheList, AfterPick::CloseWizard, AfterPick::Sigterm),
                         [](const ::testing::TestParamInfo<AfterPick>& info) {
                             switch (info.param) {
                             case AfterPick::WaitForTheList: return "WaitForTheList";
                             case AfterPick::CloseWizard: return "CloseWizard";
                             case AfterPick::Sigterm: return "Sigterm";
                             }
                             return "";
                         });

// The drive falls silent with the wizard in front of the I/O window; the I/O window then picked, or
// the one left once the wizard closes: its reads wait out the silence on its worker, and the box
// that closes it names the drive that does not answer.
TEST_F(DriveFaultWizardOverIo, OverASilentDriveTheBoxNamesTheDriveAndTheEventLoopKeepsTurning)
{
    const struct {
        const char* name;
        std::function<void()> bringForward;
    } ways[] = {
        {"picked", [&] { activateIo(); }},
        {"the wizard in front closed", [&] {
             QMdiSubWindow* sub = subOf(wizard);
             if (sub->close())
                 delete sub;
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        if (dio.isNull()) {
            drive.setDeaf(false);
            beforeWizard();
            pick(wizard);
        }
        ASSERT_FALSE(dio.isNull());
        drive.setDeaf(true);
        prompts.shown.clear();
        // The I/O window's activation runs once the frame has switched, after this step.
        way.bringForward();
        EventLoopGaps gaps;
        int gapAtBox = -1;
        prompts.whileShown = [&](const ScriptedPrompter::Shown&) {
            if (gapAtBox < 0)
                gapAtBox = gaps.longestMs();
        };
        ASSERT_TRUE(SpinUntil([&] { return dio.isNull(); }, 10000)) << shownTexts();
        prompts.whileShown = nullptr;
        std::printf("[ figure ] I/O window %s over a silent drive: longest event-loop gap %d ms until its box\n",
                    way.name, gapAtBox);
        EXPECT_LT(gapAtBox, 300) << "the GUI thread waited for the silent drive";
        ASSERT_FALSE(prompts.shown.empty());
        const QString box = prompts.shown[0].text;
        EXPECT_TRUE(box.startsWith("#CErr")) << box.toStdString();
        EXPECT_TRUE(box.endsWith("Comm port no response !\n\nThe drive Comm1, station 1 (device id 0x00030002, "
                                 "firmware 1.012) does not answer, so the window cannot read its functions."))
            << box.toStdString();
        EXPECT_FALSE(bDIOOpen);
    }
    drive.setDeaf(false);
}

// The wizard asks in a real box and tells the outcome in another, with the I/O window and the
// editor open behind it: once each box is answered the wizard is the window in use again, as when
// it asked, so that Ctrl+W would stop its list, and the I/O window reads nothing it was not asked for.
TEST_F(DriveFaultWizardOverIo, AfterEachOfItsBoxesTheWizardIsStillTheWindowInUse)
{
    QMdiSubWindow* asking = subOf(wizard);
    ASSERT_EQ(main->mdiArea->activeSubWindow(), asking);
    DialogPrompter boxes;  // real boxes, on the screen until answered
    setPrompter(&boxes);
    QStringList answered;
    QStringList inUse;  // the window in use each time the program has the focus back after a box
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        answered << box->text();
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        QTest::mouseClick(yes ? yes : box->button(QMessageBox::Ok), Qt::LeftButton);
        // The window manager gives the focus back to the main window once the box is gone.
        main->activateWindow();
    });
    user.start(20);
    drive.clearReceived();
    QTest::mouseClick(wizard->control<QPushButton>(QStringLiteral("bbWrite")), Qt::LeftButton);
    const bool done = SpinUntil([&] {
        if (QApplication::activeWindow() == main.get() && inUse.size() < answered.size()) {
            QMdiSubWindow* now = main->mdiArea->activeSubWindow();
            inUse << (now ? now->windowTitle() : QStringLiteral("none"));
        }
        return writeDone() && answered.size() >= 2 && inUse.size() >= 2;
    }, 30000);
    user.stop();
    setPrompter(&prompts);
    ASSERT_TRUE(done) << answered.join(" | ").toStdString();
    EXPECT_EQ(answered.value(0), "Wirte To Servo?");
    EXPECT_EQ(answered.value(1), "Writting Success!");
    const QString wizardTitle = asking->windowTitle();
    EXPECT_EQ(inUse.join(" | ").toStdString(), QStringList(2, wizardTitle).join(" | ").toStdString());
    EXPECT_EQ(main->mdiArea->activeSubWindow(), asking);
    EXPECT_FALSE(FormActivation::of(dio)->isActive());
    const auto seen = requests();
    const auto functionReads = std::count_if(seen.begin(), seen.end(), [](const SeenRequest& r) {
        return r.isRead(0x020A) || r.isRead(0x0212);
    });
    EXPECT_EQ(functionReads, 0) << "the I/O window read its functions unasked";
}

// ---- The tuning window: download and auto-tuning ----------------------------------------------

struct DriveFaultTuning : DriveFaults {
    TGain_F* gain = nullptr;

    void SetUp() override
    {
        AutoTuning = false;  // a run an earlier test's program ended with is no run of this drive's
        DriveFaults::SetUp();
        if (HasFatalFailure())
            return;
        drive.image().write(0x0220, 0);  // manual tuning mode: the download asks nothing more
        gain = open<TGain_F>("muGain", ChildKind::Gain);
        ASSERT_NE(gain, nullptr);
        child<QPushButton>(gain, "bbUpload")->click();
        child<QPushButton>(gain, "bbCompute")->click();
        ASSERT_TRUE(prompts.shown.empty()) << shownTexts();
    }
    QStringList driveColumn() const
    {
        QStringList out;
        for (const char* name : {"stC1_37", "stC2_00", "stC2_02", "stC2_04", "stC2_06", "stC2_23", "stC2_24",
                                 "stC2_25", "stC2_26"})
            out << label(gain, name);
        return out;
    }
    // Starts an auto-tuning run of `seconds` from the on-line page; `endless`: a run the drive never
    // ends by itself.
    void startRun(const char* seconds, bool endless)
    {
        if (endless)
            drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
        child<QTabWidget>(gain, "pgctlMethod")->setCurrentIndex(1);
        child<QLineEdit>(gain, "edTime")->setText(QString::fromLatin1(seconds));
        child<QPushButton>(gain, "bbCompute")->click();
        ASSERT_TRUE(AutoTuning) << shownTexts();
    }
    QStringList heldByDrive()
    {
        drive.waitIdle(1000);
        QStringList out;
        for (std::uint16_t a : {0x0125, 0x0200, 0x0202, 0x0204, 0x0206, 0x0217, 0x0218, 0x0219, 0x021A})
            out << signedText(reg(a));
        return out;
    }
};

TEST_F(DriveFaultTuning, ADownloadStopsAtItsUnansweredWriteSaysWhatTheDriveTookAndShowsItOnceItAnswers)
{
    drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == kWrite && address == 0x0204; });
    const int before = writesSent();
    child<QPushButton>(gain, "bbDownload")->click();
    ASSERT_EQ(prompts.shown.size(), 2u) << shownTexts();
    EXPECT_EQ(prompts.shown[0].text, "Download to Drive?");
    const QString box = prompts.lastText();
    EXPECT_TRUE(box.startsWith("Download Abort !\n\n")) << box.toStdString();
    EXPECT_TRUE(box.contains("The drive stopped answering at P2-04; the parameters after it were not sent.\n"
                             "Taken by the drive (3 of 9): P1-37, P2-00, P2-02\n"
                             "No answer, the drive may hold it or not: P2-04\n"
                             "Not written (5): P2-06, P2-23, P2-24, P2-25, P2-26"))
        << box.toStdString();
    EXPECT_EQ(writesSent() - before, 4);
    EXPECT_EQ(driveColumn(), QStringList(9, kDriveValueUnknown)) << driveColumn().join(' ').toStdString();

    // Nothing waits on the silent line on the GUI thread, and nothing more is written into it.
    const auto gui = DriveComm.GuiThreadRequests();
    SpinFor(2500);
    EXPECT_EQ(DriveComm.GuiThreadRequests(), gui);
    EXPECT_EQ(driveColumn(), QStringList(9, kDriveValueUnknown));

    drive.setDeaf(false);
    EXPECT_TRUE(SpinUntil([&] { return driveColumn() == heldByDrive(); }, 5000))
        << driveColumn().join(' ').toStdString() << " / " << heldByDrive().join(' ').toStdString();
    EXPECT_EQ(label(gain, "stC2_00"), child<QLineEdit>(gain, "edP2_00")->text());
    EXPECT_EQ(writesSent() - before, 4);
    EXPECT_EQ(prompts.shown.size(), 2u) << shownTexts();
}

TEST_F(DriveFaultTuning, ThePointerShowsBusyWhileTheDownloadWaitsOnASilentDrive)
{
    // A slow drive whose answer to the read-back after the writes is lost.
    drive.setTurnaround(60);
    drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == kRead && address == 0x0125; });
    expectBusyPointerWhileWaiting(child<QPushButton>(gain, "bbDownload"));
    EXPECT_TRUE(prompts.lastText().startsWith("The values were written to the drive, but reading them back failed."))
        << shownTexts();
}

TEST_F(DriveFaultTuning, ADownloadWhoseReadBackIsLostSaysSoAndShowsTheDriveOnceItAnswers)
{
    child<QLineEdit>(gain, "edP2_00")->setText("140");
    // Every write is answered; the first read after them, P1-37's, is not.
    drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == kRead && address == 0x0125; });
    child<QPushButton>(gain, "bbDownload")->click();
    ASSERT_EQ(prompts.shown.size(), 2u) << shownTexts();
    EXPECT_EQ(reg(0x0200), 140);
    EXPECT_EQ(prompts.lastText(), "The values were written to the drive, but reading them back failed. The In Drive "
                                  "column shows them once the drive answers.\n\n#CErr211 .0007\nComm port no response !");
    EXPECT_EQ(driveColumn(), QStringList(9, kDriveValueUnknown));

    drive.setDeaf(false);
    EXPECT_TRUE(SpinUntil([&] { return label(gain, "stC2_00") == "140"; }, 5000)) << driveColumn().join(' ').toStdString();
    EXPECT_EQ(driveColumn(), heldByDrive());
    EXPECT_EQ(prompts.shown.size(), 2u) << shownTexts();
}

// Auto-tuning over a drive that falls silent for longer than the run's time-out, and finishes its
// run meanwhile.
TEST_F(DriveFaultTuning, AutoTuningOverASilentDriveEndsInOneBoxBackIdleAndReadsTheDriveWhenItAnswers)
{
    child<QTabWidget>(gain, "pgctlMethod")->setCurrentIndex(1);
    child<QLineEdit>(gain, "edTime")->setText("2");
    ASSERT_TRUE(prompts.shown.empty()) << shownTexts();
    auto* compute = child<QPushButton>(gain, "bbCompute");
    compute->click();
    ASSERT_TRUE(AutoTuning) << shownTexts();
    drive.setDeaf(true);
    const auto gui = DriveComm.GuiThreadRequests();
    ASSERT_TRUE(SpinUntil([&] { return prompts.shown.size() >= 2; }, 10000)) << shownTexts();
    SpinFor(1500);
    EXPECT_EQ(DriveComm.GuiThreadRequests(), gui) << "the run's end waited on the silent drive on the GUI thread";
    ASSERT_EQ(prompts.shown.size(), 2u) << shownTexts();
    EXPECT_EQ(prompts.lastText(),
              "The drive did not answer until the end of the auto-tuning time, so whether its tuning finished is not "
              "known. The run is called off and the In Drive column is read again once the drive answers.\n\n"
              "#CErr214 .0007\nComm port no response !");
    EXPECT_FALSE(AutoTuning);
    EXPECT_EQ(compute->text(), "Start Tuning");
    EXPECT_TRUE(child<QTabWidget>(gain, "pgctlMethod")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>(gain, "edTime")->isEnabled());
    EXPECT_FALSE(child<QTimer>(gain, "tmrWaitTuneOK")->isActive());
    EXPECT_EQ(label(gain, "stC2_04"), kDriveValueUnknown);

    drive.setDeaf(false);
    // The drive finished its run at 80 Hz while it was silent.
    EXPECT_TRUE(SpinUntil([&] { return label(gain, "stC2_04") == "502"; }, 5000)) << label(gain, "stC2_04").toStdString();
    EXPECT_EQ(label(gain, "stC1_37"), "35");
    EXPECT_FALSE(drive.tuningIo().running());
    EXPECT_EQ(prompts.shown.size(), 2u) << shownTexts();
}

// A run the drive still runs when it answers again is called off then, as the time-out would have.
TEST_F(DriveFaultTuning, ARunStillGoingWhenTheDriveAnswersIsCalledOffThen)
{
    ASSERT_NO_FATAL_FAILURE(startRun("1", true));
    drive.setDeaf(true);
    ASSERT_TRUE(SpinUntil([&] { return prompts.shown.size() >= 2; }, 10000)) << shownTexts();
    ASSERT_FALSE(AutoTuning);
    EXPECT_TRUE(drive.tuningIo().running());
    drive.setDeaf(false);
    EXPECT_TRUE(SpinUntil([&] { return !drive.tuningIo().running(); }, 5000));
    EXPECT_TRUE(SpinUntil([&] { return !gain->driveColumnOwed(); }, 5000));
    EXPECT_EQ(label(gain, "stC2_04"), signedText(reg(0x0204)));
    EXPECT_EQ(prompts.shown.size(), 2u) << shownTexts();
}

// The user starts the next run as soon as the drive answers, before the call-off owed to the silent
// run has had its round: the call-off is dropped, and the user's run goes on.
TEST_F(DriveFaultTuning, ACallOffOwedToASilentRunNeverStopsTheUsersNextRun)
{
    child<QTabWidget>(gain, "pgctlMethod")->setCurrentIndex(1);
    child<QLineEdit>(gain, "edTime")->setText("1");
    auto* compute = child<QPushButton>(gain, "bbCompute");
    compute->click();
    ASSERT_TRUE(AutoTuning) << shownTexts();
    drive.setDeaf(true);
    ASSERT_TRUE(SpinUntil([&] { return prompts.shown.size() >= 2; }, 10000)) << shownTexts();
    ASSERT_FALSE(AutoTuning);
    ASSERT_TRUE(gain->driveColumnOwed());
    child<QLineEdit>(gain, "edTime")->setText("10");
    drive.setDeaf(false);
    compute->click();
    ASSERT_TRUE(AutoTuning) << shownTexts();
    SpinFor(2500);
    EXPECT_TRUE(drive.tuningIo().running()) << "the call-off owed to the silent run stopped the next one";
    EXPECT_TRUE(AutoTuning);
    compute->click();  // Stop
    EXPECT_FALSE(drive.tuningIo().running());
}

TEST_F(DriveFaultTuning, AWindowClosedWhileTheDriveIsSilentLeavesNothingBehind)
{
    drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == kWrite && address == 0x0202; });
    child<QPushButton>(gain, "bbDownload")->click();
    ASSERT_EQ(prompts.shown.size(), 2u) << shownTexts();
    QPointer<TGain_F> gone = gain;
    closeWindow(gain);
    ASSERT_TRUE(gone.isNull());
    SpinUntil([] { return !DriveJobs::busy(); }, 5000);
    const auto seen = drive.requestsSeen();
    drive.setDeaf(false);
    SpinFor(2500);
    EXPECT_EQ(drive.requestsSeen(), seen) << "the closed window still asks the drive";
    EXPECT_EQ(prompts.shown.size(), 2u) << shownTexts();
}

// The call-off owed to a run whose end the drive did not tell outlives the window: the drive gets it
// once it answers, with the window gone.
TEST_F(DriveFaultTuning, ACallOffStillOwedWhenTheWindowClosesReachesTheDriveWhenItAnswers)
{
    ASSERT_NO_FATAL_FAILURE(startRun("1", true));
    drive.setDeaf(true);
    ASSERT_TRUE(SpinUntil([&] { return prompts.shown.size() >= 2; }, 10000)) << shownTexts();
    QPointer<TGain_F> gone = gain;
    closeWindow(gain);
    ASSERT_TRUE(gone.isNull());
    SpinFor(1500);
    ASSERT_TRUE(drive.tuningIo().running());
    EXPECT_GE(msUntilGiven("tuning call-off", [&] { return !drive.tuningIo().running(); }), 0) << "the run was never called off";
    EXPECT_EQ(reg(0x022F) % 10, 0);
    EXPECT_EQ(prompts.shown.size(), 2u) << shownTexts();
}

// The run's poll, queued while another holds the port lock, does not run once the window is gone.
TEST_F(DriveFaultTuning, ARoundQueuedForTheClosedWindowNeverRuns)
{
    ASSERT_NO_FATAL_FAILURE(startRun("30", false));
    expectNoRoundAfterClose(gain);
}

// The program ends while the drive runs its tuning: the run is called off on the way out.
TEST_F(DriveFaultTuning, AnExitDuringARunCallsTheRunOff)
{
    ASSERT_NO_FATAL_FAILURE(startRun("30", true));
    ASSERT_TRUE(drive.tuningIo().running());
    const auto boxes = prompts.shown.size();
    EXPECT_EQ(runUntilClosed(), 0);
    EXPECT_FALSE(drive.tuningIo().running()) << "the program ended with the drive still tuning";
    EXPECT_EQ(prompts.shown.size(), boxes) << shownTexts();
}

// The same over a drive that says nothing: the one exit box names the run still to be called off.
TEST_F(DriveFaultTuning, AnExitDuringARunOverASilentDriveNamesTheRunInTheExitBox)
{
    ASSERT_NO_FATAL_FAILURE(startRun("30", true));
    SpinUntil([] { return !DriveJobs::busy(); }, 5000);
    drive.setDeaf(true);
    const auto boxes = prompts.shown.size();
    EXPECT_EQ(runUntilClosed(), 0);
    ASSERT_EQ(prompts.shown.size(), boxes + 1) << shownTexts();
    EXPECT_TRUE(prompts.lastText().contains("An auto-tuning run still to be called off (P2-47 := 0)")) << shownTexts();
    EXPECT_TRUE(drive.tuningIo().running());
}

// ---- The alarm window -----------------------------------------------------------------------

struct DriveFaultAlarm : DriveFaults {
    TAlarm_f* alarm = nullptr;

    void SetUp() override
    {
        DriveFaults::SetUp();
        if (HasFatalFailure())
            return;
        alarm = open<TAlarm_f>("muAlarm", ChildKind::Alarm);
        ASSERT_NE(alarm, nullptr);
        ASSERT_EQ(alarm->StaticText4->text(), "0") << shownTexts();
        prompts.shown.clear();
    }
};

TEST_F(DriveFaultAlarm, AResetOverASilentDriveKeepsTheLastNumberAndReadsItAgainWhenTheDriveAnswers)
{
    drive.setDeaf(true);
    alarm->btAlarmReset->click();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_TRUE(prompts.lastText().endsWith("Comm port no response !")) << shownTexts();
    EXPECT_EQ(alarm->StaticText4->text(), "0");
    const auto gui = DriveComm.GuiThreadRequests();
    SpinFor(2500);
    EXPECT_EQ(DriveComm.GuiThreadRequests(), gui);
    EXPECT_EQ(alarm->StaticText4->text(), "0");

    drive.diag().raiseAlarm(7);  // while it was silent
    drive.setDeaf(false);
    EXPECT_TRUE(SpinUntil([&] { return alarm->StaticText4->text() == "7"; }, 5000)) << alarm->StaticText4->text().toStdString();
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
    // A later click finds the window at work again.
    alarm->bbShow->click();
    EXPECT_EQ(alarm->StaticText4->text(), "7");
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
}

TEST_F(DriveFaultAlarm, TheNumberIsReadAgainAcrossSettingsOkToTheSameDrive)
{
    drive.setDeaf(true);
    alarm->btAlarmReset->click();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    drive.diag().raiseAlarm(9);
    drive.setDeaf(false);
    settingsOkToTheSameDrive();
    EXPECT_TRUE(SpinUntil([&] { return alarm->StaticText4->text() == "9"; }, 5000)) << alarm->StaticText4->text().toStdString();
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
}

TEST_F(DriveFaultAlarm, AWindowClosedWhileTheDriveIsSilentLeavesNothingBehind)
{
    drive.setDeaf(true);
    alarm->btAlarmReset->click();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    QPointer<TAlarm_f> gone = alarm;
    closeWindow(alarm);
    ASSERT_TRUE(gone.isNull());
    SpinUntil([] { return !DriveJobs::busy(); }, 5000);
    const auto seen = drive.requestsSeen();
    drive.setDeaf(false);
    SpinFor(2500);
    EXPECT_EQ(drive.requestsSeen(), seen);
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
}

// The drive takes DI6 for the reset (P2-15 := 0x66, P3-06 with bit 5) and falls silent at the pulse:
// what gives DI6 back is owed to it, the box says what stays changed, and the drive gets it all, in
// order, once it answers again.
TEST_F(DriveFaultAlarm, DI6TakenForAResetIsGivenBackWhenTheDriveAnswersAgain)
{
    drive.image().write(0x020F, 22);  // DI6: CWL
    drive.image().write(0x0407, 0x0041);
    drive.image().write(0x0306, 0x0001);
    drive.diag().raiseAlarm(6);
    alarm->bbShow->click();
    ASSERT_EQ(alarm->StaticText4->text(), "6");
    prompts.answers = {QMessageBox::Yes};
    drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == kWrite && address == 0x0407; });
    alarm->btAlarmReset->click();
    ASSERT_EQ(prompts.shown.size(), 2u) << shownTexts();
    const QString box = prompts.lastText();
    EXPECT_TRUE(box.startsWith("#CErr311.0007")) << box.toStdString();
    EXPECT_TRUE(box.contains("DI6 is the alarm-reset input (P2-15 := 22)")) << box.toStdString();
    EXPECT_TRUE(box.contains("DI6 is under software control (P3-06 := 1)")) << box.toStdString();
    EXPECT_TRUE(box.contains("The program gives them back to the drive as soon as it answers again.")) << box.toStdString();
    EXPECT_EQ(reg(0x020F), 0x66);
    EXPECT_EQ(reg(0x0306), 0x0021);

    drive.clearReceived();
    SpinFor(2000);  // the silence lasts; what is owed stays owed
    EXPECT_GE(msUntilGiven("DI6 of the alarm reset", [&] { return reg(0x020F) == 22 && reg(0x0306) == 1; }), 0)
        << reg(0x020F) << " " << reg(0x0306);
    QStringList writes;
    for (const SeenRequest& r : requests())
        if (r.function == kWrite)
            writes << QStringLiteral("%1=%2").arg(r.address, 4, 16, QLatin1Char('0')).arg(r.value);
    EXPECT_EQ(writes.join(' '), "0407=65 0306=1 020f=22") << "the writes that reached the drive, in order";
    EXPECT_EQ(prompts.shown.size(), 2u) << shownTexts();
}

TEST_F(DriveFaultAlarm, ARoundQueuedForTheClosedWindowNeverRuns)
{
    drive.setDeaf(true);
    alarm->bbShow->click();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    ASSERT_TRUE(SpinUntil([] { return !DriveJobs::busy(); }, 10000));
    drive.setDeaf(false);
    expectNoRoundAfterClose(alarm);
}

// The program ends while the alarm window reads a silent drive again: the read's worker is joined
// before the texts and settings go.
TEST_F(DriveFaultAlarm, AnExitWhileAReadWaitsOnASilentDriveJoinsItsWorkerFirst)
{
    drive.setDeaf(true);
    alarm->bbShow->click();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    ASSERT_TRUE(SpinUntil([] { return DriveJobs::busy(); }, 5000)) << "no read waits on the drive";
    EXPECT_EQ(runUntilClosed(), 0);
    EXPECT_FALSE(DriveJobs::busy()) << "a read still waits on the drive after the program ended";
    main.reset();
    SpinUntil([] { return !DriveJobs::busy(); }, 5000);
}

// ---- Analog zero ----------------------------------------------------------------------------

struct DriveFaultZero : DriveFaults {
    TAnalogZero_F* zero = nullptr;

    void SetUp() override
    {
        DriveFaults::SetUp();
        if (HasFatalFailure())
            return;
        drive.image().write(0x0416, 37);
        zero = open<TAnalogZero_F>("muAnalog", ChildKind::Analog);
        ASSERT_NE(zero, nullptr);
        ASSERT_EQ(zero->StaticText1->text(), "37") << shownTexts();
        prompts.shown.clear();
    }
};

TEST_F(DriveFaultZero, AZeroingWhoseResultIsLostHasOneOutcomeAndShowsTheNewZeroOnceTheDriveAnswers)
{
    // The command is carried out and answered; the read of the new offset is not.
    drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == kRead && address == 0x0416; });
    zero->bbSpeed->click();
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_EQ(zero->stInfo->text(), "Speed Zeroing Success! The new offset could not be read yet; it shows once the "
                                    "drive answers.");
    EXPECT_EQ(zero->StaticText1->text(), kDriveValueUnknown);
    EXPECT_EQ(reg(0x0416), 3);

    drive.setDeaf(false);
    EXPECT_TRUE(SpinUntil([&] { return zero->StaticText1->text() == "3"; }, 5000)) << zero->StaticText1->text().toStdString();
    EXPECT_EQ(zero->stInfo->text(), "Speed Zeroing Success!");
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// The zeroing's command, the drive's measuring time and the read of the new offset are one wait of
// the user's.
TEST_F(DriveFaultZero, ThePointerShowsBusyWhileTheZeroingWaitsOnASilentDrive)
{
    drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == kRead && address == 0x0416; });
    expectBusyPointerWhileWaiting(zero->bbSpeed);
    EXPECT_EQ(zero->StaticText1->text(), kDriveValueUnknown);
}

TEST_F(DriveFaultZero, AZeroingCommandWithoutAnAnswerClaimsNeitherOutcomeAndShowsWhatTheDriveHolds)
{
    // The drive falls silent at the command: whether it took it, the program cannot know.
    drive.goDeafAt([](std::uint8_t function, std::uint16_t address) { return function == kWrite && address == 0x040A; });
    zero->bbSpeed->click();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_EQ(zero->stInfo->text(), "Speed No answer to the zeroing: whether the drive zeroed the input is not known.");
    EXPECT_EQ(zero->StaticText1->text(), kDriveValueUnknown);
    drive.setDeaf(false);
    EXPECT_TRUE(SpinUntil([&] { return zero->StaticText1->text() == signedText(reg(0x0416)); }, 5000))
        << zero->StaticText1->text().toStdString();
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
}

// The closing write that locks P2-08 again goes into a silence: the lock is owed to the drive, the
// box says that P2-08 stays unlocked without showing any code, and the drive is locked once it answers.
TEST_F(DriveFaultZero, TheLockOfP208IsOwedUntilTheDriveTakesIt)
{
    auto p208Writes = std::make_shared<int>(0);
    drive.goDeafAt([p208Writes](std::uint8_t function, std::uint16_t address) {
        return function == kWrite && address == 0x0208 && ++*p208Writes == 3;
    });
    zero->bbSpeed->click();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    const QString box = prompts.lastText();
    EXPECT_TRUE(box.contains("P2-08 is unlocked (P2-08)")) << box.toStdString();
    EXPECT_TRUE(box.contains("The program gives them back to the drive as soon as it answers again.")) << box.toStdString();
    EXPECT_FALSE(box.contains(":=")) << box.toStdString();
    EXPECT_TRUE(drive.unlocked());
    SpinFor(2000);
    EXPECT_TRUE(drive.unlocked());
    EXPECT_GE(msUntilGiven("P2-08 lock", [&] { return !drive.unlocked(); }), 0) << "P2-08 stays unlocked";
    EXPECT_EQ(prompts.shown.size(), 1u) << shownTexts();
}

} // namespace
