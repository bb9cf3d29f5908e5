#pragma once

#include <QByteArray>
#include <QString>

namespace torvel {

// Bytes read from a file as text: valid UTF-8 is taken as UTF-8 (what we write); anything else
// came from an older program in a Windows code page and is converted from legacyCodepage (an
// iconv name such as "CP950"). Bytes iconv cannot convert fall back to Latin-1 so nothing is lost.
QString decodeText(const QByteArray& bytes, const char* legacyCodepage);

// The Windows code page of a language index: 1 traditional Chinese, 2 simplified Chinese,
// anything else Western.
const char* legacyCodepageOf(int language);

} // namespace torvel
