/*
 * Carries out the wizard's two drive exchanges, each under the port lock. CheckDriveForWizard
 * reads the device id and then the servo state register to decide whether the drive may take
 * values. WriteWizardEntries reads P1-01 and writes each accepted entry to its register, reporting
 * every sent row through rowDone. It sorts each code into taken, unanswered or not taken, and it
 * stops at a silent drive or at another drive answering. A failure to start carries the link's
 * error text from sErrMsg.
 */
#include "wizard_drive_write.h"

#include "link_globals.h"
#include "port_lock.h"
#include "torvel_comm.h"

WizardDriveCheckResult CheckDriveForWizard(CTorvel_COMM& comm, std::uint8_t station)
{
    WizardDriveCheckResult out;
    std::uint16_t servo = 0;
    {
        // The hold lives only in this block, so the lock is given back on every return and before
        // the servo state is judged.
        PortLockHold hold(kWizardLockOwner);
        if (!hold.held()) {
            out.error = sErrMsg.own();
            return out;
        }
        std::uint32_t id = 0;
        if (!comm.ReadDeviceId(station, id)) {
            out.error = sErrMsg.own();
            return out;
        }
        // A wrong device is not an error: error stays empty and only state tells.
        if (id != kWizardDeviceId) {
            out.state = WizardDriveCheck::WrongDevice;
            return out;
        }
        if (!comm.ReadRegs(station, kServoStateRegister, &servo, 1)) {
            out.error = sErrMsg.own();
            return out;
        }
    }
    // A servo word of 0x0003 has bit 0x0002 set and gives ServoOn; 0x0001 gives Ready.
    out.state = (servo & kServoOnBit) ? WizardDriveCheck::ServoOn : WizardDriveCheck::Ready;
    return out;
}

WizardWriteResult WriteWizardEntries(CTorvel_COMM& comm, std::uint8_t station, const WizardTable& table,
                                     const std::function<void(int row, WizardRowResult result)>& rowDone,
                                     const std::function<bool()>& keepGoing)
{
    WizardWriteResult out;
    PortLockHold hold(kWizardLockOwner);
    if (!hold.held()) {
        out.error = sErrMsg.own();
        return out;
    }
    std::uint16_t p101 = 0;
    if (!comm.ReadRegs(station, kP101Register, &p101, 1)) {
        out.error = sErrMsg.own();
        return out;
    }
    out.driveP101 = std::int16_t(p101);
    out.started = true;
    // Entries below kStatusOk are skipped uncounted; those above it take a row number but are not
    // sent, so row matches a list of every entry with a status of 0 or more.
    int row = 0;
    for (const auto& e : table) {
        if (e.Status < kStatusOk)
            continue;
        ++row;
        if (e.Status != kStatusOk)
            continue;
        // keepGoing is asked only until it first returns false; an empty keepGoing never cuts the
        // list.
        if (!out.cut && keepGoing && !keepGoing())
            out.cut = true;
        // Once stopped or cut, each remaining accepted entry is counted as a failure and listed as
        // not taken, with no rowDone call.
        if (!out.list.stoppedAt.isEmpty() || out.cut) {
            out.list.notTaken << e.Code;
            ++out.failures;
            continue;
        }
        // A code with no register address is refused without anything being sent.
        const auto address = WizardAddress(e.Code);
        if (!address) {
            out.list.notTaken << e.Code;
            ++out.failures;
            if (rowDone)
                rowDone(row, WizardRowResult::Refused);
            continue;
        }
        out.trace << e.Code + "->" + QString::asprintf("0x%x", unsigned(*address));
        WizardRowResult result = WizardRowResult::Taken;
        // Val goes out as its 16-bit pattern: -1 is written as 0xFFFF.
        if (comm.WriteReg(station, *address, std::uint16_t(e.Val))) {
            out.list.taken << e.Code;
        } else {
            ++out.failures;
            // Only the first failure's text is kept; later failures are only counted.
            if (out.firstFailure.isEmpty())
                out.firstFailure = sErrMsg.own();
            // Asked while the lock is held, so the answer is this write's own.
            if (comm.AnotherAnswered()) {
                // Another drive answers in the place of the one the list began with: nothing was
                // sent to it, and the list stops there.
                result = WizardRowResult::Refused;
                out.list.notTaken << e.Code;
                out.list.stoppedAt = e.Code;
            } else if (comm.DriveSilent()) {
                result = WizardRowResult::Unanswered;
                out.list.unanswered << e.Code;
                out.list.stoppedAt = e.Code;
            } else if (comm.Get_ExceptCode() != 0) {
                result = WizardRowResult::Refused;
                out.list.notTaken << e.Code;
            } else {
                result = WizardRowResult::Unanswered;  // a spoilt answer: it may have been carried out
                out.list.unanswered << e.Code;
            }
        }
        if (rowDone)
            rowDone(row, result);
    }
    return out;
}
