#include <QAction>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <exception>

#include "channel_catalogue.h"
#include "file_obj.h"
#include "ini_settings.h"
#include "link_globals.h"
#include "prompter.h"
#include "queue_short.h"
#include "save_name.h"
#include "atomic_save.h"
#include "scope_export.h"
#include "scope_file.h"
#include "scope_plot.h"
#include "scope_printout.h"
#include "xlsx_writer.h"
#include "scope_form.h"
#include "scope_globals.h"
#include "text_services.h"

namespace {

QString scopeText(int number, const char* def)
{
    return GetFormMsg(QStringLiteral("Scope_F"), number, QString::fromLatin1(def));
}

// The file dialogs' entries, named in the language shown.
QString scpOpenFilter() { return scopeText(315, "Scope File [ *.scp ]") + QStringLiteral(" (*.scp)"); }
// The workbook is written as .xlsx: its entry lists those files as well as the old .xls ones.
QString excelFilter() { return scopeText(316, "Excel File [*.xls]") + QStringLiteral(" (*.xls *.xlsx)"); }
QString scpSaveFilter()
{
    return scpOpenFilter() + QStringLiteral(";;") + excelFilter() + QStringLiteral(";;") + scopeText(317, "ALL [*.*]") +
           QStringLiteral("  (*)");
}
const QString kBoxTitle = QStringLiteral("Torv-B S/W");

QString extensionOf(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).trimmed().toLower();
}

std::vector<std::int16_t> oldestFirst(CQueue_Short& q)
{
    std::vector<std::int16_t> out(std::size_t(q.Count()));
    q.SeekOldest();
    for (std::int16_t& s : out)
        s = q.GetNext();
    return out;
}

} // namespace

void TScope_F::tbOpenClick()
{
    if (ScopeRunning == 1)
        return;
    const QString path =
        prompter().openFileName(this, msg(101, "Open a SCP file"), QFileInfo(sScpFileName).path(), scpOpenFilter());
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        prompter().warn(this, msg(32, "File not Existed !") + QLatin1Char('\n') + path);
        return;
    }
    if (extensionOf(path) != QStringLiteral(".scp")) {
        prompter().warn(this, msg(33, "Don't support this file format!"));
        return;
    }
    if (!LoadScopeFile(path))
        prompter().warn(this, msg(87, "Open file failed!"));
}

bool TScope_F::LoadScopeFile(const QString& path)
{
    if (ScopeRunning == 1 || state() != RunState::Idle) {
        // The main window's File Open reaches here during a run: the user is told why nothing opens.
        sErrMsg = GetGlobalMsg(1, QStringLiteral("Scope is Running!"));
        prompter().warn(this, sErrMsg.get());
        return false;
    }
    // The main window loads before the window was first activated: the lists are filled now, so the
    // activation does not refill them over the file's selection.
    if (nLangFilled != nLangSW) {
        fillStandardLists();
        nLangFilled = nLangSW;
    }
    for (int ch = 0; ch < 2; ++ch) {
        lbDIO[std::size_t(ch)]->hide();
        for (int b = 0; b < 6; ++b) {
            stT[std::size_t(ch)][std::size_t(b)]->hide();
            stBit[std::size_t(ch)][std::size_t(b)]->hide();
        }
        channelList(ch)->setCurrentIndex(-1);
    }
    try {
        if (!ApplyScopeFile(path)) {
            prompter().error(this, sErrMsg.get());
            return false;
        }
        showView(ShowAllView(DSP_CH1.Count()), true);
        resetReadouts();
        sScpFileName = path;
        captionShowsFile_ = true;
        setWindowTitle(sScpCaption + QStringLiteral(" : ") + path);
        gViewHistory.Reset();
        return true;
    } catch (const std::exception&) {
        captionShowsFile_ = false;
        setWindowTitle(sScpCaption);
        return false;
    }
}

bool TScope_F::ApplyScopeFile(const QString& path)
{
    const CFileObj file(path);
    if (!file.bInitOk) {
        sErrMsg = msg(2, "Load Scope Data File Error !") + QStringLiteral("\n\n") + sErrMsg.get();
        return false;
    }
    const QString refused = msg(30, "This file is NOT Torvel-B Scope File! Open Failed!");
    if (!ScpCodeAccepted(file)) {
        sErrMsg = refused;
        return false;
    }
    nFileCode = file.fCode;
    // Everything is checked before the buffers change: a refused file leaves the last recording.
    if (file.ScopeType != kScpScopeType || !ScpChannelsUsable(file)) {
        sErrMsg = refused;
        return false;
    }
    edTitle->setText(file.pTitle);
    runNote_.clear();  // the file's note is the file's, in whatever language it was written
    for (int ch = 0; ch < 2; ++ch)
        takeFileChannel(ch, file.pChItem[std::size_t(ch)], file.ppData[std::size_t(ch)], file.fCode == kScpFileCode);
    return true;
}

void TScope_F::takeFileChannel(int ch, const SSCP_CHITEM& item, const std::vector<std::int16_t>& samples, bool current)
{
    CQueue_Short& q = ch == 0 ? DSP_CH1 : DSP_CH2;
    q.Clear();
    q.PutN(samples.data(), std::int32_t(samples.size()));
    ScopeChannel& c = ScopeCh[std::size_t(ch)];
    c.dChScale = item.Scaler;
    c.sChFormat = item.Format;
    c.sChName = item.ItemName;
    c.nChID = item.idx;
    c.nChSel = -1;
    c.bAssignAddr = false;
    // A file keeps no address: an assigned-address channel read from one shows the address typed last.
    c.nChAddrData = c.nAssignAddr;
    if (!current) {
        c.bChExtData = false;
        return;
    }
    const bool ext = item.ChFlag & 1u;
    c.bChExtSel = c.bChExtShown = c.bChExtData = ext;
    fillChannelList(ch, ext);
    c.bChExtFilled = ext;
    c.nChSel = FindMonItem(ext, item.idx);
    channelList(ch)->setCurrentIndex(c.nChSel);
}

void TScope_F::tbSaveClick()
{
    if (ScopeRunning == 1)
        return;
    if (!channelsChosen()) {
        prompter().warn(this, msg(64, "Channel 1/Channel 2 must select one item!"));
        return;
    }
    QString chosenFilter;
    QString path = prompter().saveFileNameAndFilter(this, msg(102, "Save as a SCP file"), QFileInfo(sScpFileName).path(),
                                                    scpSaveFilter(), &chosenFilter);
    if (path.isEmpty())
        return;
    // A name typed without an extension takes the chosen type's (a scope file when none is known).
    path = withChosenSuffix(path, chosenFilter, QStringLiteral("scp"));
    // The workbook is written as .xlsx: the question and the answer name that file.
    if (extensionOf(path) == QStringLiteral(".xls"))
        path += QLatin1Char('x');
    if (QFileInfo::exists(path) &&
        !prompter().askYesNo(this, msg(0, "File already Existed ! Overwrite ?") + QLatin1Char('\n') + path, kBoxTitle))
        return;
    captionShowsFile_ = false;
    setWindowTitle(sScpCaption);
    sScpFileName = path;
    const QString ext = extensionOf(path);
    bool saved = false;
    if (ext == QStringLiteral(".scp")) {
        saved = SaveScpFile(path);
    } else if (ext == QStringLiteral(".xls") || ext == QStringLiteral(".xlsx")) {
        saved = SaveScpExcel(path);
    } else {
        prompter().warn(this, msg(84, "Don't support this file format!"));
        return;
    }
    if (saved)
        prompter().inform(this, msg(7, "Scope Data File Save OK !") + QLatin1Char('\n') + path);
    else
        prompter().error(this, sErrMsg.get());
}

bool TScope_F::takeDescriptorsFromLists()
{
    // Each list entry names its catalogue entry: the row number alone is no channel, as the
    // entry kept at the end of a refilled list shows a channel of the other list.
    for (int ch = 0; ch < 2; ++ch) {
        const std::optional<ChannelEntry> entry = listEntryAt(ch, channelList(ch)->currentIndex());
        if (!entry)
            return false;
        ScopeChannel& c = ScopeCh[std::size_t(ch)];
        c.bChExtSel = entry->ext;
        c.nChSel = entry->row;
        const CMonItem& item = (entry->ext ? ExtMonItem : StdMonItem)[std::size_t(entry->row)];
        c.sChName = item.Get_Name();
        c.nChID = item.Get_ID();
        c.dChScale = item.Get_Scaler();
        c.sChFormat = item.Get_Format();
        c.bChExtData = entry->ext;
        c.nChAddrData = c.nAssignAddr;
    }
    return true;
}

bool TScope_F::SaveScpFile(const QString& path)
{
    const QString failed = msg(1, "Save Scope Data File II Error  !") + QStringLiteral("\n\n");
    if (nFileCode == kScpOldFileCode && !takeDescriptorsFromLists()) {
        sErrMsg = failed + msg(64, "Channel 1/Channel 2 must select one item!");
        return false;
    }
    nFileCode = kScpFileCode;
    QString error;
    if (!WriteScpFile(path, recording(), &error)) {
        sErrMsg = failed + error;
        return false;
    }
    return true;
}

ScpRecording TScope_F::recording() const
{
    ScpRecording r;
    r.title = edTitle->text();
    r.scpSec = std::uint16_t(ScopeBlocks());
    for (int ch = 0; ch < 2; ++ch) {
        const ScopeChannel& c = ScopeCh[std::size_t(ch)];
        ScpChannelRecord& out = r.ch[std::size_t(ch)];
        out.idx = std::int16_t(c.nChID);
        out.ext = c.bChExtData;
        out.scale = c.dChScale;
        out.format = c.sChFormat;
        out.name = c.sChName;
        out.samples = oldestFirst(ch == 0 ? DSP_CH1 : DSP_CH2);
    }
    return r;
}

bool TScope_F::SaveScpExcel(const QString& path)
{
    // The workbook is an .xlsx file: a name chosen as ".xls" gets the suffix its content needs.
    const QString target = extensionOf(path) == QStringLiteral(".xls") ? path + QLatin1Char('x') : path;
    QString error;
    if (!WriteScopeWorkbook(target, recording(), &error)) {
        sErrMsg = msg(307, "Save Scope Data as Excel File Failed!") + QStringLiteral("\n\n") + error;
        return false;
    }
    return true;
}

void TScope_F::actSaveDataTxtExecute()
{
    if (ScopeRunning == 1)
        return;
    // The dialog offers the last name without its extension.
    const int dot = sTxtFileName.indexOf(QLatin1Char('.'));
    const QString offered = dot < 0 ? QString() : sTxtFileName.left(dot);
    // The dialog is titled by the menu entry that opened it, in the language of its caption.
    QString title = mpDataTxt->text();
    title.remove(QLatin1Char('&'));
    while (title.endsWith(QLatin1Char('.')) || title.endsWith(QLatin1Char(' ')))
        title.chop(1);
    QString path = prompter().saveFileName(this, title, offered, QStringLiteral("*.txt (*.txt);;") + msg(319, "ALL") +
                                                                     QStringLiteral(" (*)"));
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QStringLiteral(".txt");
    sTxtFileName = path;
    if (QFileInfo::exists(path) && !prompter().askYesNo(this, msg(0, "File already Existed ! Overwrite ?"), kBoxTitle))
        return;
    QString error;
    if (!office::saveFileAtomically(path, ScopeTextExport(recording()), &error))
        prompter().error(this, msg(308, "Can't Open for writing file !") + QStringLiteral("\n\n") + error);
}

void TScope_F::actSaveBMPExecute()
{
    // The title of the box is a text of its own: message 1 of the window names a failed save.
    const QString title = msg(309, "Write BMP file");
    QString path =
        prompter().saveFileName(this, title, QString(), msg(318, "Bit Map File [ *.bmp ]") + QStringLiteral(" (*.bmp)"));
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QStringLiteral(".bmp");
    if (QFileInfo::exists(path) && !prompter().askYesNo(this, msg(0, "File Existed,Overwrite it ?"), title))
        return;
    QString error;
    if (!WritePlotBitmap(path, imgScope->canvas(), &error))
        prompter().error(this, error);
}

void TScope_F::tbPrinterClick()
{
    if (ScopeRunning == 1 || DSP_CH1.Count() == 0)
        return;
    // A fixed resolution keeps the page's pixel geometry the same on every printer; at 720 pixels
    // an inch the plot, six times the screen picture, leaves room on A4 or Letter for the value
    // texts left of it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(720);
    const bool chosen = choosePrinter ? choosePrinter(printer) : [&] {
        QPrintDialog dialog(&printer, this);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
        return prompter().showModal(dialog) == QDialog::Accepted;
    }();
    if (!chosen)
        return;
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setFullPage(true);
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    const ScopePrintGeometry g = ScopePrintLayout(page.width(), page.height(), imgScope->canvas().size(), gView, count());
    QPainter p;
    if (!p.begin(&printer)) {
        prompter().error(this, msg(62, "Printer Error!"));
        return;
    }
    PaintScopePage(p, g);
    const bool ended = p.end();
    gView = g.view;
    calculateScales();
    if (!ended)
        prompter().error(this, msg(62, "Printer Error!"));
}
