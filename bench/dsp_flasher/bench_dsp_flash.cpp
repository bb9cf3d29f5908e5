// A full flash with read-back against the simulated boot loader paced at the line's real speed.
// Prints the run's time next to the time the protocol's bytes need on the line one exchange after
// another: the boot loader's answers at the line's speed (each echo runs alongside the bytes it
// repeats on a real line) plus the bytes the flasher sends that get no answer.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "bench_mode.h"
#include "dsp_loader_peer.h"
#include "flash_worker.h"
#include "manual_clock.h"

using namespace torvel;
using namespace torvel::dsp;

namespace {

struct QuietReporter : FlashReporter {
    void flashRange(int) override {}
    void flashPosition(int) override {}
    void verifyRange(int) override {}
    void verifyPosition(int) override {}
    void showChecksum(std::uint32_t) override {}
    void imageChanged(std::uint32_t) override {}
};

std::string imageText(const std::vector<std::uint16_t>& words)
{
    std::string out;
    char buf[8];
    for (std::size_t r = 0; r < words.size() / 16; ++r) {
        out += "#";
        std::uint16_t sum = 0;
        for (std::size_t w = 0; w < 16; ++w)
            for (std::uint16_t mask : CFlashImageFile::kFieldMasks) {
                auto field = std::uint16_t(words[r * 16 + w] & mask);
                sum = std::uint16_t(sum + field);
                std::snprintf(buf, sizeof buf, " %04X", unsigned(field));
                out += buf;
            }
        std::snprintf(buf, sizeof buf, " %04X\n", unsigned(std::uint16_t(0u - sum)));
        out += buf;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // The short run skips the line's pace and the loader's silent waits.
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    sim::ManualClock manualClock;
    Clock& clock = quick ? static_cast<Clock&>(manualClock) : steadyClock();
    DspConstants constants;
    std::string error;
    if (!loadDspConstants(ZEPHIN_CONSTANTS_FILE, constants, error)) {
        std::fprintf(stderr, "constants: %s\n", error.c_str());
        return 1;
    }
    std::vector<std::uint16_t> words(CFlashImageFile::kWords);
    std::mt19937 gen(1);
    std::uint32_t checksum = 0;
    for (auto& w : words) {
        w = std::uint16_t(gen());
        checksum += w;
    }
    std::string tmpl = (std::filesystem::temp_directory_path() / "bench_dsp_XXXXXX").string();
    const std::filesystem::path dir = ::mkdtemp(tmpl.data());
    const auto imagePath = dir / "bench.dsp";
    std::ofstream(imagePath) << imageText(words);

    sim::DspLoaderPeer peer(constants, clock);
    if (quick)
        manualClock.attach(&peer);
    peer.setPacing(!quick);
    if (!peer.start()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    QuietReporter reporter;
    FlashWorker worker(constants, reporter, clock);
    FlashRequest request;
    request.device = peer.devicePath();
    request.imagePath = imagePath.string();
    request.storedChecksum = checksum;

    const auto t0 = std::chrono::steady_clock::now();
    FlashResult result = worker.run(request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::filesystem::remove_all(dir);
    if (result.code != 0 || peer.flash() != words) {
        std::fprintf(stderr, "run failed with code %u\n", result.code);
        return 1;
    }
    if (quick) {
        std::printf("full flash + read-back completed (short run, no figures)\n");
        return 0;
    }

    // At 38400 Bd: the wake-up probe, its answer and the echo of the boot program (4 + 2 * 237
    // bytes). Everything else at 115200 Bd, where the two handshake challenges (2 bytes each) and
    // the read-back end (4 bytes) are the flasher's only bytes that no echo runs alongside.
    constexpr double kBits = 10;
    const double answeredSlow = 1 + 4 + 2 * 237;
    const double slowBytes = 1 + answeredSlow;
    const double fastBytes = double(peer.sentCount()) - answeredSlow + 4 + 4;
    const double line = slowBytes * kBits / 38400 + fastBytes * kBits / 115200;
    std::printf("full flash + read-back: %.2f s, line time %.2f s, ratio %.3f (target <= 1.2)\n", seconds,
                line, seconds / line);
    std::printf("bytes from the boot loader: %llu, to it: %llu\n", (unsigned long long)peer.sentCount(),
                (unsigned long long)peer.receivedCount());
    return 0;
}
