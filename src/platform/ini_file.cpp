#include "ini_file.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

#include "regular_file.h"
#include "text_codec.h"

namespace torvel {
namespace {

QByteArray folded(const QByteArray& name) { return name.toLower(); }
QByteArray folded(const QString& name) { return name.toUtf8().trimmed().toLower(); }

// Lines end at CR LF, LF or a lone CR, as the class library's string list splits them.
template <typename F>
void forEachLine(const QByteArray& text, F&& f)
{
    qsizetype begin = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '\r' && c != '\n')
            continue;
        f(text.mid(begin, i - begin));
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    if (begin < n)
        f(text.mid(begin));
}

template <typename T>
bool parseDigits(const char* first, const char* last, T& out, int base)
{
    if (first == last)
        return false;
    auto [ptr, ec] = std::from_chars(first, last, out, base);
    return ec == std::errc() && ptr == last;
}

// Far above any settings or text file we ship; a larger one is refused rather than held.
constexpr qint64 kMaxIniSize = 16LL << 20;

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
    const FileBytes file = readRegularFile(path_, kMaxIniSize);
    loadErrno_ = file.error;
    if (loadErrno_ == ENOENT)
        loadErrno_ = 0;  // a missing file is an empty one
    else if (loadErrno_ == 0)
        parse(file.bytes);
}

void IniFile::parse(const QByteArray& input)
{
    QByteArray text = input.startsWith("\xEF\xBB\xBF") ? input.mid(3) : input;
    Section* current = nullptr;
    forEachLine(text, [&](const QByteArray& rawLine) {
        QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            return;
        if (line.startsWith('[') && line.endsWith(']') && line.size() >= 2) {
            current = &sectionFor(line.mid(1, line.size() - 2).trimmed());
            return;
        }
        if (current)  // lines before the first section belong to nothing
            addLine(*current, line);
    });
}

IniFile::Section& IniFile::sectionFor(const QByteArray& name)
{
    QByteArray key = folded(name);
    auto it = sectionIndex_.constFind(key);
    if (it != sectionIndex_.constEnd())
        return sections_[*it];
    sectionIndex_.insert(key, sections_.size());
    sections_.push_back(Section{name, {}, {}});
    return sections_.back();
}

void IniFile::addLine(Section& section, const QByteArray& line)
{
    Line entry;
    qsizetype eq = line.indexOf('=');
    if (eq < 0) {
        entry.raw = line;
    } else {
        entry.isKey = true;
        entry.key = line.left(eq).trimmed();
        entry.value = line.mid(eq + 1).trimmed();
        QByteArray k = folded(entry.key);
        if (!section.keyIndex.contains(k))
            section.keyIndex.insert(k, section.lines.size());
    }
    section.lines.push_back(std::move(entry));
}

const IniFile::Line* IniFile::find(const QString& section, const QString& key) const
{
    auto s = sectionIndex_.constFind(folded(section));
    if (s == sectionIndex_.constEnd())
        return nullptr;
    const Section& sec = sections_[*s];
    auto k = sec.keyIndex.constFind(folded(key));
    return k == sec.keyIndex.constEnd() ? nullptr : &sec.lines[*k];
}

bool IniFile::sectionExists(const QString& section) const
{
    std::lock_guard lock(mutex_);
    return sectionIndex_.contains(folded(section));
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
    auto s = sectionIndex_.constFind(folded(section));
    if (s == sectionIndex_.constEnd())
        return names;
    const Section& sec = sections_[*s];
    for (std::size_t i = 0; i < sec.lines.size(); ++i) {
        const Line& line = sec.lines[i];
        if (line.isKey && sec.keyIndex.value(folded(line.key)) == i)
            names << QString::fromUtf8(line.key);
    }
    return names;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def,
                            const char* legacyCodepage) const
{
    std::lock_guard lock(mutex_);
    const Line* line = find(section, key);
    return line ? decodeText(line->value, legacyCodepage) : def;
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    std::lock_guard lock(mutex_);
    const Line* line = find(section, key);
    int value = 0;
    return line && parseIniInteger(line->value, value) ? value : def;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    std::lock_guard lock(mutex_);
    Section& sec = sectionFor(section.toUtf8().trimmed());
    QByteArray name = key.toUtf8().trimmed();
    QByteArray k = folded(name);
    auto it = sec.keyIndex.constFind(k);
    if (it != sec.keyIndex.constEnd()) {
        sec.lines[*it].value = value.toUtf8();
        return;
    }
    sec.keyIndex.insert(k, sec.lines.size());
    sec.lines.push_back(Line{true, name, value.toUtf8(), {}});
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
        out += '[' + sec.name + "]\r\n";
        for (const Line& line : sec.lines)
            out += (line.isKey ? line.key + '=' + line.value : line.raw) + "\r\n";
        out += "\r\n";
    }
    return out;
}

bool IniFile::flush(QString* error) const
{
    QByteArray text = serialize();
    // A file larger than the constructor reads would lose every value in it to the next reader.
    if (text.size() > kMaxIniSize) {
        if (error)
            *error = QStringLiteral("the file would hold %1 bytes, more than the %2 that can be read back")
                         .arg(text.size())
                         .arg(kMaxIniSize);
        return false;
    }
    QSaveFile file(path_);
    bool ok = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok;
}

} // namespace torvel
