#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <optional>

namespace torvel {

// The one decoder of the programs' text files. A file that is UTF-8 as a whole is UTF-8 (what we
// write). Any other file came from the older program, which stored each value in the Windows code
// page of its language: Big5 (CP950) for language 1, GBK (CP936) for language 2, CP1252 for the
// rest. The choice is made per file, not per value: a short GBK or Big5 text is often valid UTF-8
// by chance ("要选" is "Ҫѡ" in UTF-8), and only the whole file tells which it is.

// True when the bytes are UTF-8 throughout (a byte order mark included).
bool isUtf8Text(QByteArrayView bytes);

// How the values of a file read, decided by the file as a whole.
enum class FileEncoding {
    // UTF-8 throughout: every value is UTF-8.
    Utf8,
    // The older program's: each value in the code page of its language.
    CodePages,
    // A file that begins with a UTF-8 byte order mark yet is not UTF-8 throughout: each value that
    // is UTF-8 is UTF-8, any other in the code page of its language. The mark is what this program
    // writes into an older file that has to take a text its code pages cannot hold; the older
    // program and its editors never wrote one.
    Mixed,
};
FileEncoding fileEncodingOf(QByteArrayView bytes);

// How a text file's characters are stored. The older program and its editors wrote 8-bit text
// (UTF-8 or a code page); Windows editors also save "Unicode", UTF-16 with a byte order mark, which
// the Windows INI functions read as well.
enum class TextForm {
    Bytes,    // 8-bit text, a UTF-8 byte order mark included
    Utf16LE,  // begins with FF FE
    Utf16BE,  // begins with FE FF
};

// A file's bytes as the text readers take them: UTF-16 turned into UTF-8 without its mark, any
// other file as it is, so one reader serves every form.
struct FileText {
    QByteArray text;
    TextForm form = TextForm::Bytes;
    // Empty for a text file; otherwise why the file is not one: UTF-16 of an odd number of bytes or
    // with a lone surrogate, or a NUL (which no text holds: an 8-bit file with NULs is most often
    // UTF-16 that lost its mark). Such a file reads as far as it goes (a broken UTF-16 character as
    // U+FFFD), but it is never written over: its text would not come back as it was. Kept as what
    // was found and where, and worded when it is told, in the language chosen then.
    struct NotText {
        enum Kind { None, NulByte, OddUtf16, NulCharacter, HalfPair };
        Kind kind = None;
        qint64 at = 0;  // the byte or character (from 1), or the file's size for OddUtf16
        bool isEmpty() const { return kind == None; }
        QString reason() const;
    } notText;
};
FileText fileTextOf(QByteArray bytes);

// 8-bit text in a file's form: UTF-8 text as UTF-16 in that byte order, with the mark when withMark
// (a whole file, not lines added to one); Bytes returns the text as it is.
QByteArray inFileForm(QByteArrayView text, TextForm form, bool withMark = true);

// The language whose code page a value is stored in, read from its key: the number after the key's
// last point ("102.2", "btnCapture.Cap.1"), or the last digit of an alarm text key ("Name1",
// "ReasonA2"); -1 when the key names no language.
int codepageLanguageOfKey(QByteArrayView key);
inline int codepageLanguageOfKey(const QString& key) { return codepageLanguageOfKey(QByteArrayView(key.toUtf8())); }

// The language the user chose, for the keys of an older file that name none: the older program read
// those in the code page of its interface language. Set once by the program (no source: Western).
void setInterfaceLanguageSource(const std::atomic<int>* language);
// codepageLanguageOfKey, or the interface language for a key that names none.
int codepageLanguageOfValue(QByteArrayView key);

// The Windows code page of a language index: 1 traditional Chinese, 2 simplified Chinese,
// anything else Western.
const char* legacyCodepageOf(int language);

// One value of a text file: UTF-8 in a UTF-8 file, else in the code page of language (in a mixed
// file only when it is not UTF-8). With maxBytes >= 0 at most that many bytes are taken, cut at a
// character boundary of the value's own encoding. A value of an older file that its code page
// cannot hold but that is UTF-8 reads as UTF-8 (a line added by a UTF-8 editor); bytes that fit
// neither read as Latin-1, one by one, so nothing is lost and the rest of the value still reads.
QString decodeValue(QByteArrayView bytes, FileEncoding encoding, int language, qsizetype maxBytes = -1);

// The bytes that decodeValue reads back as exactly text in a file of that encoding, for a value
// read in the code page of language: UTF-8 in a UTF-8 or a mixed file; in an older file the text
// in that code page, or, where the code page cannot hold it, UTF-8 that the code page cannot read
// (so that it reads as UTF-8). None when neither reads back as text.
std::optional<QByteArray> encodeValue(const QString& text, FileEncoding encoding, int language);

// Whether a value of an older file reads as its UTF-8 text: plain ASCII, or UTF-8 that the code
// page of keyLanguage cannot read (in every language's code page for a key that names none, -1,
// as such a key reads in the language the user chose). A value that is not UTF-8 reads alike in an
// older and in a mixed file, and counts as alike. Where this is false, the value's bytes are both
// UTF-8 and a text in its code page, and only the file as a whole tells which it is.
bool olderReadingIsUtf8(QByteArrayView value, int keyLanguage);

// One line of a language file as the program reads its value: in an older file the language that
// ends the key (the text before the first "=") chooses the code page of the whole line; lines
// without a key read as Western. Keys are ASCII, and no byte of a Big5 or GBK character is "=", so
// the key reads right before the line is decoded. maxBytes cuts as in decodeValue.
QString decodeLine(QByteArrayView line, FileEncoding encoding, qsizetype maxBytes = -1);

// A whole text that is not a key file (a text exchange file, a scope file's names): UTF-8 when it
// is valid UTF-8, else in legacyCodepage, with the fallbacks of decodeValue.
QString decodeText(QByteArrayView bytes, const char* legacyCodepage);

} // namespace torvel
