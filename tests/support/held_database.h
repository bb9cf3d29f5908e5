#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <future>
#include <thread>

// Another program's transaction on a database: a connection of its own, on a thread of its own,
// holding from construction to destruction the file's exclusive lock (a write), or its shared lock
// (a read: others may read and write their journal, but no commit goes through).
class HeldDatabase {
public:
    enum class Lock { Write, Read };
    explicit HeldDatabase(const QString& file, Lock lock = Lock::Write)
    {
        std::promise<QString> started;
        std::future<QString> began = started.get_future();
        thread_ = std::thread([this, file, lock, &started] { hold(file, lock, started); });
        error = began.get();
    }
    ~HeldDatabase()
    {
        release_.set_value();
        thread_.join();
    }
    QString error;  // empty once the lock is held

private:
    void hold(const QString& file, Lock lock, std::promise<QString>& started)
    {
        const QString name = QStringLiteral("another_program");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            QSqlQuery q(db);
            // A read within a transaction keeps its shared lock until the transaction ends.
            const bool held = db.open() &&
                              (lock == Lock::Write ? q.exec(QStringLiteral("BEGIN EXCLUSIVE"))
                                                   : q.exec(QStringLiteral("BEGIN")) &&
                                                         q.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) &&
                                                         q.next());
            started.set_value(held ? QString() : q.lastError().text() + db.lastError().text());
            release_.get_future().wait();
            if (held)
                q.exec(QStringLiteral("ROLLBACK"));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    std::thread thread_;
    std::promise<void> release_;
};
