// Windows opened from the main window's menu show every control whole at the size they open with,
// in every state the user can bring them to.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMdiSubWindow>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QFile>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>

#include "about_form.h"
#include "alarm_form.h"
#include "gain_form.h"
#include "para_wizard_form.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "program_fixture.h"
#include "setting_form.h"
#include "sys_inf_form.h"
#include "torvel_comm.h"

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
        // A control of a fixed size (a picture scaled to it) keeps it.
        const QSize need = w->minimumSize() == w->maximumSize() ? QSize(0, 0) : w->minimumSizeHint();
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
    EXPECT_EQ(gain->windowTitle().toStdString(), "Torv-B 控制器增益自動計算");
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
