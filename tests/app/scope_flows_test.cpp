// The scope as the user drives it from the main window against the simulated drive's stream: Run
// and Stop pressed, the picture and readouts the run leaves, files saved and opened through the
// scope's buttons and the main window's Ctrl+O, and a stop lost on the line during an outage.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTableWidget>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "channel_catalogue.h"
#include "diag_log.h"
#include "drive_releases.h"
#include "event_loop_gaps.h"
#include "file_obj.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "office_reader.h"
#include "para_wizard_form.h"
#include "port_lock.h"
#include "program_fixture.h"
#include "queue_short.h"
#include "scope_form.h"
#include "scope_globals.h"
#include "scope_plot.h"
#include "setting_form.h"
#include "sys_inf_form.h"
#include "torvel_comm.h"
#include "text_services.h"

namespace {

using torvel::sim::ScopeSignal;

constexpr int kLegendTop = 437;
const QRgb kYellow = qRgb(255, 255, 0);
const QRgb kWhite = qRgb(255, 255, 255);

struct ScopeFlows : ProgramFixture {
    TScope_F* scope = nullptr;

    void openScope()
    {
        scope = open<TScope_F>("muScope", ChildKind::Scope);
        ASSERT_NE(scope, nullptr);
    }
    static void click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
    bool idle() const { return scope->state() == TScope_F::RunState::Idle; }
    // Run pressed; a start that waits out the pause after the last stop is let through at once.
    void pressRun()
    {
        click(scope->bbRun);
        if (scope->state() == TScope_F::RunState::Waiting)
            scope->FinishDeferredStart();
    }
    // Run, at least `frames` frames streamed, Stop, and the run's end handled.
    void runFor(int frames)
    {
        pressRun();
        ASSERT_EQ(scope->state(), TScope_F::RunState::Running) << shownTexts();
        ASSERT_TRUE(SpinUntil([&] { return DSP_CH1.Count() >= 33 * frames; }));
        click(scope->bbRun);
        ASSERT_TRUE(SpinUntil([&] { return idle(); }));
    }
    QString valueText(int ch, std::int16_t raw) const
    {
        const ScopeChannel& c = ScopeCh[std::size_t(ch)];
        return QString::asprintf(c.sChFormat.toLatin1().constData(), raw * c.dChScale);
    }
    void pointAt(QPoint at) { QTest::mouseMove(scope->plot(), at); }
    // The x range [first, last] of the picture's pixels of one colour in the legend's band.
    static std::pair<int, int> legendColumns(const QImage& img, QRgb colour, int top)
    {
        int first = img.width(), last = -1;
        for (int y = top; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) == colour)
                    first = std::min(first, x), last = std::max(last, x);
        return {first, last};
    }
    void saveAs(const QString& path, const QString& chosenFilter = {})
    {
        prompts.fileNames.push_back(path);
        prompts.chosenFilters.push_back(chosenFilter);
        click(scope->tbSave);
    }
    // A channel's list opened (with Shift held while it opens, for the extended list) and a row
    // picked in it with the keyboard.
    void chooseChannel(int ch, int row, bool shift)
    {
        QComboBox* box = scope->channelList(ch);
        if (shift)
            QTest::keyPress(box, Qt::Key_Shift, Qt::ShiftModifier);
        box->showPopup();
        if (shift)
            QTest::keyRelease(box, Qt::Key_Shift, Qt::NoModifier);
        QAbstractItemView* view = box->view();
        ASSERT_LT(row, box->count());
        view->setCurrentIndex(box->model()->index(row, 0));
        QTest::keyClick(view, Qt::Key_Return);
        ASSERT_EQ(box->currentIndex(), row);
    }
    // The language chosen from the main window's Language menu, the scope then picked again.
    void switchLanguage(const char* action)
    {
        main->actions[action]->trigger();
        pick(scope);
        SpinFor(50);
    }
    // The box that tells a save went well, in the language shown.
    static QString savedOk(const QString& file)
    {
        return GetFormMsg(QStringLiteral("Scope_F"), 7, QStringLiteral("Scope Data File Save OK !")) + '\n' + file;
    }
    // A file of the older layout (code 0x6527, version 2): two channels of two samples each.
    QString olderFile(const QString& name)
    {
        QByteArray b;
        auto put = [&b](auto v) {
            char raw[sizeof v];
            qToLittleEndian(v, raw);
            b.append(raw, sizeof v);
        };
        put(std::uint16_t(0x6527)), put(std::uint16_t(2)), put(std::uint32_t(3));
        b.append("old");
        put(std::uint32_t(2));
        b.append(QByteArray("Old one").leftJustified(30, '\0')).append(QByteArray("Old two").leftJustified(30, '\0'));
        for (double scale : {2.0, 3.0}) {
            std::uint64_t bits;
            std::memcpy(&bits, &scale, 8);
            put(bits);
        }
        for (const char* format : {"%10.2f", "%10.1f"})
            put(std::uint32_t(6)), b.append(format);
        put(std::uint32_t(2));
        for (std::int16_t v : {11, 12, 21, 22})
            put(v);
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        return f.fileName();
    }
    // The text of the printed page, the printer being a PDF file.
    QString printedText()
    {
        const QString pdf = path(QStringLiteral("scope.pdf"));
        scope->choosePrinter = [pdf](QPrinter& printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        };
        click(scope->tbPrinter);
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.waitForFinished(30000));
        return QString::fromUtf8(text.readAllStandardOutput());
    }
};

// The picture a run stops on is drawn from the stored samples: pressing All afterwards draws the
// very same picture, and the channel readouts end on the last stored sample.
TEST_F(ScopeFlows, StoppedPictureIsTheStoredSamples)
{
    drive.scope().setSignal(0, ScopeSignal::Counter);
    drive.scope().setSignal(1, ScopeSignal::Ramp);
    openScope();
    for (const int blocks : {1, 6}) {
        SCOPED_TRACE(blocks);
        if (ScopeBlocks() != blocks) {
            // The buffer button: the window closes and the main window opens it again, longer.
            const QPointer<TScope_F> before = scope;
            click(scope->tbSecBuff);
            ASSERT_TRUE(SpinUntil([&] {
                return before.isNull() && main->child(ChildKind::Scope) && ScopeBlocks() == blocks;
            }));
            scope = dynamic_cast<TScope_F*>(main->child(ChildKind::Scope));
            SpinFor(50);
        }
        runFor(75);
        EXPECT_EQ(scope->stData1->text(), valueText(0, DSP_CH1.GetFromNewest(0)));
        EXPECT_EQ(scope->stData2->text(), valueText(1, DSP_CH2.GetFromNewest(0)));
        const QImage stopped = scope->plot()->canvas().copy();
        click(scope->tbShowALL);
        EXPECT_TRUE(scope->plot()->canvas() == stopped) << "the picture changes at All";
    }
}

// The channel values belong to one recording: a start refused by the port, Clear and another
// file each empty them, as they do the other readouts.
TEST_F(ScopeFlows, ChannelValuesAreEmptiedWithTheRecording)
{
    openScope();
    runFor(10);
    const QString file = path("kept.scp");
    saveAs(file);
    ASSERT_TRUE(QFileInfo::exists(file)) << shownTexts();
    auto valuesEmpty = [&] { return scope->stData1->text().isEmpty() && scope->stData2->text().isEmpty(); };

    ASSERT_FALSE(valuesEmpty());
    bOnLine = false;  // the drive was set off-line: the port lock refuses the run
    pressRun();
    EXPECT_EQ(prompts.lastText(), "It's Off-Line now! Please Set it On-Line!");
    EXPECT_TRUE(idle());
    EXPECT_TRUE(valuesEmpty()) << "after a refused Run";
    bOnLine = true;

    pointAt(QPoint(500, 200));
    ASSERT_FALSE(valuesEmpty());
    prompts.fileNames.push_back(file);
    click(scope->tbOpen);
    ASSERT_TRUE(scope->windowTitle().endsWith(file)) << shownTexts();
    EXPECT_TRUE(valuesEmpty()) << "after opening a file";

    pointAt(QPoint(400, 150));
    ASSERT_FALSE(valuesEmpty());
    click(scope->tbClear);
    EXPECT_EQ(DSP_CH1.Count(), 0);
    EXPECT_TRUE(valuesEmpty()) << "after Clear";
}

// The chosen file type gives a name typed without an extension its extension.
TEST_F(ScopeFlows, SaveTakesTheExtensionOfTheChosenFileType)
{
    openScope();
    runFor(5);
    struct Case {
        const char* name;
        const char* filter;  // the entry chosen in the dialog
        const char* written;
        const char* absent;
    } cases[] = {
        {"book", "Excel File [*.xls] (*.xls *.xlsx)", "book.xlsx", "book.scp"},
        {"trace", "Scope File [ *.scp ] (*.scp)", "trace.scp", "trace.xlsx"},
        {"other", "ALL [*.*]  (*)", "other.scp", "other.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        saveAs(path(c.name), c.filter);
        EXPECT_EQ(prompts.lastText(), "Scope Data File Save OK !\n" + path(c.written));
        EXPECT_FALSE(QFileInfo::exists(path(c.absent)));
        QFile f(path(c.written));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.read(2);
        EXPECT_EQ(head == "PK", QByteArray(c.written).endsWith(".xlsx")) << head.toHex().toStdString();
    }
    // The workbook entry lists the workbooks the program writes.
    const QStringList entries = prompts.lastFilter.split(QStringLiteral(";;"));
    const auto excel = std::find_if(entries.begin(), entries.end(), [](const QString& e) { return e.startsWith("Excel File"); });
    ASSERT_NE(excel, entries.end());
    EXPECT_TRUE(excel->contains("*.xlsx")) << excel->toStdString();
}

// The raw-samples export's dialog is titled with its menu entry's text, not a number.
TEST_F(ScopeFlows, TextExportDialogIsTitledByItsMenuEntry)
{
    openScope();
    runFor(2);
    scope->mpDataTxt->trigger();  // cancelled: no name scripted
    ASSERT_FALSE(prompts.fileDialogTitles.empty());
    EXPECT_EQ(prompts.fileDialogTitles.back(), "Save Data as Text");
}

// An assigned address with its value makes channel 1's legend long: channel 2's follows it instead
// of writing over it, in both picture modes.
TEST_F(ScopeFlows, AssignedAddressLegendIsNotOverwritten)
{
    openScope();
    scope->OpenChannelList(0, true);  // the list opened with Shift held
    scope->askText = [](const QString&, const QString&, const QString&) { return QStringLiteral("$8001"); };
    scope->ChooseChannelRow(0, 0);
    runFor(3);
    ASSERT_EQ(scope->legendText(0), "CH 1 : Assign Address ... Value=-32767");
    const QImage& canvas = scope->plot()->canvas();
    const auto [yellowFrom, yellowTo] = legendColumns(canvas, kYellow, kLegendTop);
    const auto [whiteFrom, whiteTo] = legendColumns(canvas, kWhite, kLegendTop);
    ASSERT_LT(yellowFrom, yellowTo);
    ASSERT_LT(whiteFrom, whiteTo);
    EXPECT_LT(yellowTo, whiteFrom);
    EXPECT_LT(whiteTo, canvas.width() - 1) << "channel 2's legend runs off the picture";

    // Stretched over its panel ("Scope Shaking"), the picture shows the same legend.
    const int mode = nScopeShakingMode.load();
    if (mode == 1)
        scope->muScpShaking->trigger();
    scope->parentWidget()->resize(1250, 800);
    SpinFor(50);
    ASSERT_TRUE(scope->plot()->stretched());
    const QImage shown = scope->plot()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int top = kLegendTop * shown.height() / ScopePlot::kHeight + 2;
    const auto [sYellowFrom, sYellowTo] = legendColumns(shown, kYellow, top);
    const auto [sWhiteFrom, sWhiteTo] = legendColumns(shown, kWhite, top);
    ASSERT_LT(sYellowFrom, sYellowTo);
    EXPECT_LT(sYellowTo, sWhiteFrom);
    if (nScopeShakingMode != mode)
        scope->muScpShaking->trigger();
}

// A file of no samples (saved after Clear) opens on the plot with its axes and legend.
TEST_F(ScopeFlows, EmptyRecordingOpensWithAxesAndLegend)
{
    openScope();
    runFor(3);
    click(scope->tbClear);
    ASSERT_EQ(DSP_CH1.Count(), 0);
    const QString file = path("empty.scp");
    saveAs(file);
    ASSERT_EQ(prompts.lastText(), "Scope Data File Save OK !\n" + file);
    prompts.fileNames.push_back(file);
    click(scope->tbOpen);
    ASSERT_TRUE(scope->windowTitle().endsWith(file)) << shownTexts();
    const QImage& canvas = scope->plot()->canvas();
    int axisText = 0;
    for (int y = kPlotBottom; y < kLegendTop; ++y)
        for (int x = 0; x < canvas.width(); ++x)
            axisText += canvas.pixelColor(x, y).green() > 200 && canvas.pixelColor(x, y).red() < 200;
    EXPECT_GT(axisText, 50) << "no time axis";
    EXPECT_EQ(sXAxisText.first(), "0.00050");  // the oldest position of the whole buffer
    EXPECT_EQ(sXAxisText.last(), "20.00000");
    const auto [legendFrom, legendTo] = legendColumns(canvas, kYellow, kLegendTop);
    EXPECT_LT(legendFrom, legendTo) << "no legend";
    EXPECT_EQ(canvas.pixel(500, 200), qRgb(0, 0, 128));  // the plot, empty
}

// An older file names no catalogue entries: the save names the channels chosen for it. A channel of
// the extended list chosen before a language switch stays shown, at the end of the refilled list;
// picked there, it is that channel the file names and the next run streams, not the extended
// list's entry of the same row number.
TEST_F(ScopeFlows, OlderFileSavedNamesTheChannelShownAfterALanguageSwitch)
{
    openScope();
    chooseChannel(0, 40, true);
    ASSERT_EQ(scope->cbxCh1->currentText(), "#j_div_j0_instant");
    switchLanguage("muLagBig5");
    ASSERT_EQ(scope->cbxCh1->currentText(), "#j_div_j0_instant");
    const int shownAt = scope->cbxCh1->currentIndex();

    prompts.fileNames.push_back(olderFile(QStringLiteral("older.scp")));
    click(scope->tbOpen);
    ASSERT_EQ(scope->nFileCode, 0x6527) << shownTexts();
    ASSERT_EQ(scope->cbxCh1->currentIndex(), -1);
    chooseChannel(0, shownAt, false);
    chooseChannel(1, 4, false);
    ASSERT_EQ(scope->cbxCh1->currentText(), "#j_div_j0_instant");

    const QString saved = path("upgraded.scp");
    saveAs(saved);
    ASSERT_EQ(prompts.lastText(), savedOk(saved));
    const CFileObj f(saved);
    ASSERT_TRUE(f.bInitOk) << sErrMsg.get().toStdString();
    EXPECT_EQ(f.pChItem[0].idx, 40);
    EXPECT_EQ(f.pChItem[0].ItemName, "#j_div_j0_instant");
    EXPECT_EQ(f.pChItem[0].ChFlag & 1u, 1u);
    EXPECT_EQ(f.pChItem[1].idx, StdMonItem[4].Get_ID());
    EXPECT_EQ(f.pChItem[1].ItemName, StdMonItem[4].Get_Name());
    EXPECT_EQ(f.pChItem[1].ChFlag & 1u, 0u);
    EXPECT_EQ(f.ppData[0], (std::vector<std::int16_t>{11, 12}));
    EXPECT_EQ(f.ppData[1], (std::vector<std::int16_t>{21, 22}));

    // The channel shown is the one a run streams.
    runFor(2);
    EXPECT_EQ(nSelectWord >> 8, 40);
    EXPECT_EQ(ScopeCh[0].sChName, "#j_div_j0_instant");
    EXPECT_TRUE(ScopeCh[0].bChExtData);
}

// The legend, the printed page and the workbook name the recorded channel, its assigned address
// included, whatever the lists hold after a language switch and a new choice for the next run.
TEST_F(ScopeFlows, RecordingKeepsItsChannelWhenTheListsChange)
{
    openScope();
    scope->askText = [](const QString&, const QString&, const QString&) { return QStringLiteral("$1234"); };
    chooseChannel(0, 0, true);  // "Assign Address ..."
    runFor(3);
    ASSERT_EQ(scope->legendText(0), "CH 1 : Assign Address ... Value=4660");
    switchLanguage("muLagBig5");
    // The address's label is the language's; the channel and the address are the recording's.
    const QString recorded =
        "CH 1 : Assign Address ... " + GetFormMsg(QStringLiteral("Scope_F"), 303, QStringLiteral("Value=")) + "4660";
    ASSERT_NE(recorded, "CH 1 : Assign Address ... Value=4660");
    chooseChannel(0, 3, false);  // the next run's channel, not yet streamed
    EXPECT_EQ(scope->legendText(0), recorded);
    EXPECT_TRUE(printedText().contains(recorded));

    scope->askText = [](const QString&, const QString&, const QString&) { return QStringLiteral("85"); };
    chooseChannel(0, 0, true);
    EXPECT_EQ(scope->legendText(0), recorded);
    EXPECT_TRUE(printedText().contains(recorded));

    const QString book = path("book.xlsx");
    saveAs(book, "Excel File [*.xls] (*.xls *.xlsx)");
    ASSERT_EQ(prompts.lastText(), savedOk(book));
    const auto read = office::readXlsx(book);
    ASSERT_TRUE(read) << read.error.toStdString();
    const auto* header = read.content->sheet(QStringLiteral("Scp Header Information"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->cell(19, 2), "0x00FF");
    EXPECT_EQ(header->cell(19, 3), "0x00000001");
    EXPECT_EQ(header->cell(21, 2), "Assign Address ...");
}

// Ctrl+O in the main window while the scope runs says why no file opens.
TEST_F(ScopeFlows, FileOpenDuringARunSaysTheScopeIsRunning)
{
    openScope();
    pressRun();
    ASSERT_EQ(scope->state(), TScope_F::RunState::Running);
    ASSERT_TRUE(SpinUntil([&] { return DSP_CH1.Count() > 0; }));
    prompts.fileNames.push_back(path("any.scp"));
    QApplication::setActiveWindow(main.get());
    QTest::keyClick(main.get(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_TRUE(prompts.fileNames.empty()) << "the shortcut did not reach File Open";
    EXPECT_EQ(prompts.lastText(), "Scope is Running!");
    EXPECT_EQ(scope->state(), TScope_F::RunState::Running);
    click(scope->bbRun);
    ASSERT_TRUE(SpinUntil([&] { return idle(); }));
}

// Each frame begins with a sample inserted between it and the frame before: for a run's first
// frame that is the last sample of the run before (0 before the first run), averaged.
TEST_F(ScopeFlows, FirstInsertedSampleJoinsThePreviousRun)
{
    drive.scope().setSignal(0, ScopeSignal::Counter);
    drive.scope().setSignal(1, ScopeSignal::Counter);
    openScope();
    runFor(10);
    EXPECT_EQ(DSP_CH1.GetFromOldest(0), DSP_CH1.GetFromOldest(1) / 2);
    const std::int16_t last1 = DSP_CH1.GetFromNewest(0), last2 = DSP_CH2.GetFromNewest(0);
    ASSERT_GT(last1, 300);
    runFor(10);
    EXPECT_EQ(DSP_CH1.GetFromOldest(0), std::int16_t((DSP_CH1.GetFromOldest(1) + last1) / 2));
    EXPECT_EQ(DSP_CH2.GetFromOldest(0), std::int16_t((DSP_CH2.GetFromOldest(1) + last2) / 2));
}

// The drive stops answering during a run, the user presses Stop and the stop is lost on the line;
// when the drive answers again it goes on streaming, and nobody asked for it.
struct LostStop : ScopeFlows {
    void runThenLoseTheStop()
    {
        pressRun();
        ASSERT_EQ(scope->state(), TScope_F::RunState::Running) << shownTexts();
        ASSERT_TRUE(SpinUntil([&] { return DSP_CH1.Count() >= 33 * 3; }));
        drive.setDeaf(true);
        click(scope->bbRun);
        ASSERT_TRUE(SpinUntil([&] { return idle(); }));
        drive.setDeaf(false);
        ASSERT_TRUE(drive.scope().streaming());
        SpinFor(300);  // the stream piles up on a line nobody reads
        ASSERT_TRUE(prompts.shown.empty()) << shownTexts();
    }
    // Runs action while a 10 ms timer pings: the event loop's longest gap in ms.
    template <class F> static int longestGap(F action)
    {
        EventLoopGaps gaps;
        action();
        SpinFor(30);
        return gaps.longestMs();
    }
};

// Whichever window talks to the drive next, its exchange works: the program stops the stream
// itself first, and the user sees no box.
TEST_F(LostStop, TheNextExchangeOfAnyWindowStopsTheStreamAndWorks)
{
    openScope();
    struct Case {
        const char* name;
        std::function<void()> exchange;
    } cases[] = {
        {"the scope's next Run",
         [&] {
             pressRun();
             EXPECT_TRUE(SpinUntil([&] { return DSP_CH1.Count() >= 33 * 3; }, 5000)) << shownTexts();
             click(scope->bbRun);
             ASSERT_TRUE(SpinUntil([&] { return idle(); }));
         }},
        {"system information", [&] { EXPECT_EQ(deviceShown(), "Torvel-B"); }},
        {"the wizard's values from the drive",
         [&] {
             auto* wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
             ASSERT_NE(wizard, nullptr);
             wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
             ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() != TParaWizard_F::LoadState::Loading; }, 20000));
             EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Shown);
             closeWindow(wizard);
         }},
    };
    QObject memo;
    QStringList logged;
    SetLogMemo(&memo, [&](const QString& line) { logged << line; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pick(scope);
        logged.clear();
        runThenLoseTheStop();
        const int gap = longestGap(c.exchange);
        std::printf("[ figure ] %s after a stream nobody asked for: event loop's longest gap %d ms\n", c.name, gap);
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
        EXPECT_FALSE(drive.scope().streaming());
        // What the user is told: a line in the log for the lost stop, and one when the stream was
        // ended (by the exchange, or before it by the stop the drive is owed).
        EXPECT_EQ(logged.filter(QStringLiteral("scope data")),
                  (QStringList{"The drive goes on streaming scope data: it did not take the stop.",
                               "The drive was still streaming scope data nobody asked for: the stream was stopped."}));
        prompts.shown.clear();
    }
    ClearLogMemo();
}

// Stop sends the stop again while frames still come, and the window's close ends a stream its
// Stop could not.
TEST_F(LostStop, StopAndCloseMakeSureTheStreamEnded)
{
    openScope();
    pressRun();
    ASSERT_TRUE(SpinUntil([&] { return DSP_CH1.Count() >= 33 * 3; }));
    drive.loseWrites(torvel::sim::ScopeStream::kSelectRegister, 0, 1);
    click(scope->bbRun);
    ASSERT_TRUE(SpinUntil([&] { return idle(); }));
    EXPECT_FALSE(drive.scope().streaming()) << "the first stop was lost, and Stop sent no other";

    runThenLoseTheStop();
    const QPointer<TScope_F> closing = scope;
    closeWindow(scope);
    ASSERT_TRUE(closing.isNull());
    EXPECT_FALSE(drive.scope().streaming()) << "the close left the drive streaming";
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// The close ends a stream its Stop could not only in a hold of the port lock of its own: while a
// worker's exchange holds the lock, the close writes nothing into it, and the stop the drive is
// owed reaches it once that exchange is over.
TEST_F(LostStop, TheCloseEndsAStreamOnlyInAHoldOfItsOwn)
{
    openScope();
    // The retry of what is owed waits, so that only the close could end the stream meanwhile.
    DriveReleases::instance().setWindowDelivers(true);
    std::atomic<bool> holding{false}, letGo{false};
    std::thread worker;
    const std::unique_ptr<void, std::function<void(void*)>> done(this, [&](void*) {
        letGo = true;
        if (worker.joinable())
            worker.join();
        DriveReleases::instance().setWindowDelivers(false);
    });
    runThenLoseTheStop();
    worker = std::thread([&] {
        PortLockHold hold(DriveReleases::kWorkerOwner, 5000);
        holding = hold.held();
        while (!letGo)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(SpinUntil([&] { return holding.load(); }, 5000));
    ASSERT_TRUE(drive.scope().streaming());
    const QPointer<TScope_F> closing = scope;
    closeWindow(scope);
    EXPECT_TRUE(closing.isNull());
    EXPECT_TRUE(drive.scope().streaming()) << "the close wrote while another user held the port";
    letGo = true;
    worker.join();
    DriveReleases::instance().setWindowDelivers(false);
    EXPECT_TRUE(SpinUntil([&] { return !drive.scope().streaming(); }, 10000)) << "the stop owed never came";
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// The scope closed while the drive says nothing at all: when the drive answers again, streaming,
// the next window's exchange stops it.
TEST_F(LostStop, AScopeClosedMidFaultLeavesNoStreamBehind)
{
    openScope();
    pressRun();
    ASSERT_TRUE(SpinUntil([&] { return DSP_CH1.Count() >= 33 * 3; }));
    drive.setDeaf(true);
    drive.scope().injectFault(torvel::sim::ScopeFault::Silence, -1);
    click(scope->bbRun);
    ASSERT_TRUE(SpinUntil([&] { return idle(); }));
    const QPointer<TScope_F> closing = scope;
    closeWindow(scope);
    ASSERT_TRUE(closing.isNull());
    drive.scope().injectFault(torvel::sim::ScopeFault::Silence, 0);
    drive.setDeaf(false);
    ASSERT_TRUE(drive.scope().streaming());
    SpinFor(300);
    prompts.shown.clear();
    EXPECT_EQ(deviceShown(), "Torvel-B");
    EXPECT_FALSE(drive.scope().streaming());
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// Settings > OK while the drive streams: the drive is connected, its stream stopped.
TEST_F(LostStop, AReconnectWhileTheDriveStreamsConnects)
{
    openScope();
    runThenLoseTheStop();
    TSetting_F settings(DriveComm, main.get());
    Setting_F = &settings;
    QTimer::singleShot(100, &settings, [&settings] { settings.bbOK->click(); });
    // A refused connection keeps the dialog open: it is then cancelled, and the test tells why.
    QTimer::singleShot(10000, &settings, [&settings] {
        if (settings.isVisible())
            settings.bbCancel->click();
    });
    const int gap = longestGap([&] { main->actions["muSettingF"]->trigger(); });
    Setting_F = nullptr;
    std::printf("[ figure ] reconnect over a stream nobody asked for: event loop's longest gap %d ms\n", gap);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_TRUE(bOnLine);
    EXPECT_FALSE(drive.scope().streaming());
}

// A logout (SIGTERM), a Ctrl+C (SIGINT) or a hang-up (SIGHUP) while the drive streams and has just
// fallen silent: the run is stopped as at the window's end, the stop the drive did not take is
// named in the log as still owed to it, and the log does not call the on-line program off-line.
struct EndedWhileStreaming : ScopeFlows, ::testing::WithParamInterface<int> {};

TEST_P(EndedWhileStreaming, TheStopIsTriedAndTheLogNamesItOwedToTheSilentDrive)
{
    openScope();
    pressRun();
    ASSERT_EQ(scope->state(), TScope_F::RunState::Running) << shownTexts();
    ASSERT_TRUE(SpinUntil([&] { return DSP_CH1.Count() >= 33 * 3; }));
    drive.setDeaf(true);
    const int ms = endBySignal(GetParam());
    ASSERT_GE(ms, 0) << "the program did not end";
    std::printf("[ figure ] signal %d while the scope streams from a silent drive to the program's end: %d ms\n",
                GetParam(), ms);
    QFile file(path(QStringLiteral("LOG.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string log = QString::fromUtf8(file.readAll()).toStdString();
    EXPECT_NE(log.find("Ended by signal"), std::string::npos) << log;
    EXPECT_NE(log.find("The drive did not answer before the program ended"), std::string::npos) << log;
    EXPECT_NE(log.find("A scope stream still to be stopped"), std::string::npos) << log;
    EXPECT_EQ(log.find("Can't get com port control"), std::string::npos) << log;
    EXPECT_EQ(log.find("off-line"), std::string::npos) << log;
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

INSTANTIATE_TEST_SUITE_P(ScopeFlows, EndedWhileStreaming, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : info.param == SIGINT ? "SIGINT" : "SIGHUP");
                         });

} // namespace
