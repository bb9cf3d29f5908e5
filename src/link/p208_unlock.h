#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "drive_codes.h"
#include "drive_identity.h"

class CTorvel_COMM;

// The drive's guard on P2-08 (register 0x0208) opened for one scope of exchanges and shut again on
// every way out of it: early returns, failed writes and exceptions included. The codes come from
// DriveCodes.ini; without them nothing is written, since a zero in their place would be a code the
// drive never asked for.
//
// Whoever opens it, the lock is owed to the drive the opening went to from its first write on (a
// lost answer may hide an unlock the drive took): the owner of what the program owes a drive is
// told, and gets it to that drive when a closing was not answered.
class P208Unlock {
public:
    // Which codes open the guard: the full unlock (first, then second code) for the hidden and
    // protected registers, or the first code alone, which the drive asks before a write of the
    // auto-tuning control P2-47.
    enum class Opening { BothCodes, FirstCode };
    // What shuts it: the closing code; the closing code and then the second unlock code again (the
    // scope's assigned channels); 0 and then the second unlock code (the parameter worker).
    enum class Closing { ClosingCode, ClosingThenSecond, ZeroThenSecond };

    static constexpr std::uint16_t kRegister = 0x0208;

    // codes: the drive's codes as LoadDriveCodes gives them (read from the program folder unless
    // the caller already holds them); nothing when DriveCodes.ini is missing or incomplete.
    P208Unlock(CTorvel_COMM& comm, std::uint8_t station, Opening opening = Opening::BothCodes,
               Closing closing = Closing::ClosingCode, std::optional<DriveCodes> codes = LoadDriveCodes());
    ~P208Unlock();
    P208Unlock(const P208Unlock&) = delete;
    P208Unlock& operator=(const P208Unlock&) = delete;

    bool hasCodes() const { return codes_.has_value(); }
    // Writes the opening codes. False with the reason in sErrMsg: the codes are missing (nothing
    // was written) or a write failed (the scope still shuts the guard, as an unanswered write may
    // have reached the drive).
    bool open();
    // Shuts the guard now, whether or not it was opened; true when every write was answered.
    // Calling it again writes the closing again. Once called, the end of the scope writes nothing.
    bool close();
    // Leaves the guard as the opening set it (the engineering flag of the parameter worker): close()
    // and the end of the scope then write nothing, and nothing is owed.
    void keepOpen() { keepOpen_ = true; }

    // What the owner of debts is told: the lock owed to a drive from an opening's first write on
    // (the closing it takes; still in use), due when a closing was not answered, settled when one
    // was. The drive is the one the calling thread's exchanges are meant for (drive_gate.h), or the
    // one identified last at the station.
    struct LockDebts {
        std::function<void(const DriveIdentity& drive, Closing closing)> opened;
        std::function<void(const DriveIdentity& drive)> leftOpen;
        std::function<void(const DriveIdentity& drive)> shut;
    };
    static void SetLockDebts(LockDebts debts);

private:
    bool write(std::uint16_t value);
    void owedFromNow();

    CTorvel_COMM& comm_;
    std::uint8_t station_;
    Opening opening_;
    Closing closing_;
    std::optional<DriveCodes> codes_;
    bool opened_ = false;  // an opening write was sent
    bool closed_ = false;
    bool keepOpen_ = false;
    std::optional<DriveIdentity> owedTo_;  // the drive the lock is owed to since this opening
};

// The refusal when DriveCodes.ini is missing or incomplete.
QString DriveCodesMissingText();
