// What the programs' text and picture files cost: an alarm text file of many sections, one and a
// message file at the 16 MB limit, one very long text, a burst of log lines, and the largest and
// most scanned JPEG the decoder takes (and one it refuses). Each reports its time and, for the INI
// files, the memory held per byte of file ("held_x": held bytes / file bytes).
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_mode.h"
#include "bench_runs.h"
#include "diag_log.h"
#include "ini_file.h"
#include "ini_settings.h"
#include "heap_in_use.h"
#include "jpeg_codec.h"
#include "jpeg_maker.h"
#include "text_services.h"


namespace {

bool shortRun = false;
QTemporaryDir* folder = nullptr;


QString writeFile(const char* name, const QByteArray& bytes)
{
    const QString path = folder->filePath(QString::fromLatin1(name));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
    return path;
}

// An alarm text file of `sections` sections like the shipped one, about 35 bytes each.
QByteArray alarmSections(int sections)
{
    QByteArray text;
    for (int i = 0; i < sections; ++i)
        text += "[ALE" + QByteArray::number(i) + "]\r\nName0=Alarm " + QByteArray::number(i) + "\r\n\r\n";
    return text;
}

void loadIni(benchmark::State& state, const QString& path, qint64 fileSize,
             const QString& probe = QStringLiteral("ALE1"))
{
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = heapInUse();
        auto ini = std::make_unique<torvel::IniFile>(path);
        held = heapInUse() - before;
        if (ini->loadFailed() || !ini->sectionExists(probe))
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(ini->readString(probe, QStringLiteral("Name0"), {}));
    }
    state.counters["file_MB"] = double(fileSize) / (1 << 20);
    state.counters["held_MB"] = double(held) / (1 << 20);
    state.counters["held_x"] = double(held) / double(fileSize);
}

void BM_AlarmFileOfManySections(benchmark::State& state)
{
    const QByteArray text = alarmSections(shortRun ? 1000 : 100000);
    loadIni(state, writeFile("many.ini", text), text.size());
}

void BM_AlarmFileAtTheSizeLimit(benchmark::State& state)
{
    // Whole sections up to the limit itself (the short run takes a small file of the same kind).
    QByteArray text = alarmSections(shortRun ? 20000 : 480000);
    if (text.size() > torvel::kMaxIniFileSize)
        text.truncate(text.lastIndexOf("[ALE", torvel::kMaxIniFileSize - 1));
    loadIni(state, writeFile("limit.ini", text), text.size());
}

// A message file like the shipped one up to the limit: windows' sections of three hundred numbered
// texts in three languages.
void BM_MessageFileAtTheSizeLimit(benchmark::State& state)
{
    const qint64 limit = shortRun ? (1 << 20) : torvel::kMaxIniFileSize;
    QByteArray text;
    for (int form = 0; text.size() < limit - 64 * 1024; ++form) {
        text += "[Form" + QByteArray::number(form) + "_F]\r\n";
        for (int n = 0; n < 100; ++n)
            for (int lang = 0; lang < 3; ++lang)
                text += QByteArray::number(n) + '.' + QByteArray::number(lang) + "=Message " + QByteArray::number(n)
                    + " of the window, as long as most\r\n";
        text += "\r\n";
    }
    loadIni(state, writeFile("Message.ini", text), text.size(), QStringLiteral("Form1_F"));
}

// The shapes that cost the most for their size, up to the limit: short keys (arg 0), lines without
// a key (arg 1), sections without lines (arg 2).
void BM_ShortLinesAtTheSizeLimit(benchmark::State& state)
{
    const qint64 limit = shortRun ? (1 << 20) : torvel::kMaxIniFileSize;
    QByteArray text;
    for (int n = 0; text.size() < limit - 64; ++n) {
        const QByteArray number = QByteArray::number(n);
        if (state.range(0) == 0)
            text += (n % 1000 == 0 ? "[S" + QByteArray::number(n / 1000) + "]\r\n" : QByteArray()) + number + "=\r\n";
        else if (state.range(0) == 1)
            text += (n == 0 ? QByteArray("[S0]\r\n[S1]\r\n") : QByteArray()) + number + "\r\n";
        else
            text += "[S" + number + "]\r\n";
    }
    loadIni(state, writeFile("short.ini", text), text.size(), QStringLiteral("S1"));
}

// A burst of log lines, as a failing link logs them: 4,000 lines through Add2Inf into LOG.ini.
void BM_LogLines(benchmark::State& state)
{
    const int lines = shortRun ? 100 : 4000;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir programFolder;
        SetProgramFolder(programFolder.path());
        if (!Init_INI_File())
            state.SkipWithError("no INI files");
        state.ResumeTiming();
        for (int i = 0; i < lines; ++i)
            Add2Inf(QStringLiteral("Port lock refused: line %1 of the burst").arg(i));
        state.PauseTiming();
        Free_INI_File();
        state.counters["log_KB"] = double(QFile(programFolder.filePath("LOG.ini")).size()) / 1024;
        SetProgramFolder({});
        state.ResumeTiming();
    }
    state.counters["lines"] = lines;
}

// One name of a megabyte, read the way the alarm window reads it.
void BM_OneVeryLongText(benchmark::State& state)
{
    const QByteArray text = "[ALE13]\r\nName0=" + QByteArray(1 << 20, 'N') + "\r\n";
    torvel::IniFile ini(writeFile("long.ini", text));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ini.readString(QStringLiteral("ALE13"), QStringLiteral("Name0"), {}, kMaxTextBytes));
}

// The DC scan, then one AC coefficient per scan: each scan passes over every block.
std::vector<std::uint8_t> progressiveJpeg(int side, int scans)
{
    return jpeg_maker::makeJpeg(side, side, jpeg_maker::manyScans(scans));
}

void decodeJpeg(benchmark::State& state, const std::vector<std::uint8_t>& data, bool accepted)
{
    for (auto _ : state) {
        torvel::RgbPicture picture;
        std::string error;
        if (torvel::DecodeJpeg(data.data(), data.size(), picture, error) != accepted)
            state.SkipWithError(error.c_str());
    }
    state.counters["file_KB"] = double(data.size()) / 1024;
}

// The costliest picture taken: the largest side with as many scans as it is allowed.
void BM_LargestAcceptedProgressiveJpeg(benchmark::State& state)
{
    const int side = shortRun ? 256 : torvel::kMaxJpegSide;
    static const auto data = progressiveJpeg(side, torvel::MaxJpegScans(side, side));
    decodeJpeg(state, data, true);
}

// A picture of the same size with twice the scans is given up at the bound.
void BM_TooManyScansRefused(benchmark::State& state)
{
    static const auto data = progressiveJpeg(shortRun ? 256 : torvel::kMaxJpegSide, 2 * torvel::kMaxJpegScans);
    // (for the largest side the bound is reached at its eleventh scan)
    decodeJpeg(state, data, false);
}

BENCHMARK(BM_AlarmFileOfManySections)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_AlarmFileAtTheSizeLimit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MessageFileAtTheSizeLimit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ShortLinesAtTheSizeLimit)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_LogLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneVeryLongText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LargestAcceptedProgressiveJpeg)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TooManyScansRefused)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    const torvel::bench::LibraryArgs libraryArgs(argc, argv);
    shortRun = libraryArgs.shortRun();
    QTemporaryDir dir;
    folder = &dir;
    benchmark::Initialize(&argc, argv);
    torvel::bench::runBenchmarks();
    benchmark::Shutdown();
    return torvel::bench::exitCode();
}
