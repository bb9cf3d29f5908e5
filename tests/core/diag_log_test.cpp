#include <QCoreApplication>
#include <QLocale>
#include <QThread>
#include <thread>

#include "core_fixture.h"
#include "ini_file.h"
#include "legacy_text.h"

using torvel::kMaxIniFileSize;

namespace {

struct DiagLogTest : ProgramFolderFixture {
    QDateTime now{QDate(2026, 12, 14), QTime(10, 15, 2)};
    QString today() const { return QLocale::system().toString(now.date(), QLocale::ShortFormat); }

    void SetUp() override
    {
        ProgramFolderFixture::SetUp();
        SetLogTimeSource([this] { return now; });
        ASSERT_TRUE(Init_INI_File());
    }
    torvel::IniFile reread() const { return torvel::IniFile(path("LOG.ini")); }
};


} // namespace

TEST_F(DiagLogTest, LinesOfOneSecondAllSurviveAndBreaksAreEscaped)
{
    Add2Inf("first");
    Add2Inf("second\r\n[Injected]\nthird");
    Add2Inf("fourth");
    now = now.addSecs(1);
    Add2Inf("next second");

    torvel::IniFile log = reread();
    EXPECT_EQ(log.keyNames(today()), (QStringList{"10:15:02", "10:15:02#2", "10:15:02#3", "10:15:03"}));
    EXPECT_EQ(log.readString(today(), "10:15:02", {}), "first");
    EXPECT_EQ(log.readString(today(), "10:15:02#2", {}), "second\\n[Injected]\\nthird");
    EXPECT_FALSE(log.sectionExists("Injected"));
    EXPECT_EQ(log.readString(today(), "10:15:03", {}), "next second");

    // A new run continues the day's section without replacing its lines.
    Free_INI_File();
    ASSERT_TRUE(Init_INI_File());
    Add2Inf("after restart");
    EXPECT_EQ(reread().readString(today(), "10:15:03#2", {}), "after restart");
}

// A log saved as "Unicode" by a Windows editor goes on in UTF-16, its comments and lines untouched.
TEST_F(DiagLogTest, AUtf16LogGoesOnInUtf16)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        Free_INI_File();
        const QString old = QStringLiteral("; 記錄 of the older program\r\n[13.12.2026]\r\n09:00:00=昨天\r\n");
        put("LOG.ini", legacy::utf16(old, big));
        ASSERT_TRUE(Init_INI_File());
        Add2Inf(QStringLiteral("通信异常"));
        EXPECT_EQ(get("LOG.ini"), legacy::utf16(old + "\r\n[" + today() + "]\r\n10:15:02=通信异常\r\n", big));
        EXPECT_EQ(reread().readString(today(), "10:15:02", {}), QStringLiteral("通信异常"));
    }
}

// A log grows for years and is never trimmed: once it is too large to be read, every old byte
// stays and the new lines go on at its end, as the log writes them.
TEST_F(DiagLogTest, ALogTooLargeToReadKeepsEveryByteAndGainsTheLines)
{
    Free_INI_File();
    const QByteArray start = "[13.12.2026]\r\n09:00:00=a line of yesterday\r\n";
    put("LOG.ini", start);
    const qint64 size = kMaxIniFileSize + 1024;
    ASSERT_TRUE(QFile::resize(path("LOG.ini"), size));  // sparse: the rest reads as zeros
    ASSERT_TRUE(Init_INI_File());
    Add2Inf("first");
    Add2Inf("second");
    const QByteArray disk = get("LOG.ini");
    ASSERT_GE(disk.size(), size);
    EXPECT_TRUE(disk.startsWith(start));
    EXPECT_EQ(disk.mid(start.size(), size - start.size()).count('\0'), size - start.size());
    EXPECT_EQ(disk.mid(size), "\r\n\r\n[" + today().toUtf8() + "]\r\n10:15:02=first\r\n10:15:02#2=second\r\n");
}

// Each line of a burst within one second costs about the same, however long the burst and the
// log: no line rewrites the file or counts through the lines before it.
TEST_F(DiagLogTest, EachLineOfABurstCostsTheSame)
{
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no count of the bytes this process writes";
    io.close();
    auto bytesWritten = [] {
        QFile f("/proc/self/io");
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("wchar:"))
                return line.mid(6).trimmed().toLongLong();
        return -1LL;
    };
    auto cost = [&](int lines) {
        Free_INI_File();
        QFile::remove(path("LOG.ini"));
        EXPECT_TRUE(Init_INI_File());
        const qint64 bytes = bytesWritten();
        const quint64 steps = LogIni.load()->indexSteps();
        for (int i = 0; i < lines; ++i)
            Add2Inf(QString("line %1").arg(i));
        EXPECT_EQ(reread().keyNames(today()).size(), lines);
        return std::pair(bytesWritten() - bytes, LogIni.load()->indexSteps() - steps);
    };
    const auto [bytes, steps] = cost(100);
    const auto [bytes4, steps4] = cost(400);
    EXPECT_LE(bytes4, 8 * bytes) << "bytes written";
    EXPECT_LE(steps4, 8 * steps) << "look-up steps";
}

TEST_F(DiagLogTest, UnwritableLogNeverThrowsAndKeepsTheLine)
{
    // LOG.ini's place is taken by a directory: every flush fails.
    ASSERT_TRUE(QDir(dir.path()).mkdir("LOG.ini"));
    SwapLogIni(new torvel::IniFile(path("elsewhere/LOG.ini"), torvel::IniFile::Saving::Append));
    EXPECT_NO_THROW(Add2Inf("kept in memory"));
    EXPECT_EQ(LogIni.load()->readString(today(), "10:15:02", {}), "kept in memory");
    std::thread worker([] { Add2Inf("from a worker"); });
    worker.join();
    EXPECT_EQ(LogIni.load()->readString(today(), "10:15:02#2", {}), "from a worker");
}

TEST_F(DiagLogTest, ManyThreadsLoseNoLine)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                Add2Inf(QString("thread %1 line %2").arg(t).arg(i));
        });
    for (auto& t : threads)
        t.join();
    torvel::IniFile log = reread();
    QStringList keys = log.keyNames(today());
    ASSERT_EQ(keys.size(), 100);
    // Each thread's lines stay in their order.
    std::vector<int> next(4, 0);
    for (const QString& key : keys) {
        QStringList words = log.readString(today(), key, {}).split(' ');
        int t = words[1].toInt();
        EXPECT_EQ(words[3].toInt(), next[t]++);
    }
}

TEST_F(DiagLogTest, MemoTakesLinesOnItsOwnThreadOnly)
{
    QObject memo;
    QStringList lines;
    std::vector<bool> onGuiThread;
    SetLogMemo(&memo, [&](const QString& line) {
        lines << line;
        onGuiThread.push_back(QThread::currentThread() == memo.thread());
    });
    Add2Inf("gui line");
    std::thread worker([] {
        Add2Inf("worker 1");
        Add2Inf("worker 2");
    });
    worker.join();
    EXPECT_EQ(lines, QStringList{"gui line"});  // the worker's lines wait for the GUI thread
    QCoreApplication::processEvents();
    EXPECT_EQ(lines, (QStringList{"gui line", "worker 1", "worker 2"}));
    EXPECT_EQ(onGuiThread, std::vector<bool>(3, true));
    EXPECT_FALSE(QFile::exists(path("LOG.ini")));

    // Once the pages are hidden the file takes the lines again.
    ClearLogMemo();
    Add2Inf("to the file");
    EXPECT_EQ(reread().readString(today(), "10:15:02", {}), "to the file");
    EXPECT_EQ(lines.size(), 3);
}

TEST_F(DiagLogTest, DestroyedMemoHandsBackToTheFile)
{
    auto* memo = new QObject;
    int shown = 0;
    SetLogMemo(memo, [&](const QString&) { ++shown; });
    delete memo;
    Add2Inf("after the memo closed");
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(reread().readString(today(), "10:15:02", {}), "after the memo closed");
}
