// Feeds arbitrary bytes to the help window's file reader as a help file. The help library runs in
// the reader's own process: whatever the bytes make it do there (crash, hang, answer nonsense),
// this side must come back with pages or with nothing, never crash or wait without end.
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include "chm_archive.h"

namespace {

QString scratch()
{
    return QDir::temp().filePath(QStringLiteral("fuzz_help_%1.chm").arg(getpid()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ChmArchive::setReaderProgram(QStringLiteral(HELP_READER));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = scratch();
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    ChmArchive archive;
    if (archive.open(path)) {
        for (const char* object : {"/HTML/010MAIN.htm", "/HTML/p1.htm", "/#SYSTEM", "/HTML/", "/HTML/p30.htm"}) {
            const auto page = archive.read(QString::fromLatin1(object));
            if (page && page->size() > (64 << 20))
                __builtin_trap();
        }
    }
    archive.close();
    QFile::remove(path);
    return 0;
}
