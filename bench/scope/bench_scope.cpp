// The scope's figures, one line each:
//  - frames parsed per second in-process, against the drive's 62.5 frames per second;
//  - the scope window streaming from the simulated drive paced at 115200 baud for 60 s, once alone
//    and once with busy threads beside it (--load N, all cores by default): frames lost (from the
//    drive's counter signal) and the longest stall of the GUI event loop;
//  - a full redraw of 2 x 240,000 samples, against a plain polyline of every sample;
//  - one live update (a data message of 33 samples per channel).
// --short runs each step briefly (2 s of streaming).
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench_check.h"
#include "bench_mode.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "port_lock.h"
#include "port_map.h"
#include "prompter.h"
#include "queue_short.h"
#include "scope_form.h"
#include "scope_frames.h"
#include "scope_globals.h"
#include "scope_thread.h"
#include "sim_drive.h"
#include "torvel_comm.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
constexpr double kDriveFramesPerSecond = 2000.0 / 32;

void parseRate(bool quick)
{
    CQueue_Short a, b;
    a.Init(240000), b.Init(240000);
    ScopeFrameParser parser(a, b);
    parser.BeginRun(false, false);
    std::int16_t s1[32], s2[32];
    for (int i = 0; i < 32; ++i)
        s1[i] = std::int16_t(i * 100), s2[i] = std::int16_t(-i * 100);
    const auto frame = MakeScopeFrame(s1, s2);
    const int frames = quick ? 1000 : 400000;
    int stored = 0;
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i)
        stored += parser.Parse(frame.data(), frame.size()).frames;
    const double s = ms(Clock::now() - t0) / 1000;
    torvel::bench::expectMeasured(stored == frames, "parse: %d of %d frames stored", stored, frames);
    const double rate = stored / s;
    std::printf("parse: %.0f frames/s = %.0f x the drive's rate (target >= 100 x)\n", rate, rate / kDriveFramesPerSecond);
}

void redraw(bool quick)
{
    const int n = quick ? 2000 : 240000;
    DSP_CH1.Init(240000), DSP_CH2.Init(240000);
    for (int i = 0; i < n; ++i) {
        DSP_CH1.Put(std::int16_t(12000 * std::sin(i * 0.01)));
        DSP_CH2.Put(std::int16_t((i % 4000) * 8 - 16000));
    }
    const ScopeView v{0, n - 1, 32767, -32768};
    ViewScales s;
    Calculate_d_X_d_Y(v, s);
    QImage img(1000, 470, QImage::Format_RGB32);
    auto timeIt = [&](auto trace) {
        const int rounds = quick ? 1 : 20;
        double best = 1e9;
        for (int r = 0; r < rounds; ++r) {
            const auto t0 = Clock::now();
            QPainter p(&img);
            p.fillRect(img.rect(), Qt::darkBlue);
            p.setPen(Qt::yellow);
            p.drawPolyline(trace(DSP_CH1, v, s));
            p.setPen(Qt::white);
            p.drawPolyline(trace(DSP_CH2, v, s));
            p.end();
            best = std::min(best, ms(Clock::now() - t0));
        }
        return best;
    };
    const double reduced = timeIt(ReducedTrace);
    const double plain = timeIt(FullTrace);
    std::printf("redraw 2 x %d samples: %.2f ms per-column reduction (target < 16 ms), %.2f ms plain polyline, ratio %.3f\n",
                n, reduced, plain, reduced / plain);
}

// Frames missing from a buffer filled with the drive's counter signal: each frame's first real
// sample is 32 on from the previous frame's.
long long missingFrames(CQueue_Short& q)
{
    const std::int32_t frames = q.Count() / 33;
    long long lost = 0;
    std::uint16_t previous = 0;
    for (std::int32_t f = 0; f < frames; ++f) {
        const auto first = std::uint16_t(q.GetFromOldest(f * 33 + 1));
        if (f > 0)
            lost += std::uint16_t(first - previous) / 32 - 1;
        previous = first;
    }
    return lost;
}

// Busy threads beside the stream, as on a loaded machine.
class CpuLoad {
public:
    explicit CpuLoad(int threads)
    {
        for (int i = 0; i < threads; ++i)
            workers_.emplace_back([this] {
                volatile double x = 1;
                while (!stop_.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        x = std::sqrt(x + k);
            });
    }
    ~CpuLoad()
    {
        stop_ = true;
        for (std::thread& t : workers_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

// The window against the drive on a pty at the line's real speed, with loadThreads busy threads
// beside it.
void endToEnd(bool quick, int loadThreads)
{
    torvel::sim::SimDrive drive;
    drive.setPacing(true);
    if (!torvel::bench::expectMeasured(drive.start(), "stream: no simulated drive"))
        return;
    drive.scope().setSignal(0, torvel::sim::ScopeSignal::Counter);
    drive.scope().setSignal(1, torvel::sim::ScopeSignal::Counter);
    SetComDevice(1, QString::fromStdString(drive.devicePath()));
    drive.setLink(1, 3, 0);
    nSta = 1, nPort = 0, nBaud = 3, nProtocol = 0;
    nS20M2 = 6;
    bOnLine = true;
    nLastStopTick = 0;
    if (!torvel::bench::expectMeasured(DriveComm.OpenPort(0, 3, 0), "stream: %s", qPrintable(sErrMsg.get())))
        return;
    const auto bytes0 = drive.sentCount() + drive.receivedCount();
    TScope_F form(DriveComm);
    form.FormActivate();
    form.ChooseChannelRow(0, 0);
    form.ChooseChannelRow(1, 1);
    std::optional<CpuLoad> load;
    if (loadThreads > 0)
        load.emplace(loadThreads);
    form.bbRunClick();
    QElapsedTimer loop;
    loop.start();
    qint64 last = 0, worst = 0, worstAt = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = loop.nsecsElapsed();
        if (last && now - last > worst)
            worst = now - last, worstAt = now;
        last = now;
    });
    tick.start();
    const int seconds = quick ? 2 : 60;
    while (loop.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    tick.stop();
    form.bbRunClick();
    while (form.state() != TScope_F::RunState::Idle && loop.elapsed() < (seconds + 10) * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    load.reset();
    const long long stored = (long long)form.FramesReceived();
    const bool stopped = form.state() == TScope_F::RunState::Idle;
    drive.waitIdle(1000);
    torvel::bench::expectLineCycle("stream", stopped, drive.sentCount() + drive.receivedCount() - bytes0);
    torvel::bench::expectMeasured(stored > 0, "stream: no frame stored");
    std::printf("stream %d s at 115200 baud, %d busy threads beside it: %lld frames stored, %lld lost (target 0); "
                "longest GUI stall %.1f ms at %.1f s (target < 50 ms)\n",
                seconds, loadThreads, stored, missingFrames(DSP_CH1), worst / 1e6, worstAt / 1e9);
    DriveComm.ClosePort();
}

void liveUpdate(bool quick)
{
    nS20M2 = 1;
    TScope_F form(DriveComm);
    form.FormActivate();
    for (int i = 0; i < 40000; ++i)
        DSP_CH1.Put(std::int16_t(i)), DSP_CH2.Put(std::int16_t(-i));
    const int rounds = quick ? 10 : 2000;
    double worst = 0, total = 0;
    for (int r = 0; r < rounds; ++r) {
        torvel::WorkerEvent e(WM_SCOPE_DATA, TScpThread::kNewData, 33);
        const auto t0 = Clock::now();
        QCoreApplication::sendEvent(&form, &e);
        const double t = ms(Clock::now() - t0);
        worst = std::max(worst, t);
        total += t;
    }
    std::printf("live update of 33 samples per channel: %.3f ms mean, %.3f ms worst (target < 2 ms)\n", total / rounds, worst);
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    // "--load N": the busy threads of the loaded run (all cores by default).
    int loadThreads = int(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--load") == 0)
            loadThreads = std::max(1, std::atoi(argv[i + 1]));
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    parseRate(quick);
    redraw(quick);
    liveUpdate(quick);
    endToEnd(quick, 0);
    endToEnd(quick, loadThreads);
    return torvel::bench::exitCode();
}
