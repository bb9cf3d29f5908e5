#include "para_cfg_table.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>

#include "para_workspace.h"

namespace torvel {

namespace {

// Values are kept as signed 16-bit numbers, as the original columns held them; group and number
// stay within what a register address can carry.
const char kCreate[] = R"(CREATE TABLE IF NOT EXISTS Para_Cfg (
  VERSION INTEGER NOT NULL,
  PARA_GP INTEGER NOT NULL CHECK (PARA_GP BETWEEN 0 AND 14),
  PARA_NO INTEGER NOT NULL CHECK (PARA_NO BETWEEN 0 AND 255),
  MAX_V INTEGER NOT NULL CHECK (MAX_V BETWEEN -32768 AND 32767),
  MIN_V INTEGER NOT NULL CHECK (MIN_V BETWEEN -32768 AND 32767),
  DEF_V INTEGER NOT NULL CHECK (DEF_V BETWEEN -32768 AND 32767),
  ATTR_708 INTEGER NOT NULL CHECK (ATTR_708 BETWEEN -32768 AND 32767),
  ATTR_709 INTEGER NOT NULL CHECK (ATTR_709 BETWEEN -32768 AND 32767),
  VAL INTEGER NOT NULL DEFAULT 0,
  PADS TEXT NOT NULL DEFAULT '',
  PAUN TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (VERSION, PARA_GP, PARA_NO)
) STRICT)";

const char kDelete[] = "DELETE FROM Para_Cfg WHERE VERSION = ?";
const char kInsert[] =
    "INSERT INTO Para_Cfg (VERSION, PARA_GP, PARA_NO, MAX_V, MIN_V, DEF_V, ATTR_708, ATTR_709, VAL, "
    "PADS, PAUN) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?)";
const char kSelect[] =
    "SELECT VERSION, PARA_GP, PARA_NO, MAX_V, MIN_V, DEF_V, ATTR_708, ATTR_709, PADS, PAUN "
    "FROM Para_Cfg WHERE VERSION = ? ORDER BY PARA_GP, PARA_NO";
const char kVersions[] = "SELECT VERSION FROM Para_Cfg GROUP BY VERSION ORDER BY VERSION";

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("para_cfg_%1").arg(counter.fetch_add(1));
}

// The stored texts carry padding blanks after the code and unit; they are not part of the text.
QString withoutPadding(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return text.left(n);
}

std::uint16_t word(const QVariant& v) { return static_cast<std::uint16_t>(v.toLongLong() & 0xFFFF); }

ParaCfgRow rowFrom(const QSqlQuery& q)
{
    ParaCfgRow r;
    r.version = q.value(0).toInt();
    r.group = q.value(1).toInt();
    r.number = q.value(2).toInt();
    for (int k = 0; k < 5; ++k)
        r.conf[k] = word(q.value(3 + k));
    Put_Conf_Text(r.conf, kConfCode, withoutPadding(q.value(8).toString()));
    Put_Conf_Text(r.conf, kConfUnit, withoutPadding(q.value(9).toString()));
    return r;
}

bool rowInBounds(const ParaCfgRow& r)
{
    return r.group >= 0 && r.group < kMaxParaGroups && r.number >= 0 && r.number < kMaxParasPerGroup;
}

} // namespace

ParaCfgTable::ParaCfgTable(const QString& databaseFile)
    : connection_(nextConnectionName())
    , owner_(QThread::currentThread())
{
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db_.setDatabaseName(databaseFile);
}

ParaCfgTable::~ParaCfgTable()
{
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

bool ParaCfgTable::fail(const QString& text, const QString& statement)
{
    lastError_ = text;
    lastStatement_ = statement;
    return false;
}

// A connection may only be used by the thread that made it; another thread gets a refusal rather
// than a connection shared behind SQLite's back.
bool ParaCfgTable::onOwnerThread()
{
    if (QThread::currentThread() == owner_)
        return true;
    return fail(QStringLiteral("Para_Cfg: connection used from another thread"), QString());
}

bool ParaCfgTable::open()
{
    if (!onOwnerThread())
        return false;
    if (!db_.open())
        return fail(db_.lastError().text(), QString());
    return createTable();
}

bool ParaCfgTable::createTable()
{
    QSqlQuery q(db_);
    if (!q.exec(QString::fromLatin1(kCreate)))
        return fail(q.lastError().text(), QString::fromLatin1(kCreate));
    return true;
}

bool ParaCfgTable::storeVersion(int version, std::span<const CParaInfo> records)
{
    if (!onOwnerThread())
        return false;
    if (!db_.transaction())
        return fail(db_.lastError().text(), QStringLiteral("BEGIN"));
    QSqlQuery q(db_);
    bool ok = q.prepare(QString::fromLatin1(kDelete));
    q.addBindValue(version);
    ok = ok && q.exec() && q.prepare(QString::fromLatin1(kInsert));
    for (auto it = records.begin(); ok && it != records.end(); ++it) {
        const CParaInfo& p = *it;
        q.addBindValue(version);
        q.addBindValue(p.Para_Gp);
        q.addBindValue(p.Para_No);
        q.addBindValue(p.Get_MaxS());
        q.addBindValue(p.Get_MinS());
        q.addBindValue(static_cast<std::int16_t>(p.Get_DefS()));
        q.addBindValue(p.Get_Attr708());
        q.addBindValue(p.Get_Attr709());
        q.addBindValue(QString(p.Get_Code() + u' '));
        q.addBindValue(QString(p.Get_Unit() + QStringLiteral("    ")));
        ok = q.exec();
    }
    if (!ok) {
        fail(q.lastError().text(), q.lastQuery());
        q.finish();
        db_.rollback();
        return false;
    }
    q.finish();
    if (!db_.commit()) {
        fail(db_.lastError().text(), QStringLiteral("COMMIT"));
        db_.rollback();
        return false;
    }
    return true;
}

bool ParaCfgTable::storeWorkspace()
{
    std::vector<CParaInfo> records;
    for (int g = 0; g < nGroupNo && g < kMaxParaGroups; ++g) {
        const auto& group = pParaInfo[g];
        const std::size_t inUse = std::min<std::size_t>(group.size(), std::max(0, nGroupCap[g]));
        records.insert(records.end(), group.begin(), group.begin() + inUse);
    }
    return storeVersion(nParaVer, records);
}

std::optional<std::vector<ParaCfgRow>> ParaCfgTable::readVersion(int version)
{
    if (!onOwnerThread())
        return std::nullopt;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(QString::fromLatin1(kSelect))) {
        fail(q.lastError().text(), q.lastQuery());
        return std::nullopt;
    }
    q.addBindValue(version);
    if (!q.exec()) {
        fail(q.lastError().text(), q.lastQuery());
        return std::nullopt;
    }
    std::vector<ParaCfgRow> rows;
    while (q.next()) {
        rows.push_back(rowFrom(q));
        // A table written by another tool could hold rows no register can address.
        if (!rowInBounds(rows.back())) {
            fail(QStringLiteral("Para_Cfg row out of range: P%1-%2").arg(rows.back().group).arg(rows.back().number),
                 q.lastQuery());
            return std::nullopt;
        }
    }
    if (q.lastError().isValid()) {
        fail(q.lastError().text(), q.lastQuery());
        return std::nullopt;
    }
    return rows;
}

bool ParaCfgTable::Chk_Version_Exist(int version)
{
    auto rows = readVersion(version);
    checked_ = rows ? std::move(*rows) : std::vector<ParaCfgRow>{};
    return !checked_.empty();
}

std::optional<std::vector<int>> ParaCfgTable::listVersions()
{
    if (!onOwnerThread())
        return std::nullopt;
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.exec(QString::fromLatin1(kVersions))) {
        fail(q.lastError().text(), q.lastQuery());
        return std::nullopt;
    }
    std::vector<int> versions;
    while (q.next())
        versions.push_back(q.value(0).toInt());
    return versions;
}

} // namespace torvel
