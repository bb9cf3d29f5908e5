#include "atomic_save.h"

#include <QFile>
#include <QSaveFile>
#include <sys/stat.h>

namespace office {

bool saveFileAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    // The new file is renamed over whatever the name leads to, links followed: a device, a FIFO or
    // a folder there would be replaced by a plain file (a link to /dev/zero would take /dev/zero
    // itself with it when the program runs with the rights to do so).
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (error)
            *error = QStringLiteral("%1 is not a regular file").arg(path);
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A short write sets no error of its own; writing on until a write fails gives the system's
    // reason (a full disk, a file size limit) instead of an unknown error.
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += n;
    }
    if (done != bytes.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace office
