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

// The value P2-08 is kept as, wherever it was read: a drive holding the unlock answers with the
// code it was sent, and a file saved before unlock codes were masked still carries one. An unlock
// code is never shown, saved or written back, so it becomes the closing code. Without codes the
// value is kept as it is.
std::uint16_t KeptP208Value(std::uint16_t value, const std::optional<DriveCodes>& codes);
