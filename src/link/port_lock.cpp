#include "port_lock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "diag_log.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "number_text.h"
#include "text_services.h"
#include "torvel_comm.h"
#include "user_wait.h"
#include "worker_thread.h"

std::atomic<int> nComOwner{0};
std::atomic<int> nComLockCount{0};
std::atomic<std::uint32_t> nComWaitResult{0};

namespace {

std::atomic<std::uint64_t> holdSerial{0};

std::atomic<int> waitMs{kComLockWaitMs};

// Holds counted per owner thread, like the named mutex it stands for.
class ComPortLock {
public:
    // A claim is the hold of a user that closes and reopens the port itself. The GUI thread goes
    // before every worker that asks after it: a user's click waits for the exchange already on the
    // line, never for a queue of polls behind it.
    bool acquire(int ownerId, int timeoutMs, bool claim = false)
    {
        std::unique_lock lock(mutex_);
        const auto me = std::this_thread::get_id();
        if (depth_ > 0 && owner_ == me) {
            ++depth_;
            return true;
        }
        const bool gui = torvel::onGuiThread();
        if (gui)
            ++guiWaiting_;
        const bool got = waitFree(lock, timeoutMs, [&] { return depth_ == 0 && (gui || guiWaiting_ == 0); });
        if (gui)
            --guiWaiting_;
        if (!got)
            return false;
        owner_ = me;
        depth_ = 1;
        holder_ = ownerId;
        claimed_ = claim;
        ++holdSerial;
        return true;
    }

    // The calling thread holds a claim: the port may be closed or in another's use right now.
    bool claimedByCaller()
    {
        std::lock_guard lock(mutex_);
        return depth_ > 0 && claimed_ && owner_ == std::this_thread::get_id();
    }

    // The owner whose first hold the calling thread is inside; 0 when the thread holds nothing.
    int holderOfCaller()
    {
        std::lock_guard lock(mutex_);
        return depth_ > 0 && owner_ == std::this_thread::get_id() ? holder_ : 0;
    }

    // Gives back one hold of the calling thread; -1 when it holds none, else the holds left.
    int release()
    {
        std::lock_guard lock(mutex_);
        if (depth_ == 0 || owner_ != std::this_thread::get_id())
            return -1;
        if (--depth_ == 0) {
            owner_ = {};
            holder_ = 0;
            claimed_ = false;
            // Every waiter checks again: the GUI thread may be among them, and it goes first.
            free_.notify_all();
        }
        return depth_;
    }

private:
    // The wait for another thread's hold. The user's own wait on the GUI thread checks in between
    // short slices, outside the lock's mutex, so that its pointer can show it is busy.
    template <class Ready> bool waitFree(std::unique_lock<std::mutex>& lock, int timeoutMs, Ready ready)
    {
        if (!torvel::UserWait::active())
            return free_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (ready())
                return true;
            const auto now = std::chrono::steady_clock::now();
            if (now >= end)
                return false;
            free_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                     end - now, std::chrono::milliseconds(torvel::UserWait::kSliceMs)));
            lock.unlock();
            torvel::UserWait::checkIn();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable free_;
    std::thread::id owner_;
    int depth_ = 0;
    int holder_ = 0;
    int guiWaiting_ = 0;
    bool claimed_ = false;
};

ComPortLock& portLock()
{
    static ComPortLock lock;
    return lock;
}

QString systemError(int err) { return QString::number(err) + ":" + QString::fromLocal8Bit(std::strerror(err)); }

// Reopens a port whose error state cannot be read; false when that fails too.
bool repairPort()
{
    if (DriveComm.CheckCommError())
        return true;
    Add2Inf(QStringLiteral("ClearComBuff fail!"));
    if (DriveComm.IsOpen())
        DriveComm.ClosePort();
    return DriveComm.OpenPort(nPort, nBaud, nProtocol);
}

void giveBack(int holdsLeft)
{
    nComWaitResult = kComReleased;
    --nComLockCount;
    if (holdsLeft == 0)
        nComOwner = 0;
}

} // namespace

void SetComLockWaitMs(int ms) { waitMs = ms; }
int ComLockWaitMs() { return waitMs; }

namespace {

bool getMutex(int ownerId, int wait, bool logTimeout)
{
    if (ScopeRunning == 1) {
        sErrMsg = GetGlobalMsg(1, QStringLiteral("Scope is Running!")) + "\n" +
                  GetGlobalMsg(104, QStringLiteral("Can't get com port control!"));
        return false;
    }
    if (!bOnLine) {
        sErrMsg = GetGlobalMsg(105, QStringLiteral("It's Off-Line now! Please Set it On-Line!"));
        return false;
    }
    // The settings window's claim on this very thread (a timer of a window ticks under its modal
    // dialog): the port is being closed, scanned or reopened, and no repair may reopen it under
    // the scan.
    if (portLock().claimedByCaller()) {
        sErrMsg = GetGlobalMsg(104, QStringLiteral("Can't get com port control!"));
        return false;
    }
    if (!portLock().acquire(ownerId, wait)) {
        nComWaitResult = kComWaitTimeout;
        const int err = ETIMEDOUT;
        if (logTimeout)
            Add2Inf("Com User:" + ComOwnerName() + "  GetLastError()=" + systemError(err) + " \nComport Object Timeout");
        sErrMsg = GetGlobalMsg(104, QStringLiteral("Can't get com port control!")) + "\n\n" + systemError(err);
        return false;
    }
    // Set off-line while this waited (the settings window closed the port under its own hold): the
    // repair below would open the port again behind the user's back.
    if (!bOnLine) {
        portLock().release();
        sErrMsg = GetGlobalMsg(105, QStringLiteral("It's Off-Line now! Please Set it On-Line!"));
        return false;
    }
    nComWaitResult = kComWaitAcquired;
    ++nComLockCount;
    if (!repairPort()) {
        sErrMsg = GetGlobalMsg(102, QStringLiteral("Can't connect Device!"));
        Add2Inf(QStringLiteral("Re-init com faile in get_mutex()"));
        // The port is gone (the adapter pulled): the program is off-line, as after any lost
        // connection, until the user sets it on-line again.
        bOnLine = false;
        ShowLinkState();
        giveBack(portLock().release());
        return false;
    }
    nComOwner = ownerId;
    return true;
}

} // namespace

bool get_mutex(int ownerId) { return getMutex(ownerId, waitMs, true); }

bool try_get_mutex(int ownerId, int timeoutMs) { return getMutex(ownerId, timeoutMs, false); }

int PortLockOwnerOfCaller() { return portLock().holderOfCaller(); }

std::uint64_t PortLockHoldSerial() { return holdSerial.load(); }

PortLockHold::PortLockHold(int owner, Refusal refusal) : held_(get_mutex(owner))
{
    if (!held_ && refusal == Refusal::Throw)
        throw TextError(sErrMsg.get());
}

PortLockHold::PortLockHold(int owner, int timeoutMs) : held_(try_get_mutex(owner, timeoutMs)) {}


void PortLockHold::release()
{
    if (held_)
        release_mutex();
    held_ = false;
    wait_.end();
}

bool take_port_lock(int ownerId, int timeoutMs)
{
    if (!portLock().acquire(ownerId, timeoutMs, true)) {
        nComWaitResult = kComWaitTimeout;
        return false;
    }
    nComWaitResult = kComWaitAcquired;
    ++nComLockCount;
    nComOwner = ownerId;
    return true;
}

void release_mutex()
{
    const int holdsLeft = portLock().release();
    if (holdsLeft >= 0)
        giveBack(holdsLeft);
}

QString ComOwnerName()
{
    switch (nComOwner.load()) {
    case 0: return QStringLiteral("NoUsed");
    case 0x100: return QStringLiteral("Empty");
    case 0x101: return QStringLiteral("MainForm");
    case 0x102: return QStringLiteral("SettingForm");
    case 0x201: return QStringLiteral("Scope");
    case 0x202: return QStringLiteral("Gain");
    case 0x203: return QStringLiteral("DIO");
    case 0x204: return QStringLiteral("Monitor");
    case 0x205: return QStringLiteral("Analog");
    case 0x301: return QStringLiteral("SysInf");
    case 0x302: return QStringLiteral("Alarm Form");
    case 0x401: return QStringLiteral("ParaWizard");
    case 0x402: return QStringLiteral("Para");
    case 0x412: return QStringLiteral("BgThd");
    case 0x413: return QStringLiteral("MonThd");
    case 0x414: return QStringLiteral("ParaTHd");
    case 0x415: return QStringLiteral("DIOThd");
    default: return QStringLiteral("Unknown");
    }
}
