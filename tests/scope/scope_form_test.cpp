/*
 * Tests the scope window against a simulated drive reached through a pseudo-terminal, through the
 * program's real link and port lock. A run moves the window through its states: Idle, then Waiting
 * if a Run comes too soon after a Stop, then Running while a thread streams into DSP_CH1 and
 * DSP_CH2, then Stopping until that thread has ended the stream, and back to Idle. The fixture
 * connects both ends with the same baud and protocol and opens the port before building and
 * activating the window. TearDown stops any run and waits for Idle before it destroys the window
 * and closes the port. Further tests cover channel lists, view commands, readouts, error text and
 * layout.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <chrono>
#include <thread>

#include "channel_catalogue.h"
#include "drive_codes.h"
#include "file_obj.h"
#include "god_mode.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "port_lock.h"
#include "port_map.h"
#include "queue_short.h"
#include "scope_form.h"
#include "scope_globals.h"
#include "scope_plot.h"
#include "scope_thread.h"
#include "scripted_prompter.h"
#include "text_services.h"
#include "sim_drive.h"
#include "torvel_comm.h"

namespace {

// The drive's link and the program's port use these same two settings, so both ends agree.
constexpr int kUserBaud = 3;
constexpr int kUserProtocol = 0;

// The scope window on the program's link to a simulated drive on a pseudo-terminal.
struct ScopeWindowTest : ::testing::Test {
    torvel::sim::SimDrive drive;
    ScriptedPrompter prompts;
    QTemporaryDir folder;
    std::unique_ptr<TScope_F> form;

    void SetUp() override
    {
        setPrompter(&prompts);
        // An assigned channel unlocks P2-08 with the codes beside the program.
        ASSERT_TRUE(folder.isValid());
        // The drive codes are copied next to a temporary program folder, so the program and the
        // simulated drive load the same codes.
        ASSERT_TRUE(QFile::copy(QStringLiteral(DRIVE_CODES_INI), folder.filePath("DriveCodes.ini")));
        SetProgramFolder(folder.path());
        const auto codes = LoadDriveCodes(folder.path());
        ASSERT_TRUE(codes);
        drive.setDriveCodes(*codes);
        ASSERT_TRUE(drive.start());
        // Maps COM device 1 to the simulated drive's terminal.
        SetComDevice(1, QString::fromStdString(drive.devicePath()));
        drive.setLink(1, kUserBaud, kUserProtocol);
        // The station, port, baud and protocol globals must match the values passed to OpenPort
        // below.
        nSta = 1, nPort = 0, nBaud = kUserBaud, nProtocol = kUserProtocol;
        nS20M2 = 1;
        bOnLine = true;
        AutoTuning = false;
        ScopeRunning = 0;
        // Zero means no recent stop, so Run starts at once instead of waiting.
        nLastStopTick = 0;
        GodMode.Set_DbgScope(false);
        ASSERT_TRUE(DriveComm.OpenPort(0, kUserBaud, kUserProtocol)) << sErrMsg.get().toStdString();
        form = std::make_unique<TScope_F>(DriveComm);
        form->FormActivate();
    }
    void TearDown() override
    {
        // A Run click during Running requests a stop. Waiting for Idle lets the streaming thread
        // end before the window and port go away.
        if (form && form->state() != TScope_F::RunState::Idle) {
            if (form->state() == TScope_F::RunState::Running)
                form->bbRunClick();
            pumpUntil([&] { return form->state() == TScope_F::RunState::Idle; });
        }
        form.reset();
        // Frees any port lock a failed test left held, so the next test can take it.
        release_mutex();
        DriveComm.ClosePort();
        ScopeRunning = 0;
        bOnLine = false;
        SetProgramFolder({});
        setPrompter(nullptr);
    }
    template <typename Pred>
    bool pumpUntil(Pred pred, int ms = 20000)
    {
        QElapsedTimer t;
        t.start();
        // Processes events between 1 ms sleeps, because the thread's reports reach the window as
        // posted events.
        while (!pred() && t.elapsed() < ms) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The predicate is checked once more, so a condition that became true just at the timeout
        // still counts.
        return pred();
    }
    // Streams until both buffers hold some data, then stops and waits for the end of the run.
    void runAndStop(int frames = 20)
    {
        form->bbRunClick();
        ASSERT_EQ(form->state(), TScope_F::RunState::Running) << prompts.lastText().toStdString();
        // Waits until channel 1 holds at least 33 × frames samples, which is 660 for the default
        // of 20.
        ASSERT_TRUE(pumpUntil([&] { return DSP_CH1.Count() >= 33 * frames; }));
        form->bbRunClick();
        ASSERT_TRUE(pumpUntil([&] { return form->state() == TScope_F::RunState::Idle; }));
    }
};

} // namespace

TEST_F(ScopeWindowTest, RunStreamsTwoChannelsAndStopHandsThePortBack)
{
    form->ChooseChannelRow(0, 6);   // Motor speed [rpm]
    form->ChooseChannelRow(1, 12);  // Torque command [Arms]
    form->bbRunClick();
    EXPECT_EQ(ScopeRunning, 1);
    EXPECT_EQ(form->bbRun->text(), "Stop");
    // The selection word that follows from rows 6 and 12.
    EXPECT_EQ(nSelectWord, 260);
    std::thread([] {
        // Another thread asks for the port lock and is refused, with the running scope named as
        // the reason.
        EXPECT_FALSE(get_mutex(0x301));  // the port is the scope's for the whole run
        EXPECT_TRUE(sErrMsg.get().startsWith("Scope is Running!")) << sErrMsg.get().toStdString();
    }).join();
    // The buffers fill on the thread; the window shows the newest values once their report,
    // posted behind them, has reached it.
    ASSERT_TRUE(pumpUntil([&] { return DSP_CH1.Count() >= 33 * 20 && !form->stData1->text().isEmpty(); }));
    form->bbRunClick();
    // The first state after Stop. The port lock and ScopeRunning stay held until the thread has
    // finished.
    EXPECT_EQ(form->state(), TScope_F::RunState::Stopping);
    EXPECT_EQ(ScopeRunning, 1);  // held until the thread has ended the stream
    ASSERT_TRUE(pumpUntil([&] { return form->state() == TScope_F::RunState::Idle; }));
    EXPECT_EQ(ScopeRunning, 0);
    EXPECT_EQ(nComLockCount, 0);
    EXPECT_EQ(form->bbRun->text(), "Run");
    EXPECT_FALSE(drive.scope().streaming());
    // The port is handed back open and usable, as a device-ID read through it shows.
    EXPECT_TRUE(DriveComm.IsOpen());
    std::uint32_t id = 0;
    EXPECT_TRUE(DriveComm.ReadDeviceId(1, id)) << sErrMsg.get().toStdString();
    EXPECT_EQ(form->legendText(0), "CH 1 : Motor speed [rpm]");
    // The two buffers fill in step.
    EXPECT_EQ(DSP_CH1.Count(), DSP_CH2.Count());
}

TEST_F(ScopeWindowTest, RefusedRunsKeepTheSamples)
{
    runAndStop();
    const int kept = DSP_CH1.Count();
    // While auto tuning runs, Run is refused before the port is touched.
    AutoTuning = true;
    form->bbRunClick();
    EXPECT_EQ(prompts.lastText(), "Auto Gain is tuning!   Please waite.....");
    EXPECT_EQ(form->state(), TScope_F::RunState::Idle);
    AutoTuning = false;

    // Clears the stop time so the refusal below comes from the port lock, not from the pause after
    // a stop.
    nLastStopTick = 0;
    bOnLine = false;  // the port lock refuses
    form->bbRunClick();
    EXPECT_EQ(prompts.lastText(), "It's Off-Line now! Please Set it On-Line!");
    EXPECT_EQ(form->state(), TScope_F::RunState::Idle);
    EXPECT_EQ(form->bbRun->text(), "Run");
    EXPECT_EQ(ScopeRunning, 0);
    // Neither refusal cleared the samples kept from the earlier run.
    EXPECT_EQ(DSP_CH1.Count(), kept);
}

TEST_F(ScopeWindowTest, RunSoonAfterStopWaitsWithoutBlockingTheWindow)
{
    runAndStop();
    // The pause counts from the Stop click, and a busy machine may take longer than the pause to
    // end the run: the Run below comes half a second after the click whatever the machine's pace.
    ASSERT_NE(nLastStopTick, 0);
    ASSERT_LE(nLastStopTick, torvel::steadyClock().nowMs());
    // Makes the last stop half a second ago, which is inside the pause, so Run waits.
    nLastStopTick = torvel::steadyClock().nowMs() - 500;
    form->bbRunClick();
    EXPECT_EQ(form->state(), TScope_F::RunState::Waiting);
    EXPECT_EQ(ScopeRunning, 0);
    // While waiting the button already reads Stop, so a click can call the start off.
    EXPECT_EQ(form->bbRun->text(), "Stop");
    form->bbRunClick();  // Stop while waiting calls the start off
    EXPECT_EQ(form->state(), TScope_F::RunState::Idle);
    // A deferred start that arrives after being called off does nothing.
    form->FinishDeferredStart();
    EXPECT_EQ(form->state(), TScope_F::RunState::Idle);
    form->bbRunClick();
    ASSERT_EQ(form->state(), TScope_F::RunState::Waiting);
    // Without a cancel, the deferred start begins the run. TearDown stops it again.
    form->FinishDeferredStart();
    EXPECT_EQ(form->state(), TScope_F::RunState::Running);
    EXPECT_EQ(ScopeRunning, 1);
}

TEST_F(ScopeWindowTest, ClosingDuringARunIsRefused)
{
    form->show();
    form->bbRunClick();
    ASSERT_EQ(form->state(), TScope_F::RunState::Running);
    bScopeOpen = true;
    // The close is refused and bScopeOpen stays set.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(prompts.lastText(), "Please Stop The Scope before Exit !");
    EXPECT_TRUE(bScopeOpen);
    form->bbRunClick();
    ASSERT_TRUE(pumpUntil([&] { return form->state() == TScope_F::RunState::Idle; }));
    EXPECT_TRUE(form->close());
    EXPECT_FALSE(bScopeOpen);
}

TEST_F(ScopeWindowTest, RunWithoutAChannelIsRefused)
{
    form->channelList(1)->setCurrentIndex(-1);
    // Clears both the combo and the stored selection, so Run finds no channel 2.
    ScopeCh[1].nChSel = -1;
    form->bbRunClick();
    EXPECT_EQ(prompts.lastText(), "Channel 1/Channel 2 must select one item!");
    EXPECT_EQ(form->state(), TScope_F::RunState::Idle);
    EXPECT_FALSE(drive.scope().streaming());
}

TEST_F(ScopeWindowTest, ChannelListsSwitchWithShiftAndTakeAnAddress)
{
    // ID 78 is at row 7 of the standard list.
    EXPECT_EQ(TScope_F::FindMonItem(false, 78), 7);
    EXPECT_EQ(form->channelList(0)->count(), 18);
    EXPECT_EQ(form->channelList(0)->itemText(0), "Feedback pulse [pulse]");
    form->OpenChannelList(0, true);
    // Shift opens the extended list with one extra row at the end for the channel's current
    // choice, which is selected.
    ASSERT_EQ(form->channelList(0)->count(), 76);
    EXPECT_EQ(form->channelList(0)->currentIndex(), 75);
    form->ChooseChannelRow(0, 75);  // the old channel's extra row changes nothing
    EXPECT_FALSE(ScopeCh[0].bChExtSel);
    form->ChooseChannelRow(0, 3);
    // Choosing a real row drops the extra row again.
    EXPECT_EQ(form->channelList(0)->count(), 75);
    EXPECT_TRUE(ScopeCh[0].bChExtSel);
    EXPECT_EQ(ScopeCh[0].nChSel, 3);
    form->OpenChannelList(0, false);
    // Back on the standard list, an extra row keeps the extended choice on view.
    EXPECT_EQ(form->channelList(0)->count(), 19);
    EXPECT_EQ(form->channelList(0)->itemText(18), "#Iqs     ");

    struct Case {
        const char* answer;
        bool assigned;
        std::uint16_t address;
    };
    form->OpenChannelList(1, true);
    // "$1F0" is read as hex. 70000 keeps its low 16 bits: 70000 − 65536 = 4464. "abc" is refused
    // and leaves the address at 4464.
    for (const Case& c : {Case{"$1F0", true, 0x01F0}, Case{"70000", true, 4464}, Case{"abc", true, 4464}}) {
        SCOPED_TRACE(c.answer);
        form->askText = [&](const QString&, const QString&, const QString&) { return QString::fromLatin1(c.answer); };
        form->ChooseChannelRow(1, 0);
        EXPECT_EQ(ScopeCh[1].bAssignAddr, c.assigned);
        EXPECT_EQ(ScopeCh[1].nAssignAddr, c.address);
    }
    // The refusal message quotes the rejected text.
    EXPECT_TRUE(prompts.lastText().contains("abc"));
}

TEST_F(ScopeWindowTest, AssignedAddressStreamsAndShowsInTheLegend)
{
    form->OpenChannelList(0, true);
    form->askText = [](const QString&, const QString&, const QString&) { return QStringLiteral("$8001"); };
    form->ChooseChannelRow(0, 0);
    runAndStop(5);
    // The drive's word at 0x060C holds the assigned address after the run.
    EXPECT_EQ(drive.image().read(0x060C), 0x8001);
    // The stream's value 0x8001 read as int16 is 32769 − 65536 = -32767.
    EXPECT_EQ(form->legendText(0), "CH 1 : Assign Address ... Value=-32767");
}

TEST_F(ScopeWindowTest, DigitalStatusRowsFollowTheChannel)
{
    form->ChooseChannelRow(0, 15);  // DI status
    form->ChooseChannelRow(1, 16);  // DO status
    runAndStop(5);
    // DI shows six bit rows and DO three: DO bit index 2 is shown, index 3 hidden.
    EXPECT_FALSE(form->lbDIO[0]->isHidden());
    EXPECT_EQ(form->lbDIO[0]->text(), "DI");
    EXPECT_FALSE(form->stBit[0][5]->isHidden());
    EXPECT_EQ(form->lbDIO[1]->text(), "DO");
    EXPECT_FALSE(form->stBit[1][2]->isHidden());
    EXPECT_TRUE(form->stBit[1][3]->isHidden());
    // The bits of the sample under the pointer.
    DSP_CH1.Clear();
    DSP_CH2.Clear();
    for (int i = 0; i < 1000; ++i)
        DSP_CH1.Put(37), DSP_CH2.Put(5);
    form->tbShowALLClick();
    form->imgScopeMouseMove(QPoint(500, 200));
    // 37 is binary 100101, so bits 0 to 5 read 1,0,1,0,0,1. DO's 5 is 101, so bit 0 is 1 and bit 1
    // is 0.
    const char* expected[] = {"1", "0", "1", "0", "0", "1"};
    for (int b = 0; b < 6; ++b)
        EXPECT_EQ(form->stBit[0][std::size_t(b)]->text(), expected[b]);
    EXPECT_EQ(form->stBit[1][0]->text(), "1");
    EXPECT_EQ(form->stBit[1][1]->text(), "0");
}

TEST_F(ScopeWindowTest, ViewCommandsAndHistory)
{
    DSP_CH1.Clear();
    DSP_CH2.Clear();
    for (int i = 0; i < 20000; ++i)
        DSP_CH1.Put(std::int16_t(i)), DSP_CH2.Put(std::int16_t(-i));
    form->tbShowALLClick();
    // Show all covers every stored sample and the full int16 range.
    EXPECT_EQ(gView, (ScopeView{0, 19999, 32767, -32768}));
    EXPECT_EQ(sXAxisText.first(), "10.00050");
    EXPECT_EQ(sXAxisText.last(), "20.00000");
    form->ZoomInExecute();
    form->ZoomInExecute();
    const ScopeView second = gView;
    form->ZoomInExecute();
    // Previous goes back one step in the view history, to the view after the second zoom.
    form->actPriviousExecute();
    EXPECT_EQ(gView, second);
    // Shifts beyond the stored samples are refused.
    form->tbShowALLClick();
    // The view already ends at the newest stored sample, so there is nothing further to shift to.
    form->ShiftRightExecute();
    EXPECT_EQ(prompts.lastText(), "Out of Boundaries");
    EXPECT_EQ(gView.end, 19999);
    // A drag of 12 x 12 pixels is a click, 13 x 1 a zoom.
    const ScopeView before = gView;
    form->imgScopeMouseMove(QPoint(500, 100));
    form->imgScopeMouseDown(QPoint(500, 100));
    form->imgScopeMouseUp(QPoint(512, 112));
    EXPECT_EQ(gView, before);
    form->imgScopeMouseDown(QPoint(500, 100));
    form->imgScopeMouseMove(QPoint(513, 101));
    form->imgScopeMouseUp(QPoint(513, 101));
    EXPECT_NE(gView, before);
    EXPECT_GE(gView.end, gView.start + 2);
    // The history menu restores its entry's view.
    ASSERT_FALSE(form->pmBackNext->actions().isEmpty());
    // The first history entry is the view saved before the drag zoom.
    form->pmBackNext->actions().first()->trigger();
    EXPECT_EQ(gView, before);
}

TEST_F(ScopeWindowTest, SpectrumSelectionLeavesTheViewAlone)
{
    DSP_CH1.Clear();
    DSP_CH2.Clear();
    for (int i = 0; i < 2000; ++i)
        DSP_CH1.Put(std::int16_t(i)), DSP_CH2.Put(std::int16_t(-i));
    form->tbShowALLClick();
    std::size_t handed = 0;
    std::int16_t newest = 0;
    ScopeWindowHooks hooks;
    hooks.showSpectrum = [&](const std::vector<std::int16_t>& a, const std::vector<std::int16_t>&) {
        handed = a.size();
        // Keeps the first sample handed over.
        newest = a.empty() ? 0 : a.front();
    };
    SetScopeWindowHooks(hooks);
    // With the spectrum box checked, a drag selects samples for the spectrum hook instead of
    // zooming.
    form->ckFFT->setChecked(true);
    const ScopeView before = gView;
    const int history = gViewHistory.Count();
    form->imgScopeMouseDown(QPoint(520, 100));
    form->imgScopeMouseUp(QPoint(720, 300));
    // Works out the selection the same way the window does, for the expected sizes.
    const ScopeView sel = DragView(before, form->scales(), QRect(QPoint(520, 100), QPoint(720, 300)), 2000);
    EXPECT_EQ(handed, std::size_t(sel.end - sel.start));
    // Positions count back from the newest sample, so position p holds value 1999 − p.
    EXPECT_EQ(newest, 1999 - sel.start);
    EXPECT_EQ(gView, before);
    // A spectrum selection adds no history entry.
    EXPECT_EQ(gViewHistory.Count(), history);
    SetScopeWindowHooks({});
}

// Each stream fault shows its own text on the one line of the panel, never a text some other
// failure left behind.
TEST_F(ScopeWindowTest, StreamErrorsShowTheirOwnTextOnOneLine)
{
    struct Case {
        torvel::sim::ScopeFault fault;
        int times;
        const char* shown;
    } cases[] = {
        {torvel::sim::ScopeFault::BadChecksum, 1, "Error Type:2=>Scope frame error: 1 frame(s) with a wrong checksum,"},
        {torvel::sim::ScopeFault::LostSync, 1, "Error Type:2=>Scope frame error:"},
        {torvel::sim::ScopeFault::Silence, 20, "Error Type:1=>#CErr213 .0007 dwReadLength=0 Comm port no response !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        nLastStopTick = 0;
        // Leaves a stale off-line text in the shared error message, which the panel must not show.
        sErrMsg = QStringLiteral("It's Off-Line now! Please Set it On-Line!");
        form->bbRunClick();
        ASSERT_EQ(form->state(), TScope_F::RunState::Running);
        // Lets the stream run before the fault is injected.
        ASSERT_TRUE(pumpUntil([&] { return DSP_CH1.Count() >= 33 * 3; }));
        // The fault repeats times times; silence needs 20 in a row to count as no response.
        drive.scope().injectFault(c.fault, c.times);
        ASSERT_TRUE(pumpUntil([&] { return form->statusPanel1->text().startsWith(c.shown); }))
            << form->statusPanel1->text().toStdString();
        EXPECT_FALSE(form->statusPanel1->text().contains('\n'));
        EXPECT_FALSE(form->statusPanel1->text().contains("Off-Line"));
        form->bbRunClick();
        ASSERT_TRUE(pumpUntil([&] { return form->state() == TScope_F::RunState::Idle; }));
    }
}

// The drive's end hangs up during a run: the run ends with the port's text, and as the port
// cannot be opened again the program is off-line.
TEST_F(ScopeWindowTest, LostPortEndsTheRunAndTheProgramIsOffLine)
{
    QObject owner;
    QString onLineText;
    // Records only status panel 3, where the main window shows the on-line state.
    SetStatusTextHook(&owner, [&](int panel, const QString& t) {
        if (panel == 3)
            onLineText = t;
    });
    form->bbRunClick();
    ASSERT_TRUE(pumpUntil([&] { return DSP_CH1.Count() >= 33 * 5; }));
    drive.unplug();
    // A shorter timeout than the default: losing the port must end the run promptly.
    ASSERT_TRUE(pumpUntil([&] { return form->state() == TScope_F::RunState::Idle; }, 5000));
    EXPECT_TRUE(prompts.lastText().contains("#CErr213 .0013")) << prompts.lastText().toStdString();
    EXPECT_EQ(ScopeRunning, 0);
    // The port lock is released even though the run ended on an error.
    EXPECT_EQ(nComLockCount, 0);
    EXPECT_FALSE(bOnLine);
    EXPECT_EQ(onLineText, "OFF Line");
    EXPECT_EQ(form->bbRun->text(), "Run");
}

// A recording on screen keeps its labels until a run really starts: a Run refused off-line or
// called off during the pause after a stop changes neither the names nor a later save.
TEST_F(ScopeWindowTest, RunThatDoesNotStartLeavesTheRecordingAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.scp");
    // Fills the buffers with a recording whose labels differ from any list row.
    DSP_CH1.Clear(), DSP_CH2.Clear();
    for (int i = 0; i < 3000; ++i)
        DSP_CH1.Put(std::int16_t(i)), DSP_CH2.Put(std::int16_t(-i));
    ScopeCh[0].sChName = QStringLiteral("Recorded one"), ScopeCh[0].nChID = 2, ScopeCh[0].dChScale = 0.5;
    ScopeCh[1].sChName = QStringLiteral("Recorded two"), ScopeCh[1].nChID = 3, ScopeCh[1].dChScale = 0.25;
    ScopeCh[0].sChFormat = ScopeCh[1].sChFormat = QStringLiteral("%6.2f");
    ASSERT_TRUE(form->SaveScpFile(path)) << sErrMsg.get().toStdString();
    // Saves and reloads so the caption names the file, as it would after a load.
    ASSERT_TRUE(form->LoadScopeFile(path));
    EXPECT_TRUE(form->windowTitle().endsWith(" : " + path));
    // Choosing rows alone does not relabel the recording on screen.
    form->ChooseChannelRow(0, 6);
    form->ChooseChannelRow(1, 12);
    const int history = gViewHistory.Count();

    bOnLine = false;
    form->bbRunClick();
    EXPECT_EQ(prompts.lastText(), "It's Off-Line now! Please Set it On-Line!");
    bOnLine = true;
    // A stop just now puts Run into the pause.
    nLastStopTick = torvel::steadyClock().nowMs();
    form->bbRunClick();
    ASSERT_EQ(form->state(), TScope_F::RunState::Waiting);
    form->bbRunClick();  // called off
    ASSERT_EQ(form->state(), TScope_F::RunState::Idle);

    EXPECT_EQ(form->legendText(0), "CH 1 : Recorded one");
    EXPECT_EQ(form->legendText(1), "CH 2 : Recorded two");
    EXPECT_EQ(ScopeCh[0].dChScale, 0.5);
    EXPECT_EQ(ScopeCh[1].sChFormat, "%6.2f");
    EXPECT_EQ(DSP_CH1.Count(), 3000);
    // Nothing was added to the view history either.
    EXPECT_EQ(gViewHistory.Count(), history);
    const QString again = dir.filePath("again.scp");
    ASSERT_TRUE(form->SaveScpFile(again));
    const CFileObj f(again);
    ASSERT_TRUE(f.bInitOk);
    EXPECT_EQ(f.pChItem[0].ItemName, "Recorded one");
    // The second save writes the recorded labels, not those of rows 6 and 12.
    EXPECT_EQ(f.pChItem[1].idx, 3);
    EXPECT_EQ(f.pChItem[1].Scaler, 0.25);

    // Run took the file name off the caption, and the next activation does not bring it back.
    EXPECT_FALSE(form->windowTitle().contains(" : "));
    form->FormActivate();
    EXPECT_FALSE(form->windowTitle().contains(" : ")) << form->windowTitle().toStdString();
}

// The readouts belong to one recording: a new run empties them, and there is no interval until a
// reference was clicked.
TEST_F(ScopeWindowTest, ReadoutsStartEmptyWithEachRecording)
{
    runAndStop(40);
    form->tbShowALLClick();
    // A pointer move fills the time readout but not the interval, since no reference has been set.
    form->imgScopeMouseMove(QPoint(600, 200));
    EXPECT_FALSE(form->stTime->text().isEmpty());
    EXPECT_TRUE(form->stInterval->text().isEmpty()) << form->stInterval->text().toStdString();
    EXPECT_TRUE(form->stR1->text().isEmpty());
    form->imgScopeMouseDown(QPoint(600, 200));
    // A click without a drag sets the reference for the readouts that follow.
    form->imgScopeMouseUp(QPoint(600, 200));
    form->imgScopeMouseMove(QPoint(400, 200));
    EXPECT_FALSE(form->StaticText1->text().isEmpty());
    EXPECT_FALSE(form->stInterval->text().isEmpty());
    EXPECT_FALSE(form->stR1->text().isEmpty());

    // Clears the pause so the second run starts at once.
    nLastStopTick = 0;
    runAndStop(5);
    // The new run emptied every readout, the reference-based ones included.
    for (QLabel* l : {form->stTime, form->StaticText1, form->stInterval, form->stR1, form->stR2})
        EXPECT_TRUE(l->text().isEmpty()) << l->objectName().toStdString() << ": " << l->text().toStdString();
}

// A redraw paints the time axis above the legend, never over it.
TEST_F(ScopeWindowTest, RedrawLeavesTheLegendWhole)
{
    runAndStop(40);
    const QImage& canvas = form->plot()->canvas();
    // The rows from 436 to the canvas's bottom are treated as the legend band.
    const int top = 436;
    auto legendBand = [&] { return canvas.copy(0, top, canvas.width(), canvas.height() - top); };
    const QImage afterRun = legendBand();  // the end of a run draws the legend last
    int yellow = 0;
    for (int y = 0; y < afterRun.height(); ++y)
        for (int x = 0; x < afterRun.width(); ++x)
            yellow += afterRun.pixel(x, y) == qRgb(255, 255, 0);
    ASSERT_GT(yellow, 20);
    form->tbShowALLClick();
    // The redraws leave the band pixel for pixel as it was.
    EXPECT_EQ(legendBand(), afterRun);
    form->ZoomInExecute();
    EXPECT_EQ(legendBand(), afterRun);
}

// The window built for 120 s buffers says so on its button before any activation.
TEST_F(ScopeWindowTest, BufferButtonNamesTheLengthTheWindowWasBuiltFor)
{
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    QFile ini(dir.filePath("TorvB_SW.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // A buffer setting of 6 in the program's own ini file.
    ini.write("[SCOPE]\r\nS20M2=6\r\n");
    ini.close();
    ASSERT_TRUE(Init_INI_File());
    form.reset();
    form = std::make_unique<TScope_F>(DriveComm);
    EXPECT_EQ(form->tbSecBuff->text(), "120 s");
    // Six times the 40000 samples that the setting of 1 gives (see the 39999 in the Clear test).
    EXPECT_EQ(DSP_CH1.Size(), 240000);
    // Undoes the ini, the folder and the setting so later tests see the fixture's defaults.
    Free_INI_File();
    SetProgramFolder(QString());
    nS20M2 = 1;
}

TEST_F(ScopeWindowTest, BufferSwitchClosesTheWindowForTheMainWindowToReopen)
{
    QObject owner;
    bool reopen = false;
    // Only the third hook, the reopen request, is set.
    SetMainWindowHooks(&owner, {nullptr, nullptr, [&] { reopen = true; }});
    form->show();
    bScopeOpen = true;
    // Switching the buffer length closes the window and asks the main window to reopen it.
    form->tbSecBuffClick();
    EXPECT_TRUE(reopen);
    EXPECT_FALSE(bScopeOpen);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ScopeWindowTest, ClearEmptiesBuffersAndNewLengthResizesThem)
{
    for (int i = 0; i < 500; ++i)
        DSP_CH1.Put(1), DSP_CH2.Put(2);
    form->tbClearClick();
    EXPECT_EQ(DSP_CH1.Count(), 0);
    // Clear also resets the view to the whole empty buffer, positions 0 to 39999.
    EXPECT_EQ(gView, (ScopeView{0, 39999, 32767, -32768}));
    nS20M2 = 6;
    // Activation resizes the buffers to the new setting and rescales the axis.
    form->FormActivate();
    EXPECT_EQ(DSP_CH1.Size(), 240000);
    EXPECT_EQ(gView.end, 239999);
    EXPECT_EQ(sXAxisText.last(), "120.00000");
    nS20M2 = 1;
}

TEST_F(ScopeWindowTest, DebugGridTakesOneBlockPerDataMessage)
{
    GodMode.Set_DbgScope(true);
    // Activation shows the debug grid only when debug mode is on.
    form->FormActivate();
    EXPECT_FALSE(form->strgdDebugSCP->isHidden());
    form->ChooseChannelRow(0, 6);
    form->ChooseChannelRow(1, 12);
    runAndStop(25);
    // Debug mode first shows the selection word for rows 6 and 12.
    EXPECT_EQ(prompts.shown.front().text, "260");
    ASSERT_NE(form->strgdDebugSCP->item(1, 1), nullptr);
    EXPECT_FALSE(form->strgdDebugSCP->item(1, 1)->text().isEmpty());
    // A double-click empties the data rows, leaving 1 in row 0.
    form->strgdDebugSCPDblClick();
    EXPECT_EQ(form->strgdDebugSCP->item(1, 1), nullptr);
    EXPECT_EQ(form->strgdDebugSCP->item(0, 1)->text(), "1");
    GodMode.Set_DbgScope(false);
}

TEST_F(ScopeWindowTest, DoubleClickZoomsOutAroundThePointer)
{
    for (int i = 0; i < 5000; ++i)
        DSP_CH1.Put(std::int16_t(i)), DSP_CH2.Put(0);
    form->tbShowALLClick();
    gView = {1000, 2000, 1000, -1000};
    form->ZoomOutExecute();
    // The zoom out followed by Previous leaves a history behind, with the view back where it was
    // set.
    form->actPriviousExecute();
    ASSERT_EQ(gView, (ScopeView{1000, 2000, 1000, -1000}));
    // The pointer over position 1500.
    const int x = XOfPosition(gView, form->scales(), 1500);
    form->imgScopeMouseMove(QPoint(x, 215));
    form->imgScopeMouseDown(QPoint(x, 215));
    // The click puts the pointer there, so the double-click knows its position.
    form->imgScopeMouseUp(QPoint(x, 215));
    const ScopeView shown{1000, 2000, 1000, -1000};
    const std::int32_t pointer = PositionAtX(shown, form->scales(), x);
    ASSERT_NEAR(pointer, 1500, 1);
    form->imgScopeDblClick(QPoint(x, 215));
    // The width doubles around the pointer: 1000 becomes 2000 (pointer ± 1000), and the 2000-wide
    // value range becomes 4000.
    EXPECT_EQ(gView.start, pointer - 1000);
    EXPECT_EQ(gView.end, pointer + 1000);
    EXPECT_EQ(gView.max - gView.min, 4000);
}

TEST_F(ScopeWindowTest, SavedFileRecordsTheListOfTheRunNotTheLastShift)
{
    form->OpenChannelList(0, true);
    // Row 5 of the extended list, opened with Shift.
    form->ChooseChannelRow(0, 5);
    runAndStop();
    form->OpenChannelList(0, false);  // the list looked at later, without Shift
    QTemporaryDir dir;
    const QString path = dir.filePath("run.scp");
    ASSERT_TRUE(form->SaveScpFile(path)) << sErrMsg.get().toStdString();
    const CFileObj f(path);
    ASSERT_TRUE(f.bInitOk) << sErrMsg.get().toStdString();
    // Channel 1's flag follows the list of the run, even though the standard list was shown last.
    EXPECT_EQ(f.pChItem[0].ChFlag, 1u);
    EXPECT_EQ(f.pChItem[0].idx, ExtMonItem[5].Get_ID());
    EXPECT_EQ(f.pChItem[1].ChFlag, 0u);
    // The count saved is the number of samples in the buffer.
    EXPECT_EQ(f.DataNo, std::uint32_t(DSP_CH1.Count()));
}

TEST_F(ScopeWindowTest, SpectrumSelectionStopsAtTheOldestStoredSample)
{
    DSP_CH1.Clear();
    DSP_CH2.Clear();
    for (int i = 0; i < 2000; ++i)
        DSP_CH1.Put(std::int16_t(i + 1)), DSP_CH2.Put(std::int16_t(-i - 1));
    form->tbShowALLClick();
    std::vector<std::int16_t> a, b;
    ScopeWindowHooks hooks;
    hooks.showSpectrum = [&](const std::vector<std::int16_t>& x, const std::vector<std::int16_t>& y) { a = x, b = y; };
    SetScopeWindowHooks(hooks);
    form->ckFFT->setChecked(true);
    const ScopeView before = gView;
    form->imgScopeMouseDown(QPoint(10, 100));  // left of the plot: older than anything stored
    form->imgScopeMouseUp(QPoint(720, 300));
    const ScopeView sel = DragView(before, form->scales(), QRect(QPoint(10, 100), QPoint(720, 300)), 2000);
    // The selection is cut off at the oldest of the 2000 stored samples.
    EXPECT_EQ(a.size(), std::size_t(std::min(sel.end, 2000) - sel.start));
    EXPECT_EQ(b.size(), a.size());
    ASSERT_FALSE(a.empty());
    // Only stored samples: nothing from the unused part of the ring.
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_GE(a[i], 1) << i;
        // Channel 2 holds the negative of channel 1 at every position, so the two arrays stay
        // aligned.
        ASSERT_EQ(b[i], -a[i]) << i;
    }
    SetScopeWindowHooks({});
}

// Opened in the main frame's area at its own size, with both status rows and the view box shown:
// every text is readable, DO bit k sits under DI bit k, and nothing covers the plot.
TEST_F(ScopeWindowTest, StatusRowsAndViewBoxFitBesideThePlot)
{
    QMdiArea area;
    area.resize(1400, 1000);
    // The area parents the window while it is shown in it.
    QMdiSubWindow* sub = area.addSubWindow(form.get());
    area.show();
    sub->show();
    QCoreApplication::processEvents();
    form->ChooseChannelRow(0, 15);  // DI status
    form->ChooseChannelRow(1, 16);  // DO status
    runAndStop(5);
    form->GroupBox3->show();
    form->tbShowALLClick();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    for (QLabel* l : {form->Label3, form->Label4, form->Label5, form->Label6}) {
        // Each status label has at least the size its text needs.
        EXPECT_GE(l->height(), l->sizeHint().height()) << l->objectName().toStdString();
        EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
    }
    auto xOf = [&](QWidget* w) { return w->mapTo(form.get(), QPoint(0, 0)).x(); };
    for (int b = 0; b < 3; ++b) {
        // The DO columns line up under the DI columns.
        EXPECT_EQ(xOf(form->stT[1][std::size_t(b)]), xOf(form->stT[0][std::size_t(b)])) << "bit " << b + 1;
        EXPECT_EQ(xOf(form->stBit[1][std::size_t(b)]), xOf(form->stBit[0][std::size_t(b)]));
    }
    const int plotRight = xOf(form->plot()) + form->plot()->width();
    // The view box and the DIO rows start at or right of the plot's right edge.
    EXPECT_GE(xOf(form->GroupBox3), plotRight);
    EXPECT_GE(xOf(form->lbDIO[0]), plotRight);
    area.removeSubWindow(form.get());
    // Takes the window back out of the area, so that destroying the area does not also delete the
    // window that form owns.
    form->setParent(nullptr);
}

// "Scope Shaking" switches between the picture at its own size on the left and the picture
// stretched over its panel; the mouse still reads the canvas where the pointer is.
TEST_F(ScopeWindowTest, ScopeShakingStretchesThePictureOverThePanel)
{
    QTemporaryDir dir;
    // A temporary program folder and ini, undone at the end.
    SetProgramFolder(dir.path());
    ASSERT_TRUE(Init_INI_File());
    nScopeShakingMode = 1;
    form->show();
    form->resize(1500, 800);
    QCoreApplication::processEvents();
    // Mode 1 shows the canvas at its own size.
    EXPECT_EQ(form->plot()->size(), QSize(ScopePlot::kWidth, ScopePlot::kHeight));
    form->muScpShaking->trigger();
    EXPECT_EQ(nScopeShakingMode, 2);
    QCoreApplication::processEvents();
    const QSize stretched = form->plot()->size();
    EXPECT_GT(stretched.width(), ScopePlot::kWidth);
    EXPECT_GT(stretched.height(), ScopePlot::kHeight);
    // The pointer at the widget's far corner is at the canvas's far corner.
    QPoint seen;
    form->plot()->onMove = [&](QPoint p) { seen = p; };
    // A move at the stretched widget's last pixel.
    QMouseEvent move(QEvent::MouseMove, QPointF(stretched.width() - 1, stretched.height() - 1), QPointF(),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form->plot(), &move);
    // Maps back to the canvas's last pixel, within one pixel of rounding.
    EXPECT_NEAR(seen.x(), ScopePlot::kWidth - 1, 1);
    EXPECT_NEAR(seen.y(), ScopePlot::kHeight - 1, 1);
    form->muScpShaking->trigger();
    QCoreApplication::processEvents();
    // Triggering the action again returns the canvas to its own size.
    EXPECT_EQ(nScopeShakingMode, 1);
    EXPECT_EQ(form->plot()->size(), QSize(ScopePlot::kWidth, ScopePlot::kHeight));
    Free_INI_File();
    SetProgramFolder(QString());
}
