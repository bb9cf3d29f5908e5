/*
 * Collects sheets, styles, column widths and cells in memory, and builds the workbook with
 * libxlsxwriter only inside save(). save() creates the workbook on a memory-only file through that
 * file's /proc path, closes the book so the library writes it out, reads the bytes back and passes
 * them to saveFileAtomically. Rows and columns given to the setters count from 1 and become
 * 0-based only when written. Every failing step throws, and save() turns the exception into false
 * plus its message.
 */
#include "xlsx_writer.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include "atomic_save.h"

namespace office {

namespace {

// Owns the libxlsxwriter workbook so that every path out of save() releases it.
class LxwBook {
public:
    // workbook_new can return null, so save() checks get() before any use.
    explicit LxwBook(const QByteArray& path) : book_(workbook_new(path.constData())) {}
    ~LxwBook()
    {
        if (book_)
            workbook_close(book_);
    }
    LxwBook(const LxwBook&) = delete;
    LxwBook& operator=(const LxwBook&) = delete;
    lxw_workbook* get() const { return book_; }
    // Writes the file; the workbook is gone afterwards whatever the result.
    lxw_error close()
    {
        // Nulling book_ keeps the destructor from closing the same workbook a second time.
        lxw_error e = workbook_close(book_);
        book_ = nullptr;
        return e;
    }

private:
    lxw_workbook* book_;
};

std::runtime_error systemError(const char* what)
{
    return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// A file that lives in memory only, for the library that writes to named files alone: nothing of
// it stays on disk when the program is killed while saving.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("workbook.xlsx", MFD_CLOEXEC))
    {
        if (fd_ < 0)
            throw systemError("cannot create the workbook in memory");
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // The library reopens the memory file by this path, which names the open descriptor and stays
    // valid only while fd_ is open.
    QByteArray name() const { return "/proc/self/fd/" + QByteArray::number(fd_); }

    QByteArray bytes() const
    {
        struct stat st {};
        if (::fstat(fd_, &st) != 0)
            throw systemError("cannot read the workbook");
        QByteArray out(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < out.size()) {
            // pread reads at an explicit offset, so the position the library left on the shared
            // descriptor does not matter; the loop retries on EINTR and continues after short
            // reads.
            const ssize_t n = ::pread(fd_, out.data() + done, static_cast<std::size_t>(out.size() - done), done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw systemError("cannot read the workbook");
            if (n == 0)
                throw std::runtime_error("cannot read the workbook: it ended early");
            done += n;
        }
        return out;
    }

private:
    int fd_;
};

void check(lxw_error e, const char* what)
{
    if (e != LXW_NO_ERROR)
        throw std::runtime_error(std::string(what) + ": " + lxw_strerror(e));
}

std::vector<lxw_format*> makeFormats(lxw_workbook* book, const std::vector<XlsxStyle>& styles)
{
    // Slot 0 stays null whatever styles[0] holds, so style 0 writes cells with no format; with no
    // styles at all the vector still has that one slot.
    std::vector<lxw_format*> formats{nullptr};
    for (std::size_t k = 1; k < styles.size(); ++k) {
        lxw_format* f = workbook_add_format(book);
        if (!f)
            throw std::runtime_error("cannot create a cell format");
        if (styles[k].bold)
            format_set_bold(f);
        if (styles[k].fill) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            // Only the low 24 bits are passed as the colour, so 0xFF336699 becomes 0x336699.
            format_set_bg_color(f, *styles[k].fill & 0xFFFFFF);
        }
        formats.push_back(f);
    }
    return formats;
}

} // namespace

XlsxWriter::StyleId XlsxWriter::addStyle(const XlsxStyle& style)
{
    styles_.push_back(style);
    return static_cast<StyleId>(styles_.size() - 1);
}

int XlsxWriter::addSheet(const QString& name)
{
    sheets_.push_back(Sheet{name, {}, {}});
    return static_cast<int>(sheets_.size() - 1);
}

XlsxWriter::Sheet& XlsxWriter::sheet(int index)
{
    return sheets_.at(static_cast<std::size_t>(index));
}

void XlsxWriter::setText(int s, int row, int column, const QString& text, StyleId style)
{
    sheet(s).cells[{row, column}] = Cell{false, text, 0, style};
}

void XlsxWriter::setNumber(int s, int row, int column, double value, StyleId style)
{
    sheet(s).cells[{row, column}] = Cell{true, {}, value, style};
}

void XlsxWriter::setColumnWidth(int s, int column, double width)
{
    sheet(s).widths[column] = width;
}

bool XlsxWriter::save(const QString& path, QString* error) const
{
    // libxlsxwriter only writes to a named file, so the workbook is built in a file in memory and
    // reaches `path` through the same atomic replacement as every other save.
    try {
        // Declared before the book, so the book is destroyed, and thereby closed, before the
        // descriptor it writes to.
        const MemoryFile memory;
        LxwBook book(memory.name());
        if (!book.get())
            throw std::runtime_error("cannot create the workbook");
        const std::vector<lxw_format*> formats = makeFormats(book.get(), styles_);
        for (const Sheet& s : sheets_) {
            lxw_worksheet* ws = workbook_add_worksheet(book.get(), s.name.toUtf8().constData());
            if (!ws)
                throw std::runtime_error("invalid sheet name \"" + s.name.toStdString() + "\"");
            for (const auto& [col, width] : s.widths)
                check(worksheet_set_column(ws, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1), width, nullptr),
                      "column width");
            for (const auto& [pos, cell] : s.cells) {
                const auto r = static_cast<lxw_row_t>(pos.first - 1);
                const auto c = static_cast<lxw_col_t>(pos.second - 1);
                // An unknown StyleId makes at() throw std::out_of_range, which the catch below
                // reports like any other error.
                lxw_format* f = formats.at(static_cast<std::size_t>(cell.style));
                check(cell.isNumber ? worksheet_write_number(ws, r, c, cell.number, f)
                                    : worksheet_write_string(ws, r, c, cell.text.toUtf8().constData(), f),
                      "cell");
            }
        }
        // The file holds the workbook only after this close, so the bytes must be read after it.
        check(book.close(), "workbook");
        return saveFileAtomically(path, memory.bytes(), error);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return false;
    }
}

} // namespace office
