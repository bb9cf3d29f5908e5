// The parameter editor and the setup wizard as the user drives them from the main window's menu:
// where the editor ends after a layout load, the editor's save, the wizard's wait for a file the
// editor asks about, the window in front after a load, and the wizard's reset and the status bar
// when the language changes.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QEnterEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <deque>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "demo_drive.h"
#include "event_loop_gaps.h"
#include "file_quote.h"
#include "office_shapes.h"
#include "zip_peek.h"
#include "file_obj.h"
#include "para_kpd_dialogs.h"
#include "para_thread.h"
#include "link_globals.h"
#include "para_grid_model.h"
#include "text_services.h"
#include "main_window_services.h"
#include "mon_state_form.h"
#include "para_list_form.h"
#include "para_wizard_form.h"
#include "para_workspace.h"
#include "program_fixture.h"
#include "real_boxes.h"
#include "untranslated_texts.h"
#include "user_steps.h"
#include "channel_catalogue.h"
#include "scope_form.h"
#include "scope_globals.h"
#include "setting_form.h"
#include "torvel_comm.h"

namespace {

// Answers as the fixture's script does, and lets a test look at the program while a box is up.
class WatchingPrompter final : public Prompter {
public:
    explicit WatchingPrompter(ScriptedPrompter& script) : script_(script) { setPrompter(this); }
    ~WatchingPrompter() override { setPrompter(&script_); }
    int message(QWidget* parent, const QString& title, const QString& text, Icon icon, int buttons,
                int defaultButton) override
    {
        if (whileShown)
            whileShown(text);
        return script_.message(parent, title, text, icon, buttons, defaultButton);
    }
    QString openFileName(QWidget* p, const QString& t, const QString& f, const QString& x) override
    {
        return script_.openFileName(p, t, f, x);
    }
    QString saveFileName(QWidget* p, const QString& t, const QString& f, const QString& x) override
    {
        return script_.saveFileName(p, t, f, x);
    }
    std::function<void(const QString&)> whileShown;

private:
    ScriptedPrompter& script_;
};

// Accepts the next modal dialog the program runs (the editor's choice of a configuration source).
void acceptNextDialog()
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->accept();
            poll->deleteLater();
        }
    });
    poll->start(20);
}

struct WindowFlows : ProgramFixture {
    // The worker has ended its command and the editor has taken every report of it.
    static bool layoutDone(TParaList_F* editor)
    {
        if (editor->pages()->count() < 2 || !bParaEditable || !ParaThd || ParaThd->isBusy())
            return false;
        SpinFor(100);
        return !ParaThd->isBusy() && bParaEditable;
    }

    // The editor opened from the menu with the drive's parameters read into it; nullptr when the
    // read did not end.
    TParaList_F* editorReadFromTheDrive()
    {
        auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
        if (!editor || !SpinUntil([&] { return layoutDone(editor); }))
            return nullptr;
        bLoadDone = bLoadFail = false;
        clickTool(editor, "tbReadPara");
        if (!SpinUntil([&] { return bLoadDone || bLoadFail; }, 20000) ||
            !SpinUntil([&] { return layoutDone(editor) && bParaLoaded; }))
            return nullptr;
        return editor;
    }

    TParaWizard_F* openWizardWithValues()
    {
        auto* wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
        if (!wizard)
            return nullptr;
        wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
        EXPECT_TRUE(SpinUntil([&] { return wizard->loadState() == TParaWizard_F::LoadState::Shown; }, 20000))
            << shownTexts();
        return wizard;
    }
    static void expectEmpty(TParaWizard_F* wizard)
    {
        EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Empty);
        EXPECT_FALSE(wizard->pages()->isVisible());
        EXPECT_FALSE(wizard->control<QPushButton>(QStringLiteral("bbWrite"))->isEnabled());
        EXPECT_EQ(wizard->statusGrid()->item(0, 0)->text(), GetFormMsg(wizard, 71, QStringLiteral("Parameter")));
    }
};

TEST_F(WindowFlows, EditorEndsOnTheFirstGroupAfterALayoutLoad)
{
    // From the menu the editor loads the sample's layout: no values, so no value moves the page.
    auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return layoutDone(editor); })) << shownTexts();
    SpinFor(100);
    EXPECT_EQ(editor->pages()->currentIndex(), 0);

    // The configuration read from the drive, through the editor's tool bar.
    editor->pages()->setCurrentIndex(2);
    acceptNextDialog();
    editor->findChild<QAction*>(QStringLiteral("tbConfig"))->trigger();
    ASSERT_TRUE(SpinUntil([&] { return boxShown("Read Configurations OK !"); }, 20000)) << shownTexts();
    ASSERT_TRUE(SpinUntil([&] { return layoutDone(editor); }));
    EXPECT_EQ(editor->pages()->currentIndex(), 0);
}

// The editor's title after a read from the drive stays in the language the user chose.
TEST_F(WindowFlows, EditorTitleAfterAReadIsInTheChosenLanguage)
{
    main->actions["muLagBig5"]->trigger();
    auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return layoutDone(editor); })) << shownTexts();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Torvel-B 參數列表"));
    bLoadDone = bLoadFail = false;
    clickTool(editor, "tbReadPara");
    ASSERT_TRUE(SpinUntil([&] { return bLoadDone || bLoadFail; }, 20000)) << shownTexts();
    ASSERT_TRUE(SpinUntil([&] { return layoutDone(editor) && bParaLoaded; })) << shownTexts();
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Torvel-B 參數列表 : 來自驅動器"));
    main->actions["muLagEng"]->trigger();
}

TEST_F(WindowFlows, EditorSaveAddsTheParameterExtensionAndNamesOnlyAFileItWrote)
{
    auto* editor = editorReadFromTheDrive();
    ASSERT_NE(editor, nullptr) << shownTexts();
    const QString caption = editor->windowTitle();

    // A name typed without an extension is a parameter file.
    prompts.fileNames = {path(QStringLiteral("mytest"))};
    clickTool(editor, "tbSave");
    EXPECT_EQ(prompts.lastText(), "Parameter File Save OK !");
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("mytest"))));
    EXPECT_TRUE(CFileObj(path(QStringLiteral("mytest.par"))).bInitOk);
    EXPECT_EQ(editor->windowTitle(), "Torvel-B Parameters List : " + path(QStringLiteral("mytest.par")));

    // The same name again is that file: the user is asked before it is overwritten.
    prompts.fileNames = {path(QStringLiteral("mytest."))};
    prompts.answers = {0x10000 /* No */};
    clickTool(editor, "tbSave");
    EXPECT_EQ(prompts.lastText(), "File Existed, Overwrite it ?");

    // Nothing written, no file named: another kind of name, and a folder that is not there.
    const QString saved = editor->windowTitle();
    prompts.fileNames = {path(QStringLiteral("mytest.xyz"))};
    clickTool(editor, "tbSave");
    EXPECT_EQ(prompts.lastText(), "Don't support this file format!");
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("mytest.xyz"))));
    EXPECT_EQ(editor->windowTitle(), saved);
    prompts.fileNames = {path(QStringLiteral("gone/mytest"))};
    clickTool(editor, "tbSave");
    EXPECT_NE(prompts.lastText(), "Parameter File Save OK !");
    EXPECT_EQ(editor->windowTitle(), saved);
    EXPECT_NE(saved, caption);
}

// A name typed without an extension is of the type chosen in the save dialog, in each language:
// the file written is that type's, under that type's extension.
TEST_F(WindowFlows, EditorSaveTakesTheExtensionOfTheChosenType)
{
    auto* editor = editorReadFromTheDrive();
    ASSERT_NE(editor, nullptr) << shownTexts();

    // The entries in the order the dialog offers them, and how each file type begins.
    struct Case {
        int entry;
        const char* written;
        QByteArray head;
    };
    const Case cases[] = {
        {0, "par", {}}, {1, "docx", "PK"}, {2, "xlsx", "PK"}, {3, "txt", {}}, {4, "par", {}},
    };
    for (const char* language : {"muLagEng", "muLagBig5", "MuLagGB"}) {
        main->actions[language]->trigger();
        pick(editor);
        SpinFor(20);
        const QString saved = GetFormMsg(editor, 7, QStringLiteral("Parameter File Save OK !"));
        // The dialog once cancelled: the entries it offers in this language.
        prompts.fileNames.clear();
        clickTool(editor, "tbSave");
        const QStringList entries = prompts.lastFilter.split(QStringLiteral(";;"));
        ASSERT_EQ(entries.size(), 5) << prompts.lastFilter.toStdString();
        for (const Case& c : cases) {
            const QString name = QStringLiteral("typed_%1_%2").arg(QLatin1String(language)).arg(c.entry);
            SCOPED_TRACE(language + (": " + entries[c.entry].toStdString()));
            prompts.fileNames = {path(name)};
            prompts.chosenFilters = {entries[c.entry]};
            clickTool(editor, "tbSave");
            EXPECT_EQ(prompts.lastText(), saved);
            const QString written = path(name + '.' + QLatin1String(c.written));
            EXPECT_FALSE(QFileInfo::exists(path(name)));
            ASSERT_TRUE(QFileInfo::exists(written)) << written.toStdString();
            if (QLatin1String(c.written) == QLatin1String("par"))
                EXPECT_TRUE(CFileObj(written).bInitOk);
            QFile file(written);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray head = file.read(2);
            if (!c.head.isEmpty())
                EXPECT_EQ(head, c.head);
            else
                EXPECT_NE(head, QByteArray("PK"));
        }
    }
    main->actions["muLagEng"]->trigger();
}

TEST_F(WindowFlows, WizardWaitsForAFileLoadOnlyOnceTheEditorsQuestionIsAnswered)
{
    // A parameter file of another device of the family: the editor asks before it loads it.
    QFile sample(path(QString::fromLatin1(demo::kSampleFile)));
    ASSERT_TRUE(sample.open(QIODevice::ReadOnly));
    QByteArray bytes = sample.readAll();
    bytes.replace(4, 4, QByteArray("\x01\x00\x03\x00", 4));
    QFile foreign(path(QStringLiteral("foreign.par")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write(bytes);
    foreign.close();

    auto* wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
    ASSERT_NE(wizard, nullptr);
    WatchingPrompter watching(prompts);
    bool askedWhileWaiting = true;
    int progressAfterReading = -1;
    watching.whileShown = [&](const QString& text) {
        if (!text.startsWith(QStringLiteral("This is not an Torvel-B parameter file!")))
            return;
        askedWhileWaiting = wizard->timerActive();
        // The user takes a while to read the question; the program's timers run meanwhile.
        SpinFor(2300);
        progressAfterReading = wizard->control<QProgressBar>(QStringLiteral("ProgressBar1"))->value();
    };
    prompts.fileNames.push_back(foreign.fileName());
    wizard->control<QPushButton>(QStringLiteral("bbLoadFromFile"))->click();
    EXPECT_TRUE(boxShown("This is not an Torvel-B parameter file!\nStill Open it?")) << shownTexts();
    EXPECT_FALSE(askedWhileWaiting) << "the wait ran while the question was on screen";
    EXPECT_EQ(progressAfterReading, 0);
    ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() != TParaWizard_F::LoadState::Loading; }, 20000));
    EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Shown) << shownTexts();
    EXPECT_TRUE(boxShown("Read from Para File OK !")) << shownTexts();
    EXPECT_NE(wizard->control<QLabel>(QStringLiteral("lbInfo1"))->text(), "Can NOT Open Servo!Please Check Servo!");
}

TEST_F(WindowFlows, WizardGoesBackToEmptyWhenTheLanguageChanges)
{
    auto* wizard = openWizardWithValues();
    ASSERT_NE(wizard, nullptr);
    ASSERT_TRUE(wizard->pages()->isVisible());

    // From the Language menu, the wizard being the window in use.
    main->actions["muLagBig5"]->trigger();
    SpinFor(50);
    expectEmpty(wizard);

    // From the settings dialog, which has the focus while the language changes.
    wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
    ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() == TParaWizard_F::LoadState::Shown; }, 20000))
        << shownTexts();
    // Each mode of the list is named in the new language, not only by its letters.
    auto* modes = wizard->control<QComboBox>(QStringLiteral("cbCtlMode"));
    ASSERT_EQ(modes->count(), 8);
    for (int i = 0; i < modes->count(); ++i) {
        const QString item = modes->itemText(i);
        const qsizetype colon = item.indexOf(QChar(0xFF1A));
        EXPECT_TRUE(colon > 0 && colon + 1 < item.size()) << item.toStdString();
    }
    TSetting_F settings(DriveComm, main.get());
    Setting_F = &settings;
    QTimer::singleShot(200, &settings, [&settings] {
        settings.rbLang[0]->click();
        settings.rbOnLine->setChecked(true);
        settings.bbOK->click();
    });
    main->actions["muSettingF"]->trigger();
    Setting_F = nullptr;
    SpinFor(50);
    EXPECT_EQ(nLangSW, 0);
    expectEmpty(wizard);
    EXPECT_TRUE(bOnLine);
}

// A language switch made in the settings dialog while the status monitor is in front reaches the
// editor and the wizard behind it at once: every description of the values read, the column
// headers, the tool-bar hints and the grids' pop-up menu follow, and the wizard's lists wait for
// values in the new language.
TEST_F(WindowFlows, EditorAndWizardBehindAnotherWindowFollowALanguageSwitch)
{
    TParaWizard_F* wizard = openWizardWithValues();
    ASSERT_NE(wizard, nullptr);
    auto* editor = dynamic_cast<TParaList_F*>(main->child(ChildKind::Para));
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return layoutDone(editor); })) << shownTexts();
    auto* monitor = open<QWidget>("muMon", ChildKind::Mon);
    ASSERT_NE(monitor, nullptr);
    TSetting_F settings(DriveComm, main.get());
    Setting_F = &settings;
    for (const int lang : {1, 2, 0}) {
        SCOPED_TRACE(lang);
        QTimer::singleShot(200, &settings, [&settings, lang] {
            settings.rbLang[lang]->click();
            settings.rbOnLine->setChecked(true);
            settings.bbOK->click();
        });
        main->actions["muSettingF"]->trigger();
        SpinFor(50);
        ASSERT_EQ(nLangSW, lang);
        ASSERT_EQ(main->mdiArea->activeSubWindow(), subOf(monitor));
        int rows = 0, following = 0;
        for (int g = 0; g < editor->pageCount(); ++g) {
            const ParaGridModel* m = editor->groupModel(g);
            if (!m)
                continue;
            for (int i = 0; i < nGroupCap[g]; ++i) {
                const CParaInfo& r = pParaInfo[g][std::size_t(i)];
                if (!r.Is_Visible())
                    continue;
                ++rows;
                const QString shown = m->text(i, kColDesc);
                following += shown == GetParaCaption(r.Para_Gp, r.Para_No, QString()) && !shown.isEmpty();
            }
            for (const int c : {kColCode, kColValue, kColUnit, kColMin, kColMax, kColDef, kColDesc}) {
                const QString head = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
                EXPECT_EQ(lang == 0, untranslated::english(head)) << "group " << g << ": " << head.toStdString();
            }
        }
        EXPECT_GT(rows, 100);
        EXPECT_EQ(following, rows);
        const QString readHint = editor->findChild<QAction*>(QStringLiteral("tbReadPara"))->toolTip();
        const QString printItem = editor->pageView(0)->actions().value(0)->text();
        EXPECT_EQ(lang == 0, untranslated::english(readHint)) << readHint.toStdString();
        EXPECT_EQ(lang == 0, untranslated::english(printItem)) << printItem.toStdString();
        EXPECT_EQ(lang == 0, untranslated::english(wizard->statusGrid()->item(0, 1)->text()));
        if (lang != 0) {
            EXPECT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Empty);
            EXPECT_FALSE(wizard->control<QPushButton>(QStringLiteral("bbWrite"))->isEnabled());
        }
    }
    Setting_F = nullptr;
}

TEST_F(WindowFlows, StatusBarNamesTheWindowInUseAfterALanguageSwitch)
{
    auto* dio = open<QWidget>("muDIO", ChildKind::DIO);
    ASSERT_NE(dio, nullptr);
    auto* wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
    ASSERT_NE(wizard, nullptr);
    pick(wizard);
    for (const char* language : {"muLagBig5", "MuLagGB", "muLagEng"}) {
        SCOPED_TRACE(language);
        main->actions[language]->trigger();
        SpinFor(50);
        EXPECT_EQ(main->statusPanels[1]->text(), wizard->windowTitle());
    }
    pick(dio);
    main->actions["muLagBig5"]->trigger();
    SpinFor(50);
    EXPECT_EQ(main->statusPanels[1]->text(), dio->windowTitle());
    main->actions["muLagEng"]->trigger();
    SpinFor(50);
}

TEST_F(WindowFlows, SettingsOpenAgainWithoutTheLastAutoDetectsProgress)
{
    TSetting_F settings(DriveComm, main.get());
    Setting_F = &settings;
    QTimer::singleShot(200, &settings, [&settings] {
        QTest::mouseClick(settings.rbOnLine, Qt::LeftButton);
        QTest::mouseClick(settings.bbAutoDetc, Qt::LeftButton);
    });
    // The user closes the dialog once the scan has ended.
    QTimer done;
    int ticks = 0;
    QObject::connect(&done, &QTimer::timeout, &settings, [&settings, &ticks] {
        if (settings.isVisible() && settings.pbAuto->value() == 100 && settings.bbCancel->isEnabled())
            QTest::mouseClick(settings.bbCancel, Qt::LeftButton);
        else if (++ticks > 600)
            static_cast<QDialog&>(settings).reject();  // the scan never ended: the test fails below rather than hangs
    });
    done.start(50);
    main->actions["muSettingF"]->trigger();
    done.stop();
    EXPECT_TRUE(boxShown("Auto Detection Success !")) << shownTexts();

    int shownProgress = -1;
    QTimer::singleShot(200, &settings, [&] {
        shownProgress = settings.pbAuto->value();
        QTest::mouseClick(settings.bbCancel, Qt::LeftButton);
    });
    main->actions["muSettingF"]->trigger();
    Setting_F = nullptr;
    EXPECT_EQ(shownProgress, 0);
}

TEST_F(WindowFlows, KeypadRenameThatFailsSaysSoOnALineOfItsOwn)
{
    auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return layoutDone(editor); })) << shownTexts();
    drive.setDeviceId(CParaThread::kKeypadNamedId);
    auto& keypad = drive.keypad();
    keypad.setCount(2);
    for (auto [address, word] : {std::pair{0, 0x5A5A}, {1, 1}, {2, 1}, {3, 3}, {0x0F, 'A'}, {0x10, '7'}})
        keypad.setWord(1, std::uint16_t(address), std::uint16_t(word));

    // Each action runs on its own turn of the event loop: a window it opens runs its loop there,
    // and the next step acts inside it.
    auto later = [](std::function<void()> action) { QTimer::singleShot(0, std::move(action)); };
    UserSteps user({
        [&](QWidget* front) {
            auto* list = dynamic_cast<TParaKpdFiles_F*>(front);
            if (!list)
                return false;
            later([list] {
                QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("bbScan")), Qt::LeftButton);
                QTableWidget* grid = list->strgdFileInfo;
                const QPoint name = grid->visualItemRect(grid->item(2, 4)).center();
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, name);
                QContextMenuEvent menu(QContextMenuEvent::Mouse, name, grid->viewport()->mapToGlobal(name));
                QApplication::sendEvent(grid->viewport(), &menu);
            });
            return true;
        },
        [&](QWidget* front) {
            auto* menu = qobject_cast<QMenu*>(front);
            if (!menu || menu->actions().isEmpty())
                return false;
            later([menu] {
                menu->setActiveAction(menu->actions().front());
                QTest::keyClick(menu, Qt::Key_Return);
            });
            return true;
        },
        [&](QWidget* front) {
            auto* name = dynamic_cast<TParaKpdInputFileName_F*>(front);
            if (!name)
                return false;
            // The keypad stops answering while the new name is written.
            drive.injectFault(torvel::sim::DriveFault::Silence, 0, -1);
            later([name] {
                name->Edit1->selectAll();
                QTest::keyClicks(name->Edit1, QStringLiteral("B2"));
                QTest::mouseClick(name->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            });
            return true;
        },
        [&](QWidget* front) {
            auto* list = dynamic_cast<TParaKpdFiles_F*>(front);
            if (!list || prompts.shown.empty())
                return false;
            drive.clearFaults();
            later([list] { QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("bbCancel")), Qt::LeftButton); });
            return true;
        },
    });
    prompts.shown.clear();
    clickTool(editor, "tbReadPara");
    ASSERT_TRUE(SpinUntil([&] { return user.done(); }, 20000)) << shownTexts();
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_TRUE(prompts.shown.front().text.startsWith(QStringLiteral("Reaname Error!\nRename KeyPad Name Error !")))
        << shownTexts();
}

// The editor tells the end of the wizard's file load in a box of its own; once the user has closed
// it, the wizard with the values is the window in front.
TEST_F(WindowFlows, WizardOpenEndsWithTheWizardInFront)
{
    auto* wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
    ASSERT_NE(wizard, nullptr);
    for (bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "box closed with the mouse after 6 s" : "box closed with Enter");
        pick(wizard);
        prompts.shown.clear();
        WatchingPrompter watching(prompts);
        watching.whileShown = [&](const QString& text) {
            if (text != QStringLiteral("Read from Para File OK !"))
                return;
            // On a desktop the editor is the window in front while its box is up, its grid with the
            // focus; then the real box, closed by the user.
            auto* editor = main->child(ChildKind::Para);
            main->mdiArea->setActiveSubWindow(subOf(editor));
            if (auto* grid = editor->findChild<QAbstractItemView*>())
                grid->setFocus();
            // The user reads the box for a while before closing it with the mouse.
            QTimer::singleShot(mouse ? 6000 : 300, [mouse] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box)
                    return;
                if (!mouse) {
                    QTest::keyClick(box, Qt::Key_Return);
                    return;
                }
                for (auto* b : box->findChildren<QPushButton*>())
                    if (b->isVisible()) {
                        QTest::mouseClick(b, Qt::LeftButton);
                        return;
                    }
            });
            DialogPrompter().inform(main->child(ChildKind::Para), text);
        };
        prompts.fileNames.push_back(path(QString::fromLatin1(demo::kSampleFile)));
        QTest::mouseClick(wizard->control<QPushButton>(QStringLiteral("bbLoadFromFile")), Qt::LeftButton);
        ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() != TParaWizard_F::LoadState::Loading; }, 20000));
        ASSERT_EQ(wizard->loadState(), TParaWizard_F::LoadState::Shown) << shownTexts();
        EXPECT_TRUE(boxShown("Read from Para File OK !")) << shownTexts();
        EXPECT_TRUE(SpinUntil([&] { return main->mdiArea->activeSubWindow() == subOf(wizard); }, 3000));
        SpinFor(200);
        EXPECT_EQ(main->mdiArea->activeSubWindow(), subOf(wizard));
        // When the frame is activated again it gives the focus back to the wizard, not the editor.
        EXPECT_TRUE(main->focusWidget() && wizard->isAncestorOf(main->focusWidget()));
    }
}

} // namespace

namespace {

using StatusBar = ProgramFixture;

// The pointer over a tool-bar button shows its hint and leaves the link state in sight.
TEST_F(StatusBar, AHintLeavesTheLinkStateInSight)
{
    QToolButton* button = nullptr;
    for (auto* bar : main->findChildren<QToolBar*>())
        if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(main->actions["tbScope"])))
            button = b;
    ASSERT_NE(button, nullptr);
    const QString state = main->statusPanels[3]->text();
    ASSERT_TRUE(main->statusPanels[3]->isVisible());
    const QString first = main->statusPanels[0]->text();
    QEnterEvent enter(QPointF(3, 3), button->mapTo(main.get(), QPointF(3, 3)), button->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(button, &enter);
    SpinFor(20);
    EXPECT_EQ(main->statusPanels[0]->text(), main->actions["tbScope"]->statusTip());
    EXPECT_TRUE(main->statusPanels[3]->isVisible());
    EXPECT_EQ(main->statusPanels[3]->text(), state);
    EXPECT_TRUE(main->statusBar()->currentMessage().isEmpty());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(button, &leave);
    SpinFor(20);
    EXPECT_EQ(main->statusPanels[0]->text(), first);
    EXPECT_TRUE(main->statusPanels[3]->isVisible());
}

} // namespace

namespace {

using ScopeLanguage = ProgramFixture;

// A language switch renames the channel lists' entries; the channels in use stay chosen.
TEST_F(ScopeLanguage, TheChannelListsKeepTheChannelsInUse)
{
    auto* scope = open<TScope_F>("muScope", ChildKind::Scope);
    ASSERT_NE(scope, nullptr);
    for (int ch = 0; ch < 2; ++ch) {
        QComboBox* box = scope->channelList(ch);
        box->setFocus();
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(box, Qt::Key_Down);
        ASSERT_EQ(box->currentIndex(), ch + 3);
        ASSERT_EQ(ScopeCh[std::size_t(ch)].nChSel, ch + 3);
    }
    for (const char* language : {"muLagBig5", "muLagEng"}) {
        SCOPED_TRACE(language);
        main->actions[language]->trigger();
        pick(scope);
        SpinFor(50);
        for (int ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(scope->channelList(ch)->currentIndex(), ch + 3);
            EXPECT_EQ(scope->channelList(ch)->currentText(), StdMonItem[std::size_t(ch + 3)].Get_Name());
            EXPECT_EQ(ScopeCh[std::size_t(ch)].nChSel, ch + 3);
        }
    }
    EXPECT_NE(StdMonItem[3].Get_Name(), QString());
}

} // namespace

namespace {

using MonitorLanguage = ProgramFixture;

// The monitor's item names follow a switch from the Language menu at once, whether the monitor is
// the window in use or lies behind another.
TEST_F(MonitorLanguage, ItemNamesFollowASwitchAtOnce)
{
    auto* mon = open<TMonState_F>("muMon", ChildKind::Mon);
    ASSERT_NE(mon, nullptr);
    auto* other = open<QWidget>("muModelInf", ChildKind::SysInf);
    ASSERT_NE(other, nullptr);
    const auto names = demo::monitorItems();
    ASSERT_GT(mon->ItemCount(), 0);
    ASSERT_LE(std::size_t(mon->ItemCount()), names.size());
    struct Case {
        QWidget* inUse;
        const char* command;
        int language;
    };
    for (const Case& c : {Case{other, "muLagBig5", 1}, Case{other, "MuLagGB", 2}, Case{mon, "muLagBig5", 1},
                          Case{other, "muLagEng", 0}}) {
        SCOPED_TRACE(std::string(c.command) + (c.inUse == mon ? " monitor in use" : " monitor behind"));
        pick(c.inUse);
        main->actions[c.command]->trigger();
        SpinFor(50);
        for (int i = 0; i < mon->ItemCount(); ++i)
            EXPECT_EQ(mon->ItemLabel(i)->text().toStdString(),
                      std::to_string(i) + " : " + names[std::size_t(i)][std::size_t(c.language)]);
    }
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// A workbook of 16 KB whose row number, sheet name or part target is 15 MiB of one letter, opened in
// the editor: the box that says why it cannot be read quotes a few dozen characters of it, and the
// window goes on answering while the box is up.
TEST_F(WindowFlows, EditorRefusingAWorkbookQuotesItsTextWithinBounds)
{
    auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return layoutDone(editor); })) << shownTexts();
    using office_shapes::LongText;
    const struct {
        const char* name;
        LongText where;
        const char* quoted;
    } cases[] = {
        {"row number", LongText::RowNumber, "bad row number AAAA"},
        {"sheet name", LongText::SheetName, "the sheet AAAA"},
        {"part target", LongText::PartTarget, "the package has no part xl/AAAA"},
    };
    qsizetype longest = 0;
    int worstGap = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("long.xlsx"));
        ASSERT_TRUE(zip_peek::write(file, office_shapes::longText(c.where, 15 << 20)));
        RealBoxes boxes(prompts);
        prompts.fileNames = {file};
        bLoadDone = bLoadFail = false;
        EventLoopGaps gaps;
        clickTool(editor, "tbOpen");
        ASSERT_TRUE(SpinUntil([&] { return bLoadFail && !boxes.texts.empty() && !QApplication::activeModalWidget(); }, 60000));
        worstGap = std::max(worstGap, gaps.longestMs());
        const auto told = std::find_if(boxes.texts.begin(), boxes.texts.end(),
                                       [&](const QString& t) { return t.contains(QLatin1String(c.quoted)); });
        ASSERT_NE(told, boxes.texts.end()) << boxes.texts.front().left(300).toStdString();
        EXPECT_TRUE(told->contains(QString(torvel::kMaxQuotedChars - 3, u'A') + QChar(u'\u2026'))) << told->toStdString();
        for (const QString& t : boxes.texts) {
            EXPECT_LE(t.size(), 400) << t.left(300).toStdString();
            longest = std::max(longest, t.size());
        }
        // The editor is still there and takes the next file.
        EXPECT_FALSE(bLoadDone);
        EXPECT_TRUE(editor->isVisible());
    }
    std::printf("longest box text: %lld characters; the GUI thread's longest gap while the editor refused the "
                "workbooks: %d ms\n", qint64(longest), worstGap);
}

} // namespace
