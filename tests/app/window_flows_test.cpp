// The parameter editor and the setup wizard as the user drives them from the main window's menu:
// where the editor ends after a layout load, the wizard's wait for a file the editor asks about,
// and the wizard's reset when the language changes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <functional>

#include "demo_drive.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_list_form.h"
#include "para_wizard_form.h"
#include "para_workspace.h"
#include "program_fixture.h"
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
        EXPECT_EQ(wizard->statusGrid()->item(0, 0)->text(), "Parameter");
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

} // namespace
