/*
 * Checks a format text against a narrow printf grammar: one floating conversion with a bounded
 * width and precision. It then prints a double with that format in the C locale, and uses a fixed
 * format when the text does not pass.
 */
#include "float_format.h"

#include <QByteArray>
#include <cstdio>
#include <locale.h>

namespace {

// Reads up to two digits; false when more follow or the value exceeds limit.
bool boundedNumber(const QString& f, qsizetype& i, int limit)
{
    int value = 0, digits = 0;
    // Only ASCII digits count, because isDigit also accepts the digits of other scripts, which
    // printf would not read.
    while (i < f.size() && f[i].isDigit() && f[i].unicode() < 128) {
        value = value * 10 + (f[i].unicode() - '0');
        // A third digit fails at once, so "%123f" is refused.
        if (++digits > 2)
            return false;
        ++i;
    }
    return value <= limit;
}

} // namespace

bool IsFloatFormat(const QString& f)
{
    if (f.size() > 64)
        return false;
    int conversions = 0;
    for (qsizetype i = 0; i < f.size(); ++i) {
        if (f[i] != '%')
            continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            ++i;
            continue;
        }
        // A second conversion would make printf read an argument that is never passed.
        if (++conversions > 1)
            return false;
        ++i;
        while (i < f.size() && QStringLiteral("-+ #0").contains(f[i]))
            ++i;
        if (!boundedNumber(f, i, 40))
            return false;
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (!boundedNumber(f, i, 30))
                return false;
        }
        if (i < f.size() && f[i] == 'l')
            ++i;
        // The 'l' is taken only before a floating conversion, so "%lf" passes and "%ld" does not.
        if (i >= f.size() || !QStringLiteral("feEgGF").contains(f[i]))
            return false;
    }
    // A text with only "%%", or with no percent sign at all, has no conversion and is refused.
    return conversions == 1;
}

QString FormatDouble(const QString& format, double value)
{
    QByteArray f = (IsFloatFormat(format) ? format : QStringLiteral("%10.0f")).toUtf8();
    // Printed in the C locale whatever the desktop's, on this thread only.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    locale_t previous = uselocale(cLocale);
    char buffer[100];
    std::snprintf(buffer, sizeof buffer, f.constData(), value);
    uselocale(previous);
    return QString::fromUtf8(buffer);
}

