/*
 * Drives the flasher dialog through its widgets as a user would, then checks what it shows, what
 * reaches the simulated loader and which messages it raises. Each test gets a fresh dialog from
 * the fixture, pointed at the constants file, a log path and the fixture's clock. A scripted
 * prompter stands in for every message box, file dialog and modal: answers are queued in advance
 * and shown messages are recorded. Runs happen off the GUI thread, so tests wait for running() to
 * turn false before reading the latest message. The last tests start the loader simulator as its
 * own process and check how it keeps or refuses a flash file.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStyleHints>
#include <QWindow>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <csignal>
#include <deque>
#include <functional>
#include <sys/stat.h>

#include "about_dlg.h"
#include "dsp_run_fixture.h"
#include "flasher_app.h"
#include "flash_file.h"
#include "flasher_dlg.h"
#include "hostile_files.h"
#include "ini_settings.h"
#include "window_title_fit.h"
#include "port_map.h"
#include "prompter.h"

using namespace torvel;
using namespace torvel::dsp;
using namespace torvel::dsp::test;

namespace {

// Answers the dialog's questions from a script and keeps every message it was shown, with the
// thread that showed it: a box shown from the run's thread would have no event loop to live in.
struct ScriptPrompter final : Prompter {
    // One record per message box; onGuiThread is true only when the box was raised from the
    // application's main thread.
    struct Shown {
        QString title, text;
        Icon icon;
        bool onGuiThread;
    };
    // Kept in the order shown, so tests read back() for the latest outcome and compare sizes
    // before and after a click.
    std::vector<Shown> messages;
    // Consumed front first, one entry per openFileName call; an empty queue also answers as a
    // cancel.
    std::deque<QString> files;  // answers to the file dialog; empty text = cancel
    // Window titles of the dialogs handed to showModal; none of them is actually run.
    std::vector<QString> modals;

    // Registration lasts exactly as long as this object, so each test's prompter replaces the
    // previous one.
    ScriptPrompter() { setPrompter(this); }
    ~ScriptPrompter() override { setPrompter(nullptr); }

    // Returning the default button answers every question as if the user accepted the proposed
    // choice.
    int message(QWidget*, const QString& title, const QString& text, Icon icon, int, int defaultButton) override
    {
        messages.push_back({title, text, icon, QThread::currentThread() == qApp->thread()});
        return defaultButton;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        QString f = files.empty() ? QString() : files.front();
        if (!files.empty())
            files.pop_front();
        return f;
    }
    // Every save dialog is cancelled.
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    int showModal(QDialog& dialog) override
    {
        modals.push_back(dialog.windowTitle());
        // Reports Accepted without entering the dialog's own event loop, so a test never blocks on
        // it.
        return QDialog::Accepted;
    }
};

// The mouse events the icon is handed, in their order.
struct IconEvents final : QObject {
    // Within the double-click interval, Qt turns the second press into MouseButtonDblClick, and
    // the third press starts a new series.
    static inline const std::vector<QEvent::Type> kQuickSeries = {
        QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
        QEvent::MouseButtonRelease, QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
    // Beyond the interval, every press stays a plain press.
    static inline const std::vector<QEvent::Type> kSlowSeries = {
        QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
        QEvent::MouseButtonRelease, QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
    std::vector<QEvent::Type> types;

    explicit IconEvents(QObject* icon) { icon->installEventFilter(this); }
    // Records only mouse presses, releases and double clicks, in arrival order.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
            e->type() == QEvent::MouseButtonDblClick)
            types.push_back(e->type());
        // Returning false passes each event on to the icon, so recording never changes what the
        // dialog does.
        return false;
    }
};

// Each test starts with a shown dialog wired to the fixture's files and clock, plus a prompter
// that answers for the user.
struct FlasherDlgTest : DspRunFixture {
    ScriptPrompter prompter;
    std::unique_ptr<CFlasherDlg> dlg;

    void SetUp() override
    {
        DspRunFixture::SetUp();
        openDialog();
    }
    void openDialog()
    {
        dlg = std::make_unique<CFlasherDlg>();
        dlg->setConstantsPath(ZEPHIN_CONSTANTS_FILE);
        dlg->setLogPath(QString::fromStdString(logPath.string()));
        // The dialog runs on the fixture's clock rather than real time; the separate-process test
        // swaps in a steady clock.
        dlg->setClock(clock);
        dlg->show();
    }
    void TearDown() override
    {
        if (dlg) {
            // Waits up to 60 s for any run still going before the dialog is destroyed.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->running(); }, 60000));
        }
        dlg.reset();
        // Restores the program folder, serial device folder and COM device list that some tests
        // change, so later tests see defaults.
        SetProgramFolder({});
        SetSerialDeviceFolder({});
        ClearComDevices();
    }

    // Runs as the user does: a click on the button, then the dialog's outcome box.
    std::string clickAndWait(const char* name)
    {
        // Counting messages before the click keeps an older message from being taken as this run's
        // outcome; no new message gives "(no outcome)".
        const std::size_t shown = prompter.messages.size();
        QTest::mouseClick(button(name), Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return !dlg->running(); }, 60000) || prompter.messages.size() <= shown)
            return "(no outcome)";
        return prompter.messages.back().text.toStdString();
    }
    // Moves through the port box's list with the arrow keys to the given entry.
    void pickPort(int index)
    {
        // Changes the port with key presses so the combo box handles them as it would a user's;
        // each press moves one entry, e.g. from 0 to 2 takes two Down presses.
        auto* port = child<QComboBox>("cbxPort");
        port->setFocus();
        while (port->currentIndex() < index)
            QTest::keyClick(port, Qt::Key_Down);
        while (port->currentIndex() > index)
            QTest::keyClick(port, Qt::Key_Up);
    }

    template <class T>
    T* child(const char* name)
    {
        // EXPECT rather than ASSERT: a missing widget fails the test but still returns nullptr to
        // the caller.
        T* w = dlg->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* button(const char* name) { return child<QPushButton>(name); }

    void choose(const std::filesystem::path& p)
    {
        // The answer is queued before the click because the browse handler asks for the file while
        // handling it.
        prompter.files.push_back(QString::fromStdString(p.string()));
        button("btnBrowse")->click();
    }

    // ASSERT in a void helper only leaves the helper; the calling test goes on after a timeout.
    void waitForRun() { ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg->running(); }, 60000)); }
};

} // namespace

TEST_F(FlasherDlgTest, OpensWithFlashDisabledAndVerifyHidden)
{
    EXPECT_EQ(dlg->windowTitle(), "Marvek Torv DSP Firmware Update Tool   v3.00(Customer Version)");
    EXPECT_FALSE(button("btnFlash")->isEnabled());
    EXPECT_FALSE(button("btnVerify")->isEnabled());
    EXPECT_TRUE(button("btnVerify")->isHidden());
    auto* port = child<QComboBox>("cbxPort");
    // Eight entries, COM1 through COM8, with the first selected.
    ASSERT_EQ(port->count(), 8);
    EXPECT_EQ(port->currentText(), "COM1");
    EXPECT_EQ(port->itemText(7), "COM8");
    EXPECT_EQ(child<QProgressBar>("pbFlash")->maximum(), 2);
    EXPECT_EQ(child<QProgressBar>("pbVerify")->value(), 0);
}

// The caption names the edition: shown, the dialog is wide enough for the window manager to show it
// whole, and still fits a screen of 1280 pixels.
TEST_F(FlasherDlgTest, ShowsItsWholeTitle)
{
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    // The width must cover what Window_Title_Width reports for the caption, while the framed
    // window stays within 1280 pixels.
    EXPECT_GE(dlg->width(), Window_Title_Width(dlg.get()));
    EXPECT_LE(dlg->frameGeometry().width(), 1280);
}

TEST_F(FlasherDlgTest, BrowseChecksTheImageAtOnce)
{
    choose(imagePath);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(button("btnFlash")->isEnabled());
    EXPECT_TRUE(button("btnVerify")->isEnabled());
    // The checksum shows as uppercase hex, e.g. a sum of 0x1a2b shows as "1A2B".
    EXPECT_EQ(child<QLineEdit>("edChecksum")->text(), QString::number(sumOf(words), 16).toUpper());
    EXPECT_EQ(child<QLineEdit>("edPath")->text().toStdString(), imagePath.string());

    // Cancelling keeps the image and its checksum.
    prompter.files.push_back(QString());
    // An empty answer is a cancel, so the loaded image, its stored checksum and the enabled
    // buttons all stay.
    button("btnBrowse")->click();
    EXPECT_TRUE(button("btnFlash")->isEnabled());
    EXPECT_EQ(dlg->storedChecksum(), sumOf(words));
    EXPECT_FALSE(child<QLineEdit>("edChecksum")->text().isEmpty());

    // One bad record: refused, both boxes emptied.
    std::string text = DspImageMaker().text(words);
    // Overwrites the character two places after the first '#' found at or past offset 100,
    // spoiling a single record.
    text[text.find('#', 100) + 2] = 'x';
    DspImageMaker::write(dir.path / "bad.dsp", text);
    choose(dir.path / "bad.dsp");
    // Exactly one message: the earlier browses of the good image showed none.
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_EQ(prompter.messages[0].text, "Uncorrect flash file format");
    EXPECT_EQ(prompter.messages[0].title, "Zephin");
    EXPECT_FALSE(button("btnFlash")->isEnabled());
    EXPECT_TRUE(child<QLineEdit>("edChecksum")->text().isEmpty());
    EXPECT_TRUE(child<QLineEdit>("edPath")->text().isEmpty());

    // A file that cannot be read: the box names it and says why, as every reader does.
    const QString folder = QString::fromStdString(dir.path.string());
    // Each case builds its file (or leaves it missing) and gives the reason expected after the
    // path in the message.
    const struct {
        const char* name;
        std::function<bool(const QString&)> make;
        const char* why;
    } unreadable[] = {
        {"missing.dsp", [](const QString&) { return true; }, "No such file or directory"},
        {"fifo.dsp", [](const QString& p) { return hostile::makeFifo(p); }, "the file is not a regular file"},
        {"zero.dsp", [](const QString& p) { return QFile::link("/dev/zero", p); }, "the file is not a regular file"},
        {"large.dsp", [](const QString& p) { return hostile::makeSparse(p, CFlashImageFile::kMaxFileSize + 1); },
         "the file is too large"},
    };
    for (const auto& c : unreadable) {
        SCOPED_TRACE(c.name);
        const QString file = folder + "/" + c.name;
        ASSERT_TRUE(c.make(file));
        // Loading a good image first proves that a failed read disables a Flash button that was
        // enabled.
        choose(imagePath);
        EXPECT_TRUE(button("btnFlash")->isEnabled());
        choose(file.toStdString());
        // The message is a fixed first line, then the full path, a colon and the reason.
        EXPECT_EQ(prompter.messages.back().text, "File not found !!\n" + file + ": " + c.why);
        EXPECT_FALSE(button("btnFlash")->isEnabled());
        EXPECT_TRUE(child<QLineEdit>("edPath")->text().isEmpty());
    }
}

// Two clicks on the icon leave Verify hidden; the third shows it.
TEST_F(FlasherDlgTest, TheThirdIconClickShowsVerify)
{
    auto* icon = child<QLabel>("lbIcon");
    QTest::mouseClick(icon, Qt::LeftButton);
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_TRUE(button("btnVerify")->isHidden());
    QTest::mouseClick(icon, Qt::LeftButton);
    EXPECT_FALSE(button("btnVerify")->isHidden());
}

// Clicks at the user's pace go in where the platform's own events do, so that Qt itself turns the
// second press of a quick series into a double click. The icon keeps what it was handed.
TEST_F(FlasherDlgTest, TheThirdIconClickShowsVerifyAtAnyPace)
{
    // Whether a gap counts as quick is decided below from the platform's double-click interval,
    // not assumed here.
    for (int gapMs : {80, 100, 150, 1200}) {
        SCOPED_TRACE(gapMs);
        // A fresh dialog per gap replaces the previous one, so each series starts with Verify
        // hidden.
        openDialog();
        auto* icon = child<QLabel>("lbIcon");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        IconEvents seen(icon);
        QWindow* window = dlg->windowHandle();
        // qt_handleMouseEvent takes window coordinates, so the icon's center is mapped out to
        // global and back into the window.
        const QPointF at = window->mapFromGlobal(icon->mapToGlobal(icon->rect().center().toPointF()));
        // Starting 10 s past QTest's last timestamp keeps this series from joining an earlier
        // click into a double click.
        int stamp = QTest::lastMouseTimestamp + 10000;
        const auto click = [&] {
            // Press and release 20 ms apart; stamp then moves by gapMs, so presses are gapMs
            // apart, and processEvents delivers both before the next click.
            qt_handleMouseEvent(window, at, window->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                                QEvent::MouseButtonPress, {}, stamp);
            qt_handleMouseEvent(window, at, window->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                                QEvent::MouseButtonRelease, {}, stamp + 20);
            QCoreApplication::processEvents();
            stamp += gapMs;
        };
        click();
        click();
        EXPECT_TRUE(button("btnVerify")->isHidden());
        click();
        EXPECT_FALSE(button("btnVerify")->isHidden());
        // Later clicks of this program's tests start a series of their own.
        QTest::lastMouseTimestamp = stamp + 10000;
        // E.g. with a 400 ms interval, 80, 100 and 150 are quick and 1200 is slow.
        const bool quick = gapMs < QGuiApplication::styleHints()->mouseDoubleClickInterval();
        EXPECT_EQ(seen.types, quick ? IconEvents::kQuickSeries : IconEvents::kSlowSeries);
    }
}

TEST_F(FlasherDlgTest, ARunHoldsTheDialogAndReportsItsOutcome)
{
    // Makes the loader fail the action of the first data block, so the run ends with an error
    // partway through.
    sim::DspLoaderFaults f;
    f.blockKind = sim::DspBlock::Data;
    f.blockOccurrence = 0;
    f.blockFault = sim::BlockFault::ActionFail;
    peer.setFaults(f);
    choose(imagePath);
    // A device path typed straight into the box is used as it stands, as deviceOf shows later.
    child<QComboBox>("cbxPort")->setEditText(QString::fromStdString(peer.devicePath()));
    button("btnFlash")->click();
    // The run has started by the time click() returns, with Exit, Browse and Flash disabled until
    // it ends.
    ASSERT_TRUE(dlg->running());
    EXPECT_FALSE(button("btnExit")->isEnabled());
    EXPECT_FALSE(button("btnBrowse")->isEnabled());
    EXPECT_FALSE(button("btnFlash")->isEnabled());
    // The run's end reaches the dialog through its event loop, which has not run yet: the run is
    // still on for the dialog, whatever the worker has done meanwhile.
    dlg->close();
    // Escape, like close(), leaves the dialog open while the run is on.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    dlg->OnFlash();  // a second start does nothing
    EXPECT_TRUE(dlg->running());

    waitForRun();
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_EQ(prompter.messages.size(), 1u);
    // The failure surfaces as error 19, shown with a warning icon and written to the log as "STOP
    // (19)".
    EXPECT_EQ(prompter.messages[0].text,
              "DSP Flash Error(19)\nFlash is NOT complete!\nYou can not operate this drive before complete flash");
    EXPECT_EQ(prompter.messages[0].icon, Prompter::Icon::Warning);
    // The outcome box comes from the GUI thread even though the run did not.
    EXPECT_TRUE(prompter.messages[0].onGuiThread);
    EXPECT_TRUE(button("btnExit")->isEnabled());
    EXPECT_TRUE(button("btnFlash")->isEnabled());
    EXPECT_EQ(child<QProgressBar>("pbFlash")->maximum(), 38768);
    EXPECT_EQ(child<QProgressBar>("pbFlash")->value(), 4000);
    EXPECT_NE(readFile(logPath).find("STOP (19)\n"), std::string::npos);

    // Once the run is over, EXIT closes.
    button("btnExit")->click();
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(FlasherDlgTest, ACompleteFlashLeavesBothBarsFull)
{
    choose(imagePath);
    child<QComboBox>("cbxPort")->setEditText(QString::fromStdString(peer.devicePath()));
    button("btnFlash")->click();
    waitForRun();
    ASSERT_EQ(prompter.messages.size(), 1u);
    // The loader's flash must then match the image word for word.
    EXPECT_EQ(prompter.messages[0].text, "Flash is complete !");
    EXPECT_EQ(peer.flash(), words);
    for (const char* name : {"pbFlash", "pbVerify"}) {
        auto* bar = child<QProgressBar>(name);
        // Above the maximum of 2 the dialog opens with, so both bars were sized by the run before
        // being filled.
        EXPECT_GT(bar->maximum(), 2) << name;
        EXPECT_EQ(bar->value(), bar->maximum()) << name;
    }
}

TEST_F(FlasherDlgTest, AChangedImageIsAskedAboutOnTheWindowsThread)
{
    sim::DspLoaderFaults f;
    f.silentLinkCheck = true;  // end the run early; the image check comes first
    peer.setFaults(f);
    choose(imagePath);
    auto changed = DspImageMaker::pattern(99);
    // The file is rewritten after Browse read it, so only the run's own check can notice the
    // change.
    DspImageMaker::write(imagePath, DspImageMaker().text(changed));
    child<QComboBox>("cbxPort")->setEditText(QString::fromStdString(peer.devicePath()));
    button("btnFlash")->click();
    waitForRun();
    // Two messages: the changed-image note first, then the initiation error from the silent link
    // check.
    ASSERT_EQ(prompter.messages.size(), 2u);
    const QString sum = QString::number(sumOf(changed), 16).toUpper();
    EXPECT_EQ(prompter.messages[0].text, "The flash file has been changed\nNew checksum is " + sum);
    EXPECT_TRUE(prompter.messages[0].onGuiThread);
    EXPECT_EQ(child<QLineEdit>("edChecksum")->text(), sum);
    // The new sum replaces the stored one as well as the shown one.
    EXPECT_EQ(dlg->storedChecksum(), sumOf(changed));
    EXPECT_TRUE(prompter.messages[1].text.startsWith("DSP Initiation Error(5)\n"));
}

// A missing constants file stops the start itself: no run, a message naming the file, no bytes to
// the peer, Flash still enabled.
TEST_F(FlasherDlgTest, NoRunWithoutTheConstantsFile)
{
    choose(imagePath);
    dlg->setConstantsPath(QString::fromStdString((dir.path / "none.ini").string()));
    child<QComboBox>("cbxPort")->setEditText(QString::fromStdString(peer.devicePath()));
    button("btnFlash")->click();
    EXPECT_FALSE(dlg->running());
    ASSERT_EQ(prompter.messages.size(), 1u);
    EXPECT_TRUE(prompter.messages[0].text.contains("none.ini"));
    EXPECT_TRUE(peer.received().empty());
    EXPECT_TRUE(button("btnFlash")->isEnabled());
}

TEST_F(FlasherDlgTest, AboutAndPortNames)
{
    // About goes through showModal, which records its title.
    dlg->OnAbout();
    ASSERT_EQ(prompter.modals.size(), 1u);
    EXPECT_EQ(prompter.modals[0], "About Zephin");
    EXPECT_EQ(CFlasherDlg::deviceOf("/dev/pts/7"), "/dev/pts/7");
    // Device paths pass through deviceOf unchanged, while a lowercase COM name maps to its
    // ComDevice path.
    EXPECT_EQ(CFlasherDlg::deviceOf("com1"), ComDevice(1).toStdString());
}

TEST_F(FlasherDlgTest, ASecondStartRaisesTheFirst)
{
    // The server name is derived from a window class and the dialog's caption.
    EXPECT_EQ(CFlasherApp::serverName(),
              instanceServerName("#32770", "Marvek Torv DSP Firmware Update Tool   v3.00(Customer Version)"));
    const QString name = QString("zephin-test-%1").arg(::getpid());
    CFlasherApp first(name);
    // The first claim returns -1 and keeps serving the name.
    ASSERT_EQ(first.claim(), -1);
    first.dialog().hide();

    // The second copy starts elsewhere (here: another thread) while the first serves its events,
    // and ends quietly: status 0, no box.
    CFlasherApp second(name);
    // -2 marks a claim that has not returned; qWaitFor pumps this thread's events so the first app
    // can answer the second.
    std::atomic<int> claimed{-2};
    std::thread start([&] { claimed = second.claim(); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return claimed.load() >= -1; }, 10000));
    start.join();
    // The second copy gets 0, shows no box, and the first app's hidden dialog is shown again.
    EXPECT_EQ(claimed.load(), 0);
    EXPECT_TRUE(prompter.messages.empty());
    EXPECT_TRUE(first.dialog().isVisible());
}

TEST_F(FlasherDlgTest, AfterAFlashTheLoaderAnswersAVerifyOfTheSameAndOfAnotherImage)
{
    choose(imagePath);
    child<QComboBox>("cbxPort")->setEditText(QString::fromStdString(peer.devicePath()));
    EXPECT_EQ(clickAndWait("btnFlash"), "Flash is complete !");

    // No power cycle in between: the loader waits for the next run, with what was written.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(child<QLabel>("lbIcon"), Qt::LeftButton);
    ASSERT_FALSE(button("btnVerify")->isHidden());
    EXPECT_EQ(clickAndWait("btnVerify"), "DSP Flash ROM is the Same with Flash File");

    const auto other = DspImageMaker::pattern(42);
    DspImageMaker::write(dir.path / "other.dsp", DspImageMaker().text(other));
    choose(dir.path / "other.dsp");
    EXPECT_EQ(clickAndWait("btnVerify"), "DSP Flash ROM is Different from the Flash File ");
    // Verifying a different image leaves the loader's flash untouched.
    EXPECT_EQ(peer.flash(), words);
    EXPECT_TRUE(peer.protocolErrors().empty()) << peer.protocolErrors().front();
}

// The sample image the demo puts beside the programs flashes into the simulated boot loader, as the
// README tells a newcomer to try.
TEST_F(FlasherDlgTest, TheDemoImageFlashesIntoTheSimulatedLoader)
{
    choose(std::filesystem::path(TORVEL_BIN_DIR) / "demo_firmware.dsp");
    // If Browse refused the image, the failure prints its last message.
    ASSERT_TRUE(button("btnFlash")->isEnabled()) << (prompter.messages.empty() ? "" : prompter.messages.back().text.toStdString());
    child<QComboBox>("cbxPort")->setEditText(QString::fromStdString(peer.devicePath()));
    EXPECT_EQ(clickAndWait("btnFlash"), "Flash is complete !");
    EXPECT_TRUE(peer.protocolErrors().empty()) << peer.protocolErrors().front();
}

TEST_F(FlasherDlgTest, PortNamesAreTheMainProgramsAndAPortWithoutDeviceOpensNothing)
{
    // Zephin started from the main program's folder, on a machine without serial devices of its
    // own: COM2 is what the [Ports] section names, COM3 is nothing.
    TempDir folder;
    // A [Ports] section with CRLF line ends maps Com2 to the simulated device; no other port is
    // named.
    std::ofstream(folder.path / "TorvB_SW.ini") << "[Ports]\r\nCom2=" << peer.devicePath() << "\r\n\r\n";
    // An empty serial device folder leaves every other COM name without a device.
    TempDir devices;
    SetProgramFolder(QString::fromStdString(folder.path.string()));
    SetSerialDeviceFolder(QString::fromStdString(devices.path.string()));
    // Recreated after both folders are set, so the new dialog builds its ports from them.
    dlg.reset();
    openDialog();
    sim::DspLoaderFaults f;
    f.silentLinkCheck = true;  // the run ends early, once it has shown whom it reached
    peer.setFaults(f);
    choose(imagePath);

    pickPort(2);
    ASSERT_EQ(child<QComboBox>("cbxPort")->currentText(), "COM3");
    // COM3 has no device, so the open fails and nothing reaches the peer.
    EXPECT_EQ(clickAndWait("btnFlash"), "COM Port Open Error \nPlease close program using COM port");
    EXPECT_TRUE(peer.received().empty());

    pickPort(1);
    ASSERT_EQ(child<QComboBox>("cbxPort")->currentText(), "COM2");
    EXPECT_EQ(clickAndWait("btnFlash"), "DSP Initiation Error(5)\nPlease power drive OFF & ON\nDo flash again");
    // At least one wake probe shows the run reached the peer through COM2 before the silent link
    // check ended it.
    EXPECT_GE(peer.wakeProbes(), 1);
}

namespace {

// dsp_loader_sim as a user starts it beside the programs; it prints its device, then serves.
struct LoaderProgram {
    QProcess process;
    QString device;

    // Waits up to 10 s for the process, then until a whole line arrives or a 10 s read wait fails;
    // that first line is the device path, and an empty one counts as failure.
    bool start(const std::filesystem::path& flashFile)
    {
        process.start(DSP_LOADER_SIM, {"--flash", QString::fromStdString(flashFile.string())});
        if (!process.waitForStarted(10000))
            return false;
        // The empty body is intended: canReadLine is tested first, and waitForReadyRead only runs
        // while no full line is buffered.
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        device = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !device.isEmpty();
    }
    // Switches the simulated drive off: the program ends on SIGTERM.
    int stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(10000);
        // A crash or kill gives -1; otherwise the exit code, which the tests expect to be 0 after
        // SIGTERM.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

} // namespace

TEST_F(FlasherDlgTest, TheSimulatedLoaderKeepsItsFlashInAFileAcrossARestart)
{
    const auto flashFile = dir.path / "dsp_flash.bin";
    dlg->setClock(steadyClock());  // the other side is a program of its own, on real time
    choose(imagePath);
    // Verify is revealed before the first run so it can be clicked against the second process.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(child<QLabel>("lbIcon"), Qt::LeftButton);

    LoaderProgram first;
    ASSERT_TRUE(first.start(flashFile));
    child<QComboBox>("cbxPort")->setEditText(first.device);
    EXPECT_EQ(clickAndWait("btnFlash"), "Flash is complete !");
    EXPECT_EQ(first.stop(), 0);
    std::vector<std::uint16_t> kept;
    std::string error;
    // After the first process has ended, the file alone must hold the flashed words.
    ASSERT_TRUE(sim::loadFlashFile(flashFile.string(), kept, error)) << error;
    EXPECT_EQ(kept, words);

    LoaderProgram second;
    // The second process starts from the same file, so a Verify of the same image must find it
    // equal.
    ASSERT_TRUE(second.start(flashFile));
    child<QComboBox>("cbxPort")->setEditText(second.device);
    EXPECT_EQ(clickAndWait("btnVerify"), "DSP Flash ROM is the Same with Flash File");
    EXPECT_EQ(second.stop(), 0);
}

// Each unusable path (fifo, /dev/zero, 100 bytes, one byte over kFlashFileSize, a directory) must
// end with status 1, no device on stdout, and stderr naming the path.
TEST(DspLoaderProgram, RefusesAFlashFileItCannotHold)
{
    TempDir dir;
    const auto fifo = dir.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto shortFile = dir.path / "short.bin";
    std::ofstream(shortFile) << std::string(100, 'x');
    const auto longFile = dir.path / "long.bin";
    std::ofstream(longFile) << std::string(sim::kFlashFileSize + 1, 'x');
    for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero"), shortFile, longFile,
                                              dir.path}) {
        QProcess p;
        p.start(DSP_LOADER_SIM, {"--flash", QString::fromStdString(path.string())});
        ASSERT_TRUE(p.waitForFinished(10000)) << path;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << path;
        EXPECT_EQ(p.exitCode(), 1) << path;
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty()) << path;  // no device offered
        EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).startsWith(
            "dsp_loader_sim: " + QString::fromStdString(path.string()) + ": "))
            << path;
    }
}
