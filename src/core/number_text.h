#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A failure raised as a text: the caller catches it and shows text().
class TextError : public std::exception {
public:
    explicit TextError(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
    const QString& text() const { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
};

// The text as an integer within [min, max], both inclusive. Accepts what the old class library's
// integer conversion took: leading blanks, a sign, decimal digits, or "$"/"0x" and hex digits.
// A text that is no number or a value out of range leaves its localized message in sErrMsg and
// throws it as a TextError ("70000Data Can't be Greater than  65535 !").
int StrToIntRange(const QString& text, int max, int min);
// The same for a floating-point text (C locale: "." is the decimal point, blanks around allowed,
// an exponent allowed, infinities and NaN refused).
double StrToFloatRange(const QString& text, double max, double min);

// The shortest text of a value, at most 15 significant digits, in the C locale ("2", "0.1").
QString FloatToStr(double value);

// Copies n characters of src from index from into dest and ends the copy with a NUL at dest[n]
// (dest holds n + 1 characters). Characters past the end of src are NULs, never read.
void CopySub(char* dest, const char* src, int from, int n);
