/*
 * Runs DriveComm's register and device-id exchanges at station nSta, and turns each failure into a
 * DriveError from one place. linkFailure picks the kind in this order: another drive answered, the
 * drive said nothing, the drive refused, and otherwise the answer was spoilt.
 */
#include "drive_regs.h"

#include "frame_fault.h"
#include "link_globals.h"
#include "number_text.h"
#include "torvel_comm.h"

namespace {

// Read while the caller still holds the port lock, so no other user's exchange stands in.
[[noreturn]] void linkFailure(bool write = false)
{
    auto kind = DriveError::Kind::Spoilt;
    // A one-register write shows a refusal in its exception code. Reads and multi-register writes
    // show it by comparing sCommErrCode with the refused fault's code.
    if (DriveComm.AnotherAnswered())
        kind = DriveError::Kind::Another;
    else if (DriveComm.DriveSilent())
        kind = DriveError::Kind::Silent;
    else if (write ? DriveComm.Get_ExceptCode() != 0 : sCommErrCode.own() == QLatin1String(kFaultRefused.code))
        kind = DriveError::Kind::Refused;
    throw DriveError(sErrMsg.own(), kind, DriveComm.LastOperationSent());
}

// Only the low 8 bits of nSta are used.
std::uint8_t station() { return std::uint8_t(nSta.load()); }

} // namespace

void ThrowDriveFailure(bool write) { linkFailure(write); }

void ReadDriveRegs(std::uint16_t address, std::uint16_t* words, int count)
{
    if (!DriveComm.ReadRegs(station(), address, words, count))
        linkFailure();
}

std::uint16_t ReadDriveReg(std::uint16_t address)
{
    std::uint16_t w = 0;
    // A single read goes through the block read, so its failures are classified the same way.
    ReadDriveRegs(address, &w, 1);
    return w;
}

void WriteDriveReg(std::uint16_t address, std::uint16_t value)
{
    if (!DriveComm.WriteReg(station(), address, value))
        linkFailure(true);
}

void WriteDriveRegs(std::uint16_t address, const std::uint16_t* values, int count)
{
    if (!DriveComm.WriteRegs(station(), address, values, count))
        linkFailure();
}

std::uint32_t ReadDriveId()
{
    std::uint32_t id = 0;
    if (!DriveComm.ReadDeviceId(station(), id))
        linkFailure();
    return id;
}

void CheckTorvBDrive(const QString& refusal)
{
    // A wrong id throws a plain TextError carrying the caller's text, not a DriveError.
    if (ReadDriveId() != kTorvelBDriveId)
        throw TextError(refusal);
}
