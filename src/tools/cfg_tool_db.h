#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace torvel {

// One bit or bit field of an attribute word that the attribute finder can look for.
struct AttrBit {
    const char* text;
    const char* column;  // "attr_708" or "attr_709"
    int mask;
};
// The finder's 27 choices, in the order of its radio group.
const std::vector<AttrBit>& attrBits();

// A table read into texts: the field names and, per row, each field's value.
struct TableRows {
    QStringList fields;
    std::vector<std::vector<QVariant>> rows;
};

// The group statistics: per version (ascending), the count of distinct parameter numbers of the
// groups 0 to 8.
struct GroupStats {
    std::vector<int> versions;
    std::vector<std::vector<int>> counts;  // [version row][group]
};

// A row the compare cannot pair: its key as stored and why.
struct UnpairedRow {
    QString key;
    QString reason;
};

// What a version compare found: rows of part I whose field differs from the part II row of the same
// key, the keys that only one side has, and the rows whose key pairs with nothing for certain (not
// a whole number, or held by more than one row of either side).
struct CompareResult {
    int countA = 0;
    int countB = 0;
    TableRows differing;
    std::vector<std::pair<int, int>> onlyInA;  // (group, number)
    std::vector<std::pair<int, int>> onlyInB;
    std::vector<UnpairedRow> unpairedA;
    std::vector<UnpairedRow> unpairedB;
};

// The engineering tables behind the configuration tool: each alias of DbAliases.ini in the program
// folder names one SQLite file. Statements the tool builds bind their values and quote the table
// and column names they take, and a table name must be one the alias lists; only the free SQL
// line runs as typed. A failure leaves its text in lastError(). Belongs to the creating thread.
class CfgToolDb {
public:
    explicit CfgToolDb(QString programFolder);
    ~CfgToolDb();
    CfgToolDb(const CfgToolDb&) = delete;
    CfgToolDb& operator=(const CfgToolDb&) = delete;

    // The open connection of an alias; an invalid one (and lastError) when the alias is not in
    // DbAliases.ini or its file is missing: a typed alias never creates a database file.
    QSqlDatabase database(const QString& alias);
    // The user tables of the alias, by name.
    std::optional<QStringList> tableNames(const QString& alias);

    // Runs the text as typed.
    bool execFree(const QString& alias, const QString& sql);
    // The aliases whose connection is inside a transaction, one a typed BEGIN left open.
    QStringList openTransactions();
    // Commits, or rolls back, the transaction of the alias's connection; false (and lastError)
    // when the database refuses, the transaction then still open.
    bool endTransaction(const QString& alias, bool commit);

    // Adds the rows (version, group, 0..count-1) to the table, each on its own; returns the number
    // added, stopping at the first the table refuses.
    int createRows(const QString& alias, const QString& table, int version, int group, int count);
    // The hexadecimal digits of the attribute entry as the stored signed 16-bit word.
    static std::optional<int> parseAttrHex(const QString& digits);
    // Sets attr_708 (or attr_709) of one row; false when no row has that key.
    bool setAttribute(const QString& alias, const QString& table, bool attr708, int value, int group,
                      int number, int version);

    // The rows of a version whose attribute bits (choice of attrBits()) are set, or clear when
    // inverse; total receives the count of rows of the version.
    std::optional<TableRows> findAttr(const QString& alias, const QString& table, int version,
                                      int choice, bool inverse, int* total);
    std::optional<GroupStats> groupStats(const QString& alias, const QString& table);
    // The distinct versions of the table, ascending.
    std::optional<std::vector<int>> versions(const QString& alias, const QString& table);

    // Copies every row of version `from` to version `to`, in one transaction: all rows or none.
    // copied receives the rows written before a failure: all of them when the commit was refused,
    // which refusedAtCommit tells; either way they were rolled back.
    // log, when given, gets the count of rows found and one line per row written.
    bool copyVersion(const QString& srcAlias, const QString& srcTable, int from, const QString& dstAlias,
                     const QString& dstTable, int to, int* copied,
                     const std::function<void(const QString&)>& log = {}, bool* refusedAtCommit = nullptr);
    // Pairs the rows of one version of the same table in two aliases by group and number.
    std::optional<CompareResult> compare(const QString& aliasA, const QString& aliasB, const QString& table,
                                         int version, const QString& field);
    // The preview lines of Para_Cfg, of one version or, when version is empty, of all.
    std::optional<QStringList> previewLines(const QString& alias, const QString& version);

    QString lastError() const { return lastError_; }

private:
    bool fail(const QString& text);
    // The table's name quoted, when the alias lists it (compared without case).
    std::optional<QString> knownTable(const QString& alias, const QString& table);
    QStringList blankColumns(const QString& alias, const QString& quotedTable);
    QStringList blankValues(const QString& alias, const QString& quotedTable);
    std::optional<TableRows> selectVersion(const QString& alias, const QString& table, int version);

    QString folder_;
    QString prefix_;
    std::map<QString, QString> connections_;  // alias (upper case) -> connection name
    QString lastError_;
};

// An identifier in double quotes, inner quotes doubled.
QString quoteIdentifier(const QString& name);
// A parameter key (group, number) as the tool shows it: "P4-01".
QString keyText(const std::pair<int, int>& key);
// The database's reason for a failure in plain words, without the driver's step text.
QString sqlReason(const QSqlError& error);

} // namespace torvel
