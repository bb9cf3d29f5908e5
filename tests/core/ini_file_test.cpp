#include <QSet>
#include <QTemporaryDir>
#include <map>
#include <atomic>
#include <cerrno>
#include <thread>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>
#include <functional>
#include <cstring>
#include <cstdio>
#include <chrono>
#include <linux/capability.h>
#include <sys/syscall.h>

#include "core_fixture.h"
#include "heap_in_use.h"
#include "hostile_files.h"
#include "ini_file.h"
#include "legacy_text.h"

using torvel::IniFile;

namespace {

using torvel::kMaxIniFileSize;

struct IniFileTest : ::testing::Test {
    QTemporaryDir dir;
    QString file(const QByteArray& bytes, const QString& name = "t.ini")
    {
        QString p = dir.filePath(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return p;
    }
    static QByteArray onDisk(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(IniFileTest, ReadingRules)
{
    const QByteArray text =
        "orphan=before any section\r\n"
        "  [ Main_F ]  \r\n"
        "; a comment=not a key\r\n"
        "\r\n"
        "  lbBaud.Cap.0  =  Baud rate  \r\n"
        "Empty=\r\n"
        "no equals sign here\r\n"
        "dup=first\r\n"
        "DUP=second\r\n"
        "url=a=b\r\n"
        "[main_f]\r\n"
        "later=merged into the first section\r\n";
    IniFile ini(file(text));
    EXPECT_FALSE(ini.loadFailed());

    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"Main_F", "lbBaud.Cap.0", "Baud rate"},  // trimmed name and value
        {"MAIN_F", "LBBAUD.CAP.0", "Baud rate"},  // case of section and key does not matter
        {"Main_F", "Empty", ""},                  // present but empty: the empty text
        {"Main_F", "dup", "first"},               // first of two equal keys wins
        {"Main_F", "url", "a=b"},                 // value after the first "="
        {"Main_F", "later", "merged into the first section"},
        {"Main_F", "; a comment", "<def>"},
        {"Main_F", "no equals sign here", "<def>"},
        {"Main_F", "orphan", "<def>"},
        {"Other", "x", "<def>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, "<def>"), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    EXPECT_EQ(ini.keyNames("main_f"), (QStringList{"lbBaud.Cap.0", "Empty", "dup", "url", "later"}));
}

TEST_F(IniFileTest, LineEndingsAndByteOrderMark)
{
    for (QByteArray text : {QByteArray("[S]\r\na=1\r\nb=2\r\n"), QByteArray("[S]\na=1\nb=2"),
                            QByteArray("[S]\ra=1\rb=2\r"), QByteArray("\xEF\xBB\xBF[S]\na=1\nb=2\n")}) {
        IniFile ini(file(text));
        EXPECT_EQ(ini.readInteger("S", "a", -1), 1) << text.toStdString();
        EXPECT_EQ(ini.readInteger("S", "b", -1), 2) << text.toStdString();
    }
}

TEST_F(IniFileTest, IntegerLookups)
{
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        {"12", 12},          {"-7", -7},         {"+5", 5},           {"0x2", 2},
        {"0X1f", 31},        {"$FF", 255},       {"$ffffffff", -1},   {"0x", -99},
        {"$", -99},          {"", -99},          {"abc", -99},        {"12a", -99},
        {"0x-1", -99},       {"2147483648", -99}, {"-2147483648", INT32_MIN}, {"1 2", -99},
    };
    for (const auto& c : cases) {
        IniFile ini(file(QByteArray("[S]\nk=") + c.text + "\n"));
        EXPECT_EQ(ini.readInteger("S", "k", -99), c.expected) << "'" << c.text << "'";
    }
    IniFile ini(file("[S]\n"));
    EXPECT_EQ(ini.readInteger("S", "absent", 42), 42);
}

TEST_F(IniFileTest, WritesInPlaceAppendAndFlushForm)
{
    QString p = file("; comment is kept\r\nkept=outside\r\n[A]\r\nx=1\r\nfree text\r\ny=2\r\n[B]\r\nz=3\r\n");
    IniFile ini(p);
    ini.writeInteger("a", "X", 10);      // in place, keeps the stored spelling of the key
    ini.writeString("B", "new", "v");   // appended at the end of its section
    ini.writeString("C", "k", "");      // a new section at the end
    EXPECT_EQ(ini.readInteger("A", "x", 0), 10);
    ASSERT_TRUE(ini.flush());
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("; comment is kept\r\nkept=outside\r\n[A]\r\nx=10\r\nfree text\r\ny=2\r\n"
                                      "[B]\r\nz=3\r\nnew=v\r\n\r\n"
                                      "[C]\r\nk=\r\n\r\n"));
}

// Writes into a section that has others after it, with a section repeated later in the file:
// every look-up and the written form still find each line in its own section.
TEST_F(IniFileTest, WritesBetweenSectionsKeepEveryLookupInPlace)
{
    IniFile ini(file("[A]\nx=1\n[B]\ny=2\n[a]\nz=3\nX=shadowed\n[C]\n[D]\nw=4\n"));
    ini.writeString("A", "new", "n");
    ini.writeString("C", "c", "5");
    ini.writeString("B", "y", "20");
    ini.writeString("e", "k", "6");
    ini.writeString("A", "newer", "m");
    const std::pair<const char*, const char*> expected[] = {
        {"A/x", "1"}, {"A/z", "3"}, {"A/new", "n"}, {"A/newer", "m"}, {"B/y", "20"},
        {"C/c", "5"}, {"D/w", "4"}, {"E/k", "6"}, {"B/x", "<def>"}, {"D/c", "<def>"},
    };
    for (const auto& [key, value] : expected) {
        const QStringList parts = QString::fromLatin1(key).split(u'/');
        EXPECT_EQ(ini.readString(parts[0], parts[1], "<def>"), QString::fromLatin1(value)) << key;
    }
    EXPECT_EQ(ini.keyNames("a"), (QStringList{"x", "z", "new", "newer"}));
    // New keys go to the last place the section stands; the file's own line breaks are kept.
    EXPECT_EQ(ini.serialize(), QByteArray("[A]\nx=1\n[B]\ny=20\n[a]\nz=3\nX=shadowed\nnew=n\nnewer=m\n"
                                          "[C]\nc=5\n[D]\nw=4\n\n[e]\nk=6\n\n"));
}

// A rewrite changes only what was written: every other line stays byte for byte where it stands,
// whatever its shape, and the same file written again without a change comes out the same.
TEST_F(IniFileTest, ARewriteKeepsEveryLineItDidNotWrite)
{
    struct Write {
        const char *section, *key, *value;
    };
    struct Case {
        const char* name;
        QByteArray before;
        std::vector<Write> writes;
        QByteArray after;
    } cases[] = {
        {"a comment inside a section", "[Global]\r\n; keep me\r\nLangSW=1\r\n", {{"Global", "LangSW", "2"}},
         "[Global]\r\n; keep me\r\nLangSW=2\r\n"},
        {"lines before the first section", "; settings\r\n\r\nstray=1\r\nno key\r\n[Global]\r\nLangSW=1\r\n",
         {{"Global", "LangSW", "0"}}, "; settings\r\n\r\nstray=1\r\nno key\r\n[Global]\r\nLangSW=0\r\n"},
        {"blanks around the name and the value", "[S]\r\n  Key \t=  old  \r\n", {{"s", "key", "new"}},
         "[S]\r\n  Key \t=  new  \r\n"},
        {"an empty value", "[S]\r\nk=\r\nl=  \r\n", {{"S", "k", "1"}, {"S", "l", "2"}}, "[S]\r\nk=1\r\nl=2  \r\n"},
        {"a key repeated after the first", "[S]\r\nk=first\r\nK=second\r\n", {{"S", "k", "new"}},
         "[S]\r\nk=new\r\nK=second\r\n"},
        {"a new key before the comment that opens the next section",
         "[A]\r\nx=1\r\n\r\n; about B\r\n[B]\r\ny=1\r\n", {{"A", "z", "2"}},
         "[A]\r\nx=1\r\nz=2\r\n\r\n; about B\r\n[B]\r\ny=1\r\n"},
        {"a new key after a line without a key", "[A]\r\nx=1\r\nfree text\r\n", {{"A", "z", "2"}},
         "[A]\r\nx=1\r\nfree text\r\nz=2\r\n"},
        {"a new key in a section of comments only", "[A]\r\n; none yet\r\n[B]\r\n", {{"A", "x", "1"}},
         "[A]\r\nx=1\r\n; none yet\r\n[B]\r\n"},
        {"a new key in the last place a repeated section stands", "[A]\r\nx=1\r\n[B]\r\n[a]\r\nz=1\r\n; end\r\n",
         {{"A", "new", "1"}}, "[A]\r\nx=1\r\n[B]\r\n[a]\r\nz=1\r\nnew=1\r\n; end\r\n"},
        {"line feeds only", "; c\n[S]\nk=1\n\n[T]\nt=1\n", {{"S", "n", "2"}, {"U", "u", "3"}},
         "; c\n[S]\nk=1\nn=2\n\n[T]\nt=1\n\n[U]\nu=3\n\n"},
        {"carriage returns only", "[S]\rk=1\r", {{"S", "n", "2"}}, "[S]\rk=1\rn=2\r"},
        {"mixed line breaks", "[S]\nk=1\r\n; c\r[T]\n", {{"S", "k", "2"}, {"T", "t", "3"}},
         "[S]\nk=2\r\n; c\r[T]\nt=3\n"},
        {"a last line without a break", "[S]\r\nk=1", {{"S", "n", "2"}}, "[S]\r\nk=1\r\nn=2\r\n"},
        {"a last header without a break", "; c\r\n[S]", {{"S", "n", "2"}, {"T", "t", "3"}},
         "; c\r\n[S]\r\nn=2\r\n\r\n[T]\r\nt=3\r\n\r\n"},
        {"blanks and tabs on other lines", "\t; tab  \r\n   \r\n[S]\r\n\t\r\n k = 1 \r\n", {{"S", "k", "2"}},
         "\t; tab  \r\n   \r\n[S]\r\n\t\r\n k = 2 \r\n"},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF; c\r\n[S]\r\nk=1\r\n", {{"S", "k", "2"}},
         "\xEF\xBB\xBF; c\r\n[S]\r\nk=2\r\n"},
        {"a new file", "", {{"S", "k", "v"}, {"T", "t", ""}}, "[S]\r\nk=v\r\n\r\n[T]\r\nt=\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = file(c.before);
        {
            IniFile ini(p);
            EXPECT_EQ(ini.serialize(), c.before);  // nothing written: nothing changed
            for (const Write& w : c.writes)
                ini.writeString(w.section, w.key, w.value);
            ASSERT_TRUE(ini.flush());
        }
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.after);
        const IniFile again(p);
        for (const Write& w : c.writes)
            EXPECT_EQ(again.readString(w.section, w.key, "<absent>"), w.value) << w.key;
        EXPECT_EQ(again.serialize(), c.after);
    }
}

// A file saved as "Unicode" (UTF-16 with a byte order mark, either order) reads as its text, and a
// write keeps its form, its mark and every line it did not write, comments above and inside sections
// included.
TEST_F(IniFileTest, Utf16FilesAreReadAndWrittenBackInTheirForm)
{
    const QString before = QStringLiteral("; 設定 of the older program\r\n\r\n[Global]\r\n; keep me\r\nLangSW=1\r\n\r\n"
                                          "[Texts]\r\n1.1=伺服參數\r\n2.2=参数 \U0001F527\r\n");
    const QString after = QStringLiteral("; 設定 of the older program\r\n\r\n[Global]\r\n; keep me\r\nLangSW=2\r\n"
                                         "Added=新增\r\n\r\n[Texts]\r\n1.1=伺服參數\r\n2.2=参数 \U0001F527\r\n"
                                         "\r\n[New]\r\nk=v\r\n\r\n");
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const QString p = file(legacy::utf16(before, big));
        {
            IniFile ini(p);
            EXPECT_FALSE(ini.loadFailed());
            EXPECT_EQ(ini.readInteger("Global", "LangSW", -1), 1);
            EXPECT_EQ(ini.readString("texts", "1.1", {}), QStringLiteral("伺服參數"));
            EXPECT_EQ(ini.readString("Texts", "2.2", {}), QStringLiteral("参数 \U0001F527"));
            EXPECT_EQ(ini.keyNames("Texts"), (QStringList{"1.1", "2.2"}));
            EXPECT_EQ(ini.serialize(), legacy::utf16(before, big));
            ini.writeInteger("Global", "LangSW", 2);
            ini.writeString("Global", "Added", QStringLiteral("新增"));
            ini.writeString("New", "k", "v");
            QString error;
            ASSERT_TRUE(ini.flush(&error)) << error.toStdString();
        }
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), legacy::utf16(after, big));
        const IniFile again(p);
        EXPECT_EQ(again.readInteger("Global", "LangSW", -1), 2);
        EXPECT_EQ(again.readString("Global", "Added", {}), QStringLiteral("新增"));
        EXPECT_EQ(again.readString("Texts", "1.1", {}), QStringLiteral("伺服參數"));
    }
}

// A file that is not text would not come back as it was: it reads as far as it goes, and a write
// is refused with the reason, the file left as it is. UTF-16 needs its mark: without it the NULs of
// its ASCII characters tell it is no 8-bit text.
TEST_F(IniFileTest, AFileThatIsNotTextIsNeverWrittenOver)
{
    const QString text = QStringLiteral("[Global]\r\n; keep me\r\nLangSW=1\r\n");
    const QByteArray le = legacy::utf16(text, false);
    struct Case {
        const char* name;
        QByteArray bytes;
        int langSW;  // as it reads
        const char* reason;
    } cases[] = {
        {"UTF-16 of an odd length", le + "\x20", 1, "an odd number of bytes (65)"},
        {"UTF-16 with a lone surrogate", le + legacy::utf16(QString(QChar(0xD800)) + "\r\n", false, false), 1,
         "character 32 is half of a UTF-16 pair"},
        {"UTF-16 with a NUL", legacy::utf16(text + QChar(0) + "\r\n", true), 1, "character 32 is a NUL"},
        {"UTF-16 without its mark", legacy::utf16(text, false, false), -1, "byte 2 is a NUL"},
        {"8-bit with a NUL", QByteArray("[Global]\r\nLangSW=1\r\nx=\0y\r\n", 26), 1, "byte 23 is a NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = file(c.bytes);
        IniFile ini(p);
        EXPECT_FALSE(ini.loadFailed());
        EXPECT_EQ(ini.readInteger("Global", "LangSW", -1), c.langSW);
        ini.writeInteger("Global", "LangSW", 2);
        QString reason;
        EXPECT_FALSE(ini.flush(&reason));
        EXPECT_TRUE(reason.startsWith("it cannot be read as text (")) << reason.toStdString();
        EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
        EXPECT_TRUE(reason.endsWith("so it is not written over")) << reason.toStdString();
        EXPECT_EQ(ini.readInteger("Global", "LangSW", -1), 2);  // kept in memory
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), c.bytes);
    }
}

// The reader's bounds hold for UTF-16 as for any file: a FIFO is not waited on, a file one byte
// over the limit is refused unread, and one at the limit (three bytes of UTF-8 for each two of
// UTF-16) costs a bounded multiple of its size. A write whose UTF-16 would pass the limit is refused.
TEST_F(IniFileTest, HostileUtf16FilesAreBounded)
{
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_TRUE(hostile::makeFifo(fifo));
    {
        hostile::HangWatchdog watchdog("UTF-16 reader on a FIFO");
        IniFile ini(fifo);
        EXPECT_EQ(ini.loadErrno(), EINVAL);
    }
    const QString line = QStringLiteral("[S]\r\nk=") + QString(3, QChar(0x4E2D)) + "\r\n";
    QByteArray huge = legacy::utf16(line, false);
    const QByteArray filler = legacy::utf16(QStringLiteral("中"), false, false);
    huge.reserve(kMaxIniFileSize + 2);
    while (huge.size() + filler.size() <= kMaxIniFileSize)
        huge += filler;
    ASSERT_EQ(huge.size(), kMaxIniFileSize);
    const QString atLimit = file(huge, "limit.ini");
    {
        const std::size_t heapBefore = heapInUse();
        IniFile ini(atLimit);
        EXPECT_FALSE(ini.loadFailed());
        EXPECT_EQ(ini.readString("S", "k", {}).left(3), QString(3, QChar(0x4E2D)));
        EXPECT_LT(heapInUse() - heapBefore, std::size_t(4 * kMaxIniFileSize));
        ini.writeString("S", "more", "x");
        QString reason;
        EXPECT_FALSE(ini.flush(&reason));
        EXPECT_TRUE(reason.contains("can be read back")) << reason.toStdString();
    }
    const QString over = file(huge + QByteArray("\x20\x00", 2), "over.ini");
    IniFile ini(over);
    EXPECT_EQ(ini.loadErrno(), EFBIG);
}

TEST_F(IniFileTest, MissingFileIsEmptyAndCreatedByFlush)
{
    QString p = dir.filePath("sub.ini");
    IniFile ini(p);
    EXPECT_FALSE(ini.loadFailed());
    EXPECT_FALSE(ini.sectionExists("S"));
    EXPECT_FALSE(QFile::exists(p));
    ini.writeString("S", "k", "v");
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(IniFile(p).readString("S", "k", {}), "v");
}

TEST_F(IniFileTest, UnreadableFileIsReported)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("adir.ini"));
    IniFile ini(dir.filePath("adir.ini"));
    EXPECT_TRUE(ini.loadFailed());
    EXPECT_EQ(ini.loadErrno(), EISDIR);
}

// Only regular files are read: a FIFO would block the open, a device would read without end.
TEST_F(IniFileTest, OnlyRegularFilesOfBoundedSizeAreRead)
{
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zeros = dir.filePath("zero.ini");
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(zeros).constData()), 0);
    const QString huge = file("[S]\nk=v\n", "huge.ini");
    ASSERT_TRUE(QFile::resize(huge, (16 << 20) + 1));  // sparse: no disk space taken

    struct Case {
        QString path;
        int error;
    } cases[] = {{fifo, EINVAL}, {zeros, EINVAL}, {"/dev/null", EINVAL}, {huge, EFBIG}};
    for (const auto& c : cases) {
        IniFile ini(c.path);
        EXPECT_TRUE(ini.loadFailed()) << c.path.toStdString();
        EXPECT_EQ(ini.loadErrno(), c.error) << c.path.toStdString();
        EXPECT_FALSE(ini.sectionExists("S"));
    }
    // A file just within the limit still reads.
    ASSERT_TRUE(QFile::resize(huge, 16 << 20));
    IniFile within(huge);
    EXPECT_FALSE(within.loadFailed());
    EXPECT_EQ(within.readString("S", "k", {}), "v");
}

TEST_F(IniFileTest, FailedFlushKeepsTheOldFileWhole)
{
    QString p = file("[S]\r\nk=old\r\n");
    IniFile ini(p);
    ini.writeString("S", "k", "new");
    // A directory where the temporary file should go makes the save fail midway.
    QString parent = dir.filePath("gone");
    IniFile orphan(parent + "/x.ini");
    orphan.writeString("S", "k", "v");
    QString reason;
    EXPECT_FALSE(orphan.flush(&reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(orphan.readString("S", "k", {}), "v");  // memory keeps the value

    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(IniFile(p).readString("S", "k", {}), "new");
}

// The alarm import's writes into a file that already holds the same alarms in another language,
// and as many new alarms again, each write after a look-up: the index keeps up with every key, so
// four times the keys cost about four times the work (re-sorting at each new key cost sixteen).
TEST_F(IniFileTest, AddingKeysCostsTheSameForEachKey)
{
    const char* keys[] = {"Name", "Content", "ReasonA", "CheckA", "HandleA"};
    auto cost = [&](int alarms) {
        QByteArray text;
        for (int a = 0; a < alarms; ++a) {
            text += "[ALE" + QByteArray::number(a) + "]\r\n";
            for (const char* key : keys)
                text += QByteArray(key) + "1=text of alarm " + QByteArray::number(a) + "\r\n";
            text += "\r\n";
        }
        IniFile ini(file(text, "grow.ini"));
        const quint64 before = ini.indexSteps();
        for (int a = 0; a < 2 * alarms; ++a)
            for (const char* key : keys) {
                const QString section = QString("ALE%1").arg(a);
                EXPECT_FALSE(ini.valueExists(section, QString(key) + "0"));
                ini.writeString(section, QString(key) + "0", "text");
            }
        EXPECT_EQ(ini.readString(QString("ALE%1").arg(alarms - 1), "HandleA1", {}),
                  QString("text of alarm %1").arg(alarms - 1));
        EXPECT_EQ(ini.keyNames(QString("ALE%1").arg(alarms + 1)).size(), 5);
        return ini.indexSteps() - before;
    };
    const quint64 small = cost(200);
    const quint64 large = cost(800);
    EXPECT_GT(small, 0u);
    EXPECT_LE(large, 8 * small) << small << " steps for 200 alarms, " << large << " for 800";
}

// A file that was not read whole (too large, not a regular file) holds more than its object:
// writing the object back would lose it, so the flush refuses, whoever calls it.
TEST_F(IniFileTest, AFileNotReadWholeIsNeverWrittenOver)
{
    const QString huge = file("[S]\r\nk=v\r\n", "huge.ini");
    ASSERT_TRUE(QFile::resize(huge, kMaxIniFileSize + 1));
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_TRUE(hostile::makeFifo(fifo));
    const QString folder = dir.filePath("folder.ini");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    const QString zeros = dir.filePath("zero.ini");
    ASSERT_TRUE(hostile::linkToDevZero(zeros));
    for (const QString& p : {huge, fifo, folder, zeros}) {
        SCOPED_TRACE(p.toStdString());
        hostile::HangWatchdog watchdog("flush of " + p.toStdString());
        const QFileInfo before(p);
        IniFile ini(p);
        ASSERT_TRUE(ini.loadFailed());
        ini.writeString("S", "k", "new");
        QString reason;
        EXPECT_FALSE(ini.flush(&reason));
        EXPECT_TRUE(reason.contains("not written over")) << reason.toStdString();
        if (p == fifo || p == zeros)
            EXPECT_TRUE(reason.contains("(the file is not a regular file)")) << reason.toStdString();
        const QFileInfo after(p);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.lastModified(), before.lastModified());
    }
    QFile f(huge);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(10), "[S]\r\nk=v\r\n");
}

// A file missing when it was read that has become something else by the save (a FIFO, a link to a
// device) is not replaced by a plain file.
TEST_F(IniFileTest, OnlyARegularFileIsWrittenOver)
{
    const QString p = dir.filePath("later.ini");
    IniFile ini(p);
    ASSERT_FALSE(ini.loadFailed());
    ASSERT_TRUE(hostile::makeFifo(p));
    ini.writeString("S", "k", "v");
    QString reason;
    EXPECT_FALSE(ini.flush(&reason));
    EXPECT_TRUE(reason.contains("not a regular file")) << reason.toStdString();
    EXPECT_FALSE(QFileInfo(p).isFile());
}

// A log appends its new lines under their section; the file's old bytes stay as they are, however
// large it is, and a section the file ends in goes on without its name again.
TEST_F(IniFileTest, AppendingKeepsEveryOldByte)
{
    struct Case {
        const char* name;
        QByteArray old;
        qint64 size;           // the old file's size: larger than the reader takes, or as written
        QByteArray appended;   // what the first flush adds
    } cases[] = {
        {"TooLarge", "[1.1.2026]\r\n09:00:00=old\r\n", kMaxIniFileSize + 1,
         "\r\n\r\n[2.1.2026]\r\n10:00:00=a\r\n10:00:01=b\r\n\r\n[3.1.2026]\r\n00:00:00=c\r\n"},
        {"EndsInTheSection", "[2.1.2026]\r\n09:00:00=old\r\n", -1, "10:00:00=a\r\n10:00:01=b\r\n\r\n[3.1.2026]\r\n00:00:00=c\r\n"},
        {"UnfinishedLastLine", "[2.1.2026]\r\n09:00:00=old", -1, "\r\n10:00:00=a\r\n10:00:01=b\r\n\r\n[3.1.2026]\r\n00:00:00=c\r\n"},
        {"EndsInAnotherSection", "[1.1.2026]\r\n09:00:00=old\r\n\r\n", -1,
         "[2.1.2026]\r\n10:00:00=a\r\n10:00:01=b\r\n\r\n[3.1.2026]\r\n00:00:00=c\r\n"},
        {"Missing", QByteArray(), -1, "[2.1.2026]\r\n10:00:00=a\r\n10:00:01=b\r\n\r\n[3.1.2026]\r\n00:00:00=c\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir.filePath(QString("%1.ini").arg(c.name));
        QByteArray old = c.old;
        if (!old.isEmpty()) {
            file(old, QString("%1.ini").arg(c.name));
            if (c.size > 0) {
                ASSERT_TRUE(QFile::resize(p, c.size));
                old.resize(c.size, '\0');
            }
        }
        IniFile log(p, IniFile::Saving::Append);
        EXPECT_EQ(log.loadFailed(), c.size > kMaxIniFileSize);
        log.writeString("2.1.2026", "10:00:00", "a");
        log.writeString("2.1.2026", "10:00:01", "b");
        log.writeString("3.1.2026", "00:00:00", "c");
        ASSERT_TRUE(log.flush());
        log.writeString("3.1.2026", "00:00:01", "d");
        ASSERT_TRUE(log.flush());
        ASSERT_TRUE(log.flush());  // nothing new: nothing added
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), old + c.appended + "00:00:01=d\r\n");
        if (c.size < 0) {
            IniFile reread(p);
            EXPECT_EQ(reread.readString("2.1.2026", "10:00:01", {}), "b");
            EXPECT_EQ(reread.readString("3.1.2026", "00:00:01", {}), "d");
        }
    }
}

// A log saved as "Unicode" goes on in UTF-16, in its byte order, also when it is too large to be
// read; one of an odd number of bytes takes no line, which could not read after it.
TEST_F(IniFileTest, AppendingToAUtf16LogKeepsItsForm)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        for (bool tooLarge : {false, true}) {
            SCOPED_TRACE(tooLarge ? "too large to read" : "read");
            QByteArray old = legacy::utf16(QStringLiteral("[2.1.2026]\r\n09:00:00=舊\r\n"), big);
            if (tooLarge)  // a comment line of spaces, as long as the reader's limit
                old += legacy::utf16(";" + QString(int(kMaxIniFileSize / 2), u' ') + "\r\n", big, false);
            const QString p = file(old, "LOG.ini");
            IniFile log(p, IniFile::Saving::Append);
            EXPECT_EQ(log.loadFailed(), tooLarge);
            log.writeString("2.1.2026", "10:00:00", QStringLiteral("通信异常"));
            log.writeString("3.1.2026", "00:00:00", "c");
            QString error;
            ASSERT_TRUE(log.flush(&error)) << error.toStdString();
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QString added = tooLarge ? QStringLiteral("\r\n[2.1.2026]\r\n10:00:00=通信异常\r\n\r\n[3.1.2026]\r\n00:00:00=c\r\n")
                                           : QStringLiteral("10:00:00=通信异常\r\n\r\n[3.1.2026]\r\n00:00:00=c\r\n");
            EXPECT_EQ(f.readAll(), old + legacy::utf16(added, big, false));
            if (!tooLarge) {
                const IniFile again(p);
                EXPECT_EQ(again.readString("2.1.2026", "09:00:00", {}), QStringLiteral("舊"));
                EXPECT_EQ(again.readString("2.1.2026", "10:00:00", {}), QStringLiteral("通信异常"));
                EXPECT_EQ(again.readString("3.1.2026", "00:00:00", {}), "c");
            }
        }
    }
    const QByteArray odd = legacy::utf16(QStringLiteral("[2.1.2026]\r\n09:00:00=old\r\n"), false) + "\x20";
    const QString p = file(odd, "odd.ini");
    IniFile log(p, IniFile::Saving::Append);
    log.writeString("2.1.2026", "10:00:00", "new");
    QString error;
    EXPECT_FALSE(log.flush(&error));
    EXPECT_TRUE(error.contains("UTF-16 of an odd number of bytes")) << error.toStdString();
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), odd);
}

// Appending opens nothing but a regular file; the lines stay in memory for a later flush.
TEST_F(IniFileTest, AppendingRefusesWhatIsNoRegularFile)
{
    const QString fifo = dir.filePath("fifo.ini");
    ASSERT_TRUE(hostile::makeFifo(fifo));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    const QString zeros = dir.filePath("zero.ini");
    ASSERT_TRUE(hostile::linkToDevZero(zeros));
    for (const QString& p : {fifo, dir.filePath("folder.ini"), zeros}) {
        SCOPED_TRACE(p.toStdString());
        hostile::HangWatchdog watchdog("append to " + p.toStdString());
        IniFile log(p, IniFile::Saving::Append);
        log.writeString("S", "k", "kept");
        QString reason;
        EXPECT_FALSE(log.flush(&reason));
        EXPECT_FALSE(reason.isEmpty());
        if (p != dir.filePath("folder.ini"))
            EXPECT_EQ(reason, "the file is not a regular file");
        EXPECT_EQ(log.readString("S", "k", {}), "kept");
    }
    // Once the place is free, the kept line goes out with the next flush.
    IniFile log(dir.filePath("folder.ini/LOG.ini"), IniFile::Saving::Append);
    ASSERT_TRUE(QDir(dir.path()).rmdir("folder.ini"));
    log.writeString("S", "k", "kept");
    EXPECT_FALSE(log.flush());
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    log.writeString("S", "k2", "next");
    ASSERT_TRUE(log.flush());
    EXPECT_EQ(IniFile(dir.filePath("folder.ini/LOG.ini")).keyNames("S"), (QStringList{"k", "k2"}));
}

TEST_F(IniFileTest, WritesNoFileLargerThanItReads)
{
    const QString p = file("[S]\r\nk=old\r\n");
    IniFile ini(p);
    const qsizetype lines = QByteArray("[S]\r\nk=\r\n").size();
    ini.writeString("S", "k", QString((16 << 20) - lines + 1, u'x'));
    QString reason;
    EXPECT_FALSE(ini.flush(&reason));
    EXPECT_TRUE(reason.contains("can be read back")) << reason.toStdString();
    EXPECT_EQ(IniFile(p).readString("S", "k", {}), "old");
    ini.writeString("S", "k", QString((16 << 20) - lines, u'x'));
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(IniFile(p).readString("S", "k", {}).size(), (16 << 20) - lines);
}

// A file that is UTF-8 as a whole reads as UTF-8; any other came from the older program, and each
// of its values is in the code page of the language its key ends in. A short GBK text is often
// valid UTF-8 by chance ("要选" is "Ҫѡ", "录" is "¼"), so only the whole file can tell.
TEST_F(IniFileTest, AFileIsUtf8AsAWholeOrEachValueIsInItsKeysLanguage)
{
    struct Case {
        const char* key;
        const char* text;      // UTF-8
        const char* codepage;  // how the older file holds it
    };
    const Case cases[] = {
        {"lbMBTinf.Cap.2", "DOn要选BRKR", "CP936"},
        {"lbSinSinf.Cap.2", "DIn要选SPD0 or SPD1", "CP936"},
        {"7.2", "录", "CP936"},
        {"btnCapture.Cap.1", "擷取畫面", "CP950"},  // "Cap" inside the control's name
        {"1.1", "確定功能許可", "CP950"},           // Big5 bytes that are a backslash
        {"1.0", "café", "CP1252"},
        {"2.3", "Größe", "CP1252"},                 // a language without a code page of its own
        {"Name1", "過電流", "CP950"},               // the alarm text file's keys
        {"ReasonA2", "短路", "CP936"},
        {"Motor", "Ünit", "CP1252"},                // a key without a language
    };
    QByteArray legacyFile = "[S]\r\n", utf8File = "[S]\r\n";
    for (const Case& c : cases) {
        legacyFile += QByteArray(c.key) + "=" + legacy::encoded(QString::fromUtf8(c.text), c.codepage) + "\r\n";
        utf8File += QByteArray(c.key) + "=" + c.text + "\r\n";
    }
    // In a UTF-8 file, what looks like GBK is what it says.
    utf8File += "x.2=\xD2\xAA\xD1\xA1\r\n";
    IniFile old(file(legacyFile, "old.ini")), utf8(file(utf8File, "utf8.ini"));
    for (const Case& c : cases) {
        EXPECT_EQ(old.readString("S", c.key, {}), QString::fromUtf8(c.text)) << c.key;
        EXPECT_EQ(utf8.readString("S", c.key, {}), QString::fromUtf8(c.text)) << c.key;
    }
    EXPECT_EQ(utf8.readString("S", "x.2", {}), QString::fromUtf8("Ҫѡ"));
}

// In an older file, a value its code page cannot hold but that is UTF-8 (a line added with a UTF-8
// editor) reads as UTF-8; a byte that fits neither reads alone as Latin-1 and spoils nothing else.
TEST_F(IniFileTest, AnOlderFilesOddValuesLoseNothing)
{
    IniFile ini(file("[S]\r\n1.1=" + legacy::encoded("中", "CP950") + "\r\n2.1=\xE9\x80\x9F\xE5\xBA\xA6\r\n"
                     "3.1=" + legacy::encoded("中", "CP950") + "\x80x\r\n"));
    EXPECT_EQ(ini.readString("S", "1.1", {}), QString::fromUtf8("中"));
    EXPECT_EQ(ini.readString("S", "2.1", {}), QString::fromUtf8("速度"));
    EXPECT_EQ(ini.readString("S", "3.1", {}), QString::fromUtf8("中\u0080x"));
}

// A long value is cut on a character boundary of its own encoding: never inside a two-byte Big5 or
// GBK character, whose halves would turn the whole value into other characters.
TEST_F(IniFileTest, LongValuesAreCutBetweenCharacters)
{
    const QString zhong = QString::fromUtf8("中");
    struct Case {
        const char* key;
        const char* codepage;
        QString text;
        QString expected;  // cut to 4096 bytes
    };
    const Case cases[] = {
        {"b.1", "CP950", zhong.repeated(3000), zhong.repeated(2048)},
        {"bA.1", "CP950", "A" + zhong.repeated(3000), "A" + zhong.repeated(2047)},
        {"g.2", "CP936", zhong.repeated(3000), zhong.repeated(2048)},
        {"gA.2", "CP936", "A" + zhong.repeated(3000), "A" + zhong.repeated(2047)},
        {"u.0", "CP1252", QString::fromUtf8("café") + QString(5000, u'e'), QString::fromUtf8("café") + QString(4092, u'e')},
    };
    QByteArray text = "[S]\r\n";
    for (const Case& c : cases)
        text += QByteArray(c.key) + "=" + legacy::encoded(c.text, c.codepage) + "\r\n";
    IniFile ini(file(text));
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString("S", c.key, {}, 4096), c.expected) << c.key;
    // A UTF-8 file's values are cut between UTF-8 characters.
    IniFile utf8(file("[S]\r\nk.1=A" + zhong.repeated(3000).toUtf8() + "\r\n", "utf8.ini"));
    EXPECT_EQ(utf8.readString("S", "k.1", {}, 4096), "A" + zhong.repeated(1365));
}

TEST_F(IniFileTest, ConcurrentReadersWhileOneWrites)
{
    IniFile ini(file("[S]\nk=1\n"));
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop)
                EXPECT_GE(ini.readInteger("S", "k", -1), 1);
        });
    for (int i = 0; i < 300; ++i)
        ini.writeString("S", QString("k%1").arg(i), "x");
    stop = true;
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(ini.keyNames("S").size(), 301);
}

// An append that fails part-way leaves the file as it was before it, and the next flush appends the
// whole batch once.
TEST_F(IniFileTest, AnAppendCutShortLeavesTheFileAsItWas)
{
    const QByteArray old = "[2.1.2026]\r\n09:00:00=old\r\n";
    file(old, "LOG.ini");
    const QString p = dir.filePath("LOG.ini");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only a few bytes more may be written: the batch is cut inside its first line.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{rlim_t(old.size() + 6), rlim_t(old.size() + 6)};
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        limit.rlim_max = saved.rlim_max;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(10);
        IniFile log(p, IniFile::Saving::Append);
        log.writeString("2.1.2026", "10:00:00", "a long line that does not fit");
        log.writeString("2.1.2026", "10:00:01", "b");
        QString error;
        if (log.flush(&error))
            ::_exit(11);
        QFile f(p);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != old)
            ::_exit(12);
        f.close();
        limit.rlim_cur = saved.rlim_cur;
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(13);
        if (!log.flush(&error))
            ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "11: flushed, 12: the file changed, 14: the retry failed";
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old + "10:00:00=a long line that does not fit\r\n10:00:01=b\r\n");
    const IniFile again(p);
    EXPECT_EQ(again.readString("2.1.2026", "10:00:00", {}), "a long line that does not fit");
}

// A write into a file that is not UTF-8 throughout changes no byte of a value it did not write, and
// every value reads as it did, the ones written as written, in the writing object and in the file
// read anew. The file stays in the older code pages where they hold what is written; it turns mixed
// (a byte order mark, each value UTF-8 where it is) for a text they cannot hold, or UTF-8 when the
// line written was its last one that is not, where that leaves every other text as it reads; else
// the write is refused and the file stays as it was. A UTF-8 file spoilt by a stray line (more
// values that read both ways than values that are not UTF-8) turns mixed or UTF-8 at any write, and
// its values that read both ways read as UTF-8 from then on.
TEST_F(IniFileTest, AWriteLeavesEveryOtherValueAndItsReading)
{
    enum class Form { Older, Mixed, Utf8, Refused };
    struct Write {
        const char* key;
        QString value;
    };
    const QByteArray gbk = legacy::encoded("中文", "CP936"), big5 = legacy::encoded("伺服", "CP950");
    // Bytes that are UTF-8 and GBK both: which they are only the whole file tells.
    const QByteArray both = QStringLiteral("通信异常").toUtf8();
    // UTF-8 that no code page reads: a lone GBK lead byte at its end.
    const QByteArray utf8Only = QStringLiteral("中").toUtf8();
    const QByteArray bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        QByteArray file;
        int language;  // chosen while writing
        std::vector<Write> writes;
        Form form;
        bool spoiltUtf8 = false;  // its values that read both ways read as UTF-8 once written
    } cases[] = {
        {"the code pages hold what is written", "[S]\r\n1.2=" + gbk + "\r\n2.2=" + both + "\r\n3=" + big5 + "\r\n", 1,
         {{"1.2", "通信异常"}, {"4.1", "通訊"}, {"5.0", "Déjà vu"}, {"6", "伺服器"}, {"2.0", "plain"}}, Form::Older},
        {"an English key takes Chinese", "[S]\r\n1.2=" + gbk + "\r\n3=" + big5 + "\r\n", 1, {{"2.0", "通信异常"}},
         Form::Mixed},
        {"a key without a language takes Chinese while English is chosen", "[S]\r\n1.2=" + gbk + "\r\n3=" + big5 + "\r\n",
         0, {{"6", "通信"}, {"7", "Déjà vu"}}, Form::Mixed},
        {"the last line that is not UTF-8 is written", "[S]\r\n1.0=caf\xE9\r\n2.2=" + utf8Only + "\r\n", 0,
         {{"1.0", "cafe"}}, Form::Utf8},
        {"a mixed file stays mixed", bom + "[S]\r\n1.0=caf\xE9\r\n2.2=" + both + "\r\n", 2,
         {{"3.0", "通信"}, {"2.2", "中文"}}, Form::Mixed},
        {"a UTF-8 file stays UTF-8", "[S]\r\n1.2=" + both + "\r\n", 0, {{"2.0", "é"}}, Form::Utf8},
        {"refused: a text no code page holds beside texts that read both ways",
         "[S]\r\n1.0=caf\xE9\r\n2.2=" + both + "\r\n", 0, {{"3.0", "通信"}}, Form::Refused},
        {"refused: the last line that is not UTF-8 written beside texts that read both ways",
         "[S]\r\n1.0=caf\xE9\r\n2.2=" + both + "\r\n", 0, {{"1.0", "cafe"}}, Form::Refused},
        {"a UTF-8 file spoilt by a stray line takes Chinese",
         "[S]\r\n1.0=caf\xE9\r\n2.2=" + both + "\r\n3.2=" + both + "\r\n4.1=" + big5 + "\r\n5.2=" + utf8Only
             + "\r\n8.2=" + both + "\r\n", 2,
         {{"6.2", "中文"}, {"7.0", "plain"}}, Form::Mixed, true},
        {"the stray line of a spoilt UTF-8 file is written", "[S]\r\n1.0=caf\xE9\r\n2.2=" + both + "\r\n3.2=" + both + "\r\n", 0,
         {{"1.0", "cafe"}}, Form::Utf8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = file(c.file);
        const QMap<QByteArray, QByteArray> raw = legacy::rawValues(c.file);
        // How each value reads in each language the user may choose.
        auto readings = [&raw](const IniFile& ini) {
            std::map<std::pair<QByteArray, int>, QString> out;
            for (int language : {0, 1, 2}) {
                nLangSW = language;
                for (auto it = raw.begin(); it != raw.end(); ++it)
                    out[{it.key(), language}] = ini.readString("S", QString::fromUtf8(it.key().mid(2)), "absent");
            }
            return out;
        };
        const auto before = readings(IniFile(p));
        QSet<QByteArray> written;
        QString error;
        bool flushed = false;
        std::map<std::pair<QByteArray, int>, QString> inObject;
        {
            IniFile ini(p);
            nLangSW = c.language;
            for (const Write& w : c.writes) {
                ini.writeString("S", w.key, w.value);
                written.insert("s/" + QByteArray(w.key));
            }
            flushed = ini.flush(&error);
            for (const Write& w : c.writes)
                EXPECT_EQ(ini.readString("S", w.key, {}), w.value) << w.key;
            inObject = readings(ini);
        }
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray after = f.readAll();
        if (c.form == Form::Refused) {
            EXPECT_FALSE(flushed);
            EXPECT_EQ(after, c.file);
            EXPECT_TRUE(error.contains("line 2 is not UTF-8")) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(flushed) << error.toStdString();
        const bool utf8 = after.isValidUtf8(), marked = after.startsWith(bom);
        EXPECT_EQ(std::pair(utf8, marked), std::pair(c.form == Form::Utf8, c.form == Form::Mixed));
        const QMap<QByteArray, QByteArray> rawAfter = legacy::rawValues(after);
        const IniFile again(p);
        const auto now = readings(again);
        for (auto it = raw.begin(); it != raw.end(); ++it) {
            if (written.contains(it.key()))
                continue;
            EXPECT_EQ(rawAfter.value(it.key()), it.value()) << it.key().toStdString();
            for (int language : {0, 1, 2}) {
                const QString expected = c.spoiltUtf8 && it.value().isValidUtf8() ? QString::fromUtf8(it.value())
                                                                                  : before.at({it.key(), language});
                EXPECT_EQ(now.at({it.key(), language}), expected) << it.key().toStdString();
                EXPECT_EQ(inObject.at({it.key(), language}), expected) << it.key().toStdString();
            }
        }
        nLangSW = c.language;
        for (const Write& w : c.writes)
            EXPECT_EQ(again.readString("S", w.key, {}), w.value) << w.key;
    }
    nLangSW = 0;
}

// A log of the older program goes on in its code page: the lines appended read back as written.
TEST_F(IniFileTest, AppendingToAnOlderLogKeepsItsCodePage)
{
    const QByteArray old = "[2.1.2026]\r\n09:00:00=" + legacy::encoded("中文", "CP936") + "\r\n";
    const QString p = file(old, "LOG.ini");
    nLangSW = 2;
    {
        IniFile log(p, IniFile::Saving::Append);
        log.writeString("2.1.2026", "10:00:00", QStringLiteral("通信异常"));
        ASSERT_TRUE(log.flush());
    }
    const IniFile again(p);
    EXPECT_EQ(again.readString("2.1.2026", "09:00:00", {}), QStringLiteral("中文"));
    EXPECT_EQ(again.readString("2.1.2026", "10:00:00", {}), QStringLiteral("通信异常"));
    nLangSW = 0;
}

// A UTF-16 file whose text begins with U+FEFF after its byte order mark (what iconv makes of a
// UTF-8 file with a mark) keeps that character through every write, in either byte order, and so
// does the shortest such file.
TEST_F(IniFileTest, AUtf16TextBeginningWithAByteOrderMarkCharacterKeepsIt)
{
    const QString texts[] = {QStringLiteral("\uFEFF[Global]\r\nLangSW=1\r\n\r\n[Comm]\r\nPort=0\r\nSta=1\r\n"),
                             QStringLiteral("\uFEFF"), QStringLiteral("\uFEFF\uFEFF;\r\n")};
    for (const QString& text : texts)
        for (bool big : {false, true}) {
            SCOPED_TRACE(text.toStdString() + (big ? " big-endian" : " little-endian"));
            const QByteArray bytes = legacy::utf16(text, big);
            const QString p = file(bytes);
            IniFile ini(p);
            EXPECT_EQ(ini.serialize(), bytes);
            for (int write = 0; write < 3; ++write) {
                QString error;
                ASSERT_TRUE(ini.flush(&error)) << error.toStdString();
                EXPECT_EQ(onDisk(p), bytes) << "write " << write;
            }
        }
    // A value written keeps the character before the first section.
    const QString p = file(legacy::utf16(texts[0], false));
    IniFile ini(p);
    ini.writeInteger("Global", "LangSW", 2);
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(IniFile(p).serialize(), legacy::utf16(QString(texts[0]).replace("LangSW=1", "LangSW=2"), false));
}

// Another program (an editor, a second copy) changes the file while it is held here: a write takes
// the file as it is now and changes only the keys written here since the last write, every other
// line staying byte for byte, in every form of the file. A change between two writes is kept as
// well, and so is a file that another program removed or put in place of a missing one.
TEST_F(IniFileTest, AWriteKeepsWhatAnotherProgramWroteSinceTheRead)
{
    const QString before = QStringLiteral("; settings\r\n[Global]\r\nLangSW=0\r\n\r\n[Ports]\r\nCom1=/dev/ttyUSB0\r\n\r\n"
                                          "[Comm]\r\nPort=0\r\nSta=1\r\n");
    const QString edited = QStringLiteral("; settings\r\n[Global]\r\nLangSW=0\r\nLook=dark\r\n\r\n[Ports]\r\n"
                                          "Com1=/dev/ttyUSB0\r\n; the spare cable\r\nCom2=/dev/ttyUSB1\r\n\r\n"
                                          "[Comm]\r\nPort=0\r\nSta=7\r\n");
    const QString written = QStringLiteral("; settings\r\n[Global]\r\nLangSW=2\r\nLook=dark\r\n\r\n[Ports]\r\n"
                                           "Com1=/dev/ttyUSB0\r\n; the spare cable\r\nCom2=/dev/ttyUSB1\r\n\r\n"
                                           "[Comm]\r\nPort=1\r\nSta=7\r\nNew=v\r\n");
    enum class Form { Utf8, Utf16LE, Utf16BE };
    for (Form form : {Form::Utf8, Form::Utf16LE, Form::Utf16BE}) {
        SCOPED_TRACE(int(form));
        auto bytes = [form](const QString& text) {
            return form == Form::Utf8 ? text.toUtf8() : legacy::utf16(text, form == Form::Utf16BE);
        };
        const QString p = file(bytes(before));
        IniFile ini(p);
        // Changed between the read and the write.
        file(bytes(edited));
        ini.writeInteger("Global", "LangSW", 2);
        ini.writeInteger("Comm", "Port", 1);
        ini.writeString("Comm", "New", "v");
        QString error;
        ASSERT_TRUE(ini.flush(&error)) << error.toStdString();
        EXPECT_EQ(onDisk(p), bytes(written));
        EXPECT_EQ(ini.readString("Ports", "Com2", {}), "/dev/ttyUSB1");
        EXPECT_EQ(ini.readInteger("Comm", "Sta", -1), 7);
        // Changed between one write and the next: the keys flushed before are the other program's
        // now, and only the key written since goes in.
        const QString again = QString(written).replace("LangSW=2", "LangSW=1").replace("Look=dark", "Look=light");
        file(bytes(again));
        ini.writeInteger("Comm", "Sta", 3);
        ASSERT_TRUE(ini.flush(&error)) << error.toStdString();
        EXPECT_EQ(onDisk(p), bytes(QString(again).replace("Sta=7", "Sta=3")));
        EXPECT_EQ(ini.readInteger("Global", "LangSW", -1), 1);
        // Removed by the other program: the keys written since go into a file of their own.
        QFile::remove(p);
        ini.writeInteger("Global", "LangSW", 0);
        ASSERT_TRUE(ini.flush(&error)) << error.toStdString();
        EXPECT_EQ(onDisk(p), QByteArray("[Global]\r\nLangSW=0\r\n\r\n"));
    }
    // A file put where there was none when it was read.
    const QString p = dir.filePath("late.ini");
    IniFile ini(p);
    file("[Ports]\r\nCom2=/dev/ttyACM0\r\n", "late.ini");
    ini.writeInteger("Global", "LangSW", 1);
    ASSERT_TRUE(ini.flush());
    EXPECT_EQ(onDisk(p), QByteArray("[Ports]\r\nCom2=/dev/ttyACM0\r\n\r\n[Global]\r\nLangSW=1\r\n\r\n"));
}

namespace {

// Runs f on a thread of its own that reads and writes files as a user without the right to pass
// over file modes does: the tests run as root, whose capabilities read a file of mode 000 all the
// same. Capabilities belong to a thread, so only that thread's are dropped.
void withoutFileModeOverride(const std::function<void()>& f)
{
    std::thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        ASSERT_EQ(::syscall(SYS_capget, &header, data), 0);
        data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        ASSERT_EQ(::syscall(SYS_capset, &header, data), 0);
        f();
    }).join();
}

} // namespace

// A file that cannot be read now is not written over with what memory holds, and the refusal says
// what is known: that it cannot be read now, whether or not it changed.
TEST_F(IniFileTest, AFileThatCannotBeReadNowIsNotWrittenOver)
{
    const QByteArray held = "[Global]\r\nLangSW=0\r\n";
    const QByteArray large = QByteArray("[Global]\r\nLangSW=0\r\n; ") + QByteArray(kMaxIniFileSize, 'x') + "\r\n";
    struct Case {
        const char* name;
        const char* reason;
        QByteArray after;  // what the file holds when the write comes; empty: as read, its mode 000
    };
    for (const Case& c : {Case{"grown too large", "the file is too large", large},
                          Case{"unchanged, of mode 000", std::strerror(EACCES), {}}}) {
        SCOPED_TRACE(c.name);
        const QString p = file(held);
        IniFile ini(p);
        if (c.after.isEmpty())
            ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0), 0);
        else
            file(c.after);
        ini.writeInteger("Global", "LangSW", 1);
        QString error;
        bool written = true;
        withoutFileModeOverride([&] { written = ini.flush(&error); });
        EXPECT_FALSE(written);
        EXPECT_TRUE(error.startsWith("it cannot be read now (" + QString::fromLocal8Bit(c.reason) + ")"))
            << error.toStdString();
        EXPECT_FALSE(error.contains("changed")) << error.toStdString();
        EXPECT_EQ(onDisk(p), c.after.isEmpty() ? held : c.after);
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner);
    }
}

// Another program rewrites the file in place (cuts it to nothing, then writes it piece by piece)
// again and again while this one writes its own key: the file is taken only whole, never half
// written, so no line it held is lost from memory or disk; each write is made or refused in words,
// also while the other program stops between cutting the file and writing it, and once the other
// program is done the key is written.
TEST_F(IniFileTest, AFileRewrittenInPlaceBesideAWriteIsNeverTakenHalfWritten)
{
    QByteArray theirs = "; the settings of both programs\r\n[Global]\r\nLangSW=1\r\n\r\n"
                        "[Comm]\r\nPort=2\r\nSta=1\r\nBaud=3\r\nProtocol=0\r\n\r\n[Own]\r\n";
    for (int k = 0; k < 50; ++k)
        theirs += "K" + QByteArray::number(k) + "=" + QByteArray::number(k + 50) + "\r\n";
    const QList<QByteArray> lines = theirs.split('\n');
    // The first line of theirs that the text lacks; empty when it holds them all.
    auto lost = [&](const QByteArray& text) {
        for (const QByteArray& line : lines)
            if (!text.contains(line.trimmed()))
                return line.trimmed();
        return QByteArray();
    };
    const QString p = file(theirs);
    IniFile ini(p);

    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};
    std::thread other([&] {
        const QByteArray name = QFile::encodeName(p);
        const qsizetype half = theirs.size() / 2;
        auto put = [](int fd, const char* bytes, qsizetype n) { return ::write(fd, bytes, std::size_t(n)) == n; };
        while (!stop) {
            const int fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd >= 0) {
                // A program that writes its file piece by piece.
                bool whole = put(fd, theirs.constData(), half);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                whole = put(fd, theirs.constData() + half, theirs.size() - half) && whole;
                ::close(fd);
                if (whole)
                    ++rewrites;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    int written = 0, refused = 0;
    QByteArray firstLost;
    QString refusal;
    // As many writes as it takes for both programs to have written many times beside each other.
    for (int n = 0; firstLost.isEmpty() && (n < 40 || rewrites < 40); ++n) {
        ini.writeInteger("Mine", "N", n);
        QString error;
        if (ini.flush(&error)) {
            ++written;
        } else {
            ++refused;
            if (!error.contains("so it is not written over"))
                refusal = error;
        }
        firstLost = lost(ini.serialize());
    }
    stop = true;
    other.join();
    std::printf("beside %d rewrites in place: %d writes made, %d refused\n", rewrites.load(), written, refused);
    EXPECT_EQ(firstLost, QByteArray());
    EXPECT_TRUE(refusal.isEmpty()) << refusal.toStdString();

    // A program that stops between cutting the file and writing it stops for as long as it stops:
    // the file is not taken while a program holds it open for writing, however long it waits.
    const QByteArray name = QFile::encodeName(p);
    const int cut = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(cut, 0);
    ini.writeInteger("Mine", "N", 500);
    QString error;
    EXPECT_FALSE(ini.flush(&error));
    EXPECT_TRUE(error.startsWith("another program is writing it")) << error.toStdString();
    EXPECT_EQ(lost(ini.serialize()), QByteArray());
    EXPECT_EQ(::write(cut, theirs.constData(), std::size_t(theirs.size())), theirs.size());
    ::close(cut);

    // The other program done, the next write takes the file whole and puts the key in.
    ini.writeInteger("Mine", "N", 1000);
    ASSERT_TRUE(ini.flush(&error)) << error.toStdString();
    EXPECT_EQ(lost(onDisk(p)), QByteArray());
    EXPECT_TRUE(onDisk(p).contains("[Mine]\r\nN=1000\r\n"));
    EXPECT_EQ(ini.readInteger("Own", "K49", -1), 99);
}
