// What opening an exchange file costs, for small packages that inflate to many XML nodes, cells or
// strings, for packages whose structure makes the zip library work, and for text files of many
// lines: each case runs in a child process of its own, so that its peak memory (resident set growth)
// is its own. One line each: the file's size, what it holds once inflated, the CPU time, the peak
// memory and the outcome.
// --short runs each case once on a small load.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <sys/resource.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench_check.h"
#include "bench_mode.h"
#include "exchange_reading.h"
#include "hostile_packages.h"
#include "office_shapes.h"
#include "zip_peek.h"

namespace {

// CPU time of this process so far, in the kernel (reading the file, the faults of fresh memory) and
// in all.
struct Cpu {
    double system = 0, all = 0;
};
Cpu cpuMs()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return {ms(u.ru_stime), ms(u.ru_utime) + ms(u.ru_stime)};
}

// A field of /proc/self/status in kB.
long statusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atol(line.c_str() + key.size());
    return -1;
}

struct Case {
    const char* label;
    QString path;
    qint64 inflated;  // bytes of XML or text the file holds
    exchange::FileRows (*read)(const QString&);
};

// Runs one case in a child: the peak of the resident set is reset to the present first, so the
// figure is what the read itself took (the parent's packages no longer held).
void run(const Case& c)
{
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Free memory the parent left in the heap is resident already: handed back first, so the
        // read's own use shows in the resident set.
        ::malloc_trim(0);
        { std::ofstream("/proc/self/clear_refs") << "5"; }
        const long before = statusKb("VmRSS");
        const Cpu t0 = cpuMs();
        const exchange::FileRows rows = c.read(c.path);
        const Cpu t1 = cpuMs();
        const long peak = statusKb("VmHWM") - before;
        const QString outcome = rows.ok ? QStringLiteral("read, %1 rows").arg(rows.rows.size()) : "refused: " + rows.error;
        std::printf("%-58s file %8.1f KB, %5.1f MB inside: CPU %6.1f ms (kernel %6.1f), peak +%5.1f MB  %s\n", c.label,
                    double(QFile(c.path).size()) / 1024, double(c.inflated) / (1 << 20), t1.all - t0.all,
                    t1.system - t0.system, double(peak) / 1024, qPrintable(outcome.left(110)));
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    const bool waited = pid > 0 && ::waitpid(pid, &status, 0) == pid;
    // A read that crashed or was killed measured nothing.
    torvel::bench::expectMeasured(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0,
                                  "%s: the read did not end (status %d)", c.label, status);
}

qint64 sizeOf(const office_shapes::Parts& parts)
{
    qint64 n = 0;
    for (const auto& p : parts)
        n += p.second.size();
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = torvel::bench::takeShortFlag(argc, argv);
    QTemporaryDir dir;
    const int scale = quick ? 1000 : 1;
    std::vector<Case> cases;
    auto package = [&](const char* label, const char* name, const office_shapes::Parts& parts,
                       exchange::FileRows (*read)(const QString&)) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        torvel::bench::expectMeasured(zip_peek::write(path, parts), "%s: not written", label);
        cases.push_back({label, path, sizeOf(parts), read});
    };
    auto text = [&](const char* label, const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        torvel::bench::expectMeasured(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size(), "%s: not written",
                                      label);
        cases.push_back({label, path, bytes.size(), exchange::Read_Text_File});
    };
    // Just inside the 32 MB of XML the readers once allowed.
    package("docx, one row of 4.4 M empty cells", "row.docx", office_shapes::wideRow(4'400'000 / scale),
            exchange::Read_Word_File);
    package("xlsx, 6 M empty shared strings", "strings.xlsx", office_shapes::emptySharedStrings(6'000'000 / scale),
            exchange::Read_Excel_File);
    package("docx, 5 M empty paragraphs", "paras.docx", office_shapes::emptyParagraphs(5'000'000 / scale),
            exchange::Read_Word_File);
    package("docx, 3.9 M empty tables", "tables.docx", office_shapes::emptyTables(3'900'000 / scale),
            exchange::Read_Word_File);
    // The same shapes within 15 MB of XML.
    package("docx, one row of 2.2 M empty cells", "row2.docx", office_shapes::wideRow(2'200'000 / scale),
            exchange::Read_Word_File);
    package("xlsx, 3 M empty shared strings", "strings2.xlsx", office_shapes::emptySharedStrings(3'000'000 / scale),
            exchange::Read_Excel_File);
    package("docx, 2.5 M empty paragraphs", "paras2.docx", office_shapes::emptyParagraphs(2'500'000 / scale),
            exchange::Read_Word_File);
    package("docx, 1.9 M empty tables", "tables2.docx", office_shapes::emptyTables(1'900'000 / scale),
            exchange::Read_Word_File);
    // The costliest files that are still read: a table at the row bound whose cells all hold text,
    // as near the tree bound as it comes, and one text at the text bound.
    const QByteArray cell = "<w:tc><w:p><w:r><w:t>x</w:t></w:r></w:p></w:tc>";
    package("docx, 10,000 rows of 8 cells of text", "full.docx",
            office_shapes::document("<w:tbl>" + ("<w:tr>" + cell.repeated(8) + "</w:tr>").repeated(10000 / scale) + "</w:tbl>"),
            exchange::Read_Word_File);
    package("docx, one text of 8 M characters", "long.docx",
            office_shapes::document("<w:tbl><w:tr><w:tc><w:p><w:r><w:t>" + QByteArray((8 << 20) / scale - 64, 'x') +
                                    "</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"),
            exchange::Read_Word_File);
    // A few kilobytes that quote a text of 15 MiB in their reason, and that hold 300,000 boolean
    // cells, whose texts cost nothing but whose places in the sheet do.
    package("xlsx, a row number of 15 MiB of one letter", "longrow.xlsx",
            office_shapes::longText(office_shapes::LongText::RowNumber, (15 << 20) / scale), exchange::Read_Excel_File);
    package("xlsx, 300,000 boolean cells", "bools.xlsx", office_shapes::booleanCells(300000 / scale),
            exchange::Read_Excel_File);
    // Packages whose end records make the zip library read far more directory than an exchange file
    // has: refused from their end records before the library is called. Each is one small document
    // with its end rewritten.
    const office_shapes::Parts oneDocument = office_shapes::document("<w:tbl></w:tbl>");
    QByteArray base;
    {
        const QString path = dir.filePath(QStringLiteral("base.docx"));
        QFile f(path);
        torvel::bench::expectMeasured(zip_peek::write(path, oneDocument, zip_peek::Packing::Store) &&
                                          f.open(QIODevice::ReadOnly),
                                      "base package: not written");
        base = f.readAll();
    }
    auto crafted = [&](const char* label, const char* name, const QByteArray& bytes) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        torvel::bench::expectMeasured(!bytes.isEmpty() && f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size(),
                                      "%s: not written", label);
        cases.push_back({label, path, sizeOf(oneDocument), exchange::Read_Word_File});
    };
    using zip_peek::Count;
    using zip_peek::withRepeatedEntries;
    const QByteArray farEdge(65536, '\0');  // the most the zip library looks back past the last record
    crafted("docx, a directory of 1 M entries", "entries.docx", withRepeatedEntries(base, 1'000'000 / scale));
    crafted("docx, 4,096 entries and 2,978 end records", "ends.docx",
            zip_peek::withEndRecordsInComment(withRepeatedEntries(base, 4096), 2978));
    // The costliest end that is still read: four records, each naming a directory of 2,048 entries.
    crafted("docx, 2,048 entries and 4 end records", "ends2.docx",
            zip_peek::withEndRecordsInComment(withRepeatedEntries(base, 2048), 3));
    crafted("docx, 2,049 entries 65,536 B before the end", "edge.docx", withRepeatedEntries(base, 2049) + farEdge);
    crafted("docx, 65,535 entries 65,536 B before the end", "edge2.docx", withRepeatedEntries(base, 65535) + farEdge);
    crafted("docx, 1 M entries 65,536 B before the end", "edge3.docx",
            withRepeatedEntries(base, 1'000'000 / scale) + farEdge);
    crafted("docx, 983,041 entries stated as 1", "modulo.docx",
            withRepeatedEntries(base, (15 * 65536 + 1) / (quick ? 15 : 1), Count::Modulo64K));
    crafted("docx, one entry counted in 64-bit records", "zip64.docx", withRepeatedEntries(base, 1, Count::In64Bit));
    // What reading a file at the size limit costs whatever it holds: 64 MB that are no package.
    crafted("64 MB of zeros", "zeros.docx", QByteArray((64 << 20) / scale, '\0'));
    // Packages whose entries, names or parts make the zip library work. Entries over one local
    // header with 64 KB of extra fields in both copies: with more than one end record the library
    // merged the copies in time that grew with the square of their fields.
    using namespace hostile_packages;
    const int fields = quick ? 1000 : 16383;
    crafted("docx, 10 entries x 64 KB fields per copy, 2 end records", "fields10.docx",
            oneHeaderManyEntries(10, 2, localFields(fields), entryFields(fields)));
    crafted("docx, 40 entries x 64 KB fields per copy, 2 end records", "fields40.docx",
            oneHeaderManyEntries(40, 2, localFields(fields), entryFields(fields)));
    crafted("docx, 1,000 entries x 64 KB fields per copy, 4 end records", "fields1000.docx",
            oneHeaderManyEntries(quick ? 10 : 1000, 4, localFields(fields), entryFields(fields)));
    crafted("docx, 64 KB fields in the local header, 2 end records", "local.docx",
            oneHeaderManyEntries(40, 2, localFields(fields), {}));
    // The costliest directories within every bound: each lists one part many times, or under names
    // its local header does not give, and is refused as damaged once its bounds are checked.
    crafted("docx, 2,048 entries x 16 fields per copy, 4 end records", "fields16.docx",
            oneHeaderManyEntries(quick ? 3 : 2048, 4, localFields(16), entryFields(16)));
    crafted("docx, 2,048 entries at every bound, 4 end records", "bounds.docx", fullEntries(quick ? 3 : 2048, 4));
    crafted("docx, 2,047 names of 256 B of one hash", "names.docx", collidingNames('n', quick ? 2 : 11));
    crafted("docx, 2,047 names of one hash, 768 B in UTF-8", "names2.docx", collidingNames(char(0xB3), quick ? 2 : 11));
    crafted("xlsx, 256 sheets among 2,046 names of one hash", "names3.xlsx", sheetsAmongNamesOfOneHash(quick ? 2 : 256));
    cases.back().read = exchange::Read_Excel_File;
    // Parts behind empty deflate blocks, which cost time without giving anything: the most that is
    // still inflated, then more.
    crafted("docx, a part behind 1.99 MB of empty blocks", "blocks.docx", documentBehindEmptyBlocks(186000 / scale));
    crafted("docx, a part behind 2.2 MB of empty blocks", "blocks2.docx", documentBehindEmptyBlocks(200000 / scale));
    crafted("xlsx, 256 sheets over one stream of 1.1 MB of empty blocks", "sheets.xlsx",
            sheetsOverOneStream(256, 100000 / scale));
    cases.back().read = exchange::Read_Excel_File;
    text("txt, 64 MB of line ends", "lines.txt", QByteArray((64 << 20) / scale, '\n'));
    text("txt, 2 MB of line ends", "lines2.txt", QByteArray((2 << 20) / scale, '\n'));
    const QByteArray line = "     P1 - 05    SPD    -0.5    rpm     -100      100          0 Speed\r\n";
    text("txt, 2 MB of parameter lines", "params.txt", line.repeated((2 << 20) / scale / line.size()));
    for (const Case& c : cases)
        run(c);
    return torvel::bench::exitCode();
}
