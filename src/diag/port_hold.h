#pragma once

#include <QString>
#include <cstdint>

// The port lock held for the length of a scope, and the drive operations of the tuning and I/O
// windows on DriveComm at station nSta. Each operation throws the link's text (sErrMsg) as a
// TextError when it fails, so that a window's handler has one place that reports.
class PortHold {
public:
    // Takes the lock for owner; throws the lock's text when it is refused.
    explicit PortHold(int owner);
    ~PortHold();
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;
    // Gives the lock back before the end of the scope (a box is shown after it).
    void release();

private:
    bool held_ = false;
};

void ReadDriveRegs(std::uint16_t address, std::uint16_t* words, int count);
std::uint16_t ReadDriveReg(std::uint16_t address);
void WriteDriveReg(std::uint16_t address, std::uint16_t value);
void WriteDriveRegs(std::uint16_t address, const std::uint16_t* values, int count);
// Throws `refusal` unless the drive is one of this series.
void CheckTorvBDrive(const QString& refusal);
