/*
 * Wires the bar's actions to a QTableView over a QSqlTableModel and puts pending edits in order
 * before the cursor jumps or the table is read again. Every move ends in showRow, which fetches
 * rows in steps until the target row exists, clamps it and scrolls there. postPending commits the
 * open cell editor, reverts rows added by "+" that were never typed in, then submits the rest,
 * asking the user what to do when the store is refused. report shows the database's reason for a
 * failed action.
 */
#include "db_navigator.h"

#include <QAbstractItemDelegate>
#include <QMessageBox>
#include <QScopedValueRollback>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>
#include <QTableView>
#include <utility>

#include "cfg_tool_db.h"
#include "prompter.h"
#include "text_services.h"

DbNavigator::DbNavigator(QTableView* view, bool editable, QWidget* parent) : QToolBar(parent), view_(view)
{
    first = addAction(QStringLiteral("|<"), this, [this] { moveTo(0); });
    // With no current cell row() is -1, so prior asks for row -2 and next for row 0; showRow
    // clamps any row below 0 to 0.
    prior = addAction(QStringLiteral("<"), this, [this] { moveTo(view_->currentIndex().row() - 1); });
    next = addAction(QStringLiteral(">"), this, [this] { moveTo(view_->currentIndex().row() + 1); });
    last = addAction(QStringLiteral(">|"), this, [this] {
        // Stored first: storing reads the table again, from its first rows.
        if (!postPending())
            return;
        if (auto* m = model()) {
            // Every step must be read in before rowCount gives the true last row.
            while (m->canFetchMore())
                m->fetchMore();
            moveTo(m->rowCount() - 1);
        }
    });
    if (editable) {
        insert = addAction(QStringLiteral("+"), this, [this] {
            if (auto* m = model()) {
                // No current row means -1, so the new row goes to 0; otherwise it goes just below
                // the current one, e.g. current row 4 gives 5.
                const int row = std::max(0, view_->currentIndex().row() + 1);
                const bool added = m->insertRow(row);
                report(added);
                // A persistent index follows the row when other rows shift, so dropUntouchedRows
                // can still find it.
                if (added)
                    added_.append(QPersistentModelIndex(m->index(row, 0)));
                moveTo(row);
            }
        });
        remove = addAction(QStringLiteral("-"), this, [this] {
            auto* m = model();
            const int row = view_->currentIndex().row();
            if (m && row >= 0 && prompter().askOkCancel(this, msg(60, "Delete record?")))
                report(m->removeRow(row) && m->submitAll());
        });
        post = addAction(QStringLiteral("Post"), this, [this] {
            if (auto* m = model()) {
                // The cell still being typed goes in first and blank added rows go out, so the
                // store neither loses that text nor writes empty rows.
                commitEditor();
                dropUntouchedRows();
                const QModelIndex at = view_->currentIndex();
                const bool ok = m->submitAll();
                report(ok);
                // The store may read the table again; showRow brings the cursor back to the same
                // cell, fetching as far as it needs.
                if (ok && at.isValid())
                    showRow(at.row(), at.column());
            }
        });
        cancel = addAction(QStringLiteral("Cancel"), this, [this] {
            if (auto* m = model())
                m->revertAll();
        });
    }
    refresh = addAction(QStringLiteral("Refresh"), this, [this] {
        if (!postPending())
            return;
        if (auto* m = model())
            report(m->select());
    });
    Relabel();
}

QString DbNavigator::msg(int number, const char* def) const
{
    return GetMsg(QStringLiteral("ParaConfgTool_F"), number, QString::fromLatin1(def));
}

void DbNavigator::Relabel()
{
    first->setToolTip(msg(61, "First record"));
    prior->setToolTip(msg(62, "Prior record"));
    next->setToolTip(msg(63, "Next record"));
    last->setToolTip(msg(64, "Last record"));
    if (insert) {
        insert->setToolTip(msg(65, "Insert record"));
        remove->setToolTip(msg(66, "Delete record"));
        post->setText(msg(67, "Post"));
        post->setToolTip(msg(68, "Post edit"));
        cancel->setText(msg(69, "Cancel"));
        cancel->setToolTip(msg(70, "Cancel edit"));
    }
    refresh->setText(msg(71, "Refresh"));
    refresh->setToolTip(msg(72, "Refresh data"));
}

QSqlTableModel* DbNavigator::model() const
{
    return qobject_cast<QSqlTableModel*>(view_->model());
}

void DbNavigator::commitEditor()
{
    // A cell's editor hands its text to the model only on Enter or when it loses the focus; a
    // window closed by a shortcut or with the program does neither.
    const QModelIndex at = view_->currentIndex();
    QWidget* editor = at.isValid() ? view_->indexWidget(at) : nullptr;
    if (!editor)
        return;
    QAbstractItemDelegate* delegate = view_->itemDelegateForIndex(at);
    // commitData writes the editor's text into the model; closeEditor with NoHint then closes it
    // without moving to another cell.
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool DbNavigator::dropUntouchedRows()
{
    auto* m = model();
    bool dropped = false;
    if (dropping_)
        return false;
    const QScopedValueRollback guard(dropping_, true);
    // added_ is emptied here and only rows that hold a typed value are put back, so afterwards it
    // lists just those.
    for (const QPersistentModelIndex& at : std::exchange(added_, {})) {
        if (!m || !at.isValid() || at.model() != m)
            continue;
        const QSqlRecord values = m->record(at.row());
        bool typed = false;
        for (int c = 0; c < values.count(); ++c)
            typed = typed || values.isGenerated(c);
        if (typed) {
            added_.append(at);
            continue;
        }
        // Reverting a row that was only inserted takes it out of the model.
        m->revertRow(at.row());
        dropped = true;
    }
    return dropped;
}

bool DbNavigator::postPending()
{
    auto* m = model();
    commitEditor();
    dropUntouchedRows();
    if (!m || !m->isDirty())
        return true;
    const QModelIndex at = view_->currentIndex();
    if (m->submitAll()) {
        if (at.isValid())
            showRow(at.row(), at.column());
        return true;
    }
    const QString why = torvel::sqlReason(m->lastError());
    // Cancel is the default button, so Enter keeps the edit and the caller stays.
    const int answer = prompter().message(this, QString(),
                                          msg(73, "The edit cannot be stored: %1").arg(why) + "\n\n" +
                                              msg(74, "OK drops the edit; Cancel keeps it."),
                                          Prompter::Icon::Warning, QMessageBox::Ok | QMessageBox::Cancel,
                                          QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return false;
    m->revertAll();
    // The refused store may have reset the grid's read of the table, so that reading on would
    // start again from its first row: the grid reads the table afresh.
    if (m->select() && at.isValid())
        showRow(at.row(), at.column());
    return true;
}

void DbNavigator::showRow(int row, int column)
{
    auto* m = model();
    if (!m)
        return;
    // A row past the table's end stops the reading once nothing more can be fetched and is then
    // clamped, e.g. row 500 of a 120-row table becomes 119.
    while (row >= m->rowCount() && m->canFetchMore())
        m->fetchMore();
    if (m->rowCount() == 0)
        return;
    row = std::clamp(row, 0, m->rowCount() - 1);
    // Rows just read in are laid out first, so the grid scrolls to where the row really is.
    view_->doItemsLayout();
    const QModelIndex at = m->index(row, std::clamp(column, 0, std::max(0, m->columnCount() - 1)));
    view_->setCurrentIndex(at);
    view_->scrollTo(at);
}

void DbNavigator::moveTo(int row)
{
    showRow(row, std::max(0, view_->currentIndex().column()));
}

void DbNavigator::report(bool ok)
{
    if (!ok && model())
        prompter().error(this, torvel::sqlReason(model()->lastError()));
}
