#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "worker_thread.h"

class QDialog;
class QWidget;

// The one place through which the shell makes the windows and workers of the later subsystems
// (parameter editor, scope, tuning and diagnostics, wizard, engineering tools). The program fills
// these in as each subsystem arrives; until then a command finds nothing to create and does
// nothing else.

// MDI children, one per working window.
enum class ChildKind { Scope, Gain, DIO, Mon, Analog, SysInf, Alarm, Para, Wizard, CfgTool, Tools };

// Hidden dialogs made once at start-up, in their creation order (the settings dialog, the hidden
// options dialog and the about box are the shell's own and are made by it between these).
enum class DialogKind {
    ParaWriteDlg,
    ParaCVTUser,
    ParaChgVer,
    ParaConfig,
    GainMsg,
    ScopeStop,
    ScopeFFT,
    ParaKpdFiles,
    ParaWizardInput,
    ParaCmpType,
    ParaKpdInputFileName,
};

// Long-lived workers besides the auto-detect one.
enum class WorkerKind { Para, Monitor };

struct WindowSeams {
    // A new child window (no parent: the main window adopts it), or nullptr when the subsystem is
    // not there. A failure to build is thrown as std::exception and shown by the main window.
    std::function<QWidget*(ChildKind)> createChild;
    // A hidden dialog, or nullptr.
    std::function<QDialog*(DialogKind)> createDialog;
    // The worker, idle, or nullptr.
    std::function<std::unique_ptr<torvel::WorkerThread>(WorkerKind)> createWorker;
    // Hands a chosen parameter file to the editor, and a scope file to the scope window.
    std::function<void(QWidget* editor, const QString& path)> openParaFile;
    std::function<void(QWidget* scope, const QString& path)> loadScopeFile;
    // Ends what a window does with the drive as its close would (a run of the scope stopped, what
    // the I/O window holds owed), without touching the window: the program ends where no window
    // may be closed (its display is gone).
    std::function<void(QWidget* window)> endDriveWork;
    // Stops a list the window writes to the drive before its next write, without waiting and without
    // touching the window: the program ends, and no write of the list may follow the signal that
    // ended it while the end reaches the other windows first.
    std::function<void(QWidget* window)> stopDriveList;
};

void SetWindowSeams(WindowSeams seams);
const WindowSeams& windowSeams();

// The hidden dialog made at start-up, nullptr when there is none.
QDialog* HiddenDialog(DialogKind kind);
void SetHiddenDialog(DialogKind kind, QDialog* dialog);
