// The drive scan of CTorvel_COMM: every protocol code, within it baud codes 0-5, station 255.
#include "comm_messages.h"
#include "link_globals.h"
#include "tick_timer.h"
#include "torvel_comm.h"

namespace {

constexpr int kProtocolCodes = 9;
constexpr int kScannedBaudCodes = 6;  // 6 repeats the rate of 5, and 7 is not scanned
constexpr std::uint8_t kAnyStation = 255;
constexpr std::uint16_t kStationRegister = 0x0300;  // P3-00, the drive's own station number
constexpr int kSetupFailuresAllowed = 5;
constexpr int kScanReadTries = 2;
constexpr int kOpenReadTries = 3;

} // namespace

void CTorvel_COMM::setReadTries(int tries)
{
    std::lock_guard lock(mutex_);
    nReadTries = tries;
}

void CTorvel_COMM::setScanning(bool on)
{
    std::lock_guard lock(mutex_);
    bScanning = on;
}

bool CTorvel_COMM::setupForScan(int port, int baudCode, int protocolCode, int& failedInRow)
{
    while (!SetupPort(baudCode, protocolCode)) {
        if (++failedInRow >= kSetupFailuresAllowed)
            return false;
        BusyDelay(3, clock_);
        ClosePort();
        OpenPort(port, baudCode, protocolCode);
        // The reopen must not give the rest of the scan's replies more read calls.
        setReadTries(kScanReadTries);
    }
    failedInRow = 0;
    return true;
}

CTorvel_COMM::ScanEnd CTorvel_COMM::scanCombinations(int port, int& station, int& baudCode, int& protocolCode,
                                                     QString& cause)
{
    int failedInRow = 0;
    for (int p = 0; p < kProtocolCodes; ++p) {
        for (int b = 0; b < kScannedBaudCodes; ++b) {
            if (bStopAutoDetect) {
                sErrMsg = CommMsg(17);
                return ScanEnd::Stopped;
            }
            if (!setupForScan(port, b, p, failedInRow)) {
                sCommErrCode = QStringLiteral(".0052");
                cause = CommMsg(33);
                return ScanEnd::Failed;
            }
            std::uint16_t word = 0;
            if (ReadRegs(kAnyStation, kStationRegister, &word, 1)) {
                station = std::int16_t(word);
                baudCode = b;
                protocolCode = p;
                return ScanEnd::Found;
            }
            cause = sErrMsg.get();  // the last read's failure explains a scan that finds nothing
            BusyDelay(50, clock_);
        }
    }
    return ScanEnd::Failed;
}

bool CTorvel_COMM::AutoDetect(int port, int& station, int& baudCode, int& protocolCode)
{
    QString cause;
    if (!OpenPort(port, 0, 0)) {
        cause = sErrMsg.get();
    }
    else {
        setReadTries(kScanReadTries);
        // Combinations that do not match are silent by nature: each gets the whole wait.
        setScanning(true);
        const ScanEnd end = scanCombinations(port, station, baudCode, protocolCode, cause);
        setScanning(false);
        switch (end) {
        case ScanEnd::Found:
            ClosePort();
            setReadTries(kOpenReadTries);
            return true;
        case ScanEnd::Stopped:
            return false;  // the caller closes the port
        case ScanEnd::Failed:
            break;
        }
    }
    sErrMsg = "#CErr102 " + sCommErrCode.get() + "\n" + CommMsg(3) + "\n\n" + cause;
    ClosePort();
    return false;
}
