#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core_fixture.h"
#include "ini_file.h"
#include "port_map.h"
#include "program_start.h"

using SettingsTest = ProgramFolderFixture;

TEST_F(SettingsTest, DefaultsWithoutFilesAndExitWriteHoldsOnlyComm)
{
    ASSERT_TRUE(Init_INI_File());
    int port = -1, sta = -1, baud = -1, protocol = -1;
    ReadCommSetting(port, sta, baud, protocol);
    EXPECT_EQ(ReadLangSW(), 0);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(sta, 1);
    EXPECT_EQ(baud, 1);
    EXPECT_EQ(protocol, 0);
    EXPECT_EQ(ReadS20M2(), 1);
    EXPECT_EQ(ReadShakingMode(), 1);
    EXPECT_FALSE(QFile::exists(path("TorvB_SW.ini")));

    ASSERT_TRUE(WriteCommSetting(port, sta, baud, protocol));
    Free_INI_File();
    EXPECT_EQ(get("TorvB_SW.ini"), QByteArray("[Comm]\r\nPort=0\r\nSta=1\r\nBaud=1\r\nProtocol=0\r\n\r\n"));
}

TEST_F(SettingsTest, StoredValuesAsTheFileWritesThem)
{
    put("TorvB_SW.ini", "; kept at every write\r\n[GLOBAL]\r\n  langsw  =  0x2  \r\n"
                        "[Comm]\r\nPort=$3\r\nSta=abc\r\nBaud=\r\nProtocol=7\r\n[Scope]\r\ns20m2=6\r\n");
    ASSERT_TRUE(Init_INI_File());
    int port, sta, baud, protocol;
    ReadCommSetting(port, sta, baud, protocol);
    EXPECT_EQ(ReadLangSW(), 2);
    EXPECT_EQ(port, 3);
    EXPECT_EQ(sta, 1);   // "abc" is no number: default
    EXPECT_EQ(baud, 1);  // empty: default
    EXPECT_EQ(protocol, 7);
    EXPECT_EQ(ReadS20M2(), 6);

    // A language change goes to disk at once; the link settings only when written at exit.
    ASSERT_TRUE(WriteLangSW(1));
    QByteArray disk = get("TorvB_SW.ini");
    EXPECT_TRUE(disk.startsWith("; kept at every write\r\n[GLOBAL]\r\n  langsw  =  1  \r\n[Comm]"));
    EXPECT_TRUE(disk.contains("Port=$3\r\n"));
    ASSERT_TRUE(WriteS20M2(1));
    ASSERT_TRUE(WriteShakingMode(2));
    Free_INI_File();
    ASSERT_TRUE(Init_INI_File());
    EXPECT_EQ(ReadLangSW(), 1);
    EXPECT_EQ(ReadS20M2(), 1);
    EXPECT_EQ(ReadShakingMode(), 2);
}

// The buffer length sizes memory: only the two lengths the program writes are taken.
TEST_F(SettingsTest, BufferLengthTakesOnlyTheProgramsOwnValues)
{
    const std::pair<const char*, int> cases[] = {{"1", 1}, {"6", 6},     {"0", 1},  {"-3", 1},
                                                 {"2", 1}, {"20000", 1}, {"60000", 1}, {"x", 1}};
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        put("TorvB_SW.ini", QByteArray("[SCOPE]\r\nS20M2=") + text + "\r\n");
        ASSERT_TRUE(Init_INI_File());
        EXPECT_EQ(ReadS20M2(), expected);
        Free_INI_File();
    }
}

TEST_F(SettingsTest, PortsSectionMapsComNames)
{
    put("TorvB_SW.ini", "[Ports]\nCom3=/dev/pts/77\ncom12 = /dev/ttyUSB5\nNotACom=/dev/null\n");
    ASSERT_TRUE(Init_INI_File());
    EXPECT_EQ(ComDevice(3), "/dev/pts/77");
    EXPECT_EQ(ComDevice(12), "/dev/ttyUSB5");
    ClearComDevices();
}

TEST_F(SettingsTest, UnreadableFileFailsInitWithTheSystemError)
{
    put("Caption.ini", "[Main_F]\nCap.0=x\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("TorvB_SW.ini"));
    EXPECT_FALSE(Init_INI_File());
    const QString expected = QString("@0-1-0\nInit_INI_File() fail!\nGetLastError()=%1:%2\n%3: %2")
                                 .arg(EISDIR)
                                 .arg(QString::fromLocal8Bit(strerror(EISDIR)), QDir(dir.path()).filePath("TorvB_SW.ini"));
    EXPECT_EQ(sErrMsg.get(), expected);
    EXPECT_EQ(prompts.lastText(), expected);
    // What was opened before the failure stays until freed.
    EXPECT_NE(CaptionIni.load(), nullptr);
    EXPECT_NE(MessageIni.load(), nullptr);
    EXPECT_EQ(SettingIni.load(), nullptr);
}

TEST_F(SettingsTest, FailedSettingsWriteIsReportedNotThrown)
{
    ASSERT_TRUE(Init_INI_File());
    // The settings file's place is taken by a directory: the save cannot replace it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("TorvB_SW.ini"));
    bool ok = true;
    EXPECT_NO_THROW(ok = WriteLangSW(2));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sErrMsg.get().startsWith("Can't write settings file")) << sErrMsg.get().toStdString();
    EXPECT_EQ(prompts.lastText(), sErrMsg.get());
    EXPECT_EQ(ReadLangSW(), 2);  // kept in memory
    EXPECT_TRUE(get("LOG.ini").contains("Can't write settings file"));
}

// Under a file size limit (ulimit -f) a write past it would end the program by SIGXFSZ halfway
// through a log line or a settings file. A child that starts as the programs start, under a limit
// that neither the log's next line nor the settings file fits, lives on and refuses both writes.
TEST_F(SettingsTest, AFileSizeLimitIsRefusedNotFatal)
{
    const QByteArray log = "[2.1.2026]\r\n09:00:00=old\r\n";
    QByteArray settings = "[Global]\r\nLangSW=0\r\n[Ports]\r\n";
    for (int i = 1; i <= 200; ++i)
        settings += "Com" + QByteArray::number(i) + "=/dev/ttyUSB" + QByteArray::number(i) + "\r\n";
    put("LOG.ini", log);
    put("TorvB_SW.ini", settings);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);  // as a shell starts a program, whatever this test process holds
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        char name[] = "Torvel_B_SW";
        char* argv[] = {name, nullptr};
        if (!torvel::startProgram(name, 1, argv))
            ::_exit(10);
        if (!Init_INI_File())
            ::_exit(11);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(log.size() + 40);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(12);
        Add2Inf(QString(300, u'x'));
        if (WriteLangSW(2))
            ::_exit(13);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: start refused, 11: files not opened, 12: no limit, 13: written";
    EXPECT_EQ(get("LOG.ini"), log);  // no half line
    EXPECT_EQ(get("TorvB_SW.ini"), settings);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "a temporary file was left";
}
