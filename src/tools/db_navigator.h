#pragma once

#include <QToolBar>

class QSqlTableModel;
class QTableView;

// The navigator bar of a table grid: move to the first, previous, next or last row, add or delete
// a row, store or drop the edits of the current row, and read the table again. A failed store is
// reported through the Prompter with the database's text.
class DbNavigator : public QToolBar {
    Q_OBJECT
public:
    DbNavigator(QTableView* view, bool editable, QWidget* parent = nullptr);

    QAction* first = nullptr;
    QAction* prior = nullptr;
    QAction* next = nullptr;
    QAction* last = nullptr;
    QAction* insert = nullptr;
    QAction* remove = nullptr;
    QAction* post = nullptr;
    QAction* cancel = nullptr;
    QAction* refresh = nullptr;

private:
    QSqlTableModel* model() const;
    void moveTo(int row);
    void report(bool ok);

    QTableView* view_;
};
