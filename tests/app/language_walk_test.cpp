// Every window the user reaches from the main window's menus and tool bar, opened as the user
// opens it in each language and taken along its main path with the boxes it shows there. A caption
// or a looked-up text that has no text in the chosen language, or an English text a window shows
// without looking it up, fails naming the window and the control, as does a Chinese text that is not
// in its language's one vocabulary; back in English, no Chinese text is left over from the
// languages chosen before. The English a lookup finds in the files is the
// program's own built-in text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "about_form.h"
#include "alarm_form.h"
#include "analog_zero_form.h"
#include "chm_archive.h"
#include "dio_form.h"
#include "help_file_builder.h"
#include "help_pages.h"
#include "help_window.h"
#include "language_walk.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "main_god_form.h"
#include "glossary.h"
#include "para_confg_tool_form.h"
#include "para_list_form.h"
#include "para_thread.h"
#include "para_wizard_form.h"
#include "queue_short.h"
#include "scope_form.h"
#include "scope_steps.h"
#include "scope_plot.h"
#include "para_workspace.h"
#include "setting_form.h"
#include "start_up.h"
#include "text_services.h"
#include "torvel_comm.h"

namespace {

// Words that read the same in every language: names (of the product line, its maker, the ports,
// protocols and signals), units, and the language's own name.
const std::set<QString> kSameInEveryLanguage = {
    QStringLiteral("ASCII"), QStringLiteral("RTU"),   QStringLiteral("Comm"),    QStringLiteral("Com"),
    QStringLiteral("Torv"),  QStringLiteral("Torvel"), QStringLiteral("Marvek"), QStringLiteral("Qeltro"),
    QStringLiteral("DI"),    QStringLiteral("DO"),    QStringLiteral("DSP"),     QStringLiteral("HTML"),
    QStringLiteral("CErr"),  QStringLiteral("ms"),    QStringLiteral("Hz"),      QStringLiteral("kHz"),
    QStringLiteral("KW"),    QStringLiteral("kW"),    QStringLiteral("rpm"),     QStringLiteral("mV"),
    QStringLiteral("Sz"),    QStringLiteral("Tz"),    QStringLiteral("English"),
    QStringLiteral("XX"),    QStringLiteral("MBT"),   QStringLiteral("OA"),      QStringLiteral("OB"),
    QStringLiteral("pulse"), QStringLiteral("rev"),   QStringLiteral("ATTR"),    QStringLiteral("TorvelA"),
    QStringLiteral("TorvelB"), QStringLiteral("DATA"),
    // The scope's channels and spectrum, the tuning's decibels, the motor series.
    QStringLiteral("CH"),    QStringLiteral("FFT"),   QStringLiteral("dB"),      QStringLiteral("TVM"),
};

bool isIdeograph(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF);
}

bool hasIdeograph(const QString& text) { return std::any_of(text.begin(), text.end(), isIdeograph); }

} // namespace

bool NeedsTranslation(const QString& text)
{
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    if (hasIdeograph(plain))
        return false;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (auto it = word.globalMatch(plain); it.hasNext();)
        if (!kSameInEveryLanguage.count(it.next().captured()))
            return true;
    return false;
}

namespace {

// A menu shows while its entry shows in a shown menu bar or menu.
bool menuShown(const QMenu* menu, int depth = 0)
{
    const QAction* entry = menu->menuAction();
    if (!entry->isVisible() || depth > 8)
        return false;
    for (const QObject* o : entry->associatedObjects()) {
        if (const auto* bar = qobject_cast<const QMenuBar*>(o); bar && bar->isVisible())
            return true;
        if (const auto* parent = qobject_cast<const QMenu*>(o); parent && parent != menu && menuShown(parent, depth + 1))
            return true;
    }
    return false;
}

bool actionShown(const QAction* action)
{
    if (!action->isVisible() || action->isSeparator())
        return false;
    for (const QObject* o : action->associatedObjects()) {
        if (const auto* bar = qobject_cast<const QToolBar*>(o); bar && bar->isVisible())
            return true;
        if (const auto* menu = qobject_cast<const QMenu*>(o); menu && menuShown(menu))
            return true;
    }
    return false;
}

QTabWidget* tabsOfPage(const QObject* o)
{
    if (!o->parent() || !qobject_cast<const QStackedWidget*>(o->parent()))
        return nullptr;
    return qobject_cast<QTabWidget*>(o->parent()->parent());
}

// Whether a control whose caption was looked up shows that caption now, and the caption.
bool captionShown(const QObject* o, QString& text)
{
    if (const auto* a = qobject_cast<const QAction*>(o)) {
        text = a->text();
        return actionShown(a);
    }
    if (const auto* m = qobject_cast<const QMenu*>(o)) {
        text = m->title();
        return menuShown(m);
    }
    const auto* w = qobject_cast<const QWidget*>(o);
    if (!w)
        return false;
    if (QTabWidget* tabs = tabsOfPage(w)) {
        const int i = tabs->indexOf(const_cast<QWidget*>(w));
        text = tabs->tabText(i);
        return tabs->isVisible() && tabs->isTabVisible(i);
    }
    if (w->isWindow() || qobject_cast<const QMdiSubWindow*>(w->parentWidget()))
        text = w->windowTitle();
    else if (const auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    else if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (const auto* g = qobject_cast<const QGroupBox*>(w))
        text = g->title();
    if (const auto* sub = qobject_cast<const QMdiSubWindow*>(w->parentWidget()))
        return sub->isVisible();
    return w->isVisible();
}

QString describe(const QObject* o)
{
    QString name = o->objectName();
    for (const QObject* p = o->parent(); name.isEmpty() && p; p = p->parent())
        if (!p->objectName().isEmpty())
            name = QStringLiteral("(in %1)").arg(p->objectName());
    return QString::fromLatin1(o->metaObject()->className()) + QLatin1Char(' ') + name;
}

// The window a widget belongs to: an MDI child's contents, or its top-level window.
const QWidget* formOf(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->isWindow() || qobject_cast<const QMdiSubWindow*>(p->parentWidget()))
            return p;
    return nullptr;
}

} // namespace

void LanguageWalk::SetUp()
{
    ProgramFixture::SetUp();
    if (HasFatalFailure())
        return;
    boxes_.setObjectName(QStringLiteral("shown"));
    SetTextLookupObserver([this](const TextLookup& l) {
        Looked seen{l, QPointer<QObject>(const_cast<QObject*>(l.control))};
        const std::lock_guard<std::mutex> lock(logMutex_);
        log_.push_back(std::move(seen));
    });
}

void LanguageWalk::TearDown()
{
    SetTextLookupObserver({});
    ProgramFixture::TearDown();
}

std::vector<LanguageWalk::Looked> LanguageWalk::takeLog()
{
    const std::lock_guard<std::mutex> lock(logMutex_);
    std::vector<Looked> taken;
    taken.swap(log_);
    return taken;
}

void LanguageWalk::setLanguage(const char* command, int language)
{
    main->actions.at(QString::fromLatin1(command))->trigger();
    SpinFor(50);
    ASSERT_EQ(nLangSW, language);
    lang_ = language;
}

void LanguageWalk::miss(const QString& what) { misses_[window_].insert(what.toStdString()); }

void LanguageWalk::check(const QObject* o, const QString& what, const QString& text)
{
    if (lang_ != 0 ? NeedsTranslation(text) : hasIdeograph(text) && !keepsChinese(o))
        miss(describe(o) + QLatin1Char(' ') + what + QStringLiteral(": \"") + text + QLatin1Char('"'));
    if (keepsChinese(o))
        return;
    const QStringList wrong = glossary::faults(lang_, text);
    if (!wrong.isEmpty())
        miss(describe(o) + QLatin1Char(' ') + what + QStringLiteral(": \"") + text + QStringLiteral("\" says ") +
             wrong.join(QStringLiteral(", ")));
}

// The settings dialog names the two Chinese languages in their own words whatever the language.
bool LanguageWalk::keepsChinese(const QObject* o)
{
    const auto* w = qobject_cast<const QWidget*>(o);
    return w && w->window() && w->window()->objectName() == QLatin1String("Setting_F") &&
           (o->objectName() == QLatin1String("Image1") || o->objectName() == QLatin1String("Image2"));
}

void LanguageWalk::checkActions(const QObject* owner, const QList<QAction*>& actions, int depth)
{
    for (QAction* a : actions) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        check(a, QStringLiteral("text"), a->text());
        if (QMenu* m = a->menu(); m && depth < 8)
            checkActions(m, m->actions(), depth + 1);
    }
    Q_UNUSED(owner);
}

void LanguageWalk::look(QWidget* form)
{
    ASSERT_NE(form, nullptr) << window_.toStdString();
    check(form, QStringLiteral("title"), form->windowTitle());
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisible() || formOf(w) != form)
            continue;
        if (auto* l = qobject_cast<QLabel*>(w)) {
            const QString text = Qt::mightBeRichText(l->text()) ? QTextDocumentFragment::fromHtml(l->text()).toPlainText()
                                                                : l->text();
            check(l, QStringLiteral("text"), text);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            check(b, QStringLiteral("text"), b->text());
            if (qobject_cast<QToolButton*>(b))
                check(b, QStringLiteral("hint"), b->toolTip());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            check(g, QStringLiteral("title"), g->title());
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (t->isTabVisible(i))
                    check(t->parentWidget() ? t->parentWidget() : t, QStringLiteral("tab"), t->tabText(i));
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i)
                check(c, QStringLiteral("item"), c->itemText(i));
            // An editable box that names no item shows a prompt of the window's own.
            if (c->isEditable() && c->findText(c->currentText()) < 0)
                check(c, QStringLiteral("text"), c->currentText());
        } else if (auto* v = qobject_cast<QTableView*>(w); v && v->model()) {
            for (int i = 0; i < v->model()->columnCount(); ++i)
                if (v->horizontalHeader()->isVisible() && !v->isColumnHidden(i))
                    check(v, QStringLiteral("heading"), v->model()->headerData(i, Qt::Horizontal).toString());
            for (int i = 0; i < v->model()->rowCount(); ++i)
                if (v->verticalHeader()->isVisible() && !v->isRowHidden(i))
                    check(v, QStringLiteral("row heading"), v->model()->headerData(i, Qt::Vertical).toString());
        } else if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            checkActions(bar, bar->actions(), 0);
        }
    }
}

void LanguageWalk::step(const QString& window, const std::function<void()>& run)
{
    window_ = window;
    misses_[window_];
    takeLog();
    prompts.shown.clear();
    prompts.fileDialogTitles.clear();
    prompts.lastFilter.clear();
    run();
    SpinFor(20);
    for (const ScriptedPrompter::Shown& box : prompts.shown) {
        check(&boxes_, QStringLiteral("box title"), box.title);
        check(&boxes_, QStringLiteral("box"), box.text);
    }
    for (const QString& title : prompts.fileDialogTitles)
        check(&boxes_, QStringLiteral("file dialog title"), title);
    check(&boxes_, QStringLiteral("file dialog filter"), prompts.lastFilter);
    const QString suffix = QLatin1Char('.') + QString::number(lang_);
    for (const Looked& l : takeLog()) {
        const TextLookup& t = l.lookup;
        if (!t.key.endsWith(suffix))
            continue;  // a key without a language, or one asked for before the language changed
        if (lang_ == 0) {
            // The English in the files is the program's own text. A caption's may name what a
            // placeholder stands for, and a table the files fill (names, motor data) has only a
            // placeholder built in.
            if (t.found && t.file != QLatin1String("Caption.ini") && NeedsTranslation(t.def) &&
                t.def != QLatin1String("< Empty Item >") && t.text != t.def)
                miss(t.file + QStringLiteral(" [") + t.section + QStringLiteral("] ") + t.key + QStringLiteral(" is \"") +
                     t.text + QStringLiteral("\", the program's own text \"") + t.def + QLatin1Char('"'));
            continue;
        }
        if (t.found || !NeedsTranslation(t.def))
            continue;
        if (t.control) {
            // A caption counts while its control shows it, and the window has not translated it
            // otherwise.
            QString shown;
            if (!l.control || !captionShown(l.control, shown) || !NeedsTranslation(shown))
                continue;
            miss(describe(l.control) + QStringLiteral(" caption: no ") + t.file + QStringLiteral(" [") + t.section +
                 QStringLiteral("] ") + t.key + QStringLiteral(" for \"") + t.def + QLatin1Char('"'));
            continue;
        }
        miss(QStringLiteral("no ") + t.file + QStringLiteral(" [") + t.section + QStringLiteral("] ") + t.key +
             QStringLiteral(" for \"") + t.def + QLatin1Char('"'));
    }
}

QWidget* LanguageWalk::openChild(const char* action, ChildKind kind)
{
    QWidget* w = openFromMenu(action, kind);
    if (!w)
        miss(QStringLiteral("did not open from %1").arg(QLatin1String(action)));
    return w;
}

void LanguageWalk::child(const QString& window, const char* action, ChildKind kind,
                         const std::function<void(QWidget*)>& path)
{
    step(window, [&] {
        QWidget* w = openChild(action, kind);
        if (!w)
            return;
        look(w);
        if (path) {
            path(w);
            look(w);
        }
        closeWindow(w);
    });
}

// Runs a modal dialog the command opens, and what is done in it, from inside its event loop.
void LanguageWalk::modal(const char* command, const std::function<QWidget*()>& dialog,
                         const std::function<void(QWidget*)>& inside)
{
    bool ran = false;
    QTimer::singleShot(100, main.get(), [&] {
        QWidget* d = dialog();
        EXPECT_NE(d, nullptr) << command;
        if (!d)
            return;
        EXPECT_TRUE(SpinUntil([d] { return d->isVisible(); }, 3000)) << command;
        inside(d);
        ran = true;
    });
    main->actions.at(QString::fromLatin1(command))->trigger();
    SpinFor(50);
    if (!ran)
        miss(QStringLiteral("%1 showed no dialog").arg(QLatin1String(command)));
}

void LanguageWalk::walk()
{
    // The main window: its menus, tool bars, hints and status bar; Ctrl+O's file dialog; the
    // flashers, which are not beside the program here.
    step(QStringLiteral("Main_F"), [&] {
        ShowLinkState();  // as the settings dialog leaves it at start-up
        look(main.get());
        main->actions.at(QStringLiteral("muProject"))->trigger();
        look(main.get());
        main->actions.at(QStringLiteral("muProject"))->trigger();
        main->actions.at(QStringLiteral("FileOpen1"))->trigger();
        main->actions.at(QStringLiteral("muBurnDriver"))->trigger();
        main->actions.at(QStringLiteral("muBurnKeyPad"))->trigger();
    });

    // The settings dialog: both pages, on-line, the auto-detection and its box, Write to Drive and
    // its box, OK.
    TSetting_F settings(DriveComm, main.get());
    Setting_F = &settings;
    step(QStringLiteral("Setting_F"), [&] {
        modal("muSettingF", [&] { return &settings; }, [&](QWidget*) {
            look(&settings);
            settings.PageControl1->setCurrentWidget(settings.TabSheet_Lang);
            look(&settings);
            settings.PageControl1->setCurrentWidget(settings.TabSheet_Comm);
            settings.rbOnLine->click();
            settings.bbAutoDetc->click();
            EXPECT_TRUE(SpinUntil([&] { return settings.bbOK->isEnabled(); }, 60000)) << shownTexts();
            EXPECT_TRUE(boxShown(GetFormMsg(QStringLiteral("Setting_F"), 0, QString()))) << shownTexts();
            look(&settings);
            settings.bbWriteCom->click();
            EXPECT_TRUE(boxShown(GetFormMsg(QStringLiteral("Setting_F"), 3, QString()))) << shownTexts();
            look(&settings);
            settings.bbOK->click();
        });
    });
    Setting_F = nullptr;

    TTorvelB_B_About_F about;
    TorvelB_B_About_F = &about;
    step(QStringLiteral("TorvelB_B_About_F"), [&] {
        modal("muAbout", [&] { return &about; }, [&](QWidget*) {
            look(&about);
            about.OKButton->click();
        });
    });
    TorvelB_B_About_F = nullptr;

    // The manual from the tool bar: the help window over the language's help file.
    step(QStringLiteral("HelpWindow"), [&] {
        ChmArchive::setReaderProgram(QStringLiteral(HELP_READER));
        if (HelpFileBuilder::available()) {
            const QString failure = HelpFileBuilder::build(
                folder.path(), HelpFileName(lang_),
                {{QStringLiteral("HTML/010MAIN.htm"), "<html><head><title>Torvel-B</title></head><body>1</body></html>"}});
            EXPECT_EQ(failure, QString());
        }
        main->actions.at(QStringLiteral("tbTopic"))->trigger();
        if (HelpFileBuilder::available()) {
            EXPECT_TRUE(SpinUntil([] { return HelpWindow::instance()->isVisible(); }, 5000)) << shownTexts();
        }
        SpinFor(50);
        if (HelpWindow::instance()->isVisible())
            look(HelpWindow::instance());
        HelpWindow::destroyInstance();
    });

    // The scope runs a moment, is stopped and zoomed; its readouts and the pointer's hint show.
    child(QStringLiteral("Scope_F"), "muScope", ChildKind::Scope, [&](QWidget* w) {
        auto* scope = static_cast<TScope_F*>(w);
        RunStopAndZoom(scope, shownTexts());
        check(scope->plot(), QStringLiteral("hint"), scope->plot()->toolTip());
    });
    // The tuning window's on-line page with the bandwidth taken from P2-31.
    child(QStringLiteral("Gain_F"), "muGain", ChildKind::Gain, [&](QWidget* w) {
        w->findChild<QTabWidget*>(QStringLiteral("pgctlMethod"))->setCurrentIndex(1);
        w->findChild<QRadioButton*>(QStringLiteral("ckAssignBW"))->click();
    });
    // The I/O window once it shows the drive's states.
    child(QStringLiteral("DIO_F"), "muDIO", ChildKind::DIO, [&](QWidget* w) {
        EXPECT_TRUE(SpinUntil([&] { return static_cast<TDIO_F*>(w)->pollsShown() > 0; })) << shownTexts();
    });
    child(QStringLiteral("MonState_F"), "muMon", ChildKind::Mon);
    child(QStringLiteral("AnalogZero_F"), "muAnalog", ChildKind::Analog,
          [&](QWidget* w) { static_cast<TAnalogZero_F*>(w)->bbSpeed->click(); });
    child(QStringLiteral("SysInf_F"), "tbSysInf", ChildKind::SysInf);
    // The alarm window over a drive in alarm, then its history.
    drive.diag().raiseAlarm(13);
    child(QStringLiteral("Alarm_f"), "tbAlarm", ChildKind::Alarm, [&](QWidget* w) {
        auto* alarm = static_cast<TAlarm_f*>(w);
        EXPECT_FALSE(alarm->StaticText5->text().isEmpty()) << shownTexts();
        look(alarm);
        alarm->PageControl1->setCurrentIndex(1);
        SpinFor(20);
    });
    // The editor reads the drive.
    child(QStringLiteral("ParaList_F"), "tbPara", ChildKind::Para, [&](QWidget* w) {
        auto* editor = static_cast<TParaList_F*>(w);
        EXPECT_TRUE(SpinUntil([&] { return editorIdle(editor); }, 60000)) << shownTexts();
        bLoadDone = bLoadFail = false;
        editor->tbReadParaClick();
        EXPECT_TRUE(SpinUntil([&] { return bLoadDone || bLoadFail; }, 60000)) << shownTexts();
        EXPECT_TRUE(SpinUntil([&] { return editorIdle(editor); }, 60000)) << shownTexts();
    });
    // The wizard gets the drive's values.
    step(QStringLiteral("ParaWizard_F"), [&] {
        auto* wizard = dynamic_cast<TParaWizard_F*>(openChild("muParaWizard", ChildKind::Wizard));
        if (!wizard)
            return;
        look(wizard);
        wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
        EXPECT_TRUE(SpinUntil([&] { return wizard->loadState() == TParaWizard_F::LoadState::Shown; }, 20000))
            << shownTexts();
        look(wizard);
        closeWindow(wizard);
        if (QWidget* editor = main->child(ChildKind::Para))
            closeWindow(editor);
    });

    // The engineer's options (Ctrl+Alt+G) and the two tools they put on the Parameter menu.
    step(QStringLiteral("MainGod_F"), [&] {
        modal("actGod", [&] { return god.get(); }, [&](QWidget*) {
            look(god.get());
            god->bbCancel->click();
        });
    });
    step(QStringLiteral("ParaConfgTool_F"), [&] {
        QWidget* tool = openConfigTool();
        if (!tool)
            return miss(QStringLiteral("did not open"));
        look(tool);
        closeWindow(tool);
        god->ckParTool->setChecked(false);
    });
    step(QStringLiteral("Torvel_Tools_F"), [&] {
        modal("actGod", [&] { return god.get(); }, [&](QWidget*) {
            god->cbTorvelToolSet->setChecked(true);
            god->bbOK->click();
        });
        if (!SpinUntil([&] { return main->child(ChildKind::Tools) != nullptr; }, 3000))
            return miss(QStringLiteral("did not open"));
        SpinFor(50);
        QWidget* tools = main->child(ChildKind::Tools);
        look(tools);
        closeWindow(tools);
        god->cbTorvelToolSet->setChecked(false);
    });
}

std::string LanguageWalk::report() const
{
    std::string failures;
    for (const auto& [window, misses] : misses_) {
        if (misses.empty())
            continue;
        failures += window.toStdString() + ":\n";
        for (const std::string& m : misses)
            failures += "    " + m + "\n";
    }
    return failures;
}

// The walk in each Chinese language, from the Language menu; English after both, from the settings
// dialog, so that the windows that were open meanwhile come back to English as well.
TEST_F(LanguageWalk, TraditionalChinese)
{
    setLanguage("muLagBig5", 1);
    walk();
    EXPECT_EQ(report(), "");
}

TEST_F(LanguageWalk, SimplifiedChinese)
{
    setLanguage("MuLagGB", 2);
    walk();
    EXPECT_EQ(report(), "");
}

TEST_F(LanguageWalk, EnglishAfterBothChineseLanguages)
{
    setLanguage("muLagBig5", 1);
    setLanguage("MuLagGB", 2);
    TSetting_F settings(DriveComm, main.get());
    Setting_F = &settings;
    QTimer::singleShot(100, &settings, [&settings] {
        settings.rbLang[0]->click();
        settings.rbOnLine->setChecked(true);
        settings.bbOK->click();
    });
    main->actions.at(QStringLiteral("muSettingF"))->trigger();
    Setting_F = nullptr;
    SpinFor(50);
    ASSERT_EQ(nLangSW, 0);
    lang_ = 0;
    walk();
    EXPECT_EQ(report(), "");
}
