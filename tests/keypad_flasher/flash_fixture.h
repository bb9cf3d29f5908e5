/*
 * Gives the flasher tests an image whose bytes follow a fixed pattern, and writes it into a
 * temporary folder, returning the path that the settings or the file prompt then name.
 */
#pragma once

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <vector>

#include "flash_sequence.h"
#include "keypad_loader_peer.h"
#include "manual_clock.h"

namespace torvel::keypad::test {

// An image whose bytes differ from package to package, so a misplaced package shows.
inline std::vector<std::uint8_t> patternImage(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = std::uint8_t((i * 31 + i / 251) & 0xFF);
    return bytes;
}

inline QString writeImage(const QTemporaryDir& dir, const QString& name, const std::vector<std::uint8_t>& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    return path;
}

} // namespace torvel::keypad::test
