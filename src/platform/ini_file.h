#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

namespace torvel {

// The largest INI file read; a larger one is refused rather than held (loadErrno() EFBIG).
inline constexpr qint64 kMaxIniFileSize = 16LL << 20;

// An INI file held in memory: read whole once, looked up from memory, written back whole on
// flush. Sections and keys match without regard to ASCII case; the first of two equal keys wins;
// order is kept. Values are kept as the file's bytes and decoded on lookup (text_codec.h): a file
// that is UTF-8 as a whole reads as UTF-8, one written by the older program reads each value in the
// code page of the language its key ends in. Lookups may run on several threads at once; writes are
// serialised against them.
class IniFile {
public:
    // Reads the file at once. A missing file gives an empty object; a file that exists but cannot
    // be read also gives an empty object, with loadFailed() and loadErrno() telling why.
    explicit IniFile(QString path);
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& fileName() const { return path_; }
    bool loadFailed() const { return loadErrno_ != 0; }
    int loadErrno() const { return loadErrno_; }

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    // Key names of a section in file order (first of duplicates only).
    QStringList keyNames(const QString& section) const;

    // The stored value, also when it is empty; def only when the section or key is absent. With
    // maxBytes, a longer value is cut to at most that many bytes, at the start of a character.
    QString readString(const QString& section, const QString& key, const QString& def,
                       qsizetype maxBytes = -1) const;
    // "0x"/"0X" (at least three characters) and "$" read as hexadecimal, anything else as a
    // signed decimal; def when absent or not a number.
    int readInteger(const QString& section, const QString& key, int def) const;

    // Replaces the value in place, or appends the key at the end of its section (a new section
    // at the end of the file). Memory only until flush().
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);

    // Rewrites the whole file: each section's lines then an empty line, CR LF endings, UTF-8.
    // Written to a temporary file and renamed over the old one, so a failure never leaves a
    // truncated file. A text larger than the constructor reads is not written. On failure the
    // reason goes to *error and memory keeps the new values.
    bool flush(QString* error = nullptr) const;

    // The text flush() would write.
    QByteArray serialize() const;

private:
    // A piece of text_: the file as read, followed by the names and values written since.
    struct Span {
        quint32 at = 0;
        quint32 size = 0;
    };
    // One line of a section: a key and its value, or (no key) a line without "=" kept as it was.
    struct Entry {
        Span key;
        Span value;
        bool isKey() const { return key.at != kNoKey; }
    };
    // A section's lines are entries_[first, first + count), in file order.
    struct Section {
        Span name;
        quint32 first = 0;
        quint32 count = 0;
    };
    static constexpr quint32 kNoKey = 0xFFFFFFFFu;

    void parse();
    Span append(const QByteArray& bytes);
    QByteArray bytes(Span s) const { return QByteArray(text_.constData() + s.at, s.size); }
    int compareFolded(Span s, const QByteArray& name) const;
    int compareSpans(Span a, Span b) const;
    void buildIndex() const;
    std::size_t findSection(const QByteArray& folded) const;  // npos when absent
    std::size_t findKey(std::size_t section, const QByteArray& folded) const;  // npos when absent
    const Entry* find(const QString& section, const QString& key) const;

    QString path_;
    int loadErrno_ = 0;
    bool utf8_ = true;  // the file as read is UTF-8 throughout
    // Held as offsets into one buffer, so a file costs a few times its own size however many
    // sections and keys it has.
    QByteArray text_;
    std::vector<Entry> entries_;
    std::vector<Section> sections_;
    // Sections by name and each section's keys by name, ASCII case folded, first of equals first;
    // rebuilt after writes on the next lookup.
    mutable std::vector<quint32> sectionOrder_;
    mutable std::vector<quint32> keyOrder_;  // parallel to entries_: each section's slice sorted
    mutable bool indexValid_ = false;
    mutable std::mutex mutex_;  // lookups are short: a plain lock never starves a writer
};

// The integer rule of IniFile::readInteger on a text of its own.
bool parseIniInteger(const QByteArray& text, int& value);

} // namespace torvel
