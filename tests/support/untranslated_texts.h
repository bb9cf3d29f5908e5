#pragma once

// The texts a window shows that are still English in a Chinese language: each text of a control the
// user can reach (its label, button, group, tab, list item, grid cell or header, tool-bar hint or
// menu entry) that holds an English word. Units, register and port names, numbers, mnemonics
// written in capitals (SON, BRKR, CCW) and names of products and file kinds stay as they are in
// every language.
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QToolBar>
#include <QWidget>
#include <set>

namespace untranslated {

// Units of the drive's parameters and words every language keeps, English's own name among them.
inline bool keptWord(const QString& word)
{
    static const std::set<QString> kept = {"ms",  "mV",    "Hz",    "dB",    "ohm",  "pls",   "pulse", "rpm",  "times", "rev",
                                           "kpps", "Sz",   "Tz",    "Excel", "Word", "docx",  "doc",  "xlsx",  "xls", "par", "txt",
                                           "English"};
    return kept.count(word) || word.startsWith(QLatin1String("Torv"));
}

// Whether a text holds a word of English: two letters or more, not all capitals, with no digit or
// underscore (identifiers such as Para_Cfg or TCM0 are names), not a kept word.
inline bool english(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[A-Za-z][A-Za-z0-9_]*"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QString w = it.next().captured();
        if (w.size() < 2 || w == w.toUpper() || w.contains(QRegularExpression(QStringLiteral("[0-9_]"))) || keptWord(w))
            continue;
        return true;
    }
    return false;
}

// Whether the user can bring the widget to the screen: nothing on its way up to the window is
// hidden, except pages of a page control that the user reaches by their tab.
inline bool reachable(const QWidget* w, const QWidget* window)
{
    for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
        auto* stack = qobject_cast<const QStackedWidget*>(p->parentWidget());
        auto* tabs = stack ? qobject_cast<const QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs) {
            const int index = tabs->indexOf(const_cast<QWidget*>(p));
            if (index >= 0 && !tabs->isTabVisible(index))
                return false;
            continue;
        }
        if (p->isHidden())
            return false;
    }
    return true;
}

// Every text the user can reach in the window, as "<objectName or class>: <text>".
inline QStringList reachableTexts(QWidget* window)
{
    QStringList out;
    auto add = [&out](const QObject* o, const QString& text) {
        if (!text.trimmed().isEmpty())
            out << (o->objectName().isEmpty() ? QString::fromLatin1(o->metaObject()->className()) : o->objectName()) +
                       ": " + text;
    };
    add(window, window->windowTitle());
    auto addActions = [&](const QWidget* w) {
        for (const QAction* a : w->actions())
            if (a->isVisible() && !a->isSeparator()) {
                add(a, a->text());
                if (qobject_cast<const QToolBar*>(w))
                    add(a, a->toolTip());
            }
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!reachable(w, window))
            continue;
        if (auto* l = qobject_cast<QLabel*>(w))
            add(l, l->text());
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(b, b->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(g, g->title());
        else if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                add(c, c->itemText(i));
        if (auto* tabs = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    add(tabs, tabs->tabText(i));
        if (qobject_cast<QToolBar*>(w) || w->contextMenuPolicy() == Qt::ActionsContextMenu)
            addActions(w);
        if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model() && !qobject_cast<QComboBox*>(w->parent())) {
            const QAbstractItemModel* m = view->model();
            for (int c = 0; c < m->columnCount(); ++c)
                add(view, m->headerData(c, Qt::Horizontal).toString());
            for (int r = 0; r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    add(view, m->index(r, c).data().toString());
        }
    }
    return out;
}

// The reachable texts that are still English.
inline QStringList englishTexts(QWidget* window)
{
    QStringList out;
    for (const QString& t : reachableTexts(window))
        if (english(t.mid(t.indexOf(QLatin1String(": ")) + 2)))
            out << t;
    return out;
}

} // namespace untranslated
