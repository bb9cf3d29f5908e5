#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

namespace torvel {

// An INI file held in memory: read whole once, looked up from memory, written back whole on
// flush. Sections and keys match without regard to ASCII case; the first of two equal keys wins;
// order is kept. Values are kept as the file's bytes and decoded on lookup, so a file written by
// an older program in a Windows code page reads right in any language. Lookups may run on several
// threads at once; writes are serialised against them.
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

    // The stored value, also when it is empty; def only when the section or key is absent.
    QString readString(const QString& section, const QString& key, const QString& def,
                       const char* legacyCodepage = "CP1252") const;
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
    struct Line {
        bool isKey = false;
        QByteArray key;    // trimmed name, as stored
        QByteArray value;  // trimmed value, as stored
        QByteArray raw;    // a line without "=" is written back unchanged
    };
    struct Section {
        QByteArray name;
        std::vector<Line> lines;
        QHash<QByteArray, std::size_t> keyIndex;  // lower-case name -> first line holding it
    };

    void parse(const QByteArray& text);
    void addLine(Section& section, const QByteArray& line);
    const Line* find(const QString& section, const QString& key) const;
    Section& sectionFor(const QByteArray& name);

    QString path_;
    int loadErrno_ = 0;
    std::vector<Section> sections_;
    QHash<QByteArray, std::size_t> sectionIndex_;  // lower-case name -> index
    mutable std::mutex mutex_;  // lookups are short: a plain lock never starves a writer
};

// The integer rule of IniFile::readInteger on a text of its own.
bool parseIniInteger(const QByteArray& text, int& value);

} // namespace torvel
