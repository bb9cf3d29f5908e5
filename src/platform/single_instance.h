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
//
// The lock file and the socket live in the user's runtime folder. A socket's address holds a
// path of at most 106 bytes; where the runtime folder's path leaves the name too long, the socket
// goes into a folder of the user's own in the temporary folder (mode 0700, checked), named by a
// hash of the path it stands for, so every copy and the launcher still meet at one place.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,   // this process listens and emits raiseRequested() on a knock
        Raised,  // another copy holds the name and came forward when asked
        Failed,  // neither: failure() says why
    };

    explicit SingleInstance(QString serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // A copy that holds the lock but has no socket yet may still be starting: it is asked again
    // until answerWaitMs have passed, and taken over when its lock goes.
    Claim claim(int answerWaitMs = 5000);
    // Why the last claim() failed, as a sentence's end for the user ("its lock file ... cannot be
    // written (File too large)").
    const QString& failure() const { return failure_; }
    // Asks a running copy to raise itself; true when one answered.
    static bool knock(const QString& serverName, int timeoutMs = 2000);

signals:
    void raiseRequested();

private:
    void onConnection();
    Claim listen();

    QString name_;
    QString failure_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

} // namespace torvel
