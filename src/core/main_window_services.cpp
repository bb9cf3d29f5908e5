/*
 * Holds the open flags of the windows and routes each main-window service through hooks that the
 * main window installs. A hook is called only while its installing owner is alive and the hook is
 * set. Without hooks the services do nothing, except ShowAfterWindowClosed, which writes its text
 * to the log.
 */
#include "main_window_services.h"

#include <QObject>
#include <QPointer>

#include "diag_log.h"
#include "link_globals.h"
#include "text_services.h"

std::atomic<bool> bScopeOpen{false};
std::atomic<bool> bGainOpen{false};
std::atomic<bool> bDIOOpen{false};
std::atomic<bool> bProgramEnding{false};
std::atomic<bool> bMonOpen{false};
std::atomic<bool> bAnalogOpen{false};
std::atomic<bool> bSysInfOpen{false};
std::atomic<bool> bAlarmOpen{false};
std::atomic<bool> bParaOpen{false};
std::atomic<bool> bWizardOpen{false};
std::atomic<bool> bCfgToolOpen{false};
std::atomic<bool> bToolsOpen{false};
std::atomic<bool> bParaFromMenu{false};

namespace {

// GUI thread only, like every caller of these services.
QPointer<QObject> hookOwner;
MainWindowHooks hooks;

// hookOwner is a QPointer, so it reads null once the owner is destroyed; the stored functions stay
// until the next SetMainWindowHooks but are never called.
const MainWindowHooks* installed() { return hookOwner ? &hooks : nullptr; }

} // namespace

void AddMainMsg(const QString& text)
{
    if (auto* h = installed(); h && h->addMessage)
        h->addMessage(text);
}

void ClearMainMsg()
{
    if (auto* h = installed(); h && h->clearMessages)
        h->clearMessages();
}

void ShowMainMsgPanel(bool checkMenuItem)
{
    if (auto* h = installed(); h && h->showPanel)
        h->showPanel(checkMenuItem);
}

void SetMainMsgLook(int panelWidth, const QColor& textColour)
{
    if (auto* h = installed(); h && h->panelLook)
        h->panelLook(panelWidth, textColour);
}

void EnableReOpenScope()
{
    if (auto* h = installed(); h && h->reopenScope)
        h->reopenScope();
}

void ShowAfterWindowClosed(const QString& text)
{
    auto* h = installed();
    if (bProgramEnding || !h || !h->showAfterWindowClosed) {
        Add2Inf(text);
        return;
    }
    h->showAfterWindowClosed(text);
}

void SetMainWindowHooks(QObject* owner, MainWindowHooks newHooks)
{
    hookOwner = owner;
    // A null owner empties the hooks as well, so nothing is kept for an owner that no longer
    // serves them.
    hooks = owner ? std::move(newHooks) : MainWindowHooks{};
}

QString LinkStateText(bool onLine)
{
    return onLine ? GetMsg(QStringLiteral("Main_F"), 131, QStringLiteral("ON Line"))
                  : GetMsg(QStringLiteral("Main_F"), 132, QStringLiteral("OFF Line"));
}

// bOnLine is read at the moment of the call, so the panel shows the link's state as it is then.
void ShowLinkState() { SetStatusText(3, LinkStateText(bOnLine)); }
