#pragma once

#include <QString>

namespace torvel {

// The sentences this layer gives the user (why a file was refused) are written here in English;
// the program that keeps its texts in the user's language puts each in the user's words, looked up
// by its number among the texts that several windows share. Without a lookup the English stands.
namespace words {
inline constexpr int kNotRegularFile = 390;
inline constexpr int kFileTooLarge = 391;
inline constexpr int kFileBeingWritten = 392;
inline constexpr int kFileIsAFolder = 393;  // its English is the system's own text
// 394 and 395 are the database's and the settings file's own.
inline constexpr int kNotReadNow = 396;
inline constexpr int kNotReadWhole = 397;
inline constexpr int kBeingWritten = 398;
inline constexpr int kNotText = 399;
inline constexpr int kNulByte = 400;
inline constexpr int kOddUtf16 = 401;
inline constexpr int kNulCharacter = 402;
inline constexpr int kHalfPair = 403;
} // namespace words

using WordsLookup = QString (*)(int number, const QString& english);

// Safe from any thread: a worker tells why its file was refused too.
void SetWordsLookup(WordsLookup lookup);
QString userWords(int number, const QString& english);

} // namespace torvel
