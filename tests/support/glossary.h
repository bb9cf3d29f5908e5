#pragma once

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <iconv.h>
#include <vector>

// Each Chinese language speaks one vocabulary: one term for each thing, as an engineer of that
// market writes it. The glossaries are text files beside this header (glossary/zh_TW.txt and
// glossary/zh_CN.txt), which say how they read; a text of a language fails when it holds a variant
// its glossary names, or a character of the other written form.
namespace glossary {

struct Phrase {
    QString text;
    bool wholeText = false;  // counts only where it is the whole text
};

struct Entry {
    QString english;
    QStringList used;
    std::vector<Phrase> variants;
    QStringList fine;
    int line = 0;
};

struct Glossary {
    QString file;
    std::vector<Entry> entries;
    QStringList ownNames;
    QStringList errors;  // lines that could not be read
};

inline QString directory() { return QStringLiteral(TORVEL_GLOSSARY_DIR); }

inline QStringList listOf(const QString& field)
{
    QStringList out;
    for (const QString& item : field.split(QLatin1Char(',')))
        if (!item.trimmed().isEmpty())
            out << item.trimmed();
    return out;
}

inline Glossary load(const QString& path)
{
    Glossary g;
    g.file = path;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        g.errors << QStringLiteral("%1 cannot be read").arg(path);
        return g;
    }
    int number = 0;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        ++number;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1String("@own-names"))) {
            g.ownNames << listOf(line.mid(int(qstrlen("@own-names"))));
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('|'));
        if (fields.size() < 3 || fields.size() > 4 || listOf(fields[1]).isEmpty() || listOf(fields[2]).isEmpty()) {
            g.errors << QStringLiteral("line %1: \"%2\"").arg(number).arg(line);
            continue;
        }
        Entry e;
        e.english = fields[0].trimmed();
        e.used = listOf(fields[1]);
        for (const QString& v : listOf(fields[2])) {
            const bool quoted = v.size() > 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'));
            e.variants.push_back({quoted ? v.mid(1, v.size() - 2) : v, quoted});
        }
        if (fields.size() == 4)
            e.fine = listOf(fields[3]);
        e.line = number;
        g.entries.push_back(std::move(e));
    }
    return g;
}

// The glossary of language 1 (traditional) or 2 (simplified); English has none.
inline const Glossary& of(int language)
{
    static const Glossary none;
    static const Glossary traditional = load(directory() + QStringLiteral("/zh_TW.txt"));
    static const Glossary simplified = load(directory() + QStringLiteral("/zh_CN.txt"));
    return language == 1 ? traditional : language == 2 ? simplified : none;
}

// A text as a whole, without what a caption or a prompt adds around its words.
inline QString bare(QString text)
{
    static const QRegularExpression accelerator(QStringLiteral("\\(&.\\)"));
    text.remove(accelerator);
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    for (const QString& end : {QStringLiteral("..."), QStringLiteral("…"), QStringLiteral("："), QStringLiteral(":")})
        while (text.endsWith(end))
            text = text.chopped(end.size()).trimmed();
    return text;
}

inline bool isLatinLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

// Where the variant stands in text as a fault: not inside a term the entry uses or a word it allows,
// and, for a variant in Latin letters, not as part of a longer word.
inline bool holds(const Entry& e, const Phrase& v, const QString& text)
{
    if (v.wholeText)
        return bare(text) == v.text;
    const bool latin = std::any_of(v.text.begin(), v.text.end(), isLatinLetter);
    for (qsizetype at = text.indexOf(v.text); at >= 0; at = text.indexOf(v.text, at + 1)) {
        const qsizetype end = at + v.text.size();
        if (latin && ((at > 0 && isLatinLetter(text[at - 1])) || (end < text.size() && isLatinLetter(text[end]))))
            continue;
        bool inside = false;
        for (const QStringList* words : {&e.used, &e.fine})
            for (const QString& w : *words)
                for (qsizetype from = text.indexOf(w); from >= 0 && from <= at && !inside;
                     from = text.indexOf(w, from + 1))
                    inside = from + w.size() >= end;
        if (!inside)
            return true;
    }
    return false;
}

// Whether a character is written in the code page that holds only the language's own forms: Big5
// has no simplified character, GB2312 no traditional one.
inline bool inOwnCodePage(int language, QChar c)
{
    // One converter per language and thread, kept: a walk asks for every character it shows.
    struct Converter {
        iconv_t cd;
        explicit Converter(const char* to) : cd(iconv_open(to, "UTF-16LE")) {}
        ~Converter()
        {
            if (cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(cd);
        }
    };
    thread_local Converter big5("BIG5"), gb2312("GB2312");
    iconv_t cd = language == 1 ? big5.cd : gb2312.cd;
    if (cd == reinterpret_cast<iconv_t>(-1))
        return true;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char16_t unit = c.unicode();
    char* in = reinterpret_cast<char*>(&unit);
    size_t inLeft = sizeof unit;
    char buffer[8];
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    return iconv(cd, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1);
}

// What a text of the language says that its glossary does not: each variant with the term used
// instead, and each ideograph of the other written form. Empty for English and for a text without
// faults.
inline QStringList faults(int language, const QString& text)
{
    QStringList found;
    const Glossary& g = of(language);
    for (const Entry& e : g.entries)
        for (const Phrase& v : e.variants)
            if (holds(e, v, text))
                found << QStringLiteral("%1 (say %2)").arg(v.text, e.used.join(QStringLiteral(" / ")));
    if (language == 1 || language == 2) {
        QString own = text;
        for (const QString& name : g.ownNames)
            own.replace(name, QString(name.size(), QLatin1Char(' ')));
        for (QChar c : own)
            if (c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF && !inOwnCodePage(language, c))
                found << QStringLiteral("%1 (%2)").arg(c, language == 1 ? QStringLiteral("not traditional")
                                                                       : QStringLiteral("not simplified"));
    }
    return found;
}

} // namespace glossary
