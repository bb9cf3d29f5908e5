#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "app_seams.h"
#include "com_port_mutex.h"
#include "hostile_files.h"
#include "ini_settings.h"
#include "main_form.h"
#include "main_god_form.h"
#include "main_window_services.h"
#include "para_cfg_table.h"
#include "para_confg_tool_form.h"
#include "scripted_prompter.h"
#include "tools_folder.h"
#include "torvel_tools_form.h"
#include "window_seams.h"

namespace {

// The program's own seams make both engineering windows in the program folder.
TEST(ToolsSeams, TheProgramMakesBothEngineeringWindows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(tools_folder::makeMainAlias(dir.path()));
    SetProgramFolder(dir.path());
    InstallTorvelBSeams();
    std::unique_ptr<QWidget> cfg(windowSeams().createChild(ChildKind::CfgTool));
    EXPECT_NE(dynamic_cast<TParaConfgTool_F*>(cfg.get()), nullptr);
    std::unique_ptr<QWidget> tools(windowSeams().createChild(ChildKind::Tools));
    EXPECT_NE(dynamic_cast<TTorvel_Tools_F*>(tools.get()), nullptr);
    cfg.reset();
    // Without the main alias the window is refused with the reason, which the main window shows.
    QFile::remove(dir.filePath("a.sqlite"));
    EXPECT_THROW(windowSeams().createChild(ChildKind::CfgTool), std::runtime_error);
    // A file that is no database is refused as well, with the database's own reason.
    QFile junk(dir.filePath("a.sqlite"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray("not a database\n").repeated(100));
    junk.close();
    try {
        delete windowSeams().createChild(ChildKind::CfgTool);
        ADD_FAILURE() << "the window was made on a file that is no database";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString(e.what()).contains("file is not a database")) << e.what();
    }
    SetProgramFolder({});
}

// The program's main window with the program's own seams, in a program folder of its own.
struct MainWindowTest : ::testing::Test {
    QTemporaryDir dir;
    ScriptedPrompter prompts;
    std::unique_ptr<TMain_F> main;
    std::unique_ptr<TMainGod_F> god;

    void SetUp() override
    {
        SetProgramFolder(dir.path());
        // The port's lock file lives in this folder: other tests' main windows run beside this one.
        ComPortMutex::setFolder(dir.path());
        InstallTorvelBSeams();
        main = std::make_unique<TMain_F>();
        ASSERT_TRUE(main->initialized());
        god = std::make_unique<TMainGod_F>();
        MainGod_F = god.get();
    }
    void TearDown() override
    {
        main.reset();
        MainGod_F = nullptr;
        god.reset();
        bToolsOpen = false;
        bCfgToolOpen = false;
        ComPortMutex::setFolder({});
        SetProgramFolder({});
    }
    // Ctrl+Alt+G, the language tool's box ticked and OK, as the engineer opens the tool.
    TTorvel_Tools_F* openLanguageTool()
    {
        QTimer::singleShot(0, god.get(), [this] {
            god->cbTorvelToolSet->setChecked(true);
            god->bbOK->click();
        });
        main->actions["actGod"]->trigger();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        return dynamic_cast<TTorvel_Tools_F*>(main->child(ChildKind::Tools));
    }
};

// Every tab lies whole within its bar and the bar shows no scroll arrows, so each page is one
// click away.
void expectAllTabsShown(QTabWidget* pages)
{
    QTabBar* bar = pages->tabBar();
    for (int i = 0; i < pages->count(); ++i)
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << pages->tabText(i).toStdString();
    for (QToolButton* arrow : bar->findChildren<QToolButton*>())
        EXPECT_FALSE(arrow->isVisible());
}

TEST_F(MainWindowTest, TheLanguageToolOpensAtItsDesignedSizeWithEveryPageInView)
{
    struct Case {
        QSize mainSize;
        bool designedSizeFits;
    };
    // The main window's own designed size, and one that leaves room for the tool's design.
    const Case cases[] = {{QSize(820, 876), false}, {QSize(1200, 900), true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mainSize.width());
        main->resize(c.mainSize);
        main->show();
        TTorvel_Tools_F* tool = openLanguageTool();
        ASSERT_TRUE(tool);
        auto* sub = qobject_cast<QMdiSubWindow*>(tool->parentWidget());
        ASSERT_TRUE(sub);
        EXPECT_TRUE(main->mdiArea->viewport()->rect().contains(sub->geometry()));
        if (c.designedSizeFits) {
            EXPECT_EQ(tool->size(), QSize(889, 545));
        }
        expectAllTabsShown(tool->findChild<QTabWidget*>());
        expectAllTabsShown(tool->PageControl2);
        sub->close();
        for (int i = 0; i < 20 && bToolsOpen; ++i)
            QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(bToolsOpen);
    }
}

TEST_F(MainWindowTest, TheConfigurationToolHasItsPagesInTheirOrder)
{
    ASSERT_TRUE(tools_folder::makeMainAlias(dir.path()));
    main->show();
    QTimer::singleShot(0, god.get(), [this] {
        god->ckParTool->setChecked(true);
        god->bbOK->click();
    });
    main->actions["actGod"]->trigger();
    auto* tool = dynamic_cast<TParaConfgTool_F*>(main->child(ChildKind::CfgTool));
    ASSERT_TRUE(tool);
    QStringList pages;
    for (int i = 0; i < tool->PageControl->count(); ++i)
        pages << tool->PageControl->tabText(i);
    EXPECT_EQ(pages.join(" | ").toStdString(),
              "DB Edit | 參數TB快速新增與修改 | 查閱屬性708/709 | View Table | ------ | ------ | ------- | Memo2 | "
              "Alarm Ini 製作 | Para_Cfg轉INI");
    EXPECT_EQ(tool->PageControl->currentIndex(), 1);
}

// A main database that is a FIFO or a link to an endless device is refused when the tool opens,
// in the very words the parameter editor uses for the same file, not as a missing one.
TEST_F(MainWindowTest, TheConfigurationToolRefusesADatabaseThatIsNoRegularFileAsTheEditorDoes)
{
    ASSERT_TRUE(tools_folder::makeMainAlias(dir.path()));
    const QString db = dir.filePath("a.sqlite");
    ASSERT_TRUE(QFile::remove(db));
    main->show();
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo" : "link to /dev/zero");
        ASSERT_TRUE(fifo ? hostile::makeFifo(db) : hostile::linkToDevZero(db));
        QString editorSays;
        {
            hostile::HangWatchdog dog("the editor's table on a database that is no regular file");
            torvel::ParaCfgTable table(db);
            EXPECT_FALSE(table.open());
            editorSays = table.lastError();
        }
        prompts.shown.clear();
        {
            hostile::HangWatchdog dog("the configuration tool on a database that is no regular file");
            QTimer::singleShot(0, god.get(), [this] {
                god->ckParTool->setChecked(true);
                god->bbOK->click();
            });
            main->actions["actGod"]->trigger();
        }
        EXPECT_EQ(main->child(ChildKind::CfgTool), nullptr);
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.lastText().toStdString(), editorSays.toStdString());
        EXPECT_EQ(editorSays.toStdString(), (QDir::toNativeSeparators(db) + ": the file is not a regular file").toStdString());
        ASSERT_TRUE(QFile::remove(db));
    }
}

// The three engineering flags stand out from the two tool boxes: bold and navy.
TEST_F(MainWindowTest, TheOptionsWindowShowsTheFlagBoxesBoldNavy)
{
    QTimer::singleShot(0, god.get(), [this] { god->bbCancel->click(); });
    main->actions["actGod"]->trigger();
    const QColor navy(0, 0, 128);
    struct Box {
        QCheckBox* box;
        bool flag;
    };
    const Box boxes[] = {{god->ckHidden, true}, {god->ckDbgScope, true}, {god->ckBurn, true},
                         {god->ckParTool, false}, {god->cbTorvelToolSet, false}};
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        EXPECT_EQ(b.box->font().bold(), b.flag);
        EXPECT_EQ(b.box->palette().color(b.box->foregroundRole()) == navy, b.flag);
    }
}

} // namespace
