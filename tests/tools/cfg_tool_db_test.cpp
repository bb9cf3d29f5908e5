/*
 * Tests the database layer of the configuration tool against throwaway SQLite files named by a
 * DbAliases.ini in a temporary program folder. The fixture writes the alias file and creates an
 * empty Para_Cfg table in each file, and only then builds the CfgToolDb under test. `store` writes
 * rows through ParaCfgTable and `peek` reads them back over an independent connection, so every
 * check sees what actually reached the file. The demo-data test runs instead on the build's own
 * program folder.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include "cfg_tool_db.h"
#include "held_database.h"
#include "para_cfg_table.h"
#include "para_workspace.h"

using torvel::CfgToolDb;

namespace {

// Builds one parameter row stored under group g and number no, with minimum min, the two attribute
// words a708 and a709, and the code text "P<no>"; the tests below check MIN_V, ATTR_708, ATTR_709
// and the "P1" text that come from it.
CParaInfo para(int g, int no, std::uint16_t min, std::uint16_t a708, std::uint16_t a709)
{
    ConfBlock c{100, min, 5, a708, a709};
    Put_Conf_Text(c, kConfCode, QStringLiteral("P%1").arg(no));
    CParaInfo p;
    p.Set_Config(c);
    p.Set_Idx(g, no);
    return p;
}

// Two engineering databases named by DbAliases.ini, each with a real Para_Cfg table.
struct CfgDbTest : ::testing::Test {
    // The alias file and both SQLite files live here and are removed with the fixture.
    QTemporaryDir dir;
    std::unique_ptr<CfgToolDb> db;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // This alias file has a [DbAliases] section header and CRLF line ends, and one alias
        // carries a _DATA suffix.
        QFile alias(dir.filePath("DbAliases.ini"));
        ASSERT_TRUE(alias.open(QIODevice::WriteOnly));
        alias.write("[DbAliases]\r\nTorvelA=a.sqlite\r\nTorvelB_DATA=b.sqlite\r\n\r\n");
        alias.close();
        for (const char* file : {"a.sqlite", "b.sqlite"}) {
            // Opening the table is enough to create Para_Cfg in each file, so both aliases start
            // with one empty table.
            torvel::ParaCfgTable table(dir.filePath(file));
            ASSERT_TRUE(table.open());
        }
        // Built after both files exist, so it finds real tables behind both aliases.
        db = std::make_unique<CfgToolDb>(dir.path());
    }

    void store(const char* file, int version, std::vector<CParaInfo> rows)
    {
        torvel::ParaCfgTable table(dir.filePath(file));
        ASSERT_TRUE(table.open());
        ASSERT_TRUE(table.storeVersion(version, rows)) << table.lastError().toStdString();
    }

    // Returns the first column of the first row, or an invalid QVariant when the query yields no
    // row.
    QVariant peek(const char* file, const QString& sql)
    {
        QVariant out;
        {
            // The query and connection sit in an inner scope so both are destroyed before
            // removeDatabase; Qt warns if a connection is removed while still in use.
            auto c = QSqlDatabase::addDatabase("QSQLITE", "peek");
            c.setDatabaseName(dir.filePath(file));
            EXPECT_TRUE(c.open());
            QSqlQuery q(c);
            EXPECT_TRUE(q.exec(sql));
            if (q.next())
                out = q.value(0);
        }
        QSqlDatabase::removeDatabase("peek");
        return out;
    }
};

// The demo data gives the program folder both engineering databases, each with the demo versions.
TEST(CfgDemoData, BothEngineeringAliasesOpenOnTheDemoTable)
{
    // TORVEL_BIN_DIR comes from the build, so this runs on the shipped demo databases rather than
    // the temporary ones.
    CfgToolDb db(QStringLiteral(TORVEL_BIN_DIR));
    for (const char* alias : {"TorvelA", "TorvelB_DATA"}) {
        const auto tables = db.tableNames(alias);
        ASSERT_TRUE(tables) << db.lastError().toStdString();
        EXPECT_TRUE(tables->contains("Para_Cfg")) << alias;
        const auto versions = db.versions(alias, "Para_Cfg");
        ASSERT_TRUE(versions);
        EXPECT_GE(versions->size(), 2u) << alias;
    }
}

TEST_F(CfgDbTest, EachAliasListsItsOwnTables)
{
    ASSERT_TRUE(db->execFree("TorvelB_DATA", "CREATE TABLE Extra (x INTEGER)"));
    EXPECT_EQ(*db->tableNames("TorvelA"), QStringList{"Para_Cfg"});
    // The alias lookup ignores case and surrounding spaces, and the table list comes back sorted
    // by name.
    EXPECT_EQ(*db->tableNames(" torvelb_data "), (QStringList{"Extra", "Para_Cfg"}));
    EXPECT_FALSE(db->tableNames("Nowhere"));
    // A failed lookup must not leave SQLite to create an empty file named after the unknown alias.
    EXPECT_FALSE(QFile::exists(dir.filePath("Nowhere")));
}

// A database another program holds in a write transaction is refused after SQLite's short wait, in
// words that say so and name the file, not in SQLite's "database is locked".
TEST_F(CfgDbTest, ADatabaseAnotherProgramHoldsIsToldAsSuch)
{
    // Holds a write lock on b.sqlite for the whole test, so any access to TorvelB_DATA meets a
    // locked database.
    HeldDatabase other(dir.filePath("b.sqlite"));
    ASSERT_TRUE(other.error.isEmpty()) << other.error.toStdString();
    EXPECT_FALSE(db->tableNames("TorvelB_DATA"));
    EXPECT_TRUE(db->lastError().contains("another program is using the database")) << db->lastError().toStdString();
    EXPECT_TRUE(db->lastError().contains("b.sqlite")) << db->lastError().toStdString();
    // The lock on one file must not affect the other alias.
    EXPECT_TRUE(db->tableNames("TorvelA"));
}

TEST_F(CfgDbTest, FreeSqlRunsAsTypedAndReportsItsError)
{
    // Eleven values, one per Para_Cfg column, with version 7.
    EXPECT_TRUE(db->execFree("TorvelA", "INSERT INTO Para_Cfg VALUES (7,0,1,1,0,0,0,0,0,'','')"));
    EXPECT_EQ(peek("a.sqlite", "SELECT COUNT(*) FROM Para_Cfg WHERE VERSION = 7").toInt(), 1);
    EXPECT_FALSE(db->execFree("TorvelA", "UPDATE Nope SET x = 1"));
    EXPECT_TRUE(db->lastError().contains("Nope")) << db->lastError().toStdString();
}

TEST_F(CfgDbTest, BulkCreationStopsAtTheFirstDuplicate)
{
    // A count of zero creates nothing and returns 0.
    EXPECT_EQ(db->createRows("TorvelA", "Para_Cfg", 1022, 3, 0), 0);
    // Creates PARA_NO 0 to 11 in group 3, so the highest number becomes 11.
    EXPECT_EQ(db->createRows("TorvelA", "Para_Cfg", 1022, 3, 12), 12);
    EXPECT_EQ(peek("a.sqlite", "SELECT COUNT(*) FROM Para_Cfg WHERE VERSION = 1022 AND PARA_GP = 3").toInt(), 12);
    EXPECT_EQ(peek("a.sqlite", "SELECT MAX(PARA_NO) FROM Para_Cfg").toInt(), 11);
    ASSERT_TRUE(db->execFree("TorvelA", "DELETE FROM Para_Cfg WHERE PARA_NO = 0"));
    // With PARA_NO 0 deleted, a run of 5 recreates number 0, stops at the duplicate number 1,
    // returns 1 and sets an error.
    EXPECT_EQ(db->createRows("TorvelA", "Para_Cfg", 1022, 3, 5), 1);
    EXPECT_FALSE(db->lastError().isEmpty());
    // A table name with extra SQL creates no rows; the count below stays 12, so Para_Cfg was not
    // dropped.
    EXPECT_EQ(db->createRows("TorvelA", "Para_Cfg; DROP TABLE Para_Cfg", 1, 0, 1), 0);
    EXPECT_EQ(peek("a.sqlite", "SELECT COUNT(*) FROM Para_Cfg").toInt(), 12);
}

TEST_F(CfgDbTest, FastEntryDigitsBecomeTheSignedWord)
{
    struct Case {
        const char* digits;
        std::optional<int> value;
    };
    // Digits are read as one 16-bit word and reinterpreted as signed: 8A gives 138, FFFF gives -1
    // and 8000 gives -32768. Surrounding spaces are trimmed. Empty input, a non-hex digit, or more
    // than 16 bits such as 10000 gives no value.
    for (const Case& c : {Case{"8A", 138}, Case{"FFFF", -1}, Case{"8000", -32768}, Case{" 7fff ", 32767},
                          Case{"", std::nullopt}, Case{"G1", std::nullopt}, Case{"10000", std::nullopt}})
        EXPECT_EQ(CfgToolDb::parseAttrHex(c.digits), c.value) << c.digits;
    store("a.sqlite", 1022, {para(1, 4, 0, 0, 0)});
    // true selects ATTR_708 and false selects ATTR_709. The other arguments are the group, the
    // number and the version of the row.
    ASSERT_TRUE(db->setAttribute("TorvelA", "Para_Cfg", true, -32768, 1, 4, 1022));
    EXPECT_EQ(peek("a.sqlite", "SELECT ATTR_708 FROM Para_Cfg").toInt(), -32768);
    ASSERT_TRUE(db->setAttribute("TorvelA", "Para_Cfg", false, 138, 1, 4, 1022));
    EXPECT_EQ(peek("a.sqlite", "SELECT ATTR_709 FROM Para_Cfg").toInt(), 138);
    // No parameter 1-5 exists in version 1022, so nothing matches and the call fails.
    EXPECT_FALSE(db->setAttribute("TorvelA", "Para_Cfg", true, 1, 1, 5, 1022));
}

TEST_F(CfgDbTest, FinderMatchesMasksOnTheLowSixteenBits)
{
    // Rows set different high and low bits in both attribute words, so each choice below picks out
    // a different subset.
    store("a.sqlite", 1022,
          {para(0, 0, 0, 0x0100, 0), para(0, 1, 0, 0x8001, 0x0700), para(1, 0, 0, 0x0000, 0x8000)});
    struct Case {
        int choice;
        bool inverse;
        std::vector<int> numbersByRow;  // PARA_GP * 10 + PARA_NO
    };
    for (const Case& c : {Case{8, false, {0}}, Case{8, true, {1, 10}}, Case{12, false, {1}}, Case{0, false, {1}},
                          Case{21, false, {1}}, Case{26, false, {10}}, Case{26, true, {0, 1}}}) {
        int total = 0;
        // total is always the number of rows in the version, here 3, whatever matches.
        const auto found = db->findAttr("TorvelA", "Para_Cfg", 1022, c.choice, c.inverse, &total);
        ASSERT_TRUE(found) << db->lastError().toStdString();
        EXPECT_EQ(total, 3);
        std::vector<int> keys;
        for (const auto& row : found->rows)
            keys.push_back(row[1].toInt() * 10 + row[2].toInt());
        EXPECT_EQ(keys, c.numbersByRow) << c.choice << " " << c.inverse;
    }
    // A choice outside the list is refused with the message below; attrBits holds 27 entries.
    EXPECT_FALSE(db->findAttr("TorvelA", "Para_Cfg", 1022, -1, false, nullptr));
    EXPECT_EQ(db->lastError(), "Unknown item! ");
    EXPECT_EQ(torvel::attrBits().size(), 27u);
}

TEST_F(CfgDbTest, StatisticsCountParametersPerGroupAndVersion)
{
    store("b.sqlite", 1009, {para(0, 0, 0, 0, 0), para(0, 1, 0, 0, 0), para(8, 0, 0, 0, 0)});
    store("b.sqlite", 1022, {para(2, 0, 0, 0, 0)});
    const auto stats = db->groupStats("TorvelB_DATA", "Para_Cfg");
    ASSERT_TRUE(stats);
    // Versions come back in ascending order. counts[i] belongs to versions[i] and holds one count
    // for each group 0 to 8; group 8 appears only in version 1009.
    EXPECT_EQ(stats->versions, (std::vector<int>{1009, 1022}));
    EXPECT_EQ(stats->counts[0], (std::vector<int>{2, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(stats->counts[1], (std::vector<int>{0, 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST_F(CfgDbTest, CopyIsOneTransactionIntoTheNamedAlias)
{
    store("a.sqlite", 1009, {para(0, 0, 3, 1, 2), para(0, 1, 4, 1, 2), para(1, 0, 5, 1, 2)});
    int copied = -1;
    // Source alias, table and version first, then the target alias, table and version; copied
    // receives the number of rows written.
    ASSERT_TRUE(db->copyVersion("TorvelA", "Para_Cfg", 1009, "TorvelA", "Para_Cfg", 1022, &copied));
    EXPECT_EQ(copied, 3);
    EXPECT_EQ(peek("a.sqlite", "SELECT MIN_V FROM Para_Cfg WHERE VERSION = 1022 AND PARA_GP = 1").toInt(), 5);
    EXPECT_EQ(peek("b.sqlite", "SELECT COUNT(*) FROM Para_Cfg").toInt(), 0);
    // The second run meets the rows of the first: nothing of it stays.
    ASSERT_TRUE(db->execFree("TorvelA", "DELETE FROM Para_Cfg WHERE VERSION = 1022 AND PARA_GP = 1"));
    // Target row 0-0 already exists, so the copy fails on it and is rolled back as a whole: copied
    // is 0 and only the two rows left earlier remain.
    EXPECT_FALSE(db->copyVersion("TorvelA", "Para_Cfg", 1009, "TorvelA", "Para_Cfg", 1022, &copied));
    EXPECT_EQ(copied, 0);
    EXPECT_EQ(peek("a.sqlite", "SELECT COUNT(*) FROM Para_Cfg WHERE VERSION = 1022").toInt(), 2);
    // The same copy into the other alias lands in b.sqlite, where version 1022 is still empty.
    ASSERT_TRUE(db->copyVersion("TorvelA", "Para_Cfg", 1009, "TorvelB_DATA", "Para_Cfg", 1022, &copied));
    EXPECT_EQ(peek("b.sqlite", "SELECT COUNT(*) FROM Para_Cfg WHERE VERSION = 1022").toInt(), 3);
    // A source version with no rows is a success that copies nothing.
    EXPECT_TRUE(db->copyVersion("TorvelA", "Para_Cfg", 4444, "TorvelA", "Para_Cfg", 4445, &copied));
    EXPECT_EQ(copied, 0);
}

TEST_F(CfgDbTest, CopyKeepsTypesAndNulls)
{
    ASSERT_TRUE(db->execFree("TorvelA", "CREATE TABLE Loose (VERSION INTEGER, PARA_GP INTEGER, PARA_NO INTEGER, "
                                        "NOTE TEXT, RATIO REAL, PRIMARY KEY (VERSION, PARA_GP, PARA_NO))"));
    // The NULL NOTE, the '007' text and the NULL or real RATIO check that the copy keeps SQLite
    // value types. The text '007' must not come back as the number 7.
    ASSERT_TRUE(db->execFree("TorvelA", "INSERT INTO Loose VALUES (1, 0, 0, NULL, 1.5), (1, 0, 1, '007', NULL)"));
    int copied = 0;
    ASSERT_TRUE(db->copyVersion("TorvelA", "Loose", 1, "TorvelA", "Loose", 2, &copied));
    EXPECT_EQ(peek("a.sqlite", "SELECT COUNT(*) FROM Loose WHERE VERSION = 2 AND NOTE IS NULL AND PARA_NO = 0").toInt(), 1);
    EXPECT_EQ(peek("a.sqlite", "SELECT typeof(NOTE) || typeof(RATIO) FROM Loose WHERE VERSION = 2 AND PARA_NO = 1").toString(),
              "textnull");
    EXPECT_EQ(peek("a.sqlite", "SELECT NOTE FROM Loose WHERE VERSION = 2 AND PARA_NO = 1").toString(), "007");
    EXPECT_EQ(peek("a.sqlite", "SELECT typeof(RATIO) FROM Loose WHERE VERSION = 2 AND PARA_NO = 0").toString(), "real");
}

TEST_F(CfgDbTest, ComparePairsByKeyAndListsMissingRowsOnBothSides)
{
    // A has 0-0 to 0-3 and B has 0-1 to 0-3 plus 2-0. Of the shared rows only 0-2 differs in MIN_V
    // (200 against 250).
    store("a.sqlite", 1009, {para(0, 0, 1, 0, 0), para(0, 1, 2, 0, 0), para(0, 2, 200, 0, 0), para(0, 3, 9, 0, 0)});
    store("b.sqlite", 1009, {para(0, 1, 2, 0, 0), para(0, 2, 250, 0, 0), para(0, 3, 9, 0, 0), para(2, 0, 1, 0, 0)});
    // The column name is given in lower case and still matches MIN_V; an unknown column makes the
    // comparison fail.
    const auto result = db->compare("TorvelA", "TorvelB_DATA", "Para_Cfg", 1009, "min_v");
    ASSERT_TRUE(result) << db->lastError().toStdString();
    EXPECT_EQ(result->countA, 4);
    EXPECT_EQ(result->countB, 4);
    ASSERT_EQ(result->differing.rows.size(), 1u);
    // Column 2 of a differing row holds PARA_NO, here 2.
    EXPECT_EQ(result->differing.rows[0][2].toInt(), 2);
    EXPECT_EQ(result->onlyInA, (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(result->onlyInB, (std::vector<std::pair<int, int>>{{2, 0}}));
    EXPECT_FALSE(db->compare("TorvelA", "TorvelB_DATA", "Para_Cfg", 1009, "NOPE"));
}

TEST_F(CfgDbTest, PreviewLinesAlignNumberAndMinimum)
{
    store("a.sqlite", 1022, {para(1, 5, 0, 0, 0)});
    store("a.sqlite", 1009, {para(0, 12, 0xFFFF, 0, 0)});
    // Each line shows the version, then the code with the number padded to two places, then the
    // minimum right-aligned in twelve places.
    EXPECT_EQ(*db->previewLines("TorvelA", "1022"), QStringList{"1022  P1- 5[           0]:"});
    // An empty version lists every version, 1009 first; the stored 0xFFFF minimum prints as -1.
    EXPECT_EQ(db->previewLines("TorvelA", "")->size(), 2);
    EXPECT_EQ(db->previewLines("TorvelA", "")->at(0), "1009  P0-12[          -1]:");
}

} // namespace
