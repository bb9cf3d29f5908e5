// Feeds arbitrary bytes to the file reader as a parameter file and as a scope file: it must
// refuse or read them without crashing, overrunning or allocating without bound.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

#include "file_obj.h"

namespace {

QString scratch(const char* extension)
{
    return QDir::temp().filePath(QStringLiteral("fuzz_file_obj_%1%2").arg(getpid()).arg(QLatin1String(extension)));
}

void readAs(const char* extension, const std::uint8_t* data, std::size_t size)
{
    QString path = scratch(extension);
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    CFileObj file(path);
    if (file.bInitOk) {
        QString why;
        struct {
            char bytes[CFileObj::kModelInfoSize];
        } model;
        file.HeaderLen(&why);
        file.SubHeaderLen(&why);
        file.ReadModelInfo(model);
    }
    QFile::remove(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The extension only names the file kind; the first word chooses the reader.
    readAs(size % 2 ? ".par" : ".scp", data, size);
    return 0;
}
