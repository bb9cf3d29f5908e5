// A simulated keypad boot loader for trying Quorrel without a keypad: prints the device to open
// and answers until interrupted.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "keypad_loader_peer.h"

namespace {
// Only the signal handler sets this flag; a volatile sig_atomic_t is the type a handler may write
// and the main loop read.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }
} // namespace

int main(int argc, char** argv)
{
    torvel::sim::KeypadLoaderPeer peer;
    // Any argument other than the two flags prints usage and exits with 2 before the
    // pseudo-terminal is opened.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--type-b") == 0)
            peer.setDeviceCode(1);
        else if (std::strcmp(argv[i], "--pacing") == 0)
            peer.setPacing(true);
        else {
            std::fprintf(stderr, "usage: %s [--type-b] [--pacing]\n", argv[0]);
            return 2;
        }
    }
    if (!peer.start()) {
        std::perror("keypad_loader_sim: pseudo-terminal");
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The device path is printed alone on one line and flushed at once, so a program reading the
    // pipe gets it before the wait begins.
    std::printf("%s\n", peer.devicePath().c_str());
    std::fflush(stdout);
    // Polls every 200 ms. After SIGINT or SIGTERM the peer's recorded problems go to stderr and
    // the exit code is 0.
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (const auto& p : peer.problems())
        std::fprintf(stderr, "problem: %s\n", p.c_str());
    return 0;
}
