#include "p208_unlock.h"

#include "comm_messages.h"
#include "link_globals.h"
#include "torvel_comm.h"

P208Unlock::P208Unlock(CTorvel_COMM& comm, std::uint8_t station, Opening opening, Closing closing,
                       std::optional<DriveCodes> codes)
    : comm_(comm), station_(station), opening_(opening), closing_(closing), codes_(codes)
{
}

P208Unlock::~P208Unlock()
{
    if (!opened_ || closed_ || keepOpen_)
        return;
    // The failure that ended the scope is the one to report, not the closing's.
    const QString failure = sErrMsg.get();
    close();
    sErrMsg = failure;
}

QString DriveCodesMissingText() { return CommMsg(32); }

bool P208Unlock::write(std::uint16_t value) { return comm_.WriteReg(station_, kRegister, value); }

bool P208Unlock::open()
{
    if (!codes_) {
        sErrMsg = DriveCodesMissingText();
        return false;
    }
    opened_ = true;
    closed_ = false;
    if (!write(codes_->firstUnlock))
        return false;
    return opening_ == Opening::FirstCode || write(codes_->secondUnlock);
}

bool P208Unlock::close()
{
    if (!codes_)
        return false;
    if (keepOpen_)
        return true;
    closed_ = true;
    switch (closing_) {
    case Closing::ClosingCode: return write(codes_->closing);
    case Closing::ClosingThenSecond: return write(codes_->closing) && write(codes_->secondUnlock);
    case Closing::ZeroThenSecond: {
        // Both writes are tried whatever the first one's answer: nothing better can be done.
        const bool zero = write(0);
        return write(codes_->secondUnlock) && zero;
    }
    }
    return false;
}
