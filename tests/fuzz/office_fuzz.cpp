// Feeds arbitrary bytes to the exchange readers as a word-processor file and as a spreadsheet
// file: they must refuse or read them without crashing, overrunning or allocating without bound.
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include "exchange_reading.h"

namespace {

QString scratch(const char* extension)
{
    return QDir::temp().filePath(QStringLiteral("fuzz_office_%1%2").arg(getpid()).arg(QLatin1String(extension)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = scratch(".office");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // The readers tell the format by content, so one file serves both.
    exchange::Read_Word_File(path);
    exchange::Read_Excel_File(path);
    QFile::remove(path);
    return 0;
}
