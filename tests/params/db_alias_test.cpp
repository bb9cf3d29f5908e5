#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "db_alias.h"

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
