#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "program_fixture.h"
#include "text_services.h"

class QAction;
class TParaList_F;

// Whether a text a user reads in a Chinese language is still English: it has no Chinese character
// and a word that is not a name or a unit.
bool NeedsTranslation(const QString& text);

// The main window over the simulated drive with every lookup of the text services recorded, and a
// walk through the windows that notes, per window, what it shows untranslated.
struct LanguageWalk : ProgramFixture {
    struct Looked {
        TextLookup lookup;
        QPointer<QObject> control;
    };

    void SetUp() override;
    void TearDown() override;

    // Chooses a language from the main window's Language menu.
    void setLanguage(const char* command, int language);
    // The lookups made since the last call, in order.
    std::vector<Looked> takeLog();

    // Opens every window from the menus and tool bar, goes each one's main path and notes what
    // it misses in the current language.
    void walk();
    // What the windows miss, per window, except for the windows still being translated (whose
    // misses are printed); empty when nothing is missing.
    std::string report() const;

    // One window's turn: run opens it, goes its path and looks at it; then its boxes and lookups
    // are judged.
    void step(const QString& window, const std::function<void()>& run);
    // A working window from its menu command or tool button, its path, then closed.
    void child(const QString& window, const char* action, ChildKind kind,
               const std::function<void(QWidget*)>& path = {});
    QWidget* openChild(const char* action, ChildKind kind);
    void modal(const char* command, const std::function<QWidget*()>& dialog, const std::function<void(QWidget*)>& inside);
    // Notes every text the window shows now that is not in the current language.
    void look(QWidget* form);
    void check(const QObject* o, const QString& what, const QString& text);
    void checkActions(const QObject* owner, const QList<QAction*>& actions, int depth);
    void miss(const QString& what);
    static bool keepsChinese(const QObject* o);

    int lang_ = 0;
    QString window_;
    std::map<QString, std::set<std::string>> misses_;
    QObject boxes_;  // stands for the boxes and file dialogs a window showed

private:
    std::mutex logMutex_;
    std::vector<Looked> log_;
};
