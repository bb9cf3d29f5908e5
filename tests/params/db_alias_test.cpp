#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "db_alias.h"
#include "heap_peak.h"
#include "hostile_files.h"
#include "para_cfg_table.h"
#include "para_workspace.h"
#include "test_app.h"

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

namespace {

// A program folder whose database is a link to a file on another disk, as users keep it.
struct LinkedDatabase {
    QTemporaryDir program;
    QTemporaryDir otherDisk;
    QString link;    // the name the program is given
    QString target;  // the file itself, where SQLite keeps the journal

    // `throughFolder`: the folder is the link, the file's own name is not.
    explicit LinkedDatabase(bool throughFolder)
    {
        EXPECT_TRUE(program.isValid() && otherDisk.isValid());
        target = QFileInfo(otherDisk.path()).canonicalFilePath() + "/DB_MAIN_B.sqlite";
        {
            torvel::ParaCfgTable table(target);
            EXPECT_TRUE(table.open()) << table.lastError().toStdString();
            EXPECT_TRUE(table.storeVersion(1012, std::vector<CParaInfo>{para(0, 0)}));
        }
        if (throughFolder) {
            EXPECT_TRUE(QFile::link(otherDisk.path(), program.filePath("data")));
            link = program.filePath("data/DB_MAIN_B.sqlite");
        } else {
            link = program.filePath("DB_MAIN_B.sqlite");
            EXPECT_TRUE(QFile::link(target, link));
        }
    }

    static CParaInfo para(int g, int no)
    {
        CParaInfo p;
        p.Set_Config(ConfBlock{100, 0, 5, 0, 0});
        p.Set_Idx(g, no);
        return p;
    }
};

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

} // namespace

// The editor's table opened through a link (to the file, or to its folder): the journal checked is
// the one beside the file SQLite opens, so one naming another file deletes nothing and a FIFO it
// names holds nobody; without it the table opens where it lies and the link stays.
TEST(DatabaseFiles, ALinkedDatabaseIsCheckedWhereItsFileLies)
{
    needCoreApp();
    for (const bool throughFolder : {false, true}) {
        for (const bool namesFifo : {false, true}) {
            SCOPED_TRACE(throughFolder ? "linked folder" : "linked file");
            SCOPED_TRACE(namesFifo ? "naming a FIFO" : "naming a file");
            LinkedDatabase db(throughFolder);
            const QString victim = db.program.filePath("keep.txt");
            const QString fifo = db.program.filePath("fifo");
            ASSERT_TRUE(hostile::makeFifo(fifo));
            writeBytes(victim, "someone else's file\n");
            const QString named = namesFifo ? fifo : victim;
            writeBytes(db.target + "-journal", hostile::hotJournalNaming(QFile::encodeName(named)));
            {
                torvel::ParaCfgTable table(db.link);
                {
                    hostile::HangWatchdog dog("opening a linked database whose journal names " + named.toStdString());
                    EXPECT_FALSE(table.open());
                }
                EXPECT_EQ(table.lastError().toStdString(),
                          (QDir::toNativeSeparators(db.target) +
                           "-journal: the journal names another file to open; the database is left as it is")
                              .toStdString());
            }
            EXPECT_TRUE(QFileInfo::exists(victim)) << "a file outside the program was deleted";
            QFile::remove(db.target + "-journal");
            torvel::ParaCfgTable table(db.link);
            EXPECT_TRUE(table.open()) << table.lastError().toStdString();
            const auto rows = table.readVersion(1012);
            EXPECT_TRUE(rows && rows->size() == 1u) << table.lastError().toStdString();
            EXPECT_TRUE(QFileInfo(db.link).isSymLink() || QFileInfo(db.program.filePath("data")).isSymLink());
        }
    }
}

// SQLite opens no link in the place of a journal, a log or its index, and says only "unable to open
// database file": each is refused before, naming the file. One that is no regular file is refused
// as before.
TEST(DatabaseFiles, FilesBesideTheDatabaseThatAreLinksAreRefusedNamingTheFile)
{
    needCoreApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = QFileInfo(dir.path()).canonicalFilePath() + "/DB_MAIN_B.sqlite";
    {
        torvel::ParaCfgTable table(db);
        ASSERT_TRUE(table.open());
    }
    const QString elsewhere = dir.filePath("elsewhere");
    writeBytes(elsewhere, QByteArray(4096, 'x'));
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        const QString beside = db + suffix;
        ASSERT_TRUE(QFile::link(elsewhere, beside));
        torvel::ParaCfgTable table(db);
        EXPECT_FALSE(table.open());
        EXPECT_EQ(table.lastError().toStdString(),
                  (QDir::toNativeSeparators(beside) + ": the file is a symbolic link, which SQLite does not open").toStdString());
        ASSERT_TRUE(QFile::remove(beside));
        ASSERT_TRUE(hostile::linkToDevZero(beside));
        {
            hostile::HangWatchdog dog(std::string("opening beside a link to /dev/zero as ") + suffix);
            EXPECT_FALSE(table.open());
        }
        EXPECT_EQ(table.lastError().toStdString(),
                  (QDir::toNativeSeparators(beside) + ": the file is a symbolic link, which SQLite does not open").toStdString());
        ASSERT_TRUE(QFile::remove(beside));
    }
    EXPECT_EQ(QFile(elsewhere).size(), 4096);
}

// The check looks at the journal's last bytes only: opening the editor's table beside a journal four
// times larger holds no more memory, whether the journal ends in a record naming another file or
// not.
TEST(DatabaseFiles, TheJournalCheckHoldsNoMoreMemoryForALargerJournal)
{
    if (!heap_peak::available())
        GTEST_SKIP() << "heap counted only under the address sanitizer";
    needCoreApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath("DB_MAIN_B.sqlite");
    {
        // The first open loads the driver, which is not what is weighed.
        torvel::ParaCfgTable table(db);
        ASSERT_TRUE(table.open()) << table.lastError().toStdString();
    }
    const QString journal = db + "-journal";
    for (const bool namesAnother : {false, true}) {
        SCOPED_TRACE(namesAnother ? "naming another file" : "plain");
        std::int64_t peaks[2] = {};
        bool opened[2] = {};
        for (int k = 0; k < 2; ++k) {
            const qint64 size = qint64(k == 0 ? 16 : 64) << 20;
            ASSERT_TRUE(hostile::makeSparse(journal, size));
            if (namesAnother) {
                QFile j(journal);
                ASSERT_TRUE(j.open(QIODevice::ReadWrite));
                const QByteArray record = hostile::hotJournalNaming("/elsewhere/super").right(40);
                ASSERT_TRUE(j.seek(size - record.size()));
                ASSERT_EQ(j.write(record), record.size());
            }
            peaks[k] = heap_peak::of([&] {
                torvel::ParaCfgTable table(db);
                opened[k] = table.open();
            });
            QFile::remove(journal);
        }
        EXPECT_EQ(opened[0], !namesAnother);
        EXPECT_EQ(opened[1], !namesAnother);
        EXPECT_LE(peaks[1], peaks[0] + (64 << 10)) << "16 MB: " << peaks[0] << ", 64 MB: " << peaks[1];
    }
}
