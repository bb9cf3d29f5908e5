#pragma once

#include <QElapsedTimer>
#include <QSqlTableModel>
#include <QTimer>

// A table model that reads every row of its table each time it reads the table. A model that
// reads its rows only as the grid scrolls to them keeps its statement unfinished for as long as
// the table is shown, and SQLite keeps the file locked for it all that time: no other program,
// nor another window of this one, could write to the database. This one reads on at once: within
// select() for as long as a short time allows, the rest in short steps while the event loop turns,
// and once the last row is read nothing stays open on the file. Edits are stored as the table
// model stores them.
class WholeTableModel : public QSqlTableModel {
    Q_OBJECT
public:
    explicit WholeTableModel(QObject* parent, const QSqlDatabase& db);

    bool select() override;
    // Whether rows of the table are still to be read in.
    bool reading() const { return reader_.isActive(); }

    // The longest the event loop waits for one step of the read.
    static constexpr int kStepMs = 10;

signals:
    // The read broke off before the last row, for the reason given.
    void readFailed(const QSqlError& error);

private:
    // Reads rows for one step's time; true when rows are left.
    bool readStep();

    QTimer reader_;
};
