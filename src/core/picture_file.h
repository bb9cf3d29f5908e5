#pragma once

#include <QImage>
#include <QString>

// The largest picture file read. The programs show icons and small drawings beside them.
inline constexpr qint64 kMaxPictureFileSize = 4 << 20;

// Reads a JPEG picture file through the regular-file reader and libjpeg with its size and scan
// limits. A missing, unreadable, oversized or damaged file gives a null image and the reason in
// error.
QImage LoadJpegPicture(const QString& path, QString& error);

// Reads a picture file of any format Qt knows (the icons are bitmaps) through the regular-file
// reader; a JPEG goes through LoadJpegPicture's decoder, any other picture larger than a JPEG may
// be on either side is refused from its header. Null image and the reason in error on failure.
QImage LoadPictureFile(const QString& path, QString& error);
