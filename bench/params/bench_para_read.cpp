// Reading version 1012 from the simulated drive paced at 38400 baud through the parameter worker:
// the configuration from the drive (command 1), the layout from the table (command 4) and every
// value (command 2); then writing every value the drive takes in a list back (command 9). Each total is set against the wire time of the bytes its transactions moved,
// and against the same register traffic done directly on the link without worker, hand-shake or
// table. Prints one line per figure.
#include <QCoreApplication>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "bench_check.h"
#include "bench_mode.h"
#include "demo_drive.h"
#include "drive_codes.h"
#include "god_mode.h"
#include "link_globals.h"
#include "para_cfg_table.h"
#include "para_thread.h"
#include "para_workspace.h"
#include "port_map.h"
#include "sim_drive.h"
#include "torvel_comm.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBaudCode = 3;  // 38400
constexpr int kBaud = 38400;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The editor's part: room for each group, an acknowledgement for each awaited message.
class Editor final : public QObject {
public:
    explicit Editor(CParaThread& t) : thread_(t) {}
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::Type(WM_PARA_THREAD))
            return QObject::event(e);
        auto* w = static_cast<torvel::WorkerEvent*>(e);
        // The worker names the group beside its record count, as the editor reads them.
        if (w->wParam == kParaGroupBegins)
            Alloc_Para_Group((w->lParam >> 16) & 0xFFFF, w->lParam & 0xFFFF);
        if (w->sequence)
            thread_.acknowledge(w->sequence);
        const int code = int(w->wParam);
        if (code == kParaFailed || code == kParaValuesLoaded || code == kParaConfigRead || code == kParaLayoutLoaded ||
            code == kParaAllWritten) {
            done_ = true;
            failed_ = code == kParaFailed;
        }
        return true;
    }
    bool run(int command)
    {
        done_ = failed_ = false;
        thread_.SetCmd(command);
        thread_.Start();
        // Far beyond what the longest command takes at the line's pace.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
        while (!done_ && std::chrono::steady_clock::now() < giveUp)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        thread_.waitIdle(5000);
        return done_ && !failed_;
    }

private:
    CParaThread& thread_;
    bool done_ = false;
    bool failed_ = false;
};

// The pseudo-terminal carries the program's requests at once and the drive's replies paced, so a
// total can sit below the two-way wire time; the replies' own wire time is printed beside it.
struct Figure {
    double totalMs = 0;
    double wireMs = 0;
    double replyWireMs = 0;
};

// Median run time and the wire time of the bytes one run moved in both directions; nothing when
// a run failed or moved no byte.
std::optional<Figure> measure(const char* what, torvel::sim::SimDrive& drive, int runs, const std::function<bool()>& op)
{
    std::vector<double> times;
    double wire = 0, replyWire = 0;
    for (int i = 0; i < runs; ++i) {
        const auto sent0 = drive.sentCount();
        const auto bytes0 = drive.receivedCount() + sent0;
        const auto t0 = Clock::now();
        if (!op()) {
            torvel::bench::expectMeasured(false, "%s failed: %s", what, sErrMsg.get().toUtf8().constData());
            return std::nullopt;
        }
        times.push_back(ms(Clock::now() - t0));
        drive.waitIdle(1000);
        const auto bytes = drive.receivedCount() + drive.sentCount() - bytes0;
        if (!torvel::bench::expectLineCycle(what, true, bytes))
            return std::nullopt;
        wire = 1000.0 * double(bytes) * drive.bitsPerChar() / kBaud;
        replyWire = 1000.0 * double(drive.sentCount() - sent0) * drive.bitsPerChar() / kBaud;
    }
    std::sort(times.begin(), times.end());
    return Figure{times[times.size() / 2], wire, replyWire};
}

void print(const char* what, const Figure& f)
{
    std::printf("%-46s %7.1f ms  wire %7.1f ms (x%.3f)  replies' wire %7.1f ms (x%.3f)\n", what, f.totalMs,
                f.wireMs, f.wireMs > 0 ? f.totalMs / f.wireMs : 0.0, f.replyWireMs,
                f.replyWireMs > 0 ? f.totalMs / f.replyWireMs : 0.0);
}

DriveCodes gCodes;

// The P2-08 writes around a command's reads.
bool unlock() { return DriveComm.WriteReg(1, 0x0208, gCodes.firstUnlock) && DriveComm.WriteReg(1, 0x0208, gCodes.secondUnlock); }
bool relock() { return DriveComm.WriteReg(1, 0x0208, 0) && DriveComm.WriteReg(1, 0x0208, gCodes.secondUnlock); }

// The register traffic of commands 1 and 2 straight on the link.
bool directConfig()
{
    std::uint16_t w[16];
    std::uint32_t id = 0;
    if (!DriveComm.ReadDeviceId(1, id) || !unlock() || !DriveComm.ReadRegs(1, 0x0000, w, 1)
        || !DriveComm.ReadRegs(1, 0x0701, w, 1))
        return false;
    for (int g = 0; g < 5; ++g) {
        std::uint16_t n = 0;
        if (!DriveComm.WriteReg(1, 0x0702, std::uint16_t(g)) || !DriveComm.ReadRegs(1, 0x0703, &n, 1))
            return false;
        for (int no = 0; no < n; ++no)
            if (!DriveComm.ReadCfgBlock(1, std::uint16_t((g << 8) + no), w, 16))
                return false;
    }
    return relock();
}

// Command 4's drive traffic: the group counts.
bool directLayout()
{
    std::uint16_t w = 0;
    std::uint32_t id = 0;
    return DriveComm.ReadDeviceId(1, id) && unlock() && DriveComm.ReadRegs(1, 0x0701, &w, 1) && relock();
}

// The records that the layout command left in the workspace; none when it failed.
std::vector<std::uint16_t> workspaceRegisters()
{
    std::vector<std::uint16_t> out;
    for (int g = 0; g < std::min<int>(nGroupNo, kMaxParaGroups); ++g) {
        const auto& records = pParaInfo[std::size_t(g)];
        const std::size_t n = std::min<std::size_t>(std::size_t(std::max(nGroupCap[std::size_t(g)], 0)), records.size());
        for (std::size_t p = 0; p < n; ++p)
            out.push_back(std::uint16_t((g << 8) + records[p].Para_No));
    }
    return out;
}

bool directValues(const std::vector<std::uint16_t>& registers)
{
    std::uint16_t w[2];
    std::uint32_t id = 0;
    if (registers.empty() || !DriveComm.ReadDeviceId(1, id) || !unlock() || !DriveComm.ReadRegs(1, 0x0500, w, 2))
        return false;
    for (std::uint16_t reg : registers)
        if (!DriveComm.ReadRegs(1, reg, w, 1))
            return false;
    return relock();
}

// Marks for the write list every value a write-all sends: visible, writable, not the link's own
// settings (a write there moves the drive) nor P2-08 (a code, not a value).
int markWritable()
{
    int marked = 0;
    for (int g = 0; g < std::min<int>(nGroupNo, kMaxParaGroups); ++g) {
        auto& records = pParaInfo[std::size_t(g)];
        const std::size_t n = std::min<std::size_t>(std::size_t(std::max(nGroupCap[std::size_t(g)], 0)), records.size());
        for (std::size_t p = 0; p < n; ++p) {
            CParaInfo& r = records[p];
            const bool write = r.Is_Visible() && !r.Is_ReadOnly() && r.Is_WriteAll() && r.Para_Gp != 3 &&
                               !(r.Para_Gp == 2 && r.Para_No == 8);
            r.Set_Modify(write);
            marked += write;
        }
    }
    return marked;
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    const int runs = quick ? 1 : 5;
    const bool paced = !quick;
    QCoreApplication app(argc, argv);
    const QString bin = QStringLiteral(TORVEL_BIN_DIR);
    const auto codes = LoadDriveCodes(bin);
    if (!codes) {
        std::fprintf(stderr, "no DriveCodes.ini in %s\n", qPrintable(bin));
        return 1;
    }
    gCodes = *codes;
    torvel::sim::SimDrive drive;
    drive.setDriveCodes(*codes);
    if (!drive.loadParameters((bin + "/" + demo::kImageFile).toStdString(), 1012) || !drive.start()) {
        std::fprintf(stderr, "no simulated drive\n");
        return 1;
    }
    drive.setLink(1, kBaudCode, 0);
    drive.setPacing(paced);
    SetComDevice(1, QString::fromStdString(drive.devicePath()));
    nPort = 0;
    nSta = 1;
    nBaud = kBaudCode;
    nProtocol = 0;
    if (!DriveComm.OpenPort(0, kBaudCode, 0)) {
        std::fprintf(stderr, "%s\n", qPrintable(sErrMsg.get()));
        return 1;
    }
    bOnLine = true;

    torvel::ParaCfgTable table(bin + "/" + demo::kDatabaseFile);
    if (!table.open() || !table.Chk_Version_Exist(1012)) {
        std::fprintf(stderr, "no version 1012 in the table\n");
        return 1;
    }
    CParaThread thread(DriveComm, codes);
    Editor editor(thread);
    thread.SetTarget(&editor, nullptr);
    thread.SetQuery(table.checkedRows());

    // A failed command leaves nothing worth timing, nor a workspace the direct reads could use.
    auto figure = [&](const char* what, const std::function<bool()>& op) { return measure(what, drive, runs, op); };
    const auto config = figure("command 1", [&] { Clear_Para_Workspace(); return editor.run(1); });
    const auto configDirect = config ? figure("direct configuration read", directConfig) : std::nullopt;
    nParaSource = kSourceDrive;
    const auto layout = configDirect ? figure("command 4", [&] { Clear_Para_Workspace(); return editor.run(4); })
                                     : std::nullopt;
    const auto layoutDirect = layout ? figure("direct layout read", directLayout) : std::nullopt;
    const auto values = layoutDirect ? figure("command 2", [&] { return editor.run(2); }) : std::nullopt;
    const std::vector<std::uint16_t> registers = workspaceRegisters();
    const auto valuesDirect = values ? figure("direct value read", [&] { return directValues(registers); })
                                     : std::nullopt;
    nWriteMode = 0;
    int written = 0;
    const auto writeAll = valuesDirect ? figure("command 9", [&] {
        written = markWritable();
        return editor.run(9);
    })
                                       : std::nullopt;
    thread.shutdown(5000);
    DriveComm.ClosePort();
    if (!writeAll)
        return 1;

    std::printf("bench_para_read: version 1012, 38400 baud, ASCII 7N2, %s replies, median of %d\n",
                paced ? "paced" : "unpaced", runs);
    print("configuration from the drive (command 1)", *config);
    print("  same traffic straight on the link", *configDirect);
    print("layout from the table (command 4)", *layout);
    print("  its drive traffic straight on the link", *layoutDirect);
    print("all values from the drive (command 2)", *values);
    print("  same traffic straight on the link", *valuesDirect);
    const Figure whole{layout->totalMs + values->totalMs, layout->wireMs + values->wireMs,
                       layout->replyWireMs + values->replyWireMs};
    print("usual read: command 4 then command 2", whole);
    const double bare = layoutDirect->totalMs + valuesDirect->totalMs;
    const double extra = (layout->totalMs + values->totalMs - bare) / bare;
    std::printf("hand-shake and table over the bare link traffic of commands 4 and 2: %+.1f %%\n", 100.0 * extra);
    char writeWhat[64];
    std::snprintf(writeWhat, sizeof writeWhat, "%d values written to the drive (command 9)", written);
    print(writeWhat, *writeAll);
    const double cfgExtra = (config->totalMs - configDirect->totalMs) / configDirect->totalMs;
    std::printf("worker over the bare link traffic, configuration read: %+.1f %%\n", 100.0 * cfgExtra);
    return torvel::bench::exitCode();
}
