#pragma once

#include <QList>
#include <QPersistentModelIndex>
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

    // Stores the grid's pending edits before the grid is left, keeping the cursor where it is:
    // the text of a cell still being typed first, and rows added but never filled in are dropped.
    // When the table refuses them the user is asked: OK drops them, Cancel keeps them and tells
    // the caller to stay (false).
    bool postPending();
    // Hands the text of a cell still being typed to the model, as Enter does.
    void commitEditor();
    // Drops the rows added with "+" that have no value typed yet; true when one was dropped.
    bool dropUntouchedRows();
    // True while such rows are being dropped: the cursor leaving one of them is no edit to store.
    bool dropping() const { return dropping_; }
    // Makes the row current, reading in rows from the table as far as it needs (the model reads
    // them in steps).
    void showRow(int row, int column);
    // The buttons' texts and hints in the current language (the configuration tool's messages).
    void Relabel();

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
    QString msg(int number, const char* def) const;
    QSqlTableModel* model() const;
    void moveTo(int row);
    void report(bool ok);

    QTableView* view_;
    // The rows "+" added that the table has not stored yet.
    QList<QPersistentModelIndex> added_;
    bool dropping_ = false;
};
