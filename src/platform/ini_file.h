#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <mutex>
#include <string>
#include <vector>

#include "regular_file.h"
#include "text_codec.h"

struct stat;

namespace torvel {

// The largest INI file read; a larger one is refused rather than held (loadErrno() EFBIG).
inline constexpr qint64 kMaxIniFileSize = 16LL << 20;

// An INI file held in memory: read whole once, looked up from memory, written back on flush.
// Sections and keys match without regard to ASCII case; the first of two equal keys wins; order is
// kept. Values are kept as the file's bytes and decoded on lookup (text_codec.h): a file that is
// UTF-8 as a whole reads as UTF-8, one written by the older program reads each value in the code
// page of the language its key ends in. Lookups may run on several threads at once; writes are
// serialised against them.
//
// A write never changes the bytes of a value it did not write: whether an older file's value is
// UTF-8 or a text in its code page is only the file's best guess, and the guess is never stored.
// A value written reads back as written: in the file's own encoding (an older file's code page where
// that holds it), else the file turns mixed (text_codec.h) where that leaves every other value
// reading as it did; where neither does, flush() refuses and says which line is not UTF-8. An older
// file with more values that read both ways than values that are not UTF-8 is a UTF-8 file spoilt by
// a few stray lines: a write turns it mixed, its values written as UTF-8, so that every UTF-8 value
// reads as UTF-8 and mending the stray lines leaves it UTF-8 throughout.
//
// A file with a UTF-16 byte order mark (either byte order) reads as UTF-16 and is written back in
// UTF-16, in its byte order, with its mark. A rewrite keeps every line it did not write byte for
// byte, wherever it stands: comments, empty lines, lines before the first section, lines without a
// key, keys repeated after the first, line breaks.
//
// A rewrite never loses what another program put in the file since it was read (or last written
// here): when its bytes on disk are no longer those, the object takes the file as it is now and
// puts into it only the keys written here since the last flush that succeeded; every other line
// is the file's own, byte for byte, and lookups read it from then on.
//
// A file that exists but could not be read whole is never written over: its object starts empty,
// and flush() refuses, or, for a log that only grows, appends. Nor is a file that is not text
// (fileTextOf): it reads as far as it goes, and flush() refuses to write it over.
class IniFile {
public:
    // How flush() puts the object on disk.
    enum class Saving {
        // The whole file rewritten from memory.
        Rewrite,
        // Only what was written since the last flush, appended at the end of the file: the old
        // bytes stay as they are, whatever their size, and the cost of a flush is that of its
        // lines. For a log.
        Append,
    };

    // Reads the file at once. A missing file gives an empty object; a file that exists but cannot
    // be read also gives an empty object, with loadFailed() and loadErrno() telling why.
    explicit IniFile(QString path, Saving saving = Saving::Rewrite);
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const QString& fileName() const { return path_; }
    // Two looks (stat) found one file, untouched between them: the same file, size and times.
    static bool sameFileState(const struct ::stat& a, const struct ::stat& b);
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

    // Rewrite: the whole file, its own bytes but for the values written into its lines, a new key
    // after the last line of its section that is neither empty nor a comment, a new section at the
    // end followed by an empty line, new lines with the file's first line break (CR LF in a file
    // without one); written to a temporary file and renamed over the old one, so a failure never
    // leaves a truncated file. Refused for a file that was not read whole or is not text, and for
    // a text larger than the constructor reads. Append: the keys written since the last flush,
    // added at the end of the file under their section's name (a section continued from the last
    // flush goes on without it), in UTF-16 when the file on disk has its mark; a file that is not
    // a regular one, or UTF-16 of an odd number of bytes, is refused. On failure the reason goes to
    // *error and memory keeps the new values for the next flush.
    bool flush(QString* error = nullptr);

    // The text a rewriting flush() would write; false, with the reason, when no text keeps every
    // value reading as it does.
    bool serialize(QByteArray& text, QString* error = nullptr) const;
    QByteArray serialize() const;

    // Names compared and keys placed by lookups and writes since the object was made: the work a
    // test holds against the number of keys.
    quint64 indexSteps() const;

private:
    // A piece of the file as read (text_), or, with kAdded set in at, of the names and values
    // written since (added_).
    struct Span {
        quint32 at = 0;
        quint32 size = 0;
    };
    // A key in the index: a key line of the file (its trimmed text), or, with kWritten set in
    // at, the written key at that place in written_.
    using Ref = Span;
    // A stretch of the file that belongs to one section: the lines after a "[name]" line up to
    // the next one.
    struct Block {
        quint32 at = 0;       // where the "[name]" line starts
        quint32 body = 0;     // where it ends
        quint32 section = 0;
    };
    // A section: its name, the first of its blocks (more follow through sameNext_ when the file
    // repeats the name) and the last of the keys written that the file did not hold (a ring
    // through Written::next, so the first one follows it).
    struct Section {
        Span name;
        quint32 firstBlock = kNone;
        quint32 lastNew = kNone;
    };
    // A key written since the file was read: a new one, or a new value for one of the file's keys
    // (origin: where that key's line starts). value is UTF-8; an older file stores the bytes of
    // older (at kNone when its code pages cannot hold the value; empty until a value is set).
    struct Written {
        Span key;
        Span value;
        quint32 section = 0;
        quint32 origin = kNone;
        quint32 next = kNone;
        Span older;
        bool unflushed = true;  // set since the last flush that put the file on disk
    };
    static constexpr quint32 kNone = 0xFFFFFFFFu;
    static constexpr quint32 kWritten = 0x80000000u;
    static constexpr quint32 kAdded = 0x80000000u;

    // Takes the bytes of the file (or its absence, or why it could not be read) as the object's
    // content, in place of all it held.
    void load(FileBytes file);
    void parse();
    // Before a rewrite: when the file on disk is no longer what was read or last written, takes it
    // as it is now with the keys written since the last flush. False, with the reason, when the
    // file changed and cannot be read now.
    bool catchUp(QString* error);
    void writeLocked(const QByteArray& section, const QByteArray& key, const QString& value);
    Span append(const QByteArray& bytes);
    const char* data(Span s) const
    {
        return s.at & kAdded ? added_.constData() + (s.at & ~kAdded) : text_.constData() + s.at;
    }
    QByteArray bytes(Span s) const { return QByteArray(data(s), s.size); }
    quint32 bodyEnd(quint32 block) const;
    // Calls f(begin, end) for each line of the section's blocks that is neither empty nor a comment,
    // trimmed, in file order.
    template <typename F> void forEachBodyLine(quint32 section, F&& f) const;
    Span keyOf(Ref r) const;
    Span valueOf(Ref r) const;
    quint32 sectionOf(Ref r) const;
    std::size_t hashName(const char* name, qsizetype size, std::size_t seed) const;
    std::size_t keyHash(quint32 section, const char* key, qsizetype size) const;
    bool sameName(Span s, const char* name, qsizetype size) const;
    std::size_t findSection(const QByteArray& name) const;  // npos when absent
    quint32 addSection(Span name);
    // The slot of a key in keySlots_: where it is, or the empty slot where it would go.
    std::size_t keySlot(quint32 section, const char* key, qsizetype size) const;
    const Ref* find(const QString& section, const QString& key) const;
    void growSections(std::size_t sections);
    void growKeys(std::size_t keys);
    void placeKey(Ref r);
    void setValue(quint32 w, const QByteArray& keyName, const QString& value);
    // The text of the file with what was written since: the file's own lines as they were, but for
    // the values written into them, new keys after the last line of their section, new sections at
    // the end. In the file's 8-bit form (UTF-8 for a UTF-16 file); with older, an older file's
    // values in their code pages.
    QByteArray build(bool older) const;
    bool buildText(QByteArray& text, QString* error) const;
    // The trimmed line that starts at begin.
    Ref lineFrom(quint32 begin) const;
    // Where the keys written into a section of the file that it did not hold go.
    quint32 insertionPoint(quint32 section) const;
    void findDoubtful() const;
    bool spoiltUtf8() const;
    quint32 doubtfulKept() const;
    QString mixedRefusal(const QString& cause, quint32 doubtful) const;
    bool rewrite(QString* error, FileEncoding& written, QByteArray& bytes) const;
    bool appendWritten(QString* error);

    QString path_;
    Saving saving_;
    int loadErrno_ = 0;
    FileEncoding encoding_ = FileEncoding::Utf8;  // of the file as read or last rewritten
    TextForm form_ = TextForm::Bytes;             // kept at every rewrite
    FileText::NotText notText_;                   // why the file is no text; it is then not rewritten
    qint64 diskSize_ = 0;                         // of the file as read
    // The file on disk as read or last written here: whether there was one, and its bytes' digest.
    bool diskExists_ = false;
    QByteArray diskDigest_;
    quint32 unstorable_ = 0;  // written values an older file's code pages cannot hold
    // The key lines whose values read one way in an older file and another in UTF-8, by where they
    // start, and the number of values that are not UTF-8: found once, when a rewrite first needs them.
    mutable std::vector<quint32> doubtful_;
    mutable quint32 notUtf8_ = 0;
    mutable bool doubtfulFound_ = false;
    // The file as read, and the names and values written since, held as offsets into these two
    // buffers, so a file costs a few times its own size however many sections and keys it has;
    // comment lines, lines outside sections and lines without "=" cost nothing beyond their text.
    QByteArray text_;
    QByteArray added_;
    std::vector<Block> blocks_;      // in file order
    std::vector<quint32> sameNext_;  // the next block of the same section; empty when no name repeats
    std::vector<Section> sections_;  // in file order, then as written
    std::vector<Written> written_;
    std::vector<quint32> replaced_;  // written_ entries with an origin, for the rewrite
    // Open-addressed hash indexes of sections (their number) and keys (by section and name, the
    // first of equals only), ASCII case folded, with the process's random hash seed so that no
    // file can be made to collide: a lookup or a new key costs the same however many there are.
    std::vector<quint32> sectionSlots_;
    std::vector<Ref> keySlots_;
    std::size_t keyCount_ = 0;
    mutable std::string folded_;  // scratch of the lookups, under mutex_
    mutable quint64 steps_ = 0;
    // Append: the written_ entries not yet on disk, and the section the file ends in and its size
    // then, when this object wrote that end.
    std::vector<quint32> unsaved_;
    quint32 tailSection_ = kNone;
    qint64 tailSize_ = -1;
    mutable std::mutex mutex_;  // lookups are short: a plain lock never starves a writer
};

// The integer rule of IniFile::readInteger on a text of its own.
bool parseIniInteger(const QByteArray& text, int& value);

} // namespace torvel
