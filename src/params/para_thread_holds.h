#pragma once

// The two holds every drive command of the parameter worker keeps for its run: the port lock and
// the P2-08 unlock of the link, raising their refusals as the command's failure.
#include <optional>

#include "drive_gate.h"
#include "link_globals.h"
#include "p208_unlock.h"
#include "para_thread.h"
#include "para_thread_texts.h"
#include "port_lock.h"
#include "torvel_comm.h"

// Holds the port lock for one command: taken at construction (raising the lock's text), given
// back at release() or on every way out of the command. The command's exchanges go to the drive
// the editor's check talked to when one guards it, else to the drive that answers at its first
// one (a command that writes asks who that is first): a break inside the list, or a box between
// the check and the list, stops it at the drive it began with.
class CParaThread::LockHold : public PortLockHold {
public:
    explicit LockHold(CParaThread& thread, ExchangesFor::Use use = ExchangesFor::Use::Reads)
        : PortLockHold(kOwnerId)
    {
        if (thread.listDrive_.known())
            list_.emplace(thread.listDrive_, "ParaList_F", use);
        else
            list_.emplace(ExchangesFor::kFirstToAnswer, "ParaList_F", use);
        if (!held())
            throw ParaThreadError(sErrMsg.get());
    }
    // The command's own write moved its drive to another station: the windows bound to that drive
    // and what is owed to it follow it there.
    void moveStation(int station)
    {
        const DriveIdentity from = list_->drive();
        list_->moveStation(station);
        if (list_->bound())
            NoteDriveMoved(from, station);
    }

private:
    std::optional<ExchangesFor> list_;
};

// The P2-08 unlock of one command: opened by the two unlock codes, shut by 0 and the second code
// on every way out, failures and stops included, unless the command keeps it open on purpose.
class CParaThread::UnlockHold : public P208Unlock {
public:
    UnlockHold(CParaThread& thread, bool keepOpen)
        : P208Unlock(thread.comm_, std::uint8_t(nSta.load()), Opening::BothCodes, Closing::ZeroThenSecond,
                     thread.codes_)
    {
        if (!hasCodes())
            throw ParaThreadError(DriveCodesMissingText());
        if (keepOpen)
            P208Unlock::keepOpen();
        thread.checkStop();
        if (!open()) {
            // A half-done sequence is shut as well, by the end of the scope.
            thread.linkErr_ = sErrMsg.get();
            throw ParaThreadError(thread.linkErr_);
        }
    }
    // Failures are ignored: there is nothing better to do than to try both writes.
    void close() { P208Unlock::close(); }
};
