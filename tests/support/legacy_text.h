#pragma once

// Text files as the older Windows program wrote them: each value in the code page of its language
// (Big5 for language 1, GBK for language 2, CP1252 for the rest), CR LF line ends. Made with the C
// library's iconv at test time.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <iconv.h>

namespace legacy {

// text in codepage; empty with ok false when the code page cannot hold it.
inline QByteArray encoded(const QString& text, const char* codepage, bool* ok = nullptr)
{
    iconv_t cd = iconv_open(codepage, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << codepage;
    QByteArray in = text.toUtf8();
    QByteArray out(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = size_t(in.size()), outLeft = size_t(out.size());
    const bool done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0;
    iconv_close(cd);
    if (ok)
        *ok = done;
    else
        EXPECT_TRUE(done) << codepage << ": " << text.toStdString();
    out.truncate(done ? out.size() - qsizetype(outLeft) : 0);
    return out;
}

inline const char* codepageOf(int language)
{
    return language == 1 ? "CP950" : language == 2 ? "CP936" : "CP1252";
}

// The language a key of the shipped files ends in: "7.1", "lbBaud.Cap.2", "P1-05.0", and the alarm
// text file's "Name1", "ReasonA2" (in any case, as keys match); -1 for keys without one.
inline int languageOfKey(const QString& key)
{
    static const QRegularExpression ending(
        QStringLiteral("(?:\\.|^(?:Name|Content|(?:Reason|Check|Handle)[A-Z]))([0-9])$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = ending.match(key.trimmed());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

struct Value {
    QString section;
    QString key;
    QString text;
};

// A UTF-8 INI text rewritten the old way: every value in its language's code page, CR LF ends.
// The values that the code page of their language cannot hold are left out of both the file and
// values (the older program could not have stored them); values receives the others, and lines
// the text of the file's lines as the old file holds them.
inline QByteArray fromUtf8File(const QByteArray& utf8, QList<Value>* values = nullptr, QStringList* lines = nullptr)
{
    QByteArray out;
    QString section;
    for (const QString& raw : QString::fromUtf8(utf8).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QString line = raw.trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']'))
            section = line.mid(1, line.size() - 2).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || section.isEmpty()) {
            out += raw.toUtf8() + "\r\n";
            if (lines)
                lines->append(raw);
            continue;
        }
        const QString key = line.left(eq).trimmed();
        bool ok = false;
        const QByteArray value = encoded(line.mid(eq + 1).trimmed(), codepageOf(languageOfKey(key)), &ok);
        if (!ok)
            continue;
        out += key.toLatin1() + "=" + value + "\r\n";
        if (lines)
            lines->append(key + "=" + line.mid(eq + 1).trimmed());
        if (values)
            values->append({section, key, line.mid(eq + 1).trimmed()});
    }
    return out;
}

// The bytes of every value of an INI text as they stand in it, by "section/key" (names in lower
// case, the first of equal keys), without decoding anything: what a write must leave alone.
inline QMap<QByteArray, QByteArray> rawValues(const QByteArray& text)
{
    QMap<QByteArray, QByteArray> values;
    QByteArray section;
    QByteArray normalized = text.startsWith("\xEF\xBB\xBF") ? text.sliced(3) : text;
    normalized.replace("\r\n", "\n").replace('\r', '\n');
    for (const QByteArray& raw : normalized.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (section.isEmpty() || line.startsWith(';') || eq < 0)
            continue;
        const QByteArray name = section + '/' + line.left(eq).trimmed().toLower();
        if (!values.contains(name))
            values.insert(name, line.mid(eq + 1).trimmed());
    }
    return values;
}

// A text as a Windows editor saves it as "Unicode": UTF-16 in either byte order, with its byte
// order mark unless told otherwise.
inline QByteArray utf16(const QString& text, bool bigEndian, bool mark = true)
{
    QByteArray out;
    const QString all = mark ? QChar(0xFEFF) + text : text;
    for (QChar c : all) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    }
    return out;
}

} // namespace legacy
