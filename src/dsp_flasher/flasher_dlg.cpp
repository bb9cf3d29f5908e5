/*
 * Builds the flasher window and runs its FLASH or VERIFY action. OnBrowse checks an image and
 * enables the buttons; startRun loads the boot-loader constants and starts a FlashWorker on a
 * std::thread. The worker's reports reach the widgets through queued calls on this window's
 * thread. When the run ends, OnFlashResult joins the thread, stores the checksum and shows the
 * outcome message from kOutcomes. While busy_ is positive, new runs and closing are refused, so
 * the worker's references to constants_ and the reporter stay valid.
 */
#include "flasher_dlg.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdio>

#include "about_dlg.h"
#include "regular_file.h"
#include "ini_settings.h"
#include "port_map.h"
#include "prompter.h"
#include "window_title_fit.h"

namespace torvel::dsp {
namespace {

const QString kProgramName = "Zephin";

// warning selects the warning icon, and withCode fills %1 with the result code.
struct OutcomeText {
    const char* text;
    bool warning;
    bool withCode;
};

// The position is the outcome number from outcomeOf, so order matters: index 11 is the initiation
// error that shows its code.
const OutcomeText kOutcomes[] = {
    {"COM Port Open Error \nPlease close program using COM port", true, false},
    {"DSP not found \nPlease check the flash cable and COM port\nPower drive OFF & ON, and then flash again", true, false},
    {"File not found", true, false},
    {"DSP Flash Error(%1)\nFlash is NOT complete!\nYou can not operate this drive before complete flash", true, true},
    {"Uncorrect Flash File", true, false},
    {"Flash is complete !", false, false},
    {"Can not finish verification", true, false},
    {"DSP Flash is failure!! \nPlease Power Off & On and Flash DSP Again", true, false},
    {"DSP Flash ROM is the Same with Flash File", false, false},
    {"DSP Flash ROM is Different from the Flash File ", true, false},
    {"Servo drive is not recognized", false, false},
    {"DSP Initiation Error(%1)\nPlease power drive OFF & ON\nDo flash again", true, true},
};

// Upper-case hex with no prefix or padding: 0xab12 shows as AB12.
QString hex(std::uint32_t v) { return QString::number(v, 16).toUpper(); }

} // namespace

// Moves every report of the run to the dialog's thread. The dialog outlives the run: it refuses to
// close while one is on and joins the thread before it goes.
class CFlasherDlg::Reporter final : public FlashReporter {
public:
    explicit Reporter(CFlasherDlg* dlg) : dlg_(dlg) {}

    // Each lambda captures the dialog pointer and the value, so nothing on the worker's stack is
    // used once the call returns.
    void flashRange(int max) override { post([d = dlg_, max] { d->flashBar_->setRange(0, max); }); }
    void flashPosition(int pos) override { post([d = dlg_, pos] { d->flashBar_->setValue(pos); }); }
    void verifyRange(int max) override { post([d = dlg_, max] { d->verifyBar_->setRange(0, max); }); }
    void verifyPosition(int pos) override { post([d = dlg_, pos] { d->verifyBar_->setValue(pos); }); }
    void showChecksum(std::uint32_t c) override
    {
        post([d = dlg_, c] {
            d->storedChecksum_ = c;
            d->checksum_->setText(hex(c));
        });
    }
    // BlockingQueuedConnection must not be used from the dialog's own thread; here it is called
    // from the worker's run.
    void imageChanged(std::uint32_t c) override
    {
        // The run waits until the user has read the message, as it did before.
        QMetaObject::invokeMethod(
            dlg_,
            [c] { prompter().warn(nullptr, QString("The flash file has been changed\nNew checksum is %1").arg(hex(c))); },
            Qt::BlockingQueuedConnection);
    }

private:
    template <class F>
    void post(F f)
    {
        // Queued calls run later on the dialog's thread in the order posted, so a bar's range
        // arrives before the positions reported after it.
        QMetaObject::invokeMethod(dlg_, std::move(f), Qt::QueuedConnection);
    }
    CFlasherDlg* dlg_;
};

CFlasherDlg::CFlasherDlg(QWidget* parent)
    : QDialog(parent), reporter_(std::make_unique<Reporter>(this))
{
    // The constants file is looked for beside the executable unless setConstantsPath replaces it
    // before a run.
    constantsPath_ = QCoreApplication::applicationDirPath() + "/" + kConstantsFileName;
    // An empty log path, when neither state-folder variable is usable, makes every run go without
    // a log.
    logPath_ = QString::fromStdString(zephinLogPath());
    icon_ = style()->standardIcon(QStyle::SP_DriveHDIcon);
    setWindowIcon(icon_);
    buildControls();
    setWindowTitle(kFlasherCaption);
    // The long caption names the edition: the window manager shows it whole, not elided.
    Fit_Window_Title(this);

    // The original offered "About" in the system menu, which belongs to the window manager here.
    auto* about = new QAction("&About Zephin...", this);
    about->setObjectName("actAbout");
    connect(about, &QAction::triggered, this, &CFlasherDlg::OnAbout);
    addAction(about);
    // ActionsContextMenu turns the dialog's actions into its right-click menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);

    // Started from the program folder, the ports carry the main program's names.
    LoadComDevices(ProgramFolder());
}

CFlasherDlg::~CFlasherDlg()
{
    // A run still going keeps the destructor waiting until the worker thread finishes, since the
    // thread uses this object's members.
    if (worker_.joinable())
        worker_.join();
}

void CFlasherDlg::buildControls()
{
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    flash_ = button("btnFlash", "FLASH");
    exit_ = button("btnExit", "EXIT");
    verify_ = button("btnVerify", "VERIFY");
    browse_ = button("btnBrowse", "Browse");
    verify_->hide();
    flash_->setEnabled(false);
    verify_->setEnabled(false);

    port_ = new QComboBox(this);
    port_->setObjectName("cbxPort");
    port_->setEditable(true);  // a device path can be typed as well
    for (int i = 1; i <= 8; ++i)
        port_->addItem(QString("COM%1").arg(i));
    // portIndex_ starts at 0 (COM1) and is updated by each run.
    port_->setCurrentIndex(portIndex_);

    path_ = new QLineEdit(this);
    path_->setObjectName("edPath");
    path_->setReadOnly(true);
    checksum_ = new QLineEdit(this);
    checksum_->setObjectName("edChecksum");
    checksum_->setReadOnly(true);

    auto bar = [this](const char* name) {
        auto* b = new QProgressBar(this);
        b->setObjectName(name);
        // Range 0..2 with value 0 shows an empty bar until a run sets the real range.
        b->setRange(0, 2);
        b->setValue(0);
        return b;
    };
    flashBar_ = bar("pbFlash");
    verifyBar_ = bar("pbVerify");

    iconLabel_ = new QLabel(this);
    iconLabel_->setObjectName("lbIcon");
    iconLabel_->setPixmap(icon_.pixmap(32, 32));
    iconLabel_->installEventFilter(this);

    auto* group = new QGroupBox("Flash File", this);
    group->setObjectName("grpFlashFile");
    auto* file = new QGridLayout(group);
    file->addWidget(path_, 0, 0);
    file->addWidget(browse_, 0, 1);
    file->addWidget(new QLabel("Checksum", group), 1, 0, Qt::AlignRight);
    file->addWidget(checksum_, 1, 1);

    auto* bars = new QGridLayout;
    bars->addWidget(new QLabel("FLASH", this), 0, 0);
    bars->addWidget(flashBar_, 0, 1);
    bars->addWidget(new QLabel("VERIFY", this), 1, 0);
    bars->addWidget(verifyBar_, 1, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(group);
    left->addLayout(bars);
    auto* right = new QVBoxLayout;
    right->addWidget(iconLabel_, 0, Qt::AlignHCenter);
    right->addWidget(port_);
    right->addWidget(flash_);
    right->addWidget(verify_);
    right->addWidget(exit_);
    right->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 1);
    top->addLayout(right);

    connect(flash_, &QPushButton::clicked, this, &CFlasherDlg::OnFlash);
    connect(verify_, &QPushButton::clicked, this, &CFlasherDlg::OnVerify);
    connect(browse_, &QPushButton::clicked, this, &CFlasherDlg::OnBrowse);
    connect(exit_, &QPushButton::clicked, this, &CFlasherDlg::reject);
}

bool CFlasherDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Qt hands the second press of a quick series over as a double click instead of a press.
    const bool press = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    // Returning true consumes the click, so the label gets no further handling.
    if (watched == iconLabel_ && press && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnIconClicked();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CFlasherDlg::OnIconClicked()
{
    // The first two clicks only count; the third and any later click show the VERIFY button.
    if (iconClicks_ > 1)
        verify_->show();
    else
        ++iconClicks_;
}

void CFlasherDlg::OnAbout()
{
    CAboutDlg about(icon_, this);
    prompter().showModal(about);
}

void CFlasherDlg::setImageControls(bool valid)
{
    flash_->setEnabled(valid);
    verify_->setEnabled(valid);
    if (!valid) {
        path_->clear();
        checksum_->clear();
    }
}

void CFlasherDlg::OnBrowse()
{
    const QString chosen = prompter().openFileName(this, QString(), QString(), "Flash File (*.dsp);;All Files (*)");
    if (chosen.isEmpty())
        return;
    // imagePath_ takes the new choice before the check; on failure the buttons are disabled and
    // the fields cleared.
    imagePath_ = chosen;
    CFlashImageFile image;
    std::uint32_t words = 0;
    if (!image.CheckFile(QFile::encodeName(chosen).toStdString(), words)) {
        prompter().warn(this, QStringLiteral("File not found !!\n%1: %2").arg(chosen, FileBytes{{}, image.FileError()}.reason()),
                        kProgramName);
        return setImageControls(false);
    }
    // Only exactly kWords valid words counts as a usable image.
    if (words != CFlashImageFile::kWords) {
        prompter().warn(this, "Uncorrect flash file format", kProgramName);
        return setImageControls(false);
    }
    // The run compares against this value to tell the user when the file changed after this
    // choice.
    storedChecksum_ = image.GetChecksum();
    checksum_->setText(hex(storedChecksum_));
    path_->setText(chosen);
    setImageControls(true);
}

std::string CFlasherDlg::deviceOf(const QString& portText)
{
    return QFile::encodeName(PortTextDevice(portText)).toStdString();
}

void CFlasherDlg::setButtonsEnabled(bool on)
{
    flash_->setEnabled(on);
    exit_->setEnabled(on);
    browse_->setEnabled(on);
    verify_->setEnabled(on);
}

void CFlasherDlg::startRun(FlashMode mode)
{
    // busy_ is 0 before the first run, 1 during one and -1 after; only a positive value blocks a
    // new run or closing.
    if (busy_ > 0)
        return;
    // The keys and programs come from the maker's file; without it no run can start.
    std::string error;
    // Constants are reloaded for every run, so the file can change between runs; a failure warns
    // and starts nothing.
    if (!loadDspConstants(QFile::encodeName(constantsPath_).toStdString(), constants_, error)) {
        prompter().warn(this,
                        QString("The boot-loader settings file %1 is missing or damaged (%2).\n"
                                "Nothing was sent to the drive.")
                            .arg(constantsPath_, QString::fromStdString(error)),
                        kProgramName);
        return;
    }
    busy_ = 1;
    portIndex_ = port_->currentIndex();
    flashBar_->setValue(0);
    verifyBar_->setValue(0);
    mode_ = mode;
    setButtonsEnabled(false);

    FlashRequest request;
    request.mode = mode;
    // The device comes from the box's text, which may be a typed path rather than a listed item.
    request.device = deviceOf(port_->currentText());
    request.imagePath = QFile::encodeName(imagePath_).toStdString();
    request.storedChecksum = storedChecksum_;
    request.logPath = QFile::encodeName(logPath_).toStdString();
    // Assigning to a joinable std::thread terminates the program, so any earlier thread is joined
    // first.
    if (worker_.joinable())
        worker_.join();
    // The request is copied into the thread. constants_ and the reporter stay untouched meanwhile,
    // because startRun returns early while busy_ is positive.
    worker_ = std::thread([this, request] {
        FlashWorker worker(constants_, *reporter_, *clock_);
        FlashResult result = worker.run(request);
        // The result is posted back rather than handled here, so OnFlashResult runs on the
        // dialog's thread after the reports queued before it.
        QMetaObject::invokeMethod(this, [this, result] { OnFlashResult(result); }, Qt::QueuedConnection);
    });
}

void CFlasherDlg::OnFlashResult(const FlashResult& result)
{
    // Posting the result was the thread's last act, so the join only waits for it to return.
    worker_.join();
    busy_ = -1;
    // The run's checksum replaces the stored one, so a changed image is not reported again on the
    // next run.
    storedChecksum_ = result.checksum;
    showOutcome(result.outcome, result.code);
    setButtonsEnabled(true);
}

void CFlasherDlg::showOutcome(int outcome, unsigned code)
{
    // Out-of-range outcome indices show nothing.
    if (outcome < 0 || outcome >= int(std::size(kOutcomes)))
        return;
    const OutcomeText& o = kOutcomes[outcome];
    // Only withCode texts contain %1; arg puts the code in decimal, as in "DSP Flash Error(17)".
    QString text = o.withCode ? QString(o.text).arg(code) : QString(o.text);
    prompter().message(this, kProgramName, text, o.warning ? Prompter::Icon::Warning : Prompter::Icon::None,
                       QMessageBox::Ok, QMessageBox::Ok);
}

void CFlasherDlg::reject()
{
    // Leaving in the middle of a run would leave the drive half flashed.
    if (busy_ > 0)
        return;
    QDialog::reject();
}

void CFlasherDlg::closeEvent(QCloseEvent* event)
{
    // Window-manager close requests get the same refusal as EXIT and Escape, which both go through
    // reject.
    if (busy_ > 0) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace torvel::dsp
