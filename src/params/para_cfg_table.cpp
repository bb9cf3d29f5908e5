#include "para_cfg_table.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <variant>

#include "db_alias.h"
#include "para_workspace.h"
#include "regular_file.h"
#include "shown_text.h"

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
// A code and a unit are five characters; a table another tool wrote may hold texts of megabytes
// in their place. Only the first bytes of each come out of SQLite, as the file holds them: a copy
// of each whole text through the driver, or SQLite's conversion of it to another encoding, held
// the window for seconds. The bytes are decoded here, in the database's own encoding.
constexpr int kTextStartBytes = 256;
QString selectStatement()
{
    return QStringLiteral("SELECT VERSION, PARA_GP, PARA_NO, MAX_V, MIN_V, DEF_V, ATTR_708, ATTR_709, "
                          "substr(CAST(PADS AS BLOB), 1, %1), substr(CAST(PAUN AS BLOB), 1, %1) "
                          "FROM Para_Cfg WHERE VERSION = ? ORDER BY PARA_GP, PARA_NO")
        .arg(kTextStartBytes);
}

enum class TextEncoding { Utf8, Utf16Le, Utf16Be };

// A text's first bytes in the database's encoding; a character cut at the end lies far beyond
// the five that are kept.
QString decodedStart(const QByteArray& bytes, TextEncoding encoding)
{
    if (encoding == TextEncoding::Utf8)
        return QString::fromUtf8(bytes);
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype k = 0; k < text.size(); ++k) {
        const auto lo = std::uint8_t(bytes[2 * k + (encoding == TextEncoding::Utf16Le ? 0 : 1)]);
        const auto hi = std::uint8_t(bytes[2 * k + (encoding == TextEncoding::Utf16Le ? 1 : 0)]);
        text[k] = QChar(char16_t(lo | (hi << 8)));
    }
    return text;
}

const char kVersions[] = "SELECT VERSION FROM Para_Cfg GROUP BY VERSION ORDER BY VERSION";

QString nextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("para_cfg_%1").arg(counter.fetch_add(1));
}

// A column that must hold a whole number between lo and hi. A table made by another tool may have
// loose column types: a text, a fraction or a number beyond the range is refused, never cut down.
std::optional<long long> integerIn(const QVariant& v, long long lo, long long hi)
{
    const int type = v.typeId();
    if (v.isNull() || (type != QMetaType::LongLong && type != QMetaType::Int && type != QMetaType::ULongLong && type != QMetaType::UInt))
        return std::nullopt;
    bool ok = false;
    const long long n = v.toLongLong(&ok);
    if (!ok || n < lo || n > hi)
        return std::nullopt;
    return n;
}

const char* const kColumns[] = {"VERSION", "PARA_GP", "PARA_NO", "MAX_V", "MIN_V", "DEF_V", "ATTR_708", "ATTR_709"};

// The row, or the text naming the row and the column that does not hold a value in range. The five
// words may be stored with or without their sign.
// The stored texts carry padding blanks after the code and unit; they are not part of the text.
QString withoutPadding(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == u' ')
        --n;
    return text.left(n);
}

std::variant<ParaCfgRow, QString> rowFrom(const QSqlQuery& q, TextEncoding encoding)
{
    struct Range {
        long long lo, hi;
    };
    const Range ranges[] = {{INT32_MIN, INT32_MAX}, {0, kMaxParaGroups - 1}, {0, kMaxParasPerGroup - 1},
                            {-32768, 65535},        {-32768, 65535},        {-32768, 65535},
                            {-32768, 65535},        {-32768, 65535}};
    long long n[8] = {};
    for (int k = 0; k < 8; ++k) {
        const auto v = integerIn(q.value(k), ranges[k].lo, ranges[k].hi);
        if (!v)
            return QStringLiteral("Para_Cfg row VERSION=%1, PARA_GP=%2, PARA_NO=%3: %4 '%5' is not an integer from %6 to %7")
                .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), QString::fromLatin1(kColumns[k]),
                     q.value(k).toString())
                .arg(ranges[k].lo)
                .arg(ranges[k].hi);
        n[k] = *v;
    }
    ParaCfgRow r;
    r.version = int(n[0]);
    r.group = int(n[1]);
    r.number = int(n[2]);
    for (int k = 0; k < 5; ++k)
        r.conf[std::size_t(k)] = static_cast<std::uint16_t>(n[3 + k] & 0xFFFF);
    Put_Conf_Text(r.conf, kConfCode, withoutPadding(decodedStart(q.value(8).toByteArray(), encoding)));
    Put_Conf_Text(r.conf, kConfUnit, withoutPadding(decodedStart(q.value(9).toByteArray(), encoding)));
    return r;
}

} // namespace

ParaCfgTable::ParaCfgTable(const QString& databaseFile)
    : connection_(nextConnectionName())
    , owner_(QThread::currentThread())
    , file_(databaseFile)
{
    // The name is given to the connection when it opens, as the checks found it.
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
}

ParaCfgTable::~ParaCfgTable()
{
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

// SQLite's text quotes what the file holds (a damaged schema's entry by its whole name): it is cut
// here so that the messages built around it stay readable.
bool ParaCfgTable::fail(const QString& text, const QString& statement)
{
    lastError_ = torvel::shownReason(text);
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
    if (const auto opening = torvel::openCheckedDatabase(db_, file_, true); !opening)
        return fail(opening.refusal.isEmpty() ? torvel::databaseFailure(db_.lastError(), file_) : opening.refusal, QString());
    return createTable();
}

bool ParaCfgTable::createTable()
{
    QSqlQuery q(db_);
    if (!q.exec(QString::fromLatin1(kCreate)))
        return fail(torvel::databaseFailure(q.lastError(), file_), QString::fromLatin1(kCreate));
    return true;
}

bool ParaCfgTable::storeVersion(int version, std::span<const CParaInfo> records)
{
    if (!onOwnerThread())
        return false;
    if (!db_.transaction())
        return fail(torvel::databaseFailure(db_.lastError(), file_), QStringLiteral("BEGIN"));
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
        fail(torvel::databaseFailure(q.lastError(), file_), q.lastQuery());
        q.finish();
        db_.rollback();
        return false;
    }
    q.finish();
    if (const QSqlError refused = torvel::commitTransaction(db_); refused.isValid()) {
        fail(torvel::databaseFailure(refused, file_), QStringLiteral("COMMIT"));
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
    TextEncoding encoding = TextEncoding::Utf8;
    if (!q.exec(QStringLiteral("PRAGMA encoding"))) {
        fail(torvel::databaseFailure(q.lastError(), file_), q.lastQuery());
        return std::nullopt;
    }
    if (q.next())
        encoding = q.value(0).toString() == QLatin1String("UTF-16le")   ? TextEncoding::Utf16Le
                   : q.value(0).toString() == QLatin1String("UTF-16be") ? TextEncoding::Utf16Be
                                                                        : TextEncoding::Utf8;
    q.finish();
    if (!q.prepare(selectStatement())) {
        fail(torvel::databaseFailure(q.lastError(), file_), q.lastQuery());
        return std::nullopt;
    }
    q.addBindValue(version);
    if (!q.exec()) {
        fail(torvel::databaseFailure(q.lastError(), file_), q.lastQuery());
        return std::nullopt;
    }
    std::vector<ParaCfgRow> rows;
    while (q.next()) {
        // A table written by another tool could hold rows no register can address.
        auto row = rowFrom(q, encoding);
        if (const QString* why = std::get_if<QString>(&row)) {
            fail(*why, q.lastQuery());
            return std::nullopt;
        }
        rows.push_back(std::get<ParaCfgRow>(row));
    }
    if (q.lastError().isValid()) {
        fail(torvel::databaseFailure(q.lastError(), file_), q.lastQuery());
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
        fail(torvel::databaseFailure(q.lastError(), file_), q.lastQuery());
        return std::nullopt;
    }
    std::vector<int> versions;
    while (q.next()) {
        const auto v = integerIn(q.value(0), INT32_MIN, INT32_MAX);
        if (!v) {
            fail(QStringLiteral("Para_Cfg: VERSION '%1' is not an integer").arg(q.value(0).toString()), q.lastQuery());
            return std::nullopt;
        }
        versions.push_back(int(*v));
    }
    return versions;
}

} // namespace torvel
