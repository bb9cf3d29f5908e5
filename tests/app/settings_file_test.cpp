// The settings file as Windows editors leave it, through the program's own writes: a language
// chosen in the settings dialog, one chosen from the language menu, and the link settings written
// at exit. A file saved as "Unicode" (UTF-16 of either byte order) is read, and each write keeps
// its form and every line it did not write, comments above and inside sections included; a file
// that is not text is never written over, and the user is told which file.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "ini_settings.h"
#include "legacy_text.h"
#include "link_globals.h"
#include "program_fixture.h"
#include "setting_form.h"
#include "torvel_comm.h"

namespace {

enum class Form { Utf16LE, Utf16BE, NotText };

struct SettingsFile : ProgramFixture, ::testing::WithParamInterface<Form> {
    QString text;  // the file's text, with %1 for the language and %2 for the station

    QByteArray bytesOf(int language, int station) const
    {
        const QString now = text.arg(language).arg(station);
        switch (GetParam()) {
        case Form::Utf16LE: return legacy::utf16(now, false);
        case Form::Utf16BE: return legacy::utf16(now, true);
        case Form::NotText: break;
        }
        // An 8-bit file damaged by a NUL in a comment: it reads, but would not come back as it was.
        QByteArray bytes = now.toUtf8();
        bytes.replace("; damaged:", QByteArray("; damaged:\0", 11));
        return bytes;
    }
    QByteArray onDisk() const
    {
        QFile f(path("TorvB_SW.ini"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void beforeStart() override
    {
        // The fixture's file maps Com1 to the simulated drive; its line stays, among others.
        const QByteArray ports = onDisk().trimmed();
        ASSERT_TRUE(ports.startsWith("[Ports]\r\nCom1="));
        text = QStringLiteral("; Torvel-B settings, saved by a Windows editor\r\n\r\n"
                              "[Global]\r\n; 0 English, 1 繁體中文, 2 简体中文\r\nLangSW=%1\r\n; damaged: no\r\n\r\n")
               + QString::fromUtf8(ports) + QStringLiteral("\r\n; Com2 is the spare cable\r\n\r\n"
                                                           "[Comm]\r\nPort=0\r\nSta=%2\r\n; ASCII at 9600\r\n"
                                                           "Baud=1\r\nProtocol=0\r\n");
        QFile f(path("TorvB_SW.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytesOf(2, 1));
    }

    // The refusal in the words of the language chosen when the write was made.
    QString notTextRefusal(const QByteArray& bytes, int language) const
    {
        const char* said[] = {
            "Can't write settings file %1: it cannot be read as text (byte %2 is a NUL, which no text holds: is it "
            "UTF-16 without its byte order mark?), so it is not written over",
            "無法寫入設定檔 %1：無法當作文字讀取（第 %2 個位元組是 NUL，文字中不會有此位元組：是否為缺少位元組順序標記 "
            "(BOM) 的 UTF-16？），因此不予覆寫",
        };
        return QString::fromUtf8(said[language]).arg(path("TorvB_SW.ini")).arg(bytes.indexOf('\0') + 1);
    }

    // Traditional Chinese chosen in the settings dialog, as the user does: the menu command, the
    // language's radio button, OK.
    void chooseInTheSettingsDialog()
    {
        TSetting_F settings(DriveComm, main.get());
        Setting_F = &settings;
        QTimer::singleShot(200, &settings, [&settings] {
            settings.rbLang[1]->click();
            settings.bbOK->click();
        });
        main->actions["muSettingF"]->trigger();
        Setting_F = nullptr;
    }
};

TEST_P(SettingsFile, EveryWriteKeepsTheFileAsItWasButForItsOwnLine)
{
    EXPECT_EQ(nLangSW, 2);  // read as the file says
    chooseInTheSettingsDialog();
    EXPECT_EQ(nLangSW, 1);
    main->actions["muLagEng"]->trigger();
    EXPECT_EQ(nLangSW, 0);
    nSta = 5;
    main.reset();  // the program ends: the link settings go back to the file
    if (GetParam() != Form::NotText) {
        EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
        EXPECT_EQ(onDisk(), bytesOf(0, 5));
        return;
    }
    EXPECT_EQ(onDisk(), bytesOf(2, 1));
    // Each of the three writes was refused; the unchanged file's refusal was told once, in a box
    // that names the file and says why in the language just chosen (told again in English after
    // the switch, it would be the same refusal twice).
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    EXPECT_EQ(prompts.shown[0].text.toStdString(), notTextRefusal(bytesOf(2, 1), 1).toStdString());
}

// The file changed by an editor while the program runs, still not text: its refusal is told again,
// once.
TEST_P(SettingsFile, ARefusalIsToldAgainOnlyOnceTheFileHasChanged)
{
    if (GetParam() != Form::NotText)
        GTEST_SKIP() << "only a file that is not text is refused";
    chooseInTheSettingsDialog();
    main->actions["muLagEng"]->trigger();
    ASSERT_EQ(prompts.shown.size(), 1u) << shownTexts();
    text.replace(QStringLiteral("; damaged: no"), QStringLiteral("; damaged: yes, still"));
    {
        QFile f(path("TorvB_SW.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytesOf(2, 1));
    }
    main->actions["muLagEng"]->trigger();
    main->actions["muLagEng"]->trigger();
    main.reset();
    EXPECT_EQ(onDisk(), bytesOf(2, 1));
    ASSERT_EQ(prompts.shown.size(), 2u) << shownTexts();
    EXPECT_EQ(prompts.shown[1].text.toStdString(), notTextRefusal(bytesOf(2, 1), 0).toStdString());
}

// The user adds a port and a comment with an editor while the program runs, then presses OK in the
// settings dialog: the file keeps what the editor wrote, and the program's own line changes. At exit
// the link settings go in the same way.
TEST_P(SettingsFile, AChangeMadeBesideTheProgramIsKeptByTheSettingsDialog)
{
    if (GetParam() == Form::NotText)
        GTEST_SKIP() << "a file that is not text is never written";
    EXPECT_EQ(nLangSW, 2);
    text.replace(QStringLiteral("\r\n; Com2 is the spare cable\r\n"),
                 QStringLiteral("\r\nCom2=/dev/ttyUSB1\r\n; Com2 is the spare cable, added while the program ran\r\n"));
    ASSERT_TRUE(text.contains(QStringLiteral("Com2=/dev/ttyUSB1")));
    {
        QFile f(path("TorvB_SW.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytesOf(2, 1));
    }
    chooseInTheSettingsDialog();
    EXPECT_EQ(nLangSW, 1);
    EXPECT_EQ(onDisk(), bytesOf(1, 1));
    nSta = 5;
    main.reset();
    EXPECT_TRUE(prompts.shown.empty()) << shownTexts();
    EXPECT_EQ(onDisk(), bytesOf(1, 5));
}

INSTANTIATE_TEST_SUITE_P(Forms, SettingsFile, ::testing::Values(Form::Utf16LE, Form::Utf16BE, Form::NotText),
                         [](const auto& info) {
                             return info.param == Form::Utf16LE   ? std::string("Utf16LittleEndian")
                                    : info.param == Form::Utf16BE ? std::string("Utf16BigEndian")
                                                                  : std::string("NotText");
                         });

} // namespace
