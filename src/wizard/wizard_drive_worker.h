#pragma once

#include <QtGlobal>
#include <cstdint>
#include <mutex>

#include "drive_identity.h"
#include "wizard_drive_write.h"
#include "worker_thread.h"

class CTorvel_COMM;

// What the wizard's worker posts to its window (wParam one of WizardDriveWorker::Report).
inline constexpr int WM_WIZARD_DRIVE = 0x81B4;

// The wizard's exchanges with the drive, run off the GUI thread so that a drive that falls silent
// under them never holds up the event loop: the check of the drive before the question, then the
// write of the list after it. The list goes only to the drive the check talked to, whatever the
// question left time for. One window's worker: it reports to that window alone, and the window
// joins it before it goes.
class WizardDriveWorker final : public torvel::WorkerThread {
public:
    enum Report : int {
        kChecked = 1,  // takeCheck() holds the result
        kRow = 2,      // lParam: RowOf / ResultOf
        kWritten = 3,  // takeWrite() holds the result
    };
    explicit WizardDriveWorker(CTorvel_COMM& comm);
    ~WizardDriveWorker() override;

    // GUI thread, one step at a time: the write is started from the check's report, which may
    // arrive before the check's command has returned (the start is kept, not lost).
    void startCheck(std::uint8_t station);
    // The accepted entries of table, to the drive the last check talked to.
    void startWrite(std::uint8_t station, const WizardTable& table);

    WizardDriveCheckResult takeCheck();
    WizardWriteResult takeWrite();

    static int RowOf(qintptr lParam) { return int(lParam >> 2); }
    static WizardRowResult ResultOf(qintptr lParam) { return WizardRowResult(lParam & 3); }

protected:
    void runCommand(int command) override;

private:
    enum Command : int { kCheck = 1, kWrite = 2 };
    void begin(Command command, std::uint8_t station);
    void check();
    void write();

    CTorvel_COMM& comm_;
    std::mutex mutex_;
    std::uint8_t station_ = 0;
    WizardTable table_;
    DriveIdentity drive_;  // the drive the last check talked to
    WizardDriveCheckResult checked_;
    WizardWriteResult written_;
};
