// Every child of the main frame comes alive when the user opens or picks it, and lets go of the
// drive when the user picks another: windows opened from the menu into the MDI area, switched with
// the frame's own activation, timers running.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "dio_clicks.h"
#include "dio_form.h"
#include "link_globals.h"
#include "mon_state_form.h"
#include "para_list_form.h"
#include "para_workspace.h"
#include "program_fixture.h"
#include "scope_form.h"
#include "sys_inf_form.h"

namespace {

struct WindowActivation : ProgramFixture {
    std::uint16_t reg(std::uint16_t a) { return drive.image().read(a); }
    static QTimer* pollOf(TDIO_F* dio) { return dio->findChild<QTimer*>(QStringLiteral("tmr1")); }
    static QString label(QWidget* w, const char* name) { return w->findChild<QLabel*>(QString::fromLatin1(name))->text(); }
};

TEST_F(WindowActivation, ScopeOpensWithItsChannelListsFilled)
{
    auto* scope = open<TScope_F>("muScope", ChildKind::Scope);
    ASSERT_NE(scope, nullptr);
    EXPECT_GT(scope->channelList(0)->count(), 0);
    EXPECT_GT(scope->channelList(1)->count(), 0);
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

TEST_F(WindowActivation, DigitalIoPollsWhileItIsTheWindowInUse)
{
    auto* dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_NE(dio, nullptr);
    // The functions come from the drive's P2-10.. and the shipped texts; the states from the poll.
    EXPECT_FALSE(label(dio, "lbDI1").trimmed().isEmpty());
    EXPECT_TRUE(pollOf(dio)->isActive());
    const auto seen = drive.requestsSeen();
    EXPECT_TRUE(SpinUntil([&] { return drive.requestsSeen() > seen; }, 2000)) << "no poll reaches the drive";

    auto* scope = open<TScope_F>("muScope", ChildKind::Scope);
    ASSERT_NE(scope, nullptr);
    EXPECT_FALSE(pollOf(dio)->isActive()) << "the poll goes on behind another window";

    pick(dio);
    EXPECT_TRUE(pollOf(dio)->isActive());
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
}

TEST_F(WindowActivation, ForcingIsGivenBackWhenAnotherWindowIsPickedNotWhenABoxIsShown)
{
    auto* dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_NE(dio, nullptr);
    auto* do2 = dio->findChild<QPushButton*>(QStringLiteral("sbDO2"));
    // The buttons show what the drive forces once the first poll has come back.
    ASSERT_TRUE(SpinUntil([&] { return !do2->isChecked(); }, 3000));
    ClickDio(do2);
    dio->findChild<QCheckBox*>(QStringLiteral("ckForceSvOn"))->setChecked(true);
    ASSERT_TRUE(DioClicksShown());
    ASSERT_EQ(reg(0x0406), 2);
    ASSERT_EQ(reg(0x021E), 1);

    // A box takes the focus from the whole program for a while: the window is still in use.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Torvel"), QStringLiteral("a box"), QMessageBox::Ok, main.get());
    box.open();
    SpinFor(100);
    EXPECT_EQ(QApplication::activeWindow(), &box);
    box.close();
    SpinFor(100);
    EXPECT_EQ(reg(0x0406), 2);
    EXPECT_EQ(reg(0x021E), 1);
    EXPECT_TRUE(pollOf(dio)->isActive());

    open<TScope_F>("muScope", ChildKind::Scope);
    // The window's worker gives it back; the window shows the outcome.
    ASSERT_TRUE(DioClicksShown());
    EXPECT_EQ(reg(0x0406), 0);
    EXPECT_EQ(reg(0x021E), 0);
    EXPECT_FALSE(dio->findChild<QCheckBox*>(QStringLiteral("ckForceSvOn"))->isChecked());
}

TEST_F(WindowActivation, TheWindowLeftGivesBackItsForcingBeforeTheNextOneAsksTheDrive)
{
    auto* dio = open<TDIO_F>("muDIO", ChildKind::DIO);
    ASSERT_NE(dio, nullptr);
    auto* do2 = dio->findChild<QPushButton*>(QStringLiteral("sbDO2"));
    ASSERT_TRUE(SpinUntil([&] { return !do2->isChecked(); }, 3000));
    ClickDio(do2);
    ClickDio(dio->findChild<QCheckBox*>(QStringLiteral("ckForceSvOn")));
    ASSERT_EQ(reg(0x0406), 2);
    ASSERT_EQ(reg(0x021E), 1);

    drive.clearReceived();
    // The system information window asks the drive for its id as it comes up.
    ASSERT_NE(open<TSysInf_F>("muModelInf", ChildKind::SysInf), nullptr);
    ASSERT_TRUE(SpinUntil([&] { return reg(0x0406) == 0 && reg(0x021E) == 0; }, 3000));
    const auto seen = requests();
    const auto at = [&](auto match) { return std::find_if(seen.begin(), seen.end(), match) - seen.begin(); };
    // The giving back asks who answers before it writes; the new window's own question comes last.
    const auto lastId = std::find_if(seen.rbegin(), seen.rend(), [](const SeenRequest& r) { return r.function == 0x67; });
    ASSERT_NE(lastId, seen.rend()) << "the new window never asked the drive";
    const auto newWindowAsks = seen.rend() - lastId - 1;
    EXPECT_LT(at([](const SeenRequest& r) { return r.isWrite(0x0406, 0); }), newWindowAsks);
    EXPECT_LT(at([](const SeenRequest& r) { return r.isWrite(0x021E, 0); }), newWindowAsks);
}

TEST_F(WindowActivation, MonitorStartsFromTheMenu)
{
    auto* mon = open<TMonState_F>("muMon", ChildKind::Mon);
    ASSERT_NE(mon, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return MonThd && MonThd->isBusy(); }));
}

TEST_F(WindowActivation, EditorKnowsWhetherItIsTheWindowInUse)
{
    auto* editor = open<TParaList_F>("muPara", ChildKind::Para);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(bParaListActive);
    open<TScope_F>("muScope", ChildKind::Scope);
    EXPECT_FALSE(bParaListActive);
    pick(editor);
    EXPECT_TRUE(bParaListActive);
}

} // namespace
