#pragma once

// The two holds every drive command of the parameter worker keeps for its run.
#include "link_globals.h"
#include "para_thread.h"
#include "para_thread_texts.h"
#include "port_lock.h"
#include "torvel_comm.h"

// Holds the port lock for one command: taken at construction (raising the lock's text), given
// back at release() or on every way out of the command.
class CParaThread::LockHold {
public:
    explicit LockHold(CParaThread& thread)
    {
        if (!thread.LockCom())
            throw ParaThreadError(sErrMsg.get());
        held_ = true;
    }
    ~LockHold() { release(); }
    void release()
    {
        if (held_)
            release_mutex();
        held_ = false;
    }

private:
    bool held_ = false;
};

// The P2-08 unlock of one command: opened by the two unlock codes, shut by 0 and the second code
// on every way out, failures and stops included, unless the command keeps it open on purpose.
class CParaThread::UnlockHold {
public:
    UnlockHold(CParaThread& thread, bool keepOpen) : thread_(thread), keepOpen_(keepOpen)
    {
        const DriveCodes& c = thread.codes();
        armed_ = true;  // a half-done sequence is shut as well
        try {
            thread.writeReg(kP208Register, c.firstUnlock);
            thread.writeReg(kP208Register, c.secondUnlock);
        }
        catch (...) {
            close();
            throw;
        }
    }
    ~UnlockHold() { close(); }
    void close()
    {
        if (!armed_ || keepOpen_)
            return;
        armed_ = false;
        // Failures are ignored: there is nothing better to do than to try both writes.
        thread_.comm_.WriteReg(std::uint8_t(nSta.load()), kP208Register, 0);
        thread_.comm_.WriteReg(std::uint8_t(nSta.load()), kP208Register, thread_.codes().secondUnlock);
    }

private:
    CParaThread& thread_;
    bool keepOpen_;
    bool armed_ = false;
};

