// Writes packages whose structure makes the zip library work, and workbooks whose texts or cells
// make the reader work, into the folder given, as seeds of the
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
#include "office_shapes.h"
#include "zip_peek.h"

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
    // Workbooks whose texts a reason quotes, one of hundreds of thousands of boolean cells, and
    // packages whose two copies of an entry disagree.
    using office_shapes::LongText;
    const QByteArray document = office_shapes::document("<w:p/>").at("word/document.xml");
    const struct {
        const char* name;
        office_shapes::Parts parts;
    } shapes[] = {
        {"long-row.xlsx", office_shapes::longText(LongText::RowNumber, 1 << 20)},
        {"long-ref.xlsx", office_shapes::longText(LongText::CellReference, 1 << 20)},
        {"long-sheet.xlsx", office_shapes::longText(LongText::SheetName, 1 << 20)},
        {"long-target.xlsx", office_shapes::longText(LongText::PartTarget, 1 << 20)},
        {"long-index.xlsx", office_shapes::longText(LongText::SharedStringIndex, 1 << 20)},
        {"booleans.xlsx", office_shapes::booleanCells(300000)},
    };
    for (const auto& shape : shapes)
        if (!zip_peek::write(dir.filePath(QString::fromLatin1(shape.name)), shape.parts)) {
            std::fprintf(stderr, "%s: not written\n", shape.name);
            return 1;
        }
    const struct {
        const char* name;
        QByteArray bytes;
    } crafted[] = {
        {"same-name.docx", zip_peek::craft({{"word/document.xml", document}, {"word/document.xml", document}}, {{0}, {1}})},
        {"other-name.docx", zip_peek::craft({{"word/document.xml", document}, {"word/other.xml", document}},
                                            {{0}, {1, "word/dummy.xml"}})},
    };
    for (const auto& seed : crafted) {
        QFile f(dir.filePath(QString::fromLatin1(seed.name)));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(seed.bytes) != seed.bytes.size()) {
            std::fprintf(stderr, "%s: not written\n", seed.name);
            return 1;
        }
    }
    return 0;
}
