#include "start_up.h"

#include <QApplication>
#include <QDialog>
#include <memory>

#include "about_form.h"
#include "help_window.h"
#include "main_form.h"
#include "main_god_form.h"
#include "program_end.h"
#include "setting_form.h"
#include "torvel_comm.h"
#include "welcome_form.h"
#include "window_seams.h"
#include "wizard_tables.h"

TTorvelB_B_About_F* TorvelB_B_About_F = nullptr;

namespace {

// Made before the splash and gone after the main window: a signal at any moment of the run ends
// the program its own way, and is logged. Not freed at an end that leaves the process at once.
ProgramEnd* programEnd = nullptr;
// Why the program was asked to end before its main window was there to end it (during the splash,
// nothing made yet, no log open): it ends as soon as the main window is.
QString endAskedEarly;

constexpr int kSplashPauseMs = 1000;

// The seam dialogs made before the about box, and after it.
constexpr DialogKind kDialogsBefore[] = {
    DialogKind::ParaWriteDlg, DialogKind::ParaCVTUser,  DialogKind::ParaChgVer,
    DialogKind::ParaConfig,   DialogKind::GainMsg,      DialogKind::ScopeStop,
    DialogKind::ScopeFFT,     DialogKind::ParaKpdFiles, DialogKind::ParaWizardInput,
};
constexpr DialogKind kDialogsAfter[] = {DialogKind::ParaCmpType, DialogKind::ParaKpdInputFileName};

void createDialogs(const DialogKind* first, const DialogKind* last)
{
    const auto& make = windowSeams().createDialog;
    for (const DialogKind* k = first; k != last; ++k)
        SetHiddenDialog(*k, make ? make(*k) : nullptr);
}

template <class T>
void destroy(T*& window)
{
    delete window;
    window = nullptr;
}

} // namespace

bool StartUp(torvel::Clock& clock)
{
    // Every loop the start runs (the splash's, its boxes', the settings dialog's) is its own, and
    // none of them would see an end that waits for the main loop.
    struct Starting {
        Starting() { ProgramEnd::setStarting(true); }
        ~Starting() { ProgramEnd::setStarting(false); }
    } starting;
    programEnd = new ProgramEnd([](const QString& why, ProgramEnd::How how) {
        if (Main_F)
            Main_F->endUnattended(why, how);
        else
            endAskedEarly = why;
    });
    auto splash = std::make_unique<TWelcomeForm_F>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();
    clock.sleepMs(kSplashPauseMs);
    QCoreApplication::setApplicationName(QString::fromLatin1(kAppTitle));

    new TMain_F;  // sets Main_F
    if (!endAskedEarly.isEmpty())
        Main_F->endUnattended(endAskedEarly, ProgramEnd::How::Now);
    if (!Main_F->initialized())
        return false;
    Setting_F = new TSetting_F(DriveComm);
    createDialogs(std::begin(kDialogsBefore), std::end(kDialogsBefore));
    MainGod_F = new TMainGod_F;
    // Building the about box is what asks the user for the link settings, before anything shows.
    TorvelB_B_About_F = new TTorvelB_B_About_F([] { Setting_F->exec(); });
    createDialogs(std::begin(kDialogsAfter), std::end(kDialogsAfter));
    splash.reset();
    Main_F->showMaximized();
    return true;
}

void ShutDown()
{
    destroy(Main_F);
    destroy(programEnd);
    for (auto k : {DialogKind::ParaKpdInputFileName, DialogKind::ParaCmpType}) {
        delete HiddenDialog(k);
        SetHiddenDialog(k, nullptr);
    }
    destroy(TorvelB_B_About_F);
    destroy(MainGod_F);
    for (auto it = std::rbegin(kDialogsBefore); it != std::rend(kDialogsBefore); ++it) {
        delete HiddenDialog(*it);
        SetHiddenDialog(*it, nullptr);
    }
    destroy(Setting_F);
    HelpWindow::destroyInstance();
    // Every wizard window went with the main window; the tables they shared go last.
    FreeWizardTables();
}

int RunTorvelB()
{
    int result = 1;
    // A signal that came once the start was over waits for the main loop.
    if (StartUp() && !Main_F->ended())
        result = QApplication::exec();
    ShutDown();
    // Last of all, with every worker joined and every window gone.
    DriveComm.ClosePort();
    return result;
}
