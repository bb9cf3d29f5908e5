#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "wizard_tables.h"
#include "write_report.h"

class CTorvel_COMM;

inline constexpr int kWizardLockOwner = 0x402;
inline constexpr std::uint32_t kWizardDeviceId = 0x00030002;
inline constexpr std::uint16_t kServoStateRegister = 0x0009;
inline constexpr std::uint16_t kServoOnBit = 0x0002;
inline constexpr std::uint16_t kP101Register = 0x0101;

// Whether the connected device may take the wizard's values: a drive of this series with its
// servo off. Both reads run under one holding of the port lock, given back on every path. Runs on
// the wizard's worker (wizard_drive_worker.h); error is the calling thread's own failure text.
enum class WizardDriveCheck { Ready, Failed, WrongDevice, ServoOn };
struct WizardDriveCheckResult {
    WizardDriveCheck state = WizardDriveCheck::Failed;
    QString error;  // sErrMsg of a failed lock or read
};
WizardDriveCheckResult CheckDriveForWizard(CTorvel_COMM& comm, std::uint8_t station);

// Writes every accepted entry in table order, one register each, under one holding of the port
// lock. A write the drive refused or answered with a spoilt reply is counted and the next entry is
// still written; at a write the drive does not answer at all the write stops, so that the rest is
// not sent into a silent line one reply wait after the other. Before each write keepGoing is asked:
// false (the window closed, the program ends) ends the list there, so that nothing more is sent
// than the write already on the line.
struct WizardWriteResult {
    bool started = false;      // the lock was taken and P1-01 read
    QString error;             // why it did not start
    int failures = 0;          // entries the drive did not confirm, those left unsent included
    std::int16_t driveP101 = 0;
    QStringList trace;         // "P2-10->0x20a" per written entry
    WriteListOutcome list;     // the entries by code: taken, unanswered, not taken
    QString firstFailure;      // the link's text of the first write that failed
    bool cut = false;          // keepGoing ended the list before its end
};
enum class WizardRowResult { Taken, Refused, Unanswered };
// rowDone(row, result) runs for each entry sent; row counts the entries with a status >= 0 from 1.
WizardWriteResult WriteWizardEntries(CTorvel_COMM& comm, std::uint8_t station, const WizardTable& table,
                                     const std::function<void(int row, WizardRowResult result)>& rowDone,
                                     const std::function<bool()>& keepGoing = {});
