/*
 * Stores parameter description records per firmware version in the SQLite table Para_Cfg through
 * ParaCfgTable, then checks how they read back. Each fixture test opens a fresh table file in its
 * own temporary folder, builds CParaInfo records from raw words and texts, and inspects single raw
 * columns through a second connection of its own. The cases cover read order, replacing one
 * version's rows, a store that fails part-way, version checks and lists, and storing the live
 * workspace. They also cover refusal of cells no 16-bit register can hold, tables kept in each
 * SQLite text encoding, use from a foreign thread, and a path that cannot be opened.
 */
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <thread>

#include "para_cfg_table.h"
#include "para_workspace.h"
#include "test_app.h"

using torvel::ParaCfgRow;
using torvel::ParaCfgTable;

namespace {

// Builds a record from raw words. The braced list puts max, min, default and the two attribute
// words first, in argument order. The code and unit texts go into their slots, and the value word
// is set last. Set_Config takes the whole block, and Set_Idx gives the group and number that each
// stored row is keyed on.
CParaInfo para(int g, int no, std::uint16_t max, std::uint16_t min, std::uint16_t def, std::uint16_t a708,
               std::uint16_t a709, const char* code, const char* unit, std::uint16_t value = 0)
{
    ConfBlock c{max, min, def, a708, a709};
    Put_Conf_Text(c, kConfCode, QString::fromLatin1(code));
    Put_Conf_Text(c, kConfUnit, QString::fromLatin1(unit));
    // The value is written here only to show that the table drops it: withoutValue expects a zero
    // value word after a round trip.
    c[kConfVal] = value;
    CParaInfo p;
    p.Set_Config(c);
    p.Set_Idx(g, no);
    return p;
}

// What a stored record must read back as: the same block without its value word.
ConfBlock withoutValue(const CParaInfo& p)
{
    ConfBlock c = p.Conf;
    c[kConfVal] = 0;
    return c;
}

// Members are destroyed in reverse order, so the table goes before the QTemporaryDir that deletes
// the folder and its database file.
struct TableTest : ::testing::Test {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<ParaCfgTable> table;

    void SetUp() override
    {
        // Called before any Qt SQL use, since the SQLite driver is loaded through the application
        // object.
        needCoreApp();
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("DB_MAIN_B.sqlite");
        table = std::make_unique<ParaCfgTable>(path);
        // A failed open streams lastError, so the SQLite reason shows in the failure message.
        ASSERT_TRUE(table->open()) << table->lastError().toStdString();
    }

    // Reads a column of a stored row with a connection of the test's own.
    QVariant column(const char* name, int version, int g, int no)
    {
        QVariant out;
        {
            // The connection name "peek" keeps this reader apart from the table's own connection.
            // The inner block destroys db and q before removeDatabase, because Qt warns of and
            // keeps a connection that is still in use when it is removed.
            auto db = QSqlDatabase::addDatabase("QSQLITE", "peek");
            db.setDatabaseName(path);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            // A column name cannot be a bound parameter, so it is spliced in with arg, while the
            // key values are bound. Only literal column names from this file reach it.
            q.prepare(QString("SELECT %1 FROM Para_Cfg WHERE VERSION=? AND PARA_GP=? AND PARA_NO=?").arg(name));
            q.addBindValue(version);
            q.addBindValue(g);
            q.addBindValue(no);
            // With no matching row the QVariant stays invalid, so toInt gives 0 and toString gives
            // an empty text.
            if (q.exec() && q.next())
                out = q.value(0);
        }
        QSqlDatabase::removeDatabase("peek");
        return out;
    }
};

// Records given out of order; among them the texts that must survive unchanged.
std::vector<CParaInfo> sampleSet()
{
    // The limits include words that change meaning when read as signed 16-bit numbers. For
    // example, 0xE890 is 59536 unsigned but 59536 − 65536 = −6000 signed, and 0xFFFF reads as −1.
    // The texts include quotes, SQL comment markers, LIKE wildcards and a backslash.
    return {
        para(1, 2, 5000, 0, 3000, 0x001C, 0, "SPDLM", "rpm", 2500),
        para(0, 1, 0xFFFF, 0, 0x0102, 0x0020, 0x2000, "DRVTY", ""),
        para(1, 0, 10, 0, 0, 0x0018, 0, "", "", 7),
        para(0, 0, 0xFFFF, 0, 1012, 0x0020, 0, "FWVER", ""),
        para(1, 1, 0x1770, 0xE890, 0xFFFF, 0x0016, 0, "a'b\"c", "x' --"),
        para(2, 0, 0x7FFF, 0x8000, 0x8000, 0x1002, 0xFFFF, "');--", "%_*?\\"),
    };
}

// The six records are stored in scrambled order, so the read-back order can only come from the
// table sorting by group and then number.
TEST_F(TableTest, StoredVersionReadsBackInGroupAndNumberOrder)
{
    const auto set = sampleSet();
    ASSERT_TRUE(table->storeVersion(1012, set)) << table->lastError().toStdString();
    const auto rows = table->readVersion(1012);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), set.size());
    // The six sample keys in ascending (group, number) order.
    const std::pair<int, int> order[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 0}};
    for (std::size_t k = 0; k < rows->size(); ++k) {
        const ParaCfgRow& r = (*rows)[k];
        EXPECT_EQ(r.version, 1012);
        EXPECT_EQ(std::make_pair(r.group, r.number), order[k]);
        // Each row is matched to its input record by key, because the rows come back in a
        // different order than they were given.
        const auto& original = *std::find_if(set.begin(), set.end(),
                                             [&](const CParaInfo& p) { return p.Para_Gp == r.group && p.Para_No == r.number; });
        EXPECT_EQ(r.conf, withoutValue(original)) << "P" << r.group << "-" << r.number;
    }
    // The raw words are stored as signed 16-bit numbers, the texts with their padding blanks.
    EXPECT_EQ(column("MAX_V", 1012, 0, 0).toInt(), -1);
    // P1-1's minimum was given as 0xE890, which reads back as −6000 once taken as signed 16 bits.
    EXPECT_EQ(column("MIN_V", 1012, 1, 1).toInt(), -6000);
    EXPECT_EQ(column("ATTR_709", 1012, 2, 0).toInt(), -1);
    // P1-2 was given the value 2500, yet the VAL column holds 0: the value word is not stored.
    EXPECT_EQ(column("VAL", 1012, 1, 2).toInt(), 0);
    // Codes are read back blank-padded to six characters and units to seven, as "SPDLM " and "rpm
    // " show.
    EXPECT_EQ(column("PADS", 1012, 1, 2).toString(), "SPDLM ");
    EXPECT_EQ(column("PAUN", 1012, 1, 2).toString(), "rpm    ");
    EXPECT_EQ(column("PADS", 1012, 1, 1).toString(), "a'b\"c ");
    EXPECT_EQ(column("PADS", 1012, 2, 0).toString(), "');-- ");
    // A record without a code reads back as one without a code.
    CParaInfo back;
    back.Set_Config((*rows)[2].conf);
    // The P1-0 row, third in key order, was stored with an empty code and now yields the single
    // blank that Get_Code gives for an all-NUL code.
    EXPECT_EQ(back.Get_Code(), " ");
}

// Only the start of each text comes out of SQLite, decoded here: a table kept in any of SQLite's
// encodings (another tool may make one in UTF-16) reads back as stored, and texts padded to far
// more than that start read as their codes.
TEST(TableEncodings, EachEncodingReadsItsTextsAndLongPaddingAsStored)
{
    needCoreApp();
    // Each encoding that SQLite can give a new database file is used in turn, with a fresh folder
    // and file per pass.
    for (const char* encoding : {"UTF-8", "UTF-16le", "UTF-16be"}) {
        SCOPED_TRACE(encoding);
        QTemporaryDir dir;
        const QString path = dir.filePath("DB_MAIN_B.sqlite");
        {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "other_tool");
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec(QString("PRAGMA encoding = '%1'").arg(encoding)));
            ASSERT_TRUE(q.exec("CREATE TABLE made_first (a)"));
        }
        QSqlDatabase::removeDatabase("other_tool");
        auto set = sampleSet();
        // An extra record whose code and unit begin with a byte above 0x7F, read as Latin-1, so a
        // non-ASCII character has to survive each encoding.
        set.push_back(para(3, 0, 100, 0, 5, 0x1C, 0, "\xB5SET", "\xB5s"));
        ParaCfgTable table(path);
        ASSERT_TRUE(table.open()) << table.lastError().toStdString();
        ASSERT_TRUE(table.storeVersion(1012, set)) << table.lastError().toStdString();
        {
            auto db = QSqlDatabase::addDatabase("QSQLITE", "other_tool");
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open());
            QSqlQuery q(db);
            ASSERT_TRUE(q.exec("PRAGMA encoding") && q.next());
            // The file keeps the encoding it was made with: storing through ParaCfgTable does not
            // convert it.
            EXPECT_EQ(q.value(0).toString(), encoding);
            q.finish();
            // Two codes padded far beyond the start that is read.
            ASSERT_TRUE(q.exec(QString("UPDATE Para_Cfg SET PADS = PADS || '%1', PAUN = PAUN || '%1' "
                                       "WHERE PARA_GP = 1 AND PARA_NO IN (0, 2)")
                                   .arg(QString(100000, u' '))));
        }
        QSqlDatabase::removeDatabase("other_tool");
        // Read through the table's own open connection after another connection changed two rows.
        // Equal blocks show that the 100000 trailing blanks are dropped when the texts are read.
        const auto rows = table.readVersion(1012);
        ASSERT_TRUE(rows) << table.lastError().toStdString();
        ASSERT_EQ(rows->size(), set.size());
        for (const ParaCfgRow& r : *rows) {
            const auto& original = *std::find_if(set.begin(), set.end(), [&](const CParaInfo& p) {
                return p.Para_Gp == r.group && p.Para_No == r.number;
            });
            EXPECT_EQ(r.conf, withoutValue(original)) << "P" << r.group << "-" << r.number;
        }
    }
}

// Version 1012 is stored twice, with version 1003 in between. The second store must leave exactly
// its own two rows and must not touch 1003.
TEST_F(TableTest, StoringAVersionAgainReplacesItsRowsOnly)
{
    ASSERT_TRUE(table->storeVersion(1012, sampleSet()));
    ASSERT_TRUE(table->storeVersion(1003, std::vector{para(0, 0, 0xFFFF, 0, 1003, 0x20, 0, "FWVER", "")}));
    const std::vector<CParaInfo> second = {para(0, 0, 0xFFFF, 0, 1012, 0x20, 0, "VER", ""),
                                           para(0, 1, 100, 0, 5, 0x1C, 0, "NEW", "ms")};
    ASSERT_TRUE(table->storeVersion(1012, second));
    const auto rows = table->readVersion(1012);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    // Row 1 is P0-1 ("NEW"), because rows come back sorted by key.
    EXPECT_EQ((*rows)[1].conf, withoutValue(second[1]));
    EXPECT_EQ(table->readVersion(1003)->size(), 1u);
    // Versions are listed once each, in ascending order.
    EXPECT_EQ(*table->listVersions(), (std::vector<int>{1003, 1012}));
}

TEST_F(TableTest, FailedStoreKeepsTheOldRows)
{
    const auto set = sampleSet();
    ASSERT_TRUE(table->storeVersion(1012, set));
    // Two records with the same group and number: the second insert fails half-way through.
    auto broken = set;
    // This duplicates the key of set[0] (P1-2) and comes last. The first six inserts of this store
    // therefore succeed before the seventh fails. The old rows can only survive if the delete and
    // all inserts are undone together.
    broken.push_back(para(1, 2, 1, 0, 0, 0, 0, "DUP", ""));
    EXPECT_FALSE(table->storeVersion(1012, broken));
    EXPECT_FALSE(table->lastError().isEmpty());
    // lastStatement keeps the statement that failed, here the insert.
    EXPECT_TRUE(table->lastStatement().startsWith("INSERT INTO Para_Cfg"));
    const auto rows = table->readVersion(1012);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), set.size());
    // set[0] is P1-2, which sorts fifth among the six keys, hence index 4.
    EXPECT_EQ((*rows)[4].conf, withoutValue(set[0]));
    // The table is still usable afterwards.
    EXPECT_TRUE(table->storeVersion(1012, set));
}

// Chk_Version_Exist both answers the question and leaves the rows it found in checkedRows.
TEST_F(TableTest, VersionCheckAndList)
{
    EXPECT_FALSE(table->Chk_Version_Exist(1012));
    // Nothing was found on the empty table, so checkedRows stays empty.
    EXPECT_TRUE(table->checkedRows().empty());
    EXPECT_EQ(*table->listVersions(), std::vector<int>{});
    ASSERT_TRUE(table->storeVersion(1022, sampleSet()));
    ASSERT_TRUE(table->storeVersion(5, sampleSet()));
    EXPECT_TRUE(table->Chk_Version_Exist(1022));
    // After a successful check, checkedRows holds every row of that version: six here.
    EXPECT_EQ(table->checkedRows().size(), sampleSet().size());
    EXPECT_FALSE(table->Chk_Version_Exist(1012));
    // Numeric order: 5 comes before 1022, while text order would have put "1022" first.
    EXPECT_EQ(*table->listVersions(), (std::vector<int>{5, 1022}));
}

// storeWorkspace writes the global workspace under nParaVer. It takes from each group of pParaInfo
// only as many records as nGroupCap gives.
TEST_F(TableTest, StoresTheWorkspaceRecordsInUse)
{
    Clear_Para_Workspace();
    // Two groups in all, none hidden (see CountsAreBoundedBeforeAllocation for the argument
    // order).
    ASSERT_TRUE(Set_Group_Counts(2, 2));
    ASSERT_TRUE(Alloc_Para_Group(0, 3));
    ASSERT_TRUE(Alloc_Para_Group(1, 2));
    for (int i = 0; i < 3; ++i)
        pParaInfo[0][i] = para(0, i * 2, 100, 0, 1, 0x1C, 0, "A", "");
    pParaInfo[1][0] = para(1, 4, 100, 0, 1, 0x1C, 0, "B", "");
    nGroupCap[0] = 2;  // the third record is room only
    nGroupCap[1] = 1;
    nParaVer = 1009;
    ASSERT_TRUE(table->storeWorkspace());
    const auto rows = table->readVersion(1009);
    // Three rows: P0-0 and P0-2 from group 0, then P1-4. The third group-0 slot (P0-4) lies beyond
    // nGroupCap[0] = 2 and is not stored.
    ASSERT_EQ(rows->size(), 3u);
    // Group 0's numbers were i * 2, so its second stored row is P0-2.
    EXPECT_EQ((*rows)[1].number, 2);
    EXPECT_EQ((*rows)[2].group, 1);
    EXPECT_EQ((*rows)[2].number, 4);
    // The workspace is global, so it is cleared to keep later tests from seeing these records.
    Clear_Para_Workspace();
}

// A table built here without constraints accepts rows that ParaCfgTable must refuse when it reads
// them.
TEST_F(TableTest, RowsNoRegisterCanAddressAreRefused)
{
    // A table made by another tool, without our checks.
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "other");
        db.setDatabaseName(dir.filePath("other.sqlite"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec("CREATE TABLE Para_Cfg (VERSION INTEGER, PARA_GP INTEGER, PARA_NO INTEGER, MAX_V INTEGER, "
                           "MIN_V INTEGER, DEF_V INTEGER, ATTR_708 INTEGER, ATTR_709 INTEGER, VAL INTEGER, "
                           "PADS TEXT, PAUN TEXT)"));
        ASSERT_TRUE(q.exec("INSERT INTO Para_Cfg VALUES (1012, 0, 0, 1, 0, 0, 0, 0, 0, 'A', 'B')"));
        // Group 20 lies beyond the workspace's groups, which end at 14.
        ASSERT_TRUE(q.exec("INSERT INTO Para_Cfg VALUES (1012, 20, 0, 1, 0, 0, 0, 0, 0, 'A', 'B')"));
        // Number 300 does not fit the low byte of a register address. In (g << 8) | no it would
        // spill into the group byte.
        ASSERT_TRUE(q.exec("INSERT INTO Para_Cfg VALUES (1003, 0, 300, 1, 0, 0, 0, 0, 0, 'A', 'B')"));
        // 70000 exceeds 65535, the largest 16-bit word.
        ASSERT_TRUE(q.exec("INSERT INTO Para_Cfg VALUES (1009, 0, 0, 70000, 0, 0, 0, 0, 0, 'ABCDEFG', 'B')"));
    }
    QSqlDatabase::removeDatabase("other");
    ParaCfgTable other(dir.filePath("other.sqlite"));
    ASSERT_TRUE(other.open());
    // One unaddressable row fails the whole version; no partial list is returned.
    EXPECT_FALSE(other.readVersion(1012));
    // The existence check reads the rows too, so it fails on the same kind of row.
    EXPECT_FALSE(other.Chk_Version_Exist(1003));
    // A value beyond 16 bits is refused, never cut to its low 16 bits.
    EXPECT_FALSE(other.readVersion(1009));
    // The error names the column and the cell text as stored.
    EXPECT_TRUE(other.lastError().contains("MAX_V '70000'")) << other.lastError().toStdString();
}

// A table with loose column types may hold texts, fractions, empty cells or numbers beyond any
// register: each fails the load and the failure names the row and the column.
TEST_F(TableTest, ValuesThatAreNotIntegersInRangeFailTheLoadNamingTheRow)
{
    // Each case describes one row holding a single bad cell. "named" is the column and cell text
    // that the error must contain.
    struct Case {
        int version;
        const char* values;  // the row after VERSION
        const char* named;
    };
    // 4294967297 is 2^32 + 1, so cutting it to 32 bits would give a plausible 1. 'zz' and '12' are
    // texts and 2.5 is a fraction. NULL shows as an empty cell text. −32769 is one below the
    // smallest signed 16-bit word.
    const Case cases[] = {
        {2001, "4294967297, 0, 1, 0, 0, 0, 0, 0, 'A', 'B'", "PARA_GP '4294967297'"},
        {2002, "'zz', 0, 1, 0, 0, 0, 0, 0, 'A', 'B'", "PARA_GP 'zz'"},
        {2003, "1, 2.5, 1, 0, 0, 0, 0, 0, 'A', 'B'", "PARA_NO '2.5'"},
        {2004, "1, 0, NULL, 0, 0, 0, 0, 0, 'A', 'B'", "MAX_V ''"},
        {2005, "1, 0, 1, 0, -32769, 0, 0, 0, 'A', 'B'", "DEF_V '-32769'"},
        {2006, "1, 0, 1, 0, 0, 0, '12', 0, 'A', 'B'", "ATTR_709 '12'"},
    };
    {
        auto db = QSqlDatabase::addDatabase("QSQLITE", "loose");
        db.setDatabaseName(dir.filePath("loose.sqlite"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Columns declared without types have no affinity, so each value keeps its own storage
        // class. That is why '12' stays text instead of becoming an integer.
        ASSERT_TRUE(q.exec("CREATE TABLE Para_Cfg (VERSION, PARA_GP, PARA_NO, MAX_V, MIN_V, DEF_V, ATTR_708, ATTR_709, "
                           "VAL, PADS, PAUN)"));
        // Each case's row sits between two good rows of its version.
        for (const Case& c : cases) {
            ASSERT_TRUE(q.exec(QString("INSERT INTO Para_Cfg VALUES (%1, 0, 0, 1, 0, 0, 0, 0, 0, 'A', 'B')").arg(c.version)));
            // The case text starts at PARA_GP, so 2001's huge number and 2002's 'zz' sit in the
            // group column.
            ASSERT_TRUE(q.exec(QString("INSERT INTO Para_Cfg VALUES (%1, %2)").arg(c.version).arg(c.values)))
                << c.values;
            ASSERT_TRUE(q.exec(QString("INSERT INTO Para_Cfg VALUES (%1, 2, 0, 1, 0, 0, 0, 0, 0, 'A', 'B')").arg(c.version)));
        }
        // 65535 and −32768 are the unsigned and signed forms of 16-bit words, and both must load.
        ASSERT_TRUE(q.exec("INSERT INTO Para_Cfg VALUES (2100, 1, 3, 65535, -32768, 7, 0, 0, 0, 'A', 'B')"));
        // A text version cell that only listVersions reads, since no readVersion call asks for it.
        ASSERT_TRUE(q.exec("INSERT INTO Para_Cfg VALUES ('v9', 1, 3, 1, 0, 0, 0, 0, 0, 'A', 'B')"));
    }
    QSqlDatabase::removeDatabase("loose");
    ParaCfgTable loose(dir.filePath("loose.sqlite"));
    ASSERT_TRUE(loose.open());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        EXPECT_FALSE(loose.readVersion(c.version));
        // The error carries the row's version, so the failing row can be found.
        EXPECT_TRUE(loose.lastError().contains(QString("VERSION=%1").arg(c.version))) << loose.lastError().toStdString();
        EXPECT_TRUE(loose.lastError().contains(c.named)) << loose.lastError().toStdString();
        EXPECT_FALSE(loose.Chk_Version_Exist(c.version));
    }
    // Words stored with or without their sign both read.
    const auto rows = loose.readVersion(2100);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1u);
    // 65535 is stored as the word 0xFFFF.
    EXPECT_EQ((*rows)[0].conf[kConfMax], 0xFFFF);
    // −32768 is stored as its two's-complement word 0x8000.
    EXPECT_EQ((*rows)[0].conf[kConfMin], 0x8000);
    EXPECT_EQ((*rows)[0].conf[kConfDef], 7);
    // The list of versions refuses a version that is no integer.
    EXPECT_FALSE(loose.listVersions());
}

// Qt allows a database connection to be used only from the thread that made it. Calls from another
// thread must therefore fail without touching the rows.
TEST_F(TableTest, AnotherThreadIsRefused)
{
    ASSERT_TRUE(table->storeVersion(1012, sampleSet()));
    bool stored = true;
    bool read = true;
    // join() runs before the flags are checked, so both results are written by then.
    std::thread([&] {
        stored = table->storeVersion(1012, std::vector<CParaInfo>{});
        read = table->readVersion(1012).has_value();
    }).join();
    EXPECT_FALSE(stored);
    EXPECT_FALSE(read);
    // The empty store from the other thread did not wipe version 1012.
    EXPECT_EQ(table->readVersion(1012)->size(), sampleSet().size());
}

TEST(ParaCfgTableOpen, MissingFolderFailsWithText)
{
    needCoreApp();
    // A folder that does not exist cannot hold the database file, so open fails and lastError
    // explains why.
    ParaCfgTable table("/nonexistent-folder/x/DB_MAIN_B.sqlite");
    EXPECT_FALSE(table.open());
    EXPECT_FALSE(table.lastError().isEmpty());
}

} // namespace
