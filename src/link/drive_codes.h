#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The drive's P2-08 codes: the unlock sequence that guards hidden and protected registers, the
// code that closes it again, and the parameter-reset requests. They belong to the drive, not to
// the program, so they come from DriveCodes.ini beside the program and are never shown or logged.
struct DriveCodes {
    std::uint16_t firstUnlock = 0;
    std::uint16_t secondUnlock = 0;
    std::uint16_t closing = 0;
    std::uint16_t reset = 0;
    std::uint16_t secondReset = 0;
    std::uint16_t resetArming = 0;
};

// Reads DriveCodes.ini from folder (the program folder when empty). Nothing when the file or one
// of its six keys is missing or out of the 16-bit range.
std::optional<DriveCodes> LoadDriveCodes(const QString& folder = {});
