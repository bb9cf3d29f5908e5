#pragma once

#include <QString>
#include <cstdint>

#include "number_text.h"

// Device id of a drive of this series.
inline constexpr std::uint32_t kTorvelBDriveId = 0x00030002;

// A drive exchange that failed, with the link's text and what the drive did: it refused (an
// exception reply: a write was not carried out, a register it does not read), it said nothing at
// all, or its answer was spoilt; or another drive answers in the place of the one the exchange was
// meant for, and nothing was sent. Only a refused write and another drive's are known not to have
// been carried out.
class DriveError : public TextError {
public:
    enum class Kind { Refused, Silent, Spoilt, Another };
    DriveError(QString text, Kind kind, bool sent = true) : TextError(std::move(text)), kind_(kind), sent_(sent) {}
    Kind kind() const { return kind_; }
    // The request went out: the link's gate did not keep it back (another drive answering, or
    // nobody answering who it is). One that never went out changed nothing in any drive.
    bool sent() const { return sent_; }
    bool silent() const { return kind_ == Kind::Silent; }
    bool another() const { return kind_ == Kind::Another; }

private:
    Kind kind_;
    bool sent_;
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
