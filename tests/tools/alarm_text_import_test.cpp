/*
 * Tests that Word alarm lists are imported into AlarmInf.ini. Documents are built either with
 * office::DocxWriter or as raw WordprocessingML packed by zip_peek, run through
 * torvel::importAlarmTexts, and read back with IniFile. In the PerTable format each table is one
 * alarm: its first row holds code, name and content, and each later row is a cause whose keys are
 * lettered A, B and on. In the Overview format a first table lists the alarms, and the cause
 * tables follow in the same order. The page tests drive TParaConfgTool_F's buttons, count the
 * boxes ScriptedPrompter records, and check that a refusal leaves the file's bytes as they were.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>

#include "alarm_text_import.h"
#include "docx_writer.h"
#include "hostile_files.h"
#include "ini_file.h"
#include "para_cfg_table.h"
#include "para_confg_tool_form.h"
#include "scripted_prompter.h"
#include "tools_folder.h"
#include "legacy_text.h"
#include "zip_peek.h"

using torvel::AlarmDocFormat;
using torvel::AlarmSource;
using torvel::IniFile;
using torvel::kMaxIniFileSize;

namespace {

using Rows = std::vector<std::vector<QString>>;

// Builds a table of rows.size() rows and three columns; DocxTable addresses its cells from 1,
// hence the +1. Each row must hold at least three texts, or rows[r][c] reads past its end.
office::DocxTable table(const Rows& rows)
{
    office::DocxTable t(int(rows.size()), 3);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < 3; ++c)
            t.cell(int(r) + 1, int(c) + 1).text = rows[r][c];
    return t;
}

// Each test gets its own temporary folder, so AlarmInf.ini starts absent unless the test writes
// it.
struct AlarmImportTest : ::testing::Test {
    QTemporaryDir dir;
    QString ini() const { return dir.filePath("AlarmInf.ini"); }
    // Collects the lines the import reports as it goes, such as "1=>1:1=Over voltage" or "ALE13
    // HandleA0", for tests that look for them.
    std::vector<QString> log;

    // Each document opens with the paragraph "Alarm list", so the reader has to skip text outside
    // tables. A failed save is only an EXPECT: the path is still returned, and the later import
    // fails on the missing file.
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

    // The import's reason for failing is copied out only when the caller asks for it; the result
    // alone decides ASSERTs.
    bool run(const std::vector<AlarmSource>& sources, AlarmDocFormat format, QString* error = nullptr)
    {
        QString why;
        const bool ok = torvel::importAlarmTexts(sources, format, ini(), [this](const QString& l) { log.push_back(l); },
                                                 &why);
        if (error)
            *error = why;
        return ok;
    }

    // "<missing>" as the default tells an absent key from one written empty: HandleB0 reads ""
    // while ALE6's ReasonA0 reads "<missing>".
    QString read(const char* section, const char* key) const
    {
        IniFile f(ini());
        return f.readString(section, key, "<missing>");
    }
};

// Alarm 6's table has no cause rows, so none of its Reason keys exist. The line break inside "
// Brake\nresistor " becomes a blank and the outer blanks go, leaving "Brake resistor".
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
    // The file is written with CRLF line ends, the section first and its keys in the order Name,
    // Content, then the A cause.
    EXPECT_TRUE(text.startsWith("[ALE1]\r\nName0=Over voltage\r\nContent0=Bus voltage too high\r\nReasonA0="));
    EXPECT_NE(std::find(log.begin(), log.end(), "1=>1:1=Over voltage"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "ALE13 HandleA0"), log.end());
}

// The Taiwanese document lists only alarm 1, so alarm 6 gets no Name1. Keys of one field stay
// together across languages: Name0, Name1, Name2 come before any Content key.
TEST_F(AlarmImportTest, OverviewFormatInThreeLanguagesSideBySide)
{
    // Head row of each cause table; cause tables are matched to the overview's alarms by order, so
    // the second one belongs to alarm 6.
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

// The existing file holds another language's Name1, a value containing '=' and a second section;
// the import must replace only its own keys and keep the rest.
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
    // Replaced keys keep their place, and the cause keys that did not exist yet are appended after
    // them.
    EXPECT_EQ(f.keyNames("ALE6"), (QStringList{"Name0", "Name1", "Content0", "ReasonA0", "CheckA0", "HandleA0"}));
    EXPECT_EQ(f.readString("ALE7", "Name0", ""), "Keep");
}

// An alarm file saved as "Unicode" stays UTF-16, its comments and the lines of other languages as
// they were.
TEST_F(AlarmImportTest, AnImportIntoAUtf16FileKeepsItsFormAndEveryOtherLine)
{
    const QString before = QStringLiteral("; 警報文字\r\n\r\n[ALE6]\r\n; from the manual\r\nName0=Old\r\nName1=舊\r\n\r\n"
                                          "[ALE7]\r\nName0=Keep\r\n");
    // Both byte orders are tried; the expected bytes show the comments and the blank line before
    // [ALE7] kept, and the new keys placed after the section's last key.
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        {
            QFile f(ini());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(legacy::utf16(before, big));
        }
        const QString doc = document("again.docx", {{{"6", "Overload", "New = text"}, {"Load", "Weigh", "Lighten"}}});
        QString error;
        ASSERT_TRUE(run({{doc, "0"}}, AlarmDocFormat::PerTable, &error)) << error.toStdString();
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), legacy::utf16(QStringLiteral("; 警報文字\r\n\r\n[ALE6]\r\n; from the manual\r\n"
                                                            "Name0=Overload\r\nName1=舊\r\nContent0=New = text\r\n"
                                                            "ReasonA0=Load\r\nCheckA0=Weigh\r\nHandleA0=Lighten\r\n\r\n"
                                                            "[ALE7]\r\nName0=Keep\r\n"),
                                             big));
        EXPECT_EQ(read("ALE6", "Name1"), QStringLiteral("舊"));
    }
}

// A .doc name over bytes that are no zip package: the import fails with its fixed first line, and
// no alarm file is created.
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

// A single quote in a value is doubled inside its SQL literal; the columns follow the same
// Name/Content/Reason letter/language naming as the ini keys.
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
    // Every control character, tab or line end becomes one blank and the ends are trimmed: " \a
    // a\r\nb\x07 \t" keeps "a", then "\r\n" as two blanks, then "b".
    EXPECT_EQ(torvel::alarmCellText(" \a a\r\nb\x07 \t"), "a  b");
    EXPECT_EQ(torvel::alarmCellText("Check\tthe wiring"), "Check the wiring");
    EXPECT_EQ(torvel::alarmCellText(""), "");
}

// Documents as a word processor writes them, in layouts our own writer never makes: content controls
// around tables, rows and cells, merged cells, tabs.
namespace xml {

// Escaping keeps a text with &, < or > valid inside the XML.
QByteArray escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }
QByteArray para(const QString& text)
{
    // xml:space="preserve" keeps leading and trailing blanks in the run, so trimming is left to
    // the importer.
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + escaped(text) + "</w:t></w:r></w:p>";
}
QByteArray cell(const QString& text) { return "<w:tc>" + para(text) + "</w:tc>"; }
QByteArray cellWith(const QByteArray& props, const QByteArray& content)
{
    return "<w:tc><w:tcPr>" + props + "</w:tcPr>" + content + "</w:tc>";
}
// A vertical merge starts here with the text every following continuing cell shows.
QByteArray mergeStart(const QString& text) { return cellWith("<w:vMerge w:val=\"restart\"/>", para(text)); }
// A continuing cell holds only an empty paragraph, so its text has to come from the cell where the
// merge started.
QByteArray mergeGoesOn() { return cellWith("<w:vMerge/>", "<w:p/>"); }
QByteArray row(const QByteArray& cells) { return "<w:tr>" + cells + "</w:tr>"; }
QByteArray row(const QString& a, const QString& b, const QString& c) { return row(cell(a) + cell(b) + cell(c)); }
// Empty table properties and grid, as the reader must cope with tables that declare no column
// widths.
QByteArray table(const QByteArray& rows) { return "<w:tbl><w:tblPr/><w:tblGrid/>" + rows + "</w:tbl>"; }
QByteArray control(const QByteArray& content)
{
    // Wraps content in a content control, which can stand around a table, a row or a cell.
    return "<w:sdt><w:sdtPr><w:alias w:val=\"Alarm\"/></w:sdtPr><w:sdtContent>" + content + "</w:sdtContent></w:sdt>";
}
QByteArray document(const QByteArray& body)
{
    return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" + body
        + "<w:sectPr/></w:body></w:document>";
}
// A format-2 table of one alarm with the given number of causes.
QByteArray alarmTable(const QString& code, const QString& name, int causes)
{
    // One alarm's table with its causes numbered from 1: causes = 2 gives rows "Reason 1", "Check
    // 1", "Handle 1" and "Reason 2", "Check 2", "Handle 2".
    QByteArray rows = row(code, name, "About " + name);
    for (int c = 1; c <= causes; ++c)
        rows += row(QStringLiteral("Reason %1").arg(c), QStringLiteral("Check %1").arg(c),
                    QStringLiteral("Handle %1").arg(c));
    return table(rows);
}

} // namespace xml

// The package holds word/document.xml alone; a failed write is only an EXPECT, and the path is
// returned regardless.
QString packDocument(const QString& path, const QByteArray& body)
{
    EXPECT_TRUE(zip_peek::write(path, {{"word/document.xml", xml::document(body)}}));
    return path;
}

// One key the import must have written, and the value it must hold.
struct Expected {
    const char* section;
    const char* key;
    QString value;
};

struct LayoutCase {
    const char* name;
    AlarmDocFormat format;
    QByteArray body;
    std::vector<Expected> expected;
};

// Lets googletest name a case by its name in its output instead of dumping the struct's bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// Reuses the import fixture's folder, run() and read() for each layout case.
class AlarmLayoutTest : public AlarmImportTest, public ::testing::WithParamInterface<LayoutCase> {};

// Every layout is imported as one language-0 document into an empty folder, and only the listed
// keys are checked.
TEST_P(AlarmLayoutTest, ReadsWhatTheDocumentShows)
{
    const LayoutCase& c = GetParam();
    const QString doc = packDocument(dir.filePath("layout.docx"), c.body);
    QString error;
    ASSERT_TRUE(run({{doc, "0"}}, c.format, &error)) << error.toStdString();
    for (const Expected& e : c.expected)
        EXPECT_EQ(read(e.section, e.key), e.value) << e.section << " " << e.key;
}

// Head row each cause table starts with in the Overview format.
const QByteArray kCauseHead = xml::row("Reason", "Check", "Handle");

// The first case nests alarm 1's cause table two content controls deep and puts alarm 9's inside
// one, yet all three still pair with the overview's alarms by order. A row wrapped in a control
// stays cause A, and the next row is B. In the vertical merges, "Plug in" fills Check for causes B
// and C, and "Ground" starts on row C. Beside the two-column cell, "Replace" is the second cell
// and lands in CheckA0, while the third cell below continues that merge and reads it as HandleB0.
INSTANTIATE_TEST_SUITE_P(
    Layouts, AlarmLayoutTest,
    ::testing::Values(
        LayoutCase{"DetailTableInAContentControl", AlarmDocFormat::Overview,
                   xml::table(xml::row("Code", "Name", "Content") + xml::row("1", "Over voltage", "Too high")
                              + xml::row("6", "Overload", "Too much") + xml::row("9", "Encoder", "Lost"))
                       + xml::control(xml::para("Over voltage")
                                      + xml::control(xml::table(kCauseHead + xml::row("Mains", "Measure", "Lower"))))
                       + xml::table(kCauseHead + xml::row("Load", "Weigh", "Lighten"))
                       + xml::control(xml::table(kCauseHead + xml::row("Cable", "Plug", "Replace"))),
                   {{"ALE1", "ReasonA0", "Mains"}, {"ALE6", "ReasonA0", "Load"}, {"ALE9", "HandleA0", "Replace"}}},
        LayoutCase{"CauseRowInAContentControl", AlarmDocFormat::PerTable,
                   xml::table(xml::row("13", "Encoder", "Lost") + xml::control(xml::row("Cable", "Plug", "Replace"))
                              + xml::row("Noise", "Shield", "Ground")),
                   {{"ALE13", "ReasonA0", "Cable"}, {"ALE13", "ReasonB0", "Noise"}, {"ALE13", "HandleB0", "Ground"}}},
        LayoutCase{"CellInAContentControl", AlarmDocFormat::PerTable,
                   xml::table(xml::row("13", "Encoder", "Lost")
                              + xml::row(xml::cell("Cable") + xml::control(xml::cell("Plug")) + xml::cell("Replace"))),
                   {{"ALE13", "CheckA0", "Plug"}, {"ALE13", "HandleA0", "Replace"}}},
        LayoutCase{"VerticallyMergedCells", AlarmDocFormat::PerTable,
                   xml::table(xml::row("13", "Encoder", "Lost")
                              + xml::row(xml::cell("Cable") + xml::mergeStart("Plug in") + xml::cell("Replace"))
                              + xml::row(xml::cell("Noise") + xml::mergeGoesOn() + xml::mergeStart("Ground"))
                              + xml::row(xml::cell("Heat") + xml::mergeGoesOn() + xml::mergeGoesOn())),
                   {{"ALE13", "CheckB0", "Plug in"}, {"ALE13", "CheckC0", "Plug in"}, {"ALE13", "HandleC0", "Ground"},
                    {"ALE13", "ReasonC0", "Heat"}}},
        LayoutCase{"MergedCellBesideAWideOne", AlarmDocFormat::PerTable,
                   xml::table(xml::row("13", "Encoder", "Lost")
                              + xml::row(xml::cellWith("<w:gridSpan w:val=\"2\"/>", xml::para("Cable and plug"))
                                         + xml::mergeStart("Replace"))
                              + xml::row(xml::cell("Noise") + xml::cell("Shield") + xml::mergeGoesOn())),
                   {{"ALE13", "ReasonA0", "Cable and plug"}, {"ALE13", "CheckA0", "Replace"},
                    {"ALE13", "HandleB0", "Replace"}}},
        LayoutCase{"TabsAreBlanks", AlarmDocFormat::PerTable,
                   xml::table(xml::row("13", "Encoder", "Lost")
                              + xml::row(xml::cell("Cable")
                                         + "<w:tc><w:p><w:r><w:t>Check</w:t><w:tab/><w:t>the wiring</w:t></w:r></w:p></w:tc>"
                                         + "<w:tc>" + xml::para("Unplug") + "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" "
                                           "w:pos=\"720\"/></w:tabs></w:pPr><w:r><w:t>Replace</w:t></w:r></w:p></w:tc>")),
                   {{"ALE13", "CheckA0", "Check the wiring"}, {"ALE13", "HandleA0", "Unplug Replace"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The alarm page of the configuration tool on a program folder with its main alias, driven as the
// user drives it.
struct AlarmPageTest : ::testing::Test {
    // Each test gets a fresh folder, and the prompter records every box the form shows.
    QTemporaryDir dir;
    ScriptedPrompter prompts;
    std::unique_ptr<TParaConfgTool_F> form;
    // What AlarmInf.ini holds before each test; refusals must leave exactly these bytes.
    const QByteArray before = "[ALE1]\r\nName0=Kept\r\n\r\n";

    void SetUp() override
    {
        // The main alias is made first, the form is built on the folder next, and the alarm file
        // is written last.
        ASSERT_TRUE(tools_folder::makeMainAlias(dir.path()));
        form = std::make_unique<TParaConfgTool_F>(dir.path());
        QFile ini(iniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(before);
    }
    QString iniPath() const { return dir.filePath("AlarmInf.ini"); }
    QByteArray iniBytes() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Rows set up, documents and language texts typed, format chosen, "開始載入" pressed.
    void importSideBySide(const std::vector<std::pair<QString, QString>>& rows, AlarmDocFormat format)
    {
        // The row count comes first: Button11 then sets up that many document and language rows,
        // and fileEdits and langEdits are filled only after it.
        form->Edit12->setText(QString::number(rows.size()));
        form->Button11->click();
        for (std::size_t k = 0; k < rows.size(); ++k) {
            form->fileEdits[k]->setText(rows[k].first);
            form->langEdits[k]->setText(rows[k].second);
        }
        // Button 1 of the group picks PerTable and button 0 picks Overview; Button12 starts the
        // load.
        form->RadioGroup2->button(format == AlarmDocFormat::PerTable ? 1 : 0)->setChecked(true);
        form->Button12->click();
    }
};

// One refusal case: a second-language document or language text that must be turned down.
struct RefusalCase {
    const char* name;
    AlarmDocFormat format;
    QByteArray body;   // the second language's document
    QString lang;      // and its language text
    QString told;      // what the box says, beside the document's name
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class AlarmRefusalTest : public AlarmPageTest, public ::testing::WithParamInterface<RefusalCase> {};

// The first language's document is sound; the second one is refused before anything is written.
TEST_P(AlarmRefusalTest, RefusesAndChangesNothing)
{
    // Both formats get a sound first document; since the second is refused, the first's alarms
    // must not be written either, which the byte comparison checks.
    const RefusalCase& c = GetParam();
    const QByteArray sound = c.format == AlarmDocFormat::PerTable
        ? xml::alarmTable("1", "Over voltage", 2) + xml::alarmTable("6", "Overload", 1)
        : xml::table(xml::row("Code", "Name", "Content") + xml::row("1", "Over voltage", "Too high"))
            + xml::table(kCauseHead + xml::row("Mains", "Measure", "Lower"));
    const QString en = packDocument(dir.filePath("en.docx"), sound);
    const QString second = packDocument(dir.filePath("second.docx"), c.body);
    importSideBySide({{en, "0"}, {second, c.lang}}, c.format);
    // Exactly one box: the refusal, with no "Import Ok!" after it.
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.lastText(), "Import Ok!");
    EXPECT_TRUE(prompts.lastText().contains(c.told)) << prompts.lastText().toStdString();
    EXPECT_EQ(iniBytes(), before);
}

// The letters A to Z allow 26 causes, so 27 and 40 are refused. A document of one format read as
// the other is refused at the cell where no alarm number stands. A cell of 4 << 20 characters,
// 4,194,304, is quoted by its first 60 followed by an ellipsis. The language texts "=x", "0=x",
// "3" and "" are all refused.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AlarmRefusalTest,
    ::testing::Values(
        RefusalCase{"TwentySevenCauses", AlarmDocFormat::PerTable,
                    xml::alarmTable("1", "Over voltage", 1) + xml::alarmTable("13", "Encoder", 27), "1",
                    "second.docx: Alarm 13 (Encoder) in table 2 has 27 causes; the cause letters A to Z name at most 26."},
        RefusalCase{"FortyCauses", AlarmDocFormat::PerTable, xml::alarmTable("13", "Encoder", 40), "1",
                    "Alarm 13 (Encoder) in table 1 has 40 causes"},
        RefusalCase{"FortyCausesOfAnOverviewRow", AlarmDocFormat::Overview,
                    xml::table(xml::row("Code", "Name", "Content") + xml::row("1", "Over voltage", "High")
                               + xml::row("13", "Encoder", "Lost"))
                        + xml::table(kCauseHead) + xml::alarmTable("Reason", "Check", 40),
                    "1", "Alarm 13 (Encoder) in table 3 has 40 causes"},
        RefusalCase{"OverviewDocumentReadAsPerTable", AlarmDocFormat::PerTable,
                    xml::table(xml::row("Code", "Name", "Content") + xml::row("1", "Over voltage", "High"))
                        + xml::table(kCauseHead + xml::row("Mains", "Measure", "Lower")),
                    "1", "second.docx: Table 1, row 1 holds no alarm number (\"Code\"); check the format chosen."},
        RefusalCase{"PerTableDocumentReadAsOverview", AlarmDocFormat::Overview,
                    xml::table(xml::row("1", "Over voltage", "High") + xml::row("Short circuit in motor cable", "Wiring", "Mend")),
                    "1", "Table 1, row 2 holds no alarm number (\"Short circuit in motor cable\")"},
        RefusalCase{"EmptyCodeCell", AlarmDocFormat::PerTable, xml::alarmTable("", "Encoder", 1), "1",
                    "Table 1, row 1 holds no alarm number (\"\")"},
        // A cell of millions of characters is quoted by its start.
        RefusalCase{"CodeCellOfMillionsOfCharacters", AlarmDocFormat::PerTable,
                    xml::alarmTable(QString(4 << 20, u'X'), "Encoder", 1), "1",
                    "Table 1, row 1 holds no alarm number (\"" + QString(60, u'X') + u'\u2026'
                        + "\"); check the format chosen."},
        RefusalCase{"NameOfMillionsOfCharacters", AlarmDocFormat::PerTable,
                    xml::alarmTable("13", QString(3 << 20, u'N'), 27), "1",
                    "Alarm 13 (" + QString(60, u'N') + u'\u2026' + ") in table 1 has 27 causes"},
        RefusalCase{"LanguageTextWithEquals", AlarmDocFormat::PerTable, xml::alarmTable("13", "Encoder", 1), "=x",
                    "second.docx is none the alarm window reads"},
        RefusalCase{"LanguageTextBeforeEquals", AlarmDocFormat::PerTable, xml::alarmTable("13", "Encoder", 1), "0=x",
                    "The language text \"0=x\""},
        RefusalCase{"LanguageThree", AlarmDocFormat::PerTable, xml::alarmTable("13", "Encoder", 1), "3",
                    "The language text \"3\""},
        RefusalCase{"NoLanguageText", AlarmDocFormat::PerTable, xml::alarmTable("13", "Encoder", 1), "",
                    "The language text \"\""}),
    [](const auto& info) { return std::string(info.param.name); });

// Exactly 26 causes are accepted: cause 26 takes Z, cause 1 takes A, and alarm 1's existing name
// stays.
TEST_F(AlarmPageTest, TwentySixCausesTakeTheLettersAToZ)
{
    const QString doc = packDocument(dir.filePath("en.docx"), xml::alarmTable("13", "Encoder", 26));
    importSideBySide({{doc, "0"}}, AlarmDocFormat::PerTable);
    EXPECT_EQ(prompts.lastText(), "Import Ok!");
    IniFile ini(iniPath());
    EXPECT_EQ(ini.readString("ALE13", "ReasonZ0", ""), "Reason 26");
    EXPECT_EQ(ini.readString("ALE13", "ReasonA0", ""), "Reason 1");
    EXPECT_EQ(ini.readString("ALE1", "Name0", ""), "Kept");
}

// AlarmInf.ini that could not be read whole (too large, a FIFO, a directory) is never written over:
// the import says why and leaves it as it was.
TEST_F(AlarmPageTest, AnAlarmFileNotReadWholeIsNeverWrittenOver)
{
    const QString doc = packDocument(dir.filePath("en.docx"), xml::alarmTable("13", "Encoder", 2));
    // Three alarm files that cannot be read whole: one byte over kMaxIniFileSize, a FIFO, and a
    // directory under the file's name.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"too large", [&] { return QFile::resize(iniPath(), kMaxIniFileSize + 1); }},
        {"FIFO", [&] { return QFile::remove(iniPath()) && hostile::makeFifo(iniPath()); }},
        {"directory", [&] { return QFile::remove(iniPath()) && QDir(dir.path()).mkdir("AlarmInf.ini"); }},
    };
    for (const auto& [name, make] : cases) {
        // The boxes are cleared for each case, so the one-box check holds for each case
        // separately.
        SCOPED_TRACE(name);
        ASSERT_TRUE(make());
        const QFileInfo before(iniPath());
        prompts.shown.clear();
        {
            // A FIFO read with no writer could block, so the import runs under a watchdog that
            // names the case if it hangs.
            hostile::HangWatchdog watchdog(std::string("an import into an alarm file that is a ") + name);
            importSideBySide({{doc, "0"}}, AlarmDocFormat::PerTable);
        }
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_TRUE(prompts.lastText().contains("not written over")) << prompts.lastText().toStdString();
        const QFileInfo after(iniPath());
        // Kind, size and modification time must all match, so nothing was written over the file.
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.size(), before.size());
        EXPECT_EQ(after.lastModified(), before.lastModified());
    }
    QDir(dir.path()).rmdir("AlarmInf.ini");
}

// A document whose end holds thousands of end-of-directory records, each of which the zip library
// would try: both imports refuse it from its end records, before the library reads it.
TEST_F(AlarmPageTest, ADocumentOfManyEndRecordsIsRefusedByBothImports)
{
    // Thousands of end records are added to a sound document's comment; the isEmpty check guards
    // against the helper returning nothing.
    const QString sound = packDocument(dir.filePath("sound.docx"), xml::alarmTable("13", "Encoder", 2));
    QFile in(sound);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray hostile = zip_peek::withEndRecordsInComment(in.readAll(), 2978);
    ASSERT_FALSE(hostile.isEmpty());
    const QString doc = dir.filePath("ends.docx");
    QFile out(doc);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(hostile), hostile.size());
    out.close();

    // Button10 runs the single-language import on edAlarmFile, and importSideBySide runs the
    // side-by-side one, so two boxes are expected, each with the same refusal.
    form->RadioGroup2->button(1)->setChecked(true);
    form->edAlarmFile->setText(doc);
    form->Button10->click();
    importSideBySide({{doc, "0"}}, AlarmDocFormat::PerTable);
    ASSERT_EQ(prompts.shown.size(), 2u);
    for (const auto& shown : prompts.shown) {
        const QString text = shown.text;
        EXPECT_TRUE(text.startsWith("Read Parameter Value From Word File Failed!\n")) << text.toStdString();
        EXPECT_TRUE(text.contains("end-of-directory records, more than an exchange file holds")) << text.toStdString();
    }
    EXPECT_EQ(iniBytes(), before);
}

TEST_F(AlarmPageTest, SingleLanguageImportRefusesBeforeWriting)
{
    // The single-language import refuses 33 causes before writing anything.
    form->RadioGroup2->button(1)->setChecked(true);
    form->edAlarmFile->setText(packDocument(dir.filePath("big.docx"), xml::alarmTable("13", "Encoder", 33)));
    form->Button10->click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.lastText().startsWith("Read Parameter Value From Word File Failed!\n"));
    EXPECT_TRUE(prompts.lastText().contains("has 33 causes")) << prompts.lastText().toStdString();
    form->edAlarmFile->setText(packDocument(dir.filePath("ok.docx"), xml::alarmTable("13", "Encoder", 2)));
    // With a sound document, the language text "0=x" in edAlarmLag is refused in turn, and the
    // file still holds its first bytes.
    form->edAlarmLag->setText("0=x");
    form->Button10->click();
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_TRUE(prompts.lastText().startsWith("The language text \"0=x\"")) << prompts.lastText().toStdString();
    EXPECT_EQ(iniBytes(), before);
}

} // namespace
