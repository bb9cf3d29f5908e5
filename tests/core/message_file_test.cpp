// Every message the program takes from Message.ini has its English entry in the shipped file.
// The calls are collected from the sources (each lookup function and every wrapper that forwards a
// number), so a message added to the code without its text in the file is caught here; the calls
// whose section or number is computed are listed by hand below.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <map>
#include <set>

#include "ini_file.h"

namespace {

const QString kSource = QStringLiteral(TORVEL_SOURCE_DIR);
const QString kBin = QStringLiteral(TORVEL_BIN_DIR);

struct Asked {
    QString section;
    int number;
    QString where;
    QString def;  // the built-in text at the call, as written in the source (first literal)
    bool computed = false;  // the call passes a text it computes: def is empty, its text is listed by hand
};

QString readSource(const QString& file)
{
    QFile f(kSource + "/" + file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return QString::fromUtf8(f.readAll());
}

// Each file that looks up Message.ini: the section its form lookups (this, kForm, form, its
// msg(N, ...) wrapper) go to. Calls naming their section by a literal use that section.
const std::map<QString, QString>& sourceSections()
{
    static const std::map<QString, QString> files = {
        {"src/core/main_window_services.cpp", "Main_F"},
        {"src/core/number_text.cpp", "My_Str"},
        {"src/core/toolkit_language.cpp", "Toolkit"},
        {"src/diag/alarm_form.cpp", "Alarm_f"},
        {"src/diag/analog_zero_form.cpp", "AnalogZero_F"},
        {"src/diag/dio_form.cpp", "DIO_F"},
        {"src/diag/dio_rows.cpp", "DIO_F"},
        {"src/diag/drive_releases.cpp", "DriveReleases"},
        {"src/diag/gain_form.cpp", "Gain_F"},
        {"src/diag/gain_tuning.cpp", "Gain_F"},
        {"src/diag/mon_state_form.cpp", "MonState_F"},
        {"src/diag/mon_thread.cpp", "monThread"},
        {"src/diag/sys_inf_form.cpp", "SysInf_F"},
        {"src/diag/tune_settings.cpp", "Gain_F"},
        {"src/link/comm_messages.cpp", "CTorvel_COMM"},
        {"src/link/drive_identity.cpp", "DriveReleases"},
        {"src/link/write_report.cpp", "DriveWrites"},
        {"src/params/exchange_content.cpp", "ParaList_F"},
        {"src/params/exchange_excel_file.cpp", "ParaList_F"},
        {"src/params/exchange_reading.cpp", "ParaList_F"},
        {"src/params/exchange_text_file.cpp", "ParaList_F"},
        {"src/params/exchange_word_file.cpp", "ParaList_F"},
        {"src/params/par_file_writer.cpp", "ParaList_F"},
        {"src/params/para_grid_text.cpp", "ParaList_F"},
        {"src/params/para_kpd_dialogs.cpp", "ParaKpdFiles_F"},
        {"src/params/para_list_edit.cpp", "ParaList_F"},
        {"src/params/para_list_files.cpp", "ParaList_F"},
        {"src/params/para_list_flows.cpp", "ParaList_F"},
        {"src/params/para_list_form.cpp", "ParaList_F"},
        {"src/params/para_option_dialogs.cpp", "ParaCVTUser_F"},
        {"src/params/para_report.cpp", "ParaList_F"},
        {"src/params/para_thread.cpp", "ParaThread"},
        {"src/params/para_thread_drive.cpp", "ParaThread"},
        {"src/params/para_thread_exchange.cpp", "ParaThread"},
        {"src/params/para_thread_files.cpp", "ParaThread"},
        {"src/params/para_thread_texts.h", "ParaThread"},
        {"src/params/para_thread_write.cpp", "ParaThread"},
        {"src/scope/channel_catalogue.cpp", "Scope_F"},
        {"src/scope/scope_fft_form.cpp", "ScopeFFT_F"},
        {"src/scope/scope_form.cpp", "Scope_F"},
        {"src/scope/scope_form_file.cpp", "Scope_F"},
        {"src/scope/scope_form_run.cpp", "Scope_F"},
        {"src/scope/scope_form_view.cpp", "Scope_F"},
        {"src/scope/scope_frames.cpp", "ScpThread"},
        {"src/scope/scope_printout.cpp", "Scope_F"},
        {"src/scope/scope_thread.cpp", "ScpThread"},
        {"src/scope/view_history.cpp", "Scope_F"},
        {"src/shell/flasher_launcher.cpp", "Main_F"},
        {"src/shell/help_browser.cpp", "HelpWindow"},
        {"src/shell/help_window.cpp", "HelpWindow"},
        {"src/shell/main_form.cpp", "Main_F"},
        {"src/shell/setting_form.cpp", "Setting_F"},
        {"src/tools/alarm_text_import.cpp", "ParaConfgTool_F"},
        {"src/tools/cfg_tool_db.cpp", "ParaConfgTool_F"},
        {"src/tools/db_navigator.cpp", "ParaConfgTool_F"},
        {"src/tools/language_workbook.cpp", "Torvel_Tools_F"},
        {"src/tools/para_confg_tool_actions.cpp", "ParaConfgTool_F"},
        {"src/tools/para_confg_tool_alarms.cpp", "ParaConfgTool_F"},
        {"src/tools/para_confg_tool_form.cpp", "ParaConfgTool_F"},
        {"src/tools/torvel_tools_form.cpp", "Torvel_Tools_F"},
        {"src/tools/whole_table_model.cpp", "ParaConfgTool_F"},
        {"src/wizard/para_wizard_form.cpp", "ParaWizard_F"},
        {"src/wizard/para_wizard_input.cpp", "ParaWizardInput_F"},
        {"src/wizard/para_wizard_values.cpp", "ParaWizard_F"},
        {"src/wizard/para_wizard_write.cpp", "ParaWizard_F"},
    };
    return files;
}

// The text of adjacent string literals ("a" "b") from the first one's contents at start, as written.
QString joinedLiteral(const QString& text, qsizetype start)
{
    static const QRegularExpression contents(QStringLiteral(R"re(\G((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression next(QStringLiteral(R"re(\G\s*")re"));
    QString joined;
    for (;;) {
        const auto m = contents.match(text, start);
        if (!m.hasMatch())
            return joined;
        joined += m.captured(1);
        const auto n = next.match(text, m.capturedEnd());
        if (!n.hasMatch())
            return joined;
        start = n.capturedEnd();
    }
}

// The calls in one file with a literal number: the lookup functions and the wrappers.
std::vector<Asked> literalCalls(const QString& file, const QString& section)
{
    static const QRegularExpression call(QStringLiteral(
        R"re(\b(GetFormMsg|GetMsg|msg|scpMsg|get)\(\s*(?:(?:(?:QStringLiteral|QString::fromLatin1)\(\s*"(\w+)"\s*\))re"
        R"re(|(this|kForm|form|kSection|kStrSection|QString::fromLatin1\(kForm\)))\s*,\s*)?(\d+)\s*,\s*)re"
        R"re((?:(QString\(\)|""\s*\))|(?:(?:QStringLiteral|QString::fromUtf8|QString::fromLatin1)\(\s*)?"((?:[^"\\]|\\.)*)|\w))re"));
    const QString text = readSource(file);
    std::vector<Asked> out;
    for (auto it = call.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        const QString fn = m.captured(1);
        if (fn == "get" && !file.contains("para_thread"))
            continue;
        const QString named = m.captured(2);
        if ((fn == "GetFormMsg" || fn == "GetMsg") && named.isEmpty() && m.captured(3).isEmpty())
            continue;  // a number that is not the second argument
        const int line = int(text.left(m.capturedStart()).count('\n')) + 1;
        if (!m.captured(5).isEmpty())
            continue;  // no built-in text: nothing is shown where the file has none
        const bool computed = m.capturedStart(6) < 0;
        // A quote inside the literal is written escaped in the source, plain in the file.
        const QString def =
            computed ? QString() : joinedLiteral(text, m.capturedStart(6)).replace(QStringLiteral("\\\""), QStringLiteral("\""));
        // The file-name dialog asks GetFormMsg(this, ...) directly; its neighbour goes through msg().
        const QString own = file.endsWith("para_kpd_dialogs.cpp") && m.captured(3) == "this"
                                ? QStringLiteral("ParaKpdInputFileName_F") : section;
        out.push_back({named.isEmpty() ? own : named, m.captured(4).toInt(), file + ":" + QString::number(line), def,
                       computed});
    }
    return out;
}

// Tables in the sources whose rows are looked up one by one: the row's number and text, or (base
// >= 0) its text with the number counted from base.
std::vector<Asked> tableRows()
{
    static const struct {
        const char* file;
        const char* section;
        const char* row;
        int base;
    } tables[] = {
        {"src/link/comm_messages.cpp", "CTorvel_COMM", R"re(\{(\d+), "((?:[^"\\]|\\.)*)"\})re", -1},
        {"src/shell/main_form.cpp", "Main_F", R"re(\{"tb\w+", (\d+), "((?:[^"\\]|\\.)*)"\})re", -1},
        {"src/params/para_list_form.cpp", "ParaList_F", R"re(\{"tb\w+", "[^"]*", (\d+), "((?:[^"\\]|\\.)*)")re", -1},
        {"src/params/para_thread_exchange.cpp", "ParaThread", R"re(\{exchange::Read_\w+, (\d+), "((?:[^"\\]|\\.)*)")re", -1},
        {"src/diag/tune_settings.cpp", "Gain_F", R"re(rangeError\((\d+), "((?:[^"\\]|\\.)*)")re", -1},
        {"src/scope/channel_catalogue.cpp", "Scope_F", R"re(\{\w+, "((?:[^"\\]|\\.)*)", [\d.]+, "%)re", 10},
    };
    std::vector<Asked> out;
    for (const auto& t : tables) {
        const QString text = readSource(QString::fromLatin1(t.file));
        const QRegularExpression row(QString::fromLatin1(t.row));
        int k = 0;
        for (auto it = row.globalMatch(text); it.hasNext(); ++k) {
            const auto m = it.next();
            const int number = t.base >= 0 ? t.base + k : m.captured(1).toInt();
            out.push_back({QString::fromLatin1(t.section), number, QString::fromLatin1(t.file), m.captured(t.base >= 0 ? 1 : 2)});
        }
        EXPECT_GT(k, 0) << t.file;
    }
    return out;
}

// Calls whose number (or text) is computed where no table holds them, listed by hand.
const std::vector<Asked>& computedCalls()
{
    static const std::vector<Asked> calls = {
        // The alarm reset's refusals (alarm_form.cpp, texts[refusal]).
        {"Alarm_f", 1, "alarm reset", "No Alarm! Not Need to Reset!"},
        {"Alarm_f", 3, "alarm reset",
         "Alarm Reset can't clean this alram until to eliminate the error source, then this alarm information "
         "would automatically disappear!"},
        {"Alarm_f", 4, "alarm reset", "It must to reboot the Drive again to clean error message after eliminating error source!"},
        {"Alarm_f", 5, "alarm reset", "Alarm reset can't clean this error message because this may be inner hardware EEPROM error!"},
        // The note on the header sheet (exchange_excel_file.cpp, Sheet_Note()).
        {"ParaList_F", 188, "header sheet", "This is the Header Information of this file, Don't change this sheet!"},
        // The flashers that would not start (flasher_launcher.cpp).
        {"Main_F", 2, "flasher launch", "Open DSP Flash APP Err!"},
        {"Main_F", 3, "flasher launch", "Open KeyPad Flash APP Err!"},
        // What the toolkit's own dialogs lack in its translations, and the units of a file list's
        // sizes (toolkit_language.cpp, kGaps and FileSizeText).
        {"Toolkit", 1, "toolkit gaps", "Folder"},
        {"Toolkit", 2, "toolkit gaps", "Drive"},
        {"Toolkit", 3, "toolkit gaps", "Double Sided Printing"},
        {"Toolkit", 4, "toolkit gaps", "Off"},
        {"Toolkit", 5, "toolkit gaps", "Long side binding"},
        {"Toolkit", 6, "toolkit gaps", "Short side binding"},
        {"Toolkit", 11, "file size", "KiB"},
        {"Toolkit", 12, "file size", "MiB"},
        {"Toolkit", 13, "file size", "GiB"},
        {"Toolkit", 14, "file size", "TiB"},
        // The parameter report's headings (para_report.cpp, builtInTexts).
        {"ParaList_F", 211, "report", "Torvel-B Parameters"},
        {"ParaList_F", 212, "report", "Parameter"},
        {"ParaList_F", 213, "report", "Code"},
        {"ParaList_F", 214, "report", "Value"},
        {"ParaList_F", 215, "report", "Default"},
        {"ParaList_F", 216, "report", "Unit"},
        {"ParaList_F", 217, "report", "Description"},
        // The editor grid's tool tips by column (para_list_form.cpp, zones).
        {"ParaList_F", 72, "grid tool tip", "Get Help"},
        {"ParaList_F", 73, "grid tool tip", "Edit Parameter"},
        {"ParaList_F", 74, "grid tool tip", "Re-read paramete"},
        // The wizard's reasons of a failed check (para_wizard_write.cpp, msg(100 + status)); status 0
        // is a blank cell.
        {"ParaWizard_F", 101, "check reason", "Error!"},
        {"ParaWizard_F", 102, "check reason", "Error!"},
        {"ParaWizard_F", 103, "check reason", "Error!"},
        {"ParaWizard_F", 104, "check reason", "Function not offered by this mode!"},
        // The pulse choices of the wizard's input dialog (para_wizard_input.cpp, kChoices[].labelMsg).
        {"ParaWizardInput_F", 124, "pulse choice", "CW+CCW pulse"},
        {"ParaWizardInput_F", 125, "pulse choice", "Pulse+Direction"},
        // The choices of the editor's option dialogs (para_option_dialogs.cpp, items_).
        {"ParaWriteDlg_F", 10, "write option", "Write Changed Parameters"},
        {"ParaWriteDlg_F", 11, "write option", "Write All Parameters"},
        {"ParaCmpType_F", 0, "compare option", "Current Values in Working Area VS. Default Values in Drive"},
        {"ParaCmpType_F", 1, "compare option", "Current Values in Working Area VS. Current Values in Drive"},
        {"ParaConfig_F", 10, "config option", "from Driver"},
        {"ParaConfig_F", 11, "config option", "from Parameter File ( *.par )"},
        {"ParaChgVer_F", 0, "version option", "to the Connected Driver's"},
        {"ParaChgVer_F", 1, "version option", "to Selected :"},
        // The view history's entries, in the section of the window whose history it is
        // (view_history.cpp).
        {"Scope_F", 310, "view history", "[%1] Max=%2 Min=%3 start=%4 end=%5"},
        {"ScopeFFT_F", 310, "view history", "[%1] Max=%2 Min=%3 start=%4 end=%5"},
        // The motor series list's first entry (sys_inf_form.cpp, kMotorSeries[0]).
        {"SysInf_F", 302, "motor series", "Motor Series"},
    };
    return calls;
}

// Calls that count a number on from a base over a list of built-in texts (nullptr: a number the
// loop never asks for).
std::vector<Asked> countedCalls()
{
    static const struct {
        const char* section;
        int first;
        const char* where;
        std::vector<const char*> texts;
    } runs[] = {
        // The wizard's status grid headings (msg(71 + c), kGridHeader).
        {"ParaWizard_F", 71, "status grid", {"Parameter", "Original Vals", "Setting Vals", "Write Result", "Reason"}},
        // The wizard's control modes (msg(80 + i), kWizardModes).
        {"ParaWizard_F", 80, "control mode", {"P：", "S：", "T：", "P/S：", "P/T：", "S/T：", "Sz：", "Tz："}},
        // The wizard's digital input functions by code (msg(code), kDiRows; unused codes are never listed).
        {"ParaWizard_F", 0, "DI function",
         {"NA", "SON", "ARST", "GAIN", "CCLR", "ZCLAMP", "CMDINV", "PINHIBIT", nullptr, "TRQLM", "SPDLM", "GDIV0",
          nullptr, nullptr, "SPD0", "SPD1", "TCM0", "TCM1", "S_P", "S_T", "T_P", "EMGS", "CWL", "CCWL", nullptr,
          "TLLM", "TRLM"}},
        // Its digital output functions (msg(50 + code), kDoRows).
        {"ParaWizard_F", 50, "DO function", {"NA", "SRDY", "SON", "ZSPD", "TSPD", "TOPS", "TQL", "ALRM", "BRKR"}},
        // The keypad file list's headings (para_kpd_dialogs.cpp, msg(11 + c)); "  Watt" and
        // "    File Name " keep their blanks built in.
        {"ParaKpdFiles_F", 11, "keypad file grid", {"Idx", "Drv Type", "J Type", "  Watt", "    File Name "}},
        // The scope's tool button hints (scope_form.cpp, hints).
        {"Scope_F", 101, "scope tool tip",
         {"Open a SCP file", "Save as a SCP file", "Show All Screen", "Zoom in", "Zoom out", "Privous Screen",
          "Shift Left", "Shift Right", "Shift Up", "Shift Down", "Print Screen", "Scree second swithe(20<->120)",
          "Clear Sreen", "Help on the scope"}},
        // The spectrum window's (scope_fft_form.cpp, hints).
        {"ScopeFFT_F", 103, "spectrum tool tip",
         {"Show All Screen", "Zoom in", "Zoom out", "Privous Screen", "Shift Left", "Shift Right", "Shift Up",
          "Shift Down"}},
    };
    std::vector<Asked> out;
    for (const auto& r : runs)
        for (std::size_t k = 0; k < r.texts.size(); ++k)
            if (r.texts[k])
                out.push_back({QString::fromLatin1(r.section), r.first + int(k), QString::fromLatin1(r.where),
                               QString::fromUtf8(r.texts[k])});
    return out;
}

// Numbers that carry two built-in texts, chosen by the caller: one English entry would replace
// one of them, so they keep the built-in texts.
const std::set<std::pair<QString, int>> kTwoTexts = {
    {"AnalogZero_F", 3},  // "Zeroing Success!" after speed, "Success!" after torque
    {"ParaList_F", 54},   // "Motor Model : " or "Current Model : "
    {"ParaList_F", 55},   // "Driver Model : " or "Drive Model   : "
    {"ParaList_F", 16},   // the grid's "   Min" and the editor's "Min Value is "
    {"ParaList_F", 17},   // the grid's "   Max" and the editor's "Max Value is "
    {"ParaThread", 4},    // "The Device connected is Not KeyPad !" or "Not KeyPad ! Can't Read !"
    {"ParaThread", 18},   // "Write KeyPad Error !" or "Rename KeyPad Name Error !"
    {"ParaWizardInput_F", 123},  // "AB phase Pulse" above the positive logic, "AB Pulse" below
    // Wordings that differ, or a text with more after it at one of the calls.
    {"CTorvel_COMM", 5}, {"ParaList_F", 21}, {"ParaList_F", 30}, {"ParaThread", 9},
    {"ParaWizard_F", 111}, {"Scope_F", 0},
};

// English entries that word a built-in text for the user: the built-in text is Chinese, only a
// code, or the same for several reasons; or it ends in a line break that the code adds itself.
const std::set<std::pair<QString, int>> kEnglishWording = {
    {"DIO_F", 49}, {"MonState_F", 33},
    {"ParaWizard_F", 80}, {"ParaWizard_F", 81}, {"ParaWizard_F", 82}, {"ParaWizard_F", 83},
    {"ParaWizard_F", 84}, {"ParaWizard_F", 85}, {"ParaWizard_F", 86}, {"ParaWizard_F", 87},
    {"ParaWizard_F", 101}, {"ParaWizard_F", 102}, {"ParaWizard_F", 103},
    {"ParaKpdFiles_F", 10},
    {"ParaConfgTool_F", 8}, {"ParaConfgTool_F", 9}, {"ParaConfgTool_F", 10}, {"ParaConfgTool_F", 31},
    {"Torvel_Tools_F", 1}, {"Torvel_Tools_F", 2},
};

TEST(MessageFile, EveryFileThatLooksUpMessagesIsScanned)
{
    static const QRegularExpression lookup(QStringLiteral(R"(\b(?:GetFormMsg|GetMsg)\()"));
    QDirIterator it(kSource + "/src", {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = QDir(kSource).relativeFilePath(it.next());
        if (file.startsWith("src/core/text_services."))
            continue;
        if (readSource(file).contains(lookup)) {
            EXPECT_TRUE(sourceSections().count(file)) << file.toStdString() << " looks up Message.ini";
        }
    }
}

// Every message the program asks for, with its built-in text.
std::vector<Asked> askedMessages()
{
    std::vector<Asked> asked;
    for (const auto& [file, section] : sourceSections()) {
        auto calls = literalCalls(file, section);
        asked.insert(asked.end(), calls.begin(), calls.end());
    }
    const auto rows = tableRows();
    asked.insert(asked.end(), rows.begin(), rows.end());
    asked.insert(asked.end(), computedCalls().begin(), computedCalls().end());
    const auto counted = countedCalls();
    asked.insert(asked.end(), counted.begin(), counted.end());
    return asked;
}

TEST(MessageFile, EveryMessageTheProgramAsksForHasItsEnglishText)
{
    const torvel::IniFile ini(kBin + "/Message.ini");
    ASSERT_TRUE(ini.sectionExists(QStringLiteral("MonState_F")));
    const std::vector<Asked> asked = askedMessages();
    EXPECT_GT(asked.size(), 200u);
    std::map<std::pair<QString, int>, QString> firstText;
    std::set<std::pair<QString, int>> computedOnly;
    for (const Asked& a : asked) {
        if (a.computed) {
            computedOnly.insert({a.section, a.number});
            continue;
        }
        const auto [at, fresh] = firstText.emplace(std::pair(a.section, a.number), a.def);
        if (!fresh && at->second != a.def) {
            EXPECT_TRUE(kTwoTexts.count(at->first))
                << a.section.toStdString() << " " << a.number << " has two texts: \"" << at->second.toStdString()
                << "\" and \"" << a.def.toStdString() << "\" (" << a.where.toStdString() << ")";
        }
    }
    // A call that computes its text has that text listed by hand, so that the file's is compared.
    for (const auto& [section, number] : computedOnly)
        EXPECT_TRUE(firstText.count({section, number}) || kTwoTexts.count({section, number}))
            << section.toStdString() << " " << number << " computes its text: list it with computedCalls()";
    std::set<std::pair<QString, int>> reported = kTwoTexts;
    for (const Asked& a : asked) {
        if (a.computed || a.def != a.def.trimmed())
            continue;  // a value loses its outer blanks in the file: such a text stays built in
        const QString key = QString::number(a.number) + ".0";
        const QString shipped = ini.readString(a.section, key, QString());
        if (shipped.isEmpty() && reported.insert({a.section, a.number}).second)
            ADD_FAILURE() << a.section.toStdString() << " " << a.number << " (" << a.where.toStdString() << "): \""
                          << a.def.toStdString() << "\"";
        // The English entry is the program's own text; a placeholder or another wording is not.
        else if (!shipped.isEmpty() && shipped != a.def && !kEnglishWording.count({a.section, a.number}) &&
                 reported.insert({a.section, a.number}).second)
            ADD_FAILURE() << a.section.toStdString() << " " << a.number << " (" << a.where.toStdString()
                          << ") ships \"" << shipped.toStdString() << "\" for \"" << a.def.toStdString() << "\"";
    }
}

// A message in English letters has its traditional and simplified Chinese texts in the shipped file,
// whatever its English entry: names, units and numbers alone need none.
TEST(MessageFile, EveryMessageTheProgramAsksForHasItsChineseTexts)
{
    const torvel::IniFile ini(kBin + "/Message.ini");
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    std::map<QString, std::set<std::string>> missing;
    for (const Asked& a : askedMessages()) {
        if (a.computed || !a.def.contains(word))
            continue;
        for (int lang : {1, 2}) {
            const QString key = QString::number(a.number) + "." + QString::number(lang);
            if (ini.readString(a.section, key, QString()).isEmpty())
                missing[a.section].insert(key.toStdString() + " \"" + a.def.toStdString() + "\"");
        }
    }
    std::string failures;
    for (const auto& [section, keys] : missing) {
        failures += "[" + section.toStdString() + "]:\n";
        for (const std::string& m : keys)
            failures += "    " + m + "\n";
    }
    EXPECT_EQ(failures, "");
}

} // namespace
