#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QWidget;

// Looked-up user texts with the English text built in as the default. Keys carry the language
// index nLangSW: "<number>.<language>". A missing file, section or key gives def; a key with an
// empty value gives the empty text.

// The longest text taken from a text file (Message.ini, SysMessage.ini, Caption.ini, AlarmInf.ini):
// a label or a message box with a text far longer shows nothing more useful and can take the
// window seconds to lay out.
inline constexpr qsizetype kMaxTextBytes = 4096;

// Message.ini, section = the component's objectName.
QString GetFormMsg(const QObject* component, int number, const QString& def);
QString GetFormMsg(const QString& componentName, int number, const QString& def);
// Message.ini, a named section ("CTorvel_COMM", "My_Str", "ParaThread", ...).
QString GetMsg(const QString& section, int number, const QString& def);
// A text made of messages of the named sections of Message.ini, their %1.. parts filled, and of
// what reads the same in every language (numbers, codes, names, the system's error texts), as it
// reads in language to when it was made in language from: each message it holds is put in to's
// words. A text kept on screen follows a language switch so.
QString RewordMessages(const QString& text, const QStringList& sections, int from, int to);
// SysMessage.ini, a named section.
QString GetSysMsg(const QString& section, int number, const QString& def);
// SysMessage.ini, key without the language ("Motor Inf Value").
QString GetSysMsgNoLang(const QString& section, int number, const QString& def);
// SysMessage.ini, section "Global value".
QString GetGlobalMsg(int number, const QString& def);
// Caption.ini, section "Parameters", key "P<group>-<number, two digits>.<language>".
QString GetParaCaption(int group, int number, const QString& def);

// Caption.ini, a window's title ("Cap.<language>" in the section named after its objectName), for
// a text that names the window when the window itself may be gone.
QString GetWindowCaption(const QString& windowName, const QString& def);

// Applies Caption.ini to a window: its title from "Cap.<language>" in the section named after
// the window's objectName, then, for every object it holds whose class is exactly one of QLabel,
// QPushButton, QGroupBox, QCheckBox, QRadioButton, QToolButton, QAction, QMenu or a QTabWidget
// page, its text from "<objectName>.Cap.<language>". Tool buttons (and actions shown on a tool
// bar) take the same text as their tool tip. Subclasses are skipped. A missing key gives the
// text the code itself gave the control (the designed one, or the one it set since the last
// captions were applied), so that a switch back to English brings back the English captions a
// file has no English key for. MDI children and windows of their own inside it are forms with
// their own sections and are left out. GUI thread only.
void LoadCaptions(QWidget* window);

// One lookup of a text: the file ("Caption.ini", "Message.ini", "SysMessage.ini"), the section,
// the key as looked up (language included), the built-in text, whether the file holds the key, and
// the text the lookup gave. control: the window or control whose caption LoadCaptions looked up;
// nullptr for messages.
struct TextLookup {
    QString file;
    QString section;
    QString key;
    QString def;
    bool found = false;
    QString text;
    const QObject* control = nullptr;
};
// Lets the check that every text the program shows has its translations see each lookup as it is
// made, on the thread that makes it (workers look up their messages too); an empty function ends it.
void SetTextLookupObserver(std::function<void(const TextLookup&)> observer);

// Writes a panel of the main window's status bar, the text cut at torvel::kMaxShownLine; nothing
// while no main window is set.
void SetStatusText(int panel, const QString& text);
// The main window installs its status-bar writer here (cleared when owner is destroyed).
void SetStatusTextHook(QObject* owner, std::function<void(int, const QString&)> write);
