#include "single_instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_size_limit.h"

using torvel::SingleInstance;
using torvel::instanceServerName;
using Claim = SingleInstance::Claim;

namespace {

// The flashers' own names: the DSP flasher's is the longest (77 characters).
const QString kZephin = instanceServerName("#32770", "Marvek Torv DSP Firmware Update Tool   v3.00(Customer Version)");
const QString kQuorrel = instanceServerName("TMainF", "Torvel-B Vexil Flasher 2.02- (20070312)");

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runtime_.isValid());
        ASSERT_TRUE(temp_.isValid());
        savedTemp_ = qgetenv("TMPDIR");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    }
    void TearDown() override
    {
        if (savedTemp_.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemp_);
    }

    // A folder as the system makes a runtime folder (the user's own, mode 0700) whose path is
    // `length` characters long.
    QString folderOf(int length)
    {
        QString path = runtime_.path() + u'/';
        path += QString(std::max<qsizetype>(1, length - path.size()), u'r');
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0700), 0);
        EXPECT_EQ(path.size(), length);
        return path;
    }
    QString runtimeFolderOf(int length)
    {
        const QString path = folderOf(length);
        qputenv("XDG_RUNTIME_DIR", path.toLocal8Bit());
        return path;
    }

    // Waits for f() (run on a thread of its own, as in another process) while the event loop here
    // serves the first copy's server.
    template <typename F>
    static auto whileServing(F f)
    {
        auto answer = std::async(std::launch::async, f);
        while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return answer.get();
    }
    static bool knockWhileServing(const QString& name)
    {
        return whileServing([name] { return SingleInstance::knock(name); });
    }

    // Short paths, so that runtime folders of the lengths that matter can be made inside.
    QTemporaryDir runtime_{QStringLiteral("/tmp/tsi-XXXXXX")};
    QTemporaryDir temp_{QStringLiteral("/tmp/tsj-XXXXXX")};  // where TMPDIR is moved
    QByteArray savedTemp_;
};

TEST_F(SingleInstanceTest, NameIsStableSanitisedAndKeepsPairsApart)
{
    const QString a = instanceServerName("TMainF", "Keypad Flash / V1.0");
    EXPECT_EQ(a, instanceServerName("TMainF", "Keypad Flash / V1.0"));
    for (QChar c : a)
        EXPECT_TRUE(c.isLetterOrNumber() || c == u'_' || c == u'-') << a.toStdString();
    EXPECT_NE(a, instanceServerName("TMainF", "Keypad Flash _ V1.0"));
    EXPECT_NE(a, instanceServerName("TMainFK", "eypad Flash / V1.0"));
}

TEST_F(SingleInstanceTest, ASecondCopyRaisesTheFirst)
{
    const QString name = instanceServerName("TMainF", "test copy");
    SingleInstance first(name);
    ASSERT_EQ(first.claim(), Claim::First);
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);

    SingleInstance second(name);
    EXPECT_EQ(whileServing([&] { return second.claim(); }), Claim::Raised);
    EXPECT_EQ(raised.count(), 1);
    EXPECT_TRUE(knockWhileServing(name));
    EXPECT_EQ(raised.count(), 2);
}

TEST_F(SingleInstanceTest, KnockWithoutARunningCopyFailsAndTheNameIsFreeAfterExit)
{
    const QString name = instanceServerName("TMainF", "gone");
    EXPECT_FALSE(SingleInstance::knock(name, 200));
    {
        SingleInstance first(name);
        ASSERT_EQ(first.claim(), Claim::First);
    }
    SingleInstance next(name);
    EXPECT_EQ(next.claim(), Claim::First);
    EXPECT_TRUE(knockWhileServing(name));
}

// A runtime folder whose path leaves the socket's name too long for a local socket's address
// (the DSP flasher's from 29 characters, the keypad flasher's from 48) takes the socket into the
// user's own folder in the temporary folder: the copies, and the main program's knock, still meet.
TEST_F(SingleInstanceTest, ALongRuntimeFolderStillLetsTheCopiesMeet)
{
    qputenv("TMPDIR", temp_.path().toLocal8Bit());
    for (const auto& [name, length] : {std::pair(kZephin, 29), std::pair(kQuorrel, 48), std::pair(kZephin, 200)}) {
        SCOPED_TRACE(length);
        runtimeFolderOf(length);
        SingleInstance first(name);
        ASSERT_EQ(first.claim(), Claim::First) << first.failure().toStdString();
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        SingleInstance second(name);
        EXPECT_EQ(whileServing([&] { return second.claim(); }), Claim::Raised) << second.failure().toStdString();
        EXPECT_TRUE(knockWhileServing(name));
        EXPECT_EQ(raised.count(), 2);
    }
    const QString own = temp_.filePath(QStringLiteral("torvel-%1").arg(::geteuid()));
    EXPECT_EQ(QFileInfo(own).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                              | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

// Where the socket has no place, the claim fails and says why, and the name is left free.
TEST_F(SingleInstanceTest, NoPlaceForTheSocketIsSaid)
{
    const QString own = temp_.filePath(QStringLiteral("torvel-%1").arg(::geteuid()));
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* reason;
    } cases[] = {
        {"a temporary folder as long", [&] { qputenv("TMPDIR", folderOf(120).toLocal8Bit()); },
         "in the temporary folder"},
        {"a file in the place of the user's folder",
         [&] { QFile(own).open(QIODevice::WriteOnly); }, "is not a folder of this user's"},
        {"a folder others may enter", [&] {
             QFile::remove(own);
             QDir().mkdir(own);
             ::chmod(QFile::encodeName(own).constData(), 0755);
         }, "is not a folder of this user's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
        const QString runtime = runtimeFolderOf(29);
        c.prepare();
        SingleInstance first(kZephin);
        EXPECT_EQ(first.claim(), Claim::Failed);
        EXPECT_TRUE(first.failure().startsWith("the path of its socket " + runtime + "/" + kZephin
                                               + " is too long for a local socket (107 bytes, at most 106)"))
            << first.failure().toStdString();
        EXPECT_TRUE(first.failure().contains(c.reason)) << first.failure().toStdString();
        EXPECT_FALSE(QFile::exists(runtime + "/" + kZephin + ".lock"));
    }
}

// A lock file that cannot be written (here under a file size limit, as on a full disk) is said
// with the system's reason.
TEST_F(SingleInstanceTest, ALockFileThatCannotBeWrittenIsSaid)
{
    const QString name = instanceServerName("TMainF", "no room");
    Claim claim;
    {
        FileSizeLimit limit(4);
        SingleInstance first(name);
        claim = first.claim();
        EXPECT_EQ(first.failure(), "its lock file " + runtime_.filePath(name + ".lock") + " cannot be written ("
                                       + QString::fromLocal8Bit(strerror(EFBIG)) + ")");
    }
    EXPECT_EQ(claim, Claim::Failed);
    SingleInstance next(name);
    EXPECT_EQ(next.claim(), Claim::First);
}

// A copy that holds the lock but never answers is waited for a while, then said.
TEST_F(SingleInstanceTest, AHeldLockThatNeverAnswersIsSaid)
{
    const QString name = instanceServerName("TMainF", "silent");
    QLockFile held(runtime_.filePath(name + ".lock"));
    ASSERT_TRUE(held.tryLock(0));
    SingleInstance second(name);
    EXPECT_EQ(second.claim(300), Claim::Failed);
    EXPECT_EQ(second.failure(), QStringLiteral("another copy (process %1) holds its lock file %2 but does not answer")
                                    .arg(::getpid())
                                    .arg(runtime_.filePath(name + ".lock")));
    held.unlock();
    EXPECT_EQ(second.claim(300), Claim::First);
}

} // namespace
