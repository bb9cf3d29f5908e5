// The scope file, export and spectrum figures, one line each:
//  - .scp save and load of 2 x 240,000 samples (target under 50 ms each), against writing the
//    same bytes with one fwrite;
//  - the spectrum of 2^18 points on both channels with its drawing (target under 50 ms);
//  - the workbook export of 480,000 sample cells: time and the process's peak memory;
//  - the largest scope file the reader takes (64 MB), read alone and opened in the scope window
//    as its Open does (read, checks, sample buffers, first view).
// --short runs each step once on a small load.
#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "bench_check.h"
#include "bench_mode.h"
#include "file_obj.h"
#include "link_globals.h"
#include "queue_short.h"
#include "scope_export.h"
#include "scope_fft_form.h"
#include "scope_form.h"
#include "scope_file.h"
#include "torvel_comm.h"
#include "xlsx_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename F>
double bestOf(int runs, F f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, ms(Clock::now() - t0));
    }
    return best;
}

ScpRecording recording(int n)
{
    ScpRecording r;
    r.title = QStringLiteral("Note : bench");
    r.scpSec = 6;
    for (std::size_t c = 0; c < 2; ++c) {
        r.ch[c] = {std::int16_t(c + 1), false, 1.0, QStringLiteral("%10.0f"), QStringLiteral("Channel"), {}};
        r.ch[c].samples.resize(std::size_t(n));
        for (int i = 0; i < n; ++i)
            r.ch[c].samples[std::size_t(i)] = std::int16_t((i * 37 + int(c) * 1000) % 65536 - 32768);
    }
    return r;
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void scpFiles(const QString& folder, int n, int runs)
{
    const ScpRecording r = recording(n);
    const QString path = folder + QStringLiteral("/bench.scp");
    QString error;
    const double save = bestOf(runs, [&] {
        torvel::bench::expectMeasured(WriteScpFile(path, r, &error), "scp save: %s", qPrintable(error));
    });
    CQueue_Short a, b;
    a.Init(n), b.Init(n);
    const double load = bestOf(runs, [&] {
        const CFileObj f(path);
        if (!torvel::bench::expectMeasured(f.bInitOk && f.ppData.size() == 2, "scp load: %s", qPrintable(sErrMsg.get())))
            return;
        a.Clear(), b.Clear();
        a.PutN(f.ppData[0].data(), std::int32_t(f.DataNo));
        b.PutN(f.ppData[1].data(), std::int32_t(f.DataNo));
    });
    QByteArray bytes;
    EncodeScpFile(r, bytes, nullptr);
    const QByteArray raw = (folder + QStringLiteral("/raw.bin")).toLocal8Bit();
    const double plain = bestOf(runs, [&] {
        FILE* f = std::fopen(raw.constData(), "wb");
        std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f);
        std::fclose(f);
    });
    std::printf("scp save of 2 x %d samples: %.2f ms (target < 50 ms), %.1f x one fwrite of the same %lld bytes (%.2f ms)\n",
                n, save, save / plain, static_cast<long long>(bytes.size()), plain);
    std::printf("scp load of 2 x %d samples into the buffers: %.2f ms (target < 50 ms)\n", n, load);
}

void spectrum(int n, int runs)
{
    const ScpRecording r = recording(n);
    TScopeFFT_F form;
    const double t = bestOf(runs, [&] { form.TakeSelection(r.ch[0].samples, r.ch[1].samples); });
    std::printf("spectrum of %d points on both channels, with its drawing: %.2f ms (target < 50 ms)\n", form.nFFTLen, t);
}

void workbook(const QString& folder, int n)
{
    const ScpRecording r = recording(n);
    const long before = peakKb();
    QString error;
    const double t = bestOf(1, [&] {
        torvel::bench::expectMeasured(WriteScopeWorkbook(folder + QStringLiteral("/bench.xlsx"), r, &error), "workbook: %s",
                                      qPrintable(error));
    });
    std::printf("workbook of %d sample cells (constant-memory mode): %.0f ms, peak memory %ld MB (was %ld MB before)\n", 2 * n, t,
                peakKb() / 1024, before / 1024);
}

// Two channels of n samples each: 8 bytes of header and pads aside, 4 bytes a sample pair.
void largestScpFile(const QString& folder, bool quick)
{
    const int n = quick ? 100000 : int((CFileObj::kMaxScpFileSize - 4096) / 4);
    const QString path = folder + QStringLiteral("/largest.scp");
    QString error;
    if (!torvel::bench::expectMeasured(WriteScpFile(path, recording(n), &error), "largest scp not written: %s",
                                       qPrintable(error)))
        return;
    const double mb = double(QFileInfo(path).size()) / (1 << 20);
    const double read = bestOf(quick ? 1 : 3, [&] {
        const CFileObj f(path);
        torvel::bench::expectMeasured(f.bInitOk, "largest scp not read: %s", qPrintable(sErrMsg.get()));
    });
    TScope_F form(DriveComm);
    bool opened = false;
    const double open = bestOf(quick ? 1 : 3, [&] { opened = form.LoadScopeFile(path); });
    torvel::bench::expectMeasured(opened, "the scope window refused the largest scp file");
    std::printf("scp file of %.1f MB (2 x %d samples): read %.0f ms, opened in the scope window %.0f ms%s\n", mb, n, read,
                open, opened ? "" : " (refused)");
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const int n = quick ? 1000 : 240000;
    scpFiles(dir.path(), n, quick ? 1 : 7);
    spectrum(quick ? 1024 : (1 << 18), quick ? 1 : 5);
    workbook(dir.path(), quick ? 1000 : 240000);
    largestScpFile(dir.path(), quick);
    return torvel::bench::exitCode();
}
