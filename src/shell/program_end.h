#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

// The ways the program is ended without the user closing it: a signal that asks it to end
// (SIGTERM at a logout or a shutdown, SIGHUP when its terminal or session goes, SIGINT from a
// terminal), and the display going away under it. Each runs `end` once on the GUI thread, with a
// line that says why: a signal from the event loop, soon after it came (at once false: the program
// may first leave the boxes and loops it is in); a lost display from inside the toolkit's last
// warning, before the toolkit ends the process itself (at once true: nothing on the stack below is
// ever returned to). One at a time: the program's main window owns it.
class ProgramEnd final : public QObject {
public:
    using End = std::function<void(const QString& why, bool atOnce)>;
    explicit ProgramEnd(End end, QObject* parent = nullptr);
    ~ProgramEnd() override;

    // The toolkit's warning that its display connection broke, as it words it for X11 and Wayland.
    static bool SaysDisplayLost(const QString& message);

private:
    void signalled();

    End end_;
    QSocketNotifier* notifier_ = nullptr;
    bool ended_ = false;
};
