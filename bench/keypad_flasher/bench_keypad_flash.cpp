// A full flash of the largest type A and type B images against the simulated boot loader, which
// sends its replies at the line's real speed. Prints the run's time against the flasher's fixed
// waits plus the wire time of every byte at 38400 Bd, 8N2 (11 bits a byte); the target is 1.05x.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>

#include "bench_mode.h"
#include "flash_sequence.h"
#include "keypad_loader_peer.h"
#include "manual_clock.h"

using namespace torvel;
using namespace torvel::keypad;

namespace {

constexpr double kByteMs = 11.0 * 1000.0 / 38400.0;

// Fixed waits of one run: each command is 10 ms before, one ms per byte sent, the reply delay and
// 10 ms after; step 1 adds 10 ms after opening; each package waits 50 ms plus its send and reply waits.
double fixedWaitsMs(const PackagePlan& plan, ImageType type, int packDelayMs)
{
    const double commands = (10 + 10 + 8 + 37 + 10) + (10 + 8 + 3000 + 10) + (10 + 8 + 37 + 10) + (10 + 9 + 6000 + 10);
    const double package = type == ImageType::A ? 50 + 320 + 328 : 50 + packDelayMs + 50;
    return commands + package * plan.count();
}

double wireMs(const PackagePlan& plan, ImageType type)
{
    const int overhead = packageDataOffset(type) + 2;
    double bytes = 8 + 9 + 8 + 8 + 8 + 8 + 9 + 9;  // four requests and four replies
    bytes += double(plan.full) * (plan.size + overhead) + (plan.rest ? plan.rest + overhead : 0) + 8.0 * plan.count();
    return bytes * kByteMs;
}

// The short run flashes a few packages without the line's pace, on a clock that skips the waits.
bool benchOne(const char* tag, int deviceCode, const QTemporaryDir& dir, bool quick)
{
    std::vector<std::uint8_t> image(quick ? 3000 : 63749);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = std::uint8_t(i * 13 + 7);
    const QString path = dir.filePath(QString::fromLatin1(tag) + QStringLiteral("_bench.bin"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
    f.close();

    sim::ManualClock manualClock;
    Clock& clock = quick ? static_cast<Clock&>(manualClock) : steadyClock();
    sim::KeypadLoaderPeer loader(clock);
    if (quick)
        manualClock.attach(&loader);
    loader.setDeviceCode(deviceCode);
    loader.setPacing(!quick);
    loader.setExpectedImage(image);
    if (!loader.start())
        return false;
    FlashSequence seq(clock);
    FlashSettings settings;
    settings.fileName = path;
    settings.device = loader.devicePath();

    const auto start = std::chrono::steady_clock::now();
    const FlashOutcome out = seq.runFlash(settings);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!out.ok || !loader.problems().empty()) {
        std::printf("%s: run failed: %s\n", tag, qPrintable(out.message));
        return false;
    }
    const PackagePlan& plan = seq.plan();
    if (quick) {
        std::printf("%s: %d packages of %d bytes: completed (short run, no figures)\n", tag, plan.count(), plan.size);
        return true;
    }
    const ImageType type = deviceCode == 0 ? ImageType::A : ImageType::B;
    const double waits = fixedWaitsMs(plan, type, settings.packDelayMs);
    const double wire = wireMs(plan, type);
    std::printf("%s: %d packages of %d bytes: %.0f ms; fixed waits %.0f ms + wire %.0f ms = %.0f ms; "
                "ratio %.3f (%.3f of the waits alone)\n",
                tag, plan.count(), plan.size, ms, waits, wire, waits + wire, ms / (waits + wire), ms / waits);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const bool a = benchOne("Vorak01A", 0, dir, quick);
    const bool b = benchOne("Vorak01B", 1, dir, quick);
    return a && b ? 0 : 1;
}
