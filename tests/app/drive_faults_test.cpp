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
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "alarm_form.h"
#include "analog_zero_form.h"
#include "drive_jobs.h"
#include "event_loop_gaps.h"
#include "gain_form.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "port_lock.h"
#include "para_wizard_form.h"
#include "program_fixture.h"
#include "setting_form.h"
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

struct DriveFaultWizard : DriveFaults {
    TParaWizard_F* wizard = nullptr;

    void SetUp() override
    {
        DriveFaults::SetUp();
        if (HasFatalFailure())
            return;
        wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
        ASSERT_NE(wizard, nullptr);
        wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
        ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() == TParaWizard_F::LoadState::Shown; }, 30000))
            << shownTexts();
        prompts.shown.clear();
    }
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
// its close, by SIGTERM or by its display going away. The list stops before its next write: the
// drive gets at most the write that was on the line, no box speaks to a user who left, and the
// wizard's own close never holds up the event loop.
enum class Leaving { CloseWizard, CloseWizardOverSilentDrive, CloseProgram, Sigterm, DisplayLost };

struct DriveFaultWizardLeft : DriveFaultWizard, ::testing::WithParamInterface<Leaving> {};

TEST_P(DriveFaultWizardLeft, NothingIsWrittenAfterTheUserLeftBeyondTheWriteOnTheLine)
{
    const Leaving how = GetParam();
    const bool silent = how == Leaving::CloseWizardOverSilentDrive;
    const int rowsBefore = silent ? 14 : 5;
    drive.setTurnaround(60);
    if (silent)
        drive.goDeafAt(
            [n = 0](std::uint8_t function, std::uint16_t) mutable { return function == kWrite && ++n > 14; });
    const int before = writesSent();
    QPointer<TParaWizard_F> left = wizard;
    wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click();
    ASSERT_TRUE(SpinUntil([&] { return rowsSaying("Writting Success!") >= rowsBefore; }, 30000)) << shownTexts();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    const int atLeaving = writesSent();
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
    case Leaving::CloseProgram: ASSERT_EQ(runUntilClosed(), 0); break;
    case Leaving::Sigterm: ASSERT_GE(endBySignal(SIGTERM), 0); break;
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
                                           Leaving::CloseProgram, Leaving::Sigterm, Leaving::DisplayLost),
                         [](const ::testing::TestParamInfo<Leaving>& info) {
                             switch (info.param) {
                             case Leaving::CloseWizard: return "CloseWizard";
                             case Leaving::CloseWizardOverSilentDrive: return "CloseWizardOverSilentDrive";
                             case Leaving::CloseProgram: return "CloseProgram";
                             case Leaving::Sigterm: return "Sigterm";
                             case Leaving::DisplayLost: return "DisplayLost";
                             }
                             return "";
                         });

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
