/*
 * Opens the P2-08 guard with the drive's codes and shuts it again when the scope ends, telling the
 * shared debt callbacks which drive the lock is owed to. open() writes the unlock codes and
 * records the debt after the first write. close(), or the destructor, writes the closing sequence
 * and reports whether it was answered. The callbacks form one process-wide set behind a mutex;
 * each use copies them out, so a callback runs without the mutex held.
 */
#include "p208_unlock.h"

#include <mutex>

#include "comm_messages.h"
#include "drive_gate.h"
#include "link_globals.h"
#include "torvel_comm.h"

namespace {

std::mutex debtsMutex;
P208Unlock::LockDebts lockDebts;

P208Unlock::LockDebts debts()
{
    std::lock_guard lock(debtsMutex);
    return lockDebts;
}

} // namespace

void P208Unlock::SetLockDebts(LockDebts d)
{
    std::lock_guard lock(debtsMutex);
    lockDebts = std::move(d);
}

P208Unlock::P208Unlock(CTorvel_COMM& comm, std::uint8_t station, Opening opening, Closing closing,
                       std::optional<DriveCodes> codes)
    : comm_(comm), station_(station), opening_(opening), closing_(closing), codes_(codes)
{
}

P208Unlock::~P208Unlock()
{
    // The destructor writes nothing when no opening was tried, when close() already ran, or when
    // keepOpen() was called.
    if (!opened_ || closed_ || keepOpen_)
        return;
    // The failure that ended the scope is the one to report, not the closing's.
    const QString failure = sErrMsg.get();
    close();
    sErrMsg = failure;
}

QString DriveCodesMissingText() { return CommMsg(32); }

bool P208Unlock::write(std::uint16_t value) { return comm_.WriteReg(station_, kRegister, value); }

void P208Unlock::owedFromNow()
{
    // A debt is recorded at most once per object, and only when the write just made was sent.
    if (keepOpen_ || owedTo_ || !comm_.LastOperationSent())
        return;
    const ExchangesFor* scope = ExchangesFor::current();
    // The drive is the one the current bound scope names, else the one identified last at the
    // station; an unknown drive records no debt.
    DriveIdentity drive = scope && scope->bound() ? scope->drive() : comm_.LastIdentified(station_);
    if (!drive.known())
        return;
    owedTo_ = drive;
    if (const LockDebts d = debts(); d.opened)
        d.opened(drive, closing_);
}

bool P208Unlock::open()
{
    if (!codes_) {
        sErrMsg = DriveCodesMissingText();
        return false;
    }
    // opened_ is set before the first write, so the destructor still closes when that write fails.
    opened_ = true;
    closed_ = false;
    const bool first = write(codes_->firstUnlock);
    owedFromNow();
    if (!first)
        return false;
    // With Opening::FirstCode, success rests on the first write alone.
    return opening_ == Opening::FirstCode || write(codes_->secondUnlock);
}

bool P208Unlock::close()
{
    if (!codes_)
        return false;
    if (keepOpen_)
        return true;
    // closed_ is set before writing, so the destructor does not retry a closing that failed.
    closed_ = true;
    bool shut = false;
    switch (closing_) {
    case Closing::ClosingCode: shut = write(codes_->closing); break;
    case Closing::ClosingThenSecond: shut = write(codes_->closing) && write(codes_->secondUnlock); break;
    case Closing::ZeroThenSecond: {
        // Both writes are tried whatever the first one's answer: nothing better can be done.
        const bool zero = write(0);
        // zero is tested after the second write, so that write is made even when the first failed.
        shut = write(codes_->secondUnlock) && zero;
        break;
    }
    }
    // Only a recorded debt is settled or marked due.
    if (owedTo_) {
        const LockDebts d = debts();
        if (shut && d.shut)
            d.shut(*owedTo_);
        else if (!shut && d.leftOpen)
            d.leftOpen(*owedTo_);
    }
    return shut;
}
