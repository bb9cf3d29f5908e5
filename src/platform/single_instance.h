#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

namespace torvel {

// The local-socket name of a program found by its main window's class and caption. The readable
// part keeps only [A-Za-z0-9_-]; a hash of the exact pair keeps names apart that sanitise alike.
// The same pair gives the same name in every process and on every run.
QString instanceServerName(const QString& windowClass, const QString& caption);

// One running copy per user: the first copy claims the name and listens on it; a later start or
// the main program's launcher knocks, and the running copy is asked to raise its window.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is the first: it then listens and emits raiseRequested() on a knock.
    // False when another copy holds the name (the caller knocks and exits).
    bool claim();
    // Asks a running copy to raise itself; true when one answered.
    static bool knock(const QString& serverName, int timeoutMs = 2000);

signals:
    void raiseRequested();

private:
    void onConnection();

    QString name_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace torvel
