#pragma once

#include <QString>

#include "flasher_dlg.h"
#include "single_instance.h"

namespace torvel::dsp {

// The program: one dialog per user. A second start raises the running copy's dialog instead, and
// so does the main program's launcher, which knocks on the same name.
class CFlasherApp {
public:
    // The name the main program knocks on: the dialog's window class and its caption.
    static QString serverName();

    explicit CFlasherApp(const QString& serverName = CFlasherApp::serverName());

    // -1 when this is the first copy; otherwise the status to end with: 0 after the running copy
    // was asked to come forward, else (said on stderr and in a box) why no copy can be reached.
    int claim();
    // Shows the dialog modally; the program ends when it closes.
    int run();
    CFlasherDlg& dialog() { return dialog_; }

private:
    SingleInstance instance_;
    CFlasherDlg dialog_;
};

} // namespace torvel::dsp
