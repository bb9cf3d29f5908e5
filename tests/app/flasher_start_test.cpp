// The two flasher programs started as a user starts them, where they cannot claim their one-copy
// name: each says why, on stderr and in a box, and ends with a failing status instead of ending in
// silence. A second start beside a running copy raises it and ends quietly, also where the runtime
// folder's path is too long for a local socket. The programs' boxes are seen through the test
// plugin box_recorder, which prints and answers them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <cstring>
#include <functional>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "single_instance.h"

namespace {

const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

struct Program {
    const char* file;
    QString name;  // its one-copy name
};
const Program kPrograms[] = {
    {"Quorrel", torvel::instanceServerName("TMainF", "Torvel-B Vexil Flasher 2.02- (20070312)")},
    {"Zephin", torvel::instanceServerName("#32770", "Marvek Torv DSP Firmware Update Tool   v3.00(Customer Version)")},
};

// What the child does between fork and exec.
enum class Child { AsIs, NoWriteOverride, FileSizeLimit, FullRuntimeFolder };

// The status of a child that could not make a file system of its own.
constexpr int kNoMount = 97;

// What runs in the child between its start and the program's: the toolkit starts a child on a
// small stack of its own inside the test's memory, so this code takes no sanitizer's stack guards
// and allocates nothing.
#define TORVEL_CHILD_SIDE __attribute__((no_sanitize("address", "undefined"), noinline))

// Writes the whole of text into a file; false where it cannot.
TORVEL_CHILD_SIDE bool put(const char* path, const char* text)
{
    const int fd = ::open(path, O_WRONLY);
    const ssize_t size = ssize_t(std::strlen(text));
    const bool done = fd >= 0 && ::write(fd, text, size_t(size)) == size;
    if (fd >= 0)
        ::close(fd);
    return done;
}

// Over the runtime folder, in the child's own mount namespace, a file system of one page, filled
// to its last byte: a full disk for the child alone. Without the right to mount (a user), the
// namespace is made in a user namespace that maps the user to itself.
TORVEL_CHILD_SIDE bool fillRuntimeFolder(const char* runtime, const char* filler, const char* uidMap,
                                         const char* gidMap)
{
    if (::unshare(CLONE_NEWNS) != 0
        && (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !put("/proc/self/setgroups", "deny")
            || !put("/proc/self/uid_map", uidMap) || !put("/proc/self/gid_map", gidMap)))
        return false;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", runtime, "tmpfs", 0, "size=4k,mode=0700") != 0)
        return false;
    const int fd = ::open(filler, O_WRONLY | O_CREAT, 0600);
    static const char block[512] = {};
    while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
    }
    if (fd >= 0)
        ::close(fd);
    return fd >= 0;
}

TORVEL_CHILD_SIDE void childStep(Child child, const char* runtime, const char* filler, const char* uidMap,
                                 const char* gidMap)
{
    if (child == Child::FullRuntimeFolder) {
        if (!fillRuntimeFolder(runtime, filler, uidMap, gidMap))
            ::_exit(kNoMount);
    } else if (child == Child::NoWriteOverride) {
        // Root writes into any folder: without these it is held to the folder's mode like any
        // user (for a user they are not there to drop).
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    } else if (child == Child::FileSizeLimit) {
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
}

struct Ended {
    bool finished = false;
    int status = -1;
    QStringList errLines;
    QStringList boxes;  // "<icon>|<title>|<text>"
};

struct FlasherStart : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("QT_PLUGIN_PATH", QStringLiteral(TORVEL_TEST_PLUGINS));
        env_.insert("QT_QPA_GENERIC_PLUGINS", "boxrecorder");
    }
    void TearDown() override
    {
        for (auto& p : running_) {
            p->kill();
            p->waitForFinished(10000);
        }
    }

    // A folder of the test's own whose path is `length` characters long, with `mode`.
    QString folder(int length, mode_t mode = 0700)
    {
        QString path = root_.path() + u'/' + QString::number(++folders_) + u'-';
        path += QString(std::max<qsizetype>(1, length - path.size()), u'f');
        EXPECT_TRUE(QDir().mkpath(path));
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        EXPECT_EQ(path.size(), length);
        return path;
    }
    // Where the program looks for its runtime and temporary folders; the test's knock looks there too.
    void place(const QString& runtime, const QString& temp)
    {
        env_.insert("XDG_RUNTIME_DIR", runtime);
        env_.insert("TMPDIR", temp);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qputenv("TMPDIR", temp.toLocal8Bit());
    }

    std::unique_ptr<QProcess> start(const Program& program, Child child)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env_);
        // Made here: between fork and exec the child allocates nothing.
        const QByteArray runtime = QFile::encodeName(env_.value("XDG_RUNTIME_DIR"));
        const QByteArray filler = runtime + "/filler";
        const QByteArray uidMap = QByteArray::number(::getuid()) + ' ' + QByteArray::number(::getuid()) + " 1";
        const QByteArray gidMap = QByteArray::number(::getgid()) + ' ' + QByteArray::number(::getgid()) + " 1";
        p->setChildProcessModifier([child, runtime, filler, uidMap, gidMap] {
            childStep(child, runtime.constData(), filler.constData(), uidMap.constData(), gidMap.constData());
        });
        p->start(kBin + u'/' + QString::fromLatin1(program.file), {});
        EXPECT_TRUE(p->waitForStarted(30000)) << program.file;
        return p;
    }

    static Ended waitForEnd(QProcess& p, int ms = 60000)
    {
        Ended e;
        e.finished = p.waitForFinished(ms) && p.exitStatus() == QProcess::NormalExit;
        e.status = p.exitCode();
        e.errLines = QString::fromLocal8Bit(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
            if (line.startsWith("box: "))
                e.boxes << line.mid(5);
        return e;
    }

    QTemporaryDir root_{QStringLiteral("/tmp/tfs-XXXXXX")};  // short, so folders of any length fit in it
    QProcessEnvironment env_;
    int folders_ = 0;
    std::vector<std::unique_ptr<QProcess>> running_;
};

// Each condition under which no copy can be reached, for each program: one line on stderr and one
// box with the same words, and status 1.
TEST_F(FlasherStart, WhereNoCopyCanBeReachedTheProgramSaysWhy)
{
    struct Case {
        const char* name;
        Child child;
        std::function<void(FlasherStart&, const Program&)> prepare;
        // The reason after "<program> cannot start: ", with %1 the runtime folder, %2 the name.
        QString reason;
    } cases[] = {
        {"a runtime folder without write access", Child::NoWriteOverride,
         [](FlasherStart& t, const Program&) {
             const QString readOnly = t.folder(40, 0500);
             t.place(readOnly, readOnly);
         },
         QStringLiteral("its lock file %1/%2.lock cannot be written (%3)").arg("%1", "%2", strerror(EACCES))},
        {"a file size limit", Child::FileSizeLimit, [](FlasherStart& t, const Program&) { t.place(t.folder(40), t.folder(40)); },
         QStringLiteral("its lock file %1/%2.lock cannot be written (%3)").arg("%1", "%2", strerror(EFBIG))},
        {"a full disk", Child::FullRuntimeFolder, [](FlasherStart& t, const Program&) { t.place(t.folder(40), t.folder(40)); },
         QStringLiteral("its lock file %1/%2.lock cannot be written (%3)").arg("%1", "%2", strerror(ENOSPC))},
        {"a socket path too long in both folders", Child::AsIs,
         [](FlasherStart& t, const Program&) { t.place(t.folder(60), t.folder(120)); },
         QStringLiteral("the path of its socket %1/%2 is too long for a local socket")},
        // Said in words, not as the toolkit's "Unknown error 21".
        {"a folder where its socket should be", Child::AsIs,
         [](FlasherStart& t, const Program& program) {
             const QString runtime = t.folder(20);  // short enough for either program's socket
             t.place(runtime, t.folder(20));
             EXPECT_TRUE(QDir(runtime).mkdir(program.name));
         },
         QStringLiteral("it cannot listen on %1/%2 (%3)").arg("%1", "%2", strerror(EISDIR))},
    };
    for (const Case& c : cases) {
        for (const Program& program : kPrograms) {
            SCOPED_TRACE(std::string(c.name) + ", " + program.file);
            c.prepare(*this, program);
            const QString text = QString::fromLatin1(program.file) + " cannot start: "
                                 + QString(c.reason).arg(env_.value("XDG_RUNTIME_DIR"), program.name);
            auto p = start(program, c.child);
            const Ended e = waitForEnd(*p);
            ASSERT_TRUE(e.finished);
            ASSERT_NE(e.status, kNoMount) << "no file system of its own could be mounted for the child";
            EXPECT_EQ(e.status, 1);
            // Qt may warn about the folders too; the program's own line is one.
            const QStringList said = e.errLines.filter(QStringLiteral("cannot start"));
            ASSERT_EQ(said.size(), 1) << e.errLines.join('\n').toStdString();
            EXPECT_TRUE(said.front().startsWith(text)) << said.front().toStdString() << "\n" << text.toStdString();
            ASSERT_EQ(e.boxes.size(), 1) << e.boxes.join('\n').toStdString();
            EXPECT_EQ(e.boxes.front(), "3|" + QString::fromLatin1(program.file) + "|" + said.front());
        }
    }
}

// A second start raises the running copy and ends quietly: status 0, nothing said, no box; also
// where the runtime folder's path leaves the socket's name too long (29 characters end the DSP
// flasher's, 48 the keypad flasher's).
TEST_F(FlasherStart, ASecondStartBesideARunningCopyEndsQuietly)
{
    for (int length : {20, 60}) {
        for (const Program& program : kPrograms) {
            SCOPED_TRACE(std::to_string(length) + ", " + program.file);
            place(folder(length), folder(20));
            auto first = start(program, Child::AsIs);
            // Running once it answers.
            bool answered = false;
            for (int i = 0; i < 600 && !answered && first->state() == QProcess::Running; ++i)
                if (!(answered = torvel::SingleInstance::knock(program.name, 500)))
                    QThread::msleep(50);
            ASSERT_TRUE(answered) << QString::fromLocal8Bit(first->readAllStandardError()).toStdString();
            auto second = start(program, Child::AsIs);
            const Ended e = waitForEnd(*second);
            ASSERT_TRUE(e.finished);
            EXPECT_EQ(e.status, 0);
            EXPECT_TRUE(e.errLines.isEmpty()) << e.errLines.join('\n').toStdString();
            EXPECT_TRUE(e.boxes.isEmpty()) << e.boxes.join('\n').toStdString();
            EXPECT_EQ(first->state(), QProcess::Running);
            running_.push_back(std::move(first));
        }
    }
}

} // namespace
