#include "db_alias.h"

#include <cerrno>

#include <QDir>

#include "regular_file.h"

namespace torvel {

QString resolveDbAlias(const QString& folder, const QString& alias)
{
    const QDir dir(folder);
    const FileBytes file = readRegularFile(dir.filePath(QString::fromLatin1(kDbAliasFile)), kMaxDbAliasFileSize);
    if (!file)
        return {};
    for (const QByteArray& raw : file.bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Section headers, comments and lines without "=" name no alias.
        if (eq <= 0 || line.startsWith(u'[') || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.left(eq).trimmed().compare(alias, Qt::CaseInsensitive) != 0)
            continue;
        const QString path = line.mid(eq + 1).trimmed();
        return path.isEmpty() ? QString() : QDir::cleanPath(dir.absoluteFilePath(path));
    }
    return {};
}

QString databaseFilesRefusal(const QString& databaseFile, bool mayBeMissing)
{
    const auto refusal = [](const QString& file, int error) {
        return QDir::toNativeSeparators(file) + QStringLiteral(": ") + FileBytes{{}, error}.reason();
    };
    if (const int error = checkRegularFile(databaseFile, kMaxDatabaseFileSize); error && !(mayBeMissing && error == ENOENT))
        return refusal(databaseFile, error);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString beside = databaseFile + QLatin1String(suffix);
        if (const int error = checkRegularFile(beside, kMaxDatabaseFileSize); error && error != ENOENT)
            return refusal(beside, error);
    }
    // A journal left behind is played back when the database opens, and one that ends in a
    // super-journal record makes SQLite open, and may make it delete, the file that record names.
    // The programs never write one (they attach no second database), so such a journal is foreign.
    const QString journal = databaseFile + QLatin1String("-journal");
    if (const FileBytes bytes = readRegularFile(journal, kMaxDatabaseFileSize); bytes.error != ENOENT) {
        if (!bytes)
            return refusal(journal, bytes.error);
        static const char kJournalMagic[8] = {'\xd9', '\xd5', '\x05', '\xf9', '\x20', '\xa1', '\x63', '\xd7'};
        const QByteArray& b = bytes.bytes;
        if (b.size() > 16 && b.endsWith(QByteArray::fromRawData(kJournalMagic, 8)))
            return QDir::toNativeSeparators(journal) +
                   QStringLiteral(": the journal names another file to open; the database is left as it is");
    }
    return {};
}

} // namespace torvel
