#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <future>
#include <thread>

// Another program's write transaction on a database: a connection of its own, on a thread of its
// own, holding the file's exclusive lock from construction to destruction.
class HeldDatabase {
public:
    explicit HeldDatabase(const QString& file)
    {
        std::promise<QString> started;
        std::future<QString> began = started.get_future();
        thread_ = std::thread([this, file, &started] { hold(file, started); });
        error = began.get();
    }
    ~HeldDatabase()
    {
        release_.set_value();
        thread_.join();
    }
    QString error;  // empty once the lock is held

private:
    void hold(const QString& file, std::promise<QString>& started)
    {
        const QString name = QStringLiteral("another_program");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(file);
            QSqlQuery q(db);
            const bool held = db.open() && q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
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
