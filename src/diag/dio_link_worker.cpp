#include "dio_link_worker.h"

#include "drive_gate.h"
#include "drive_regs.h"
#include "drive_releases.h"
#include "link_globals.h"
#include "number_text.h"
#include "port_lock.h"

namespace {

constexpr int kCmdDeliver = 1;
constexpr int kCmdPoll = 2;
constexpr std::uint16_t kP2_30 = 0x021E, kP3_06 = 0x0306, kP4_06 = 0x0406, kP4_09 = 0x0409;

} // namespace

DioLinkWorker::~DioLinkWorker() { shutdown(10000); }

bool DioLinkWorker::begin(int command)
{
    if (isBusy())
        return false;
    setCommand(command);
    start();
    return true;
}

bool DioLinkWorker::startDeliver() { return begin(kCmdDeliver); }

bool DioLinkWorker::startPoll(QObject* window, bool readServo, const DriveReleases::Drive& own)
{
    if (isBusy())
        return false;
    setTarget(window);
    readServo_ = readServo;
    own_ = own;
    return begin(kCmdPoll);
}

void DioLinkWorker::runCommand(int command)
{
    if (command == kCmdPoll) {
        poll();
        return;
    }
    if (command != kCmdDeliver)
        return;
    PortLockHold hold(DriveReleases::kWorkerOwner, kLockWaitMs);
    if (hold.held())
        DriveReleases::instance().deliverLogged();
}

void DioLinkWorker::poll()
{
    DriveReleases& releases = DriveReleases::instance();
    PortLockHold hold(DriveReleases::kWorkerOwner, kLockWaitMs);
    if (!hold.held()) {
        post(WM_DIO_POLL_FAILED, 0, 0, sErrMsg.own());
        return;
    }
    try {
        // What is owed goes before anything is read, each debt to its own drive; the poll's reads
        // go only to the window's drive, never to another one in its place.
        releases.deliver();
        const ExchangesFor bound(own_, "DIO_F");
        const std::uint64_t writes = releases.polledWrites();
        std::uint16_t w[2] = {};
        ReadDriveRegs(kP4_06, w, 2);
        const std::uint16_t status = ReadDriveReg(kP4_09);
        const std::uint16_t mask = ReadDriveReg(kP3_06);
        const bool readServo = readServo_;
        const std::uint16_t servo = readServo ? ReadDriveReg(kP2_30) : 0;
        const auto words = (quint64(w[0]) << 48) | (quint64(w[1]) << 32) | (quint64(status) << 16) | mask;
        const auto extra = (qint64(writes) << 17) | (readServo ? 1 << 16 : 0) | servo;
        post(WM_DIO_POLL, qintptr(words), qintptr(extra));
    } catch (const DriveError& e) {
        if (e.another())
            post(WM_DIO_POLL_FAILED, DriveReleases::kAnotherAnswers, 0, releases.anotherAnswersText(own_));
        else
            post(WM_DIO_POLL_FAILED, e.silent() ? 1 : 0, 0, e.text());
    } catch (const TextError& e) {
        post(WM_DIO_POLL_FAILED, 0, 0, e.text());
    }
}
