#pragma once

#include <QImage>
#include <QString>

// Reads a JPEG picture file through libjpeg. A missing, unreadable or damaged file gives a null
// image and the reason in error.
QImage LoadJpegPicture(const QString& path, QString& error);
