#pragma once

#include <QString>
#include <QStringView>
#include <string>
#include <string_view>

namespace torvel {

// Text that a file put into a message, a log line or a status text goes through here, and only
// here: a file is free to make a row number, a sheet name or a cell megabytes long, and a message
// box asked to lay out such a text keeps the window busy for minutes. A quote keeps the start of
// the text, enough to find it in the file, on one line (line breaks and other control characters
// stand as blanks), and ends in an ellipsis where it was cut.
inline constexpr qsizetype kMaxQuotedChars = 60;

QString quoteFileText(QStringView text);
// For reasons built as UTF-8: cut at the start of a character. Only the bytes that can show are
// looked at, so quoting a NUL-terminated text of any length costs the same.
std::string quoteFileText(std::string_view utf8);
std::string quoteFileText(const char* utf8);

} // namespace torvel
