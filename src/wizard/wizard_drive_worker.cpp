/*
 * Runs the wizard's drive check and list write on a worker thread. The station, table, drive and
 * results pass between it and the GUI thread through fields guarded by mutex_. startCheck and
 * startWrite store their inputs under the lock, and begin sets the command and starts the thread.
 * check and write each copy their inputs under the lock and run the exchange without it. Each then
 * stores its result, which the window takes once through takeCheck or takeWrite, and posts a
 * WM_WIZARD_DRIVE report.
 */
#include "wizard_drive_worker.h"

#include <optional>
#include <utility>

#include "drive_gate.h"

namespace {

constexpr char kWindow[] = "ParaWizard_F";

} // namespace

WizardDriveWorker::WizardDriveWorker(CTorvel_COMM& comm) : comm_(comm) {}

// The thread is shut down before the members it reads are destroyed.
WizardDriveWorker::~WizardDriveWorker() { shutdownForDestruction(); }

void WizardDriveWorker::begin(Command command, std::uint8_t station)
{
    {
        // The station is stored before the command is set, so the run that the command starts
        // reads the new value.
        std::lock_guard lock(mutex_);
        station_ = station;
    }
    setCommand(command);
    start();
}

void WizardDriveWorker::startCheck(std::uint8_t station) { begin(kCheck, station); }

void WizardDriveWorker::startWrite(std::uint8_t station, const WizardTable& table)
{
    {
        std::lock_guard lock(mutex_);
        table_ = table;
    }
    begin(kWrite, station);
}

WizardDriveCheckResult WizardDriveWorker::takeCheck()
{
    std::lock_guard lock(mutex_);
    // Leaves a default result behind, so a second take returns Failed with no error.
    return std::exchange(checked_, {});
}

WizardWriteResult WizardDriveWorker::takeWrite()
{
    std::lock_guard lock(mutex_);
    return std::exchange(written_, {});
}

void WizardDriveWorker::runCommand(int command)
{
    if (command == kCheck)
        check();
    else if (command == kWrite)
        write();
}

void WizardDriveWorker::check()
{
    std::uint8_t station;
    {
        std::lock_guard lock(mutex_);
        station = station_;
        // Cleared before the check, so a check that binds no drive leaves none, and the next write
        // falls back to the first drive to answer.
        drive_ = {};
    }
    // The list that follows is bound to the drive that answers here.
    const ExchangesFor flow(ExchangesFor::kFirstToAnswer, kWindow, ExchangesFor::Use::Writes);
    WizardDriveCheckResult result = CheckDriveForWizard(comm_, station);
    {
        std::lock_guard lock(mutex_);
        checked_ = std::move(result);
        if (flow.bound())
            drive_ = flow.drive();
    }
    post(WM_WIZARD_DRIVE, kChecked, 0);
}

void WizardDriveWorker::write()
{
    std::uint8_t station;
    WizardTable table;
    DriveIdentity drive;
    {
        std::lock_guard lock(mutex_);
        station = station_;
        table = table_;
        drive = drive_;
    }
    // The question came between the check and the list: the link asks who answers before the
    // list's first exchange, and another drive gets nothing.
    std::optional<ExchangesFor> flow;
    if (drive.known())
        flow.emplace(drive, kWindow, ExchangesFor::Use::Writes);
    else
        flow.emplace(ExchangesFor::kFirstToAnswer, kWindow, ExchangesFor::Use::Writes);
    WizardWriteResult result = WriteWizardEntries(
        comm_, station, table,
        [this](int row, WizardRowResult r) { post(WM_WIZARD_DRIVE, kRow, (qintptr(row) << 2) | qintptr(r)); },
        [this] { return !stopRequested(); });
    // The binding ends before the result is stored and the window is told the write is over.
    flow.reset();
    {
        std::lock_guard lock(mutex_);
        written_ = std::move(result);
    }
    post(WM_WIZARD_DRIVE, kWritten, 0);
}
