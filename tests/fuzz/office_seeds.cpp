// Writes packages whose structure makes the zip library work into the folder given, as seeds of the
// office fuzz target: scripts/test-extra makes them before each run rather than keeping megabytes of
// them in the repository. They are the hostile office tests' shapes at the sizes that the fuzzer can
// copy and run many times a second; the largest of those tests (a 64 MB directory) and the costliest
// packages that are still read are left to the tests and the benchmark, since under the fuzzer's
// instrumentation every string comparison and allocation in the zip library costs tens of times
// more than in the program.
#include <QDir>
#include <QFile>
#include <cstdio>

#include "hostile_packages.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral(".")))
        return 1;
    using namespace hostile_packages;
    const struct {
        const char* name;
        QByteArray bytes;
    } seeds[] = {
        {"fields10.docx", oneHeaderManyEntries(10, 2, localFields(16383), entryFields(16383))},
        {"fields40.docx", oneHeaderManyEntries(40, 2, localFields(16383), entryFields(16383))},
        {"local.docx", oneHeaderManyEntries(40, 2, localFields(16383), {})},
        {"fields17.docx", oneHeaderManyEntries(40, 4, localFields(17), entryFields(17))},
        {"blocks.docx", documentBehindEmptyBlocks(200000)},
        {"sheets.xlsx", sheetsOverOneStream(256, 100000)},
    };
    for (const auto& seed : seeds) {
        QFile f(dir.filePath(QString::fromLatin1(seed.name)));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(seed.bytes) != seed.bytes.size()) {
            std::fprintf(stderr, "%s: not written\n", seed.name);
            return 1;
        }
    }
    return 0;
}
