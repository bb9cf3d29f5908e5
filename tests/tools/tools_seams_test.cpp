#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "app_seams.h"
#include "ini_settings.h"
#include "para_cfg_table.h"
#include "para_confg_tool_form.h"
#include "torvel_tools_form.h"
#include "window_seams.h"

namespace {

// The program's own seams make both engineering windows in the program folder.
TEST(ToolsSeams, TheProgramMakesBothEngineeringWindows)
{
    QTemporaryDir dir;
    QFile alias(dir.filePath("DbAliases.ini"));
    ASSERT_TRUE(alias.open(QIODevice::WriteOnly));
    alias.write("TorvelA=a.sqlite\r\n");
    alias.close();
    {
        torvel::ParaCfgTable table(dir.filePath("a.sqlite"));
        ASSERT_TRUE(table.open());
    }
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

} // namespace
