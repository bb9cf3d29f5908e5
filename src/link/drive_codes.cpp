/*
 * Loads the six P2-08 codes from DriveCodes.ini as one unit, and masks either unlock code as the
 * closing code.
 */
#include "drive_codes.h"

#include <QDir>
#include <QFileInfo>

#include "ini_file.h"
#include "ini_settings.h"

namespace {

bool readCode(const torvel::IniFile& ini, const char* key, std::uint16_t& out)
{
    // A value that is absent reads as the sentinel, which no 16-bit code can be.
    constexpr int kAbsent = -0x10000 - 1;
    int v = ini.readInteger(QStringLiteral("P2-08"), QString::fromLatin1(key), kAbsent);
    // Absent keys (-65537), -1 and 65536 all fail this range check.
    if (v < 0 || v > 0xFFFF)
        return false;
    out = std::uint16_t(v);
    return true;
}

} // namespace

std::uint16_t KeptP208Value(std::uint16_t value, const std::optional<DriveCodes>& codes)
{
    if (!codes)
        return value;
    // Either unlock code becomes the closing code; any other value, the closing code included,
    // passes unchanged.
    return value == codes->firstUnlock || value == codes->secondUnlock ? codes->closing : value;
}

std::optional<DriveCodes> LoadDriveCodes(const QString& folder)
{
    const QString path = QDir(folder.isEmpty() ? ProgramFolder() : folder).filePath(QStringLiteral("DriveCodes.ini"));
    if (!QFileInfo::exists(path))
        return std::nullopt;
    torvel::IniFile ini(path);
    DriveCodes c;
    // The first unreadable key stops the chain, and a single bad key discards all six.
    if (ini.loadFailed() || !readCode(ini, "FirstUnlock", c.firstUnlock) ||
        !readCode(ini, "SecondUnlock", c.secondUnlock) || !readCode(ini, "Closing", c.closing) ||
        !readCode(ini, "Reset", c.reset) || !readCode(ini, "SecondReset", c.secondReset) ||
        !readCode(ini, "ResetArming", c.resetArming))
        return std::nullopt;
    return c;
}
