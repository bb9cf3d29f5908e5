// The tool-bar flows of the parameter editor: each checks, asks, prepares the workspace and hands
// one command to the worker; the worker's messages finish the job.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTableView>

#include "db_alias.h"
#include "drive_gate.h"
#include "file_obj.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "para_cfg_table.h"
#include "para_kpd_dialogs.h"
#include "para_list_form.h"
#include "para_workspace.h"
#include "prompter.h"
#include "text_services.h"

namespace {

// Runs the editor's tool-bar commands: reading from a drive or keypad, writing to them, comparing
// with a drive, converting the workspace to another version, and loading a configuration. Each
// flow first checks that the worker is idle. It then asks the user and the link and prepares the
// workspace. Last, it starts one numbered command on worker_. Failed exchanges throw
// ParaThreadError, which the flow catches and shows. Chk_Version_Exist answers whether the config
// table holds a version and also gives that version's rows to the worker, so it runs before a load
// command. Write and compare hand the worker the drive that answered their check.
QString joined(const QString& a, const QString& b) { return a + "\n\n" + b; }

// The shortest decimal form of a version in thousandths: 1012 gives 1.012, 1100 gives 1.1.
QString versionText(int version) { return QString::number(version * 0.001, 'g', 15); }

// The message page is widened for the result lines, maroon for a compare, navy for a conversion.
constexpr int kMsgPanelWidth = 300;
const QColor kCompareTextColour(0x80, 0x00, 0x00);
const QColor kConversionTextColour(0x00, 0x00, 0x80);

// Both keypad IDs lead to the keypad dialogs. When writing, only kKeypadNamedId lets the user type
// the name.
bool isKeypad(std::uint32_t id) { return id == CParaThread::kKeypadNamedId || id == CParaThread::kKeypadId; }

// Every ExchangesFor scope in these flows is opened under this window name.
constexpr const char* kWindowName = "ParaList_F";

// The exchanges of the calling thread bound to the drive a check talked to, for what the flow sends
// after a box of its own: who answers is asked first, and another drive gets nothing.
void bindAfterBox(std::optional<ExchangesFor>& scope, const DriveIdentity& checked)
{
    // A drive known from the check binds the writes to that drive. Without one, the scope takes
    // whichever drive answers first. The scope lives in the caller's optional, so it lasts as long
    // as that optional does.
    if (checked.known())
        scope.emplace(checked, kWindowName, ExchangesFor::Use::Writes);
    else
        scope.emplace(ExchangesFor::kFirstToAnswer, kWindowName, ExchangesFor::Use::Writes);
}

} // namespace

bool TParaList_F::workerIdle(bool tell)
{
    // No command starts while another runs: the worker keeps one command at a time.
    if (worker_.isBusy() || worker_.GetBusyCmd() != 0) {
        // Load_Sample_Config passes false so that it stays silent; the other flows pass true.
        if (tell)
            showBox(msg(24, "Thread not Response !"));
        return false;
    }
    return true;
}

void TParaList_F::requireWorkspace()
{
    // It throws rather than returning, so the write, compare and convert flows can call it inside
    // their try and show the text in their catch. The scope check comes first, so a running scope
    // is reported even when nothing is loaded.
    if (ScopeRunning)
        throw ParaThreadError(GetGlobalMsg(1, QStringLiteral("Scope is Running!")));
    if (!bParaLoaded)
        throw ParaThreadError(msg(43, "No Parameters Opened !"));
}

void TParaList_F::forEachRecord(const std::function<void(int g, int i, CParaInfo& r)>& fn)
{
    // Visits groups 0 to nGroupNo-1, capped at kMaxParaGroups. Within each group it visits up to
    // nGroupCap[g] records, capped by the records actually stored. For example, nGroupCap[2] = 40
    // with 35 stored records visits 35. Records are passed by reference so that fn can change
    // them.
    for (int g = 0; g < nGroupNo && g < kMaxParaGroups; ++g)
        for (int i = 0; i < nGroupCap[g] && std::size_t(i) < pParaInfo[g].size(); ++i)
            fn(g, i, pParaInfo[g][std::size_t(i)]);
}

void TParaList_F::startWorker(int command)
{
    // The command must be set before Start. Every flow calls this last, once the worker's inputs
    // and the workspace are ready.
    worker_.SetCmd(command);
    worker_.Start();
}

std::uint32_t TParaList_F::deviceIdOrThrow()
{
    std::int32_t id = 0;
    // The ID is read as signed and returned as unsigned so it can be compared with the CParaThread
    // constants. On failure, the reason left in sErrMsg becomes the exception text.
    if (!worker_.Get_Drv_ID(id, true))
        throw ParaThreadError(sErrMsg.get());
    return std::uint32_t(id);
}

std::int32_t TParaList_F::driveVersionOrThrow()
{
    std::int32_t v = 0;
    // Same pattern for the drive's version, which stays signed.
    if (!worker_.Get_Drv_Version(v))
        throw ParaThreadError(sErrMsg.get());
    return v;
}

DriveIdentity TParaList_F::checkedDrive(const std::function<void()>& check)
{
    // Bound to the drive that answers the check's first request, asked who it is unless the link
    // knows it from this very moment.
    const ExchangesFor scope(ExchangesFor::kFirstToAnswer, kWindowName);
    // If check throws, the exception leaves here and the scope is unwound with it.
    check();
    // When no exchange bound the scope, an empty DriveIdentity is returned.
    return scope.bound() ? scope.drive() : DriveIdentity{};
}

bool TParaList_F::Chk_Version_Exist(int version, bool& exists)
{
    // The table is opened anew on each call, from the Torvel_B alias under folder_.
    torvel::ParaCfgTable table(torvel::resolveDbAlias(folder_, QStringLiteral("Torvel_B")));
    if (!table.open()) {
        sErrMsg = table.lastError();
        return false;
    }
    auto rows = table.readVersion(version);
    // False only when the table cannot be opened or read; the reason goes into sErrMsg.
    if (!rows) {
        sErrMsg = table.lastError();
        return false;
    }
    // A readable but empty result still succeeds, with exists false. In either case the rows,
    // possibly none, are given to the worker, so this must run before the load command that uses
    // them.
    exists = !rows->empty();
    worker_.SetQuery(std::move(*rows));
    return true;
}

bool TParaList_F::versionMismatch(std::int32_t driveVersion, int captionNo, int lastLine)
{
    // Equal versions return false without a box. Otherwise the box shows both numbers, for example
    // workspace 1012 and drive 1100, and true tells the caller to stop.
    if (driveVersion == nParaVer)
        return false;
    // 12 selects the write title and 11 the write advice. Any other value selects the compare
    // text.
    const QString title = captionNo == 12 ? msg(12, "Write Parameters") : msg(47, "Compare Parameters");
    const QString last = lastLine == 11 ? msg(11, "Convert the Version before Writing !")
                                        : msg(46, "Convert the Version before Comparing !");
    const QString text = msg(8, "Version of Workspace is NOT Equal to the Driver's !") + "\n\n" + msg(9, "Workspace is : ") +
                         QString::number(nParaVer) + "\n\n" + msg(10, "Driver    is : ") + QString::number(driveVersion) +
                         "\n\n" + last;
    prompter().message(this, title, text, Prompter::Icon::Information, 0x400 /* Ok */, 0x400);
    return true;
}

void TParaList_F::markRow(int g, int i, const QString& mark)
{
    // A group that groupModel gives no model for is skipped silently.
    if (ParaGridModel* m = groupModel(g))
        m->setText(i, kColMark, mark);
}

void TParaList_F::tbReadParaClick()
{
    if (!workerIdle(true))
        return;
    try {
        const std::uint32_t id = deviceIdOrThrow();
        std::int32_t version = 0;
        // A drive gives its version directly and sets the source and caption here. A keypad goes
        // through readKeypadChoice, which may return false before the workspace is touched.
        if (id == CParaThread::kDriveId) {
            version = driveVersionOrThrow();
            nParaSource = kSourceDrive;
            setWindowTitle(msg(81, "Torvel-B Parameters List") + " : " + msg(82, "From Drive"));
        } else if (isKeypad(id)) {
            if (!readKeypadChoice(id, version))
                return;
        } else {
            throw ParaThreadError(msg(44, "Unknown Connected Device !"));
        }
        // From here the old workspace is gone. If the version has no config, the editor is
        // unlocked but empty and bLoadFail is set.
        bParaLoaded = false;
        SetEditable(false);
        Delete_All_Para_Tab();
        bool exists = false;
        if (!Chk_Version_Exist(version, exists))
            throw ParaThreadError(sErrMsg.get());
        if (exists) {
            startWorker(4);
            return;
        }
        showBox(joined(msg(21, "Config of this Version is NOT Existed ! Read Abort !"), msg(22, "Press Config to Load ...")));
        SetEditable(true);
        bLoadFail = true;
    } catch (const ParaThreadError& e) {
        // An error after Delete_All_Para_Tab also leaves the workspace empty, but editable.
        bLoadFail = true;
        showBox(e.text());
        SetEditable(true);
    }
}

bool TParaList_F::readKeypadChoice(std::uint32_t id, std::int32_t& version)
{
    // Only the active editor asks: the wizard's read must not pop up the block list. Inside the
    // main window the MDI area says which child is active.
    bool active = bParaListActive;
    // The first QMdiSubWindow among the ancestors decides. With none of them, bParaListActive
    // stands.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) {
            active = sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub;
            break;
        }
    }
    if (!active)
        return false;
    kpdFiles_->Set_Read_Mode();
    kpdFiles_->DeviceId = id;
    // Cancelling the block list puts back the bare caption and reads nothing.
    if (kpdFiles_->exec() != QDialog::Accepted) {
        setWindowTitle(msg(81, "Torvel-B Parameters List"));
        return false;
    }
    // The chosen block is set on the worker before the keypad version is asked for.
    worker_.SetKpdBlock(std::uint16_t(kpdFiles_->GetSelBlock()));
    std::uint16_t driveType = 0;
    if (!worker_.Get_KeyPad_Version(version, driveType))
        throw ParaThreadError(sErrMsg.get());
    // A drive type other than 1 is refused with the not-for-Torvel-B message.
    if (driveType != 1)
        throw ParaThreadError(msg(60, "The Para File is not for Torvel-B !"));
    nParaSource = kSourceKeypad;
    setWindowTitle(msg(81, "Torvel-B Parameters List") + " : " + msg(83, "From Keypad"));
    return true;
}

bool TParaList_F::writeKeypad(std::uint32_t id, const DriveIdentity& checked)
{
    kpdFiles_->Set_Write_Mode();
    kpdFiles_->DeviceId = id;
    if (kpdFiles_->exec() != QDialog::Accepted)
        return false;
    const int block = kpdFiles_->GetSelBlock();
    // The dialog shows the full text, the text without its last two characters, and those two as
    // the editable part. For example, "ABCD12" shows "ABCD" and "12".
    const QString text = Get_KpdFileText(WorkModelInfo);
    kpdName_->Label1->setText(text);
    kpdName_->Label2->setText(text.left(text.size() - 2));
    kpdName_->Edit1->setText(text.right(2));
    if (id == CParaThread::kKeypadNamedId) {
        if (kpdName_->exec() == QDialog::Accepted) {
            // Only the first two Latin-1 characters of the trimmed entry are kept, padded with
            // spaces, so "7" becomes "7 ". If this dialog is cancelled, the name WorkModelInfo
            // already holds is kept and the write still goes ahead.
            const QByteArray name = kpdName_->Edit1->text().trimmed().toLatin1();
            WorkModelInfo.KpName[0] = name.size() > 0 ? name[0] : ' ';
            WorkModelInfo.KpName[1] = name.size() > 1 ? name[1] : ' ';
            WorkModelInfo.KpName[2] = '\0';
        }
    } else {
        // Named after the block in decimal, counted from 1 (block 2 is "03"); two characters.
        const QByteArray name = QByteArray::number((block + 1) % 100).rightJustified(2, '0');
        // The number wraps past 98: block 99 gives 100 % 100 = 0, written "00".
        WorkModelInfo.KpName[0] = name[0];
        WorkModelInfo.KpName[1] = name[1];
        WorkModelInfo.KpName[2] = '\0';
    }
    SetEditable(false);
    // Every record, visible or not, is marked modified and starred before command 12 starts.
    forEachRecord([this](int g, int i, CParaInfo& r) {
        r.Set_Modify(true);
        markRow(g, i, QStringLiteral("*"));
    });
    worker_.SetKpdBlock(std::uint16_t(block));
    // The drive captured at the check is set on the worker before command 12 starts.
    worker_.SetDrive(checked);
    startWorker(12);
    return true;
}

void TParaList_F::tbWriteParaClick()
{
    if (!workerIdle(true))
        return;
    try {
        requireWorkspace();
        // The check and the list it guards are about one drive, the one answering at the check:
        // the write dialog between them is a pause in which the cable may move, so whatever goes
        // out after it asks who answers first, and another drive is refused.
        std::uint32_t id = 0;
        std::int32_t version = 0;
        const DriveIdentity checked = checkedDrive([&] {
            id = deviceIdOrThrow();
            if (id == CParaThread::kDriveId)
                version = driveVersionOrThrow();
        });
        if (isKeypad(id)) {
            // Its result is not used. A cancelled block list simply ends the flow.
            writeKeypad(id, checked);
            return;
        }
        if (id != CParaThread::kDriveId)
            throw ParaThreadError(msg(44, "Unknown Connected Device !"));
        if (versionMismatch(version, 12, 11))
            return;
        // An unset callback acts like a cancel.
        const std::optional<int> mode = choices_.writeMode ? choices_.writeMode(this) : std::nullopt;
        if (!mode)
            return;
        nWriteMode = *mode;
        // Mode 1 reads register 0x0009 and refuses when bit 0x0002 is set. It then marks every
        // visible, writable, write-all record modified, on top of those already modified.
        if (nWriteMode == 1) {
            std::int32_t state = 0;
            // afterBox ties this read to the checked drive, because the mode dialog came in
            // between. It ends with the block.
            std::optional<ExchangesFor> afterBox;
            bindAfterBox(afterBox, checked);
            if (!worker_.Read_Reg(0x0009, state))
                throw ParaThreadError(sErrMsg.get());
            if (state & 0x0002)
                throw ParaThreadError(msg(101, "Servo is ON now! Please set Servo off!"));
            forEachRecord([this](int g, int i, CParaInfo& r) {
                if (r.Is_Visible() && !r.Is_ReadOnly() && r.Is_WriteAll()) {
                    r.Set_Modify(true);
                    markRow(g, i, QStringLiteral("*"));
                }
            });
        }
        SetEditable(false);
        // The checked drive is set on the worker before command 9 starts.
        worker_.SetDrive(checked);
        startWorker(9);
    } catch (const ParaThreadError& e) {
        sErrMsg = e.text();
        showBox(e.text());
    }
}

void TParaList_F::tbCmpaParaClick()
{
    if (!workerIdle(true))
        return;
    try {
        requireWorkspace();
        const std::optional<int> kind = choices_.compareKind ? choices_.compareKind(this) : std::nullopt;
        if (!kind)
            return;
        compareKind_ = *kind;
        // The compare page of an earlier compare is the last tab. It is removed and its view
        // deleted before a new page is added at the end, so repeated compares do not stack pages.
        if (bCmpPageShown) {
            const int last = pageCount() - 1;
            pgctlPara->removeTab(last);
            delete pages_.back().view;
            pages_.pop_back();
            cmpModel_ = nullptr;
        }
        // The page is built before the drive check, so a failed check still leaves the new compare
        // page open.
        BuildGroupPage(pageCount(), 1, false);
        bCmpPageShown = true;
        pgctlPara->setCurrentIndex(pageCount() - 1);
        // The version checked and the values compared are one drive's.
        std::int32_t version = 0;
        const DriveIdentity checked = checkedDrive([&] {
            std::int32_t id = 0;
            if (!worker_.Get_Drv_ID(id, true))
                throw ParaThreadError(
                    joined(msg(48, "Communication Error !"), msg(45, "Only Torv-B Driver can be Compared !")));
            if (std::uint32_t(id) != CParaThread::kDriveId)
                throw ParaThreadError(joined(msg(20, "The Driver Connected is not Torv-B Series !"),
                                             msg(45, "Only Torv-B Driver can be Compared !")));
            version = driveVersionOrThrow();
        });
        if (versionMismatch(version, 47, 46))
            return;
        forEachRecord([this](int g, int i, CParaInfo& r) {
            // Every visible row gets the mark C before the worker starts; hidden rows keep their
            // mark.
            if (r.Is_Visible())
                markRow(g, i, QStringLiteral("C"));
        });
        ShowMainMsgPanel(false);
        ClearMainMsg();
        SetMainMsgLook(kMsgPanelWidth, kCompareTextColour);
        AddMainMsg(msg(50, "Start Parameter Comparing ..."));
        AddMainMsg(msg(51, "Version is : V") + versionText(nParaVer));
        // The line is message number 90 plus the chosen kind, so kind 2 shows message 92. Its
        // fallback text is empty.
        AddMainMsg(msg(90 + compareKind_, ""));
        AddMainMsg(QStringLiteral(" "));
        SetEditable(false);
        // Reset to true at the start of every compare.
        bCmpAllEqual = true;
        worker_.SetDrive(checked);
        startWorker(15);
    } catch (const ParaThreadError& e) {
        sErrMsg = e.text();
        showBox(e.text());
    }
}

void TParaList_F::Free_Old_Para_Copy()
{
    // All kMaxParaGroups slots are cleared, not just the first nOldGroupNo, so no records from an
    // earlier, larger copy remain.
    for (int g = kMaxParaGroups - 1; g >= 0; --g) {
        pOldParaInfo[g].clear();
        nOldGroupCap[g] = 0;
    }
    nOldGroupNo = 0;
}

void TParaList_F::tbCverParaClick()
{
    if (!workerIdle(true))
        return;
    try {
        requireWorkspace();
        const std::optional<int> target = choices_.convertTarget ? choices_.convertTarget(this) : std::nullopt;
        if (!target)
            return;
        // The conversion reports every value it could not carry over on the message page.
        ShowMainMsgPanel(true);
        // Target 0 means the connected drive's version. Any other value is used as the version
        // itself, in the thousandths that versionText shows.
        if (*target == 0) {
            if (deviceIdOrThrow() != CParaThread::kDriveId)
                throw ParaThreadError(msg(20, "The Driver Connected is not Torv-B Series !"));
            nNewParaVer = driveVersionOrThrow();
        } else {
            nNewParaVer = *target;
        }
        // The workspace version is kept as the old one. A target equal to it stops here before
        // anything changes.
        nOldParaVer = nParaVer;
        if (nNewParaVer == nOldParaVer)
            throw ParaThreadError(joined(msg(41, "Version is the same !"), msg(42, "No Need to Convert !")));
        bool exists = false;
        if (!Chk_Version_Exist(nNewParaVer, exists))
            throw ParaThreadError(sErrMsg.get());
        if (!exists)
            throw ParaThreadError(joined(msg(36, "Config of Target Version is NOT Existed ! "), msg(22, "Press Config to Load ...")));
        // The copy is taken before the workspace is cleared. Each visible group keeps its first
        // nGroupCap[g] records, fewer if fewer are stored, and none for a negative capacity.
        // Groups beyond nVisibleGroupNo are not copied.
        Free_Old_Para_Copy();
        nOldGroupNo = nVisibleGroupNo;
        for (int g = 0; g < nOldGroupNo; ++g) {
            nOldGroupCap[g] = nGroupCap[g];
            pOldParaInfo[g].assign(pParaInfo[g].begin(), pParaInfo[g].begin() + std::min<std::size_t>(pParaInfo[g].size(), std::size_t(std::max(0, nGroupCap[g]))));
        }
        bParaLoaded = false;
        SetEditable(false);
        Delete_All_Para_Tab();
        ClearMainMsg();
        SetMainMsgLook(kMsgPanelWidth, kConversionTextColour);
        AddMainMsg(msg(40, "Start Version Conversion ..."));
        AddMainMsg("V" + versionText(nOldParaVer) + " ---->>> V" + versionText(nNewParaVer));
        AddMainMsg(QStringLiteral(" "));
        // Command 4 is the same load the open and read flows use, started here with nParaSource
        // set to kSourceConversion.
        nParaSource = kSourceConversion;
        startWorker(4);
    } catch (const ParaThreadError& e) {
        // Unlike the write and compare flows, this catch leaves sErrMsg unchanged.
        showBox(e.text());
    }
}

void TParaList_F::tbConfigClick()
{
    if (!workerIdle(true))
        return;
    const std::optional<int> source = choices_.configSource ? choices_.configSource(this) : std::nullopt;
    if (!source)
        return;
    bParaFromMenu = true;
    QString file;
    std::int32_t version = 0;
    // Source 1 is a .par file. Any other value reads the version from the drive.
    if (*source == 1) {
        file = prompter().openFileName(this, msg(317, "Select a Parameter file to Load Config "), folder_,
                                       msg(320, "Parameter File [ *.par ]") + " (*.PAR *.par);;" + msg(324, "All [*.*]") +
                                           " (*)");
        if (file.isEmpty())
            return;
        if (QFileInfo(file).suffix().toLower() != QLatin1String("par")) {
            showBox(msg(99, "The Parameter Configuration only exists in (*.par) files!"));
            return;
        }
        CFileObj header(file);
        if (!header.bInitOk) {
            showBox(sErrMsg.get());
            return;
        }
        // As with .par opening, only the low 16 bits of DrvVer count, taken as signed.
        version = std::int16_t(header.DrvVer);
    } else {
        // The scope check applies only to the drive source.
        if (ScopeRunning) {
            showBox(GetGlobalMsg(1, QStringLiteral("Scope is Running!")));
            return;
        }
        if (!worker_.Get_Drv_Version(version)) {
            showBox(sErrMsg.get());
            return;
        }
    }
    bool exists = false;
    if (!Chk_Version_Exist(version, exists)) {
        showBox(sErrMsg.get());
        return;
    }
    // A version the table already holds is reloaded only if the user agrees.
    if (exists && !prompter().askYesNo(this, msg(0, "Config of this Version already Existed ! Reload Config ?"), msg(1, "Load Config")))
        return;
    bParaLoaded = false;
    Delete_All_Para_Tab();
    SetEditable(false);
    // Unlike a sample, a configuration loaded from the menu does not keep the version's stored
    // rows.
    keepStoredConfig_ = false;
    if (*source == 1)
        worker_.SetFileName(file);
    // A file goes to command 5 along with its path, and the drive goes to command 1. Command 5
    // also loads a sample.
    startWorker(*source == 1 ? 5 : 1);
}

void TParaList_F::Load_Sample_Config(const QString& fileName)
{
    if (!QFileInfo::exists(fileName)) {
        // Reported through the status line, not a box.
        setStatus(3, 310, "Sameple Configure File Not Exist!");
        return;
    }
    if (!workerIdle(false))
        return;
    // The editor always shows the sample's layout, but the delivered rows of a version stay as
    // they are: the sample only fills a version the table does not know yet.
    CFileObj header(fileName);
    bool exists = false;
    // Evaluated left to right: a bad header, an unreadable table or a version with no rows leaves
    // keepStoredConfig_ false. Only when the header is valid does Chk_Version_Exist run, and then
    // it also gives the worker that version's stored rows.
    keepStoredConfig_ = header.bInitOk && Chk_Version_Exist(std::int16_t(header.DrvVer), exists) && exists;
    worker_.SetFileName(fileName);
    startWorker(5);
}
