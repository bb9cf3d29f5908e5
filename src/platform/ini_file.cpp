#include "ini_file.h"

#include "atomic_save.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHashFunctions>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

#include "atomic_save.h"
#include "regular_file.h"
#include "text_codec.h"
#include "user_words.h"

namespace torvel {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Byte order of two names after ASCII case folding.
int foldedCompare(const char* a, qsizetype na, const char* b, qsizetype nb)
{
    const qsizetype n = std::min(na, nb);
    for (qsizetype i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(lowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(lowerAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// Offsets of a line trimmed of blanks within [begin, end).
void trimSpan(const QByteArray& text, qsizetype& begin, qsizetype& end)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n'; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
}

// The lines of text[from, to) that are neither empty nor comments: f(line start, trimmed begin,
// trimmed end). Lines end at CR LF, LF or a lone CR, as the class library's string list splits
// them.
template <typename F>
void forEachLineIn(const QByteArray& text, qsizetype from, qsizetype to, F&& f)
{
    auto visit = [&](qsizetype line, qsizetype end) {
        qsizetype begin = line;
        trimSpan(text, begin, end);
        if (begin < end && text[begin] != ';')
            f(line, begin, end);
    };
    qsizetype begin = from;
    for (qsizetype i = from; i < to; ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        visit(begin, i);
        if (c == '\r' && i + 1 < to && text[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    if (begin < to)
        visit(begin, to);
}

// The length of the line break that starts at text[at]: CR LF, LF or a lone CR; 0 where none does.
qsizetype breakAt(QByteArrayView text, qsizetype at)
{
    if (at >= text.size() || (text[at] != '\r' && text[at] != '\n'))
        return 0;
    return text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

// The length of the line break that ends text; 0 when its last line is unfinished.
qsizetype breakBefore(QByteArrayView text)
{
    const qsizetype n = text.size();
    if (n >= 2 && text[n - 2] == '\r' && text[n - 1] == '\n')
        return 2;
    return n >= 1 && (text[n - 1] == '\r' || text[n - 1] == '\n') ? 1 : 0;
}

// Where the line that holds text[at] ends, before its line break.
qsizetype lineEnd(const QByteArray& text, qsizetype at)
{
    while (at < text.size() && text[at] != '\r' && text[at] != '\n')
        ++at;
    return at;
}

// The line break that lines added to a text take: its first one, CR LF in a text without one.
QByteArray lineBreakOf(const QByteArray& text)
{
    const qsizetype at = lineEnd(text, 0);
    return at == text.size() ? QByteArray("\r\n") : text.mid(at, breakAt(text, at));
}

// What goes between a text ending in `tail` (its last few characters) and lines added after it:
// the end of an unfinished last line, and, before a section, an empty line, as written files
// separate their sections. Nothing before the first line of an empty text.
QByteArray separatorAfter(QByteArrayView tail, bool section, const QByteArray& eol)
{
    if (tail.isEmpty())
        return {};
    int breaks = 0;
    for (qsizetype n; breaks < 2 && (n = breakBefore(tail)) > 0; ++breaks)
        tail.chop(n);
    if (!section)
        return breaks == 0 ? eol : QByteArray();
    return breaks >= 2 ? QByteArray() : breaks == 1 ? eol : eol + eol;
}

// The last characters of a file of `size` bytes in its form, as 8-bit text: only its line breaks
// count, so any other character stands as 'x'. Empty for a file without text.
QByteArray tailOf(int fd, qint64 size, TextForm form)
{
    const qint64 unit = form == TextForm::Bytes ? 1 : 2;
    const qint64 start = form == TextForm::Bytes ? 0 : 2;  // after the mark
    const qint64 n = std::min<qint64>(size - start, 4 * unit);
    char raw[8] = {};
    if (n <= 0)
        return {};
    // Unread, the end counts as an unfinished line: a line break too many is harmless, one too few
    // would join two lines.
    if (::pread(fd, raw, std::size_t(n), size - n) != n)
        return "x";
    if (form == TextForm::Bytes)
        return QByteArray(raw, qsizetype(n));
    QByteArray tail;
    for (qint64 i = 0; i + 1 < n; i += 2) {
        const auto hi = static_cast<unsigned char>(raw[form == TextForm::Utf16BE ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(raw[form == TextForm::Utf16BE ? i + 1 : i]);
        tail += hi == 0 && (lo == '\r' || lo == '\n') ? char(lo) : 'x';
    }
    return tail;
}

template <typename T>
bool parseDigits(const char* first, const char* last, T& out, int base)
{
    if (first == last)
        return false;
    auto [ptr, ec] = std::from_chars(first, last, out, base);
    return ec == std::errc() && ptr == last;
}

} // namespace

bool parseIniInteger(const QByteArray& text, int& value)
{
    const char* p = text.constData();
    const char* end = p + text.size();
    std::uint32_t hex = 0;
    bool isHex0x = text.size() >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (isHex0x || (text.size() >= 1 && p[0] == '$')) {
        const char* digits = p + (isHex0x ? 2 : 1);
        if (*digits == '+' || *digits == '-' || !parseDigits(digits, end, hex, 16))
            return false;
        value = int(hex);  // 32-bit hexadecimal wraps into the signed range, as it always did
        return true;
    }
    if (p != end && *p == '+')
        ++p;
    return parseDigits(p, end, value, 10);
}

IniFile::IniFile(QString path, Saving saving) : path_(std::move(path)), saving_(saving)
{
    load(readRegularFile(path_, kMaxIniFileSize));
}

namespace {

QByteArray digestOf(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

} // namespace

void IniFile::load(FileBytes file)
{
    loadErrno_ = file.error;
    encoding_ = FileEncoding::Utf8;
    form_ = TextForm::Bytes;
    notText_ = {};
    diskSize_ = 0;
    diskExists_ = loadErrno_ != ENOENT;
    diskDigest_.clear();
    unstorable_ = 0;
    doubtful_.clear();
    notUtf8_ = 0;
    doubtfulFound_ = false;
    text_.clear();
    added_.clear();
    blocks_.clear();
    sameNext_.clear();
    sections_.clear();
    written_.clear();
    replaced_.clear();
    sectionSlots_.clear();
    keySlots_.clear();
    keyCount_ = 0;
    unsaved_.clear();
    if (loadErrno_ == ENOENT)
        loadErrno_ = 0;  // a missing file is an empty one
    else if (loadErrno_ == 0) {
        diskSize_ = file.bytes.size();
        diskDigest_ = digestOf(file.bytes);
        FileText read = fileTextOf(std::move(file.bytes));
        text_ = std::move(read.text);
        form_ = read.form;
        notText_ = std::move(read.notText);
        encoding_ = fileEncodingOf(text_);
    }
    parse();
}

namespace {

// The file at a path as one look finds it: its bytes (or why there are none: EBUSY while another
// program has it open for writing) and what the system says of it just before and just after they
// were read.
struct Look {
    FileBytes file;
    struct ::stat before {};
    struct ::stat after {};
    bool statted = false;

    explicit Look(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        statted = ::stat(name.constData(), &before) == 0;
        file = readRegularFileAtRest(path, kMaxIniFileSize);
        statted = statted && ::stat(name.constData(), &after) == 0;
    }
    bool exists() const { return file.error != ENOENT; }
    // Found as it is, or found missing; not while another program writes it, nor unreadable.
    bool found() const { return file.error == 0 || file.error == ENOENT; }
    // Nothing touched the file while it was read.
    bool steady() const { return statted && IniFile::sameFileState(before, after); }
    // Two looks found the file as it is: the same bytes, read while no program had it open for
    // writing and nothing touched it, and nothing touched it between the two. A program that writes
    // the file in place cuts it, then writes it: a look between the two finds it empty or half
    // written, and the next finds it changed again. Where the system cannot tell that a program
    // holds it open for writing, only time tells: one that stops between the two for longer than
    // the looks are apart goes unseen.
    bool agrees(const Look& earlier) const
    {
        if (!found() || !earlier.found())
            return false;
        if (!exists() || !earlier.exists())
            return !exists() && !earlier.exists();
        return steady() && earlier.steady() && IniFile::sameFileState(earlier.after, before) &&
               file.bytes == earlier.file.bytes;
    }
};

// How long the file must stay as it is between two looks, and how many looks are taken before a
// file that keeps changing is left alone: a program writes a settings file in a few milliseconds.
constexpr auto kSettleTime = std::chrono::milliseconds(50);
constexpr int kMaxLooks = 4;

} // namespace

bool IniFile::sameFileState(const struct ::stat& a, const struct ::stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool IniFile::catchUp(QString* error)
{
    std::optional<Look> now;
    for (int looks = 1;; ++looks) {
        Look again(path_);
        if (!again.found() && again.file.error != EBUSY) {
            // Written from memory, it would lose whatever it holds now.
            *error = userWords(words::kNotReadNow, QStringLiteral("it cannot be read now (%1), so it is not written over"))
                         .arg(again.file.reason());
            return false;
        }
        {
            std::lock_guard lock(mutex_);
            if (again.found() && again.exists() == diskExists_ &&
                (!again.exists() || digestOf(again.file.bytes) == diskDigest_))
                return true;  // as it was read or last written here
        }
        if (now && again.agrees(*now)) {
            now = std::move(again);
            break;
        }
        if (looks == kMaxLooks) {
            *error = userWords(words::kBeingWritten,
                               QStringLiteral("another program is writing it (it did not stay as it was for %1 ms "
                                              "within %2 ms), so it is not written over now; the values stay for the "
                                              "next write"))
                         .arg(qint64(kSettleTime.count()))
                         .arg(qint64((kMaxLooks - 1) * kSettleTime.count()));
            return false;
        }
        now = std::move(again);
        std::this_thread::sleep_for(kSettleTime);
    }
    std::lock_guard lock(mutex_);
    // Another program wrote the file: its text as it is now, and the keys written here that are
    // not on disk yet, in the order they were first written, so new keys keep their order.
    struct Pending {
        QByteArray section, key;
        QString value;
    };
    std::vector<Pending> pending;
    for (const Written& w : written_)
        if (w.unflushed)
            pending.push_back({bytes(sections_[w.section].name), bytes(w.key), QString::fromUtf8(bytes(w.value))});
    load(std::move(now->file));
    for (const Pending& p : pending)
        writeLocked(p.section, p.key, p.value);
    return true;
}

void IniFile::parse()
{
    // First the "[name]" lines, each opening a block of the first section of its name, and the
    // number of key lines; then the keys, block by block in file order, so the first of equal
    // keys is the one indexed.
    std::size_t keyLines = 0;
    std::vector<quint32> lastBlockOf;  // per section, while the blocks are read
    growSections(0);
    const qsizetype from = text_.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    forEachLineIn(text_, from, text_.size(), [&](qsizetype line, qsizetype begin, qsizetype end) {
        if (text_[begin] == '[' && text_[end - 1] == ']' && end - begin >= 2) {
            qsizetype nb = begin + 1, ne = end - 1;
            trimSpan(text_, nb, ne);
            const quint32 block = quint32(blocks_.size());
            const QByteArray name = QByteArray::fromRawData(text_.constData() + nb, ne - nb);
            std::size_t section = findSection(name);
            if (section == std::size_t(-1)) {
                section = addSection({quint32(nb), quint32(ne - nb)});
                sections_[section].firstBlock = block;
                lastBlockOf.push_back(block);
            } else {
                // Only a file that repeats a section's name pays for the chain of its blocks.
                sameNext_.resize(block + 1, kNone);
                sameNext_[lastBlockOf[section]] = block;
                lastBlockOf[section] = block;
            }
            // The line's end: its line break, which the next line starts after.
            qsizetype lineEnd = end;
            while (lineEnd < text_.size() && text_[lineEnd] != '\r' && text_[lineEnd] != '\n')
                ++lineEnd;
            blocks_.push_back({quint32(line), quint32(lineEnd), quint32(section)});
            return;
        }
        if (!blocks_.empty() && std::memchr(text_.constData() + begin, '=', std::size_t(end - begin)))
            ++keyLines;
    });
    if (!sameNext_.empty())
        sameNext_.resize(blocks_.size(), kNone);
    blocks_.shrink_to_fit();
    sections_.shrink_to_fit();
    growKeys(keyLines);
    for (quint32 b = 0; b < blocks_.size(); ++b) {
        const quint32 section = blocks_[b].section;
        forEachLineIn(text_, blocks_[b].body, bodyEnd(b), [&](qsizetype, qsizetype begin, qsizetype end) {
            if (!std::memchr(text_.constData() + begin, '=', std::size_t(end - begin)))
                return;
            const Ref line{quint32(begin), quint32(end - begin)};
            const Span key = keyOf(line);
            const std::size_t slot = keySlot(section, text_.constData() + key.at, key.size);
            if (keySlots_[slot].at == kNone) {
                keySlots_[slot] = line;
                ++keyCount_;
            }
        });
    }
    // The last section of the file is where appending goes on.
    tailSection_ = blocks_.empty() ? kNone : blocks_.back().section;
    tailSize_ = diskSize_;
}

IniFile::Span IniFile::append(const QByteArray& bytes)
{
    Span s{quint32(added_.size()) | kAdded, quint32(bytes.size())};
    added_ += bytes;
    return s;
}

quint32 IniFile::bodyEnd(quint32 block) const
{
    return block + 1 < blocks_.size() ? blocks_[block + 1].at : quint32(text_.size());
}

template <typename F>
void IniFile::forEachBodyLine(quint32 section, F&& f) const
{
    for (quint32 b = sections_[section].firstBlock; b != kNone; b = sameNext_.empty() ? kNone : sameNext_[b])
        forEachLineIn(text_, blocks_[b].body, bodyEnd(b),
                      [&](qsizetype, qsizetype begin, qsizetype end) { f(quint32(begin), quint32(end)); });
}

IniFile::Span IniFile::keyOf(Ref r) const
{
    if (r.at & kWritten)
        return written_[r.at & ~kWritten].key;
    const char* line = text_.constData() + r.at;
    qsizetype begin = r.at;
    qsizetype end = static_cast<const char*>(std::memchr(line, '=', r.size)) - text_.constData();
    trimSpan(text_, begin, end);
    return {quint32(begin), quint32(end - begin)};
}

IniFile::Span IniFile::valueOf(Ref r) const
{
    if (r.at & kWritten)
        return written_[r.at & ~kWritten].value;
    const char* line = text_.constData() + r.at;
    qsizetype begin = static_cast<const char*>(std::memchr(line, '=', r.size)) - text_.constData() + 1;
    qsizetype end = r.at + r.size;
    trimSpan(text_, begin, end);
    return {quint32(begin), quint32(end - begin)};
}

quint32 IniFile::sectionOf(Ref r) const
{
    if (r.at & kWritten)
        return written_[r.at & ~kWritten].section;
    // The block whose "[name]" line is the last one before the key's line.
    auto after = std::upper_bound(blocks_.begin(), blocks_.end(), r.at,
                                  [](quint32 at, const Block& b) { return at < b.at; });
    return std::prev(after)->section;
}

std::size_t IniFile::hashName(const char* name, qsizetype size, std::size_t seed) const
{
    folded_.resize(std::size_t(size));
    for (qsizetype i = 0; i < size; ++i)
        folded_[std::size_t(i)] = lowerAscii(name[i]);
    return qHashBits(folded_.data(), folded_.size(), seed ^ QHashSeed::globalSeed());
}

std::size_t IniFile::keyHash(quint32 section, const char* key, qsizetype size) const
{
    return hashName(key, size, (std::size_t(section) + 1) * std::size_t(0x9E3779B97F4A7C15ull));
}

bool IniFile::sameName(Span s, const char* name, qsizetype size) const
{
    ++steps_;
    return foldedCompare(data(s), s.size, name, size) == 0;
}

void IniFile::growSections(std::size_t sections)
{
    std::size_t capacity = 8;
    while (capacity * 3 < (sections + 1) * 4)
        capacity *= 2;
    if (capacity <= sectionSlots_.size())
        return;
    sectionSlots_.assign(capacity, kNone);
    for (quint32 s = 0; s < sections_.size(); ++s) {
        std::size_t i = hashName(data(sections_[s].name), sections_[s].name.size, 0) & (capacity - 1);
        while (sectionSlots_[i] != kNone)
            i = (i + 1) & (capacity - 1);
        sectionSlots_[i] = s;
        ++steps_;
    }
}

std::size_t IniFile::findSection(const QByteArray& name) const
{
    const std::size_t mask = sectionSlots_.size() - 1;
    for (std::size_t i = hashName(name.constData(), name.size(), 0) & mask;; i = (i + 1) & mask) {
        const quint32 s = sectionSlots_[i];
        if (s == kNone)
            return std::size_t(-1);
        if (sameName(sections_[s].name, name.constData(), name.size()))
            return s;
    }
}

quint32 IniFile::addSection(Span name)
{
    const quint32 s = quint32(sections_.size());
    sections_.push_back({name, kNone, kNone});
    growSections(sections_.size());
    const std::size_t mask = sectionSlots_.size() - 1;
    std::size_t i = hashName(data(name), name.size, 0) & mask;
    while (sectionSlots_[i] != kNone && sectionSlots_[i] != s)
        i = (i + 1) & mask;
    sectionSlots_[i] = s;
    ++steps_;
    return s;
}

std::size_t IniFile::keySlot(quint32 section, const char* key, qsizetype size) const
{
    const std::size_t mask = keySlots_.size() - 1;
    for (std::size_t i = keyHash(section, key, size) & mask;; i = (i + 1) & mask) {
        const Ref r = keySlots_[i];
        if (r.at == kNone || (sameName(keyOf(r), key, size) && sectionOf(r) == section))
            return i;
    }
}

void IniFile::growKeys(std::size_t keys)
{
    std::size_t capacity = 8;
    while (capacity * 3 < (keys + 1) * 4)
        capacity *= 2;
    if (capacity <= keySlots_.size())
        return;
    std::vector<Ref> old(capacity, Ref{kNone, 0});
    old.swap(keySlots_);
    for (const Ref& r : old)
        if (r.at != kNone)
            placeKey(r);
}

void IniFile::placeKey(Ref r)
{
    const Span key = keyOf(r);
    const std::size_t mask = keySlots_.size() - 1;
    std::size_t i = keyHash(sectionOf(r), data(key), key.size) & mask;
    while (keySlots_[i].at != kNone)
        i = (i + 1) & mask;
    keySlots_[i] = r;
    ++steps_;
}

const IniFile::Ref* IniFile::find(const QString& section, const QString& key) const
{
    const std::size_t s = findSection(section.toUtf8().trimmed());
    if (s == std::size_t(-1))
        return nullptr;
    const QByteArray name = key.toUtf8().trimmed();
    const Ref& r = keySlots_[keySlot(quint32(s), name.constData(), name.size())];
    return r.at == kNone ? nullptr : &r;
}

bool IniFile::sectionExists(const QString& section) const
{
    std::lock_guard lock(mutex_);
    return findSection(section.toUtf8().trimmed()) != std::size_t(-1);
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    std::lock_guard lock(mutex_);
    return find(section, key) != nullptr;
}

QStringList IniFile::keyNames(const QString& section) const
{
    std::lock_guard lock(mutex_);
    QStringList names;
    const std::size_t found = findSection(section.toUtf8().trimmed());
    if (found == std::size_t(-1))
        return names;
    const quint32 s = quint32(found);
    forEachBodyLine(s, [&](quint32 begin, quint32 end) {
        const Ref line{begin, end - begin};
        if (!std::memchr(text_.constData() + begin, '=', line.size))
            return;
        const Span key = keyOf(line);
        // Listed only where the index holds this very line: the first of equal names.
        const Ref r = keySlots_[keySlot(s, text_.constData() + key.at, key.size)];
        if (r.at == begin || (r.at & kWritten && written_[r.at & ~kWritten].origin == begin))
            names << QString::fromUtf8(bytes(key));
    });
    if (const quint32 last = sections_[s].lastNew; last != kNone)
        for (quint32 w = written_[last].next;; w = written_[w].next) {
            names << QString::fromUtf8(bytes(written_[w].key));
            if (w == last)
                break;
        }
    return names;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def, qsizetype maxBytes) const
{
    std::lock_guard lock(mutex_);
    const Ref* e = find(section, key);
    if (!e)
        return def;
    const Span value = valueOf(*e);
    // A value written here is held as UTF-8, whatever the file it was written into holds.
    const FileEncoding encoding = e->at & kWritten ? FileEncoding::Utf8 : encoding_;
    return decodeValue(QByteArrayView(data(value), value.size), encoding,
                       codepageLanguageOfValue(QByteArrayView(key.toUtf8())), maxBytes);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    std::lock_guard lock(mutex_);
    const Ref* e = find(section, key);
    int value = 0;
    return e && parseIniInteger(bytes(valueOf(*e)), value) ? value : def;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    std::lock_guard lock(mutex_);
    writeLocked(section.toUtf8().trimmed(), key.toUtf8().trimmed(), value);
}

void IniFile::writeLocked(const QByteArray& sectionName, const QByteArray& name, const QString& value)
{
    std::size_t found = findSection(sectionName);
    const quint32 s = found != std::size_t(-1) ? quint32(found) : addSection(append(sectionName));
    const std::size_t slot = keySlot(s, name.constData(), name.size());
    const quint32 w = quint32(written_.size());
    const Ref r = keySlots_[slot];
    if (r.at != kNone && r.at & kWritten) {
        // A key written before: its value replaced (and, for a log, appended once more).
        setValue(r.at & ~kWritten, name, value);
        if (saving_ == Saving::Append)
            unsaved_.push_back(r.at & ~kWritten);
        return;
    }
    if (r.at != kNone) {
        // A key of the file: its line keeps its place, with the new value.
        written_.push_back({keyOf(r), {}, s, r.at, kNone});
        setValue(w, name, value);
        replaced_.push_back(w);
    } else {
        // A new key: last of its section.
        written_.push_back({append(name), {}, s, kNone, w});
        setValue(w, name, value);
        Section& sec = sections_[s];
        if (sec.lastNew != kNone) {
            written_[w].next = written_[sec.lastNew].next;
            written_[sec.lastNew].next = w;
        }
        sec.lastNew = w;
        ++keyCount_;
    }
    keySlots_[slot] = {w | kWritten, 0};
    ++steps_;
    if (saving_ == Saving::Append)
        unsaved_.push_back(w);
    growKeys(keyCount_);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::setValue(quint32 w, const QByteArray& keyName, const QString& value)
{
    Written& entry = written_[w];
    entry.value = append(value.toUtf8());
    entry.unflushed = true;
    if (encoding_ != FileEncoding::CodePages)
        return;
    // Encoded once, as written: a key that names no language is stored in the code page of the
    // language chosen now, as its file's other such values read.
    const bool wasUnheld = entry.older.at == kNone;
    const std::optional<QByteArray> older =
        encodeValue(value, FileEncoding::CodePages, codepageLanguageOfValue(QByteArrayView(keyName)));
    entry.older = older ? append(*older) : Span{kNone, 0};
    unstorable_ = unstorable_ - quint32(wasUnheld) + quint32(!older);
}

QByteArray IniFile::build(bool older) const
{
    auto written = [&](quint32 w) { return older ? written_[w].older : written_[w].value; };
    const QByteArray eol = lineBreakOf(text_);
    // The file's text goes out as it is, but for the values written into its lines and the keys
    // added to its sections: every other byte, comments, empty lines, lines before the first
    // section, lines without a key, repeated keys and line breaks, stays as it was.
    struct Edit {
        quint32 at;
        quint32 end;   // for a value: the end of the bytes it replaces
        quint32 what;  // the written_ entry of a value, or the section whose new keys go in
        bool keys;
    };
    std::vector<Edit> edits;
    edits.reserve(replaced_.size() + sections_.size());
    for (quint32 w : replaced_) {
        const Span value = valueOf(lineFrom(written_[w].origin));
        edits.push_back({value.at, value.at + value.size, w, false});
    }
    for (quint32 s = 0; s < sections_.size(); ++s)
        if (sections_[s].firstBlock != kNone && sections_[s].lastNew != kNone) {
            const quint32 at = insertionPoint(s);
            edits.push_back({at, at, s, true});
        }
    std::sort(edits.begin(), edits.end(),
              [](const Edit& a, const Edit& b) { return a.at != b.at ? a.at < b.at : a.keys > b.keys; });

    QByteArray out;
    out.reserve(text_.size() + added_.size() + qsizetype(sections_.size() * 8 + written_.size() * 3));
    auto newKeys = [&](quint32 s) {
        const quint32 last = sections_[s].lastNew;
        for (quint32 w = written_[last].next;; w = written_[w].next) {
            out += bytes(written_[w].key);
            out += '=';
            out += bytes(written(w));
            out += eol;
            if (w == last)
                break;
        }
    };
    qsizetype from = 0;
    for (const Edit& e : edits) {
        out.append(text_.constData() + from, e.at - from);
        from = e.end;
        if (!e.keys) {
            out += bytes(written(e.what));
            continue;
        }
        // After a last line that has no line break.
        if (e.at == quint32(text_.size()) && !out.isEmpty() && breakBefore(out) == 0)
            out += eol;
        newKeys(e.what);
    }
    out.append(text_.constData() + from, text_.size() - from);
    // Sections the file did not hold go at its end, each followed by an empty line, as written
    // files separate their sections.
    for (quint32 s = 0; s < sections_.size(); ++s) {
        if (sections_[s].firstBlock != kNone)
            continue;
        out += separatorAfter(out.right(4), true, eol);
        out += '[';
        out.append(data(sections_[s].name), sections_[s].name.size);
        out += ']';
        out += eol;
        if (sections_[s].lastNew != kNone)
            newKeys(s);
        out += eol;
    }
    return out;
}

IniFile::Ref IniFile::lineFrom(quint32 begin) const
{
    qsizetype end = lineEnd(text_, begin);
    qsizetype from = begin;
    trimSpan(text_, from, end);
    return {begin, quint32(end - begin)};
}

quint32 IniFile::insertionPoint(quint32 section) const
{
    quint32 block = sections_[section].firstBlock;
    while (!sameNext_.empty() && sameNext_[block] != kNone)
        block = sameNext_[block];
    // After the last line of the section's last block that is neither empty nor a comment, so that
    // comments and empty lines before the next section stay with that section.
    qsizetype end = blocks_[block].body;
    forEachLineIn(text_, blocks_[block].body, bodyEnd(block), [&](qsizetype, qsizetype, qsizetype e) { end = e; });
    end = lineEnd(text_, end);
    return quint32(end + breakAt(text_, end));
}

void IniFile::findDoubtful() const
{
    if (doubtfulFound_)
        return;
    for (quint32 b = 0; b < blocks_.size(); ++b)
        forEachLineIn(text_, blocks_[b].body, bodyEnd(b), [&](qsizetype, qsizetype begin, qsizetype end) {
            const Ref r{quint32(begin), quint32(end - begin)};
            if (!std::memchr(text_.constData() + begin, '=', r.size))
                return;
            const Span key = keyOf(r), value = valueOf(r);
            const QByteArrayView bytes(data(value), value.size);
            notUtf8_ += !bytes.isValidUtf8();
            if (!olderReadingIsUtf8(bytes, codepageLanguageOfKey(QByteArrayView(data(key), key.size))))
                doubtful_.push_back(r.at);
        });
    doubtfulFound_ = true;
}

bool IniFile::spoiltUtf8() const
{
    // The older reading of a file is a guess made from its few lines that are not UTF-8. Where more of
    // its values are UTF-8 that a code page also reads than values that are not UTF-8 at all, the
    // guess is the less likely one: it is a UTF-8 file into which an editor put a few stray bytes,
    // as the garbled texts it shows tell, and the values read both ways are its UTF-8 ones. Counting
    // values, not bytes, weighs each text once, however long.
    findDoubtful();
    return doubtful_.size() > notUtf8_;
}

quint32 IniFile::doubtfulKept() const
{
    findDoubtful();
    std::vector<quint32> origins;
    for (quint32 w : replaced_)
        origins.push_back(written_[w].origin);
    std::sort(origins.begin(), origins.end());
    quint32 kept = 0;
    for (quint32 at : doubtful_)
        kept += !std::binary_search(origins.begin(), origins.end(), at);
    return kept;
}

QString IniFile::mixedRefusal(const QString& cause, quint32 doubtful) const
{
    // The line that makes the file an older one: mending it is what the user can do.
    qsizetype number = 1, begin = 0;
    for (qsizetype i = 0; i <= text_.size(); ++i) {
        const bool end = i == text_.size() || text_[i] == '\n' || text_[i] == '\r';
        if (!end)
            continue;
        if (!QByteArrayView(text_).sliced(begin, i - begin).isValidUtf8())
            break;
        if (i < text_.size() && text_[i] == '\r' && i + 1 < text_.size() && text_[i + 1] == '\n')
            ++i;
        begin = i + 1;
        ++number;
    }
    return QStringLiteral("%1, which would change how %2 of its texts read: they are UTF-8 and also text in "
                          "their code page, and read as the latter while line %3 is not UTF-8")
        .arg(cause)
        .arg(doubtful)
        .arg(number);
}

bool IniFile::serialize(QByteArray& text, QString* error) const
{
    if (!buildText(text, error))
        return false;
    text = inFileForm(text, form_);
    return true;
}

bool IniFile::buildText(QByteArray& text, QString* error) const
{
    std::lock_guard lock(mutex_);
    if (!notText_.isEmpty()) {
        // Its text would not come back as it was: what does not read is lost at the first write.
        if (error)
            *error = userWords(words::kNotText, QStringLiteral("it cannot be read as text (%1), so it is not written over"))
                         .arg(notText_.reason());
        return false;
    }
    auto utf8 = [&] {
        // Every value written as UTF-8, and the file marked mixed unless it is UTF-8 throughout.
        text = build(false);
        if (!text.isValidUtf8() && !text.startsWith("\xEF\xBB\xBF"))
            text.prepend("\xEF\xBB\xBF");
        return true;
    };
    auto mixed = [&](const QString& cause) {
        // An older file's own values read alike once it is mixed or UTF-8 unless one of them is UTF-8
        // and also a text in its code page.
        if (const quint32 doubtful = doubtfulKept()) {
            if (error)
                *error = mixedRefusal(cause, doubtful);
            return false;
        }
        return utf8();
    };
    // A spoilt UTF-8 file turns mixed, not older still: its values read both ways read as the UTF-8
    // they most likely are, and a value written in a code page would keep the file an older one once
    // its stray lines are mended, garbling them again.
    if (encoding_ != FileEncoding::CodePages || spoiltUtf8())
        return utf8();
    if (unstorable_ > 0) {
        const auto it = std::find_if(written_.begin(), written_.end(), [](const Written& w) { return w.older.at == kNone; });
        return mixed(QStringLiteral("\"%1\" cannot be stored in the code page of its language")
                         .arg(QString::fromUtf8(bytes(it->key))));
    }
    text = build(true);
    // Still an older file: every value that was not written reads from its own bytes as before.
    if (!text.isValidUtf8())
        return true;
    return mixed(QStringLiteral("the values written would leave the file UTF-8 throughout"));
}

QByteArray IniFile::serialize() const
{
    QByteArray text;
    return serialize(text) ? text : QByteArray();
}

quint64 IniFile::indexSteps() const
{
    std::lock_guard lock(mutex_);
    return steps_;
}

bool IniFile::flush(QString* error)
{
    QString why;
    bool ok = false;
    if (saving_ == Saving::Append) {
        std::lock_guard lock(mutex_);
        ok = appendWritten(&why);
    } else if (loadFailed()) {
        // Writing the object back would put what little it holds in place of all the file held.
        why = userWords(words::kNotReadWhole,
                        QStringLiteral("it could not be read whole when it was opened (%1), so it is not written over"))
                  .arg(FileBytes{{}, loadErrno_}.reason());
    } else {
        FileEncoding written = encoding_;
        QByteArray onDisk;
        ok = catchUp(&why) && rewrite(&why, written, onDisk);
        // The values not written read as the file on disk now reads them: the same, but for a
        // spoilt UTF-8 file, whose values read both ways now read as UTF-8.
        std::lock_guard lock(mutex_);
        if (ok) {
            encoding_ = written;
            diskExists_ = true;
            diskDigest_ = digestOf(onDisk);
            for (Written& w : written_)
                w.unflushed = false;
        }
    }
    if (!ok && error)
        *error = why;
    return ok;
}

bool IniFile::rewrite(QString* error, FileEncoding& written, QByteArray& text) const
{
    if (!buildText(text, error))
        return false;
    written = fileEncodingOf(text);
    text = inFileForm(text, form_);
    // A file larger than the constructor reads would lose every value in it to the next reader.
    if (text.size() > kMaxIniFileSize) {
        *error = QStringLiteral("the file would hold %1 bytes, more than the %2 that can be read back")
                     .arg(text.size())
                     .arg(kMaxIniFileSize);
        return false;
    }
    return office::saveFileAtomically(path_, text, error);
}

bool IniFile::appendWritten(QString* error)
{
    if (unsaved_.empty())
        return true;
    auto fail = [&](int err, bool tailKnown = false) {
        // The wording of every reader's refusal: "the file is not a regular file".
        if (err)
            *error = FileBytes{{}, err}.reason();
        // Unless the file ends as this object left it, the next lines start a section of their own.
        if (!tailKnown)
            tailSection_ = kNone;
        return false;
    };
    const QByteArray name = QFile::encodeName(path_);
    struct stat st {};
    // Nothing but a regular file is opened: a FIFO or a device could block or take the lines.
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd < 0)
        return fail(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0)
        return fail(errno);
    if (!S_ISREG(st.st_mode))
        return fail(EINVAL);
    // The lines go on in the form the file has now, read from its mark: a log too large to be read,
    // or one put in place since, is continued as it stands.
    TextForm form = TextForm::Bytes;
    if (unsigned char mark[2]; st.st_size >= 2 && ::pread(fd, mark, 2, 0) == 2)
        form = mark[0] == 0xFF && mark[1] == 0xFE ? TextForm::Utf16LE
               : mark[0] == 0xFE && mark[1] == 0xFF ? TextForm::Utf16BE
                                                    : TextForm::Bytes;
    if (form != TextForm::Bytes && st.st_size % 2) {
        *error = QStringLiteral("it is UTF-16 of an odd number of bytes (%1): a line added would not read")
                     .arg(st.st_size);
        return fail(0);
    }
    const bool utf16 = form != TextForm::Bytes;

    // Lines of the section the file ends in go on below it; any other section starts anew.
    quint32 section = st.st_size == tailSize_ ? tailSection_ : kNone;
    QByteArray out;
    for (quint32 w : unsaved_) {
        const Written& entry = written_[w];
        const bool newSection = entry.section != section;
        out += out.isEmpty() ? separatorAfter(tailOf(fd, st.st_size, form), newSection, "\r\n")
                             : QByteArray(newSection ? "\r\n" : "");
        if (newSection) {
            out += '[';
            out += bytes(sections_[entry.section].name);
            out += "]\r\n";
            section = entry.section;
        }
        out += bytes(entry.key);
        out += '=';
        // An older file takes the value in its code page where that holds it; a line it cannot
        // hold goes as UTF-8, as a log can only add to its end.
        out += bytes(!utf16 && encoding_ == FileEncoding::CodePages && entry.older.at != kNone ? entry.older
                                                                                         : entry.value);
        out += "\r\n";
    }
    if (utf16)
        out = inFileForm(out, form, false);
    for (qsizetype done = 0; done < out.size();) {
        const ssize_t n = ::write(fd, out.constData() + done, std::size_t(out.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A cut line would be read as a value, and the next flush writes the batch again: the
            // file goes back to what it was before this one.
            const int err = n < 0 ? errno : ENOSPC;
            int restored = 0;
            while (done > 0 && (restored = ::ftruncate(fd, st.st_size)) != 0 && errno == EINTR) {
            }
            return fail(err, restored == 0);
        }
        done += n;
    }
    tailSection_ = section;
    tailSize_ = st.st_size + out.size();
    unsaved_.clear();
    return true;
}

} // namespace torvel
