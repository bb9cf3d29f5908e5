// Serves a simulated DSP boot loader on a pseudo-terminal until interrupted, so Zephin can be tried
// without a drive: type the printed device path into Zephin's port box. After each run the loader
// waits to be woken again; with --flash FILE the flash also outlives the program.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include "dsp_loader_peer.h"
#include "flash_file.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

std::string besideProgram(const char* argv0)
{
    std::string self = argv0;
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0)
        self.assign(buf, std::size_t(n));
    std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" +
           torvel::dsp::kConstantsFileName;
}

int usage()
{
    std::fprintf(stderr, "usage: dsp_loader_sim [--constants FILE] [--type N] [--pace] [--flash FILE]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string constantsPath = besideProgram(argv[0]);
    torvel::sim::DspLoaderFaults faults;
    bool pace = false;
    std::string flashPath;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--constants") && i + 1 < argc)
            constantsPath = argv[++i];
        else if (!std::strcmp(argv[i], "--type") && i + 1 < argc)
            faults.deviceType = std::uint8_t(std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--pace"))
            pace = true;
        else if (!std::strcmp(argv[i], "--flash") && i + 1 < argc)
            flashPath = argv[++i];
        else
            return usage();
    }
    torvel::dsp::DspConstants constants;
    std::string error;
    if (!torvel::dsp::loadDspConstants(constantsPath, constants, error)) {
        std::fprintf(stderr, "dsp_loader_sim: %s: %s\n", constantsPath.c_str(), error.c_str());
        return 1;
    }
    torvel::sim::DspLoaderPeer peer(constants);
    if (!flashPath.empty()) {
        std::vector<std::uint16_t> words;
        if (!torvel::sim::loadFlashFile(flashPath, words, error)) {
            std::fprintf(stderr, "dsp_loader_sim: %s: %s\n", flashPath.c_str(), error.c_str());
            return 1;
        }
        peer.setFlash(words);
    }
    peer.setFaults(faults);
    peer.setPacing(pace);
    if (!peer.start()) {
        std::fprintf(stderr, "dsp_loader_sim: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("%s\n", peer.devicePath().c_str());
    std::fflush(stdout);
    // The flash goes to its file whenever it changed, and once more at the end, so a stop in the
    // middle of a run keeps what the DSP holds at that moment, as switching it off would.
    std::uint64_t saved = peer.flashChanges();
    bool failing = false;
    auto save = [&] {
        const std::uint64_t changes = peer.flashChanges();
        if (flashPath.empty() || changes == saved)
            return true;
        if (!torvel::sim::saveFlashFile(flashPath, peer.flash(), error)) {
            if (!failing)
                std::fprintf(stderr, "dsp_loader_sim: %s: %s\n", flashPath.c_str(), error.c_str());
            failing = true;
            return false;
        }
        saved = changes;
        failing = false;
        return true;
    };
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        save();
    }
    peer.stop();
    return save() ? 0 : 1;
}
