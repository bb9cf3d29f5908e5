/*
 * Keeps the one callback that records a stream stop owed to a drive, guarded by a mutex.
 */
#include "stream_stop_debt.h"

#include <mutex>

namespace {

std::mutex debtsMutex;
StreamStopOwed debts;

} // namespace

void SetStreamStopDebts(StreamStopOwed owed)
{
    std::lock_guard lock(debtsMutex);
    debts = std::move(owed);
}

void OweStreamStop(const DriveIdentity& drive)
{
    StreamStopOwed owed;
    {
        std::lock_guard lock(debtsMutex);
        // The callback is copied so that it runs outside the lock, and a drive that is not known
        // is dropped.
        owed = debts;
    }
    if (owed && drive.known())
        owed(drive);
}
