/*
 * Writes a recording as an xlsx workbook, a header sheet and one sheet per channel, built by
 * libxlsxwriter in a memory-backed file. The bytes are read back and handed to the atomic save;
 * any failure becomes false with its text.
 */
#include <QFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include "atomic_save.h"
#include "scope_export.h"

namespace {

// The library writes only to named files: the workbook is made in a file that lives in memory and
// reaches its place through the atomic save, so a killed export leaves nothing half-written.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("scope.xlsx", MFD_CLOEXEC))
    {
        if (fd_ < 0)
            throw std::runtime_error(std::string("cannot create the workbook in memory: ") + std::strerror(errno));
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    // The library and QFile reach the memory file through this path while the descriptor stays
    // open.
    QByteArray name() const { return "/proc/self/fd/" + QByteArray::number(fd_); }
    QByteArray bytes() const
    {
        QFile f(QString::fromLatin1(name()));
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the workbook back");
        return f.readAll();
    }

private:
    int fd_;
};

void check(lxw_error e, const char* what)
{
    if (e != LXW_NO_ERROR)
        throw std::runtime_error(std::string(what) + ": " + lxw_strerror(e));
}

void text(lxw_worksheet* ws, int row, int column, const QString& t)
{
    // Rows and columns count from 1 here and from 0 in the library.
    check(worksheet_write_string(ws, lxw_row_t(row - 1), lxw_col_t(column - 1), t.toUtf8().constData(), nullptr),
          "cell");
}

lxw_worksheet* sheet(lxw_workbook* book, const char* name)
{
    lxw_worksheet* ws = workbook_add_worksheet(book, name);
    if (!ws)
        throw std::runtime_error(std::string("cannot add the sheet ") + name);
    return ws;
}

void writeBook(const QByteArray& file, const ScpRecording& r)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (!book)
        throw std::runtime_error("cannot create the workbook");
    try {
        // Constant-memory sheets take their rows in order, each row finished before the next.
        lxw_worksheet* header = sheet(book, "Scp Header Information");
        for (const ScopeWorkbookCell& c : ScopeWorkbookHeader(r))
            text(header, c.row, c.column, c.text);
        for (int k = 0; k < 2; ++k) {
            lxw_worksheet* ws = sheet(book, k == 0 ? "Channel1" : "Channel2");
            const auto& samples = r.ch[std::size_t(k)].samples;
            for (std::size_t i = 0; i < samples.size(); ++i)
                text(ws, int(i / 16) + 1, int(i % 16) + 1, ScopeWorkbookSample(samples[i]));
        }
    } catch (...) {
        // The book is closed even on failure so the library frees it, then the error goes on.
        workbook_close(book);
        throw;
    }
    check(workbook_close(book), "workbook");
}

} // namespace

bool WriteScopeWorkbook(const QString& path, const ScpRecording& r, QString* error)
{
    try {
        const MemoryFile memory;
        writeBook(memory.name(), r);
        // memory outlives the read-back and the save, so its descriptor is still open.
        return office::saveFileAtomically(path, memory.bytes(), error);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
}
