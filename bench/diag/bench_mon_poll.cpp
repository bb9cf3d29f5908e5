// The status monitor's worker polling the simulated drive paced at 38400 baud: monitor items
// refreshed per second, and the time of one item against the wire time of its two transactions
// (select the item through register 4, read it back). Measured twice: with the worker's own pauses
// (5 ms after the select, 20 ms after each value), set against wire time plus those pauses, and with
// the pauses taken out, set against the wire time alone. Prints one line per figure.
#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench_check.h"
#include "bench_mode.h"
#include "demo_drive.h"
#include "drive_codes.h"
#include "link_globals.h"
#include "mon_thread.h"
#include "mon_value_text.h"
#include "port_map.h"
#include "sim_drive.h"
#include "torvel_comm.h"
#include "worker_thread.h"

namespace {

using Steady = std::chrono::steady_clock;
constexpr int kBaudCode = 3;  // 38400
constexpr int kBaud = 38400;
constexpr int kItems = 19;

// The real clock without the worker's pauses, to see what the polling itself costs.
class NoPauseClock final : public torvel::Clock {
public:
    std::int64_t nowMs() override { return torvel::steadyClock().nowMs(); }
    void sleepMs(int) override {}
    int waitReadable(int fd, int timeoutMs) override { return torvel::steadyClock().waitReadable(fd, timeoutMs); }
};

class Counter final : public QObject {
public:
    int values = 0;
    int failures = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::Type(WM_MONITOR_VALUE))
            return QObject::event(e);
        (static_cast<torvel::WorkerEvent*>(e)->wParam == 1 ? values : failures)++;
        return true;
    }
};

struct Figure {
    double perItemMs = 0;
    double wirePerItemMs = 0;
    double replyWirePerItemMs = 0;
};

Figure poll(const char* what, torvel::sim::SimDrive& drive, torvel::Clock& clock, int items)
{
    TMonThread worker(DriveComm, clock);
    Counter counter;
    worker.SetTarget(&counter);
    drive.waitIdle(1000);
    const auto sent0 = drive.sentCount();
    const auto bytes0 = drive.receivedCount() + sent0;
    const auto t0 = Steady::now();
    // Far beyond what the items take at the line's pace with the worker's pauses.
    const auto giveUp = t0 + std::chrono::milliseconds(200 * (items + 10));
    worker.Start(kItems);
    while (counter.values + counter.failures < items && Steady::now() < giveUp)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double total = std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
    worker.Stop(10000);
    drive.waitIdle(1000);
    const double polled = std::max(1, counter.values + counter.failures);
    const auto bytes = drive.receivedCount() + drive.sentCount() - bytes0;
    torvel::bench::expectLineCycle(what, counter.values + counter.failures >= items, bytes);
    torvel::bench::expectMeasured(counter.failures == 0, "%s: %d items failed", what, counter.failures);
    // The bytes counted include the item in flight when the stop came; spread over the items seen.
    const double wire = 1000.0 * double(bytes) * drive.bitsPerChar() / kBaud;
    const double replyWire = 1000.0 * double(drive.sentCount() - sent0) * drive.bitsPerChar() / kBaud;
    return {total / polled, wire / (polled + 1), replyWire / (polled + 1)};
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    const int items = quick ? 6 : 400;
    QCoreApplication app(argc, argv);
    const QString bin = QStringLiteral(TORVEL_BIN_DIR);
    const auto codes = LoadDriveCodes(bin);
    torvel::sim::SimDrive drive;
    if (codes)
        drive.setDriveCodes(*codes);
    if (!drive.loadParameters((bin + "/" + demo::kImageFile).toStdString(), 1012) || !drive.start()) {
        std::fprintf(stderr, "no simulated drive\n");
        return 1;
    }
    drive.setLink(1, kBaudCode, 0);
    drive.setPacing(!quick);
    SetComDevice(1, QString::fromStdString(drive.devicePath()));
    nPort = 0;
    nSta = 1;
    nBaud = kBaudCode;
    nProtocol = 0;
    if (!DriveComm.OpenPort(0, kBaudCode, 0)) {
        std::fprintf(stderr, "%s\n", qPrintable(sErrMsg.get()));
        return 1;
    }
    bOnLine = true;

    NoPauseClock noPause;
    const Figure bare = poll("monitor items without pauses", drive, noPause, items);
    const Figure paused = poll("monitor items with pauses", drive, torvel::steadyClock(), quick ? items : items / 4);
    const double pauses = TMonThread::kSelectPauseMs + TMonThread::kItemPauseMs;
    // The pseudo-terminal carries the requests at once and paces only the replies, so the replies'
    // wire time is the floor here; the two-way wire time is what a real line takes.
    std::printf("monitor items without pauses  %7.1f items/s  %6.2f ms/item  wire %6.2f ms (x%.3f)  replies' wire "
                "%6.2f ms (x%.3f)\n",
                1000.0 / bare.perItemMs, bare.perItemMs, bare.wirePerItemMs, bare.perItemMs / bare.wirePerItemMs,
                bare.replyWirePerItemMs, bare.perItemMs / bare.replyWirePerItemMs);
    std::printf("monitor items with pauses     %7.1f items/s  %6.2f ms/item  wire+pauses %6.2f ms (x%.3f)  "
                "replies' wire+pauses %6.2f ms (x%.3f)\n",
                1000.0 / paused.perItemMs, paused.perItemMs, paused.wirePerItemMs + pauses,
                paused.perItemMs / (paused.wirePerItemMs + pauses), paused.replyWirePerItemMs + pauses,
                paused.perItemMs / (paused.replyWirePerItemMs + pauses));
    DriveComm.ClosePort();
    return torvel::bench::exitCode();
}
