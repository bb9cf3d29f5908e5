// The one reader every program file goes through: regular files only, never a wait, never more
// than the caller's limit.
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>

#include "hostile_files.h"
#include "regular_file.h"

// Each rejected path must give its own errno and no bytes from the whole read with a limit of
// 1000, and the start read must give the same error, size aside.
TEST(RegularFile, OnlyRegularFilesWithinTheLimitAreRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath("fifo"), zero = dir.filePath("zero"), big = dir.filePath("big"),
                  ok = dir.filePath("ok");
    ASSERT_TRUE(hostile::makeFifo(fifo));
    ASSERT_TRUE(hostile::linkToDevZero(zero));
    // 1001 bytes is one over the limit of 1000 used below, so only this case fails with EFBIG.
    ASSERT_TRUE(hostile::makeSparse(big, 1001));
    {
        QFile f(ok);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("twelve bytes");
    }
    struct Case {
        QString path;
        int error;
    };
    for (const Case& c : {Case{fifo, EINVAL}, Case{zero, EINVAL}, Case{big, EFBIG}, Case{dir.path(), EISDIR},
                          Case{dir.filePath("none"), ENOENT}}) {
        SCOPED_TRACE(c.path.toStdString());
        hostile::HangWatchdog dog("readRegularFile");
        const torvel::FileBytes whole = torvel::readRegularFile(c.path, 1000);
        EXPECT_EQ(whole.error, c.error);
        EXPECT_TRUE(whole.bytes.isEmpty());
        // The start read takes only the first bytes, so a file too big for the whole read is no
        // error for it.
        if (c.error != EFBIG) {
            EXPECT_EQ(torvel::readRegularFileStart(c.path, 8).error, c.error);
        }
    }
    const torvel::FileBytes whole = torvel::readRegularFile(ok, 12);
    EXPECT_TRUE(whole);
    EXPECT_EQ(whole.bytes, "twelve bytes");
    // Twelve bytes read whole with a limit of 11 fail as too big, while the start read with 6
    // returns the first six.
    EXPECT_EQ(torvel::readRegularFile(ok, 11).error, EFBIG);
    EXPECT_EQ(torvel::readRegularFileStart(ok, 6).bytes, "twelve");
}
