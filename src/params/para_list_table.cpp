/*
 * Stages the workspace's parameter records for printing in a SQLite table and reads them back.
 * Para_List_Rows turns the loaded groups into plain rows. A ParaListTable then keeps its own named
 * connection, tied to the thread that made it. open() must succeed first: it creates the table,
 * and the other calls refuse a closed connection. Fill_Para_List then replaces every row in one
 * transaction, keyed by staging position, and rows() returns them sorted by that key. Each failure
 * stores a shortened reason in lastError_ and returns false or nullopt.
 */
#include "para_list_table.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>

#include "db_alias.h"
#include "para_workspace.h"
#include "regular_file.h"
#include "shown_text.h"

namespace torvel {

namespace {

// `ord` keeps the staging order, which is the order the report prints.
const char kCreate[] = R"(CREATE TABLE IF NOT EXISTS Para_List (
  ord INTEGER PRIMARY KEY,
  para_gp INTEGER NOT NULL,
  para_no INTEGER NOT NULL,
  val TEXT NOT NULL,
  pads TEXT NOT NULL,
  paun TEXT NOT NULL,
  desp TEXT NOT NULL,
  defv TEXT NOT NULL
) STRICT)";
// Run inside the same transaction as the inserts, so a failed fill rolls the delete back too and
// the last print's rows survive.
const char kDelete[] = "DELETE FROM Para_List";
const char kInsert[] =
    "INSERT INTO Para_List (ord, para_gp, para_no, val, pads, paun, desp, defv) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
const char kSelect[] = "SELECT para_gp, para_no, val, pads, paun, desp, defv FROM Para_List ORDER BY ord";

// QSqlDatabase keeps connections in a process-wide registry by name, so each table object needs a
// distinct one. The atomic counter gives para_list_0, para_list_1 and so on, even when objects are
// made on different threads.
QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("para_list_%1").arg(counter.fetch_add(1));
}

} // namespace

std::vector<ParaListRow> Para_List_Rows(bool onlyDifferent, const ParaCaptionLookup& caption)
{
    std::vector<ParaListRow> out;
    // A group count that fails Group_Count_Valid is treated as zero groups, so the result is
    // empty.
    const int groups = Group_Count_Valid(nGroupNo) ? nGroupNo : 0;
    for (int g = 0; g < groups; ++g) {
        // Records read per group are nGroupCap[g] bounded to 0..size of that group's vector; a cap
        // of 12 over 10 records reads 10, and a negative cap reads none.
        const int cap = std::clamp<int>(nGroupCap[g], 0, static_cast<int>(pParaInfo[g].size()));
        for (int i = 0; i < cap; ++i) {
            const CParaInfo& r = pParaInfo[g][static_cast<std::size_t>(i)];
            // Compares the raw value with the raw default, not their texts.
            if (onlyDifferent && r.Get_Val() == r.Get_DefV())
                continue;
            out.push_back({r.Para_Gp, r.Para_No, r.Get_ValStr(), r.Get_Code(), r.Get_Unit(),
                           Para_Caption(caption, r.Para_Gp, r.Para_No), r.Get_DefStr()});
        }
    }
    return out;
}

// owner_ records the creating thread; open() and onOwnerThread() refuse any call made from another
// one.
ParaListTable::ParaListTable(const QString& databaseFile)
    : connection_(nextConnectionName())
    , owner_(QThread::currentThread())
    , file_(databaseFile)
{
    // The name is given to the connection when it opens, as the checks found it.
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
}

// The member handle is dropped before removeDatabase, because Qt warns when a connection is
// removed while a QSqlDatabase still refers to it.
ParaListTable::~ParaListTable()
{
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

// As the description table's: SQLite's text is cut so the messages built around it stay readable.
bool ParaListTable::fail(const QString& text)
{
    lastError_ = torvel::shownReason(text);
    return false;
}

bool ParaListTable::onOwnerThread()
{
    if (QThread::currentThread() != owner_)
        return fail(QStringLiteral("Para_List: connection used from another thread"));
    // The driver refuses a closed connection's statements without a word.
    return db_.isOpen() || fail(QStringLiteral("Para_List: %1 is not open").arg(file_));
}

bool ParaListTable::open()
{
    if (QThread::currentThread() != owner_)
        return fail(QStringLiteral("Para_List: connection used from another thread"));
    // A refusal with no text of its own falls back to the driver's last error for the file.
    if (const auto opening = torvel::openCheckedDatabase(db_, file_, true); !opening)
        return fail(opening.refusal.isEmpty() ? torvel::databaseFailure(db_.lastError(), file_) : opening.refusal);
    QSqlQuery q(db_);
    return q.exec(QString::fromLatin1(kCreate)) || fail(torvel::databaseFailure(q.lastError(), file_));
}

bool ParaListTable::Fill_Para_List(const std::vector<ParaListRow>& rows)
{
    if (!onOwnerThread())
        return false;
    if (!db_.transaction())
        return fail(torvel::databaseFailure(db_.lastError(), file_));
    QSqlQuery q(db_);
    // Each row is bound by position with k as ord, so rows() reads them back in staging order.
    bool ok = q.exec(QString::fromLatin1(kDelete)) && q.prepare(QString::fromLatin1(kInsert));
    for (std::size_t k = 0; ok && k < rows.size(); ++k) {
        const ParaListRow& r = rows[k];
        q.addBindValue(static_cast<qlonglong>(k));
        q.addBindValue(r.group);
        q.addBindValue(r.number);
        for (const QString* text : {&r.val, &r.pads, &r.paun, &r.desp, &r.defv})
            q.addBindValue(text->isNull() ? QStringLiteral("") : *text);  // never NULL
        ok = q.exec();
    }
    if (!ok) {
        fail(torvel::databaseFailure(q.lastError(), file_));
        // The statement is finished before the rollback, and again before the commit below, so no
        // statement is left active when the transaction ends.
        q.finish();
        db_.rollback();
        return false;
    }
    q.finish();
    if (const QSqlError refused = torvel::commitTransaction(db_); refused.isValid()) {
        fail(torvel::databaseFailure(refused, file_));
        db_.rollback();
        return false;
    }
    return true;
}

std::optional<std::vector<ParaListRow>> ParaListTable::rows()
{
    if (!onOwnerThread())
        return std::nullopt;
    QSqlQuery q(db_);
    // Forward-only because the rows are read once. The error check after the loop tells a failed
    // step apart from the normal end of rows.
    q.setForwardOnly(true);
    if (!q.exec(QString::fromLatin1(kSelect))) {
        fail(torvel::databaseFailure(q.lastError(), file_));
        return std::nullopt;
    }
    std::vector<ParaListRow> out;
    while (q.next())
        out.push_back({q.value(0).toInt(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString(),
                       q.value(4).toString(), q.value(5).toString(), q.value(6).toString()});
    if (q.lastError().isValid()) {
        fail(torvel::databaseFailure(q.lastError(), file_));
        return std::nullopt;
    }
    return out;
}

} // namespace torvel
