// drive_sim: a simulated drive on a pseudo-terminal. Prints the device to open, then answers until
// it is killed (SIGINT or SIGTERM).
//   drive_sim [--station N] [--baud CODE] [--protocol CODE] [--device-id ID | --keypad] [--pace]
//             [--image FILE] [--version P0-00] [--tune-speedup N | --tune-never] [--di BITS]
// The parameter image (default: demo_drive_image.txt beside the program, version 1012) and the
// P2-08 codes (DriveCodes.ini beside the program) are the ones the main program ships with.
// --keypad answers as the keypad with file names (device id 0x30800). With a keypad's device id
// the blocks hold the demo drive's stored sets.
// An auto-tuning run lasts P2-46 seconds, divided by --tune-speedup; with --tune-never it runs until
// the program stops it. --di sets the input terminals that are on (bit 0 = DI1).
// --alarm CODE raises that alarm at start (the demo alarms are 1, 2, 3, 6, 13 and 19; a reset
// through DI6 clears 1 and 6). The monitor items drift a little, as a running drive's do.
//   [--scope-signal1 KIND] [--scope-signal2 KIND] [--scope-fault FAULT] [--scope-fault-every N]
// The scope stream's signals per channel: sine, ramp, square or counter (default: by the channel
// id, with bit patterns for the digital status channels); FAULT (checksum, sync, cut or silence)
// spoils every N-th frame (default 50).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <QString>

#include "drive_codes.h"

#include "demo_keypad.h"
#include "sim_drive.h"

namespace {

struct Options {
    int station = 1;
    int baud = 1;
    int protocol = 0;
    static constexpr unsigned long kKeypadId = 0x30800;
    unsigned long deviceId = 0x00030002;
    bool pace = false;
    std::string image;
    int version = 1012;
    int tuneSpeedUp = 1;
    bool tuneNever = false;
    long terminals = 0;
    long alarm = 0;
    torvel::sim::ScopeSignal signal[2] = {torvel::sim::ScopeSignal::ById, torvel::sim::ScopeSignal::ById};
    bool scopeFault = false;
    torvel::sim::ScopeFault fault = torvel::sim::ScopeFault::BadChecksum;
    int faultEvery = 50;
};

bool scopeSignal(const std::string& name, torvel::sim::ScopeSignal& out)
{
    using torvel::sim::ScopeSignal;
    const std::pair<const char*, ScopeSignal> kinds[] = {
        {"sine", ScopeSignal::Sine}, {"ramp", ScopeSignal::Ramp}, {"square", ScopeSignal::Square}, {"counter", ScopeSignal::Counter}};
    for (const auto& [n, k] : kinds)
        if (name == n)
            return out = k, true;
    return false;
}

bool scopeFault(const std::string& name, torvel::sim::ScopeFault& out)
{
    using torvel::sim::ScopeFault;
    const std::pair<const char*, ScopeFault> faults[] = {
        {"checksum", ScopeFault::BadChecksum}, {"sync", ScopeFault::LostSync}, {"cut", ScopeFault::CutFrame}, {"silence", ScopeFault::Silence}};
    for (const auto& [n, f] : faults)
        if (name == n)
            return out = f, true;
    return false;
}

std::string folderOf(const char* self)
{
    std::string path = self;
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool number(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}

int usage(const char* self)
{
    std::fprintf(stderr, "usage: %s [--station 1-254] [--baud 0-7] [--protocol 0-8] [--device-id ID | --keypad] [--pace] [--image FILE] [--version N] [--tune-speedup N | --tune-never] [--di BITS] [--alarm CODE] [--scope-signal1 sine|ramp|square|counter] [--scope-signal2 ...] [--scope-fault checksum|sync|cut|silence] [--scope-fault-every N]\n", self);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long v = 0;
        if (arg == "--pace") {
            o.pace = true;
            continue;
        }
        if (arg == "--tune-never") {
            o.tuneNever = true;
            continue;
        }
        if (arg == "--keypad") {
            o.deviceId = Options::kKeypadId;
            continue;
        }
        if (i + 1 >= argc)
            return usage(argv[0]);
        const char* value = argv[++i];
        if (arg == "--station" && number(value, 1, 254, v))
            o.station = int(v);
        else if (arg == "--baud" && number(value, 0, 7, v))
            o.baud = int(v);
        else if (arg == "--protocol" && number(value, 0, 8, v))
            o.protocol = int(v);
        else if (arg == "--device-id" && number(value, 0, 0x7FFFFFFF, v))
            o.deviceId = static_cast<unsigned long>(v);
        else if (arg == "--image")
            o.image = value;
        else if (arg == "--version" && number(value, 0, 0xFFFF, v))
            o.version = int(v);
        else if (arg == "--tune-speedup" && number(value, 1, 1000, v))
            o.tuneSpeedUp = int(v);
        else if (arg == "--di" && number(value, 0, 0x3F, v))
            o.terminals = v;
        else if (arg == "--alarm" && number(value, 1, 0xFFFF, v))
            o.alarm = v;
        else if (arg == "--scope-signal1" && scopeSignal(value, o.signal[0]))
            continue;
        else if (arg == "--scope-signal2" && scopeSignal(value, o.signal[1]))
            continue;
        else if (arg == "--scope-fault" && scopeFault(value, o.fault))
            o.scopeFault = true;
        else if (arg == "--scope-fault-every" && number(value, 1, 100000, v))
            o.faultEvery = int(v);
        else
            return usage(argv[0]);
    }

    // Block the stop signals before the peer's thread starts, so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    torvel::sim::SimDrive drive;
    drive.setLink(o.station, o.baud, o.protocol);
    drive.setDeviceId(std::uint32_t(o.deviceId));
    drive.setPacing(o.pace);
    torvel::sim::storeDemoKeypadSets(drive.keypad());
    drive.scope().setSignal(0, o.signal[0]);
    drive.scope().setSignal(1, o.signal[1]);
    if (o.scopeFault)
        drive.scope().faultEvery(o.fault, o.faultEvery);
    const std::string folder = folderOf(argv[0]);
    if (auto codes = LoadDriveCodes(QString::fromStdString(folder)))
        drive.setDriveCodes(*codes);
    else
        std::fprintf(stderr, "drive_sim: no DriveCodes.ini beside the program; P2-08 codes are all 0\n");
    const std::string image = o.image.empty() ? folder + "/demo_drive_image.txt" : o.image;
    if (!drive.loadParameters(image, o.version))
        std::fprintf(stderr, "drive_sim: no version %d in %s; no parameter table\n", o.version, image.c_str());
    drive.tuningIo().setSpeedUp(o.tuneSpeedUp);
    drive.tuningIo().setRunEnd(o.tuneNever ? torvel::sim::TuningIo::RunEnd::Never : torvel::sim::TuningIo::RunEnd::AfterTime);
    drive.tuningIo().setTerminals(std::uint16_t(o.terminals));
    drive.diag().setLive(true);
    if (o.alarm)
        drive.diag().raiseAlarm(std::uint16_t(o.alarm));
    if (!drive.start()) {
        std::fprintf(stderr, "drive_sim: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("%s\n", drive.devicePath().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&stopSignals, &sig);
    drive.stop();
    return 0;
}
