#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <optional>
#include <span>
#include <vector>

#include "para_info.h"

namespace torvel {

// One row of Para_Cfg: the configuration block of parameter Pg-nn in one firmware version. The
// value word (15) is not kept in the table and reads 0.
struct ParaCfgRow {
    int version = 0;
    int group = 0;
    int number = 0;
    ConfBlock conf{};
};

// The description table Para_Cfg in an SQLite file: the configuration block of every parameter of
// every firmware version met so far. Every statement binds its values; the rows of a version come
// back ordered by group, then number. A table object holds its own connection and belongs to the
// thread that created it.
class ParaCfgTable {
public:
    explicit ParaCfgTable(const QString& databaseFile);
    ~ParaCfgTable();
    ParaCfgTable(const ParaCfgTable&) = delete;
    ParaCfgTable& operator=(const ParaCfgTable&) = delete;

    // Opens the file (creating it and the table when missing).
    bool open();
    bool isOpen() const { return db_.isOpen(); }

    // Replaces every row of `version` by the records, in one transaction: on failure the rows that
    // were there stay as they were.
    bool storeVersion(int version, std::span<const CParaInfo> records);
    // Stores the workspace as version nParaVer: groups below nGroupNo, records below nGroupCap.
    bool storeWorkspace();

    // The rows of a version in group, then number order; empty when the version is unknown.
    std::optional<std::vector<ParaCfgRow>> readVersion(int version);
    // Reads the rows of a version and keeps them for the layout load; true when there is one.
    bool Chk_Version_Exist(int version);
    const std::vector<ParaCfgRow>& checkedRows() const { return checked_; }

    // The distinct versions in ascending order.
    std::optional<std::vector<int>> listVersions();

    // The database's text and the statement of the last failure.
    QString lastError() const { return lastError_; }
    QString lastStatement() const { return lastStatement_; }

private:
    bool fail(const QString& text, const QString& statement);
    bool createTable();
    bool onOwnerThread();

    QString connection_;
    const QThread* owner_;
    QString file_;
    QSqlDatabase db_;
    std::vector<ParaCfgRow> checked_;
    QString lastError_;
    QString lastStatement_;
};

} // namespace torvel
