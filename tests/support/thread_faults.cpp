#include "thread_faults.h"

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// What Qt 6 says, in any of its modules, when an object is used from a thread not its own; each
// part is matched ignoring case. Timers, socket notifiers and thread storage on a thread without
// an event loop (a std::thread) all say "threads started with QThread".
constexpr const char* kSaysAnotherThread[] = {
    "in a different thread",                  // a parent, a child, an event filter
    "from a different thread",                // a basic timer stopped
    "owned by a different thread",            // an event sent (Qt's debug builds)
    "in another thread",                      // posted events sent for another thread's object
    "from another thread",                    // timers started or stopped, notifiers switched
    "threads started with QThread",           // a timer or a notifier on a thread with no loop
    "is not the object's thread",             // moveToThread called from the wrong thread
    "cannot move to target thread",           //
    "cannot be moved to a new thread",        // a widget moved off the GUI thread
    "outside the gui thread",                 // pixmaps, surfaces
    "outside of gui thread",                  //
    "does not belong to the calling thread",  // a database connection
    "destroyed while thread is still running",
    "tried to wait on itself",
};

QtMessageHandler previous = nullptr;
std::atomic<bool> ended{false};
std::atomic<int> late{0};

bool saysAnotherThread(const QString& message)
{
    for (const char* part : kSaysAnotherThread)
        if (message.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    return false;
}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg && saysAnotherThread(message)) {
        const std::string text = message.toStdString();
        if (!ended) {
            ADD_FAILURE() << "Qt warned of an object used from a thread not its own: \"" << text << "\"";
        } else {
            ++late;
            std::fprintf(stderr, "after the tests, Qt warned of an object used from a thread not its own: \"%s\"\n",
                         text.c_str());
        }
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

ThreadFaults::ThreadFaults() { previous = qInstallMessageHandler(onMessage); }

ThreadFaults::~ThreadFaults() { qInstallMessageHandler(previous); }

void ThreadFaults::testsEnded() { ended = true; }

int ThreadFaults::exitCode(int testsResult) const { return testsResult != 0 || late > 0 ? 1 : 0; }
