#pragma once

#include <QColor>
#include <QString>
#include <atomic>
#include <functional>

class QObject;

// What the working windows need of the main window, declared below them so that none of them
// depends on the shell: the open flags of the MDI children, the message page, and the timer that
// reopens the scope window. The main window installs the hooks; without one, a call does nothing.

// One flag per MDI child: set by the main window's command that creates the window, cleared by
// the window itself when it closes. The debug display reads them from its timer.
extern std::atomic<bool> bScopeOpen;
extern std::atomic<bool> bGainOpen;
extern std::atomic<bool> bDIOOpen;
extern std::atomic<bool> bMonOpen;
extern std::atomic<bool> bAnalogOpen;
extern std::atomic<bool> bSysInfOpen;
extern std::atomic<bool> bAlarmOpen;
extern std::atomic<bool> bParaOpen;
extern std::atomic<bool> bWizardOpen;
extern std::atomic<bool> bCfgToolOpen;
extern std::atomic<bool> bToolsOpen;
// Set while the main window closes the program: a window closed then logs what it could not give
// back to the drive, and the program's last box says it once.
extern std::atomic<bool> bProgramEnding;
// True when the parameter editor was opened from the Parameter menu, false when for the wizard.
extern std::atomic<bool> bParaFromMenu;

// Adds a line to the main window's message page and brings the page to the front.
void AddMainMsg(const QString& text);
// Empties the message page.
void ClearMainMsg();
// Shows the left panel that holds the message page; checks its "Project" menu item when asked.
void ShowMainMsgPanel(bool checkMenuItem);
// The panel's width and the colour of the message text.
void SetMainMsgLook(int panelWidth, const QColor& textColour);
// The link's state in panel 3 of the main window's status bar, in the current language: "ON Line"
// while bOnLine, else "OFF Line". Any thread.
QString LinkStateText(bool onLine);
void ShowLinkState();
// Starts the main window's timer that reopens the scope window with the other buffer length once
// the current scope window has closed.
void EnableReOpenScope();
// What a worker reports after the window it worked for has closed (what a drive did not take of
// what the window gave back): the main window shows it in a box, as the window would have. At the
// program's end it is a line of the log, where the end's own list names once what stays owed.
// GUI thread.
void ShowAfterWindowClosed(const QString& text);

struct MainWindowHooks {
    std::function<void(const QString&)> addMessage;
    std::function<void()> clearMessages;
    std::function<void()> reopenScope;
    std::function<void(bool checkMenuItem)> showPanel;
    std::function<void(int panelWidth, const QColor& textColour)> panelLook;
    std::function<void(const QString&)> showAfterWindowClosed;
};
// Installs the main window's hooks; they are dropped when owner is destroyed.
void SetMainWindowHooks(QObject* owner, MainWindowHooks hooks);
