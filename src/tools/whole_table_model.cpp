#include "whole_table_model.h"

#include <QSqlError>
#include <QSqlQuery>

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

bool WholeTableModel::select()
{
    reader_.stop();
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
