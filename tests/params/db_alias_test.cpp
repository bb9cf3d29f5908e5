#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "db_alias.h"
#include "hostile_files.h"

TEST(DbAlias, ResolvesAliasLines)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile f(dir.filePath("DbAliases.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[DbAliases]\r\n; Torvel_B=commented.sqlite\r\ntorvel_b = sub/DB_MAIN_B.sqlite \r\n"
            "Torvel_B=second.sqlite\r\nTorvelA=/data/engineering.sqlite\r\nTorvelB_DATA=\r\n\r\n");
    f.close();
    EXPECT_EQ(torvel::resolveDbAlias(dir.path(), "Torvel_B"), dir.filePath("sub/DB_MAIN_B.sqlite"));
    EXPECT_EQ(torvel::resolveDbAlias(dir.path(), "TORVELA"), "/data/engineering.sqlite");
    EXPECT_EQ(torvel::resolveDbAlias(dir.path(), "TorvelB_DATA"), "");
    EXPECT_EQ(torvel::resolveDbAlias(dir.path(), "Other"), "");
    EXPECT_EQ(torvel::resolveDbAlias(dir.filePath("missing"), "Torvel_B"), "");
}

// The alias file that is a FIFO, a link to an endless device or a file past its limit names no
// alias, at once.
TEST(DbAlias, AliasFileThatIsNotARegularFileOrTooLargeNamesNothing)
{
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("DbAliases.ini");
        if (kind == 0)
            ASSERT_TRUE(hostile::makeFifo(file));
        else if (kind == 1)
            ASSERT_TRUE(hostile::linkToDevZero(file));
        else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("Torvel_B=big.sqlite\r\n");
            f.write(QByteArray(torvel::kMaxDbAliasFileSize, ' '));
        }
        hostile::HangWatchdog dog("resolveDbAlias");
        EXPECT_EQ(torvel::resolveDbAlias(dir.path(), "Torvel_B"), "");
    }
}
