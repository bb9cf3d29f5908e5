/*
 * Drives the configuration tool window through its slots and widgets, against a temporary program
 * folder holding two aliases whose Para_Cfg tables have version 1009 with rows 0-0, 0-1 and 0-2.
 * The tests do not click buttons on message boxes. Instead ScriptedPrompter records each message
 * the window shows, and the tests check how many appeared and what they said. After a UI action,
 * `count` queries the window's own connection to see what reached the table. The alarm tests build
 * .docx files with DocxWriter and read the resulting AlarmInf.ini back through IniFile.
 */
#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "docx_writer.h"
#include "drop_down_combo.h"
#include "ini_file.h"
#include "main_window_services.h"
#include "para_cfg_table.h"
#include "para_confg_tool_form.h"
#include "para_workspace.h"
#include "scripted_prompter.h"
#include "tools_folder.h"

namespace {

using tools_folder::para;

// The window on a program folder whose aliases name two real tables with version 1009.
struct CfgFormTest : ::testing::Test {
    QTemporaryDir dir;
    // Records the messages the window shows; the tests read `shown` and `lastText`.
    ScriptedPrompter prompts;
    std::unique_ptr<TParaConfgTool_F> form;

    void SetUp() override
    {
        QFile alias(dir.filePath("DbAliases.ini"));
        ASSERT_TRUE(alias.open(QIODevice::WriteOnly));
        // Unlike the database test, this alias file has no section header, and the window must
        // accept it.
        alias.write("TorvelA=a.sqlite\r\nTorvelB_DATA=b.sqlite\r\n");
        alias.close();
        for (const char* file : {"a.sqlite", "b.sqlite"}) {
            torvel::ParaCfgTable table(dir.filePath(file));
            ASSERT_TRUE(table.open());
            // The third argument is the minimum (1, 2 and 200), which the tests later see as
            // MIN_V.
            ASSERT_TRUE(table.storeVersion(1009, std::vector<CParaInfo>{para(0, 0, 1), para(0, 1, 2), para(0, 2, 200)}));
        }
        form = std::make_unique<TParaConfgTool_F>(dir.path());
    }

    int count(const char* alias, const QString& where)
    {
        // Goes through the form's own connection, so it sees exactly what the window committed.
        // Returns -1 when the query gives no row.
        QSqlQuery q(form->db().database(alias));
        EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM Para_Cfg WHERE " + where));
        return q.next() ? q.value(0).toInt() : -1;
    }

    void choose(DropDownCombo* combo, const QString& text)
    {
        combo->onDropDown();
        combo->setEditText(text);
    }
};

TEST(CfgFormOpen, AMissingMainAliasMakesNoWindow)
{
    QTemporaryDir dir;
    // An empty folder has no alias file, so the constructor throws rather than showing a window.
    EXPECT_THROW(TParaConfgTool_F form(dir.path()), std::runtime_error);
}

TEST_F(CfgFormTest, OpensOnTheFastPageWithTheMainTablesListed)
{
    EXPECT_EQ(form->windowTitle(), "ParaConfgTool_F");
    EXPECT_EQ(form->PageControl->currentIndex(), 1);
    // Opening the drop-down fills the list from the main alias.
    form->cbTBMDropDown();
    EXPECT_EQ(form->cbTBM->count(), 1);
    EXPECT_EQ(form->cbTBM->itemText(0), "Para_Cfg");
    form->cbTBM->setEditText("Para_Cfg");
    form->cbTBMChange();
    ASSERT_NE(form->DBGrid1->model(), nullptr);
    EXPECT_EQ(form->DBGrid1->model()->rowCount(), 3);
}

TEST_F(CfgFormTest, EditingLocksTheGridAndFixedWidthSetsEveryColumn)
{
    form->cbTBM->setEditText("Para_Cfg");
    form->cbTBMChange();
    // The first click locks the grid against edits and the second unlocks it.
    form->cbEditing->click();
    EXPECT_EQ(form->DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    form->cbEditing->click();
    EXPECT_NE(form->DBGrid1->editTriggers(), QAbstractItemView::NoEditTriggers);
    form->edFixFieldWIdth->setText("60");
    form->cbFixedFieldWidth->click();
    for (int c = 0; c < form->DBGrid1->model()->columnCount(); ++c)
        EXPECT_EQ(form->DBGrid1->columnWidth(c), 60) << c;
    // Turning fixed width off leaves the columns at 60.
    form->cbFixedFieldWidth->click();
    EXPECT_EQ(form->DBGrid1->columnWidth(0), 60);
    // Text that is not a number gives exactly one message.
    form->edFixFieldWIdth->setText("wide");
    form->cbFixedFieldWidth->click();
    EXPECT_EQ(prompts.shown.size(), 1u);
}

TEST_F(CfgFormTest, GridEditsAreStoredOnRowChangeAndRefusalsShown)
{
    form->cbTBM->setEditText("Para_Cfg");
    form->cbTBMChange();
    auto* model = form->DBGrid1->model();
    form->DBGrid1->setCurrentIndex(model->index(0, 4));
    // Column 4 is MIN_V. The edit is written to the table only when the current row changes, which
    // the next line triggers.
    ASSERT_TRUE(model->setData(model->index(0, 4), 7));
    form->DBGrid1->setCurrentIndex(model->index(1, 4));
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    EXPECT_EQ(count("TorvelA", "MIN_V = 7"), 1);
    // A non-numeric minimum is refused when the row changes. One message is shown and the stored
    // value 2 is kept.
    ASSERT_TRUE(model->setData(model->index(1, 4), "not a number"));
    form->DBGrid1->setCurrentIndex(model->index(2, 4));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(count("TorvelA", "MIN_V = 2"), 1);
}

TEST_F(CfgFormTest, EachTableListComesFromItsOwnAlias)
{
    ASSERT_TRUE(form->db().execFree("TorvelB_DATA", "CREATE TABLE Extra (x INTEGER)"));
    // The main alias is set to the second entry so the check below shows cbTB2 following cbDB2 and
    // not cbDBM.
    form->cbDBM->setCurrentIndex(1);
    form->cbDB2->setCurrentIndex(0);
    form->cbTB2DropDown();
    EXPECT_EQ(form->cbTB2->count(), 1);
    form->cbDB2->setCurrentIndex(1);
    form->cbTB2DropDown();
    EXPECT_EQ(form->cbTB2->count(), 2);
    // An alias typed by hand and not in the list leaves the previous table list in place, resets
    // the text to "Select Table" and shows no message.
    form->cbDB2->setEditText("Typed");
    form->cbTB2DropDown();
    EXPECT_EQ(form->cbTB2->count(), 2);
    EXPECT_EQ(form->cbTB2->currentText(), "Select Table");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(CfgFormTest, ATypedAliasIsOfferedOnce)
{
    form->cbDBM->setEditText("  Other ");
    form->cbTBMDropDown();
    form->cbTBMDropDown();
    // The two configured aliases plus the trimmed "Other", added once although the list was opened
    // twice.
    EXPECT_EQ(form->cbDBM->count(), 3);
    // Each opening of the list says why the alias gives no tables.
    ASSERT_EQ(prompts.shown.size(), 2u);
    for (const auto& box : prompts.shown)
        EXPECT_EQ(box.text, "Unknown alias: Other");
    EXPECT_FALSE(QFile::exists(dir.filePath("Other")));
}

TEST_F(CfgFormTest, FreeSqlErrorIsShownNotThrown)
{
    form->edSQL->setText("update Para_Cfg set nothing=1");
    // Pressing Return runs the statement. The error message names the unknown column.
    QTest::keyClick(form->edSQL, Qt::Key_Return);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.lastText().contains("nothing")) << prompts.lastText().toStdString();
    form->edSQL->setText("delete from Para_Cfg where PARA_NO = 2");
    form->Button2Click();
    EXPECT_EQ(prompts.shown.size(), 1u);
    // The condition "1" counts every row: three minus the one deleted.
    EXPECT_EQ(count("TorvelA", "1"), 2);
}

TEST_F(CfgFormTest, FastEntryWritesAndMovesToTheNextParameter)
{
    form->edVER->setText("1009");
    form->cbFastInputP708_9->setChecked(true);
    // The value is typed as 0x8A, which is 138 decimal.
    form->Edit7->setText("update Para_Cfg set attr_708='0x8A' where PARA_GP=0 and PARA_NO=0 and VERSION=1009");
    QTest::keyClick(form->Edit7, Qt::Key_Return);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.lastText().toStdString();
    EXPECT_EQ(count("TorvelA", "ATTR_708 = 138 AND PARA_NO = 0"), 1);
    // After a successful write the number field moves on to the next parameter.
    EXPECT_EQ(form->edNO->text(), "1");
    const QString line = form->Edit7->text();
    // The line is rewritten for the next parameter with the cursor placed right after "0x", ready
    // for new digits.
    EXPECT_EQ(line.left(form->Edit7->cursorPosition()).right(2), "0x");
    // No digits typed: nothing runs and the number stays.
    QTest::keyClick(form->Edit7, Qt::Key_Return);
    // The empty entry gives one message; the number and the line stay as they were.
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(form->edNO->text(), "1");
    EXPECT_EQ(form->Edit7->text(), line);
}

TEST_F(CfgFormTest, CopyWithinTheMainTableWritesToTheMainAlias)
{
    form->cbDB3->setCurrentIndex(1);  // the view page's alias must not matter
    form->cbTBM->setEditText("Para_Cfg");
    // Copies version 1009 into version 1022 of the main table.
    form->Button3Click();
    EXPECT_EQ(count("TorvelA", "VERSION = 1022"), 3);
    EXPECT_EQ(count("TorvelB_DATA", "VERSION = 1022"), 0);
    const QStringList log = form->Memo2->toPlainText().split(u'\n');
    ASSERT_GE(log.size(), 5);
    // Memo2 logs the row count, then each insert statement with quoted column names.
    EXPECT_EQ(log[0], "3 rows of version 1009");
    EXPECT_TRUE(log[1].startsWith("insert into \"Para_Cfg\" (\"VERSION\",")) << log[1].toStdString();
    EXPECT_TRUE(log[1].contains("values (1022,0,0,")) << log[1].toStdString();
    // The rows now exist, so the second copy fails at its first row and the message reports 0
    // rows. The count stays 3.
    form->Button3Click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.lastText().contains("failed after 0 rows")) << prompts.lastText().toStdString();
    EXPECT_EQ(count("TorvelA", "VERSION = 1022"), 3);
}

TEST_F(CfgFormTest, CompareNeedsPartTwoAndTheSameTable)
{
    form->Button5Click();
    EXPECT_EQ(prompts.lastText(), "Please open part II ");
    // Checking CheckBox5 shows the second grid that the comparison needs.
    form->CheckBox5->click();
    EXPECT_FALSE(form->DBGrid3->isHidden());
    form->cbTB3->setEditText("Para_Cfg");
    form->cbTB4->setEditText("Other");
    form->Button5Click();
    EXPECT_EQ(prompts.lastText(), "The two compared tabled are not the same! ");
    form->cbDB4->setCurrentIndex(1);
    form->cbTB4->setEditText("Para_Cfg");
    QSqlQuery q(form->db().database("TorvelB_DATA"));
    ASSERT_TRUE(q.exec("UPDATE Para_Cfg SET MIN_V = 250 WHERE PARA_NO = 2"));
    ASSERT_TRUE(q.exec("DELETE FROM Para_Cfg WHERE PARA_NO = 0"));
    form->Edit3->setText("MIN_V");
    // A successful comparison adds no message: the count stays at the two errors above.
    form->Button5Click();
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(form->sgc->rowCount(), 3);
    EXPECT_EQ(form->sgc->item(2, 3)->text(), "2");
    // Row 0-0 was deleted from the second alias, so it is listed as present only in part I.
    EXPECT_TRUE(form->Memo1->toPlainText().contains("Only in part I: P0-00"));
    form->CheckBox5->click();
    EXPECT_TRUE(form->DBGrid3->isHidden());
    // Hiding part II again also disables CheckBox7.
    EXPECT_FALSE(form->CheckBox7->isEnabled());
}

TEST_F(CfgFormTest, FinderFillsTheGridAndShowsHexHints)
{
    // With no table chosen the finder refuses, with the same message as an unknown choice.
    form->Button6Click();
    EXPECT_EQ(prompts.lastText(), "Unknown item! ");
    QSqlQuery q(form->db().database("TorvelA"));
    // 4096 is 0x1000; the tooltip check below expects this value shown in hex.
    ASSERT_TRUE(q.exec("UPDATE Para_Cfg SET ATTR_708 = 4096 WHERE PARA_NO = 1"));
    form->cbTBM->setEditText("Para_Cfg");
    form->Edit6->setText("1009");
    form->RadioGroup1->button(9)->setChecked(true);
    form->Button6Click();
    // The total counts every row of version 1009, and the result counts the single matching row.
    EXPECT_EQ(form->Label15->text(), "Total para no=3");
    EXPECT_EQ(form->Label16->text(), "Find Result no=1");
    EXPECT_EQ(form->sg2->rowCount(), 3);
    EXPECT_EQ(form->sg2->columnCount(), 13);
    form->sg2SelectCell(2, 7);
    EXPECT_EQ(form->sg2->toolTip(), "0x1000");
    // A header cell's tooltip shows the column name instead of a hex value.
    form->sg2SelectCell(0, 1);
    EXPECT_EQ(form->sg2->toolTip(), "VERSION");
}

// A format-2 document: one table per alarm, code, name and description in its first row.
QString alarmDocument(const QString& path, const QString& name)
{
    // Cells are indexed from 1 by row and then column; the first row holds code 13, the given name
    // and a description.
    office::DocxTable t(2, 3);
    t.cell(1, 1).text = "13";
    t.cell(1, 2).text = name;
    t.cell(1, 3).text = "Encoder lost";
    t.cell(2, 1).text = "Cable";
    t.cell(2, 2).text = "Plug";
    t.cell(2, 3).text = "Replace";
    office::DocxWriter w;
    w.addTable(t);
    // The path is returned so it can be passed straight to a file field.
    EXPECT_TRUE(w.save(path, nullptr));
    return path;
}

TEST_F(CfgFormTest, LanguageRowsFollowTheLastSetUpUpToThree)
{
    form->Edit12->setText("3");
    form->Button11Click();
    form->Edit12->setText(" 2 ");
    // The spaces around " 2 " are ignored, and the later set-up of two rows replaces the earlier
    // three.
    form->Button11Click();
    ASSERT_EQ(form->langEdits.size(), 2u);
    // The second language field holds "1".
    EXPECT_EQ(form->langEdits[1]->text(), "1");
    form->Edit12->setText("5");
    form->Button11Click();
    // Asking for 5 rows gives 3.
    EXPECT_EQ(form->fileEdits.size(), 3u);
}

TEST_F(CfgFormTest, SingleLanguageImportTakesTheChosenFormat)
{
    form->RadioGroup2->button(1)->setChecked(true);
    form->edAlarmFile->setText(alarmDocument(dir.filePath("alarms.docx"), "Encoder's fault"));
    // With language 2 the ini keys end in 2, such as Name2 and HandleA2, under section ALE13 taken
    // from the code cell.
    form->edAlarmLag->setText("2");
    form->Button10Click();
    EXPECT_EQ(prompts.lastText(), "Import Ok!");
    torvel::IniFile ini(dir.filePath("AlarmInf.ini"));
    EXPECT_EQ(ini.readString("ALE13", "Name2", ""), "Encoder's fault");
    EXPECT_EQ(ini.readString("ALE13", "HandleA2", ""), "Replace");
    // The log quotes values SQL-style, doubling the apostrophe in the name.
    EXPECT_TRUE(form->Memo2->toPlainText().contains("Name2='Encoder''s fault'"));
}

TEST_F(CfgFormTest, SingleLanguageImportConfirmsEveryTable)
{
    office::DocxWriter w;
    for (const char* code : {"13", "14", "15"}) {
        office::DocxTable t(2, 3);
        t.cell(1, 1).text = code;
        t.cell(1, 2).text = "Name";
        t.cell(2, 1).text = "Cause";
        w.addTable(t);
    }
    ASSERT_TRUE(w.save(dir.filePath("three.docx"), nullptr));
    // Both checkboxes start disabled and unchecked.
    EXPECT_FALSE(form->CheckBox1->isEnabled());
    EXPECT_FALSE(form->CheckBox2->isEnabled());
    EXPECT_FALSE(form->CheckBox1->isChecked() || form->CheckBox2->isChecked());
    EXPECT_EQ(form->CheckBox2->text(), form->RadioGroup2->button(1)->text());
    form->RadioGroup2->button(1)->setChecked(true);
    form->edAlarmFile->setText(dir.filePath("three.docx"));
    form->Button10Click();
    // Each of the three tables gives its own confirmation.
    ASSERT_EQ(prompts.shown.size(), 3u);
    for (const auto& box : prompts.shown)
        EXPECT_EQ(box.text, "Import Ok!");
    const QString log = form->Memo2->toPlainText();
    EXPECT_LT(log.indexOf("ALE TABLE1="), log.indexOf("ALE TABLE2="));
    EXPECT_LT(log.indexOf("ALE TABLE2="), log.indexOf("ALE TABLE3="));
    // With no language entered the keys end in 0. Cell (2,1) of the table for code 15 becomes
    // ReasonA0.
    EXPECT_EQ(torvel::IniFile(dir.filePath("AlarmInf.ini")).readString("ALE15", "ReasonA0", ""), "Cause");
}

TEST_F(CfgFormTest, TheAttributeGridFollowsTheWindowWidth)
{
    // The grid's maximum width stays at 287 less than the window width, starting from 889 and
    // following each resize.
    EXPECT_EQ(form->sg2->maximumWidth(), 889 - 287);
    EXPECT_TRUE(form->Edit3->text().isEmpty());
    form->show();
    form->resize(1200, 711);
    EXPECT_EQ(form->sg2->maximumWidth(), 1200 - 287);
    form->resize(1000, 711);
    EXPECT_EQ(form->sg2->maximumWidth(), 1000 - 287);
}

TEST_F(CfgFormTest, MultiLanguageImportNeedsItsRows)
{
    form->RadioGroup2->button(1)->setChecked(true);
    form->Edit12->setText("2");
    // No rows have been set up yet, so the import stops with one message and writes no ini file.
    form->Button12Click();
    EXPECT_EQ(prompts.shown.size(), 1u);
    EXPECT_FALSE(QFile::exists(dir.filePath("AlarmInf.ini")));
    form->Edit12->setText("1");
    form->Button11Click();
    form->fileEdits[0]->setText(alarmDocument(dir.filePath("en.docx"), "Encoder"));
    // The count exceeds the rows set up, so only the one existing row is imported.
    form->Edit12->setText("3");  // more than set up: the one row is imported
    form->Button12Click();
    EXPECT_EQ(prompts.lastText(), "Import Ok!");
    EXPECT_EQ(torvel::IniFile(dir.filePath("AlarmInf.ini")).readString("ALE13", "Name0", ""), "Encoder");
}

TEST_F(CfgFormTest, StatisticsCountTheSecondTableAndThePreviewNeedsAVersion)
{
    form->cbTB2->setEditText("Para_Cfg");
    form->Button8Click();
    // Ten columns: the version plus one for each of groups 0 to 8. The last header reads 8.
    ASSERT_EQ(form->sg2->columnCount(), 10);
    EXPECT_EQ(form->sg2->rowCount(), 3);
    EXPECT_EQ(form->sg2->item(0, 9)->text(), "8");
    EXPECT_EQ(form->sg2->item(1, 0)->text(), "1009");
    // The row for version 1009 shows three parameters in group 0.
    EXPECT_EQ(form->sg2->item(1, 1)->text(), "3");
    // The preview refuses to run with no version selected.
    form->Button13Click();
    EXPECT_EQ(prompts.lastText(), "Must select one version");
    // The drop-down lists the single version 1009.
    form->ComboBox1DropDown();
    ASSERT_EQ(form->ComboBox1->count(), 1);
    form->ComboBox1->setCurrentIndex(0);
    form->Button13Click();
    // The last preview line is parameter 0-2, with its minimum of 200 right-aligned.
    EXPECT_EQ(form->Memo3->toPlainText().split(u'\n').last(), "1009  P0- 2[         200]:");
}

TEST_F(CfgFormTest, ClosingClearsTheOpenFlag)
{
    // bCfgToolOpen is a global; closing the window must clear it.
    bCfgToolOpen = true;
    form->close();
    EXPECT_FALSE(bCfgToolOpen);
}

} // namespace
