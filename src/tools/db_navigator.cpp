#include "db_navigator.h"

#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>

#include "prompter.h"

DbNavigator::DbNavigator(QTableView* view, bool editable, QWidget* parent) : QToolBar(parent), view_(view)
{
    first = addAction(QStringLiteral("|<"), this, [this] { moveTo(0); });
    prior = addAction(QStringLiteral("<"), this, [this] { moveTo(view_->currentIndex().row() - 1); });
    next = addAction(QStringLiteral(">"), this, [this] { moveTo(view_->currentIndex().row() + 1); });
    last = addAction(QStringLiteral(">|"), this, [this] {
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
            if (auto* m = model())
                report(m->submitAll());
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
        if (auto* m = model())
            report(m->select());
    });
    refresh->setToolTip(QStringLiteral("Refresh data"));
}

QSqlTableModel* DbNavigator::model() const
{
    return qobject_cast<QSqlTableModel*>(view_->model());
}

void DbNavigator::moveTo(int row)
{
    auto* m = model();
    if (!m || m->rowCount() == 0)
        return;
    row = std::clamp(row, 0, m->rowCount() - 1);
    const int column = std::max(0, view_->currentIndex().column());
    view_->setCurrentIndex(m->index(row, column));
}

void DbNavigator::report(bool ok)
{
    if (!ok && model())
        prompter().error(this, model()->lastError().text());
}
