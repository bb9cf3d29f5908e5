#include "keypad_image.h"

#include <QFile>
#include <QFileInfo>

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
    const QString name = fileName.trimmed();
    if (name.isEmpty()) {
        error = QStringLiteral("Please Select BIN File!");
        return false;
    }
    image.tag = imageTypeTag(name);
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Can't Open BIN File!");
        return false;
    }
    const qint64 size = file.size();
    if (size >= qint64(kImageBufferSize)) {
        error = QStringLiteral("The BIN File Size is Too Large!\nFile Size=") + QString::number(size);
        return false;
    }
    // Flashing nothing would erase the keypad's firmware and then verify clean against it.
    if (size == 0) {
        image.bytes.clear();
        error = QStringLiteral("The BIN File is Empty!");
        return false;
    }
    image.bytes.resize(std::size_t(size));
    const qint64 got = file.read(reinterpret_cast<char*>(image.bytes.data()), size);
    if (got != size) {
        image.bytes.clear();
        error = QStringLiteral("Open File Error!");
        return false;
    }
    image.checksum = ImageChecksum(image.bytes.data(), image.bytes.size());
    return true;
}

} // namespace torvel::keypad
