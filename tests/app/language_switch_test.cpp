// A language switch reaches every open window at once: the one in use, those behind it and a
// minimised one take their captions and build their own texts again in the new language, whether
// the switch comes from the Language menu or from the settings dialog (which has the focus then);
// back in English every caption reads as it did before.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "drop_down_combo.h"
#include "language_walk.h"
#include "link_globals.h"
#include "para_grid_model.h"
#include "para_confg_tool_form.h"
#include "para_list_form.h"
#include "prompter.h"
#include "scope_steps.h"
#include "scope_view.h"
#include "setting_form.h"
#include "torvel_comm.h"

namespace {

// Each working window, and a text it builds itself (its file, section and key without the
// language; an empty key: any key of the section).
struct Probe {
    ChildKind kind;
    const char* action;
    const char* file;
    const char* section;
    const char* key;
};

const Probe kProbes[] = {
    {ChildKind::Para, "muPara", "Caption.ini", "Parameters", ""},  // the Description column
    {ChildKind::Wizard, "muParaWizard", "Message.ini", "ParaWizard_F", "71"},
    {ChildKind::Scope, "muScope", "Message.ini", "Scope_F", "101"},
    {ChildKind::Gain, "muGain", "Message.ini", "Gain_F", "5"},
    {ChildKind::DIO, "muDIO", "SysMessage.ini", "DI Functions", ""},
    {ChildKind::Mon, "muMon", "Message.ini", "MonState_F", ""},
    {ChildKind::Analog, "muAnalog", nullptr, nullptr, nullptr},
    {ChildKind::SysInf, "muModelInf", "SysMessage.ini", "Motor Inf", ""},
    {ChildKind::Alarm, "muAlarm", "Message.ini", "Alarm_f", "201"},
};

// A window inside the form (an MDI child, a dialog it owns) has captions of its own.
bool insideOtherWindow(const QObject* o, const QWidget* form)
{
    for (const QObject* p = o; p && p != form; p = p->parent())
        if (qobject_cast<const QMdiSubWindow*>(p) || (p->isWidgetType() && static_cast<const QWidget*>(p)->isWindow()))
            return true;
    return false;
}

// The window's title and the captions of its buttons, boxes, pages and actions (not those of the
// windows it holds).
std::vector<std::string> captionsOf(QWidget* form)
{
    std::vector<std::string> out{form->windowTitle().toStdString()};
    for (QObject* o : form->findChildren<QObject*>()) {
        if (o->objectName().isEmpty() || o->objectName().startsWith(QLatin1String("qt_")) ||
            insideOtherWindow(o, form))
            continue;
        QString text;
        if (auto* b = qobject_cast<QAbstractButton*>(o))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(o))
            text = g->title();
        else if (auto* a = qobject_cast<QAction*>(o))
            text = a->text();
        else if (auto* tabs = o->parent() && qobject_cast<QStackedWidget*>(o->parent())
                                  ? qobject_cast<QTabWidget*>(o->parent()->parent())
                                  : nullptr)
            text = tabs->tabText(tabs->indexOf(static_cast<QWidget*>(o)));
        else
            continue;
        out.push_back(o->objectName().toStdString() + "=" + text.toStdString());
    }
    return out;
}

// The captions that differ between two readings of a window, or that only one of them has.
std::string changed(const std::vector<std::string>& before, const std::vector<std::string>& after)
{
    std::string out;
    for (std::size_t i = 0; i < std::max(before.size(), after.size()); ++i) {
        const std::string a = i < before.size() ? before[i] : "(none)";
        const std::string b = i < after.size() ? after[i] : "(none)";
        if (a != b)
            out += a + " -> " + b + "; ";
    }
    return out;
}

// Rows of the editor's group pages whose Description is not the parameter's name in the current
// language, and the number of rows looked at.
std::string staleDescriptions(TParaList_F* editor, int& rows)
{
    static const QRegularExpression code(QStringLiteral(R"(^P(\d+) - (\d+)$)"));
    std::string stale;
    rows = 0;
    for (QTableView* view : editor->pages()->findChildren<QTableView*>()) {
        const QAbstractItemModel* m = view->model();
        for (int r = 0; m && r < m->rowCount(); ++r) {
            const auto match = code.match(m->index(r, kColKey).data().toString());
            if (view->isRowHidden(r) || !match.hasMatch())
                continue;
            ++rows;
            const QString name = GetParaCaption(match.captured(1).toInt(), match.captured(2).toInt(), QString());
            const QString shown = m->index(r, kColDesc).data().toString();
            if (shown != name)
                stale += match.captured(0).toStdString() + " \"" + shown.toStdString() + "\"; ";
        }
    }
    return stale;
}

} // namespace

using LanguageSwitch = LanguageWalk;

TEST_F(LanguageSwitch, ReachesEveryOpenWindowAtOnce)
{
    std::map<ChildKind, QWidget*> forms;
    for (const Probe& p : kProbes) {
        QWidget* w = openFromMenu(p.action, p.kind);
        ASSERT_NE(w, nullptr) << p.action << shownTexts();
        forms[p.kind] = w;
        if (p.kind == ChildKind::Para) {
            ASSERT_TRUE(SpinUntil([&] { return editorIdle(static_cast<TParaList_F*>(w)); })) << shownTexts();
        }
    }
    auto* editor = static_cast<TParaList_F*>(forms.at(ChildKind::Para));
    std::map<ChildKind, std::vector<std::string>> english;
    for (const auto& [kind, form] : forms)
        english[kind] = captionsOf(form);
    const auto mainEnglish = captionsOf(main.get());
    // One minimised, the status monitor in use, the others behind it.
    subOf(forms.at(ChildKind::SysInf))->showMinimized();
    pick(forms.at(ChildKind::Mon));

    TSetting_F settings(DriveComm, main.get());
    Setting_F = &settings;
    struct Switch {
        const char* command;  // nullptr: the settings dialog's language page and OK
        int language;
    };
    for (const Switch& s : {Switch{"muLagBig5", 1}, Switch{nullptr, 2}, Switch{"muLagEng", 0}}) {
        SCOPED_TRACE(s.command ? s.command : "settings dialog");
        takeLog();
        if (!s.command) {
            QTimer::singleShot(100, &settings, [&settings, &s] {
                settings.rbLang[s.language]->click();
                settings.rbOnLine->setChecked(true);
                settings.bbOK->click();
            });
            main->actions.at(QStringLiteral("muSettingF"))->trigger();
        } else {
            main->actions.at(QString::fromLatin1(s.command))->trigger();
        }
        SpinFor(100);
        ASSERT_EQ(nLangSW, s.language);
        const QString suffix = QLatin1Char('.') + QString::number(s.language);
        const auto log = takeLog();
        for (const Probe& p : kProbes) {
            QWidget* form = forms.at(p.kind);
            SCOPED_TRACE(form->objectName().toStdString());
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const Looked& l) {
                return l.lookup.control == form && l.lookup.key == QStringLiteral("Cap") + suffix;
            })) << "the window's captions were not applied";
            if (!p.file)
                continue;
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const Looked& l) {
                const TextLookup& t = l.lookup;
                return !t.control && t.file == QLatin1String(p.file) && t.section == QLatin1String(p.section) &&
                       (*p.key ? t.key == QLatin1String(p.key) + suffix : t.key.endsWith(suffix));
            })) << "the texts the window builds were not built again";
        }
        int rows = 0;
        EXPECT_EQ(staleDescriptions(editor, rows), "");
        EXPECT_GT(rows, 50);
        EXPECT_TRUE(bOnLine);
    }
    Setting_F = nullptr;

    // English again: every caption reads as the window opened with it.
    for (const auto& [kind, form] : forms)
        EXPECT_EQ(changed(english.at(kind), captionsOf(form)), "") << form->objectName().toStdString();
    EXPECT_EQ(changed(mainEnglish, captionsOf(main.get())), "");
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

namespace {

// Shows each box as the program does and notes the captions of its buttons before it is answered
// with its default button; file dialogs are cancelled.
class BoxButtonReader final : public Prompter {
public:
    explicit BoxButtonReader(Prompter& after) : after_(after) { setPrompter(this); }
    ~BoxButtonReader() override { setPrompter(&after_); }

    std::vector<QStringList> buttons;

    int message(QWidget* parent, const QString& title, const QString& text, Icon icon, int shown,
                int defaultButton) override
    {
        auto* poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            QStringList captions;
            for (QAbstractButton* b : box->buttons())
                captions << b->text().remove(QLatin1Char('&'));
            buttons.push_back(captions);
            box->defaultButton() ? box->defaultButton()->click() : box->done(0);
        });
        poll->start(20);
        return real_.message(parent, title, text, icon, shown, defaultButton);
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }

private:
    Prompter& after_;
    DialogPrompter real_;
};

} // namespace

// The boxes' own buttons are in the language just chosen, from the Language menu or from the
// settings dialog's language page, before its OK.
TEST_F(LanguageSwitch, TheBoxesOwnButtonsFollowTheSwitchAtOnce)
{
    const QString traditionalOk = QString::fromUtf8("確定");
    const QString simplifiedOk = QString::fromUtf8("确定");
    BoxButtonReader reader(prompts);
    TSetting_F settings(DriveComm, main.get());
    Setting_F = &settings;
    setLanguage("muLagBig5", 1);
    struct Pick {
        int language;  // -1: as the Language menu left it
        QString ok;
    };
    const Pick picks[] = {{-1, traditionalOk}, {2, simplifiedOk}, {0, QStringLiteral("OK")}, {1, traditionalOk}};
    bool ran = false;
    QTimer::singleShot(100, &settings, [&] {
        settings.rbOnLine->click();
        for (const Pick& p : picks) {
            SCOPED_TRACE(p.language);
            if (p.language >= 0)
                settings.rbLang[p.language]->click();
            const std::size_t before = reader.buttons.size();
            settings.bbAutoDetc->click();
            ASSERT_TRUE(SpinUntil([&] { return reader.buttons.size() > before && settings.bbOK->isEnabled(); }, 60000));
            EXPECT_EQ(reader.buttons.back().join(QLatin1Char(' ')).toStdString(), p.ok.toStdString());
        }
        ran = true;
        settings.bbOK->click();
    });
    main->actions.at(QStringLiteral("muSettingF"))->trigger();
    Setting_F = nullptr;
    EXPECT_TRUE(ran);
    EXPECT_EQ(nLangSW, 1);
}

namespace {

struct Switch {
    const char* command;
    int language;
};
// From traditional Chinese, in which the windows opened, to each other language and back.
constexpr Switch kRoundTrip[] = {{"muLagEng", 0}, {"MuLagGB", 2}, {"muLagBig5", 1}, {"muLagEng", 0}};

} // namespace

// The scope in use when the language changes: the heading Run put before its note follows, what
// the user wrote after it stays; the name of its value axis is drawn anew, with nothing left of the
// name in the language before.
TEST_F(LanguageSwitch, TheScopesNoteAndAxisNameFollowASwitch)
{
    const char* const heading[] = {"Note : ", "備註： ", "备注： "};
    setLanguage("muLagBig5", 1);
    auto* scope = open<TScope_F>("muScope", ChildKind::Scope);
    ASSERT_NE(scope, nullptr);
    RunStopAndZoom(scope, shownTexts());
    ASSERT_EQ(scope->edTitle->text().toStdString(), heading[1]);
    scope->edTitle->setText(scope->edTitle->text() + QStringLiteral("axis 2"));
    const QRect nameStrip(0, 0, scope->plot()->canvas().width(), kPlotTop);
    std::map<int, QImage> nameIn{{1, scope->plot()->canvas().copy(nameStrip)}};
    for (const Switch& s : kRoundTrip) {
        SCOPED_TRACE(s.command);
        setLanguage(s.command, s.language);
        EXPECT_EQ(scope->edTitle->text().toStdString(), std::string(heading[s.language]) + "axis 2");
        const QImage now = scope->plot()->canvas().copy(nameStrip);
        if (const auto was = nameIn.find(s.language); was != nameIn.end())
            EXPECT_TRUE(now == was->second) << "the value axis's name is not drawn as it was in this language";
        else
            nameIn.emplace(s.language, now);
    }
    EXPECT_TRUE(nameIn.at(0) != nameIn.at(1));
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// The configuration tool in use when the language changes: its table boxes that still ask for a
// table ask in the new language.
TEST_F(LanguageSwitch, TheConfigurationToolsTableBoxesFollowASwitch)
{
    const char* const prompt[] = {"Select Table", "選擇資料表", "选择数据表"};
    setLanguage("muLagBig5", 1);
    TParaConfgTool_F* tool = openConfigTool();
    ASSERT_NE(tool, nullptr) << shownTexts();
    for (const Switch& s : kRoundTrip) {
        SCOPED_TRACE(s.command);
        setLanguage(s.command, s.language);
        for (QComboBox* box : {tool->cbTBM, tool->cbTB2, tool->cbTB3, tool->cbTB4})
            EXPECT_EQ(box->currentText().toStdString(), prompt[s.language]) << box->objectName().toStdString();
    }
}

namespace {

// The toolkit's file dialog the program shows, as it shows it: its file list read row by row.
struct FileRow {
    QString size, type, time;
};
std::map<QString, FileRow> fileListOf(QFileDialog* dialog)
{
    std::map<QString, FileRow> rows;
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model())
        return rows;
    const QAbstractItemModel* m = view->model();
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < m->rowCount(root); ++r)
        rows[m->index(r, 0, root).data().toString()] = {m->index(r, 1, root).data().toString(),
                                                         m->index(r, 2, root).data().toString(),
                                                         m->index(r, 3, root).data().toString()};
    return rows;
}

} // namespace

// Ctrl+O after a switch from the Language menu: the file dialog lists the sizes, the times of
// change and the type of a folder as the language chosen writes them, not as the system's locale
// does.
TEST_F(LanguageSwitch, TheFileDialogListsFilesInTheLanguageChosen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile f(dir.filePath(QStringLiteral("B1.par")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(QByteArray(69345, 'x')), 69345);
        ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 1, 15), QTime(13, 4)), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    struct Case {
        const char* command;
        int language;
        const char* size;
        const char* time;
        const char* folder;
    };
    const Case cases[] = {
        {"muLagBig5", 1, "67.72 KB", "2026/1/15 下午1:04", "資料夾"},
        {"MuLagGB", 2, "67.72 KB", "2026/1/15 13:04", "文件夹"},
        {"muLagEng", 0, "67.72 KiB", "1/15/26 1:04 PM", "Folder"},
    };
    setPrompter(nullptr);  // the dialogs the program shows
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        setLanguage(c.command, c.language);
        std::map<QString, FileRow> rows;
        bool seen = false;
        QTimer::singleShot(50, main.get(), [&] {
            QFileDialog* dialog = nullptr;
            EXPECT_TRUE(SpinUntil([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            }, 5000));
            if (!dialog)
                return;
            seen = true;
            dialog->setDirectory(dir.path());
            EXPECT_TRUE(SpinUntil([&] {
                rows = fileListOf(dialog);
                return rows.count(QStringLiteral("B1.par")) && rows.count(QStringLiteral("sub")) &&
                       !rows[QStringLiteral("sub")].type.isEmpty();
            }, 10000));
            dialog->reject();
        });
        main->actions.at(QStringLiteral("FileOpen1"))->trigger();
        ASSERT_TRUE(seen);
        EXPECT_EQ(rows[QStringLiteral("B1.par")].size.toStdString(), c.size);
        EXPECT_EQ(rows[QStringLiteral("B1.par")].time.toStdString(), c.time);
        EXPECT_EQ(rows[QStringLiteral("sub")].type.toStdString(), c.folder);
    }
    setPrompter(&prompts);
}

// The scope's Print after a switch from the Language menu: the print dialog's duplex choices, which
// the toolkit's traditional Chinese leaves in English, speak the language chosen.
TEST_F(LanguageSwitch, ThePrintDialogsDuplexChoicesSpeakTheLanguageChosen)
{
    auto* scope = open<TScope_F>("muScope", ChildKind::Scope);
    ASSERT_NE(scope, nullptr);
    RunStopAndZoom(scope, shownTexts());
    struct Case {
        const char* command;
        int language;
        const char* texts;  // the group's title, then its three choices
    };
    const Case cases[] = {
        {"muLagBig5", 1, "雙面列印 / 無 / 長邊裝訂 / 短邊裝訂"},
        {"MuLagGB", 2, "双面打印 / 关闭 / 长边装订 / 短边装订"},
        {"muLagEng", 0, "Double Sided Printing / Off / Long side binding / Short side binding"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        setLanguage(c.command, c.language);
        QString shown;
        QTimer::singleShot(50, scope, [&] {
            QPrintDialog* dialog = nullptr;
            EXPECT_TRUE(SpinUntil([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QPrintDialog*>(w); d && d->isVisible())
                        dialog = d;
                return dialog != nullptr;
            }, 5000));
            if (!dialog)
                return;
            auto* duplex = dialog->findChild<QGroupBox*>(QStringLiteral("duplex"));
            QStringList texts{duplex ? duplex->title() : QStringLiteral("no duplex group")};
            for (const char* name : {"noDuplex", "duplexLong", "duplexShort"})
                if (auto* b = dialog->findChild<QAbstractButton*>(QString::fromLatin1(name)))
                    texts << b->text();
            shown = texts.join(QStringLiteral(" / "));
            dialog->reject();
        });
        QTest::mouseClick(scope->findChild<QToolButton*>(QStringLiteral("tbPrinter")), Qt::LeftButton);
        EXPECT_EQ(shown.toStdString(), c.texts);
    }
}

// The message panel, shown from the Window menu before any window wrote to it, names the page it
// shows, and names it anew at a switch.
TEST_F(LanguageSwitch, TheMessagePanelNamesItsPageFromTheStart)
{
    main->actions.at(QStringLiteral("muProject"))->trigger();
    ASSERT_TRUE(main->PanelPrj->isVisible());
    EXPECT_EQ(main->HeaderControlPrj->section0->text().toStdString(), "Message");
    const char* const heading[] = {"Message", "訊息", "消息"};
    for (const Switch& s : kRoundTrip) {
        SCOPED_TRACE(s.command);
        setLanguage(s.command, s.language);
        EXPECT_EQ(main->HeaderControlPrj->section0->text().toStdString(), heading[s.language]);
    }
}

// A stream fault of a run stays on the scope's status line, also once a file was opened after the
// run; at each switch the line reads in the language chosen, whatever it was told in.
TEST_F(LanguageSwitch, TheScopesStreamFaultFollowsASwitch)
{
    const char* const line[] = {"Error Type:1=>#CErr213 .0007 dwReadLength=0 Comm port no response !",
                                "錯誤類型：1=>#CErr213 .0007 dwReadLength=0 通訊無回應！",
                                "错误类型：1=>#CErr213 .0007 dwReadLength=0 通讯无响应！"};
    setLanguage("muLagBig5", 1);
    auto* scope = open<TScope_F>("muScope", ChildKind::Scope);
    ASSERT_NE(scope, nullptr);
    QTest::mouseClick(scope->bbRun, Qt::LeftButton);
    if (scope->state() == TScope_F::RunState::Waiting)
        scope->FinishDeferredStart();
    ASSERT_TRUE(SpinUntil([&] { return DSP_CH1.Count() >= 33 * 3; })) << shownTexts();
    drive.scope().injectFault(torvel::sim::ScopeFault::Silence, 20);
    ASSERT_TRUE(SpinUntil([&] { return scope->statusPanel1->text() == QString::fromUtf8(line[1]); }))
        << scope->statusPanel1->text().toStdString();
    QTest::mouseClick(scope->bbRun, Qt::LeftButton);
    ASSERT_TRUE(SpinUntil([&] { return scope->state() == TScope_F::RunState::Idle; }, 20000)) << shownTexts();
    const QString file = QDir(folder.path()).filePath(QStringLiteral("fault.scp"));
    prompts.fileNames.push_back(file);
    prompts.chosenFilters.push_back(QString());
    scope->tbSave->click();
    ASSERT_TRUE(QFileInfo::exists(file)) << shownTexts();
    prompts.fileNames.push_back(file);
    scope->tbOpen->click();
    ASSERT_TRUE(scope->windowTitle().endsWith(file)) << shownTexts();
    for (const Switch& s : kRoundTrip) {
        SCOPED_TRACE(s.command);
        setLanguage(s.command, s.language);
        EXPECT_EQ(scope->statusPanel1->text().toStdString(), line[s.language]);
    }
}
