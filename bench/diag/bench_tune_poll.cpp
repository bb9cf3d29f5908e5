// One 250 ms poll cycle of the tuning window (during an auto-tuning run) and of the digital I/O
// window against the simulated drive paced at 38400 baud: the cycle's time against the wire time
// of its requests and replies. A cycle must stay well inside its timer's interval. The
// pseudo-terminal carries the requests at once and paces only the replies, so a cycle can take
// less than the two-way wire time; the replies' own wire time is printed beside it. A cycle that
// gives up, or across which no byte crosses the line, fails the run.
#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "bench_check.h"
#include "bench_mode.h"
#include "dio_form.h"
#include "drive_releases.h"
#include "drive_codes.h"
#include "gain_form.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "port_map.h"
#include "prompter.h"
#include "sim_drive.h"
#include "torvel_comm.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBaudCode = 3;  // 38400
constexpr int kBaud = 38400;

// Answers every box with its default button and shows nothing; keeps the last box's text, which
// says why a window gave up.
class QuietPrompter final : public Prompter {
public:
    QString last;
    int message(QWidget*, const QString&, const QString& text, Icon, int, int defaultButton) override
    {
        last = text;
        return defaultButton;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

struct Figure {
    double medianMs = 0;
    double worstMs = 0;
    double wireMs = 0;
    double replyWireMs = 0;
};

// Runs a cycle runs times, each once the line and the worker are idle; a cycle tells whether it
// ended before it gave up.
Figure measure(const char* what, torvel::sim::SimDrive& drive, int runs, const std::function<bool()>& cycle,
               const std::function<void()>& workerIdle = [] {})
{
    std::vector<double> times;
    double wire = 0, replyWire = 0;
    for (int i = 0; i < runs; ++i) {
        drive.waitIdle(1000);
        workerIdle();
        const auto sent0 = drive.sentCount();
        const auto bytes0 = drive.receivedCount() + sent0;
        const auto t0 = Clock::now();
        const bool ended = cycle();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        drive.waitIdle(1000);
        const auto bytes = drive.receivedCount() + drive.sentCount() - bytes0;
        torvel::bench::expectLineCycle(what, ended, bytes);
        wire = 1000.0 * double(bytes) * drive.bitsPerChar() / kBaud;
        replyWire = 1000.0 * double(drive.sentCount() - sent0) * drive.bitsPerChar() / kBaud;
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.back(), wire, replyWire};
}

// Posted events are taken in until done, for at most 5 s; false when it gave up.
bool takePostedUntil(const std::function<bool()>& done)
{
    const auto giveUp = Clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (Clock::now() >= giveUp)
            return false;
        QCoreApplication::sendPostedEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The event loop runs, timers and all, until done, for at most ms; false when it gave up.
bool spinUntil(const std::function<bool()>& done, int ms)
{
    const auto giveUp = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() >= giveUp)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void print(const char* what, const Figure& f)
{
    std::printf("%-32s median %6.1f ms  worst %6.1f ms  wire %6.1f ms (x%.3f)  replies' wire %6.1f ms (x%.3f)  %.0f %% of 250 ms\n",
                what, f.medianMs, f.worstMs, f.wireMs, f.wireMs > 0 ? f.medianMs / f.wireMs : 0.0, f.replyWireMs,
                f.replyWireMs > 0 ? f.medianMs / f.replyWireMs : 0.0, 100.0 * f.medianMs / 250);
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    const int runs = quick ? 2 : 41;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QuietPrompter quiet;
    setPrompter(&quiet);
    const auto codes = LoadDriveCodes(QStringLiteral(TORVEL_BIN_DIR));
    if (!codes) {
        std::fprintf(stderr, "no DriveCodes.ini in %s\n", TORVEL_BIN_DIR);
        return 1;
    }
    torvel::sim::SimDrive drive;
    drive.setDriveCodes(*codes);
    drive.tuningIo().setRunEnd(torvel::sim::TuningIo::RunEnd::Never);
    if (!drive.start()) {
        std::fprintf(stderr, "no simulated drive\n");
        return 1;
    }
    drive.setLink(1, kBaudCode, 0);
    drive.setPacing(!quick);
    SetComDevice(1, QString::fromStdString(drive.devicePath()));
    nSta = 1;
    if (!DriveComm.OpenPort(0, kBaudCode, 0)) {
        std::fprintf(stderr, "%s\n", qPrintable(sErrMsg.get()));
        return 1;
    }
    bOnLine = true;

    GainChoices choices;
    choices.codes = codes;
    TGain_F gain(choices);
    gain.pgctlMethodChange(1);
    gain.bbComputeClick();  // starts a run that lasts until it is stopped
    if (!AutoTuning) {
        std::fprintf(stderr, "bench_tune_poll: the run did not start: %s\n", qPrintable(sErrMsg.get()));
        return 1;
    }
    // The tick hands the read to a worker: a cycle lasts until the window has its answer.
    const Figure tune = measure("tuning poll", drive, runs, [&] {
        gain.tmrWaitTuneOKTimer();
        return takePostedUntil([&] { return !gain.tunePollOut(); });
    });
    gain.bbComputeClick();  // stop

    // Outside an MDI area the window's activation runs as it is shown. Its reads go to the
    // window's worker, and the window polls once it has taken their outcome in: its own timer's
    // first poll shown, as the user sees it.
    TDIO_F dio;
    dio.show();
    const bool polling = spinUntil([&] { return dio.clicksOut() == 0 && dio.pollsShown() > 0; }, 10000);
    torvel::bench::expectMeasured(polling, "the I/O window never polled after its activation%s%s",
                                  quiet.last.isEmpty() ? "" : ": ", qPrintable(quiet.last));
    // The timer's round is over and shown before the cycles are timed; they take posted events
    // only, so the timer does not tick among them.
    DriveReleases::instance().waitIdle(5000);
    QCoreApplication::sendPostedEvents();
    // The window's tick hands the poll to its worker: a cycle lasts until the window shows it.
    Figure io;
    if (polling)
        io = measure("digital I/O poll", drive, runs, [&] {
            const int shown = dio.pollsShown();
            dio.tmr1Timer();
            return takePostedUntil([&] { return dio.pollsShown() != shown; });
        }, [] { DriveReleases::instance().waitIdle(1000); });  // a tick while its round ends asks nothing
    // Closing gives back what the window holds, on its worker, before the port closes.
    dio.close();
    DriveReleases::instance().waitIdle(5000);
    QCoreApplication::sendPostedEvents();
    DriveComm.ClosePort();
    setPrompter(nullptr);

    std::printf("bench_tune_poll: 38400 baud, ASCII 7N2, %s replies, %d cycles each\n", quick ? "unpaced" : "paced", runs);
    print("tuning poll (P2-47 read)", tune);
    if (polling)
        print("digital I/O poll (three reads)", io);
    return torvel::bench::exitCode();
}
