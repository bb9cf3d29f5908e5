// The wizard's results: the check list, the write to the drive and the save as a parameter file.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QFileInfo>
#include <QGroupBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include "diag_log.h"
#include "form_activation.h"
#include "link_globals.h"
#include "par_file_writer.h"
#include "para_wizard_form.h"
#include "para_workspace.h"
#include "prompter.h"
#include "save_name.h"
#include "text_services.h"
#include "torvel_comm.h"
#include "worker_thread.h"
#include "wizard_drive_worker.h"
#include "wizard_drive_write.h"
#include "wizard_work_area.h"

namespace {

const char* const kGridHeader[] = {"Parameter", "Original Vals", "Setting Vals", "Write Result", "Reason"};

QString signedWord(std::int32_t v) { return QString::number(std::int16_t(std::uint16_t(v))); }

} // namespace

QString TParaWizard_F::reasonText(int status, const QString& def) const
{
    if (status == kStatusNotOffered)
        return msg(100 + status, QStringLiteral("Function not offered by this mode!"));
    return msg(100 + status, def);
}

void TParaWizard_F::fillStatusGrid(bool builtInHeader, const std::function<QString(const ParVals&)>& result)
{
    sgWrittenStatus->setRowCount(2);
    for (int c = 0; c < 5; ++c) {
        const QString head = QString::fromLatin1(kGridHeader[c]);
        sgWrittenStatus->setItem(0, c, new QTableWidgetItem(builtInHeader ? head : msg(71 + c, head)));
    }
    int row = 0;
    for (const auto& e : WizardParas) {
        if (e.Status < kStatusOk)
            continue;
        ++row;
        if (sgWrittenStatus->rowCount() < row + 1)
            sgWrittenStatus->setRowCount(row + 1);
        const QString cells[] = {e.Code, QString::number(e.orgVal), signedWord(e.Val), result(e),
                                 reasonText(e.Status, QStringLiteral(" "))};
        for (int c = 0; c < 5; ++c)
            sgWrittenStatus->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
}

void TParaWizard_F::actCheckALLExecute()
{
    if (!bLoadDone)
        return;
    for (int k = 1; k <= 4; ++k)
        Memo[std::size_t(k)]->clear();
    setTabShown(tsWritState, true);
    RunModeChecks();
    int inRun = 0, accepted = 0, failed = 0;
    for (const auto& e : WizardParas) {
        if (e.Status < kStatusOk)
            continue;
        Memo[1]->appendPlainText(QString::number(++inRun) + e.Code + " code=" + QString::number(e.Status));
        if (e.Status == kStatusOk) {
            Memo[2]->appendPlainText(e.Code + " value=" + signedWord(e.Val));
            ++accepted;
        } else {
            Memo[3]->appendPlainText(e.Code + " code=" + QString::number(e.Status));
            ++failed;
        }
    }
    const int counts[] = {inRun, accepted, failed};
    for (int k = 1; k <= 3; ++k) {
        Memo[std::size_t(k)]->appendPlainText(QStringLiteral("=========="));
        Memo[std::size_t(k)]->appendPlainText(QString::fromUtf8("共") + QString::number(counts[k - 1]));
    }
    fillStatusGrid(true, [](const ParVals& e) {
        return e.Status == kStatusOk ? QStringLiteral("OK!") : "Error! (" + QString::number(e.Status) + ")";
    });
    pcCtlMode->setCurrentWidget(tsWritState);
}

void TParaWizard_F::bbWriteClick()
{
    if (step_ != DriveStep::None)
        return;  // the last click's check or list is still under way
    // Only the values of a load that finished and is shown may go to the drive.
    if (!valuesShown()) {
        box(GetGlobalMsg(43, QStringLiteral("No Parameters Opened !")));
        return;
    }
    // The check, the question and the writes are about one drive: the one answering at the check,
    // asked again who it is after the question, and after any break in the list. They are one wait
    // of the user's, though the port is let go around the question; the exchanges run on the
    // worker, so that a silent drive never holds up the event loop.
    station_ = std::uint8_t(nSta.load());
    beginDriveWork();
    step_ = DriveStep::Checking;
    driveWorker_->startCheck(station_);
}

void TParaWizard_F::driveChecked(const WizardDriveCheckResult& drive)
{
    // The question is the user's own pause: the pointer is the usual one while it is up.
    waitTicks_->stop();
    if (drive.state != WizardDriveCheck::Ready) {
        endDriveWork();
        if (drive.state == WizardDriveCheck::WrongDevice)
            box(msg(77, QStringLiteral("Unknown Connected Device !")));
        else if (drive.state == WizardDriveCheck::ServoOn)
            box(msg(311, QStringLiteral("Servo is ON now! Please set Servo off!")));
        else
            box(drive.error);
        return;
    }
    const int answer = prompter().message(nullptr, QCoreApplication::applicationName(),
                                          msg(117, QStringLiteral("Wirte To Servo?")), Prompter::Icon::Question,
                                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    // A close asked while the question was up writes nothing, as one asked during the check.
    const FormActivation* steps = FormActivation::of(this);
    if (answer != QMessageBox::Yes || closeAsked_ || (steps && steps->closeWaiting())) {
        endDriveWork();
        closeIfAsked();
        return;
    }
    for (int k = 1; k <= 4; ++k)
        Memo[std::size_t(k)]->clear();
    setTabShown(tsWritState, cbShowWrittenVals->isChecked());
    RunModeChecks();
    const QString errors = ErrorListText(WizardParas, msg(118, QStringLiteral("Parameter Input Error!")),
                                         [this](int s) { return reasonText(s, QStringLiteral("Error!")); });
    const QString notWritten = msg(109, QStringLiteral("Not Be Written!"));
    fillStatusGrid(false, [&](const ParVals&) { return notWritten; });
    if (AnyCheckFailed(WizardParas)) {
        endDriveWork();
        box(errors);
        return;
    }
    WriteToServo();
}

void TParaWizard_F::WriteToServo()
{
    waitTicks_->start();
    step_ = DriveStep::Writing;
    modeAtWrite_ = CtlModeCode;
    driveWorker_->startWrite(station_, WizardParas);
}

void TParaWizard_F::showRowResult(int row, int result)
{
    const auto r = WizardRowResult(result);
    const QString text = r == WizardRowResult::Taken        ? msg(110, QStringLiteral("Writting Success!"))
                         : r == WizardRowResult::Unanswered ? msg(140, QStringLiteral("No Answer!"))
                                                            : msg(111, QStringLiteral("Writting Error!"));
    sgWrittenStatus->setItem(row, 3, new QTableWidgetItem(text));
}

bool TParaWizard_F::WriteToServoDone(const WizardWriteResult& r)
{
    for (const QString& line : r.trace)
        Memo[4]->appendPlainText(line);
    const QString ok = msg(110, QStringLiteral("Writting Success!"));
    const QString fail = msg(111, QStringLiteral("Writting Fail!"));
    if (!r.started) {
        box(fail + "\n" + r.error);
        return false;
    }
    nDriveP101 = r.driveP101;
    if (r.failures > 0) {
        // One box says which parameters the drive holds now and which it may not.
        QString text = fail + QStringLiteral("\n\n") + WriteListReport(r.list);
        if (!r.firstFailure.isEmpty())
            text += QStringLiteral("\n\n") + r.firstFailure;
        box(text);
        return false;
    }
    box(ok);
    if (modeAtWrite_ != nDriveP101 % 100)
        box(msg(116, QStringLiteral("Must Reboot to Enable Setting!")));
    return true;
}

void TParaWizard_F::driveReport(const torvel::WorkerEvent& e)
{
    if (!driveWorker_)
        return;
    switch (e.wParam) {
    case WizardDriveWorker::kChecked: {
        const WizardDriveCheckResult drive = driveWorker_->takeCheck();
        if (closeIfAsked())
            return;
        driveChecked(drive);
        return;
    }
    case WizardDriveWorker::kRow:
        showRowResult(WizardDriveWorker::RowOf(e.lParam), int(WizardDriveWorker::ResultOf(e.lParam)));
        return;
    case WizardDriveWorker::kWritten: {
        const WizardWriteResult r = driveWorker_->takeWrite();
        endDriveWork();
        // The user closed the window while the list went out: it was cut there, and nobody is
        // left to read about it but in the log.
        if (closeAsked_)
            logListLeft(r);
        if (closeIfAsked())
            return;
        WriteToServoDone(r);
        return;
    }
    default: return;
    }
}

void TParaWizard_F::beginDriveWork()
{
    if (!driveWorker_) {
        driveWorker_ = std::make_unique<WizardDriveWorker>(DriveComm);
        driveWorker_->setTarget(this);
    }
    wait_.emplace();
    waitTicks_->start();
    // As while the GUI thread itself waited: nothing of the window's own changes under the list.
    gbBtArea->setEnabled(false);
    cbCtlMode->setEnabled(false);
}

void TParaWizard_F::endDriveWork()
{
    step_ = DriveStep::None;
    waitTicks_->stop();
    wait_.reset();
    gbBtArea->setEnabled(true);
    cbCtlMode->setEnabled(true);
}

bool TParaWizard_F::closeIfAsked()
{
    if (!closeAsked_)
        return false;
    endDriveWork();
    closeAsked_ = false;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        sub->close();
    else
        close();
    return true;
}

void TParaWizard_F::stopDriveList()
{
    if (driveWorker_)
        driveWorker_->requestStop();
}

void TParaWizard_F::endDriveWorkWithoutWindow()
{
    // Its reports still on their way find no worker and are passed over. The controls are left as
    // they are: nothing may reach the display any more.
    joinDriveWorker();
    step_ = DriveStep::None;
}

void TParaWizard_F::joinDriveWorker()
{
    if (!driveWorker_)
        return;
    driveWorker_->requestStop();
    driveWorker_->shutdownForDestruction();
    // A list whose report never reached the window.
    if (step_ == DriveStep::Writing)
        logListLeft(driveWorker_->takeWrite());
    driveWorker_.reset();
}

void TParaWizard_F::logListLeft(const WizardWriteResult& r)
{
    if (!r.started || r.failures == 0)
        return;
    QString text = msg(111, QStringLiteral("Writting Fail!")) + QStringLiteral("\n") + WriteListReport(r.list);
    if (!r.firstFailure.isEmpty())
        text += QStringLiteral("\n") + r.firstFailure;
    Add2Inf(text);
}

void TParaWizard_F::bbSaveCFGClick()
{
    if (!valuesShown()) {
        box(GetGlobalMsg(43, QStringLiteral("No Parameters Opened !")));
        return;
    }
    RunModeChecks();
    if (AnyCheckFailed(WizardParas)) {
        const QString errors = ErrorListText(WizardParas, msg(118, QStringLiteral("Parameter Input Error!")),
                                             [this](int s) { return reasonText(s, QStringLiteral("Error!")); });
        const int answer = prompter().message(this, QString(), errors + "\n" + msg(119, QStringLiteral("Save?")),
                                              Prompter::Icon::Question, QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
    }
    QString name = prompter().saveFileName(this, QString(), folder_,
                                           msg(400, QStringLiteral("Parameter File")) + " (*.par);;" +
                                               msg(401, QStringLiteral("ALL")) + " (*.*)");
    if (name.isEmpty())
        return;
    name = withDefaultSuffix(name, QStringLiteral("par"));
    if (QFileInfo::exists(name)) {
        const int answer = prompter().message(nullptr, GetGlobalMsg(6, QStringLiteral("Write Parameter file")),
                                              GetGlobalMsg(5, QStringLiteral("File Existed, Overwrite it ?")),
                                              Prompter::Icon::Question, QMessageBox::Yes | QMessageBox::No,
                                              QMessageBox::Yes);
        if (answer != QMessageBox::Yes)
            return;
    }
    StoreToWorkArea();
    if (!Save_Parameter_File_2319(name))
        box(sErrMsg.get());
    showSource(name);
    raise();
}

void TParaWizard_F::StoreToWorkArea()
{
    const WizardStoreTrace t = ::StoreToWorkArea(WizardParas);
    const QStringList* lists[] = {&t.inRun, &t.accepted, &t.stored};
    for (int k = 1; k <= 3; ++k) {
        Memo[std::size_t(k)]->clear();
        for (const QString& line : *lists[k - 1])
            Memo[std::size_t(k)]->appendPlainText(line);
    }
}
