#include "ini_file.h"

#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

#include "regular_file.h"
#include "text_codec.h"

namespace torvel {
namespace {

QByteArray folded(const QString& name) { return name.toUtf8().trimmed().toLower(); }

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

// Lines end at CR LF, LF or a lone CR, as the class library's string list splits them.
template <typename F>
void forEachLine(const QByteArray& text, qsizetype from, F&& f)
{
    qsizetype begin = from;
    const qsizetype n = text.size();
    for (qsizetype i = from; i < n; ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        f(begin, i);
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    if (begin < n)
        f(begin, n);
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

IniFile::IniFile(QString path) : path_(std::move(path))
{
    FileBytes file = readRegularFile(path_, kMaxIniFileSize);
    loadErrno_ = file.error;
    if (loadErrno_ == ENOENT)
        loadErrno_ = 0;  // a missing file is an empty one
    else if (loadErrno_ == 0) {
        text_ = std::move(file.bytes);
        utf8_ = isUtf8Text(text_);
        parse();
    }
}

void IniFile::parse()
{
    // Each "[name]" line opens a block; a name seen before continues its first section.
    struct Block {
        Span name;
        quint32 first;
    };
    std::vector<Block> blocks;
    const qsizetype from = text_.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    forEachLine(text_, from, [&](qsizetype begin, qsizetype end) {
        trimSpan(text_, begin, end);
        if (begin == end || text_[begin] == ';')
            return;
        if (text_[begin] == '[' && text_[end - 1] == ']' && end - begin >= 2) {
            qsizetype nb = begin + 1, ne = end - 1;
            trimSpan(text_, nb, ne);
            blocks.push_back({{quint32(nb), quint32(ne - nb)}, quint32(entries_.size())});
            return;
        }
        if (blocks.empty())
            return;  // lines before the first section belong to nothing
        Entry e;
        const void* sign = std::memchr(text_.constData() + begin, '=', std::size_t(end - begin));
        const qsizetype eq = sign ? static_cast<const char*>(sign) - text_.constData() : -1;
        if (eq < 0) {
            e.key.at = kNoKey;
            e.value = {quint32(begin), quint32(end - begin)};
        } else {
            qsizetype kb = begin, ke = eq, vb = eq + 1, ve = end;
            trimSpan(text_, kb, ke);
            trimSpan(text_, vb, ve);
            e.key = {quint32(kb), quint32(ke - kb)};
            e.value = {quint32(vb), quint32(ve - vb)};
        }
        entries_.push_back(e);
    });
    const quint32 total = quint32(entries_.size());
    auto blockEnd = [&](std::size_t b) { return b + 1 < blocks.size() ? blocks[b + 1].first : total; };

    // Blocks in name order, the first of equal names first: a repeated name is found next to its
    // first block.
    std::vector<quint32> order(blocks.size());
    for (std::size_t b = 0; b < order.size(); ++b)
        order[b] = quint32(b);
    auto less = [&](quint32 a, quint32 b) {
        const int c = compareSpans(blocks[a].name, blocks[b].name);
        return c != 0 ? c < 0 : a < b;
    };
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<quint32> owner(blocks.size());  // block -> the first block of its name
    bool repeated = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const bool same = i > 0 && compareSpans(blocks[order[i]].name, blocks[order[i - 1]].name) == 0;
        owner[order[i]] = same ? owner[order[i - 1]] : order[i];
        repeated = repeated || same;
    }
    std::vector<quint32> sectionOf(blocks.size());  // first block -> its section
    if (!repeated) {
        sections_.reserve(blocks.size());
        for (std::size_t b = 0; b < blocks.size(); ++b)
            sections_.push_back({blocks[b].name, blocks[b].first, blockEnd(b) - blocks[b].first});
    } else {
        // Only a file that repeats a section pays for regrouping its lines.
        std::vector<std::vector<quint32>> parts(blocks.size());
        for (std::size_t b = 0; b < blocks.size(); ++b)
            parts[owner[b]].push_back(quint32(b));
        std::vector<Entry> grouped;
        grouped.reserve(entries_.size());
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (owner[b] != b)
                continue;
            Section sec{blocks[b].name, quint32(grouped.size()), 0};
            for (quint32 part : parts[b])
                grouped.insert(grouped.end(), entries_.begin() + blocks[part].first, entries_.begin() + blockEnd(part));
            sec.count = quint32(grouped.size()) - sec.first;
            sections_.push_back(sec);
        }
        entries_ = std::move(grouped);
    }
    entries_.shrink_to_fit();
}

IniFile::Span IniFile::append(const QByteArray& bytes)
{
    Span s{quint32(text_.size()), quint32(bytes.size())};
    text_ += bytes;
    return s;
}

int IniFile::compareFolded(Span s, const QByteArray& name) const
{
    return foldedCompare(text_.constData() + s.at, s.size, name.constData(), name.size());
}

int IniFile::compareSpans(Span a, Span b) const
{
    return foldedCompare(text_.constData() + a.at, a.size, text_.constData() + b.at, b.size);
}

void IniFile::buildIndex() const
{
    if (indexValid_)
        return;
    auto nameLess = [this](Span a, Span b, quint32 ia, quint32 ib) {
        const int c = compareSpans(a, b);
        return c != 0 ? c < 0 : ia < ib;
    };
    sectionOrder_.resize(sections_.size());
    for (std::size_t i = 0; i < sections_.size(); ++i)
        sectionOrder_[i] = quint32(i);
    std::sort(sectionOrder_.begin(), sectionOrder_.end(),
              [&](quint32 a, quint32 b) { return nameLess(sections_[a].name, sections_[b].name, a, b); });
    keyOrder_.resize(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        keyOrder_[i] = quint32(i);
    for (const Section& sec : sections_) {
        // Keys by name, the first of equal names first; lines without a key after them all.
        std::sort(keyOrder_.begin() + sec.first, keyOrder_.begin() + sec.first + sec.count, [&](quint32 a, quint32 b) {
            const Entry& x = entries_[a];
            const Entry& y = entries_[b];
            if (x.isKey() != y.isKey())
                return x.isKey();
            return x.isKey() ? nameLess(x.key, y.key, a, b) : a < b;
        });
    }
    indexValid_ = true;
}

std::size_t IniFile::findSection(const QByteArray& folded) const
{
    buildIndex();
    auto it = std::lower_bound(sectionOrder_.begin(), sectionOrder_.end(), folded,
                               [this](quint32 s, const QByteArray& name) { return compareFolded(sections_[s].name, name) < 0; });
    if (it == sectionOrder_.end() || compareFolded(sections_[*it].name, folded) != 0)
        return std::size_t(-1);
    return *it;
}

std::size_t IniFile::findKey(std::size_t section, const QByteArray& folded) const
{
    buildIndex();
    const Section& sec = sections_[section];
    const auto begin = keyOrder_.begin() + sec.first, end = begin + sec.count;
    auto it = std::lower_bound(begin, end, folded, [this](quint32 e, const QByteArray& name) {
        return entries_[e].isKey() && compareFolded(entries_[e].key, name) < 0;
    });
    if (it == end || !entries_[*it].isKey() || compareFolded(entries_[*it].key, folded) != 0)
        return std::size_t(-1);
    return *it;
}

const IniFile::Entry* IniFile::find(const QString& section, const QString& key) const
{
    const std::size_t s = findSection(folded(section));
    if (s == std::size_t(-1))
        return nullptr;
    const std::size_t e = findKey(s, folded(key));
    return e == std::size_t(-1) ? nullptr : &entries_[e];
}

bool IniFile::sectionExists(const QString& section) const
{
    std::lock_guard lock(mutex_);
    return findSection(folded(section)) != std::size_t(-1);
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
    const std::size_t s = findSection(folded(section));
    if (s == std::size_t(-1))
        return names;
    const Section& sec = sections_[s];
    for (quint32 i = sec.first; i < sec.first + sec.count; ++i) {
        const Entry& e = entries_[i];
        if (e.isKey() && findKey(s, bytes(e.key).toLower()) == i)
            names << QString::fromUtf8(bytes(e.key));
    }
    return names;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def, qsizetype maxBytes) const
{
    std::lock_guard lock(mutex_);
    const Entry* e = find(section, key);
    if (!e)
        return def;
    const QByteArrayView value(text_.constData() + e->value.at, e->value.size);
    return decodeValue(value, utf8_, codepageLanguageOfKey(key), maxBytes);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    std::lock_guard lock(mutex_);
    const Entry* e = find(section, key);
    int value = 0;
    return e && parseIniInteger(bytes(e->value), value) ? value : def;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    std::lock_guard lock(mutex_);
    const QByteArray sectionName = section.toUtf8().trimmed();
    std::size_t s = findSection(sectionName.toLower());
    if (s == std::size_t(-1)) {
        s = sections_.size();
        sections_.push_back({append(sectionName), quint32(entries_.size()), 0});
        indexValid_ = false;
    }
    const QByteArray name = key.toUtf8().trimmed();
    const std::size_t e = findKey(s, name.toLower());
    if (e != std::size_t(-1)) {
        entries_[e].value = append(value.toUtf8());
        return;
    }
    Section& sec = sections_[s];
    const quint32 at = sec.first + sec.count;
    entries_.insert(entries_.begin() + at, Entry{append(name), append(value.toUtf8())});
    ++sec.count;
    for (std::size_t later = s + 1; later < sections_.size(); ++later)
        ++sections_[later].first;
    indexValid_ = false;
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

QByteArray IniFile::serialize() const
{
    std::lock_guard lock(mutex_);
    QByteArray out;
    for (const Section& sec : sections_) {
        out += '[' + bytes(sec.name) + "]\r\n";
        for (quint32 i = sec.first; i < sec.first + sec.count; ++i) {
            const Entry& e = entries_[i];
            out += (e.isKey() ? bytes(e.key) + '=' + bytes(e.value) : bytes(e.value)) + "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

bool IniFile::flush(QString* error) const
{
    QByteArray text = serialize();
    // A file larger than the constructor reads would lose every value in it to the next reader.
    if (text.size() > kMaxIniFileSize) {
        if (error)
            *error = QStringLiteral("the file would hold %1 bytes, more than the %2 that can be read back")
                         .arg(text.size())
                         .arg(kMaxIniFileSize);
        return false;
    }
    QSaveFile file(path_);
    bool ok = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace torvel
