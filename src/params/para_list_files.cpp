// Opening and saving parameter and exchange files from the editor, and its two print buttons.
#include <QDir>
#include <QFileInfo>

#include "db_alias.h"
#include "diag_log.h"
#include "exchange_excel_file.h"
#include "exchange_reading.h"
#include "exchange_text_file.h"
#include "exchange_word_file.h"
#include "file_obj.h"
#include "link_globals.h"
#include "office_reader.h"
#include "par_file_writer.h"
#include "para_list_form.h"
#include "para_report.h"
#include "para_workspace.h"
#include "prompter.h"
#include "save_name.h"
#include "text_services.h"

namespace {

// Lets the parameter editor open a workspace from a parameter, Word, Excel or text file, save it
// to any of those four kinds, list an Excel file's rows in the diagnostic log, and print the full
// list or its differences. The file extension picks the branch for both open and save, through
// kindOf. Every open goes through openFile. It reads the version with a reader for that kind,
// checks the device ID and checks that the configuration table knows the version. Only then does
// it clear the workspace and start worker command 4, which finishes the load.
QString paraCaption(int g, int n) { return GetParaCaption(g, n, QString()); }

enum class FileKind { Par, Word, Excel, Text, Other };

// Only the lower-cased suffix counts, so "A.PAR" and "a.par" are both Par. A name with no suffix,
// or an unlisted one such as "a.csv", is Other, and both the open and save flows refuse it.
FileKind kindOf(const QString& path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("par"))
        return FileKind::Par;
    if (ext == QLatin1String("doc") || ext == QLatin1String("docx"))
        return FileKind::Word;
    if (ext == QLatin1String("xls") || ext == QLatin1String("xlsx"))
        return FileKind::Excel;
    if (ext == QLatin1String("txt"))
        return FileKind::Text;
    return FileKind::Other;
}

} // namespace

// The filter order follows the kinds in kindOf. The parameter entry matches both upper- and
// lower-case suffixes; the others match lower case only.
QString TParaList_F::fileFilter() const
{
    return msg(320, "Parameter File [ *.par ]") + " (*.PAR *.par);;" + msg(321, "Word File [*.docx]") +
           " (*.docx *.doc);;" + msg(322, "Execel File [*.xlsx]") + " (*.xlsx *.xls);;" +
           msg(323, "Text File [*.txt]") + " (*.txt);;" + msg(324, "All [*.*]") + " (*)";
}

void TParaList_F::tbOpenClick()
{
    const QString path = prompter().openFileName(this, msg(34, "Load Parameter file"), folder_, fileFilter());
    // An empty path means no file was chosen, and nothing changes.
    if (path.isEmpty())
        return;
    bool ok = false;
    switch (kindOf(path)) {
    case FileKind::Par: ok = OpenParaFile(path); break;
    case FileKind::Word: ok = OpenWordParaFile(path); break;
    case FileKind::Excel: ok = OpenExcelParaFile(path); break;
    case FileKind::Text: ok = OpenTextParaFile(path); break;
    case FileKind::Other: showBox(msg(84, "Don't support this file format!")); return;
    }
    // A true result only means the checks passed and the worker was started, so the caption names
    // the path before the load has finished.
    if (!ok) {
        showBox(msg(87, "Open file failed!"));
        return;
    }
    setWindowTitle(msg(81, "Torvel-B Parameters List") + " : " + path);
}

// Shared by the four Open functions. reader fills the version and header. middle is placed inside
// the missing-config box, and only the parameter-file form carries the %1 that shows the version.
// shownHead prefixes the text of a failure box, and a non-empty failHead prefixes the reason kept
// in sErrMsg. Every failure sets bLoadFail.
bool TParaList_F::openFile(const QString& path, int source, const QString& middle, const VersionReader& reader,
                           const QString& failHead, const QString& shownHead)
{
    if (!workerIdle(true)) {
        bLoadFail = true;
        return false;
    }
    // Returns false so that callers can write "return fail(...)". The caption goes back to the
    // bare title. The reason is the text the reader or Chk_Version_Exist left in sErrMsg, read
    // before sErrMsg is overwritten here.
    auto fail = [&](const QString& reason) {
        bLoadFail = true;
        setWindowTitle(msg(81, "Torvel-B Parameters List"));
        showBox(shownHead + reason);
        if (!failHead.isEmpty())
            sErrMsg = failHead + reason;
        return false;
    };
    // A missing file is refused before any reader runs. It gets its own box and leaves sErrMsg
    // unchanged.
    if (!QFileInfo::exists(path)) {
        showBox(msg(29, "File not Exists !"));
        bLoadFail = true;
        return false;
    }
    CFileObj header;
    std::int32_t version = 0;
    if (!reader(path, version, header))
        return fail(sErrMsg.get());
    // A header from another device is opened only if the user agrees. Declining counts as a load
    // failure but shows no further box.
    if (header.DeviceID != CParaThread::kDriveId &&
        !prompter().askYesNo(this, msg(96, "This is not an Torvel-B parameter file!") + "\n" + msg(97, "Still Open it?"),
                             msg(315, "Torvle-A Softwwre"))) {
        bLoadFail = true;
        return false;
    }
    bool exists = false;
    if (!Chk_Version_Exist(version, exists))
        return fail(sErrMsg.get());
    if (!exists) {
        showBox(msg(21, "Config of this Version is NOT Existed !") + middle.arg(version) + msg(22, "Press Config to Load ..."));
        bLoadFail = true;
        return false;
    }
    // The workspace is marked unloaded and locked before its tabs go. The path and source are set
    // before command 4 starts. Command 4 is the same one the read and conversion flows start after
    // Chk_Version_Exist has given the worker the version's config rows.
    bParaLoaded = false;
    SetEditable(false);
    Delete_All_Para_Tab();
    nParaSource = source;
    worker_.SetFileName(path);
    startWorker(4);
    return true;
}

bool TParaList_F::OpenParaFile(const QString& path)
{
    auto reader = [](const QString& p, std::int32_t& version, CFileObj& header) {
        header = CFileObj(p);
        if (!header.bInitOk)
            return false;
        // DrvVer is narrowed to a signed 16-bit value before it is widened, so only its low 16
        // bits count.
        version = std::int16_t(header.DrvVer);
        return true;
    };
    // Both heads are empty, so a parameter-file failure shows the bare reason and leaves sErrMsg
    // as the reader set it.
    return openFile(path, kSourceParFile, msg(326, " Version=") + "%1\n\n", reader, QString(), QString());
}

bool TParaList_F::OpenWordParaFile(const QString& path)
{
    // Both heads are given, so a Word failure is shown with a head and is also kept with a head in
    // sErrMsg.
    return openFile(path, kSourceWordFile, msg(327, "(Word File)") + "\n\n", exchange::Read_Version_from_WordFile,
                    msg(330, "Open Parameter form Word File Failed! ") + "\n",
                    msg(329, "Open Parameter from Word File Failed! ") + "\n");
}

bool TParaList_F::OpenExcelParaFile(const QString& path)
{
    // An Excel failure keeps its headed text in sErrMsg, but the box shows the bare reason.
    return openFile(path, kSourceExcelFile, msg(328, "(Excel File)") + "\n\n", exchange::Read_Version_from_ExcelFile,
                    msg(331, "Open Parameter form Excel File Failed! ") + "\n", QString());
}

bool TParaList_F::OpenTextParaFile(const QString& path)
{
    // The text reader's middle part carries no label, only the blank lines before the final
    // prompt.
    return openFile(path, kSourceTextFile, QStringLiteral("\n\n"), exchange::Read_Version_from_TextFile,
                    msg(332, "Open Parameter form Text File Failed! ") + "\n", QString());
}

void TParaList_F::tbSaveClick()
{
    if (!bParaLoaded) {
        showBox(msg(4, "No Parameters can be Saved !"));
        return;
    }
    QString chosenFilter;
    const QString chosen =
        prompter().saveFileNameAndFilter(this, msg(35, "Save to Parameter file"), folder_, fileFilter(), &chosenFilter);
    if (chosen.isEmpty())
        return;
    // A name typed without an extension is of the type chosen in the dialog (a parameter file when
    // the dialog did not say, or all files were listed).
    const QString path = withChosenSuffix(chosen, chosenFilter, QStringLiteral("par"));
    // The file is written only when the answer is 0x4000. Any other answer keeps the existing file
    // and ends the save.
    if (QFileInfo::exists(path) &&
        prompter().message(this, msg(6, "Write Parameter file"), msg(5, "File Existed, Overwrite it ?"),
                           Prompter::Icon::Question, 0x4000 | 0x10000, 0x10000) != 0x4000)
        return;
    bool ok = false;
    switch (kindOf(path)) {
    case FileKind::Par: ok = Save_Parameter_File(path); break;
    // The Word, Excel and text writers receive paraCaption, which calls GetParaCaption for a group
    // and number with an empty third argument.
    case FileKind::Word: ok = Save_Para_to_WordFile(path, paraCaption); break;
    case FileKind::Excel: ok = Save_Para_to_ExcelFile(path, paraCaption); break;
    case FileKind::Text: ok = Save_Para_to_TextFile(path, paraCaption); break;
    case FileKind::Other:
        showBox(msg(84, "Don't support this file format!"));
        return;
    }
    // The caption names the file the workspace is in: a file that was not written is not it.
    if (!ok) {
        // The writers leave their reason in sErrMsg, and it is shown as it is.
        showBox(sErrMsg.get());
        return;
    }
    showBox(msg(7, "Parameter File Save OK !"));
    setWindowTitle(msg(81, "Torvel-B Parameters List") + " : " + path);
}

void TParaList_F::OpenExecelFile1Click()
{
    // Every filter is offered, but the chosen path goes to Dump_Excel_File whatever its extension,
    // and the result is not used.
    const QString path = prompter().openFileName(this, msg(34, "Load Parameter file"), folder_, fileFilter());
    if (!path.isEmpty())
        Dump_Excel_File(path);
}

bool TParaList_F::Dump_Excel_File(const QString& path)
{
    // A listing of the group sheets into the diagnostic log; it stays silent on failure.
    const exchange::FileRows file = exchange::Read_Excel_File(path);
    if (!file.ok)
        return false;
    // The rows are scanned once per visible group. Rows whose group lies outside 0 to
    // nVisibleGroupNo-1 are never listed. Each group logs its count, then lines such as
    // "P3-07:value" for group 3, number 7.
    for (int g = 0; g < nVisibleGroupNo; ++g) {
        std::vector<const exchange::Row*> rows;
        for (const auto& row : file.rows)
            if (row.key.group == g)
                rows.push_back(&row);
        Add2Inf("coutn =" + QString::number(rows.size()));
        for (const auto* row : rows)
            Add2Inf(QString::asprintf("P%d-%02d", row->key.group, row->key.number) + ":" + row->value);
    }
    return true;
}

// An empty output makes print fall back to running the report through reportWindows_.
void TParaList_F::setPrintOutput(PrintOutput output) { printOutput_ = std::move(output); }
// Windows given here without a setup are replaced by the defaults at the first default print.
void TParaList_F::setReportWindows(torvel::ReportWindows windows) { reportWindows_ = std::move(windows); }

void TParaList_F::print(bool onlyDifferent)
{
    // The printer object lives with the window: the differences print reuses the texts of the
    // last full print.
    if (!printer_) {
        // The table is opened against the Torvel_B alias resolved under folder_. If it fails to
        // open, nothing is kept, so the next print tries again.
        auto table = std::make_unique<torvel::ParaListTable>(torvel::resolveDbAlias(folder_, QStringLiteral("Torvel_B")));
        if (!table->open()) {
            showBox(table->lastError());
            return;
        }
        // The table is moved into listTable_ before printer_ is built from *listTable_, so both
        // stay with the window from then on.
        listTable_ = std::move(table);
        printer_ = std::make_unique<torvel::ParaPrint>(*listTable_, paraCaption);
    }
    // The default output captures this and runs the report with reportWindows_.
    PrintOutput out = printOutput_;
    if (!out)
        out = [this](const torvel::ParaReport& report, const std::vector<torvel::ParaListRow>& rows, const QString& setup,
                     const QString& preview) {
            if (!reportWindows_.setup)
                reportWindows_ = torvel::Default_Report_Windows();
            return torvel::Run_Report(this, report, rows, setup, preview, reportWindows_);
        };
    if (onlyDifferent)
        printer_->tbParaDifClick(this, out);
    else
        printer_->tbParaPrintClick(this, out);
}

// A full print.
void TParaList_F::tbParaPrintClick() { print(false); }
// A print of the differences only.
void TParaList_F::tbParaDifClick() { print(true); }
