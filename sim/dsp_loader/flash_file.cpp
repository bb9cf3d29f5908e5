/*
 * Converts between the flash file and a word vector. loadFlashFile reads at most kFlashFileSize
 * bytes of a regular file and unpacks each pair, low byte first. saveFlashFile packs the words
 * back the same way and hands the full buffer to saveFileAtomically.
 */
#include "flash_file.h"

#include <QFile>
#include <cerrno>

#include "atomic_save.h"
#include "regular_file.h"

namespace torvel::sim {

bool loadFlashFile(const std::string& path, std::vector<std::uint16_t>& words, std::string& error)
{
    const QString name = QFile::decodeName(path.c_str());
    const FileBytes file = readRegularFile(name, qint64(kFlashFileSize));
    // Only a missing file becomes an erased flash; any other read failure is refused with its
    // reason.
    if (!file && file.error == ENOENT) {
        words.assign(kFlashFileSize / 2, 0xFFFF);
        return true;
    }
    if (!file) {
        error = file.reason().toStdString();
        return false;
    }
    // A shorter or longer file is refused whole, and words is left untouched.
    if (std::size_t(file.bytes.size()) != kFlashFileSize) {
        error = "holds " + std::to_string(file.bytes.size()) + " bytes, a flash image holds " +
                std::to_string(kFlashFileSize);
        return false;
    }
    words.resize(kFlashFileSize / 2);
    const auto* b = reinterpret_cast<const std::uint8_t*>(file.bytes.constData());
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = std::uint16_t(b[2 * i] | b[2 * i + 1] << 8);
    return true;
}

bool saveFlashFile(const std::string& path, const std::vector<std::uint16_t>& words, std::string& error)
{
    // Prefilling with 0xFF saves the words beyond a short vector as erased; a longer vector is cut
    // at 32768 words.
    QByteArray bytes(qsizetype(kFlashFileSize), char(0xFF));
    for (std::size_t i = 0; i < words.size() && 2 * i + 1 < kFlashFileSize; ++i) {
        bytes[qsizetype(2 * i)] = char(words[i] & 0xFF);
        bytes[qsizetype(2 * i + 1)] = char(words[i] >> 8);
    }
    QString why;
    if (office::saveFileAtomically(QFile::decodeName(path.c_str()), bytes, &why))
        return true;
    error = why.toStdString();
    return false;
}

} // namespace torvel::sim
