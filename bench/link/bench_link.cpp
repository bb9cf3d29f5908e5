// Round trips of the drive link against the simulated drive on a pseudo-terminal, unpaced and paced
// at the line's speed, the request after a refusal, the first request into a scope stream nobody
// asked for, requests into a line that brings data without end, and the drive scan. Prints one
// line per figure.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "bench_mode.h"
#include "link_globals.h"
#include "manual_clock.h"
#include "port_map.h"
#include "sim_drive.h"
#include "torvel_comm.h"

namespace {

using Clock = std::chrono::steady_clock;

bool gQuick = false;  // the short run: a few round trips, and scans on a clock that skips time-outs
int gFailures = 0;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double medianMs(int runs, const std::function<bool()>& op)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        if (!op()) {
            std::fprintf(stderr, "failed: %s\n", sErrMsg.get().toUtf8().constData());
            ++gFailures;
            return -1;
        }
        t.push_back(ms(Clock::now() - t0));
    }
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

struct Setup {
    torvel::sim::SimDrive drive;
    CTorvel_COMM comm;
    bool ok = false;
    Setup(int baudCode, int protocol, bool paced)
    {
        drive.setLink(1, baudCode, protocol);
        drive.setPacing(paced);
        if (!drive.start())
            return;
        SetComDevice(1, QString::fromStdString(drive.devicePath()));
        ok = comm.OpenPort(0, baudCode, protocol);
    }
};

void roundTrips(bool paced, int baudCode, int baud)
{
    struct Framing {
        const char* name;
        int protocol;
        int bitsPerChar;
        int readChars, writeChars;  // request + reply characters
        int readReply, writeReply;  // reply characters: only the drive's side is paced on a pty
    } framings[] = {
        {"ASCII 7N2", 0, 10, 17 + 51, 17 + 17, 51, 17},
        {"RTU 8N2", 6, 11, 8 + 25, 8 + 8, 25, 8},
    };
    for (const auto& f : framings) {
        Setup s(baudCode, f.protocol, paced);
        if (!s.ok) {
            std::fprintf(stderr, "open failed: %s\n", sErrMsg.get().toUtf8().constData());
            ++gFailures;
            return;
        }
        std::uint16_t w[10];
        const int runs = gQuick ? 2 : paced ? 50 : 500;
        double read = medianMs(runs, [&] { return s.comm.ReadRegs(1, 0x0300, w, 10); });
        double write = medianMs(runs, [&] { return s.comm.WriteReg(1, 0x0400, 0x1234); });
        if (!paced) {
            std::printf("unpaced %-9s  ReadRegs(10) median %.3f ms   WriteReg median %.3f ms\n", f.name, read, write);
            continue;
        }
        auto wire = [&](int chars) { return 1000.0 * chars * f.bitsPerChar / baud; };
        std::printf("paced %6d %-9s ReadRegs(10) %.3f ms: wire %.3f ms (x%.3f), reply alone %.3f ms (x%.3f)\n", baud,
                    f.name, read, wire(f.readChars), read / wire(f.readChars), wire(f.readReply),
                    read / wire(f.readReply));
        std::printf("paced %6d %-9s WriteReg     %.3f ms: wire %.3f ms (x%.3f), reply alone %.3f ms (x%.3f)\n", baud,
                    f.name, write, wire(f.writeChars), write / wire(f.writeChars), wire(f.writeReply),
                    write / wire(f.writeReply));
    }
}

// The request that follows a refused one (the refused request itself is not timed).
void afterRefusal(int baudCode, int protocol, const char* name)
{
    Setup s(baudCode, protocol, true);
    if (!s.ok) {
        ++gFailures;
        return;
    }
    s.drive.refuse(0x0500, 0x02);
    std::uint16_t w[1];
    std::vector<double> t;
    for (int i = 0, runs = gQuick ? 2 : 8; i < runs; ++i) {
        s.comm.ReadRegs(1, 0x0500, w, 1);
        auto t0 = Clock::now();
        if (!s.comm.ReadRegs(1, 0x0300, w, 1)) {
            std::fprintf(stderr, "failed: %s\n", sErrMsg.get().toUtf8().constData());
            ++gFailures;
            return;
        }
        t.push_back(ms(Clock::now() - t0));
    }
    std::sort(t.begin(), t.end());
    std::printf("paced %-9s request after a refusal: median %.3f ms\n", name, t[t.size() / 2]);
}

// A drive left streaming scope samples that nobody asked for (its stop lost), at the stream's own
// line settings: how soon a request is answered, the link having stopped the stream first. The
// stream's bytes either piled up before the request (a request seconds after the lost stop) or
// the request went out as the stream began (a reconnect).
void strayStream(int baudCode, int protocol, const char* name)
{
    Setup s(baudCode, protocol, true);
    if (!s.ok) {
        ++gFailures;
        return;
    }
    for (const bool backlog : {true, false}) {
        std::vector<double> t;
        int left = 0;
        for (int i = 0, runs = gQuick ? 2 : 8; i < runs; ++i) {
            std::uint16_t w[1];
            if (!s.comm.WriteReg(1, torvel::sim::ScopeStream::kSelectRegister, 0x0102)) {
                std::fprintf(stderr, "the stream's start failed: %s\n", sErrMsg.get().toUtf8().constData());
                ++gFailures;
                return;
            }
            if (backlog)
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            auto t0 = Clock::now();
            if (!s.comm.ReadRegs(1, 0x0300, w, 1)) {
                std::fprintf(stderr, "failed: %s\n", sErrMsg.get().toUtf8().constData());
                ++gFailures;
            }
            t.push_back(ms(Clock::now() - t0));
            if (s.drive.scope().streaming()) {
                // Answered amid the frames at the stream's own settings: the next request stops it.
                ++left;
                s.comm.ReadRegs(1, 0x0300, w, 1);
                if (s.drive.scope().streaming()) {
                    std::fprintf(stderr, "the stream goes on after a second request\n");
                    ++gFailures;
                }
            }
        }
        std::sort(t.begin(), t.end());
        std::printf("paced %-10s stream nobody asked for, %-16s first request answered: median %.3f ms, "
                    "longest %.3f ms%s\n",
                    name, backlog ? "after a backlog," : "as it began,", t[t.size() / 2], t.back(),
                    left ? " (some answered amid the stream, which the next request stopped)" : "");
    }
}

// Requests into a line that keeps bringing data that is not the stream's frames (frames whose
// checksums fail): each fails unsent and nothing is written; then the first request after it stopped.
void intoNoise(int baudCode, int protocol, const char* name)
{
    Setup s(baudCode, protocol, true);
    if (!s.ok) {
        ++gFailures;
        return;
    }
    std::uint16_t w[1];
    s.drive.scope().injectFault(torvel::sim::ScopeFault::BadChecksum, -1);
    if (!s.comm.WriteReg(1, torvel::sim::ScopeStream::kSelectRegister, 0x0102)) {
        ++gFailures;
        return;
    }
    std::vector<double> t;
    QString last;
    for (int i = 0, runs = gQuick ? 3 : 6; i < runs; ++i) {
        auto t0 = Clock::now();
        if (s.comm.ReadRegs(1, 0x0300, w, 1)) {
            std::fprintf(stderr, "a request into the noise passed\n");
            ++gFailures;
        }
        t.push_back(ms(Clock::now() - t0));
        last = sErrMsg.get();
    }
    s.drive.scope().stop();
    s.drive.scope().injectFault(torvel::sim::ScopeFault::BadChecksum, 0);
    s.drive.setLink(1, baudCode, protocol);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the frame on the wire ends
    auto t0 = Clock::now();
    const bool back = s.comm.ReadRegs(1, 0x0300, w, 1);
    const double after = ms(Clock::now() - t0);
    gFailures += back ? 0 : 1;
    std::sort(t.begin(), t.end());
    std::printf("paced %-9s into data that is no stream: median %.3f ms, longest %.3f ms, last \"%s\"; after it %s "
                "in %.3f ms\n",
                name, t[t.size() / 2], t.back(), last.replace('\n', ' ').toUtf8().constData(),
                back ? "answered" : "FAILED", after);
}

void scan(const char* name, int baudCode, int protocol)
{
    torvel::sim::ManualClock manualClock;
    torvel::Clock& clock = gQuick ? static_cast<torvel::Clock&>(manualClock) : torvel::steadyClock();
    torvel::sim::SimDrive drive(clock);
    if (gQuick)
        manualClock.attach(&drive);
    drive.setLink(5, baudCode, protocol);
    drive.setPacing(true);
    if (!drive.start()) {
        ++gFailures;
        return;
    }
    SetComDevice(1, QString::fromStdString(drive.devicePath()));
    CTorvel_COMM comm(clock);
    int station = 0, baud = 0, proto = 0;
    auto t0 = Clock::now();
    bool found = comm.AutoDetect(0, station, baud, proto);
    gFailures += found ? 0 : 1;
    std::printf("scan %-28s %s station %d baud code %d protocol code %d in %.1f ms\n", name,
                found ? "found" : "NOT found", station, baud, proto, ms(Clock::now() - t0));
}

} // namespace

int main(int argc, char** argv)
{
    gQuick = torvel::bench::takeShortFlag(argc, argv);
    roundTrips(false, 5, 115200);
    roundTrips(true, 3, 38400);
    roundTrips(true, 5, 115200);
    afterRefusal(1, 0, "9600 ASCII");
    afterRefusal(6, 6, "115200 RTU");
    strayStream(1, 0, "9600 ASCII");
    strayStream(5, 6, "115200 RTU");
    intoNoise(1, 0, "9600 ASCII");
    intoNoise(1, 6, "9600 RTU");
    intoNoise(5, 0, "115200 ASCII");
    scan("at the first combination", 0, 0);
    scan("at protocol 6, baud 1", 1, 6);
    return gFailures == 0 ? 0 : 1;
}
