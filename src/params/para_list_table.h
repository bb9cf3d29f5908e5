#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QThread>
#include <optional>
#include <vector>

#include "para_grid_text.h"

namespace torvel {

// One printed parameter: group and number, then the value, code, unit, name and default texts.
struct ParaListRow {
    int group = 0;
    int number = 0;
    QString val;
    QString pads;
    QString paun;
    QString desp;
    QString defv;
    bool operator==(const ParaListRow&) const = default;
};

// The rows of the workspace to print, every record of every loaded group in array order (hidden
// parameters too), or only those whose value differs from their default.
std::vector<ParaListRow> Para_List_Rows(bool onlyDifferent, const ParaCaptionLookup& caption);

// The print staging table Para_List in the SQLite file that also holds Para_Cfg: the rows of the
// last print, in the order they were staged. Every statement binds its values. A table object
// holds its own connection and belongs to the thread that created it.
class ParaListTable {
public:
    explicit ParaListTable(const QString& databaseFile);
    ~ParaListTable();
    ParaListTable(const ParaListTable&) = delete;
    ParaListTable& operator=(const ParaListTable&) = delete;

    // Opens the file (creating it and the table when missing).
    bool open();

    // Replaces every row by `rows` in one transaction: on failure the table keeps what it held.
    bool Fill_Para_List(const std::vector<ParaListRow>& rows);
    // The staged rows in the order they were staged.
    std::optional<std::vector<ParaListRow>> rows();

    QString lastError() const { return lastError_; }

private:
    bool fail(const QString& text);
    bool onOwnerThread();

    QString connection_;
    const QThread* owner_;
    QString file_;
    QSqlDatabase db_;
    QString lastError_;
};

} // namespace torvel
