/*
 * Opens one SQLite connection per database alias and runs the configuration tool's table work over
 * it: listing tables, adding blank rows, setting attribute words, selecting a version, filtering
 * rows by attribute bit, counting groups, copying a version between databases, comparing a field
 * across two databases and previewing rows. CfgToolDb::database resolves each alias once, opens
 * and probes its file, and caches the connection name under the alias in upper case, behind a
 * prefix unique to the instance; the destructor closes and removes every cached connection. Most
 * table methods first pass through knownTable, which resolves the alias, matches the table name
 * without regard to case and returns it quoted, so only names the database itself lists reach the
 * SQL text. A failure goes through fail, which keeps the text in lastError_, and the method then
 * returns false, nullopt or a short count.
 */
#include "cfg_tool_db.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>
#include <cmath>
#include <limits>
#include <utility>

#include "db_alias.h"
#include "shown_text.h"
#include "text_services.h"

namespace torvel {

namespace {

// The tool's texts: messages of the configuration tool's window, whose work this is.
QString msg(int number, const char* def) { return GetMsg(QStringLiteral("ParaConfgTool_F"), number, QString::fromLatin1(def)); }

// Connection names share Qt's process-wide registry; each call takes the next counter value, so
// two instances never collide (cfg_tool_0_PARA, cfg_tool_1_PARA). The counter is atomic, so
// instances made on different threads still get distinct numbers.
QString nextPrefix()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("cfg_tool_%1_").arg(counter.fetch_add(1));
}

// The index of a field of the record, without regard to case; -1 when it has none.
int fieldIndex(const QStringList& fields, const QString& name)
{
    // The first match wins, so of two fields differing only in case the lower index is returned.
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Numbers compare by value, texts as texts; an empty value differs from any other.
bool sameValue(const QVariant& a, const QVariant& b)
{
    // NULL and "" both count as empty and equal each other, while "0" and "" differ.
    const bool emptyA = a.isNull() || a.toString().isEmpty();
    const bool emptyB = b.isNull() || b.toString().isEmpty();
    if (emptyA || emptyB)
        return emptyA == emptyB;
    // Examples: "1" and "1.0" both parse to 1 and are equal; "abc" and "abd" fail to parse and
    // compare as text; "1" against "x" also falls through to text.
    bool okA = false, okB = false;
    const double x = a.toString().toDouble(&okA);
    const double y = b.toString().toDouble(&okB);
    if (okA && okB)
        return x == y;
    return a.toString() == b.toString();
}

// A new row names its key and every column that must hold a value and has no default of its own:
// such a column starts at 0 (or an empty text), the nearest to "not filled in" the table allows.
struct BlankColumn {
    QString name;
    QString value;
};
std::vector<BlankColumn> requiredColumns(const QSqlDatabase& db, const QString& quotedTable)
{
    std::vector<BlankColumn> out;
    QSqlQuery q(db);
    if (!q.exec("PRAGMA table_info(" + quotedTable + ")"))
        return out;
    while (q.next()) {
        const QString name = q.value(1).toString();
        const bool key = name.compare("VERSION", Qt::CaseInsensitive) == 0 ||
                         name.compare("PARA_GP", Qt::CaseInsensitive) == 0 ||
                         name.compare("PARA_NO", Qt::CaseInsensitive) == 0;
        const bool notNull = q.value(3).toInt() != 0;
        const bool hasDefault = !q.value(4).isNull();
        if (key || !notNull || hasDefault)
            continue;
        // Declared type decides the filler: "VARCHAR(20)" contains CHAR and gets '', "INTEGER" or
        // "REAL" gets 0.
        const bool text = q.value(2).toString().contains("TEXT", Qt::CaseInsensitive) ||
                          q.value(2).toString().contains("CHAR", Qt::CaseInsensitive);
        out.push_back({quoteIdentifier(name), text ? QStringLiteral("''") : QStringLiteral("0")});
    }
    return out;
}

QString rightAligned(const QVariant& v, int width)
{
    // Pads on the left but never cuts: "7" at width 2 gives " 7", while "123" stays "123".
    return v.toString().rightJustified(width, u' ');
}

// The whole number a key field holds; none for NULL, a text or a fraction, which pair with nothing.
std::optional<int> wholeNumber(const QVariant& v)
{
    // Only the numeric types the driver hands back count; a text "5" gives none even though it
    // looks like a number.
    if (v.isNull())
        return std::nullopt;
    double d = 0;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        d = double(v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        d = v.toDouble();
        break;
    default:
        return std::nullopt;
    }
    // Examples: 5.0 gives 5; 5.5, infinity and a 64-bit value beyond int's range give none.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(d);
}

// A stored value as the user would type it: NULL, a quoted text or the number.
QString storedText(const QVariant& v)
{
    // Examples: O'Brien becomes 'O''Brien'; a double is written with 15 significant digits.
    if (v.isNull())
        return QStringLiteral("NULL");
    if (v.typeId() == QMetaType::QString)
        return u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}


} // namespace

// Each entry pairs a shown label with the column and mask that findAttr tests; the position in
// this list is the choice findAttr accepts. A mask of several bits counts as set when any of its
// bits is.
const std::vector<AttrBit>& attrBits()
{
    static const std::vector<AttrBit> bits = {
        {"P708 bit0=Byte/Word (0:Byte, 1:word)", "attr_708", 0x0001},
        {"P708 bit1=sign bit(0:unsigned, 1:signed)", "attr_708", 0x0002},
        {"P708 bit2=RAM changeable (0:Not, 1:Yes)", "attr_708", 0x0004},
        {"P708 bit3=EEP changeable(0:Not, 1:Yes)", "attr_708", 0x0008},
        {"P708 bit4=PAR. changeable(0:Not, 1:Yes)", "attr_708", 0x0010},
        {"P708 bit5=read only", "attr_708", 0x0020},
        {"P708 bit6=resetable", "attr_708", 0x0040},
        {"P708 bit7=sign mode of dsiplay", "attr_708", 0x0080},
        {"P708 bit8~11=decimal position", "attr_708", 0x0F00},
        {"P708 bit12=", "attr_708", 0x1000},
        {"P708 bit13", "attr_708", 0x2000},
        {"P708 bit14", "attr_708", 0x4000},
        {"P708 bit15", "attr_708", 0x8000},
        {"P709 bit0=command", "attr_709", 0x0001},
        {"P709 bit1", "attr_709", 0x0002},
        {"P709 bit2", "attr_709", 0x0004},
        {"P709 bit3", "attr_709", 0x0008},
        {"P709 bit4", "attr_709", 0x0010},
        {"P709 bit5", "attr_709", 0x0020},
        {"P709 bit6", "attr_709", 0x0040},
        {"P709 bit7", "attr_709", 0x0080},
        {"P709 bit8~10=Data length", "attr_709", 0x0700},
        {"P709 bit11=issue command", "attr_709", 0x0800},
        {"P709 bit12=issue attached data", "attr_709", 0x1000},
        {"P709 bit13=Hex. operation", "attr_709", 0x2000},
        {"P709 bit14=Additional data would be handled", "attr_709", 0x4000},
        {"P709 bit15=Need to be initialized at power on", "attr_709", 0x8000},
    };
    return bits;
}

QString keyText(const std::pair<int, int>& key)
{
    // Example: (3, 7) gives "P3-07"; the number is padded to two digits but never cut, so (3, 123)
    // gives "P3-123".
    return QStringLiteral("P%1-%2").arg(key.first).arg(key.second, 2, 10, QLatin1Char('0'));
}

// The checks run in order: several statements, a busy database, SQLite's own text unless it is the
// "not an error" misuse text, then the driver text, then the error's whole text.
QString sqlReason(const QSqlError& error)
{
    const QString database = error.databaseText().trimmed();
    const QString driver = error.driverText().trimmed();
    // SQLite stops at the end of the first statement and reports the rest as misuse, with its own
    // text "not an error".
    if (driver.contains(QStringLiteral("multiple statements"), Qt::CaseInsensitive))
        return msg(40, "More than one statement: run one statement at a time");
    if (torvel::isDatabaseBusy(error))
        return torvel::databaseBusyReason();
    // SQLite's text quotes what the file holds (a damaged schema's entry by its whole name): cut,
    // so the message built around it stays readable.
    if (!database.isEmpty() && database.compare(QStringLiteral("not an error"), Qt::CaseInsensitive) != 0)
        return torvel::shownReason(database);
    return torvel::shownReason(driver.isEmpty() ? error.text() : driver);
}

QString quoteIdentifier(const QString& name)
{
    // Doubled quotes keep a name whole inside the quotes: my"tab becomes "my""tab".
    QString inner = name;
    inner.replace(u'"', QStringLiteral("\"\""));
    return u'"' + inner + u'"';
}

// No connection opens here; database opens each alias on first use.
CfgToolDb::CfgToolDb(QString programFolder) : folder_(std::move(programFolder)), prefix_(nextPrefix()) {}

CfgToolDb::~CfgToolDb()
{
    // The inner block drops the QSqlDatabase handle before removeDatabase, which expects no handle
    // to the connection to remain; database(name, false) fetches without reopening.
    for (const auto& [alias, name] : connections_) {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

// Returns false so a method can end with return fail(...).
bool CfgToolDb::fail(const QString& text)
{
    lastError_ = text;
    return false;
}

// Aliases are trimmed and keyed in upper case, so " para" and "PARA" share one connection. On
// failure an invalid QSqlDatabase is returned and lastError_ holds the reason; callers test
// isValid.
QSqlDatabase CfgToolDb::database(const QString& aliasText)
{
    const QString alias = aliasText.trimmed();
    const auto found = connections_.find(alias.toUpper());
    if (found != connections_.end())
        return QSqlDatabase::database(found->second);
    const QString file = resolveDbAlias(folder_, alias);
    if (file.isEmpty()) {
        fail(msg(11, "Unknown alias: %1").arg(alias));
        return {};
    }
    const QString name = prefix_ + alias.toUpper();
    QString refused;
    {
        // Kept in its own block so this handle is gone before removeDatabase runs below when the
        // file is refused.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // A typed alias never creates a database file: a missing one is told as missing, and any
        // other refusal in the words the parameter editor uses for the same file.
        const DatabaseOpening opening = openCheckedDatabase(db, file, false);
        const auto cannotOpen = [&](const QString& why) {
            return msg(41, "Cannot open the database of alias %1 (%2): %3")
                .arg(alias, QDir::toNativeSeparators(file), why);
        };
        if (opening.outcome == DatabaseOpening::Outcome::Missing) {
            refused = msg(42, "The database of alias %1 is missing: %2").arg(alias, QDir::toNativeSeparators(file));
        } else if (opening.outcome == DatabaseOpening::Outcome::Refused) {
            refused = opening.refusal;
        } else if (!opening) {
            refused = cannotOpen(sqlReason(db.lastError()));
        } else {
            // SQLite opens any file and finds out what it holds at the first read: read the schema
            // now, so a damaged file or one that is no database is told as such at once.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")))
                refused = cannotOpen(sqlReason(probe.lastError()));
        }
        // The connection is closed here and removed below, so a refused alias leaves no registered
        // name behind.
        if (!refused.isEmpty())
            db.close();
    }
    if (!refused.isEmpty()) {
        QSqlDatabase::removeDatabase(name);
        fail(refused);
        return {};
    }
    // Cached only after a successful probe, so a refused alias is tried afresh on the next call.
    connections_[alias.toUpper()] = name;
    return QSqlDatabase::database(name);
}

std::optional<QStringList> CfgToolDb::tableNames(const QString& alias)
{
    QSqlDatabase db = database(alias);
    if (!db.isValid())
        return std::nullopt;
    // The driver's own list is empty when the schema cannot be read (another program holding the
    // database), as if the database had no tables: the tables are asked for here, so a failure
    // is told.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Temporary tables are listed as well; the list is then sorted without regard to case.
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' UNION ALL "
                               "SELECT name FROM sqlite_temp_master WHERE type = 'table'"))) {
        fail(QDir::toNativeSeparators(db.databaseName()) + QStringLiteral(": ") + sqlReason(q.lastError()));
        return std::nullopt;
    }
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    names.sort(Qt::CaseInsensitive);
    return names;
}

// Returns the name as the database spells it: a typed "para_cfg" matching the table Para_Cfg gives
// "\"Para_Cfg\"". On failure lastError_ holds either tableNames' reason or the not-in-database
// message.
std::optional<QString> CfgToolDb::knownTable(const QString& alias, const QString& table)
{
    const auto names = tableNames(alias);
    if (!names)
        return std::nullopt;
    for (const QString& n : *names)
        if (n.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            return quoteIdentifier(n);
    fail(msg(12, "Table %1 is not in %2").arg(table.trimmed(), alias.trimmed()));
    return std::nullopt;
}

// Runs the user's text as typed; a text holding several statements is refused, and sqlReason
// reports it with its own message.
bool CfgToolDb::execFree(const QString& alias, const QString& sql)
{
    QSqlDatabase db = database(alias);
    if (!db.isValid())
        return false;
    QSqlQuery q(db);
    if (!q.exec(sql))
        return fail(sqlReason(q.lastError()));
    return true;
}

QStringList CfgToolDb::openTransactions()
{
    // Only aliases already connected are checked, under their upper-case keys; database(name,
    // false) reopens nothing.
    QStringList open;
    for (const auto& [alias, name] : connections_)
        if (transactionOpen(QSqlDatabase::database(name, false)))
            open << alias;
    return open;
}

bool CfgToolDb::endTransaction(const QString& alias, bool commit)
{
    QSqlDatabase db = database(alias);
    if (!db.isValid())
        return false;
    QSqlError refused;
    if (commit) {
        refused = commitTransaction(db);
    } else {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
        refused = q.lastError();
    }
    // fail runs only when an error came back, so a clean commit or rollback returns true and
    // leaves lastError_ alone.
    return !refused.isValid() || fail(sqlReason(refused));
}

QStringList CfgToolDb::blankColumns(const QString& alias, const QString& quotedTable)
{
    QStringList names{QStringLiteral("\"VERSION\""), QStringLiteral("\"PARA_GP\""), QStringLiteral("\"PARA_NO\"")};
    for (const auto& c : requiredColumns(database(alias), quotedTable))
        names << c.name;
    return names;
}

QStringList CfgToolDb::blankValues(const QString& alias, const QString& quotedTable)
{
    // The three placeholders are bound by createRows as version, group and number, in that order.
    QStringList values{QStringLiteral("?"), QStringLiteral("?"), QStringLiteral("?")};
    for (const auto& c : requiredColumns(database(alias), quotedTable))
        values << c.value;
    return values;
}

// Rows get numbers 0 to count - 1 within the group. No transaction is opened here, so rows written
// before a failure stay: with count 10 and the fourth insert failing, 3 is returned and rows 0 to
// 2 remain.
int CfgToolDb::createRows(const QString& alias, const QString& table, int version, int group, int count)
{
    const auto quoted = knownTable(alias, table);
    if (!quoted)
        return 0;
    QSqlQuery q(database(alias));
    if (!q.prepare("INSERT INTO " + *quoted + " (" + blankColumns(alias, *quoted).join(u',') + ") VALUES (" +
                   blankValues(alias, *quoted).join(u',') + ")")) {
        fail(sqlReason(q.lastError()));
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        q.bindValue(0, version);
        q.bindValue(1, group);
        q.bindValue(2, i);
        if (!q.exec()) {
            fail(sqlReason(q.lastError()));
            return i;
        }
    }
    return count;
}

std::optional<int> CfgToolDb::parseAttrHex(const QString& digits)
{
    bool ok = false;
    // The 16-bit pattern is stored as a signed value: "7FFF" gives 32767, "8000" gives -32768,
    // "FFFF" gives -1. "10000" is out of range, and "-1" parses negative, so both give none.
    const qlonglong v = digits.trimmed().toLongLong(&ok, 16);
    if (!ok || v < 0 || v > 0xFFFF)
        return std::nullopt;
    return v > 32767 ? int(v - 65536) : int(v);
}

bool CfgToolDb::setAttribute(const QString& alias, const QString& table, bool attr708, int value, int group,
                             int number, int version)
{
    const auto quoted = knownTable(alias, table);
    if (!quoted)
        return false;
    QSqlQuery q(database(alias));
    const QString column = attr708 ? QStringLiteral("\"attr_708\"") : QStringLiteral("\"attr_709\"");
    q.prepare("UPDATE " + *quoted + " SET " + column +
              " = ? WHERE \"PARA_GP\" = ? AND \"PARA_NO\" = ? AND \"VERSION\" = ?");
    q.addBindValue(value);
    q.addBindValue(group);
    q.addBindValue(number);
    q.addBindValue(version);
    if (!q.exec())
        return fail(sqlReason(q.lastError()));
    // A statement that matched no row still succeeds; this turns it into an error naming the
    // missing key.
    if (q.numRowsAffected() < 1)
        return fail(msg(43, "No row P%1-%2 in version %3").arg(group).arg(number).arg(version));
    return true;
}

std::optional<TableRows> CfgToolDb::selectVersion(const QString& alias, const QString& table, int version)
{
    const auto quoted = knownTable(alias, table);
    if (!quoted)
        return std::nullopt;
    QSqlQuery q(database(alias));
    q.setForwardOnly(true);
    q.prepare("SELECT * FROM " + *quoted + " WHERE \"VERSION\" = ? ORDER BY \"PARA_GP\", \"PARA_NO\"");
    q.addBindValue(version);
    if (!q.exec()) {
        fail(sqlReason(q.lastError()));
        return std::nullopt;
    }
    TableRows out;
    // Field names come from the record, so they are known even when the version has no rows; rows
    // arrive ordered by group and number.
    const QSqlRecord rec = q.record();
    for (int i = 0; i < rec.count(); ++i)
        out.fields << rec.fieldName(i);
    while (q.next()) {
        std::vector<QVariant> row;
        for (int i = 0; i < rec.count(); ++i)
            row.push_back(q.value(i));
        out.rows.push_back(std::move(row));
    }
    return out;
}

std::optional<TableRows> CfgToolDb::findAttr(const QString& alias, const QString& table, int version, int choice,
                                             bool inverse, int* total)
{
    // choice indexes attrBits(); any index outside that list is refused before the table is read.
    if (choice < 0 || choice >= int(attrBits().size())) {
        fail(msg(15, "Unknown item! "));
        return std::nullopt;
    }
    auto all = selectVersion(alias, table, version);
    if (!all)
        return std::nullopt;
    const AttrBit& bit = attrBits()[std::size_t(choice)];
    const int column = fieldIndex(all->fields, QString::fromLatin1(bit.column));
    if (column < 0) {
        fail(msg(44, "The table has no column %1").arg(QString::fromLatin1(bit.column)));
        return std::nullopt;
    }
    // total is the count of the version's rows before filtering.
    if (total)
        *total = int(all->rows.size());
    TableRows found{all->fields, {}};
    for (auto& row : all->rows) {
        // Masking with 0xFFFF lets a negative stored word test as its 16-bit pattern: -32768
        // becomes 0x8000, which matches the bit15 mask. With inverse set, rows whose bit is clear
        // are kept instead.
        const bool set = (row[std::size_t(column)].toInt() & 0xFFFF & bit.mask) != 0;
        if (set != inverse)
            found.rows.push_back(std::move(row));
    }
    return found;
}

std::optional<std::vector<int>> CfgToolDb::versions(const QString& alias, const QString& table)
{
    const auto quoted = knownTable(alias, table);
    if (!quoted)
        return std::nullopt;
    QSqlQuery q(database(alias));
    if (!q.exec("SELECT DISTINCT \"VERSION\" FROM " + *quoted + " ORDER BY \"VERSION\"")) {
        fail(sqlReason(q.lastError()));
        return std::nullopt;
    }
    std::vector<int> out;
    while (q.next())
        out.push_back(q.value(0).toInt());
    return out;
}

std::optional<GroupStats> CfgToolDb::groupStats(const QString& alias, const QString& table)
{
    const auto quoted = knownTable(alias, table);
    if (!quoted)
        return std::nullopt;
    // One grouped pass over the table: a statement per version and group scans a table without an
    // index once each, which takes minutes on a table of many versions.
    QSqlQuery q(database(alias));
    q.setForwardOnly(true);
    if (!q.exec("SELECT \"VERSION\", \"PARA_GP\", COUNT(DISTINCT \"PARA_NO\") FROM " + *quoted +
                " GROUP BY \"VERSION\", \"PARA_GP\" ORDER BY \"VERSION\", \"PARA_GP\"")) {
        fail(sqlReason(q.lastError()));
        return std::nullopt;
    }
    GroupStats stats;
    QVariant lastVersion;
    bool first = true;
    while (q.next()) {
        const QVariant version = q.value(0);
        // Rows come grouped and ordered by version, so a new version value starts a new entry of
        // nine counts, one for each group 0 to 8.
        if (first || version != lastVersion) {
            stats.versions.push_back(version.toInt());
            stats.counts.emplace_back(9, 0);
            lastVersion = version;
            first = false;
        }
        // Groups outside 0 to 8, or not whole numbers, are left out of the counts. Example:
        // version 3 with 4 numbers in group 0 and 2 in group 2 gives 4, 0, 2, 0, 0, 0, 0, 0, 0.
        const auto group = wholeNumber(q.value(1));
        if (group && *group >= 0 && *group < 9)
            stats.counts.back()[std::size_t(*group)] += q.value(2).toInt();
    }
    // An error met while stepping through the rows ends the loop like the last row; this check
    // tells the two apart.
    if (q.lastError().isValid()) {
        fail(sqlReason(q.lastError()));
        return std::nullopt;
    }
    return stats;
}

bool CfgToolDb::copyVersion(const QString& srcAlias, const QString& srcTable, int from, const QString& dstAlias,
                            const QString& dstTable, int to, int* copied,
                            const std::function<void(const QString&)>& log, bool* refusedAtCommit)
{
    if (copied)
        *copied = 0;
    if (refusedAtCommit)
        *refusedAtCommit = false;
    // Source rows are read whole before the destination transaction opens.
    const auto rows = selectVersion(srcAlias, srcTable, from);
    if (!rows)
        return false;
    const auto target = knownTable(dstAlias, dstTable);
    if (!target)
        return false;
    // With no VERSION field, the first column takes the new version.
    int versionColumn = fieldIndex(rows->fields, QStringLiteral("VERSION"));
    if (versionColumn < 0)
        versionColumn = 0;
    QStringList columns, marks;
    for (const QString& f : rows->fields) {
        columns << quoteIdentifier(f);
        marks << QStringLiteral("?");
    }
    QSqlDatabase db = database(dstAlias);
    if (!db.transaction())
        return fail(sqlReason(db.lastError()));
    QSqlQuery q(db);
    // The insert names the source's field names, so the destination must have columns of the same
    // names or the prepare fails.
    if (!q.prepare("INSERT INTO " + *target + " (" + columns.join(u',') + ") VALUES (" + marks.join(u',') + ")")) {
        fail(sqlReason(q.lastError()));
        db.rollback();
        return false;
    }
    if (log)
        log(msg(49, "%1 rows of version %2").arg(rows->rows.size()).arg(from));
    int done = 0;
    for (const auto& row : rows->rows) {
        QStringList shown;
        for (int i = 0; i < int(row.size()); ++i) {
            // Every row is copied as read except its version, which becomes to; the logged line
            // shows each bound value as text, or NULL.
            const QVariant value = i == versionColumn ? QVariant(to) : row[std::size_t(i)];
            q.bindValue(i, value);
            shown << (value.isNull() ? QStringLiteral("NULL") : value.toString());
        }
        if (log)
            log("insert into " + *target + " (" + columns.join(u',') + ") values (" + shown.join(u',') + ")");
        if (!q.exec()) {
            fail(sqlReason(q.lastError()));
            db.rollback();
            if (copied)
                *copied = done;
            return false;
        }
        ++done;
    }
    // copied counts the rows inserted even though a refused commit takes them back;
    // refusedAtCommit tells the caller that case.
    if (copied)
        *copied = done;
    if (const QSqlError refused = commitTransaction(db); refused.isValid()) {
        // Every row was written and is taken back with the transaction.
        fail(sqlReason(refused));
        db.rollback();
        if (refusedAtCommit)
            *refusedAtCommit = true;
        return false;
    }
    return true;
}

std::optional<CompareResult> CfgToolDb::compare(const QString& aliasA, const QString& aliasB, const QString& table,
                                                int version, const QString& field)
{
    // Both sides are read for the same table and version, each from its own alias.
    auto a = selectVersion(aliasA, table, version);
    if (!a)
        return std::nullopt;
    auto b = selectVersion(aliasB, table, version);
    if (!b)
        return std::nullopt;
    const int fa = fieldIndex(a->fields, field.trimmed());
    const int fb = fieldIndex(b->fields, field.trimmed());
    const int ga = fieldIndex(a->fields, QStringLiteral("PARA_GP")), na = fieldIndex(a->fields, QStringLiteral("PARA_NO"));
    const int gb = fieldIndex(b->fields, QStringLiteral("PARA_GP")), nb = fieldIndex(b->fields, QStringLiteral("PARA_NO"));
    if (fa < 0 || fb < 0) {
        fail(msg(45, "Field %1 is not in both tables").arg(field.trimmed()));
        return std::nullopt;
    }
    if (ga < 0 || na < 0 || gb < 0 || nb < 0) {
        fail(msg(46, "The tables have no PARA_GP and PARA_NO"));
        return std::nullopt;
    }
    CompareResult out;
    out.countA = int(a->rows.size());
    out.countB = int(b->rows.size());
    out.differing.fields = a->fields;
    // Rows pair by a key of two whole numbers that one row on each side holds. Any other key (NULL,
    // a text, a fraction, or a key that several rows share) would pair rows by chance: such rows
    // are named as unpaired.
    using Key = std::pair<int, int>;
    struct Side {
        std::vector<std::optional<Key>> keys;  // per row
        std::map<Key, std::vector<std::size_t>> rowsOf;
    };
    // Each row gets its key only when group and number are both whole numbers; rowsOf lists which
    // rows hold each key, so duplicate keys can be found.
    auto sideOf = [](const TableRows& t, int g, int n) {
        Side side;
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            const auto group = wholeNumber(t.rows[i][std::size_t(g)]);
            const auto number = wholeNumber(t.rows[i][std::size_t(n)]);
            side.keys.push_back(group && number ? std::optional<Key>(Key{*group, *number}) : std::nullopt);
            if (side.keys.back())
                side.rowsOf[*side.keys.back()].push_back(i);
        }
        return side;
    };
    const Side sa = sideOf(*a, ga, na);
    const Side sb = sideOf(*b, gb, nb);
    auto holders = [](const Side& side, const Key& key) {
        const auto found = side.rowsOf.find(key);
        return found == side.rowsOf.end() ? std::size_t(0) : found->second.size();
    };
    // Rows without a whole-number key, or whose key is held more than once on either side, are
    // unpaired; a key missing on the other side is only-here; only the walk over A compares
    // values, and a differing row is recorded as A's row.
    auto walk = [&](const TableRows& t, const Side& own, const Side& other, int g, int n,
                    std::vector<UnpairedRow>& unpaired, std::vector<Key>& onlyHere, bool compareRows) {
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            const auto& key = own.keys[i];
            if (!key) {
                unpaired.push_back({QStringLiteral("PARA_GP=%1, PARA_NO=%2")
                                        .arg(storedText(t.rows[i][std::size_t(g)]), storedText(t.rows[i][std::size_t(n)])),
                                    msg(47, "key is not a whole number")});
                continue;
            }
            // Example: key (2,3) held by two rows in A and one in B makes both A rows unpaired in
            // A and the B row unpaired in B.
            const std::size_t mine = holders(own, *key), theirs = holders(other, *key);
            if (mine > 1 || theirs > 1)
                unpaired.push_back({keyText(*key), msg(48, "key held by more than one row")});
            else if (theirs == 0)
                onlyHere.push_back(*key);
            else if (compareRows &&
                     !sameValue(t.rows[i][std::size_t(fa)], b->rows[other.rowsOf.at(*key).front()][std::size_t(fb)]))
                out.differing.rows.push_back(t.rows[i]);
        }
    };
    walk(*a, sa, sb, ga, na, out.unpairedA, out.onlyInA, true);
    walk(*b, sb, sa, gb, nb, out.unpairedB, out.onlyInB, false);
    return out;
}

std::optional<QStringList> CfgToolDb::previewLines(const QString& alias, const QString& version)
{
    // Reads the table Para_Cfg; an empty or blank version text lists every version.
    const auto quoted = knownTable(alias, QStringLiteral("Para_Cfg"));
    if (!quoted)
        return std::nullopt;
    QSqlQuery q(database(alias));
    QString sql = "SELECT \"VERSION\", \"PARA_GP\", \"PARA_NO\", \"MIN_V\" FROM " + *quoted;
    if (!version.trimmed().isEmpty())
        sql += " WHERE \"VERSION\" = ?";
    q.prepare(sql + " ORDER BY \"VERSION\", \"PARA_GP\", \"PARA_NO\"");
    // The trimmed version text is bound as it stands, not converted to a number.
    if (!version.trimmed().isEmpty())
        q.addBindValue(version.trimmed());
    if (!q.exec()) {
        // The failure message shows the statement before the reason.
        fail(sql + "\n" + sqlReason(q.lastError()));
        return std::nullopt;
    }
    QStringList lines;
    // Example: version 2, group 1, number 5 and MIN_V -100 give "2  P1- 5[        -100]:".
    while (q.next())
        lines << q.value(0).toString() + "  P" + q.value(1).toString() + "-" + rightAligned(q.value(2), 2) + "[" +
                     rightAligned(q.value(3), 12) + "]:";
    return lines;
}

} // namespace torvel
