#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QSqlTableModel>
#include <QStringList>
#include <QTimer>

// A table model that reads every row of its table each time it reads the table. A model that
// reads its rows only as the grid scrolls to them keeps its statement unfinished for as long as
// the table is shown, and SQLite keeps the file locked for it all that time: no other program,
// nor another window of this one, could write to the database. This one reads on at once: within
// select() for as long as a short time allows, the rest in short steps while the event loop turns,
// and once the last row is read nothing stays open on the file.
//
// The table is read as it is at each select(): its columns are asked of the table then, and every
// name goes into the statements in a quoting SQLite never reads as a text. A BLOB is read as its
// size and, when short, its first bytes: a grid cannot show megabytes whole, and the table model
// would hold each of them in memory twice. Such a cell cannot be edited; an edit of another cell
// of its row leaves it as it is.
//
// An edit or a delete names its one row: by the row number SQLite keeps (with the key, where the
// table has one, so that a key another program changed meanwhile names no row), or by the key of
// a table kept without row numbers. One that finds no row (another program deleted it or changed
// its key) fails with words that say so, and stays in the model.
class WholeTableModel : public QSqlTableModel {
    Q_OBJECT
public:
    explicit WholeTableModel(QObject* parent, const QSqlDatabase& db);

    // The table by its name as the database lists it.
    void setTable(const QString& tableName) override;
    bool select() override;
    // Whether rows of the table are still to be read in.
    bool reading() const { return reader_.isActive(); }

    // The table's columns; the row number read with each row is none of them.
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // A BLOB shows as its size and, when short, its first bytes.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A column's name as the table holds it (the driver drops the double quotes of a name).
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Whether the cell holds a BLOB (read as its size and start only).
    bool holdsBlob(const QModelIndex& index) const;

    // The longest the event loop waits for one step of the read.
    static constexpr int kStepMs = 10;
    // A BLOB up to this size is read to show its first bytes; a longer one shows its size only, as
    // SQLite reads a value whole to hand out any part of it.
    static constexpr int kBlobStartReadMax = 65536;
    // The bytes of a BLOB's start that are shown.
    static constexpr int kBlobStartShown = 16;

signals:
    // The read broke off before the last row, for the reason given.
    void readFailed(const QSqlError& error);

protected:
    QString selectStatement() const override;
    bool updateRowInTable(int row, const QSqlRecord& values) override;
    bool insertRowIntoTable(const QSqlRecord& values) override;
    bool deleteRowFromTable(int row) override;

private:
    // Reads rows for one step's time; true when rows are left.
    bool readStep();
    // Asks the table for its columns, its key and how its rows are numbered.
    bool readColumns();
    // The condition that names the row as it was read, its values bound in turn; false (and the
    // error set) when the row cannot be told from the others.
    bool rowCondition(int row, QString& condition, QVariantList& binds);
    // Runs an edit statement; one that must touch a row and touched none fails in words.
    bool runEdit(const QString& statement, const QVariantList& binds, bool mustTouchRow);
    // The cell's value as the table held it when read, past any edit in the model.
    QVariant readValue(int row, int column) const;

    QTimer reader_;
    QString table_;
    QStringList columns_;
    QList<int> keyColumns_;
    // How the table names its row number (it may have columns of the usual names); empty when its
    // rows have none.
    QString rowidName_;
};
