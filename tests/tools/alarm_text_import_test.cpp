#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "alarm_text_import.h"
#include "docx_writer.h"
#include "ini_file.h"

using torvel::AlarmDocFormat;
using torvel::AlarmSource;
using torvel::IniFile;

namespace {

using Rows = std::vector<std::vector<QString>>;

office::DocxTable table(const Rows& rows)
{
    office::DocxTable t(int(rows.size()), 3);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < 3; ++c)
            t.cell(int(r) + 1, int(c) + 1).text = rows[r][c];
    return t;
}

struct AlarmImportTest : ::testing::Test {
    QTemporaryDir dir;
    QString ini() const { return dir.filePath("AlarmInf.ini"); }
    std::vector<QString> log;

    QString document(const char* name, const std::vector<Rows>& tables)
    {
        office::DocxWriter w;
        w.addParagraph("Alarm list");
        for (const auto& t : tables)
            w.addTable(table(t));
        const QString path = dir.filePath(name);
        QString error;
        EXPECT_TRUE(w.save(path, &error)) << error.toStdString();
        return path;
    }

    bool run(const std::vector<AlarmSource>& sources, AlarmDocFormat format, QString* error = nullptr)
    {
        QString why;
        const bool ok = torvel::importAlarmTexts(sources, format, ini(), [this](const QString& l) { log.push_back(l); },
                                                 &why);
        if (error)
            *error = why;
        return ok;
    }

    QString read(const char* section, const char* key) const
    {
        IniFile f(ini());
        return f.readString(section, key, "<missing>");
    }
};

TEST_F(AlarmImportTest, PerTableFormatWritesEveryAlarmAndCause)
{
    const QString doc = document("f2.docx", {{{"1", "Over voltage", "Bus voltage too high"},
                                              {"Mains too high", "Measure mains", "Lower mains"},
                                              {" Brake\nresistor ", "Check\r\nwiring", ""}},
                                             {{"6", "Overload", "Load above rating"}},
                                             {{"13", "Encoder", "Encoder lost"}, {"Cable", "Plug", "Replace"}}});
    ASSERT_TRUE(run({{doc, "0"}}, AlarmDocFormat::PerTable));
    EXPECT_EQ(read("ALE1", "Name0"), "Over voltage");
    EXPECT_EQ(read("ALE1", "Content0"), "Bus voltage too high");
    EXPECT_EQ(read("ALE1", "HandleA0"), "Lower mains");
    EXPECT_EQ(read("ALE1", "ReasonB0"), "Brake resistor");
    EXPECT_EQ(read("ALE1", "CheckB0"), "Check wiring");
    EXPECT_EQ(read("ALE1", "HandleB0"), "");
    EXPECT_EQ(read("ALE6", "Name0"), "Overload");
    EXPECT_EQ(read("ALE6", "ReasonA0"), "<missing>");
    EXPECT_EQ(read("ALE13", "CheckA0"), "Plug");
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("[ALE1]\r\nName0=Over voltage\r\nContent0=Bus voltage too high\r\nReasonA0="));
    EXPECT_NE(std::find(log.begin(), log.end(), "1=>1:1=Over voltage"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "ALE13 HandleA0"), log.end());
}

TEST_F(AlarmImportTest, OverviewFormatInThreeLanguagesSideBySide)
{
    const std::vector<QString> head{"Reason", "Check", "Handle"};
    const QString en = document("en.docx", {{{"Code", "Name", "Content"}, {"1", "Over voltage", "Too high"}, {"6", "Overload", "Too much"}},
                                            {head, {"Mains", "Measure", "Lower"}},
                                            {head, {"Load", "Weigh", "Lighten"}}});
    const QString tw = document("tw.docx", {{{"代碼", "名稱", "內容"}, {"1", "過電壓", "電壓過高"}},
                                            {head, {"電源", "量測", "降低"}}});
    const QString cn = document("cn.docx", {{{"代码", "名称", "内容"}, {"1", "过电压", "电压过高"}, {"6", "过负载", "负载过大"}},
                                            {head, {"电源", "测量", "降低"}},
                                            {head, {"负载", "称重", "减轻"}}});
    ASSERT_TRUE(run({{en, "0"}, {tw, "1"}, {cn, "2"}}, AlarmDocFormat::Overview));
    EXPECT_EQ(read("ALE1", "Name1"), "過電壓");
    EXPECT_EQ(read("ALE1", "HandleA2"), "降低");
    EXPECT_EQ(read("ALE6", "ReasonA0"), "Load");
    EXPECT_EQ(read("ALE6", "Name2"), "过负载");
    EXPECT_EQ(read("ALE6", "Name1"), "<missing>");
    EXPECT_EQ(IniFile(ini()).keyNames("ALE1").mid(0, 6),
              (QStringList{"Name0", "Name1", "Name2", "Content0", "Content1", "Content2"}));
}

TEST_F(AlarmImportTest, AnImportAgainReplacesInPlaceAndLeavesOtherLanguages)
{
    {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[ALE6]\r\nName0=Old\r\nName1=舊\r\nContent0=a=b\r\n\r\n[ALE7]\r\nName0=Keep\r\n\r\n");
    }
    const QString doc = document("again.docx", {{{"6", "Overload", "New = text"}, {"Load", "Weigh", "Lighten"}}});
    ASSERT_TRUE(run({{doc, "0"}}, AlarmDocFormat::PerTable));
    IniFile f(ini());
    EXPECT_EQ(f.readString("ALE6", "Name0", ""), "Overload");
    EXPECT_EQ(f.readString("ALE6", "Name1", ""), "舊");
    EXPECT_EQ(f.readString("ALE6", "Content0", ""), "New = text");
    EXPECT_EQ(f.keyNames("ALE6"), (QStringList{"Name0", "Name1", "Content0", "ReasonA0", "CheckA0", "HandleA0"}));
    EXPECT_EQ(f.readString("ALE7", "Name0", ""), "Keep");
}

TEST_F(AlarmImportTest, AnUnreadableDocumentWritesNothing)
{
    QFile bad(dir.filePath("old.doc"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 not a package");
    bad.close();
    QString error;
    EXPECT_FALSE(run({{bad.fileName(), "0"}}, AlarmDocFormat::PerTable, &error));
    EXPECT_TRUE(error.startsWith("Read Parameter Value From Word File Failed!\n")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(ini()));
}

TEST(AlarmStatements, ValuesAreQuotedLiterals)
{
    const torvel::AlarmText a{"13", "Encoder's fault", "Lost", {{"Cable", "Plug", "Replace"}}};
    EXPECT_EQ(torvel::alarmUpdateStatement(a, "0"),
              "update Alarm_Info set Name0='Encoder''s fault', Content0='Lost', ReasonA0='Cable', CheckA0='Plug', "
              "HandleA0='Replace' where Code='13'");
    EXPECT_EQ(torvel::alarmInsertStatement(a, "0"),
              "insert into Alarm_Info (Code, Name0, Content0, ReasonA0, CheckA0, HandleA0) values ('13', "
              "'Encoder''s fault', 'Lost', 'Cable', 'Plug', 'Replace')");
}

TEST(AlarmCell, OneTrimmedLine)
{
    EXPECT_EQ(torvel::alarmCellText(" \a a\r\nb\x07 \t"), "a  b");
    EXPECT_EQ(torvel::alarmCellText(""), "");
}

} // namespace
