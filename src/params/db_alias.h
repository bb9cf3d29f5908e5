#pragma once

#include <QString>

namespace torvel {

// The database file of a table alias ("Torvel_B", "TorvelA", "TorvelB_DATA"), as named by the
// "Alias=path" lines of DbAliases.ini in `folder`. Alias names match without regard to case and
// the first line of an alias wins; a relative path is taken from `folder`. Empty when the file or
// the alias is missing.
QString resolveDbAlias(const QString& folder, const QString& alias);

inline constexpr char kDbAliasFile[] = "DbAliases.ini";

} // namespace torvel
