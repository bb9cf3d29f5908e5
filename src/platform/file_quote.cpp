#include "file_quote.h"

#include <cstring>

namespace torvel {
namespace {

const char16_t kEllipsis = u'\u2026';
const char kEllipsisUtf8[] = "\xE2\x80\xA6";

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029; }

// The bytes of the UTF-8 sequence that starts with `lead`: 1 for a byte that starts none.
int sequenceLength(unsigned char lead)
{
    return lead >= 0xF0 && lead < 0xF8 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

} // namespace

QString quoteFileText(QStringView text)
{
    QString out;
    out.reserve(kMaxQuotedChars + 1);
    qsizetype i = 0, shown = 0;
    while (i < text.size() && shown < kMaxQuotedChars) {
        const QChar c = text[i];
        // A pair of surrogates is one character, kept whole or left out whole.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[i + 1];
            i += 2;
        } else {
            out += isControl(c.unicode()) ? QChar(u' ') : c;
            ++i;
        }
        ++shown;
    }
    if (i < text.size())
        out += QChar(kEllipsis);
    return out;
}

std::string quoteFileText(std::string_view utf8)
{
    std::string out;
    std::size_t i = 0;
    qsizetype shown = 0;
    while (i < utf8.size() && shown < kMaxQuotedChars) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t n = std::min<std::size_t>(std::size_t(sequenceLength(lead)), utf8.size() - i);
        const bool control = n == 1 ? isControl(lead) : (lead == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0);
        if (control)
            out += ' ';
        else
            out.append(utf8.substr(i, n));
        i += n;
        ++shown;
    }
    if (i < utf8.size())
        out += kEllipsisUtf8;
    return out;
}

std::string quoteFileText(const char* utf8)
{
    if (!utf8)
        return {};
    // One character past the quote tells whether the text goes on: at most four bytes a character.
    const std::size_t look = std::size_t(kMaxQuotedChars + 1) * 4;
    return quoteFileText(std::string_view(utf8, strnlen(utf8, look)));
}

} // namespace torvel
