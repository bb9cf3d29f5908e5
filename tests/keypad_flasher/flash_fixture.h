#pragma once

#include <QApplication>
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

// One application object for the whole test process (widgets need QApplication).
inline void ensureApp()
{
    static int argc = 1;
    static char arg0[] = "keypad_flasher_tests";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance())
        new QApplication(argc, argv);
}

} // namespace torvel::keypad::test
