#pragma once

#include <QString>
#include <cstdint>

// Device id of a drive of this series.
inline constexpr std::uint32_t kTorvelBDriveId = 0x00030002;

// The drive operations of the tuning and I/O windows on DriveComm at station nSta, made while the
// caller holds the port lock. Each throws the link's text (sErrMsg) as a TextError when it fails,
// so that a window's handler has one place that reports.
void ReadDriveRegs(std::uint16_t address, std::uint16_t* words, int count);
std::uint16_t ReadDriveReg(std::uint16_t address);
void WriteDriveReg(std::uint16_t address, std::uint16_t value);
void WriteDriveRegs(std::uint16_t address, const std::uint16_t* values, int count);
// Throws `refusal` unless the drive is one of this series.
void CheckTorvBDrive(const QString& refusal);
