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

    // True when this is the first copy; false after the running copy was asked to come forward.
    bool claim();
    // Shows the dialog modally; the program ends when it closes.
    int run();
    CFlasherDlg& dialog() { return dialog_; }

private:
    QString name_;
    SingleInstance instance_;
    CFlasherDlg dialog_;
};

} // namespace torvel::dsp
