#include "whole_table_model.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

#include "text_services.h"

namespace {

QString msg(int number, const char* def)
{
    return GetMsg(QStringLiteral("ParaConfgTool_F"), number, QString::fromUtf8(def));
}

// A name in backticks, inner backticks doubled. SQLite reads a name in double quotes that names no
// column as a text, so a column renamed meanwhile would show its old name in every row; a name in
// backticks is only ever a name ("no such column" when there is none). Brackets cannot hold "]".
QString quoted(const QString& name)
{
    QString inner = name;
    inner.replace(u'`', QStringLiteral("``"));
    return u'`' + inner + u'`';
}

// A BLOB as the statement reads it: its size, a blank and, when short, its first bytes in
// hexadecimal. length() and typeof() of a column do not read the value itself.
QString blobSummary(const QString& column)
{
    return QStringLiteral("CAST(length(%1) || ' ' || CASE WHEN length(%1) <= %2 THEN hex(substr(%1, 1, %3)) "
                          "ELSE '' END AS BLOB)")
        .arg(column)
        .arg(WholeTableModel::kBlobStartReadMax)
        .arg(WholeTableModel::kBlobStartShown);
}

// The text a BLOB cell shows: its size and the bytes of its start that were read.
QString blobText(const QByteArray& summary)
{
    const qsizetype blank = summary.indexOf(' ');
    const QString size = QString::fromLatin1(summary.left(blank));
    const QByteArray start = QByteArray::fromHex(summary.mid(blank + 1));
    if (start.isEmpty())
        return msg(92, "BLOB, %1 bytes").arg(size);
    QString bytes = QString::fromLatin1(start.toHex(' ').toUpper());
    if (size.toLongLong() > start.size())
        bytes += QStringLiteral(" …");
    return msg(93, "BLOB, %1 bytes: %2").arg(size, bytes);
}

} // namespace

WholeTableModel::WholeTableModel(QObject* parent, const QSqlDatabase& db) : QSqlTableModel(parent, db)
{
    reader_.setSingleShot(true);
    reader_.setInterval(0);
    connect(&reader_, &QTimer::timeout, this, [this] {
        if (readStep())
            reader_.start();
        else if (lastError().isValid())
            emit readFailed(lastError());
    });
}

void WholeTableModel::setTable(const QString& tableName)
{
    table_ = tableName;
    columns_.clear();
    keyColumns_.clear();
    rowidName_.clear();
    // The table model reads the table's fields once here, in brackets (SQLite reads a name in them
    // whole); the statements it runs are this model's own.
    QSqlTableModel::setTable(tableName.contains(u']') ? tableName : u'[' + tableName + u']');
}

bool WholeTableModel::readColumns()
{
    columns_.clear();
    keyColumns_.clear();
    rowidName_.clear();
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.prepare(QStringLiteral("SELECT name, pk FROM pragma_table_info(?)"))) {
        setLastError(q.lastError());
        return false;
    }
    q.addBindValue(table_);
    if (!q.exec()) {
        setLastError(q.lastError());
        return false;
    }
    QList<std::pair<int, int>> keys;  // (place in the key, column)
    while (q.next()) {
        if (q.value(1).toInt() > 0)
            keys.append({q.value(1).toInt(), int(columns_.size())});
        columns_ << q.value(0).toString();
    }
    if (q.lastError().isValid()) {
        setLastError(q.lastError());
        return false;
    }
    q.finish();
    // A table that is gone reads as one without columns: the select says "no such table".
    if (columns_.isEmpty())
        return true;
    std::sort(keys.begin(), keys.end());
    for (const auto& [place, column] : keys)
        keyColumns_.append(column);
    // The row number goes by three names; a column of the same name hides it under that name. A
    // table kept without row numbers has none: SQLite refuses the name there.
    for (const QString& name : {QStringLiteral("rowid"), QStringLiteral("_rowid_"), QStringLiteral("oid")}) {
        const bool hidden = std::any_of(columns_.begin(), columns_.end(),
                                        [&](const QString& c) { return c.compare(name, Qt::CaseInsensitive) == 0; });
        if (hidden)
            continue;
        QSqlQuery probe(database());
        if (probe.prepare("SELECT " + quoted(name) + " FROM " + quoted(table_) + " LIMIT 0"))
            rowidName_ = name;
        break;
    }
    return true;
}

QString WholeTableModel::selectStatement() const
{
    if (columns_.isEmpty())
        return "SELECT * FROM " + quoted(table_);
    QStringList read;
    for (const QString& column : columns_) {
        const QString c = quoted(column);
        read << QStringLiteral("CASE WHEN typeof(%1) = 'blob' THEN %2 ELSE %1 END AS %1").arg(c, blobSummary(c));
    }
    if (!rowidName_.isEmpty())
        read << quoted(rowidName_);
    return "SELECT " + read.join(QStringLiteral(", ")) + " FROM " + quoted(table_);
}

bool WholeTableModel::select()
{
    reader_.stop();
    if (!readColumns()) {
        // The grid shows nothing of a table it cannot read, as after a select that failed.
        const QSqlError why = lastError();
        QSqlQueryModel::setQuery(QSqlQuery(database()));
        setLastError(why);
        return false;
    }
    if (!QSqlTableModel::select())
        return false;
    // A table of a few thousand rows is whole before the grid shows it; a larger one goes on.
    if (readStep())
        reader_.start();
    return !lastError().isValid();
}

bool WholeTableModel::readStep()
{
    QElapsedTimer step;
    step.start();
    while (canFetchMore() && step.elapsed() < kStepMs)
        fetchMore();
    // A read that broke off is told, not shown as the whole table.
    const QSqlError broken = query().lastError();
    if (broken.isValid()) {
        setLastError(broken);
        return false;
    }
    return canFetchMore();
}

int WholeTableModel::columnCount(const QModelIndex& parent) const
{
    return std::min(QSqlTableModel::columnCount(parent), int(columns_.size()));
}

bool WholeTableModel::holdsBlob(const QModelIndex& index) const
{
    // Only a BLOB reads as bytes: every other value comes as the table holds it.
    const QVariant value = QSqlTableModel::data(index, Qt::EditRole);
    return value.typeId() == QMetaType::QByteArray && !value.isNull();
}

QVariant WholeTableModel::data(const QModelIndex& index, int role) const
{
    const QVariant value = QSqlTableModel::data(index, role);
    if (role == Qt::DisplayRole && value.typeId() == QMetaType::QByteArray && !value.isNull())
        return blobText(value.toByteArray());
    return value;
}

Qt::ItemFlags WholeTableModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags f = QSqlTableModel::flags(index);
    return holdsBlob(index) ? f & ~Qt::ItemIsEditable : f;
}

QVariant WholeTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCount())
        return columns_[section];
    return QSqlTableModel::headerData(section, orientation, role);
}

QVariant WholeTableModel::readValue(int row, int column) const
{
    // The query holds the row as read; the table model's data() gives the edit.
    return QSqlQueryModel::data(createIndex(row, column), Qt::EditRole);
}

bool WholeTableModel::rowCondition(int row, QString& condition, QVariantList& binds)
{
    QStringList terms;
    if (!rowidName_.isEmpty()) {
        terms << quoted(rowidName_) + QStringLiteral(" = ?");
        binds << readValue(row, int(columns_.size()));
    }
    for (int k : keyColumns_) {
        const QVariant key = readValue(row, k);
        // A key that is a BLOB was read as its size only: the row number names that row alone.
        if (key.typeId() == QMetaType::QByteArray && !key.isNull()) {
            if (rowidName_.isEmpty()) {
                terms.clear();
                break;
            }
            continue;
        }
        terms << quoted(columns_[k]) + QStringLiteral(" IS ?");
        binds << key;
    }
    if (terms.isEmpty()) {
        setLastError(QSqlError(QString(),
                               msg(91, "The rows of table %1 cannot be told apart (it has neither a key nor row "
                                       "numbers): the grid changes none of them")
                                   .arg(table_),
                               QSqlError::StatementError));
        return false;
    }
    condition = terms.join(QStringLiteral(" AND "));
    return true;
}

bool WholeTableModel::runEdit(const QString& statement, const QVariantList& binds, bool mustTouchRow)
{
    QSqlQuery q(database());
    if (!q.prepare(statement)) {
        setLastError(q.lastError());
        return false;
    }
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        setLastError(q.lastError());
        return false;
    }
    if (mustTouchRow && q.numRowsAffected() == 0) {
        setLastError(QSqlError(QString(),
                               msg(90, "No row was changed: the row is no longer in the table as the grid shows it "
                                       "(another program deleted it or changed its key). Refresh shows the table as "
                                       "it is now."),
                               QSqlError::StatementError));
        return false;
    }
    return true;
}

bool WholeTableModel::updateRowInTable(int row, const QSqlRecord& values)
{
    QStringList sets;
    QVariantList binds;
    for (int c = 0; c < columns_.size() && c < values.count(); ++c)
        if (values.isGenerated(c)) {
            sets << quoted(columns_[c]) + QStringLiteral(" = ?");
            binds << values.value(c);
        }
    if (sets.isEmpty())
        return true;
    QString where;
    if (!rowCondition(row, where, binds))
        return false;
    return runEdit("UPDATE " + quoted(table_) + " SET " + sets.join(QStringLiteral(", ")) + " WHERE " + where, binds,
                   true);
}

bool WholeTableModel::insertRowIntoTable(const QSqlRecord& values)
{
    QStringList names, marks;
    QVariantList binds;
    for (int c = 0; c < columns_.size() && c < values.count(); ++c)
        if (values.isGenerated(c)) {
            names << quoted(columns_[c]);
            marks << QStringLiteral("?");
            binds << values.value(c);
        }
    if (names.isEmpty())
        return runEdit("INSERT INTO " + quoted(table_) + " DEFAULT VALUES", {}, false);
    return runEdit("INSERT INTO " + quoted(table_) + " (" + names.join(QStringLiteral(", ")) + ") VALUES (" +
                       marks.join(QStringLiteral(", ")) + ")",
                   binds, false);
}

bool WholeTableModel::deleteRowFromTable(int row)
{
    QString where;
    QVariantList binds;
    if (!rowCondition(row, where, binds))
        return false;
    return runEdit("DELETE FROM " + quoted(table_) + " WHERE " + where, binds, true);
}
