#include "text_codec.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

#include "user_words.h"

namespace torvel {
namespace {

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool isDoubleByteCodepage(const char* codepage)
{
    return std::strcmp(codepage, "CP950") == 0 || std::strcmp(codepage, "CP936") == 0;
}

// The longest start of bytes, at most maxBytes long, that ends on a character boundary. In Big5
// and GBK every byte from 0x81 up leads a two-byte character, and a trail byte may look like a
// lead or like ASCII, so the boundaries are only known counting from the start.
qsizetype cutLegacy(QByteArrayView bytes, const char* codepage, qsizetype maxBytes)
{
    if (maxBytes < 0 || bytes.size() <= maxBytes)
        return bytes.size();
    if (!isDoubleByteCodepage(codepage))
        return maxBytes;
    qsizetype at = 0;
    while (at < maxBytes) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        const qsizetype step = b >= 0x81 && b <= 0xFE ? 2 : 1;
        if (at + step > maxBytes)
            break;
        at += step;
    }
    return at;
}

qsizetype cutUtf8(QByteArrayView bytes, qsizetype maxBytes)
{
    if (maxBytes < 0 || bytes.size() <= maxBytes)
        return bytes.size();
    qsizetype size = maxBytes;
    while (size > 0 && (static_cast<unsigned char>(bytes[size]) & 0xC0) == 0x80)
        --size;
    return size;
}

// Converts with iconv. Strictly, the whole text or nothing; leniently, a byte that does not
// convert becomes its Latin-1 character and the conversion goes on after it. iconv keeps state,
// so each call opens its own descriptor: the text lookups run on worker threads too.
bool convert(QByteArrayView bytes, const char* codepage, bool lenient, QString& out)
{
    iconv_t cd = iconv_open("UTF-8", codepage);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    // A character of these code pages is at most three bytes of UTF-8, a Latin-1 stand-in two.
    QByteArray buffer(bytes.size() * 3 + 4, '\0');
    char* inPtr = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = buffer.data();
    size_t outLeft = size_t(buffer.size());
    bool whole = true;
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (!lenient || (errno != EILSEQ && errno != EINVAL)) {
            whole = false;
            break;
        }
        const auto b = static_cast<unsigned char>(*inPtr++);
        --inLeft;
        const QByteArray standIn = QString(QChar(b)).toUtf8();
        std::memcpy(outPtr, standIn.constData(), std::size_t(standIn.size()));
        outPtr += standIn.size();
        outLeft -= size_t(standIn.size());
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    if (!whole)
        return false;
    out = QString::fromUtf8(buffer.constData(), buffer.size() - qsizetype(outLeft));
    return true;
}

// text in codepage, strictly: the whole text or nothing.
bool encodeStrictly(const QString& text, const char* codepage, QByteArray& out)
{
    iconv_t cd = iconv_open(codepage, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray in = text.toUtf8();
    // No character of these code pages is longer than its UTF-8 form.
    QByteArray buffer(in.size() + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = buffer.data();
    size_t outLeft = size_t(buffer.size());
    const bool whole = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && inLeft == 0
                       && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (whole)
        out = buffer.first(buffer.size() - qsizetype(outLeft));
    return whole;
}

QString decodeLegacy(QByteArrayView bytes, const char* codepage, qsizetype maxBytes)
{
    const QByteArrayView cut = bytes.first(cutLegacy(bytes, codepage, maxBytes));
    QString text;
    if (convert(cut, codepage, false, text))
        return text;
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes.first(cutUtf8(bytes, maxBytes)));
    if (convert(cut, codepage, true, text))
        return text;
    return QString::fromLatin1(cut);
}

} // namespace

bool isUtf8Text(QByteArrayView bytes) { return bytes.isValidUtf8(); }

QString FileText::NotText::reason() const
{
    switch (kind) {
    case None: break;
    case NulByte:
        return userWords(words::kNulByte,
                         QStringLiteral("byte %1 is a NUL, which no text holds: is it UTF-16 without its byte order mark?"))
            .arg(at);
    case OddUtf16:
        return userWords(words::kOddUtf16,
                         QStringLiteral("it begins with a UTF-16 byte order mark but has an odd number of bytes (%1)"))
            .arg(at);
    case NulCharacter:
        return userWords(words::kNulCharacter, QStringLiteral("character %1 is a NUL, which no text holds")).arg(at);
    case HalfPair:
        return userWords(words::kHalfPair, QStringLiteral("character %1 is half of a UTF-16 pair without its other half"))
            .arg(at);
    }
    return {};
}

FileText fileTextOf(QByteArray bytes)
{
    FileText out;
    const auto byteAt = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE)
        out.form = TextForm::Utf16LE;
    else if (bytes.size() >= 2 && byteAt(0) == 0xFE && byteAt(1) == 0xFF)
        out.form = TextForm::Utf16BE;
    if (out.form == TextForm::Bytes) {
        if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
            out.notText = {FileText::NotText::NulByte, nul + 1};
        out.text = std::move(bytes);
        return out;
    }
    const bool big = out.form == TextForm::Utf16BE;
    const qsizetype units = (bytes.size() - 2) / 2;
    if (bytes.size() % 2)
        out.notText = {FileText::NotText::OddUtf16, bytes.size()};
    auto unitAt = [&](qsizetype i) {
        const qsizetype at = 2 + 2 * i;
        return char16_t(big ? byteAt(at) << 8 | byteAt(at + 1) : byteAt(at + 1) << 8 | byteAt(at));
    };
    QString text(units, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t u = unitAt(i);
        const bool high = QChar::isHighSurrogate(u), low = QChar::isLowSurrogate(u);
        if (high && i + 1 < units && QChar::isLowSurrogate(unitAt(i + 1))) {
            to[i] = u;
            to[i + 1] = unitAt(i + 1);
            ++i;
            continue;
        }
        if ((high || low || u == 0) && out.notText.isEmpty())
            out.notText = {u == 0 ? FileText::NotText::NulCharacter : FileText::NotText::HalfPair, i + 1};
        to[i] = high || low ? char16_t(0xFFFD) : u;
    }
    out.text = text.toUtf8();
    return out;
}

QByteArray inFileForm(QByteArrayView text, TextForm form, bool withMark)
{
    if (form == TextForm::Bytes)
        return text.toByteArray();
    // A U+FEFF that begins the text is a character of it, the mark being written apart: fromUtf8
    // would drop it as a mark, and with it a character at every write.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString units = decode(text);
    const bool big = form == TextForm::Utf16BE;
    QByteArray out;
    out.reserve(2 * units.size() + 2);
    auto put = [&](char16_t u) {
        const char hi = char(u >> 8), lo = char(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    if (withMark)
        put(0xFEFF);
    for (QChar c : units)
        put(c.unicode());
    return out;
}

int codepageLanguageOfKey(QByteArrayView key)
{
    key = key.trimmed();
    qsizetype digits = key.size();
    while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9')
        --digits;
    if (digits == key.size() || key.size() - digits > 9)
        return -1;
    const int number = key.sliced(digits).toInt();
    if (digits > 0 && key[digits - 1] == '.')
        return number;
    // The alarm text file's keys: Name<n>, Content<n>, Reason<c><n>, Check<c><n>, Handle<c><n>.
    const QByteArray stem = key.first(digits).toByteArray().toLower();
    if (key.size() - digits != 1)
        return -1;
    if (stem == "name" || stem == "content")
        return number;
    const QByteArray word = stem.chopped(stem.isEmpty() ? 0 : 1);
    const char cause = stem.isEmpty() ? 0 : stem.back();
    if ((word == "reason" || word == "check" || word == "handle") && cause >= 'a' && cause <= 'z')
        return number;
    return -1;
}

namespace {
std::atomic<const std::atomic<int>*> interfaceLanguage{nullptr};
} // namespace

void setInterfaceLanguageSource(const std::atomic<int>* language) { interfaceLanguage = language; }

int codepageLanguageOfValue(QByteArrayView key)
{
    const int language = codepageLanguageOfKey(key);
    if (language >= 0)
        return language;
    const std::atomic<int>* source = interfaceLanguage.load();
    return source ? source->load() : -1;
}

const char* legacyCodepageOf(int language)
{
    switch (language) {
    case 1: return "CP950";
    case 2: return "CP936";
    default: return "CP1252";
    }
}

FileEncoding fileEncodingOf(QByteArrayView bytes)
{
    if (isUtf8Text(bytes))
        return FileEncoding::Utf8;
    return bytes.startsWith("\xEF\xBB\xBF") ? FileEncoding::Mixed : FileEncoding::CodePages;
}

QString decodeValue(QByteArrayView bytes, FileEncoding encoding, int language, qsizetype maxBytes)
{
    // Only what is kept is looked at: before a byte of 0x80 or more no character of any of the code
    // pages is open, so ASCII up to the cut is cut whole.
    const QByteArrayView kept = bytes.first(maxBytes < 0 ? bytes.size() : std::min(bytes.size(), maxBytes));
    if (isAscii(kept))
        return QString::fromLatin1(kept);
    if (encoding == FileEncoding::Utf8 || (encoding == FileEncoding::Mixed && bytes.isValidUtf8()))
        return QString::fromUtf8(bytes.first(cutUtf8(bytes, maxBytes)));
    return decodeLegacy(bytes, legacyCodepageOf(language), maxBytes);
}

std::optional<QByteArray> encodeValue(const QString& text, FileEncoding encoding, int language)
{
    QByteArray utf8 = text.toUtf8();
    if (encoding != FileEncoding::CodePages || isAscii(utf8))
        return utf8;
    // Only bytes that are read back as the very text will do: a code page may map two characters
    // to one byte pair, and UTF-8 that the code page reads would read as that code page's text.
    QByteArray legacy;
    if (encodeStrictly(text, legacyCodepageOf(language), legacy)
        && decodeValue(legacy, encoding, language) == text)
        return legacy;
    if (decodeValue(utf8, encoding, language) == text)
        return utf8;
    return std::nullopt;
}

bool olderReadingIsUtf8(QByteArrayView value, int keyLanguage)
{
    if (isAscii(value) || !value.isValidUtf8())
        return true;
    const QString utf8 = QString::fromUtf8(value);
    auto alike = [&](int language) { return decodeValue(value, FileEncoding::CodePages, language) == utf8; };
    return keyLanguage >= 0 ? alike(keyLanguage) : alike(0) && alike(1) && alike(2);
}

QString decodeLine(QByteArrayView line, FileEncoding encoding, qsizetype maxBytes)
{
    if (encoding == FileEncoding::Utf8)
        return decodeValue(line, encoding, -1, maxBytes);
    const qsizetype eq = line.indexOf('=');
    return decodeValue(line, encoding, eq < 0 ? -1 : codepageLanguageOfKey(line.first(eq)), maxBytes);
}

QString decodeText(QByteArrayView bytes, const char* legacyCodepage)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    return decodeLegacy(bytes, legacyCodepage ? legacyCodepage : "CP1252", -1);
}

} // namespace torvel
