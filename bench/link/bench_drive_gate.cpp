// What asking who answers costs a user's click: a one-register write in a hold of its own, as the
// I/O window's click makes it, sent to whatever answers (no drive named) and sent only to the
// window's drive (who answers is asked first), and a poll's read in a hold of its own, which asks
// nothing while the drive stays in sight. Then what the asking costs a poll that never breaks: the
// I/O window's round (its four reads in a hold of their own) back to back for a few seconds, in
// rounds per second and device id requests among them. The simulated drive replies at the line's
// speed, at 9600 and 115200 baud, ASCII 7N2 and RTU 8N2. Prints one line per figure.
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench_mode.h"
#include "drive_gate.h"
#include "link_globals.h"
#include "port_lock.h"
#include "port_map.h"
#include "sim_drive.h"
#include "torvel_comm.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The median of runs of op, each in a hold of the port lock of its own; -1 when one failed.
double medianMs(int runs, const std::function<bool()>& op)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        bool ok = false;
        {
            const PortLockHold hold(0x203);
            ok = hold.held() && op();
        }
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", sErrMsg.get().toUtf8().constData());
            return -1;
        }
        t.push_back(ms(Clock::now() - t0));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The I/O window's poll round, bound to its drive, repeated for ms of real time: rounds per second,
// and how many device id requests the drive saw meanwhile; false when a round failed.
bool pollRounds(torvel::sim::SimDrive& drive, const DriveIdentity& own, int ms, double& perSecond, std::uint64_t& asked)
{
    std::atomic<std::uint64_t> ids{0};
    drive.onRequest([&](std::uint8_t function, std::uint16_t) { ids += function == 0x67; });
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::milliseconds(ms);
    int rounds = 0;
    while (Clock::now() < end) {
        const PortLockHold hold(0x415);
        const ExchangesFor bound(own, "DIO_F");
        std::uint16_t w[2] = {};
        if (!hold.held() || !DriveComm.ReadRegs(1, 0x0406, w, 2) || !DriveComm.ReadRegs(1, 0x0409, w, 1) ||
            !DriveComm.ReadRegs(1, 0x0306, w, 1) || !DriveComm.ReadRegs(1, 0x021E, w, 1)) {
            std::fprintf(stderr, "poll failed: %s\n", sErrMsg.get().toUtf8().constData());
            return false;
        }
        ++rounds;
    }
    drive.onRequest(nullptr);
    perSecond = rounds / (ms / 1000.0);
    asked = ids;
    return true;
}

bool figures(int baudCode, int baud, int protocol, int runs, int pollMs)
{
    torvel::sim::SimDrive drive;
    drive.image().write(0x0000, 1012);
    drive.setLink(1, baudCode, protocol);
    drive.setPacing(true);
    if (!drive.start())
        return false;
    SetComDevice(1, QString::fromStdString(drive.devicePath()));
    nPort = 0;
    nSta = 1;
    nBaud = baudCode;
    nProtocol = protocol;
    DriveComm.ClosePort();
    if (!DriveComm.OpenPort(0, baudCode, protocol))
        return false;
    bOnLine = true;
    DriveIdentity own;
    if (!DriveComm.Identify(1, own))
        return false;
    std::uint16_t value = 0;
    const double plain = medianMs(runs, [&] { return DriveComm.WriteReg(1, 0x0406, value ^= 1); });
    const double gated = medianMs(runs, [&] {
        const ExchangesFor bound(own, "DIO_F", ExchangesFor::Use::Writes);
        return DriveComm.WriteReg(1, 0x0406, value ^= 1);
    });
    std::uint16_t w[2] = {};
    const double pollPlain = medianMs(runs, [&] { return DriveComm.ReadRegs(1, 0x0406, w, 2); });
    const double pollGated = medianMs(runs, [&] {
        const ExchangesFor bound(own, "DIO_F");
        return DriveComm.ReadRegs(1, 0x0406, w, 2);
    });
    double rounds = 0;
    std::uint64_t asked = 0;
    const bool polled = pollRounds(drive, own, pollMs, rounds, asked);
    DriveComm.ClosePort();
    bOnLine = false;
    if (plain < 0 || gated < 0 || pollPlain < 0 || pollGated < 0 || !polled)
        return false;
    const char* framing = protocol == 0 ? "ASCII 7N2" : "RTU 8N2";
    std::printf("%6d baud %-9s click's write, sent to whoever answers %7.1f ms; asked who first %7.1f ms (+%.1f ms)\n",
                baud, framing, plain, gated, gated - plain);
    std::printf("%6d baud %-9s poll's read, no drive named %7.1f ms; the window's drive %7.1f ms (%+.1f ms)\n", baud,
                framing, pollPlain, pollGated, pollGated - pollPlain);
    std::printf("%6d baud %-9s the I/O window's poll back to back for %d ms: %.1f rounds per second, %llu device id "
                "requests\n",
                baud, framing, pollMs, rounds, static_cast<unsigned long long>(asked));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    QCoreApplication app(argc, argv);
    const int runs = quick ? 1 : 21;
    const int pollMs = quick ? 300 : 10000;
    bool ok = true;
    for (int protocol : {0, 6}) {
        ok = figures(1, 9600, protocol, runs, pollMs) && ok;
        ok = figures(5, 115200, protocol, runs, pollMs) && ok;
    }
    return ok ? 0 : 1;
}
