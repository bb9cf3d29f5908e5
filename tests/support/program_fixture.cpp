#include "program_fixture.h"

#include <QAction>
#include <QMdiArea>
#include <QPointer>

#include "app_seams.h"
#include "com_port_mutex.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_list_form.h"
#include "port_lock.h"

void ProgramFixture::SetUp()
{
    DriveFixture::SetUp();
    if (HasFatalFailure())
        return;
    ComPortMutex::setFolder(folder.path());
    InstallTorvelBSeams();
    main = std::make_unique<TMain_F>();
    ASSERT_TRUE(main->initialized()) << shownTexts();
    Main_F = main.get();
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
    if (!SpinUntil([&] { return main->child(kind) != nullptr; }))
        return nullptr;
    QWidget* w = main->child(kind);
    // The activation runs queued after the frame has switched.
    SpinFor(50);
    return w;
}

void ProgramFixture::pick(QWidget* form)
{
    QMdiSubWindow* sub = subOf(form);
    ASSERT_NE(sub, nullptr);
    main->mdiArea->setActiveSubWindow(sub);
    SpinFor(50);
}

void ProgramFixture::closeWindow(QWidget* form)
{
    QPointer<QWidget> gone = form;
    if (QMdiSubWindow* sub = subOf(form))
        sub->close();
    SpinUntil([&] { return gone.isNull(); }, 5000);
}
