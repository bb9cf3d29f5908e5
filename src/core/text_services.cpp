#include "text_services.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "diag_log.h"
#include "ini_file.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "shown_text.h"

namespace {

using Observer = std::function<void(const TextLookup&)>;
std::mutex observerMutex;
std::shared_ptr<const Observer> observer;
std::atomic<bool> observed{false};

// The file decides how its values read: UTF-8 throughout, or each value in the code page of the
// language its key ends in.
QString lookup(const std::atomic<torvel::IniFile*>& file, const char* fileName, const QString& section,
               const QString& key, const QString& def, const QObject* control = nullptr)
{
    torvel::IniFile* ini = file.load();
    QString text = ini ? ini->readString(section, key, def, kMaxTextBytes) : def;
    if (observed.load(std::memory_order_acquire)) {
        std::shared_ptr<const Observer> see;
        {
            const std::lock_guard<std::mutex> lock(observerMutex);
            see = observer;
        }
        if (see)
            (*see)({QString::fromLatin1(fileName), section, key, def, ini && ini->valueExists(section, key), text,
                    control});
    }
    return text;
}

constexpr char kCaptionFile[] = "Caption.ini";
constexpr char kMessageFile[] = "Message.ini";
constexpr char kSysMessageFile[] = "SysMessage.ini";

// The text the code itself gave a caption: the designed one, or the one it set since the captions
// were applied last. A key missing in the language chosen now gives it back, whatever language
// the captions were in before.
QString ownText(QObject* o, const char* designedName, const char* appliedName, const QString& current)
{
    const QVariant applied = o->property(appliedName);
    if (!applied.isValid() || applied.toString() != current)
        o->setProperty(designedName, current);
    return o->property(designedName).toString();
}

QString langKey(const QString& name, int language) { return name + '.' + QString::number(language); }

QPointer<QObject> statusOwner;
std::function<void(int, const QString&)> statusWrite;

bool isClass(const QObject* o, const char* name) { return std::strcmp(o->metaObject()->className(), name) == 0; }

// A QTabWidget's page is a plain QWidget inside the tab widget's stack. Only the page's class
// decides: the page control holding it may be a window's own subclass.
QTabWidget* tabOfPage(QObject* o)
{
    if (!isClass(o, "QWidget") || !o->parent() || !isClass(o->parent(), "QStackedWidget"))
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(o->parent()->parent());
    return tabs && tabs->indexOf(static_cast<QWidget*>(o)) >= 0 ? tabs : nullptr;
}

bool onToolBar(const QAction* action)
{
    for (QObject* o : action->associatedObjects())
        if (qobject_cast<QToolBar*>(o))
            return true;
    return false;
}

// Sets one object's caption when its class is one that carries a caption; others are left alone.
void applyCaption(QObject* o, const QString& section, int lang)
{
    auto caption = [&](const QString& current) {
        const QString text = lookup(CaptionIni, kCaptionFile, section,
                                    o->objectName() + QStringLiteral(".Cap.") + QString::number(lang),
                                    ownText(o, "torvelDesignedCaption", "torvelAppliedCaption", current), o);
        o->setProperty("torvelAppliedCaption", text);
        return text;
    };
    if (isClass(o, "QLabel")) {
        auto* w = static_cast<QLabel*>(o);
        w->setText(caption(w->text()));
    } else if (isClass(o, "QPushButton") || isClass(o, "QCheckBox") || isClass(o, "QRadioButton")) {
        auto* w = static_cast<QAbstractButton*>(o);
        w->setText(caption(w->text()));
    } else if (isClass(o, "QToolButton")) {
        auto* w = static_cast<QToolButton*>(o);
        w->setText(caption(w->text()));
        w->setToolTip(w->text());
    } else if (isClass(o, "QGroupBox")) {
        auto* w = static_cast<QGroupBox*>(o);
        w->setTitle(caption(w->title()));
    } else if (isClass(o, "QMenu")) {
        auto* w = static_cast<QMenu*>(o);
        w->setTitle(caption(w->title()));
    } else if (isClass(o, "QAction")) {
        auto* a = static_cast<QAction*>(o);
        a->setText(caption(a->text()));
        if (onToolBar(a))
            a->setToolTip(a->text());
    } else if (QTabWidget* tabs = tabOfPage(o)) {
        int index = tabs->indexOf(static_cast<QWidget*>(o));
        tabs->setTabText(index, caption(tabs->tabText(index)));
    }
}

// An MDI child or a window of its own inside the one being translated is a form with its own
// section, and it applies its own captions. Menus and other pop-ups, tool tips and floating tool
// bars are windows too, yet they belong to the window being translated.
bool isOwnForm(const QObject* o)
{
    if (!o->isWidgetType())
        return false;
    const auto* w = static_cast<const QWidget*>(o);
    if (qobject_cast<const QMdiSubWindow*>(w))
        return true;
    const Qt::WindowType type = w->windowType();
    return w->isWindow() && type != Qt::Popup && type != Qt::ToolTip && type != Qt::Tool;
}

void applyCaptionsBelow(QObject* parent, const QString& section, int lang)
{
    const QObjectList below = parent->children();  // a caption may add children (a rich-text label)
    for (QObject* o : below) {
        if (isOwnForm(o))
            continue;
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_")))
            applyCaption(o, section, lang);
        applyCaptionsBelow(o, section, lang);
    }
}

} // namespace

QString GetFormMsg(const QObject* component, int number, const QString& def)
{
    return GetFormMsg(component ? component->objectName() : QString(), number, def);
}

QString GetFormMsg(const QString& componentName, int number, const QString& def)
{
    return GetMsg(componentName, number, def);
}

QString GetMsg(const QString& section, int number, const QString& def)
{
    int lang = nLangSW.load();
    return lookup(MessageIni, kMessageFile, section, langKey(QString::number(number), lang), def);
}

QString RewordMessages(const QString& text, const QStringList& sections, int from, int to)
{
    torvel::IniFile* ini = MessageIni.load();
    if (!ini || from == to || text.isEmpty())
        return text;
    // Each message in both languages, cut at its %1.. parts: the pieces between them are what the
    // text holds of the message whatever was put in its parts.
    static const QRegularExpression part(QStringLiteral("%\\d"));
    struct Piece {
        QString was, now;
    };
    std::vector<Piece> pieces;
    const QString fromEnd = QLatin1Char('.') + QString::number(from);
    for (const QString& section : sections)
        for (const QString& key : ini->keyNames(section)) {
            if (!key.endsWith(fromEnd))
                continue;
            const QString number = key.chopped(fromEnd.size());
            const QString was = ini->readString(section, key, QString(), kMaxTextBytes);
            const QString now = ini->readString(section, langKey(number, to), was, kMaxTextBytes);
            const QStringList wasPieces = was.split(part), nowPieces = now.split(part);
            if (wasPieces.size() != nowPieces.size())
                continue;
            for (qsizetype i = 0; i < wasPieces.size(); ++i)
                if (wasPieces[i].trimmed().size() >= 2 && wasPieces[i] != nowPieces[i])
                    pieces.push_back({wasPieces[i], nowPieces[i]});
        }
    // The longest piece first where several begin at one place; a piece put in is not read again.
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.was.size() > b.was.size(); });
    QString out;
    for (qsizetype at = 0; at < text.size();) {
        const auto hit = std::find_if(pieces.begin(), pieces.end(),
                                      [&](const Piece& p) { return QStringView(text).sliced(at).startsWith(p.was); });
        if (hit == pieces.end()) {
            out += text[at++];
            continue;
        }
        out += hit->now;
        at += hit->was.size();
    }
    return out;
}

QString GetSysMsg(const QString& section, int number, const QString& def)
{
    int lang = nLangSW.load();
    return lookup(SysMsgIni, kSysMessageFile, section, langKey(QString::number(number), lang), def);
}

QString GetSysMsgNoLang(const QString& section, int number, const QString& def)
{
    return lookup(SysMsgIni, kSysMessageFile, section, QString::number(number), def);
}

QString GetGlobalMsg(int number, const QString& def)
{
    return GetSysMsg(QStringLiteral("Global value"), number, def);
}

QString GetParaCaption(int group, int number, const QString& def)
{
    int lang = nLangSW.load();
    QString key = QString::asprintf("P%d-%02d.%d", group, number, lang);
    return lookup(CaptionIni, kCaptionFile, QStringLiteral("Parameters"), key, def);
}

QString GetWindowCaption(const QString& windowName, const QString& def)
{
    return lookup(CaptionIni, kCaptionFile, windowName, langKey(QStringLiteral("Cap"), nLangSW.load()), def);
}

void LoadCaptions(QWidget* window)
{
    if (!window)
        return;
    try {
        const QString section = window->objectName();
        const int lang = nLangSW.load();
        const QString title =
            lookup(CaptionIni, kCaptionFile, section, langKey(QStringLiteral("Cap"), lang),
                   ownText(window, "torvelDesignedTitle", "torvelAppliedTitle", window->windowTitle()), window);
        window->setWindowTitle(title);
        window->setProperty("torvelAppliedTitle", title);
        SetStatusText(1, window->windowTitle());
        applyCaptionsBelow(window, section, lang);
    } catch (const std::exception& e) {
        Add2Inf(QString::fromUtf8(e.what()));
    }
}

void SetTextLookupObserver(std::function<void(const TextLookup&)> see)
{
    const std::lock_guard<std::mutex> lock(observerMutex);
    observer = see ? std::make_shared<const Observer>(std::move(see)) : nullptr;
    observed.store(observer != nullptr, std::memory_order_release);
}

void SetStatusText(int panel, const QString& text)
{
    QObject* owner = statusOwner.data();
    if (!owner || !statusWrite)
        return;
    // A worker that finds the link gone reports it too; the status bar belongs to the GUI thread.
    if (QThread::currentThread() != owner->thread()) {
        QMetaObject::invokeMethod(owner, [panel, text] { SetStatusText(panel, text); }, Qt::QueuedConnection);
        return;
    }
    statusWrite(panel, torvel::shownLine(text));
}

void SetStatusTextHook(QObject* owner, std::function<void(int, const QString&)> write)
{
    statusOwner = owner;
    statusWrite = owner ? std::move(write) : nullptr;
}
