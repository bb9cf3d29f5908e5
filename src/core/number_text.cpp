/*
 * Converts typed text to bounded int and double values, writes doubles back as text, and copies
 * bounded pieces of C strings. Each range check parses first, then tests max, then min. Any
 * failure stores its message in sErrMsg and throws it as a TextError, so callers can use either.
 */
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "link_globals.h"
#include "text_services.h"

namespace {

const QString kStrSection = QStringLiteral("My_Str");

// The magnitude is read as a 64-bit value and the sign applied afterwards. So "-2147483648" fits
// (2147483648, then negated), while "$FFFFFFFF" (4294967295) is refused as above INT32_MAX. A bare
// "0x" has fewer than three characters left, so it is read as decimal and stops at the x. That
// fails, as do trailing blanks and a sign after the prefix.
bool parseInteger(const std::string& text, int& value)
{
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return false;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-')
        negative = text[i++] == '-';
    int base = 10;
    if (text.compare(i, 1, "$") == 0) {
        base = 16;
        i += 1;
    } else if (text.size() - i >= 3 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first == last || *first == '+' || *first == '-')
        return false;
    std::int64_t magnitude = 0;
    auto [ptr, ec] = std::from_chars(first, last, magnitude, base);
    if (ec != std::errc() || ptr != last)
        return false;
    std::int64_t v = negative ? -magnitude : magnitude;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int(v);
    return true;
}

// Blanks are trimmed at both ends and one leading plus is skipped, since from_chars does not take
// it; a minus passes through. "++1" is refused, and "inf", "nan" or an overflowing exponent fail
// through isfinite or the error code.
bool parseFloat(const std::string& text, double& value)
{
    std::size_t begin = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    if (text[begin] == '+')
        ++begin;
    const char* first = text.data() + begin;
    const char* last = text.data() + end + 1;
    if (first >= last || *first == '+')
        return false;
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    return ec == std::errc() && ptr == last && std::isfinite(value);
}

[[noreturn]] void raise(const QString& message)
{
    // The message is stored before the throw, so it is in sErrMsg even where the exception is
    // caught unread.
    sErrMsg = message;
    throw TextError(message);
}

QString greaterText(const QString& text, const QString& max)
{
    return text + GetMsg(kStrSection, 0, QStringLiteral("Data Can't be Greater than ")) + ' ' + max
           + QStringLiteral(" !");
}

QString lessText(const QString& text, const QString& min)
{
    return text + GetMsg(kStrSection, 1, QStringLiteral("Data Can't be Less than ")) + ' ' + min
           + QStringLiteral(" !");
}

} // namespace

int StrToIntRange(const QString& text, int max, int min)
{
    int value = 0;
    if (!parseInteger(text.toStdString(), value))
        raise(text + GetMsg(kStrSection, 2, QStringLiteral(" Not Correct Integer Number !")));
    if (value > max)
        raise(greaterText(text, QString::number(max)));
    if (value < min)
        raise(lessText(text, QString::number(min)));
    return value;
}

double StrToFloatRange(const QString& text, double max, double min)
{
    double value = 0;
    if (!parseFloat(text.toStdString(), value))
        raise(text + GetMsg(kStrSection, 3, QStringLiteral(" Not Correct Float Number !")));
    if (value > max)
        raise(greaterText(text, FloatToStr(max)));
    if (value < min)
        raise(lessText(text, FloatToStr(min)));
    return value;
}

QString FloatToStr(double value) { return QString::number(value, 'g', 15); }

// Example: src "abcdef", from 4, n 5. strnlen stops at 6, so "ef" is copied and the remaining
// bytes of dest up to dest[5] stay NUL. A negative from leaves dest all NULs.
void CopySub(char* dest, const char* src, int from, int n)
{
    if (n <= 0) {
        dest[0] = '\0';
        return;
    }
    std::memset(dest, 0, std::size_t(n) + 1);
    if (from < 0)
        return;
    std::size_t available = strnlen(src, std::size_t(from) + std::size_t(n));
    if (available > std::size_t(from))
        std::memcpy(dest, src + from, available - std::size_t(from));
}
