/*
 * Shared setup for the flasher tests. DspRunFixture starts a simulated boot loader peer on a pty,
 * attaches the manual clock to it and writes an image of pattern(11) words to a temporary folder.
 * request() builds a FlashRequest aimed at that peer, image and log. run() does one FlashWorker
 * pass with it, and progress lands in a RecordingReporter that stays with the fixture across runs.
 * Tests then inspect the peer's blocks and flash, the reporter and the log file.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "dsp_constants.h"
#include "dsp_image_maker.h"
#include "dsp_loader_peer.h"
#include "flash_worker.h"
#include "manual_clock.h"

namespace torvel::dsp::test {

inline const DspConstants& shippedConstants()
{
    // The constants load once per test program. On a load failure, the test that asks first is
    // marked failed and default-constructed constants are returned.
    static DspConstants c = [] {
        DspConstants out;
        std::string error;
        if (!loadDspConstants(ZEPHIN_CONSTANTS_FILE, out, error))
            ADD_FAILURE() << "constants file: " << error;
        return out;
    }();
    return c;
}

// A temporary folder that goes away with the test.
struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "zephin_test_XXXXXX").string();
        // mkdtemp replaces the XXXXXX with a unique suffix and creates the folder.
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

inline std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Keeps what a run reports, as the dialog would show it.
struct RecordingReporter : FlashReporter {
    // Each callback takes this mutex, so updates made from more than one thread do not interleave.
    std::mutex m;
    int flashMax = -1, flashPos = -1, verifyMax = -1, verifyPos = -1;
    // Every position is kept, not just the last, so a test can check that the bar only moves
    // forward.
    std::vector<int> flashPositions;
    std::uint32_t shownChecksum = 0;
    std::vector<std::uint32_t> changed;

    void flashRange(int max) override { std::lock_guard l(m); flashMax = max; }
    void flashPosition(int pos) override
    {
        std::lock_guard l(m);
        flashPos = pos;
        flashPositions.push_back(pos);
    }
    void verifyRange(int max) override { std::lock_guard l(m); verifyMax = max; }
    void verifyPosition(int pos) override { std::lock_guard l(m); verifyPos = pos; }
    void showChecksum(std::uint32_t c) override { std::lock_guard l(m); shownChecksum = c; }
    void imageChanged(std::uint32_t c) override { std::lock_guard l(m); changed.push_back(c); }
};

// The simulated boot loader on a pty, a clock that skips silent waits, and an image on disk.
struct DspRunFixture : ::testing::Test {
    // Members initialise in declaration order. constants and clock must come before peer, and dir
    // before the paths built from it.
    const DspConstants& constants = shippedConstants();
    sim::ManualClock clock;
    sim::DspLoaderPeer peer{constants, clock};
    TempDir dir;
    std::vector<std::uint16_t> words = DspImageMaker::pattern(11);
    std::filesystem::path imagePath = dir.path / "drive.dsp";
    std::filesystem::path logPath = dir.path / "state" / "zephin" / "zephin.log";
    RecordingReporter reporter;

    void SetUp() override
    {
        clock.attach(&peer);
        ASSERT_TRUE(peer.start());
        DspImageMaker::write(imagePath, DspImageMaker().text(words));
    }

    FlashRequest request(FlashMode mode)
    {
        FlashRequest r;
        r.mode = mode;
        r.device = peer.devicePath();
        r.imagePath = imagePath.string();
        // This matches the image written in SetUp, so a run reports no changed image unless a test
        // alters it.
        r.storedChecksum = sumOf(words);
        r.logPath = logPath.string();
        return r;
    }

    FlashResult run(FlashMode mode) { return run(request(mode)); }
    FlashResult run(const FlashRequest& r)
    {
        FlashWorker worker(constants, reporter, clock);
        FlashResult result = worker.run(r);
        peer.waitIdle(5000);  // the last bytes may still be on their way to the peer
        return result;
    }

    // Waits (in real time, bounded) for something the peer does after the run has let go.
    template <class Pred>
    static bool eventually(Pred pred)
    {
        // At most 500 tries 10 ms apart, about five seconds of real time; one last check then
        // decides.
        for (int i = 0; i < 500 && !pred(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pred();
    }

    int countBlocks(sim::DspBlock kind, std::size_t words = 0)
    {
        int n = 0;
        for (const auto& b : peer.blocks())
            n += b.kind == kind && (words == 0 || b.words == words);
        return n;
    }
};

} // namespace torvel::dsp::test
