#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace torvel {

namespace {

constexpr char kRaise[] = "raise\n";
constexpr char kAnswer[] = "ok\n";

// Both the socket and the lock live in the user's runtime directory, so two users on one machine
// each have their own copy and nobody else can knock.
QString runtimePath(const QString& leaf)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(leaf);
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

bool SingleInstance::claim()
{
    if (server_)
        return true;
    // The lock decides who is first even when two copies start at once; QLockFile takes over a lock
    // whose process has died, so a crash does not block the next start.
    auto lock = std::make_unique<QLockFile>(runtimePath(name_ + QStringLiteral(".lock")));
    if (!lock->tryLock(0))
        return false;
    const QString path = runtimePath(name_);
    QLocalServer::removeServer(path); // a socket file left by a copy that crashed
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    server_ = server;
    lock_ = std::move(lock);
    return true;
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
    QLocalSocket socket;
    socket.connectToServer(runtimePath(serverName));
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
