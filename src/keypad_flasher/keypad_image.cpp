#include "keypad_image.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "regular_file.h"

namespace torvel::keypad {

std::uint16_t ImageChecksum(const std::uint8_t* data, std::size_t count)
{
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = std::uint16_t(sum + data[i]);
    return std::uint16_t(0x10000 - sum);
}

QString imageTypeTag(const QString& fileName)
{
    return QFileInfo(fileName.trimmed()).fileName().trimmed().left(8);
}

bool loadKeypadImage(const QString& fileName, KeypadImage& image, QString& error)
{
    if (fileName.trimmed().isEmpty()) {
        error = QStringLiteral("Please Select BIN File!");
        return false;
    }
    // Blanks at either end belong to the file's name here: the file opened is the one chosen, and
    // only its type tag is read without them.
    const QString& name = fileName;
    image.tag = imageTypeTag(name);
    image.bytes.clear();
    const FileBytes file = readRegularFile(name, qint64(kImageBufferSize) - 1);
    if (file.error == EFBIG) {
        error = QStringLiteral("The BIN File Size is Too Large!\nFile Size=") + QString::number(QFileInfo(name).size());
        return false;
    }
    if (!file) {
        error = QStringLiteral("Can't Open BIN File!\n") + name + QStringLiteral(": ") + file.reason();
        return false;
    }
    // Flashing nothing would erase the keypad's firmware and then verify clean against it.
    if (file.bytes.isEmpty()) {
        error = QStringLiteral("The BIN File is Empty!");
        return false;
    }
    image.bytes.assign(file.bytes.begin(), file.bytes.end());
    image.checksum = ImageChecksum(image.bytes.data(), image.bytes.size());
    return true;
}

} // namespace torvel::keypad
