#include "db_alias.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

#include "regular_file.h"
#include "text_services.h"
#include "shown_text.h"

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

namespace {

// Symbolic links followed in one name at most, as the system itself allows.
constexpr int kMaxLinks = 40;

QString decoded(const char* name) { return QFile::decodeName(QByteArray(name)); }

// The name SQLite gives the file: absolute, every symbolic link in it resolved. A file that does
// not exist yet keeps its last part, after the link in that place when there is one (SQLite
// creates the file a dangling link names). 0, or the errno that tells why it cannot be resolved.
int resolveLinks(const QString& path, QString& resolved)
{
    QByteArray name = QFile::encodeName(path);
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        if (char* real = ::realpath(name.constData(), nullptr)) {
            resolved = decoded(real);
            std::free(real);
            return 0;
        }
        if (errno != ENOENT)
            return errno;
        // The file itself is missing, or a link in its place names a missing file: resolve the
        // folder, and follow the link when there is one.
        const qsizetype slash = name.lastIndexOf('/');
        const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
        char* realFolder = ::realpath(folder.constData(), nullptr);
        if (!realFolder)
            return errno;
        QByteArray inFolder(realFolder);
        std::free(realFolder);
        if (!inFolder.endsWith('/'))
            inFolder += '/';
        const QByteArray candidate = inFolder + name.mid(slash + 1);
        char target[PATH_MAX];
        const ssize_t n = ::readlink(candidate.constData(), target, sizeof target);
        if (n < 0 && (errno == EINVAL || errno == ENOENT)) {
            resolved = QFile::decodeName(candidate);
            return 0;
        }
        if (n < 0)
            return errno;
        if (std::size_t(n) >= sizeof target)
            return ENAMETOOLONG;
        name = QByteArray(target, n);
        if (!name.startsWith('/'))
            name.prepend(inFolder);
    }
    return ELOOP;
}

QString refusal(const QString& file, int error)
{
    return QDir::toNativeSeparators(file) + QStringLiteral(": ") + FileBytes{{}, error}.reason();
}

// A journal left behind is played back when the database opens, and one that ends in a
// super-journal record makes SQLite open, and may make it delete, the file that record names.
// The record ends the journal: the name, its length and checksum (4 bytes each) and the journal's
// magic (8 bytes). The programs never write one (they attach no second database), so a journal
// that ends in the magic is foreign, whatever name it holds: only its last bytes are read.
constexpr qint64 kSuperJournalTrailer = 16;
const QByteArray& journalMagic()
{
    static const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    return magic;
}

QString besideRefusal(const QString& beside, const char* suffix)
{
    const bool journal = std::strcmp(suffix, "-journal") == 0;
    // The journal's end, one byte more than the record's trailer: SQLite takes no record from a
    // journal of the trailer's size alone.
    const FileBytes end = readRegularFileEnd(beside, journal ? kSuperJournalTrailer + 1 : 0, kMaxDatabaseFileSize,
                                             Links::Refuse);
    if (end.error == ENOENT)
        return {};
    if (end.error == ELOOP)
        return QDir::toNativeSeparators(beside) + QStringLiteral(": the file is a symbolic link, which SQLite does not open");
    if (!end)
        return refusal(beside, end.error);
    if (journal && end.bytes.size() > kSuperJournalTrailer && end.bytes.endsWith(journalMagic()))
        return QDir::toNativeSeparators(beside) +
               QStringLiteral(": the journal names another file to open; the database is left as it is");
    return {};
}

} // namespace

DatabaseFiles checkDatabaseFiles(const QString& databaseFile, bool mayBeMissing)
{
    DatabaseFiles files;
    // SQLite's private temporary database: no file, nothing beside it.
    if (databaseFile.isEmpty())
        return files;
    if (const int error = resolveLinks(databaseFile, files.path)) {
        files.path = databaseFile;
        files.missing = error == ENOENT;
        files.refusal = refusal(databaseFile, error);
        return files;
    }
    // The refusal names the file as the user named it; the files beside it are named where they lie.
    if (const int error = checkRegularFile(files.path, kMaxDatabaseFileSize); error) {
        files.missing = error == ENOENT;
        if (!(mayBeMissing && files.missing)) {
            files.refusal = refusal(databaseFile, error);
            return files;
        }
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        files.refusal = besideRefusal(files.path + QLatin1String(suffix), suffix);
        if (!files.refusal.isEmpty())
            return files;
    }
    return files;
}

DatabaseOpening openCheckedDatabase(QSqlDatabase& db, const QString& databaseFile, bool mayBeMissing)
{
    using Outcome = DatabaseOpening::Outcome;
    const DatabaseFiles files = checkDatabaseFiles(databaseFile, mayBeMissing);
    if (!files.refusal.isEmpty())
        return {files.missing ? Outcome::Missing : Outcome::Refused, files.refusal};
    db.setDatabaseName(files.path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kDatabaseBusyWaitMs));
    if (!db.open())
        return {Outcome::Failed, {}};
    // A link put in the name's way since the check would make SQLite open, and play the journal
    // of, another file. Asking SQLite which file it holds reads nothing from it yet.
    QString opened;
    {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA database_list")))
            while (q.next())
                if (q.value(1).toString() == QLatin1String("main"))
                    opened = q.value(2).toString();
    }
    if (opened != files.path) {
        db.close();
        return {Outcome::Refused, QDir::toNativeSeparators(databaseFile) +
                                      QStringLiteral(": the file changed while it was opened; the database is left as it is")};
    }
    return {Outcome::Opened, {}};
}

bool isDatabaseBusy(const QSqlError& error)
{
    // SQLITE_BUSY, and its extended codes in the byte above.
    constexpr int kBusy = 5;
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xFF) == kBusy;
}

QString databaseBusyReason()
{
    return GetGlobalMsg(394, QStringLiteral("another program is using the database; try again once it is done with it"));
}

QString databaseFailure(const QSqlError& error, const QString& databaseFile)
{
    if (isDatabaseBusy(error))
        return QDir::toNativeSeparators(databaseFile) + QStringLiteral(": ") + databaseBusyReason();
    return shownReason(error.text());
}

QSqlError commitTransaction(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("COMMIT"));
    return q.lastError();
}

bool transactionOpen(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return false;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    return connection && sqlite3_get_autocommit(connection) == 0;
}

} // namespace torvel
