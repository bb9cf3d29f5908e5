#pragma once

#include <QString>

// True when format prints one double safely: literal text (with "%%" for a percent sign) and
// exactly one conversion of f, e, g, E, G or F with optional flags, a width up to 40 and a
// precision up to 30.
bool IsFloatFormat(const QString& format);
// The value printed with one such format in the C locale, at most 99 characters. A format that is
// not one is replaced by "%10.0f": a text read from a file is never handed to printf as it is.
QString FormatDouble(const QString& format, double value);
