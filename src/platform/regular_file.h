#pragma once

#include <QByteArray>
#include <QString>

namespace torvel {

// A whole file read into memory, or why it was not.
struct FileBytes {
    QByteArray bytes;
    int error = 0;  // 0, or the errno that tells why (EINVAL: not a regular file, EFBIG: too large)
    explicit operator bool() const { return error == 0; }
    // The reason as a sentence for the user, in the user's words (user_words.h).
    QString reason() const;
};

// Reads a regular file of at most `maxSize` bytes. Devices, FIFOs and sockets are refused without
// reading from them (a FIFO is opened non-blocking, so not even the open can wait for a writer),
// and the size is checked while reading, so a file that grows, or a file in /proc that tells no
// size, cannot make the read endless.
FileBytes readRegularFile(const QString& path, qint64 maxSize);

// Reads a regular file as readRegularFile does while no program has it open for writing: a file
// that one has open for writing (it may be cutting the file or writing it in place) is refused with
// EBUSY, and no program can open it for writing while it is read, so the bytes read are the file
// as it was when it was opened. Where the system cannot tell (the file belongs to another user, its
// file system keeps no leases), it is read as readRegularFile reads it.
FileBytes readRegularFileAtRest(const QString& path, qint64 maxSize);

// The first `count` bytes of a regular file (fewer when it is shorter), with the same refusals.
FileBytes readRegularFileStart(const QString& path, qint64 count);

// Whether a symbolic link in the last place of the path is followed to its file, or refused (the
// error is then ELOOP), for a file that the one who opens it will not follow either.
enum class Links { Follow, Refuse };

// For a file that a library opens by its name itself (an SQLite database): 0 when path is a
// regular file of at most maxSize bytes, otherwise the errno that tells why not (ENOENT when it
// does not exist). Looked at without waiting, as the readers above do.
int checkRegularFile(const QString& path, qint64 maxSize, Links links = Links::Follow);

// The last `count` bytes of a regular file of at most `maxSize` bytes (the whole file when it is
// shorter), with the same refusals; only those bytes are read, however large the file.
FileBytes readRegularFileEnd(const QString& path, qint64 count, qint64 maxSize, Links links = Links::Follow);

} // namespace torvel
