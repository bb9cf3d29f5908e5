#pragma once

#include <QString>
#include <memory>

class QLockFile;

// The system-wide name of a port's lock ("COM_PORT" and the port index): a lock file in the
// runtime folder that tells a second copy of the program on the same port that the first is
// there. The copies still share the port's use through its exclusive open.
class ComPortMutex {
public:
    ComPortMutex();
    ~ComPortMutex();
    ComPortMutex(const ComPortMutex&) = delete;
    ComPortMutex& operator=(const ComPortMutex&) = delete;

    // False when another running copy already holds the name for this port.
    bool create(int port);

    // Where the lock files live; the runtime folder unless a test chose another (empty: back to it).
    static void setFolder(const QString& folder);

private:
    std::unique_ptr<QLockFile> lock_;
};
