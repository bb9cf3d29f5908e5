// Feeds arbitrary bytes to the settings file reader: it must read them without crashing or
// overrunning, every lookup on what it read must hold, and a file written without a change must
// come back as it was, in every form (8-bit, UTF-16 of either byte order).
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include "ini_file.h"

namespace {

QString scratch()
{
    return QDir::temp().filePath(QStringLiteral("fuzz_ini_%1.ini").arg(getpid()));
}

} // namespace

namespace {

QByteArray serializedAfterReading(const QString& path, const char* bytes, qint64 size, bool lookUp)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(bytes, size);
    }
    torvel::IniFile ini(path);
    QFile::remove(path);
    if (lookUp) {
        // Every key of every section, looked up the ways the programs do.
        for (const QByteArray& line : torvel::fileTextOf(ini.serialize()).text.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.startsWith('[') || !trimmed.endsWith(']'))
                continue;
            const QString section = QString::fromUtf8(trimmed.mid(1, trimmed.size() - 2));
            for (const QString& key : ini.keyNames(section)) {
                ini.readString(section, key, {});
                ini.readString(section, key, {}, 4096);  // cut as the text services cut
                ini.readInteger(section, key, 0);
                ini.valueExists(section, key);
            }
        }
        ini.writeString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("value"));
    }
    return ini.serialize();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = scratch();
    // Read and written back without a change, a text file is the same bytes; only an older file that
    // is UTF-8 spoilt by stray lines takes the mark of a mixed one. A file that is not text is not
    // written at all.
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(input);
    }
    {
        const torvel::IniFile ini(path);
        QByteArray same;
        const bool text = torvel::fileTextOf(input).notText.isEmpty();
        if (ini.serialize(same) != text)
            __builtin_trap();
        if (text && same != input && same != "\xEF\xBB\xBF" + input)
            __builtin_trap();
    }
    const QByteArray once = serializedAfterReading(path, input.constData(), input.size(), true);
    int value = 0;
    torvel::parseIniInteger(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), value);
    // A file the reader wrote reads back to the same text.
    if (serializedAfterReading(path, once.constData(), once.size(), false) != once)
        __builtin_trap();
    return 0;
}
