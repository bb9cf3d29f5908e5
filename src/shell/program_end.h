#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

// The ways the program is ended without the user closing it: a signal that asks it to end
// (SIGTERM at a logout or a shutdown, SIGHUP when its terminal or session goes, SIGINT and SIGQUIT
// from its terminal: Ctrl+C, Ctrl+\), and the display going away under it. Each runs `end` once
// on the GUI thread, with a line that says why and how the program may end. One at a time: the
// program's main window owns it.
class ProgramEnd final : public QObject {
public:
    enum class How {
        // A signal from the main loop, soon after it came: the program may first leave the boxes
        // and loops it is in.
        Unwind,
        // A signal while the start still runs (its splash, its boxes, the link settings asked
        // for): no main loop is there to return to, so the process ends from here.
        Now,
        // The display went away: from inside the toolkit's last warning, before the toolkit ends
        // the process itself. Nothing on the stack below is ever returned to, and nothing may talk
        // to the display any more (a call into it ends the process part way).
        WithoutDisplay,
    };
    using End = std::function<void(const QString& why, How how)>;
    explicit ProgramEnd(End end, QObject* parent = nullptr);
    ~ProgramEnd() override;

    // The start shows its splash and its boxes from here until its main loop runs: a signal meanwhile
    // ends the program at once.
    static void setStarting(bool starting);

    // The toolkit's warning that its display connection broke, as it words it for X11 and Wayland.
    static bool SaysDisplayLost(const QString& message);

    // One is there already: the start made it before its splash, so that a signal is never
    // missed, and the main window uses that one.
    static bool installed();

private:
    void signalled();

    End end_;
    QSocketNotifier* notifier_ = nullptr;
    bool ended_ = false;
};
