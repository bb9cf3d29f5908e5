/*
 * Loads a JPEG file into a QImage: the bytes are read, decoded to packed RGB and copied into an
 * RGB888 image; each failure returns a null image with the path and reason in error.
 */
#include "alarm_picture.h"

#include <QFile>
#include <cstring>

#include "jpeg_codec.h"

namespace {
// An alarm picture is an icon; anything far larger is not one.
constexpr qint64 kMaxPictureBytes = 16 * 1024 * 1024;
} // namespace

QImage LoadJpegPicture(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + ": " + file.errorString();
        return {};
    }
    if (file.size() > kMaxPictureBytes) {
        error = path + ": the file is too large for a picture";
        return {};
    }
    const QByteArray bytes = file.readAll();
    torvel::RgbPicture picture;
    std::string why;
    if (!torvel::DecodeJpeg(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()),
                            picture, why)) {
        error = path + ": " + QString::fromStdString(why);
        return {};
    }
    QImage image(picture.width, picture.height, QImage::Format_RGB888);
    // Row by row, since QImage rows are padded to 4 bytes: width 10 packs 30 bytes a row here but
    // takes 32 there.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.rgb.data() + std::size_t(y) * std::size_t(picture.width) * 3,
                    std::size_t(picture.width) * 3);
    return image;
}
