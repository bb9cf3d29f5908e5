#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace torvel {

// The database file of a table alias ("Torvel_B", "TorvelA", "TorvelB_DATA"), as named by the
// "Alias=path" lines of DbAliases.ini in `folder`. Alias names match without regard to case and
// the first line of an alias wins; a relative path is taken from `folder`. Empty when the file or
// the alias is missing, and when the file is not a regular file or is larger than
// kMaxDbAliasFileSize.
QString resolveDbAlias(const QString& folder, const QString& alias);

inline constexpr char kDbAliasFile[] = "DbAliases.ini";
// A handful of alias lines; a file far larger is not ours.
inline constexpr qint64 kMaxDbAliasFileSize = 64 * 1024;
// The largest database opened: the description tables of every version are a few megabytes.
inline constexpr qint64 kMaxDatabaseFileSize = 1LL << 30;

// The database file as SQLite will open it, and whether it may be.
struct DatabaseFiles {
    // Absolute, with every symbolic link in it resolved: SQLite resolves the name it is given the
    // same way and keeps its journal beside the file it found, not beside a link to it.
    QString path;
    // Empty when it may be opened; otherwise the refused file and the reason, for the user.
    QString refusal;
    // The database does not exist (a refusal only when it must).
    bool missing = false;
};

// SQLite opens a database and the files beside it (its rollback journal "-journal", its write-ahead
// log "-wal" and the log's index "-shm") by name itself, with a blocking open: a FIFO or a device in
// the place of any of them would hold the caller for ever. The database (missing, when
// `mayBeMissing`) must be a regular file within the size limit, reached through links or not; each
// file beside it that exists must be a regular file itself, since SQLite follows no link there.
DatabaseFiles checkDatabaseFiles(const QString& databaseFile, bool mayBeMissing);

// How opening a database through openCheckedDatabase ended.
struct DatabaseOpening {
    enum class Outcome { Opened, Missing, Refused, Failed };
    Outcome outcome = Outcome::Failed;
    // Missing and Refused: the file and the reason, for the user. Failed: db.lastError() tells.
    QString refusal;
    explicit operator bool() const { return outcome == Outcome::Opened; }
};

// Checks the files of `databaseFile` and opens `db` on the very name that was checked; the name
// SQLite then reports for it must be that name too, or the database is closed again before
// anything in it (or a journal beside it) has been read. A statement that needs a lock another
// connection holds waits at most kDatabaseBusyWaitMs for it, then fails (isDatabaseBusy).
DatabaseOpening openCheckedDatabase(QSqlDatabase& db, const QString& databaseFile, bool mayBeMissing);

// The statements run on the GUI thread: SQLite's own wait of 5 s for another program's lock would
// hold the window that long. A store by another copy of the program takes a few milliseconds; the
// wait comes on top of the window's own work (the editor opened on-line reads the drive first), and
// the two together keep within the time the event loop may stop.
inline constexpr int kDatabaseBusyWaitMs = 50;

// Whether the statement failed because another connection (another program) holds the lock.
bool isDatabaseBusy(const QSqlError& error);
// Why a statement on a database that another program holds failed, in the user's words.
QString databaseBusyReason();
// The reason for the user: for a database another program holds, the file and words that say so;
// otherwise SQLite's text, cut to a shown reason.
QString databaseFailure(const QSqlError& error, const QString& databaseFile);

// Commits the connection's transaction; no error when it did. The driver's own commit drops
// SQLite's code from its error, so a commit that another program's read holds off past the short
// wait would be told in SQLite's words rather than as the held database it is: this error keeps
// the code (isDatabaseBusy). A refused commit leaves the transaction open: the caller rolls it back
// or keeps it.
QSqlError commitTransaction(QSqlDatabase& db);
// Whether the connection is inside a transaction, one begun by a statement typed as it stands
// (BEGIN, SAVEPOINT) too: SQLite's own word, not a guess from the statements run.
bool transactionOpen(const QSqlDatabase& db);

} // namespace torvel
