#include "program_end.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "user_wait.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// The pair the handler writes the signal's number into; the notifier reads it on the GUI thread.
int pipeEnds[2] = {-1, -1};
QtMessageHandler earlierHandler = nullptr;
bool displayLostSeen = false;
bool starting = false;
const ProgramEnd* current = nullptr;
std::function<void(const QString&)> displayLost;

extern "C" void onEndSignal(int signal)
{
    const int saved = errno;
    const char c = char(signal);
    if (pipeEnds[0] >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(pipeEnds[0], &c, 1);
    }
    errno = saved;
}

// A write to the display's socket after the X server died raises SIGPIPE, whose default ends the
// process at once, before the toolkit reads the broken connection and the program's end gives back
// what it owes. Caught rather than ignored, so that a program started from here gets the default
// again: the write fails with EPIPE instead, and the broken connection is seen as such.
extern "C" void onBrokenPipe(int) {}

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The toolkit ends the process right after this warning: what the program owes its drives is
    // given back first, on this thread, once.
    if ((type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) && !displayLostSeen && displayLost &&
        ProgramEnd::SaysDisplayLost(message) && QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        displayLostSeen = true;
        if (earlierHandler)
            earlierHandler(type, context, message);
        else
            qt_message_output(type, context, message);
        displayLost(QStringLiteral("The display went away: ") + message.simplified());
        return;
    }
    if (earlierHandler)
        earlierHandler(type, context, message);
    else
        qt_message_output(type, context, message);
}

void defaultHandlers()
{
    for (int s : kSignals)
        std::signal(s, SIG_DFL);
}

} // namespace

ProgramEnd::ProgramEnd(End end, QObject* parent) : QObject(parent), end_(std::move(end))
{
    current = this;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) == 0) {
        notifier_ = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, [this] { signalled(); });
        struct sigaction action {};
        action.sa_handler = onEndSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int s : kSignals)
            ::sigaction(s, &action, nullptr);
    }
    struct sigaction pipe {};
    pipe.sa_handler = onBrokenPipe;
    sigemptyset(&pipe.sa_mask);
    pipe.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &pipe, nullptr);
    displayLostSeen = false;
    torvel::UserWait::setDisplayGone(false);
    displayLost = [this](const QString& why) {
        // A signal's end may be under way, in a box or a wait: it is never returned to either.
        ended_ = true;
        torvel::UserWait::setDisplayGone(true);
        end_(why, How::WithoutDisplay);
    };
    earlierHandler = qInstallMessageHandler(onMessage);
}

ProgramEnd::~ProgramEnd()
{
    if (current == this)
        current = nullptr;
    defaultHandlers();
    qInstallMessageHandler(earlierHandler);
    earlierHandler = nullptr;
    displayLost = nullptr;
    delete notifier_;
    for (int& fd : pipeEnds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void ProgramEnd::setStarting(bool on) { starting = on; }

bool ProgramEnd::installed() { return current != nullptr; }

bool ProgramEnd::SaysDisplayLost(const QString& message)
{
    return message.contains(QLatin1String("X11 connection broke")) ||
           message.contains(QLatin1String("Wayland connection broke"));
}

void ProgramEnd::signalled()
{
    char c = 0;
    int signal = 0;
    while (::read(pipeEnds[1], &c, 1) == 1)
        signal = c;
    if (signal == 0 || ended_)
        return;
    ended_ = true;
    // A second signal while the program gives things back ends it at once, as the user asked twice.
    defaultHandlers();
    end_(QStringLiteral("Ended by signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(::strsignal(signal))),
         starting ? How::Now : How::Unwind);
}
