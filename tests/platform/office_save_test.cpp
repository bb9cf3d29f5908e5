#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

#include "atomic_save.h"
#include "office_reader.h"
#include "xlsx_writer.h"

using namespace office;

namespace {

QByteArray contentOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lowers the largest file this process may write for the life of the object, as a full disk
// would stop a write part of the way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Points the temporary folder at a plain file, where nothing can be created, for the life of the
// object.
class NoTemporaryFolder {
public:
    explicit NoTemporaryFolder(const QString& plainFile)
        : old_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(plainFile));
    }
    ~NoTemporaryFolder()
    {
        if (had_)
            qputenv("TMPDIR", old_);
        else
            qunsetenv("TMPDIR");
    }

private:
    QByteArray old_;
    bool had_;
};

TEST(AtomicSaveTest, ShortWriteGivesTheSystemsReasonAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.docx");
    ASSERT_TRUE(saveFileAtomically(path, "old content", nullptr));

    QString error;
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(saveFileAtomically(path, QByteArray(64 * 1024, 'x'), &error));
    }
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(contentOf(path), QByteArray("old content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.docx"});
}

// The workbook is built without the temporary folder: nothing of it is left there when the
// program is killed while saving, and the target's folder holds only the target afterwards.
TEST(XlsxSaveTest, WorkbookNeedsNoTemporaryFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.xlsx");
    XlsxWriter book;
    const int s = book.addSheet(QStringLiteral("P0-XX"));
    book.setText(s, 2, 1, QStringLiteral("P0 - 00"));
    book.setNumber(s, 2, 3, 1.012);

    QTemporaryDir notAFolder;
    const QString plain = notAFolder.filePath("plain");
    ASSERT_TRUE(saveFileAtomically(plain, "not a folder", nullptr));
    QString error;
    {
        NoTemporaryFolder noTemp(plain);
        ASSERT_TRUE(book.save(path, &error)) << error.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"book.xlsx"});
    const auto read = readXlsx(path);
    ASSERT_TRUE(read) << read.error.toStdString();
    EXPECT_EQ(read.content->sheets.at(0).cell(2, 1), QStringLiteral("P0 - 00"));
    EXPECT_EQ(read.content->sheets.at(0).cell(2, 3), QStringLiteral("1.012"));
}

TEST(XlsxSaveTest, FailedSaveKeepsTheOldFileAndTellsWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("book.xlsx");
    ASSERT_TRUE(saveFileAtomically(path, "old content", nullptr));
    XlsxWriter book;
    book.addSheet(QStringLiteral("bad:name"));
    QString error;
    EXPECT_FALSE(book.save(path, &error));
    EXPECT_TRUE(error.contains(QLatin1String("bad:name"))) << error.toStdString();
    EXPECT_EQ(contentOf(path), QByteArray("old content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"book.xlsx"});
}

} // namespace
