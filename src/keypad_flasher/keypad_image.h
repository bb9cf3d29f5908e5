#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace torvel::keypad {

// The keypad's flash holds at most 63749 image bytes; the loader's buffer is one byte larger.
constexpr std::size_t kImageBufferSize = 63750;

inline const QString kTagTypeA = QStringLiteral("Vorak01A");
inline const QString kTagTypeB = QStringLiteral("Vorak01B");

// The value that makes the byte sum plus the checksum 0 modulo 65536; the keypad checks the image
// it received against it.
std::uint16_t ImageChecksum(const std::uint8_t* data, std::size_t count);

// The type tag: the first 8 characters of the file's own name with blanks trimmed.
QString imageTypeTag(const QString& fileName);

// A raw firmware image as read from its file.
struct KeypadImage {
    QString tag;
    std::vector<std::uint8_t> bytes;
    std::uint16_t checksum = 0;
};

// Reads the file named by fileName, blanks and all; an empty file is refused. On failure returns false and leaves
// the user's text in error.
bool loadKeypadImage(const QString& fileName, KeypadImage& image, QString& error);

} // namespace torvel::keypad
