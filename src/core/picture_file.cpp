/*
 * Loads picture files into QImage, reading each through the regular-file reader capped at
 * kMaxPictureFileSize. JPEG data goes to the torvel decoder and is copied into an RGB888 image.
 * Other formats go through QImageReader, whose header size is checked against the JPEG side limit
 * before any pixels are read. Every failure leaves a null image and a reason prefixed with the
 * path in error.
 */
#include "picture_file.h"

#include <QBuffer>
#include <QImageReader>
#include <cstring>

#include "jpeg_codec.h"
#include "regular_file.h"

namespace {

bool isJpeg(const QByteArray& bytes) { return bytes.startsWith("\xFF\xD8"); }

QImage decodeJpeg(const QString& path, const QByteArray& bytes, QString& error)
{
    torvel::RgbPicture picture;
    std::string why;
    if (!torvel::DecodeJpeg(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()),
                            picture, why)) {
        error = path + ": " + QString::fromStdString(why);
        return {};
    }
    // The copy goes row by row because QImage pads each scanline to four bytes while the decoded
    // RGB buffer is packed. A width of 5 gives 15 source bytes per row but a 16-byte scanline.
    QImage image(picture.width, picture.height, QImage::Format_RGB888);
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(y), picture.rgb.data() + std::size_t(y) * std::size_t(picture.width) * 3,
                    std::size_t(picture.width) * 3);
    return image;
}

torvel::FileBytes readPicture(const QString& path, QString& error)
{
    torvel::FileBytes file = torvel::readRegularFile(path, kMaxPictureFileSize);
    if (!file)
        error = path + ": " + file.reason();
    return file;
}

} // namespace

QImage LoadJpegPicture(const QString& path, QString& error)
{
    const torvel::FileBytes file = readPicture(path, error);
    return file ? decodeJpeg(path, file.bytes, error) : QImage();
}

QImage LoadPictureFile(const QString& path, QString& error)
{
    torvel::FileBytes file = readPicture(path, error);
    if (!file)
        return {};
    if (isJpeg(file.bytes))
        return decodeJpeg(path, file.bytes, error);
    QBuffer buffer(&file.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > torvel::kMaxJpegSide || size.height() > torvel::kMaxJpegSide) {
        error = path + ": " + (size.isValid() ? QStringLiteral("the picture is too large") : reader.errorString());
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        error = path + ": " + reader.errorString();
    return image;
}
