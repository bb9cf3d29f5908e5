#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "para_grid_model.h"
#include "para_report.h"
#include "para_thread.h"

class CFileObj;
class TParaKpdFiles_F;
class TParaKpdInputFileName_F;
class QAction;
class QLabel;
namespace torvel {
class ParaListTable;
class ParaPrint;
class ParaReport;
struct ParaListRow;
} // namespace torvel
#include <QLineEdit>
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolBar;

// The choices the editor's option dialogs return; empty when the user cancelled. The program
// shows small dialogs; tests answer from a script.
struct ParaChoices {
    // Write: 0 changed parameters, 1 all parameters.
    std::function<std::optional<int>(QWidget*)> writeMode;
    // Compare: 0 with the drive's defaults, 1 with the drive's values.
    std::function<std::optional<int>(QWidget*)> compareKind;
    // Conversion target: nullopt cancelled, 0 the connected drive's version, else that version.
    std::function<std::optional<int>(QWidget*)> convertTarget;
    // Configuration source: 0 drive, 1 parameter file.
    std::function<std::optional<int>(QWidget*)> configSource;
    // Conversion prompt: shows OldTmpParaInfo and TmpParaInfo; true (with the entered value in
    // TmpParaInfo) when the user confirmed a value.
    std::function<bool(QWidget*)> conversionValue;
};
// The dialogs of the program, made once; programFolder holds the description table.
ParaChoices Default_Para_Choices(const QString& programFolder);

// The shell's services the editor uses, installed by the program: the help pages.
struct ParaEditorHooks {
    std::function<void(int helpId)> showHelp;
    std::function<void(const QString& page)> showParaHelp;  // "p2-05.htm"
    // The drive model text (the old scheme when `old`) of a model record.
    std::function<QString(const ModelInfo& model, bool old)> modelText;
    // The keypad list's short watt text of an inertia type and watt code.
    std::function<QString(int jType, int wattCode)> shortWatt;
    // The keypad dialogs the program made once, so their last choice stays from one editor to
    // the next; without them an editor makes its own.
    std::function<TParaKpdFiles_F*()> kpdFiles;
    std::function<TParaKpdInputFileName_F*()> kpdName;
};
void SetParaEditorHooks(ParaEditorHooks hooks);

// The parameter editor: one page per loaded group, the compare page, the tool-bar flows, in-place
// editing, and the handling of every message of the parameter worker.
class TParaList_F final : public QWidget, public ParaEditorView {
public:
    // programFolder holds the description table alias file, the sample parameter file and the
    // icons.
    // Without choices the program's dialogs are used.
    TParaList_F(CParaThread& worker, const QString& programFolder, ParaChoices choices = {});
    ~TParaList_F() override;

    // Flows of the tool bar.
    void tbReadParaClick();
    void tbWriteParaClick();
    void tbCmpaParaClick();
    void tbCverParaClick();
    void tbConfigClick();
    void tbHelpClick();
    void Load_Sample_Config(const QString& fileName);

    // Files and printing.
    void tbOpenClick();
    void tbSaveClick();
    bool OpenParaFile(const QString& path);
    bool OpenWordParaFile(const QString& path);
    bool OpenExcelParaFile(const QString& path);
    bool OpenTextParaFile(const QString& path);
    void OpenExecelFile1Click();
    bool Dump_Excel_File(const QString& path);
    void tbParaPrintClick();
    void tbParaDifClick();
    using PrintOutput = std::function<bool(const torvel::ParaReport&, const std::vector<torvel::ParaListRow>&,
                                           const QString& setupTitle, const QString& previewTitle)>;
    // Where the print buttons send the report; the report's set-up and preview windows unless set.
    void setPrintOutput(PrintOutput output);
    // The windows of that default output; Qt's print and preview dialogs unless set.
    void setReportWindows(torvel::ReportWindows windows);

    // Pages.
    void BuildGroupPage(int k, int rows, bool isGroup);
    void Delete_All_Para_Tab();
    void SetEditable(bool on);
    int pageCount() const { return int(pages_.size()); }
    ParaGridModel* pageModel(int k) const;
    QTableView* pageView(int k) const;
    ParaGridModel* groupModel(int g) const;
    ParaGridModel* compareModel() const { return cmpModel_; }
    QTabWidget* pages() const { return pgctlPara; }
    QString statusText(int panel) const;

    // Editing.
    void GridSelectCell(int group, int column, int row);
    bool SetParaValue(int g, int i, bool write, const QString& text);
    QLineEdit* valueEdit() const { return ValueEdit; }

    // The keypad dialogs: the program's, or the window's own.
    TParaKpdFiles_F* kpdFiles() const { return kpdFiles_; }
    TParaKpdInputFileName_F* kpdName() const { return kpdName_; }

    // The handler of WM_PARA_THREAD; `sequence` is acknowledged after codes the worker waits for.
    void OnParaThreadMsg(int code, qintptr lParam, quint64 sequence = 0);

    // ParaEditorView.
    void Show_Group_Page() override;
    bool Ask_Yes_No(const QString& title, const QString& text) override;

    // The window's own client size: the MDI area sizes a new child by its hint, and the layout's
    // hint alone leaves no room for the grids.
    QSize sizeHint() const override { return {806, 459}; }

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    struct Page {
        QTableView* view = nullptr;
        ParaGridModel* model = nullptr;
    };

    // True when no row is marked "*", or the user lets the changes go with the window.
    bool dropUnwrittenChanges();
    void buildToolBar();
    void buildPopupMenu();
    // The tool buttons' hints in the current language (the captions set each to its button's text).
    void ApplyToolHints();
    void useKeypadDialogs();
    QWidget* buildLegend();
    // Cursor and hint by the pointer's x position over a group grid.
    void GridMouseMove(QWidget* viewport, int x);
    void FormActivate();
    // The texts the window built itself (hints, status texts, headers, descriptions, the compare
    // page's name) in the current language; while a command runs, once it is idle.
    void RelabelTexts();
    QString msg(int number, const char* def) const;
    void showBox(const QString& text);
    // A status panel's text, a message of the window's own, kept so a language switch renews it.
    void setStatus(int panel, int number, const char* def);
    void fillHeaders(ParaGridModel& m, bool isGroup);
    void removePages();
    void activateGroupPage(int g);
    // A group page is made with a row for every parameter of the group, hidden ones included;
    // once the layout is in, only the rows of records in use remain.
    void dropUnusedRows();
    void ack(quint64 sequence);

    // Worker codes.
    void ParaRead_Fail(qintptr kind);
    void ParaRead_OK();
    void ParaRead_New_Group(qintptr lParam);
    void ParaRead_Get_Conf(int g, int i);
    void ParaRead_Get_Val(int g, int i);
    void ParaRead_Drv_Config_OK();
    void ParaRead_DB_Config_OK();
    void ParaWrite_One_OK(int g, int i);
    void ParaWrite_OK();
    void ParaWrite_Comm_Changed(qintptr lParam);
    void ParaReset_OK();
    void ParaCvt_Use_Default(int g, int i);
    void ParaCvt_Ask_User(int g, int i);
    void ParaCmp_Start();
    void ParaCmp_Item(int g, int i);
    void ParaCmp_End();
    // Closes and reopens the port with nPort/nBaud/nProtocol and asks station nSta for its id.
    void reconnect();

    // Flows.
    bool workerIdle(bool tell);
    // Raises the refusal when the scope runs or no set is loaded.
    void requireWorkspace();
    void forEachRecord(const std::function<void(int g, int i, CParaInfo& r)>& fn);
    bool Chk_Version_Exist(int version, bool& exists);
    std::uint32_t deviceIdOrThrow();
    std::int32_t driveVersionOrThrow();
    // Keypad parts of the read and write flows; false when the user stopped the flow.
    bool readKeypadChoice(std::uint32_t id, std::int32_t& version);
    bool writeKeypad(std::uint32_t id, const DriveIdentity& checked);
    // Runs a flow's check (its device id and version reads) bound to the drive that answers it
    // first, and names that drive; not known() when nothing went out.
    DriveIdentity checkedDrive(const std::function<void()>& check);
    bool versionMismatch(std::int32_t driveVersion, int caption, int lastLine);
    void markRow(int g, int i, const QString& mark);
    void startWorker(int command);
    void Free_Old_Para_Copy();

    // Files.
    using VersionReader = std::function<bool(const QString&, std::int32_t&, CFileObj&)>;
    // The open and save dialogs' filter, its descriptions in the current language.
    QString fileFilter() const;
    bool openFile(const QString& path, int source, const QString& middle, const VersionReader& reader,
                  const QString& failHead, const QString& shownHead);
    void print(bool onlyDifferent);

    // Editing.
    void placeEditor(int g, int row);
    void EditExit();
    void EditKeyUp(int key);
    // The record under the editor, or nullptr.
    const CParaInfo* selectedRecord() const;
    // Checks and stores the editor's text for the record under it, writing it when asked; false
    // when the entry was refused (its box said why).
    bool takeEntry(bool write, const QString& text);
    // An arrow key in the editor: the entry stored in its row, then the selection one cell on.
    void leaveByArrow(int key);
    // Escape in the editor: the entry dropped, the editor hidden.
    void dropEntry();
    void startReRead(int g, int i);

    CParaThread& worker_;
    QString folder_;
    ParaChoices choices_;
    QToolBar* ToolBarPara = nullptr;
    QTabWidget* pgctlPara = nullptr;
    QStatusBar* StatusBar_Para = nullptr;
    std::array<QLabel*, 4> statusPanels_{};
    struct StatusText {
        int number = 0;
        const char* def = nullptr;
    };
    std::array<StatusText, 4> statusTexts_{};
    QAction* muPrint = nullptr;
    QAction* OpenExecelFile1 = nullptr;
    QPointer<QLineEdit> ValueEdit;
    std::vector<Page> pages_;
    ParaGridModel* cmpModel_ = nullptr;
    bool bCmpPageShown = false;
    // The configuration now loading is shown only: its version's stored rows are kept.
    bool keepStoredConfig_ = false;
    std::array<QImage, 4> icons_;
    int nCaptionLang = 0;
    bool relabelPending_ = false;
    static constexpr int kRelabelRetryMs = 200;
    bool closing_ = false;
    PrintOutput printOutput_;
    torvel::ReportWindows reportWindows_;
    std::unique_ptr<torvel::ParaListTable> listTable_;
    std::unique_ptr<torvel::ParaPrint> printer_;
    std::unique_ptr<TParaKpdInputFileName_F> ownKpdName_;
    std::unique_ptr<TParaKpdFiles_F> ownKpdFiles_;
    TParaKpdInputFileName_F* kpdName_ = nullptr;
    TParaKpdFiles_F* kpdFiles_ = nullptr;

    int nSelCol = -1, nSelRow = -1, nSelGroup = -1, nSelIndex = -1;
    bool editModified_ = false;
    bool keyMove_ = false;  // the selection moves by a key of the editor's
    bool bSingleRead = false;
    bool bCmpAllEqual = true;
    int compareKind_ = 1;
    int nLastValGroup = -1, nLastDefGroup = -1, nLastAskGroup = -1, nLastCmpGroup = -1;
};

// A typed value: hexadecimal (with or without "0x") or a signed decimal integer, the whole text;
// nullopt when it is no number or outside 32 bits.
std::optional<long long> Parse_Para_Entry(const QString& text, bool hex);

// The editor window now open, or nullptr.
TParaList_F* ParaListWindow();
// Set by the window while it is the active child.
extern std::atomic<bool> bParaListActive;
