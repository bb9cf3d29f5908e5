#pragma once

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>

// A program folder whose alias TorvelA names a database that `fill` makes, given the open
// connection: true when it made it.
struct AliasFolder {
    QTemporaryDir dir;
    bool ok = false;

    template <class Fill> explicit AliasFolder(Fill fill)
    {
        QFile alias(dir.filePath("DbAliases.ini"));
        if (!alias.open(QIODevice::WriteOnly))
            return;
        alias.write("TorvelA=a.sqlite\r\n");
        alias.close();
        {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "fill");
            db.setDatabaseName(dir.filePath("a.sqlite"));
            ok = db.open() && fill(db);
        }
        QSqlDatabase::removeDatabase("fill");
    }
};
