// Windows opened from the main window's menu show every control whole at the size they open with,
// in every state the user can bring them to, and in each Chinese language speak it throughout.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMdiSubWindow>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QScreen>
#include <QLayout>
#include <QScrollArea>
#include <QProgressBar>
#include <QPushButton>
#include <QFile>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeySequence>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "demo_drive.h"
#include "about_form.h"
#include "alarm_form.h"
#include "gain_form.h"
#include "main_god_form.h"
#include "para_kpd_dialogs.h"
#include "para_list_form.h"
#include "para_option_dialogs.h"
#include "para_thread.h"
#include "para_wizard_form.h"
#include "para_wizard_input.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "para_workspace.h"
#include "program_fixture.h"
#include "scope_fft_form.h"
#include "scope_plot.h"
#include "setting_form.h"
#include "sys_inf_form.h"
#include "torvel_comm.h"
#include "untranslated_texts.h"
#include "user_steps.h"

namespace {

bool insideCompositeControl(const QWidget* w, const QWidget* form)
{
    for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractScrollArea*>(p) ||
            qobject_cast<const QTabBar*>(p))
            return true;
    return false;
}

// The user's controls of a window that show less than they need: smaller than their minimum size,
// or reaching past the window's visible area.
std::string cutControls(QWidget* form)
{
    std::string cut;
    const QRect area = form->rect();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QGroupBox*>(w) || qobject_cast<QProgressBar*>(w);
        if (!control || !w->isVisibleTo(form) || insideCompositeControl(w, form))
            continue;
        const QSize need = w->minimumSize() == w->maximumSize() ? w->size() : w->minimumSizeHint();  // a picture keeps its size
        const QRect at(w->mapTo(form, QPoint(0, 0)), w->size());
        if (w->width() < need.width() || w->height() < need.height() || !area.contains(at))
            cut += w->metaObject()->className() + std::string(" ") + w->objectName().toStdString() + " \"" +
                   w->property("text").toString().toStdString() + "\" " + std::to_string(w->width()) + "x" +
                   std::to_string(w->height()) + " needs " + std::to_string(need.width()) + "x" +
                   std::to_string(need.height()) + "; ";
    }
    return cut;
}

// Controls squeezed below the size they need, wherever they lie in the window's scrolled area.
std::string squeezedControls(QWidget* form)
{
    std::string squeezed;
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QGroupBox*>(w);
        if (!control || !w->isVisibleTo(form) || w->minimumSize() == w->maximumSize())
            continue;  // a control of a fixed size (a picture) keeps it
        bool composite = false;
        for (const QWidget* p = w->parentWidget(); p && p != form; p = p->parentWidget())
            composite = composite || qobject_cast<const QComboBox*>(p) || qobject_cast<const QTabBar*>(p) ||
                        (qobject_cast<const QAbstractScrollArea*>(p) && p->parentWidget() != form);
        const QSize need = w->minimumSizeHint();
        if (!composite && (w->width() < need.width() || w->height() < need.height()))
            squeezed += w->objectName().toStdString() + " \"" + w->property("text").toString().toStdString() +
                        w->property("title").toString().toStdString() + "\" " + std::to_string(w->width()) + "x" +
                        std::to_string(w->height()) + " needs " + std::to_string(need.width()) + "x" +
                        std::to_string(need.height()) + "; ";
    }
    return squeezed;
}

using WindowLayout = ProgramFixture;

// The windows of the parameter editor, the wizard and the engineering tools in each Chinese
// language, on a screen of 1280 x 800: what each shows holds no English word, and its controls
// stay whole.
struct ChineseWindows : ProgramFixture {
    void SetUp() override
    {
        ProgramFixture::SetUp();
        main->resize(1280, 800);
    }
    void TearDown() override
    {
        if (main)
            main->actions["muLagEng"]->trigger();
        ProgramFixture::TearDown();
    }
    void choose(int lang)
    {
        main->actions[lang == 0 ? "muLagEng" : lang == 1 ? "muLagBig5" : "MuLagGB"]->trigger();
        SpinFor(50);
        ASSERT_EQ(nLangSW, lang);
    }
    // The window speaks the language and fits its texts.
    static void expectSpoken(QWidget* w)
    {
        EXPECT_EQ(untranslated::englishTexts(w).join(u'\n').toStdString(), "") << w->objectName().toStdString();
        EXPECT_EQ(cutControls(w), "") << w->objectName().toStdString();
    }
    // Every box and file dialog shown so far speaks the language too.
    void expectBoxesSpoken()
    {
        for (const auto& box : prompts.shown) {
            EXPECT_FALSE(untranslated::english(box.title)) << box.title.toStdString();
            EXPECT_FALSE(untranslated::english(box.text)) << box.text.toStdString();
        }
        for (const QString& title : prompts.fileDialogTitles)
            EXPECT_FALSE(untranslated::english(title)) << title.toStdString();
    }
    // The worker has ended its command and the editor has taken every report of it.
    static bool idle(TParaList_F* editor)
    {
        if (!bParaEditable || !ParaThd || ParaThd->isBusy())
            return false;
        SpinFor(100);
        return !ParaThd->isBusy() && bParaEditable && editor->pages()->count() > 0;
    }
    // Clicks a tool button of the editor and answers the dialog it opens with the steps given.
    void throughDialog(TParaList_F* editor, const char* button, std::deque<UserSteps::Step> steps)
    {
        UserSteps user(std::move(steps));
        clickTool(editor, button);
        EXPECT_TRUE(SpinUntil([&] { return user.done(); }, 20000)) << button << ": " << shownTexts();
        SpinUntil([&] { return idle(editor); }, 20000);
    }
    void closeChildren()
    {
        for (QMdiSubWindow* sub : main->mdiArea->subWindowList())
            closeWindow(sub->widget());
    }
    // The configuration tool and the engineering tools, through the options window as the engineer
    // opens them: Ctrl+Alt+G, both ticked and OK. The options window is modal: lookAtOptions looks
    // at it from inside its own loop.
    void openEngineeringTools(const std::function<void()>& lookAtOptions = {})
    {
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
        QTimer::singleShot(0, god.get(), [this, lookAtOptions] {
            if (lookAtOptions)
                lookAtOptions();
            god->ckParTool->setChecked(true);
            god->cbTorvelToolSet->setChecked(true);
            god->bbOK->click();
        });
        QTest::keyClick(main.get(), Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
        ASSERT_TRUE(SpinUntil([&] { return main->child(ChildKind::CfgTool) && main->child(ChildKind::Tools); }, 5000));
        SpinFor(50);
    }
};

// Checks the dialog in front, then closes it with Cancel.
template <class Dialog>
UserSteps::Step checkAndCancel()
{
    return [](QWidget* front) {
        auto* d = dynamic_cast<Dialog*>(front);
        if (!d)
            return false;
        ChineseWindows::expectSpoken(d);
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return true;
    };
}

TEST_F(ChineseWindows, EditorItsDialogsAndBoxes)
{
    // A drive of an older version, so that the conversion asks for values.
    ASSERT_TRUE(drive.loadParameters(path(QString::fromLatin1(demo::kImageFile)).toStdString(), 1009));
    for (const int lang : {1, 2}) {
        SCOPED_TRACE(lang);
        choose(lang);
        prompts.shown.clear();
        prompts.fileDialogTitles.clear();
        auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(SpinUntil([&] { return idle(editor); }, 20000)) << shownTexts();
        bLoadDone = bLoadFail = false;
        clickTool(editor, "tbReadPara");
        ASSERT_TRUE(SpinUntil([&] { return bLoadDone || bLoadFail; }, 20000)) << shownTexts();
        ASSERT_TRUE(SpinUntil([&] { return idle(editor) && bParaLoaded; })) << shownTexts();
        ASSERT_EQ(nParaVer, 1009) << shownTexts();
        expectSpoken(editor);

        throughDialog(editor, "tbCmpaPara", {checkAndCancel<TParaCmpType_F>()});
        throughDialog(editor, "tbWritePara", {checkAndCancel<TParaWriteDlg_F>()});
        throughDialog(editor, "tbConfig", {checkAndCancel<TParaConfig_F>()});
        // The conversion to 1.012 asks for the value that does not fit (P2-05 becomes hexadecimal);
        // it keeps its default.
        int asked = 0;
        auto prompt = [&asked](QWidget* front) {
            auto* d = dynamic_cast<TParaCVTUser_F*>(front);
            if (!d)
                return false;
            expectSpoken(d);
            ++asked;
            QTimer::singleShot(0, d, [d] { d->findChild<QPushButton*>(QStringLiteral("bbDefault"))->click(); });
            return true;
        };
        throughDialog(editor, "tbCverPara",
                      {[](QWidget* front) {
                           auto* d = dynamic_cast<TParaChgVer_F*>(front);
                           if (!d)
                               return false;
                           expectSpoken(d);
                           QTimer::singleShot(0, d, [d] {
                               d->select(1);
                               d->versions()->setCurrentIndex(d->versions()->findText(QStringLiteral("1.012"),
                                                                                      Qt::MatchContains));
                               d->accept();
                           });
                           return true;
                       },
                       prompt});
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(nParaVer, 1012) << shownTexts();
        expectSpoken(editor);

        // A keypad: its block list, scanned, and the name of the block written.
        drive.setDeviceId(CParaThread::kKeypadNamedId);
        drive.keypad().setCount(2);
        throughDialog(editor, "tbWritePara",
                      {[](QWidget* front) {
                           auto* list = dynamic_cast<TParaKpdFiles_F*>(front);
                           if (!list)
                               return false;
                           QTimer::singleShot(0, list, [list] {
                               list->bbScanClick();
                               expectSpoken(list);
                               list->strgdFileInfo->selectRow(1);
                               list->bbReadWrite->click();
                           });
                           return true;
                       },
                       checkAndCancel<TParaKpdInputFileName_F>()});
        drive.setDeviceId(CParaThread::kDriveId);
        expectBoxesSpoken();
        closeChildren();
    }
}

TEST_F(ChineseWindows, WizardAndItsPulseTypeDialog)
{
    // The pulse type dialog is one of the dialogs the program makes at start-up.
    const std::unique_ptr<QDialog> chooser(windowSeams().createDialog(DialogKind::ParaWizardInput));
    SetHiddenDialog(DialogKind::ParaWizardInput, chooser.get());
    for (const int lang : {1, 2}) {
        SCOPED_TRACE(lang);
        choose(lang);
        prompts.shown.clear();
        auto* wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
        ASSERT_NE(wizard, nullptr);
        pick(wizard);
        wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
        ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() == TParaWizard_F::LoadState::Shown; }, 20000))
            << shownTexts();
        wizard->control<QCheckBox>(QStringLiteral("cbShowWrittenVals"))->setChecked(true);
        expectSpoken(wizard);
        // Each input's and output's function shows whole in its closed list.
        for (auto* combo : wizard->findChildren<QComboBox*>(QRegularExpression(QStringLiteral("^cbD[IO]\\dFunctions$")))) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect field =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->currentText()), field.width())
                << combo->objectName().toStdString() << ": " << combo->currentText().toStdString();
        }
        for (int i = 0; i < wizard->pages()->count(); ++i) {
            if (!wizard->pages()->isTabVisible(i))
                continue;
            wizard->pages()->setCurrentIndex(i);
            SpinFor(20);
            EXPECT_EQ(squeezedControls(wizard), "") << i;
        }
        // The pulse type is chosen on the position page: the position mode brings it.
        auto* modes = wizard->control<QComboBox>(QStringLiteral("cbCtlMode"));
        modes->setCurrentIndex(0);
        emit modes->activated(0);
        SpinFor(50);
        auto* picture = wizard->control<QLabel>(QStringLiteral("Image12"));
        wizard->pages()->setCurrentWidget(wizard->findChild<QWidget*>(QStringLiteral("TabSheet2")));
        SpinFor(50);
        ASSERT_TRUE(picture->isVisible());
        UserSteps user({checkAndCancel<TParaWizardInput_F>()});
        QTest::mouseClick(picture, Qt::LeftButton);
        EXPECT_TRUE(SpinUntil([&] { return user.done(); }, 20000));
        expectBoxesSpoken();
        closeChildren();
    }
    SetHiddenDialog(DialogKind::ParaWizardInput, nullptr);
}

TEST_F(ChineseWindows, EngineeringTools)
{
    for (const int lang : {1, 2}) {
        SCOPED_TRACE(lang);
        choose(lang);
        openEngineeringTools([this] { expectSpoken(god.get()); });
        ASSERT_FALSE(HasFatalFailure());
        for (const ChildKind kind : {ChildKind::CfgTool, ChildKind::Tools}) {
            QWidget* tool = main->child(kind);
            pick(tool);
            auto* pages = tool->findChild<QTabWidget*>();
            ASSERT_NE(pages, nullptr);
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                SpinFor(20);
                expectSpoken(tool);
            }
        }
        expectBoxesSpoken();
        god->ckParTool->setChecked(false);
        god->cbTorvelToolSet->setChecked(false);
        closeChildren();
    }
}


// Where a window lies in the main window's area and what of it cannot be reached: its frame past
// the area's visible part, or a control cut or squeezed.
std::string unreachable(QMdiArea* area, QWidget* form)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget());
    const QRect room = area->viewport()->rect();
    std::string out;
    if (!sub || !room.contains(sub->geometry()))
        out = form->objectName().toStdString() + " at " + std::to_string(sub ? sub->x() : 0) + "," +
              std::to_string(sub ? sub->y() : 0) + " " + std::to_string(sub ? sub->width() : 0) + "x" +
              std::to_string(sub ? sub->height() : 0) + " past the area of " + std::to_string(room.width()) + "x" +
              std::to_string(room.height()) + "; ";
    return out + cutControls(form);
}

// The window's controls lie on one page that scrolls within it, and keep the size they need there.
// (The monitor's value cells are rows of a table, lower than a label would ask by design.)
bool scrolls(const QWidget* form)
{
    const QLayout* l = form->layout();
    return l && l->count() == 1 && l->itemAt(0)->widget() && qobject_cast<QScrollArea*>(l->itemAt(0)->widget()) &&
           form->objectName() != QLatin1String("MonState_F");
}

// The program on a screen of 1280 x 800, its main window maximised there, and the message panel
// shown beside the window area by a compare in the parameter editor: every window of the menus
// opens inside the area with every control in reach, and stays so maximised and cascaded, in each
// language.
struct BesideTheMessagePanel : ChineseWindows {
    void SetUp() override
    {
        ChineseWindows::SetUp();
        if (HasFatalFailure())
            return;
        // The test binary runs on an offscreen screen of that size (see tests/app/CMakeLists.txt).
        ASSERT_EQ(main->screen()->size(), QSize(1280, 800));
        main->showMaximized();
        ASSERT_TRUE(SpinUntil([&] { return main->isMaximized() && main->height() <= 800; }));
        SpinFor(50);
    }
    // The editor's values compared with the drive's: the panel lists the differences.
    TParaList_F* compareInTheEditor()
    {
        auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
        if (!editor || !SpinUntil([&] { return idle(editor); }, 20000))
            return nullptr;
        bLoadDone = bLoadFail = false;
        clickTool(editor, "tbReadPara");
        if (!SpinUntil([&] { return (bLoadDone || bLoadFail) && idle(editor) && bParaLoaded; }, 20000))
            return nullptr;
        throughDialog(editor, "tbCmpaPara", {[](QWidget* front) {
                          auto* d = dynamic_cast<TParaCmpType_F*>(front);
                          if (!d)
                              return false;
                          QTimer::singleShot(0, d, [d] { d->accept(); });
                          return true;
                      }});
        return main->findChild<QWidget*>(QStringLiteral("PanelPrj"))->isVisible() ? editor : nullptr;
    }
};

TEST_F(BesideTheMessagePanel, EveryWindowOpensInsideTheAreaAndStaysInsideMaximisedAndCascaded)
{
    drive.diag().raiseAlarm(13);
    const std::pair<const char*, ChildKind> windows[] = {
        {"muScope", ChildKind::Scope},         {"muGain", ChildKind::Gain},     {"muDIO", ChildKind::DIO},
        {"muMon", ChildKind::Mon},             {"muAnalog", ChildKind::Analog}, {"muModelInf", ChildKind::SysInf},
        {"muAlarm", ChildKind::Alarm},         {"muParaWizard", ChildKind::Wizard},
    };
    for (const int lang : {0, 1, 2}) {
        SCOPED_TRACE(lang);
        choose(lang);
        TParaList_F* editor = compareInTheEditor();
        ASSERT_NE(editor, nullptr) << shownTexts();
        QMdiArea* area = main->mdiArea;
        ASSERT_LT(area->viewport()->width(), 1000);  // the panel takes its part of the width
        SpinFor(50);
        EXPECT_EQ(unreachable(area, editor), "");

        std::vector<QWidget*> opened{editor};
        auto check = [&](QWidget* w, const char* how) {
            SpinFor(50);  // laid out at the size it has now
            EXPECT_EQ(unreachable(area, w), "") << how;
            if (scrolls(w)) {
                EXPECT_EQ(squeezedControls(w), "") << how;  // a page that scrolls keeps its controls whole
            }
        };
        for (const auto& [command, kind] : windows) {
            SCOPED_TRACE(command);
            QWidget* w = open<QWidget>(command, kind);
            ASSERT_NE(w, nullptr) << shownTexts();
            opened.push_back(w);
            check(w, "opened");
            // Every one of the scope's tool buttons is on its row, whole (its name or its icon).
            if (kind == ChildKind::Scope) {
                const auto buttons = w->findChildren<QToolButton*>(QRegularExpression(QStringLiteral("^tb")));
                ASSERT_EQ(buttons.size(), 14);
                for (QToolButton* b : buttons)
                    EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
            }
        }
        openEngineeringTools();
        ASSERT_FALSE(HasFatalFailure());
        god->ckParTool->setChecked(false);
        god->cbTorvelToolSet->setChecked(false);
        opened.push_back(main->child(ChildKind::CfgTool));
        opened.push_back(main->child(ChildKind::Tools));
        for (QWidget* w : opened) {
            SCOPED_TRACE(w->objectName().toStdString());
            pick(w);
            subOf(w)->showMaximized();
            SpinFor(50);
            EXPECT_TRUE(area->viewport()->rect().contains(subOf(w)->geometry()))
                << subOf(w)->width() << "x" << subOf(w)->height();
            EXPECT_EQ(cutControls(w), "") << "maximised";
            if (scrolls(w)) {
                EXPECT_EQ(squeezedControls(w), "") << "maximised";
            }
            subOf(w)->showNormal();
        }
        main->actions["muCascade"]->trigger();
        for (QWidget* w : opened) {
            SCOPED_TRACE(w->objectName().toStdString());
            check(w, "cascaded");
        }
        closeChildren();
        ASSERT_TRUE(SpinUntil([&] { return area->subWindowList().isEmpty(); })) << shownTexts();
        main->findChild<QWidget*>(QStringLiteral("PanelPrj"))->hide();
    }
}

// The spectrum is a dialog of its own, made at start-up: shown, it lies within the screen with
// every control whole, in each language.
TEST_F(BesideTheMessagePanel, SpectrumFitsTheScreen)
{
    const std::unique_ptr<QDialog> spectrum(windowSeams().createDialog(DialogKind::ScopeFFT));
    ASSERT_NE(spectrum, nullptr);
    const QRect screen = main->screen()->availableGeometry();
    for (const int lang : {0, 1, 2}) {
        SCOPED_TRACE(lang);
        choose(lang);
        spectrum->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(spectrum.get()));
        SpinFor(50);
        EXPECT_LE(spectrum->frameGeometry().width(), screen.width());
        EXPECT_LE(spectrum->frameGeometry().height(), screen.height());
        EXPECT_EQ(cutControls(spectrum.get()), "");
        // The screen has the room for the picture whole: it is not drawn shrunk.
        const auto* fft = static_cast<TScopeFFT_F*>(spectrum.get());
        EXPECT_EQ(fft->plot()->size(), fft->plot()->canvas().size());
        spectrum->hide();
    }
}

// Tiled with the editor the wizard has less room than its pages need: they scroll, whole.
TEST_F(WindowLayout, WizardTiledWithTheEditorKeepsEveryPageWhole)
{
    auto* wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
    ASSERT_NE(wizard, nullptr);
    wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
    ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() == TParaWizard_F::LoadState::Shown; }, 20000))
        << shownTexts();
    main->actions["muHorizon"]->trigger();
    SpinFor(50);
    ASSERT_NE(main->child(ChildKind::Para), nullptr);
    ASSERT_LT(wizard->height(), wizard->pages()->minimumSizeHint().height());
    QTabWidget* pages = wizard->pages();
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i))
            continue;
        pages->setCurrentIndex(i);
        SpinFor(20);
        EXPECT_EQ(squeezedControls(wizard), "") << pages->widget(i)->objectName().toStdString();
    }
    // What does not fit is reached by scrolling.
    auto* scroll = wizard->findChild<QAbstractScrollArea*>(QStringLiteral("sbWizard"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
}

TEST_F(WindowLayout, TuningWindowShowsTheAssignedBandwidthChoicesAtItsOpeningSize)
{
    auto* gain = open<TGain_F>("muGain", ChildKind::Gain);
    ASSERT_NE(gain, nullptr);
    const QSize opened = subOf(gain)->size();
    EXPECT_EQ(cutControls(gain), "");

    // The user clicks the on-line page, then the assigned bandwidth.
    auto* pages = gain->findChild<QTabWidget*>(QStringLiteral("pgctlMethod"));
    pages->setCurrentIndex(1);
    SpinFor(20);
    ASSERT_EQ(pages->currentIndex(), 1) << shownTexts();
    gain->findChild<QRadioButton*>(QStringLiteral("ckAssignBW"))->click();
    SpinFor(20);
    ASSERT_TRUE(gain->findChild<QGroupBox*>(QStringLiteral("gbP232"))->isVisible());
    EXPECT_EQ(subOf(gain)->size(), opened);
    EXPECT_EQ(cutControls(gain), "");
    // The result box below the pages keeps its rows too.
    pages->setCurrentIndex(0);
    SpinFor(20);
    EXPECT_EQ(cutControls(gain), "");
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// The tuning window speaks the user's language as soon as it is there, not only from its first
// activation on.
TEST_F(WindowLayout, TuningWindowShowsItsCaptionsFromTheStart)
{
    nLangSW = 1;
    main->actions["muGain"]->trigger();
    auto* gain = dynamic_cast<TGain_F*>(main->child(ChildKind::Gain));
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(gain->windowTitle().toStdString(), "Torv-B 伺服增益調整");
    EXPECT_EQ(gain->findChild<QPushButton*>(QStringLiteral("bbUpload"))->text().toStdString(), "上傳");
    nLangSW = 0;
}

// Off-line no drive is read and the motor table shows only its labels: each label whole, both
// columns in view.
TEST_F(WindowLayout, SystemInformationOffLineShowsTheMotorLabelsWhole)
{
    for (const int lang : {0, 1, 2}) {
        SCOPED_TRACE(lang);
        DriveComm.ClosePort();
        bOnLine = false;
        nLangSW = lang;
        auto* inf = open<TSysInf_F>("muModelInf", ChildKind::SysInf);
        ASSERT_NE(inf, nullptr);
        QTableWidget* grid = inf->sgMotor;
        ASSERT_EQ(grid->rowCount(), TSysInf_F::kMotorRows);
        const QFontMetrics metrics(grid->font());
        for (int r = 0; r < grid->rowCount(); ++r) {
            const QString text = grid->item(r, 0) ? grid->item(r, 0)->text() : QString();
            ASSERT_FALSE(text.isEmpty()) << r;
            EXPECT_GE(grid->columnWidth(0), metrics.horizontalAdvance(text) + 6) << text.toStdString();
        }
        EXPECT_LE(grid->columnWidth(0) + grid->columnWidth(1), grid->viewport()->width());
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        EXPECT_EQ(cutControls(inf), "");
        closeWindow(inf);
    }
}

// The scope, tuning and diagnostic windows opened in a main window of 1280 x 800 show every
// control whole in each language, at the size they open with and within the frame's area.
TEST_F(WindowLayout, DiagnosticWindowsFitTheirTextsInEachLanguage)
{
    main->resize(1280, 800);
    drive.diag().raiseAlarm(13);
    const std::pair<const char*, ChildKind> windows[] = {
        {"muScope", ChildKind::Scope}, {"muGain", ChildKind::Gain},         {"muDIO", ChildKind::DIO},
        {"muMon", ChildKind::Mon},     {"muAnalog", ChildKind::Analog},     {"muModelInf", ChildKind::SysInf},
        {"muAlarm", ChildKind::Alarm},
    };
    for (const char* language : {"muLagEng", "muLagBig5", "MuLagGB"}) {
        main->actions[language]->trigger();
        for (const auto& [command, kind] : windows) {
            SCOPED_TRACE(std::string(language) + " " + command);
            QWidget* w = open<QWidget>(command, kind);
            ASSERT_NE(w, nullptr);
            SpinFor(50);  // the texts the activation set are laid out
            const QRect area = main->mdiArea->viewport()->rect();
            EXPECT_TRUE(area.contains(subOf(w)->geometry()))
                << subOf(w)->geometry().width() << "x" << subOf(w)->geometry().height() << " in " << area.width()
                << "x" << area.height();
            EXPECT_EQ(cutControls(w), "");
            // The pages the user turns to.
            if (auto* pages = w->findChild<QTabWidget*>(); pages && (kind == ChildKind::Gain || kind == ChildKind::Alarm)) {
                for (int i = 1; i < pages->count(); ++i) {
                    pages->setCurrentIndex(i);
                    SpinFor(20);
                    EXPECT_EQ(cutControls(w), "") << i;
                }
            }
            closeWindow(w);
        }
    }
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

// The main window at 1280 x 800, the settings dialog on both pages and the about box show every
// text whole in each language: every tool button on its bar, none pushed into the bar's overflow,
// and the link state whole in the status bar.
TEST_F(WindowLayout, ShellWindowsFitTheirTextsInEveryLanguage)
{
    main->resize(1280, 800);
    TSetting_F settings(DriveComm, main.get());
    Setting_F = &settings;
    TTorvelB_B_About_F about;
    for (const auto& [command, lang] : {std::pair{"muLagBig5", 1}, std::pair{"MuLagGB", 2}, std::pair{"muLagEng", 0}}) {
        SCOPED_TRACE(command);
        main->actions[command]->trigger();
        SpinFor(50);
        ASSERT_EQ(nLangSW, lang);
        for (QToolBar* bar : {main->ToolBar1, main->ToolBar2}) {
            for (QAction* a : bar->actions()) {
                if (!a->isVisible() || a->isSeparator())
                    continue;
                QWidget* button = bar->widgetForAction(a);
                ASSERT_NE(button, nullptr) << a->objectName().toStdString();
                EXPECT_TRUE(button->isVisible()) << a->objectName().toStdString() << " is in the overflow";
                EXPECT_GE(button->width(), button->sizeHint().width()) << a->objectName().toStdString();
                EXPECT_TRUE(main->rect().contains(QRect(button->mapTo(main.get(), QPoint(0, 0)), button->size())))
                    << a->objectName().toStdString();
            }
        }
        for (QLabel* panel : main->statusPanels)
            EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(panel->text()))
                << panel->objectName().toStdString() << " \"" << panel->text().toStdString() << "\"";
        EXPECT_EQ(cutControls(main.get()), "");

        settings.show();
        SpinFor(50);
        for (QWidget* page : {settings.TabSheet_Comm, settings.TabSheet_Lang}) {
            settings.PageControl1->setCurrentWidget(page);
            SpinFor(20);
            EXPECT_EQ(cutControls(&settings), "") << page->objectName().toStdString();
        }
        settings.rbOnLine->setChecked(true);
        settings.SetDetectButton(false);  // the longest caption of the detect button
        SpinFor(20);
        EXPECT_EQ(cutControls(&settings), "");
        settings.SetDetectButton(true);
        settings.hide();

        about.show();
        SpinFor(50);
        EXPECT_EQ(cutControls(&about), "");
        about.hide();
    }
    Setting_F = nullptr;
}

} // namespace
