#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QRegularExpression>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace torvel {

namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kAnswer[] = "ok\n";
// The longest path a local socket takes: Qt keeps a byte before and after it in the address.
constexpr qsizetype kMaxSocketPath = qsizetype(sizeof(sockaddr_un::sun_path)) - 2;

// Both the socket and the lock live in the user's runtime directory, so two users on one machine
// each have their own copy and nobody else can knock.
QString runtimePath(const QString& leaf)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(leaf);
}

QString systemText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Why a server could not listen, in words: the toolkit names a few errors and gives the others as
// "QLocalServer::listen: Unknown error 21", the number being the system's error.
QString listenFailure(const QLocalServer& server)
{
    const QString told = server.errorString();
    static const QRegularExpression unknown(QStringLiteral("Unknown error (\\d+)$"));
    const QRegularExpressionMatch m = unknown.match(told);
    return m.hasMatch() ? systemText(m.captured(1).toInt()) : told;
}

// Where the socket of a name is: in the runtime folder where its path fits a socket's address,
// else in the user's own folder in the temporary folder, made when `make`. Empty, with the reason
// in *why, where there is no place for it: that folder is taken by something that is not a folder
// of this user's that nobody else may enter (another user could listen there in its stead).
QString socketPath(const QString& name, bool make, QString* why)
{
    const QString wanted = runtimePath(name);
    const qsizetype wantedSize = QFile::encodeName(wanted).size();
    if (wantedSize <= kMaxSocketPath)
        return wanted;
    const QString folder = QDir(QDir::tempPath()).filePath(QStringLiteral("torvel-%1").arg(::geteuid()));
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(wanted), QCryptographicHash::Sha1).toHex();
    const QString path = folder + u'/' + QString::fromLatin1(hash.left(24));
    auto refuse = [&](const QString& instead) {
        if (why)
            *why = QStringLiteral("the path of its socket %1 is too long for a local socket (%2 bytes, at most %3), "
                                  "and %4")
                       .arg(wanted)
                       .arg(wantedSize)
                       .arg(kMaxSocketPath)
                       .arg(instead);
        return QString();
    };
    if (QFile::encodeName(path).size() > kMaxSocketPath)
        return refuse(QStringLiteral("so is %1 in the temporary folder").arg(path));
    const QByteArray native = QFile::encodeName(folder);
    if (make && ::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(QStringLiteral("the folder %1 for it cannot be made (%2)").arg(folder, systemText(errno)));
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return refuse(QStringLiteral("the folder %1 for it cannot be found (%2)").arg(folder, systemText(errno)));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return refuse(QStringLiteral("%1, where it would go instead, is not a folder of this user's that nobody else "
                                     "may enter")
                          .arg(folder));
    return path;
}

} // namespace

QString instanceServerName(const QString& windowClass, const QString& caption)
{
    const QString pair = windowClass + QChar(0x1F) + caption;
    QString readable;
    for (QChar c : windowClass + caption) {
        const bool keep = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
                          || c == u'_' || c == u'-';
        readable += keep ? c : QChar(u'_');
    }
    const QByteArray hash = QCryptographicHash::hash(pair.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return readable.left(64) + u'-' + QString::fromLatin1(hash);
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), name_(std::move(serverName))
{
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim(int answerWaitMs)
{
    if (server_)
        return Claim::First;
    failure_.clear();
    const QString lockPath = runtimePath(name_ + QStringLiteral(".lock"));
    auto lock = std::make_unique<QLockFile>(lockPath);
    const QDeadlineTimer deadline(answerWaitMs);
    // The lock decides who is first even when two copies start at once; QLockFile takes over a lock
    // whose process has died, so a crash does not block the next start.
    for (errno = 0; !lock->tryLock(0); errno = 0) {
        // QLockFile keeps no reason of its own: the errno of the call that failed is it.
        const int err = errno;
        if (lock->error() != QLockFile::LockFailedError) {
            failure_ = QStringLiteral("its lock file %1 cannot be written (%2)")
                           .arg(lockPath, err ? systemText(err) : QStringLiteral("no reason given"));
            return Claim::Failed;
        }
        if (knock(name_, 1000))
            return Claim::Raised;
        if (deadline.hasExpired()) {
            qint64 pid = 0;
            QString host, application;
            lock->getLockInfo(&pid, &host, &application);
            failure_ = QStringLiteral("another copy (process %1) holds its lock file %2 but does not answer")
                           .arg(pid)
                           .arg(lockPath);
            return Claim::Failed;
        }
        QThread::msleep(50);
    }
    lock_ = std::move(lock);
    return listen();
}

SingleInstance::Claim SingleInstance::listen()
{
    const QString path = socketPath(name_, true, &failure_);
    if (!path.isEmpty()) {
        QLocalServer::removeServer(path); // a socket file left by a copy that crashed
        auto* server = new QLocalServer(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (server->listen(path)) {
            connect(server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
            server_ = server;
            return Claim::First;
        }
        failure_ = QStringLiteral("it cannot listen on %1 (%2)").arg(path, listenFailure(*server));
        delete server;
    }
    // A copy nobody can reach keeps no name: the next start tries afresh.
    lock_.reset();
    return Claim::Failed;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine();
            if (line == kRaise) {
                socket->write(kAnswer);
                socket->flush();
                emit raiseRequested();
            }
            socket->disconnectFromServer();
        });
    }
}

bool SingleInstance::knock(const QString& serverName, int timeoutMs)
{
    const QString path = socketPath(serverName, false, nullptr);
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == kAnswer;
}

} // namespace torvel
