#pragma once

#include <QByteArray>
#include <QString>

namespace office {

// Writes `bytes` to a temporary file beside `path` and renames it over `path` only once it is
// complete and flushed, so a failed save leaves the file that was there untouched. On failure the
// reason goes to `error` (when given) and the result is false. Only a regular file (or none) is
// written over.
bool saveFileAtomically(const QString& path, const QByteArray& bytes, QString* error);

} // namespace office
