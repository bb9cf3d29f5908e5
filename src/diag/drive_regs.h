#pragma once

#include <QString>
#include <cstdint>

#include "number_text.h"

// Device id of a drive of this series.
inline constexpr std::uint32_t kTorvelBDriveId = 0x00030002;

// A drive exchange that failed, with the link's text and what the drive did: it refused (an
// exception reply: a write was not carried out, a register it does not read), it said nothing at
// all, or its answer was spoilt. Only a refused write is known not to have been carried out.
class DriveError : public TextError {
public:
    enum class Kind { Refused, Silent, Spoilt };
    DriveError(QString text, Kind kind) : TextError(std::move(text)), kind_(kind) {}
    Kind kind() const { return kind_; }
    bool silent() const { return kind_ == Kind::Silent; }

private:
    Kind kind_;
};

// The drive operations of the tuning and I/O windows on DriveComm at station nSta, made while the
// caller holds the port lock. Each throws the link's text (sErrMsg) as a DriveError when it fails,
// so that a window's handler has one place that reports.
void ReadDriveRegs(std::uint16_t address, std::uint16_t* words, int count);
std::uint16_t ReadDriveReg(std::uint16_t address);
void WriteDriveReg(std::uint16_t address, std::uint16_t value);
void WriteDriveRegs(std::uint16_t address, const std::uint16_t* values, int count);
// Throws what the link's last exchange left (sErrMsg), as the operations above do; `write` when it
// was a one-register write, whose refusal shows in its exception code.
[[noreturn]] void ThrowDriveFailure(bool write);
// The device id (function 0x67).
std::uint32_t ReadDriveId();
// Throws `refusal` unless the drive is one of this series.
void CheckTorvBDrive(const QString& refusal);
