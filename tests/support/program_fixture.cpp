#include "program_fixture.h"

#include "prompter.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTableWidget>
#include <QTimer>
#include <csignal>
#include <functional>
#include <unistd.h>

#include "app_seams.h"
#include "com_port_mutex.h"
#include "drive_jobs.h"
#include "dio_clicks.h"
#include "drive_releases.h"
#include "link_globals.h"
#include "main_god_form.h"
#include "main_window_services.h"
#include "para_confg_tool_form.h"
#include "para_list_form.h"
#include "port_lock.h"
#include "sys_inf_form.h"

void ProgramFixture::SetUp()
{
    DriveFixture::SetUp();
    if (HasFatalFailure())
        return;
    DriveReleases::instance().clear();
    ComPortMutex::setFolder(folder.path());
    beforeStart();
    if (HasFatalFailure())
        return;
    InstallTorvelBSeams();
    main = std::make_unique<TMain_F>();
    ASSERT_TRUE(main->initialized()) << shownTexts();
    Main_F = main.get();
    god = std::make_unique<TMainGod_F>();
    MainGod_F = god.get();
    main->resize(1280, 900);
    main->show();
    ASSERT_TRUE(connect()) << sErrMsg.get().toStdString();
}

void ProgramFixture::TearDown()
{
    if (main) {
        // Children close first, each through its own close handler, as at the program's end.
        for (QMdiSubWindow* sub : main->mdiArea->subWindowList())
            if (sub->close())
                delete sub;
        SpinFor(20);
        main.reset();
    }
    // Releases owed to this test's drive do not reach the next test's, nor does an unattended end.
    DriveReleases::instance().clear();
    // What a worker told of a window closed above goes to the log now (no main window is left), not
    // to the next test's main window.
    QCoreApplication::sendPostedEvents();
    SetUnattended(false);
    MainGod_F = nullptr;
    god.reset();
    SetWindowSeams({});
    SetParaEditorHooks({});
    for (int k = 0; k <= int(ChildKind::Tools); ++k)
        OpenFlag(ChildKind(k)) = false;
    bParaFromMenu = false;
    ComPortMutex::setFolder({});
    DriveFixture::TearDown();
}

QWidget* ProgramFixture::openFromMenu(const char* action, ChildKind kind)
{
    auto it = main->actions.find(QString::fromLatin1(action));
    EXPECT_NE(it, main->actions.end()) << action;
    if (it == main->actions.end())
        return nullptr;
    it->second->trigger();
    // The wizard opens once the editor has had its time to start: on busy cores that takes a while.
    if (!SpinUntil([&] { return main->child(kind) != nullptr; }, 30000))
        return nullptr;
    QPointer<QWidget> w = main->child(kind);
    // The activation runs queued after the frame has switched, the I/O window's reads on its worker;
    // a failed one closes the window.
    SpinFor(50);
    // What the activation read shows comes when the worker reports it.
    SpinUntil([&] { return !w || !ActivationRead::outFor(w); }, 30000);
    DioClicksShown();
    return w.data();
}

void ProgramFixture::pick(QWidget* form)
{
    QMdiSubWindow* sub = subOf(form);
    ASSERT_NE(sub, nullptr);
    main->mdiArea->setActiveSubWindow(sub);
    SpinFor(50);
    QPointer<QWidget> w = form;
    SpinUntil([&] { return !w || !ActivationRead::outFor(w); }, 30000);
    DioClicksShown();
}

void ProgramFixture::closeWindow(QWidget* form)
{
    QPointer<QWidget> gone = form;
    if (QMdiSubWindow* sub = subOf(form))
        sub->close();
    SpinUntil([&] { return gone.isNull(); }, 5000);
}

TParaConfgTool_F* ProgramFixture::openConfigTool()
{
    main->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
    // The options window is modal: it is answered from inside its own event loop.
    QTimer::singleShot(0, god.get(), [this] {
        god->ckParTool->setChecked(true);
        god->bbOK->click();
    });
    QTest::keyClick(main.get(), Qt::Key_G, Qt::ControlModifier | Qt::AltModifier);
    if (!SpinUntil([&] { return main->child(ChildKind::CfgTool) != nullptr; }, 3000))
        return nullptr;
    // The main window is the active one again once the options window is gone, as on a desktop.
    main->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(main.get()));
    SpinFor(50);
    return dynamic_cast<TParaConfgTool_F*>(main->child(ChildKind::CfgTool));
}

namespace {

// Only the program's own end may end the loop here, not Qt's quit once the last window is gone
// (which would also reach the tests that run after this one).
int runUntilEnded(QObject* context, const std::function<void()>& start, int timeoutMs)
{
    const bool quitOnLast = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    QTimer::singleShot(0, context, start);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(ProgramFixture::kGaveUp); });
    watchdog.start(timeoutMs);
    const int result = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(quitOnLast);
    return result;
}

} // namespace

int ProgramFixture::runUntilClosed(int timeoutMs)
{
    return runUntilEnded(main.get(), [this] { main->close(); }, timeoutMs);
}

int ProgramFixture::endBySignal(int signal, int timeoutMs, const std::function<void()>& justBefore)
{
    QElapsedTimer since;
    const int result = runUntilEnded(qApp, [&] {
        if (justBefore)
            justBefore();
        since.start();
        if (signal != 0)
            ::kill(::getpid(), signal);
    }, timeoutMs);
    return result == 0 ? int(since.elapsed()) : -1;
}

bool ProgramFixture::editorIdle(TParaList_F* editor)
{
    if (editor->pages()->count() < 2 || !bParaEditable || !ParaThd || ParaThd->isBusy())
        return false;
    SpinFor(100);
    return !ParaThd->isBusy() && bParaEditable;
}

QString ProgramFixture::deviceShown()
{
    auto* inf = dynamic_cast<TSysInf_F*>(openFromMenu("muModelInf", ChildKind::SysInf));
    if (!inf)
        return {};
    const QTableWidgetItem* cell = inf->sgPort->item(5, 1);
    const QString shown = cell ? cell->text() : QString();
    closeWindow(inf);
    return shown;
}
