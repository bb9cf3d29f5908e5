// The scope and the parameter editor picked among the other windows while the line is not theirs to
// use: the setup wizard's write list holding it over a slow drive, or a drive that has fallen
// silent. The window comes up as it always does, the event loop turning all along, and the user
// who then leaves the wizard, or ends the program by a signal, is heard at once.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <tuple>

#include "event_loop_gaps.h"
#include "form_activation.h"
#include "para_list_form.h"
#include "para_wizard_form.h"
#include "para_workspace.h"
#include "program_fixture.h"
#include "scope_form.h"

namespace {

enum class Picked { Scope, Editor };
enum class Line { WizardWriteThenWizardClosed, WizardWriteThenSigterm, DriveSilent };

struct WindowPicked : ProgramFixture, ::testing::WithParamInterface<std::tuple<Picked, Line>> {
    QWidget* window = nullptr;
    TParaWizard_F* wizard = nullptr;

    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (std::get<0>(GetParam()) == Picked::Scope) {
            window = open<TScope_F>("muScope", ChildKind::Scope);
        } else {
            auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(SpinUntil([&] { return editorIdle(editor); }, 30000)) << shownTexts();
            window = editor;
        }
        ASSERT_NE(window, nullptr);
        wizard = open<TParaWizard_F>("muParaWizard", ChildKind::Wizard);
        ASSERT_NE(wizard, nullptr);
        wizard->control<QPushButton>(QStringLiteral("bbGetVals"))->click();
        ASSERT_TRUE(SpinUntil([&] { return wizard->loadState() == TParaWizard_F::LoadState::Shown; }, 30000))
            << shownTexts();
        ASSERT_FALSE(FormActivation::of(window)->isActive());
        // The wizard's pages are painted once before anything is measured.
        SpinFor(500);
        prompts.shown.clear();
    }
    int writesSent() const
    {
        const auto seen = requests();
        return int(std::count_if(seen.begin(), seen.end(), [](const SeenRequest& r) { return r.function == 0x06; }));
    }
    int rowsWritten() const
    {
        int n = 0;
        for (int r = 1; r < wizard->statusGrid()->rowCount(); ++r) {
            const QTableWidgetItem* item = wizard->statusGrid()->item(r, 3);
            n += item && item->text() == QStringLiteral("Writting Success!");
        }
        return n;
    }
    // What the window shows once it is the one in use, whatever the line did meanwhile.
    void expectWindowInUse() const
    {
        EXPECT_TRUE(FormActivation::of(window)->isActive());
        if (auto* scope = dynamic_cast<TScope_F*>(window)) {
            EXPECT_EQ(scope->channelList(0)->currentIndex(), 0);
            EXPECT_EQ(scope->channelList(1)->currentIndex(), 1);
            EXPECT_EQ(scope->channelList(0)->count(), 18);
        } else {
            EXPECT_TRUE(bParaListActive);
        }
    }
};

TEST_P(WindowPicked, ComesUpAtOnceAndTheUserWhoLeavesIsHeardAtOnce)
{
    const Line line = std::get<1>(GetParam());
    const bool listRuns = line != Line::DriveSilent;
    if (listRuns) {
        // About 130 ms a write: the list holds the line for some three seconds.
        drive.setTurnaround(60);
        wizard->control<QPushButton>(QStringLiteral("bbWrite"))->click();
        ASSERT_TRUE(SpinUntil([&] { return rowsWritten() >= 3; }, 30000)) << shownTexts();
        ASSERT_TRUE(wizard->driveWorkRunning());
    } else {
        drive.setDeaf(true);
    }
    const int boxesBefore = int(prompts.shown.size());
    {
        EventLoopGaps gaps;
        pick(window);
        SpinFor(listRuns ? 300 : 1500);
        const int gap = gaps.longestMs();
        std::printf("[ figure ] longest event-loop gap while the %s is picked %s: %d ms\n",
                    std::get<0>(GetParam()) == Picked::Scope ? "scope" : "editor",
                    listRuns ? "behind the wizard's write" : "over a silent drive", gap);
        EXPECT_LT(gap, 300) << "the window's activation waited on the line";
    }
    expectWindowInUse();
    EXPECT_EQ(int(prompts.shown.size()), boxesBefore) << shownTexts();
    if (!listRuns)
        return;

    ASSERT_TRUE(wizard->driveWorkRunning()) << "the list ended before the user left";
    QPointer<TParaWizard_F> left = wizard;
    int atLeaving = writesSent();
    if (line == Line::WizardWriteThenWizardClosed) {
        EventLoopGaps gaps;
        closeWindow(wizard);
        EXPECT_LT(gaps.longestMs(), 300);
    } else {
        const int ms = endBySignal(SIGTERM, 30000, [&] { atLeaving = writesSent(); });
        std::printf("[ figure ] the program ended %d ms after SIGTERM\n", ms);
        ASSERT_GE(ms, 0);
    }
    ASSERT_TRUE(left.isNull());
    drive.waitIdle(1000);
    EXPECT_LE(writesSent() - atLeaving, 1) << "the list went on after the user left";
}

INSTANTIATE_TEST_SUITE_P(
    WindowActivation, WindowPicked,
    ::testing::Values(std::tuple{Picked::Scope, Line::WizardWriteThenWizardClosed},
                      std::tuple{Picked::Scope, Line::DriveSilent},
                      std::tuple{Picked::Editor, Line::WizardWriteThenWizardClosed},
                      std::tuple{Picked::Editor, Line::WizardWriteThenSigterm},
                      std::tuple{Picked::Editor, Line::DriveSilent}),
    [](const ::testing::TestParamInfo<std::tuple<Picked, Line>>& info) {
        const char* window = std::get<0>(info.param) == Picked::Scope ? "Scope" : "Editor";
        switch (std::get<1>(info.param)) {
        case Line::WizardWriteThenWizardClosed: return std::string(window) + "BehindTheWizardsWriteThenWizardClosed";
        case Line::WizardWriteThenSigterm: return std::string(window) + "BehindTheWizardsWriteThenSigterm";
        case Line::DriveSilent: return std::string(window) + "OverASilentDrive";
        }
        return std::string();
    });

} // namespace
