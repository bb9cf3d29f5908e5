#include "com_port_mutex.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

namespace {

QString& folderOverride()
{
    static QString f;
    return f;
}

QString lockFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

ComPortMutex::ComPortMutex() = default;
ComPortMutex::~ComPortMutex() = default;

void ComPortMutex::setFolder(const QString& folder) { folderOverride() = folder; }

bool ComPortMutex::create(int port)
{
    QDir().mkpath(lockFolder());
    auto lock = std::make_unique<QLockFile>(QDir(lockFolder()).filePath(QStringLiteral("COM_PORT%1.lock").arg(port)));
    // A lock left by a copy that died is taken over; a live holder means the name exists.
    lock->setStaleLockTime(0);
    const bool created = lock->tryLock(0);
    if (created)
        lock_ = std::move(lock);
    return created;
}
