#pragma once

#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "drive_codes.h"
#include "drive_identity.h"
#include "guarded_text.h"
#include "para_cfg_table.h"
#include "para_info.h"
#include "para_workspace.h"
#include "worker_thread.h"

class CTorvel_COMM;
class QIODevice;

// The message the parameter worker posts to the editor window; wParam is one of the codes below.
inline constexpr int WM_PARA_THREAD = 0x819B;

enum ParaThreadCode : int {
    kParaFailed = 0,          // sErrMsg holds the text; lParam 0, 1, or 2 when there is no text
    kParaValuesLoaded = 1,
    kParaGroupBegins = 2,     // (g << 16) + records of group g; awaited
    kParaConfigured = 3,      // (g << 16) + pos
    kParaValueSet = 4,        // (g << 16) + pos
    kParaConfigRead = 5,
    kParaLayoutLoaded = 6,
    kParaWritten = 7,         // (g << 16) + pos
    kParaAllWritten = 8,
    kParaLinkWritten = 9,     // Para_Msg_Number / Para_Msg_Value
    kParaCvtOld = 10,         // (g << 16) + pos; awaited
    kParaCvtDefault = 11,     // awaited; reason in sCvtReason
    kParaCvtAsk = 12,         // awaited; reason in sCvtReason
    kParaCmpBegins = 13,      // awaited; the drive's model in NewModelInfo
    kParaCmpItem = 14,        // awaited; TmpParaInfo holds the drive's value
    kParaCmpDone = 15,
    kParaDriveReset = 16,     // Para_Msg_Number / Para_Msg_Value
};

// lParam of code 0 that tells the failure carries no text (a refused question).
inline constexpr qintptr kParaFailedNoText = 2;

// lParam of the codes that name a record: group in the high half, position in the low half.
constexpr qintptr Para_Msg_Pos(int group, int position) { return (qintptr(group) << 16) + position; }
// lParam of codes 9 and 16: the parameter number and the written 16-bit value in fields of their
// own, so a negative value cannot borrow from the number.
constexpr qintptr Para_Msg_NoValue(int number, std::uint16_t value) { return (qintptr(number) << 16) | value; }
constexpr int Para_Msg_Number(qintptr lParam) { return int((lParam >> 16) & 0xFFFF); }
constexpr std::int16_t Para_Msg_Value(qintptr lParam) { return std::int16_t(lParam & 0xFFFF); }

// Group page to bring to the front (Show_Group_Page).
extern std::atomic<int> nShowGroupNo;
// Reason of the conversion default or prompt of codes 11 and 12.
extern GuardedText sCvtReason;
// Parameters of each group that an exchange-file load (commands 16-18) found in the file.
extern ParaGroupCounts nGroupFound;

// What the worker needs of the editor window itself, run on the GUI thread while the worker waits.
class ParaEditorView {
public:
    virtual ~ParaEditorView() = default;
    // Brings the page of group nShowGroupNo to the front.
    virtual void Show_Group_Page() = 0;
    // A yes/no question; true for yes.
    virtual bool Ask_Yes_No(const QString& title, const QString& text) = 0;
    // A notice the load goes on after (a row it could not take); a warning box unless overridden.
    virtual void Show_Message(const QString& text);
};

// A model record read from a keypad block, brought into range: inertia type at most 2 (comment
// "J Err !"), watt code at most 6 ("Watt Err !" appended).
void Check_ModelInfo(ModelInfo& model);

// Raised by the GUI-thread operations that report failures to their caller as an error.
class ParaThreadError : public std::runtime_error {
public:
    explicit ParaThreadError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

// The parameter editor's worker: loads layouts and values from the drive, a keypad block, the
// description table or a parameter file into the workspace, writes them back, compares and
// converts. It reports through WM_PARA_THREAD; where the editor must act first (allocate a group,
// show a value, ask the user) it waits for the acknowledgement of that very message.
class CParaThread final : public torvel::WorkerThread {
public:
    static constexpr int kOwnerId = 0x414;
    static constexpr std::uint32_t kDriveId = 0x00030002;
    static constexpr std::uint32_t kKeypadNamedId = 0x30800;
    static constexpr std::uint32_t kKeypadId = 0x30801;

    // Codes from DriveCodes.ini beside the program unless a test passes its own.
    explicit CParaThread(CTorvel_COMM& comm);
    CParaThread(CTorvel_COMM& comm, std::optional<DriveCodes> codes);
    ~CParaThread() override;

    // Set by the editor before it starts a command.
    void SetTarget(QObject* window, ParaEditorView* view);
    // The rows of one version of Para_Cfg (ParaCfgTable::checkedRows), read by command 4.
    void SetQuery(std::vector<torvel::ParaCfgRow> rows);
    void SetCmd(int command) { setCommand(command); }
    void SetPara(int group, int position);
    void SetFileName(const QString& fileName);
    void SetKpdBlock(std::uint16_t block) { KpdBlock = block; }
    // The drive the editor's check before the next command talked to: that command's exchanges go
    // to it alone, whatever box came between. Not known(): to the drive that answers first (a
    // command no check guards). Good for the next command only.
    void SetDrive(const DriveIdentity& drive);
    int GetBusyCmd() const { return BusyCmd; }
    void Start() { start(); }
    // The editor closes: the running command ends at its next register operation or wait.
    void Stop();

    // GUI-thread operations; false with the text in sErrMsg.
    bool LockCom();
    bool Get_Drv_Version(std::int32_t& version);
    // Raises ParaThreadError when the lock or the device-id request fails.
    bool Get_KeyPad_Version(std::int32_t& version, std::uint16_t& driveType);
    bool Get_Drv_ID(std::int32_t& id, bool takeLock);
    bool Get_Kpd_Block_Size(std::uint16_t& count);
    bool Get_Kpd_File_Info(int block, std::uint16_t info[5], char name[3], bool last);
    bool Rename_KeyPad_File(int block, char first, char second);
    bool Read_Reg(std::uint16_t address, std::int32_t& value);

protected:
    void runCommand(int command) override;

private:
    struct Stopped {};
    class LockHold;
    class UnlockHold;

    // Commands.
    void Read_Config_from_Drv();
    void Read_Para_from_Drv();
    void Load_Config_from_DB();
    void Load_Config_from_ParFile();
    void Write_One_Para();
    void Write_Para_to_Drv();
    void Read_One_Para();
    void Load_Para_from_ParFile();
    void Write_Para_to_KeyPad();
    void Read_Para_from_KeyPad();
    void Convert_Para_Version();
    void Compare_Para_with_Drv();
    void Load_Para_from_WordFile();
    void Load_Para_from_ExcelFile();
    void Load_Para_from_TextFile();

    // Runs one command inside its error boundary: a failure posts code 0 with lParam, its text
    // built by `text` from the raised one; a stop request posts nothing.
    void guardedRun(const std::function<void()>& body, qintptr lParam,
                    const std::function<QString(const QString&)>& text);

    // Register operations on the link; a failure raises the link's text, a stop request Stopped.
    std::uint16_t readReg(std::uint16_t address);
    void readRegs(std::uint16_t address, std::uint16_t* words, int count);
    void writeReg(std::uint16_t address, std::uint16_t value);
    ConfBlock readCfg(std::uint16_t address);
    // Asks the device id (no second lock); a failed request raises the link's text, after key 6's
    // when withHead.
    std::uint32_t deviceId(bool withHead = true);
    void requireDrive(const QString& wrongDevice, bool withHead = true);
    void checkStop() const;
    const DriveCodes& codes() const;
    // The value a record keeps from a drive or a file: an unlock code read in P2-08 becomes the
    // closing code (KeptP208Value); any other parameter keeps its word.
    std::uint16_t keptWord(const CParaInfo& r, std::uint16_t word) const;
    // The same for a configuration block's value word, which files saved from the record carry.
    void keepConfigValue(CParaInfo& r) const;

    // Posts and waits for the acknowledgement; Stopped when the editor closed meanwhile.
    void postWait(int code, qintptr lParam);
    void postOnly(int code, qintptr lParam);
    // Runs fn on the GUI thread while the worker waits.
    void onGui(const std::function<void()>& fn);
    void showGroupPage(int group);

    CParaInfo& record(int group, int position);
    void groupBegins(int group, int count);
    void readDriveModel(const QString& comment);
    void keypadSelect();
    void convertRecord(int group, int position, int& cursor);

    // Parameter-file commands.
    struct ParFile;
    void fileValuesByNumber(QIODevice& file, const ParFile& par);

    // Exchange-file commands.
    struct ExchangeForm;
    void loadExchange(const ExchangeForm& form);

    CTorvel_COMM& comm_;
    std::optional<DriveCodes> codes_;
    QPointer<QObject> window_;
    ParaEditorView* view_ = nullptr;
    std::vector<torvel::ParaCfgRow> rows_;
    std::atomic<int> BusyCmd{0};
    bool hiddenParams_ = false;  // the engineering flag as the running command found it
    std::atomic<int> Grp{0};
    std::atomic<int> Idx{0};
    std::atomic<std::uint16_t> KpdBlock{0};
    std::mutex driveMutex_;
    DriveIdentity checked_;    // SetDrive's, taken by the command that runs next
    DriveIdentity listDrive_;  // the running command's, for its LockHold
    DriveIdentity takeDrive();
    QString FileName;
    QString linkErr_;  // the link's text at the last failed register operation
};
