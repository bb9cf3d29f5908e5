#pragma once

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

// SQLite opens a database and the files beside it (its rollback journal "-journal", its write-ahead
// log "-wal" and the log's index "-shm") by name itself, with a blocking open: a FIFO or a device in
// the place of any of them would hold the caller for ever. Empty when the database (missing, when
// `mayBeMissing`) and each file beside it that exists are regular files within the size limit;
// otherwise the refused file and the reason, for the user.
QString databaseFilesRefusal(const QString& databaseFile, bool mayBeMissing);

} // namespace torvel
