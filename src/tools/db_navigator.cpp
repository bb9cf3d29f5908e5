#include "db_navigator.h"

#include <QMessageBox>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>

#include "cfg_tool_db.h"
#include "prompter.h"

DbNavigator::DbNavigator(QTableView* view, bool editable, QWidget* parent) : QToolBar(parent), view_(view)
{
    first = addAction(QStringLiteral("|<"), this, [this] { moveTo(0); });
    prior = addAction(QStringLiteral("<"), this, [this] { moveTo(view_->currentIndex().row() - 1); });
    next = addAction(QStringLiteral(">"), this, [this] { moveTo(view_->currentIndex().row() + 1); });
    last = addAction(QStringLiteral(">|"), this, [this] {
        // Stored first: storing reads the table again, from its first rows.
        if (!postPending())
            return;
        if (auto* m = model()) {
            while (m->canFetchMore())
                m->fetchMore();
            moveTo(m->rowCount() - 1);
        }
    });
    first->setToolTip(QStringLiteral("First record"));
    prior->setToolTip(QStringLiteral("Prior record"));
    next->setToolTip(QStringLiteral("Next record"));
    last->setToolTip(QStringLiteral("Last record"));
    if (editable) {
        insert = addAction(QStringLiteral("+"), this, [this] {
            if (auto* m = model()) {
                const int row = std::max(0, view_->currentIndex().row() + 1);
                report(m->insertRow(row));
                moveTo(row);
            }
        });
        remove = addAction(QStringLiteral("-"), this, [this] {
            auto* m = model();
            const int row = view_->currentIndex().row();
            if (m && row >= 0 && prompter().askOkCancel(this, QStringLiteral("Delete record?")))
                report(m->removeRow(row) && m->submitAll());
        });
        post = addAction(QStringLiteral("Post"), this, [this] {
            if (auto* m = model()) {
                const QModelIndex at = view_->currentIndex();
                const bool ok = m->submitAll();
                report(ok);
                if (ok && at.isValid())
                    showRow(at.row(), at.column());
            }
        });
        cancel = addAction(QStringLiteral("Cancel"), this, [this] {
            if (auto* m = model())
                m->revertAll();
        });
        insert->setToolTip(QStringLiteral("Insert record"));
        remove->setToolTip(QStringLiteral("Delete record"));
        post->setToolTip(QStringLiteral("Post edit"));
        cancel->setToolTip(QStringLiteral("Cancel edit"));
    }
    refresh = addAction(QStringLiteral("Refresh"), this, [this] {
        if (!postPending())
            return;
        if (auto* m = model())
            report(m->select());
    });
    refresh->setToolTip(QStringLiteral("Refresh data"));
}

QSqlTableModel* DbNavigator::model() const
{
    return qobject_cast<QSqlTableModel*>(view_->model());
}

bool DbNavigator::postPending()
{
    auto* m = model();
    if (!m || !m->isDirty())
        return true;
    const QModelIndex at = view_->currentIndex();
    if (m->submitAll()) {
        if (at.isValid())
            showRow(at.row(), at.column());
        return true;
    }
    const QString why = torvel::sqlReason(m->lastError());
    const int answer = prompter().message(this, QString(),
                                          QStringLiteral("The edit cannot be stored: %1\n\nOK drops the edit; Cancel keeps it.")
                                              .arg(why),
                                          Prompter::Icon::Warning, QMessageBox::Ok | QMessageBox::Cancel,
                                          QMessageBox::Cancel);
    if (answer != QMessageBox::Ok)
        return false;
    m->revertAll();
    return true;
}

void DbNavigator::showRow(int row, int column)
{
    auto* m = model();
    if (!m)
        return;
    while (row >= m->rowCount() && m->canFetchMore())
        m->fetchMore();
    if (m->rowCount() == 0)
        return;
    row = std::clamp(row, 0, m->rowCount() - 1);
    view_->setCurrentIndex(m->index(row, std::clamp(column, 0, std::max(0, m->columnCount() - 1))));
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
