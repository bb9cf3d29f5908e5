#include "text_codec.h"

#include <QStringDecoder>
#include <cerrno>
#include <iconv.h>

namespace torvel {
namespace {

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return !decoder.hasError();
}

// iconv keeps state, so each call opens its own descriptor: the text lookups run on worker
// threads too.
bool convertWithIconv(const QByteArray& bytes, const char* codepage, QString& out)
{
    iconv_t cd = iconv_open("UTF-8", codepage);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray in = bytes;
    QByteArray buffer(in.size() * 4 + 4, '\0');
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = buffer.data();
    size_t outLeft = size_t(buffer.size());
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0)
        return false;
    out = QString::fromUtf8(buffer.constData(), buffer.size() - qsizetype(outLeft));
    return true;
}

} // namespace

QString decodeText(const QByteArray& bytes, const char* legacyCodepage)
{
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString converted;
    if (legacyCodepage && convertWithIconv(bytes, legacyCodepage, converted))
        return converted;
    return QString::fromLatin1(bytes);
}

const char* legacyCodepageOf(int language)
{
    switch (language) {
    case 1: return "CP950";
    case 2: return "CP936";
    default: return "CP1252";
    }
}

} // namespace torvel
