#include "app_background_thread.h"

#include "drive_gate.h"
#include "link_globals.h"
#include "p208_unlock.h"
#include "torvel_comm.h"

namespace {

constexpr std::uint32_t kTorvelBDriveId = 0x00030002;
constexpr std::uint16_t kMotorRegister = 0x0004;     // P0-04, shows the motor type after code 13
constexpr std::uint16_t kMotorTypeSelect = 13;
constexpr std::uint16_t kRatingRegister = 0x0500;    // two drive rating words
constexpr int kDetectCommand = 1;

} // namespace

TAppBackgroundThread* BgThd = nullptr;

TAppBackgroundThread::TAppBackgroundThread(CTorvel_COMM& comm, torvel::Clock& clock)
    : comm_(comm), clock_(clock)
{
}

TAppBackgroundThread::~TAppBackgroundThread()
{
    // A scan in progress ends at its next check instead of running through every combination.
    if (isBusy())
        bStopAutoDetect = true;
    shutdownForDestruction();
}

void TAppBackgroundThread::SetTarget(QObject* window, int message)
{
    message_ = message;
    setTarget(window);
}

void TAppBackgroundThread::StartDetect(int port)
{
    port_ = port;
    state_ = kDetecting;
    setCommand(kDetectCommand);
    start();
}

void TAppBackgroundThread::runCommand(int command)
{
    if (command == kDetectCommand)
        RunDetectJob();
    // A request made after the job's end stays pending, never overwritten.
    int ending = kEnding;
    state_.compare_exchange_strong(ending, kIdle);
}

void TAppBackgroundThread::RunDetectJob()
{
    // Other users of the port are refused for the job's run instead of interleaving with the scan.
    const bool wasOnLine = bOnLine.exchange(false);
    const int port = port_;
    int station = 0, baud = 0, protocol = 0;
    const bool found = comm_.AutoDetect(port, station, baud, protocol);
    if (found) {
        post(message_, DetectStation, station);
        post(message_, DetectBaud, baud);
        post(message_, DetectProtocol, protocol);
        // Who answers (its device id, then P0-00): what the job reads of it, the unlock of its
        // ratings included, goes to that drive only.
        DriveIdentity drive;
        if (comm_.OpenPort(port, baud, protocol) && comm_.Identify(std::uint8_t(station), drive) &&
            drive.id == kTorvelBDriveId) {
            const ExchangesFor bound(drive, "Setting_F");
            readDriveKind(station, drive.firmware);
        }
    }
    // The port is given back before the final report: once the window has it, the user may
    // connect at once, and the job must not close that new connection.
    comm_.ClosePort();
    bOnLine = wasOnLine;
    state_ = kEnding;
    post(message_, found ? DetectFound : DetectNothing, 0);
}

void TAppBackgroundThread::readDriveKind(int station, int version)
{
    const auto sta = std::uint8_t(station);
    if (version != DriveIdentity::kUnknown)
        post(message_, DetectVersion, std::int16_t(version));
    else
        post(message_, DetectNoVersion, 0);
    readRatings(sta);
}

void TAppBackgroundThread::readRatings(std::uint8_t sta)
{
    P208Unlock unlock(comm_, sta);
    if (!unlock.hasCodes())
        return;  // without the drive's codes the hidden rating registers stay closed
    std::uint16_t words[2] = {};
    const bool read = unlock.open() && comm_.ReadRegs(sta, kRatingRegister, words, 2);
    if (read)
        post(message_, DetectDriveRating, (qintptr(words[0]) << 16) | words[1]);
    // The closing write follows every unlock attempt, whatever failed after it.
    unlock.close();
    if (!read)
        return;
    clock_.sleepMs(10);
    comm_.WriteReg(sta, kMotorRegister, kMotorTypeSelect);
    clock_.sleepMs(10);
    std::uint16_t motor = 0;
    if (comm_.ReadRegs(sta, kMotorRegister, &motor, 1))
        post(message_, DetectMotor, std::int16_t(motor));
    unlock.close();
}
