// The scope's figures, one line each:
//  - frames parsed per second in-process, against the drive's 62.5 frames per second;
//  - the scope window streaming from the simulated drive paced at 115200 baud for 60 s: frames
//    lost and the longest stall of the GUI event loop;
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
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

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

// The window against the drive on a pty at the line's real speed.
void endToEnd(bool quick)
{
    torvel::sim::SimDrive drive;
    drive.setPacing(true);
    drive.start();
    SetComDevice(1, QString::fromStdString(drive.devicePath()));
    drive.setLink(1, 3, 0);
    nSta = 1, nPort = 0, nBaud = 3, nProtocol = 0;
    nS20M2 = 6;
    bOnLine = true;
    DriveComm.OpenPort(0, 3, 0);
    TScope_F form(DriveComm);
    form.FormActivate();
    form.bbRunClick();
    QElapsedTimer loop;
    loop.start();
    qint64 last = 0, worst = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = loop.nsecsElapsed();
        if (last)
            worst = std::max(worst, now - last);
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
    const long long sent = (long long)drive.scope().framesSent();
    const long long stored = (long long)form.FramesReceived();
    std::printf("stream %d s at 115200 baud: %lld frames sent, %lld stored, %lld lost (target 0); longest GUI stall %.1f ms (target < 50 ms)\n",
                seconds, sent, stored, std::max(0LL, sent - stored), worst / 1e6);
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
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    parseRate(quick);
    redraw(quick);
    liveUpdate(quick);
    endToEnd(quick);
    return 0;
}
