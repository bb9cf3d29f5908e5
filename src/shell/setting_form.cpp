/*
 * A two-tab settings dialog for the drive link and the language. OK saves the language, then
 * either opens the chosen port and reads the drive's id (on-line) or closes the port (off-line).
 * Write to Drive rewrites the drive's station, baud and protocol registers, reopening the port
 * after each write. Auto Detect hands the port to a background thread; its reports arrive as
 * WM_AUTO_DETECT events and fill the boxes. Each path that touches the port first takes the shared
 * port lock through claimPort and gives it back through givePortBack; OK and Write to Drive also
 * clear bOnLine meanwhile. onLineAtShow_ and linkWritten_ are set on each showing and let Cancel
 * undo what Write to Drive did to the on-line state.
 */
#include "setting_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "app_background_thread.h"
#include "drive_releases.h"
#include "help_pages.h"
#include "ini_settings.h"
#include "language_switch.h"
#include "link_globals.h"
#include "main_window_services.h"
#include "port_lock.h"
#include "prompter.h"
#include "rating_texts.h"
#include "text_services.h"
#include "toolkit_language.h"
#include "torvel_comm.h"
#include "user_wait.h"

TSetting_F* Setting_F = nullptr;

namespace {

// The id Identify must report before writeLinkToDrive writes any register; any other id stops the
// write.
constexpr std::uint32_t kTorvelBDriveId = 0x00030002;
// Written in this order by writeLinkToDrive: station, then baud, then protocol.
constexpr std::uint16_t kStationRegister = 0x0300;   // P3-00
constexpr std::uint16_t kBaudRegister = 0x0301;      // P3-01
constexpr std::uint16_t kProtocolRegister = 0x0302;  // P3-02
// Timer1Timer lets the progress bar climb only to here, then drops it back by 10 each time it
// reaches it.
constexpr int kProgressSwingTop = 60;
// The owner code under which this form takes the port lock.
constexpr int kSettingFormOwner = 0x102;

// Indents the firmware and model labels by two blanks.
QString twoBlanks(const QString& text) { return QStringLiteral("  ") + text; }

} // namespace

// Both pages are built first, because the connections below need the buttons and radio buttons
// those pages create.
TSetting_F::TSetting_F(CTorvel_COMM& comm, QWidget* parent) : QDialog(parent), comm_(comm)
{
    setObjectName(QStringLiteral("Setting_F"));
    setWindowTitle(QStringLiteral("Setting"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    buildCommPage();
    buildLanguagePage();

    bbOK = new QPushButton(QStringLiteral("OK"), this);
    bbOK->setObjectName(QStringLiteral("bbOK"));
    bbOK->setDefault(true);
    bbCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bbCancel->setObjectName(QStringLiteral("bbCancel"));
    BitBtn1 = new QPushButton(QStringLiteral("Help"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbOK);
    buttons->addWidget(bbCancel);
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(buttons);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Each 50 ms tick moves the detection's progress bar one step; see Timer1Timer.
    Timer1->setInterval(50);

    connect(bbOK, &QPushButton::clicked, this, &TSetting_F::bbOKClick);
    connect(bbCancel, &QPushButton::clicked, this, &TSetting_F::bbCancelClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TSetting_F::BitBtn1Click);
    connect(bbWriteCom, &QPushButton::clicked, this, &TSetting_F::bbWriteComClick);
    connect(bbAutoDetc, &QPushButton::clicked, this, &TSetting_F::bbAutoDetcClick);
    connect(Timer1, &QTimer::timeout, this, &TSetting_F::Timer1Timer);
    // Radio buttons run their handler also when code checks them, as the old toolkit did.
    connect(rbOnLine, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbOnLineClick();
    });
    connect(rbOffLine, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbOffLineClick();
    });
    // Connected to clicked, not toggled, so only the user's choice runs rdgpLangClick;
    // selectLanguage called from FormActivate leaves the language as it is.
    for (QRadioButton* rb : rbLang)
        connect(rb, &QRadioButton::clicked, this, &TSetting_F::rdgpLangClick);
}

// A dialog destroyed while it still holds the port lock, as during a scan, releases the lock here.
TSetting_F::~TSetting_F() { givePortBack(); }

void TSetting_F::buildCommPage()
{
    TabSheet_Comm = new QWidget;
    TabSheet_Comm->setObjectName(QStringLiteral("TabSheet_Comm"));
    PageControl1->addTab(TabSheet_Comm, QStringLiteral("Comm Port"));

    rbOnLine = new QRadioButton(QStringLiteral("On-Line"));
    rbOnLine->setObjectName(QStringLiteral("rbOnLine"));
    rbOffLine = new QRadioButton(QStringLiteral("Off-Line"));
    rbOffLine->setObjectName(QStringLiteral("rbOffLine"));
    // Checked before the toggled handlers are connected, so rbOffLineClick doesn't run. The port
    // box, the detect button and the settings group are disabled by hand to match.
    rbOffLine->setChecked(true);

    gpbxComPort = new QGroupBox(QStringLiteral("Com Port : "));
    gpbxComPort->setObjectName(QStringLiteral("gpbxComPort"));
    cbxPort = new QComboBox;
    cbxPort->setObjectName(QStringLiteral("cbxPort"));
    // Item indexes 0 to 8 are the port numbers kept in nPort.
    for (int i = 1; i <= 9; ++i)
        cbxPort->addItem(QStringLiteral("Comm%1").arg(i));
    cbxPort->setEnabled(false);
    bbAutoDetc = new QPushButton(QStringLiteral("Auto Detect"));
    bbAutoDetc->setObjectName(QStringLiteral("bbAutoDetc"));
    bbAutoDetc->setEnabled(false);
    pbAuto = new QProgressBar;
    pbAuto->setObjectName(QStringLiteral("pbAuto"));
    pbAuto->setRange(0, 100);
    pbAuto->setValue(0);
    auto* portLayout = new QGridLayout(gpbxComPort);
    portLayout->addWidget(cbxPort, 0, 0);
    portLayout->addWidget(bbAutoDetc, 0, 1);
    portLayout->addWidget(pbAuto, 1, 0, 1, 2);

    gpbxSetting = new QGroupBox(QStringLiteral("Setting : "));
    gpbxSetting->setObjectName(QStringLiteral("gpbxSetting"));
    gpbxSetting->setEnabled(false);
    cbxStation = new QComboBox;
    cbxStation->setObjectName(QStringLiteral("cbxStation"));
    // Editable, so any station number can be typed. The list offers 1 to 24, while parseStation
    // accepts 1 to 254.
    cbxStation->setEditable(true);
    for (int i = 1; i <= 24; ++i)
        cbxStation->addItem(QString::number(i));
    cbxBaud = new QComboBox;
    cbxBaud->setObjectName(QStringLiteral("cbxBaud"));
    // Each item's index is the code written to P3-01 and kept in nBaud; the protocol list below
    // follows the same rule for P3-02.
    cbxBaud->addItems({QStringLiteral("0 : 4800"), QStringLiteral("1 : 9600"), QStringLiteral("2 : 19200"),
                       QStringLiteral("3 : 38400"), QStringLiteral("4 : 57600"), QStringLiteral("5 : 115200")});
    cbxProtocol = new QComboBox;
    cbxProtocol->setObjectName(QStringLiteral("cbxProtocol"));
    cbxProtocol->addItems({QStringLiteral("0 : 7,N,2  ( ASCII )"), QStringLiteral("1 : 7,E,1  ( ASCII )"),
                           QStringLiteral("2 : 7,O,1  ( ASCII )"), QStringLiteral("3 : 8,N,2  ( ASCII )"),
                           QStringLiteral("4 : 8,E,1  ( ASCII )"), QStringLiteral("5 : 8,O,1  ( ASCII )"),
                           QStringLiteral("6 : 8,N,2  ( RTU )"), QStringLiteral("7 : 8,E,1  ( RTU )"),
                           QStringLiteral("8 : 8,O,1  ( RTU )")});
    bbWriteCom = new QPushButton(QStringLiteral("Write to Drive"));
    bbWriteCom->setObjectName(QStringLiteral("bbWriteCom"));
    auto* setLayout = new QGridLayout(gpbxSetting);
    const char* names[] = {"Station", "Baud", "Protocol"};
    QComboBox* boxes[] = {cbxStation, cbxBaud, cbxProtocol};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromLatin1(names[i]));
        // Gives the labels the object names lbStation, lbBaud and lbProtocol.
        label->setObjectName(QStringLiteral("lb%1").arg(QString::fromLatin1(names[i])));
        setLayout->addWidget(label, i, 0);
        setLayout->addWidget(boxes[i], i, 1);
    }
    setLayout->addWidget(bbWriteCom, 3, 1);

    gbModel = new QGroupBox(QStringLiteral("Model Info"));
    gbModel->setObjectName(QStringLiteral("gbModel"));
    stVer = new QLabel;
    stVer->setObjectName(QStringLiteral("stVer"));
    stDrv = new QLabel;
    stDrv->setObjectName(QStringLiteral("stDrv"));
    stMotor = new QLabel;
    stMotor->setObjectName(QStringLiteral("stMotor"));
    auto* modelLayout = new QGridLayout(gbModel);
    auto* firmware = new QLabel(QStringLiteral("Drive Firmware"));
    firmware->setObjectName(QStringLiteral("lbDrvFirmware"));
    auto* model = new QLabel(QStringLiteral("Drive Model"));
    model->setObjectName(QStringLiteral("lbDrvModel"));
    modelLayout->addWidget(firmware, 0, 0);
    modelLayout->addWidget(stVer, 0, 1);
    modelLayout->addWidget(model, 1, 0);
    modelLayout->addWidget(stDrv, 1, 1);
    modelLayout->addWidget(stMotor, 2, 1);
    // Built hidden; detection still fills its three labels.
    gbModel->setVisible(false);

    auto* page = new QVBoxLayout(TabSheet_Comm);
    auto* mode = new QHBoxLayout;
    mode->addWidget(rbOnLine);
    mode->addWidget(rbOffLine);
    page->addLayout(mode);
    page->addWidget(gpbxComPort);
    page->addWidget(gpbxSetting);
    page->addWidget(gbModel);
    page->addStretch();
}

void TSetting_F::buildLanguagePage()
{
    TabSheet_Lang = new QWidget;
    TabSheet_Lang->setObjectName(QStringLiteral("TabSheet_Lang"));
    PageControl1->addTab(TabSheet_Lang, QStringLiteral("Language"));
    rdgpLang = new QGroupBox(QStringLiteral(" Select Language :  "));
    rdgpLang->setObjectName(QStringLiteral("rdgpLang"));
    auto* grid = new QGridLayout(rdgpLang);
    // Items 2 and 3 carry only their numbers; the labels beside them, in rows 1 and 2, show the
    // names.
    const QString items[] = {QStringLiteral("1.  English"), QStringLiteral("2."), QStringLiteral("3.")};
    for (int i = 0; i < 3; ++i) {
        rbLang[i] = new QRadioButton(items[i]);
        grid->addWidget(rbLang[i], i, 0);
    }
    // The two Chinese language names are pictures in the design; their names stand in for them.
    Image2 = new QLabel(QString::fromUtf8("\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87"));
    Image2->setObjectName(QStringLiteral("Image2"));
    Image1 = new QLabel(QString::fromUtf8("\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87"));
    Image1->setObjectName(QStringLiteral("Image1"));
    grid->addWidget(Image2, 1, 1);
    grid->addWidget(Image1, 2, 1);
    // The labels take clicks through eventFilter, so clicking a name picks its language just as
    // its radio button would.
    Image1->installEventFilter(this);
    Image2->installEventFilter(this);
    auto* page = new QVBoxLayout(TabSheet_Lang);
    page->addWidget(rdgpLang);
    page->addStretch();
}

bool TSetting_F::eventFilter(QObject* watched, QEvent* e)
{
    // Image2 sits beside row 1 and picks language 1; Image1 sits beside row 2 and picks language
    // 2. The release is consumed, so the label itself never sees it.
    if (e->type() == QEvent::MouseButtonRelease && (watched == Image1 || watched == Image2)) {
        selectLanguage(watched == Image2 ? 1 : 2);
        rdgpLangClick();
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

bool TSetting_F::event(QEvent* e)
{
    // The detection thread posts events of this type; wParam carries the report's code and lParam
    // its value.
    if (e->type() == QEvent::Type(WM_AUTO_DETECT)) {
        const auto* m = static_cast<torvel::WorkerEvent*>(e);
        OnDetectMessage(int(m->wParam), m->lParam);
        return true;
    }
    // Every showing reloads the boxes from the link settings before the base class handles the
    // event.
    if (e->type() == QEvent::Show)
        FormActivate();
    return QDialog::event(e);
}

void TSetting_F::closeEvent(QCloseEvent* e)
{
    // The main window's link state is refreshed however the dialog is closed.
    showLinkState();
    QDialog::closeEvent(e);
}

void TSetting_F::reject()
{
    // While a detection runs the dialog stays: Cancel is disabled and so is its key.
    if (!bbCancel->isEnabled())
        return;
    // The Escape key and the window's close button land here, and like Cancel they undo the
    // on-line change made by Write to Drive.
    restoreLinkState();
    showLinkState();
    QDialog::reject();
}

void TSetting_F::showLinkState() { ShowLinkState(); }

// Returns the index of the first checked radio, 0 to 2; with none checked, it returns the language
// already in nLangSW.
int TSetting_F::selectedLanguage() const
{
    for (int i = 0; i < 3; ++i)
        if (rbLang[i]->isChecked())
            return i;
    return nLangSW;
}

void TSetting_F::selectLanguage(int lang)
{
    // An index outside 0 to 2 leaves the radio buttons unchanged.
    if (lang >= 0 && lang < 3)
        rbLang[lang]->setChecked(true);
}

void TSetting_F::FormActivate()
{
    // Recorded on each showing: Cancel uses them to put the on-line state back after Write to
    // Drive.
    onLineAtShow_ = bOnLine;
    linkWritten_ = false;
    LoadCaptions(this);
    // A stored value past the end of the list shows no selection; for example, nPort 9 against
    // nine ports gives -1. chosenBaud and chosenProtocol then keep the stored value.
    cbxPort->setCurrentIndex(nPort < cbxPort->count() ? int(nPort) : -1);
    cbxBaud->setCurrentIndex(nBaud < cbxBaud->count() ? int(nBaud) : -1);
    cbxProtocol->setCurrentIndex(nProtocol < cbxProtocol->count() ? int(nProtocol) : -1);
    cbxStation->setCurrentText(QString::number(nSta));
    selectLanguage(nLangSW);
    // The bar shows a scan of this showing only; an earlier one has ended.
    if (!Timer1->isActive())
        pbAuto->setValue(0);
    // Checking a radio runs its handler through the toggled connection, which enables or disables
    // the port controls to match.
    if (bOnLine)
        rbOnLine->setChecked(true);
    else
        rbOffLine->setChecked(true);
    ShowLinkState();
}

void TSetting_F::rbOnLineClick()
{
    bbAutoDetc->setEnabled(true);
    gpbxSetting->setEnabled(true);
    cbxPort->setEnabled(true);
}

void TSetting_F::rbOffLineClick()
{
    bbAutoDetc->setEnabled(false);
    gpbxSetting->setEnabled(false);
    cbxPort->setEnabled(false);
}

void TSetting_F::rdgpLangClick()
{
    // The chosen language takes effect at once; only OK saves it, through WriteLangSW.
    nLangSW = selectedLanguage();
    // The next box (the auto-detection's) shows the toolkit's own buttons in the language chosen.
    ApplyToolkitLanguage();
    LoadCaptions(this);
}

void TSetting_F::BitBtn1Click()
{
    // The help page shown depends on which tab is on view.
    ShowHelpPage(PageControl1->currentWidget() == TabSheet_Lang ? HelpLanguage : HelpComPort);
}

bool TSetting_F::parseStation(int& station, QString& failure) const
{
    const QString text = cbxStation->currentText();
    bool ok = false;
    // Parsed in the C locale after trimming: " 12 " gives 12, "abc" fails with message 24, and 0
    // or 255 fails with message 1.
    station = QLocale::c().toInt(text.trimmed(), &ok);
    if (!ok) {
        failure = GetFormMsg(this, 24, QStringLiteral("'%1' is not a valid integer value")).arg(text);
        return false;
    }
    if (station < 1 || station > 254) {
        failure = GetFormMsg(this, 1, QStringLiteral("Station no. must be within range(1,254)"));
        return false;
    }
    return true;
}

// A code the list lacks (baud codes 6 and 7) shows no selection; it is kept until the user picks
// another, never taken as -1.
int TSetting_F::chosenBaud(int current) const
{
    return cbxBaud->currentIndex() >= 0 ? cbxBaud->currentIndex() : current;
}

int TSetting_F::chosenProtocol(int current) const
{
    // Same rule as chosenBaud, applied to the protocol list.
    return cbxProtocol->currentIndex() >= 0 ? cbxProtocol->currentIndex() : current;
}

// Stores the dialog's station, port, baud and protocol in the link settings first, so they stay
// even when the drive doesn't answer. It then reopens the port and reads the id at that station.
// On failure the port may be left open, and bbOKClick closes it.
bool TSetting_F::connectOnLine(QString& failure)
{
    int station = 0;
    if (!parseStation(station, failure))
        return false;
    nSta = station;
    if (cbxPort->currentIndex() >= 0)
        nPort = cbxPort->currentIndex();
    nBaud = chosenBaud(nBaud);
    nProtocol = chosenProtocol(nProtocol);
    if (comm_.IsOpen())
        comm_.ClosePort();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!comm_.OpenPort(nPort, nBaud, nProtocol)) {
        failure = GetGlobalMsg(102, QStringLiteral("Can't connect Device!"));
        return false;
    }
    std::uint32_t id = 0;
    if (!comm_.ReadDeviceId(std::uint8_t(station), id)) {
        failure = GetGlobalMsg(103, QStringLiteral("Connecting Device Failed!"));
        return false;
    }
    nDeviceId = id;
    // Now on-line: the form's claim on the lock ends and the port is left to the other windows.
    givePortBack();
    bOnLine = true;
    release_mutex();
    return true;
}

bool TSetting_F::claimPort()
{
    // A second claim while the lock is already held succeeds without waiting again.
    if (portClaimed_)
        return true;
    // Waits up to ComLockWaitMs for the lock under the form's owner code. On a timeout the user is
    // told, and each caller leaves the link as it was.
    if (!take_port_lock(kSettingFormOwner, ComLockWaitMs())) {
        prompter().warn(this, GetFormMsg(this, 20, QStringLiteral("The connection to the drive is still busy with "
                                                                  "another window's work. Nothing was changed; "
                                                                  "please try again in a moment.")));
        return false;
    }
    portClaimed_ = true;
    return true;
}

void TSetting_F::givePortBack()
{
    if (!portClaimed_)
        return;
    // Cleared before the release, so a second call releases nothing.
    portClaimed_ = false;
    release_mutex();
}

void TSetting_F::restoreLinkState()
{
    // Only a Write to Drive during this showing changed the link; otherwise there is nothing to
    // undo.
    if (!linkWritten_)
        return;
    linkWritten_ = false;
    // The port stays open at the settings just written, and the drive is taken as on-line again.
    if (onLineAtShow_) {
        bOnLine = true;
        return;
    }
    // Off-line, as before the dialog, means nothing is left holding the port.
    bOnLine = false;
    // If the lock can't be had, the port stays open but bOnLine stays false.
    if (comm_.IsOpen() && claimPort()) {
        comm_.ClosePort();
        givePortBack();
    }
}

void TSetting_F::bbOKClick()
{
    // The user waits for the port and the drive's answer.
    const torvel::UserWait wait;
    const bool wasOnLine = bOnLine;
    // Off-line from here: workers are refused while the port is closed and reopened.
    bOnLine = false;
    // When the port is busy nothing changes, and the earlier on-line state comes back.
    if (!claimPort()) {
        bOnLine = wasOnLine;
        return;
    }
    // From here, a Cancel in this showing undoes nothing, even when the connection below fails.
    linkWritten_ = false;
    // The language is saved before the link changes, so it stays saved even when connecting fails.
    nLangSW = selectedLanguage();
    WriteLangSW(nLangSW);
    if (rbOnLine->isChecked()) {
        QString failure;
        if (!connectOnLine(failure)) {
            // Off-line means the port is closed: nothing is left holding it.
            comm_.ClosePort();
            givePortBack();
            // On failure the dialog stays open and shows the reason together with the comm layer's
            // last error.
            prompter().error(this, failure + "\n" + sErrMsg.get());
            return;
        }
    } else {
        // Off-line: the drive's id and the model labels are cleared.
        nDeviceId = 0;
        comm_.ClosePort();
        stVer->clear();
        stDrv->clear();
        stMotor->clear();
        bOnLine = false;
        givePortBack();
    }
    ApplyLanguageToForms();
    showLinkState();
    // What the I/O window gave back to a drive that never took it stays owed to that drive: the
    // user learns that it still holds it when another drive answers here. One of the same id is
    // told apart by its firmware version before anything is written to it.
    if (bOnLine)
        DriveReleases::instance().tellOwedElsewhere(this, DriveReleases::instance().answering());
    accept();
}

void TSetting_F::bbCancelClick()
{
    restoreLinkState();
    showLinkState();
    QDialog::reject();
}

// Closes the port and opens it again at nPort with the given settings; on failure, the failure
// text is the comm layer's last error.
bool TSetting_F::reopen(int baud, int protocol, QString& failure)
{
    if (comm_.IsOpen())
        comm_.ClosePort();
    if (comm_.OpenPort(nPort, baud, protocol))
        return true;
    failure = sErrMsg.get();
    return false;
}

// Writes the station, baud and protocol registers in that order, each at the settings the drive
// has at that moment. For station 1 to 5 and baud code 1 to 3, P3-00=5 goes to station 1 at 9600,
// then P3-01=3 to station 5 at 9600, then P3-02 to station 5 at 38400. Each global changes only
// after its own write succeeds, so after a failure they still describe the drive.
bool TSetting_F::writeLinkToDrive(QString& failure)
{
    int station = 0;
    if (!parseStation(station, failure) || !reopen(nBaud, nProtocol, failure))
        return false;
    // Who it is, so that whatever is bound to it follows it to its new station.
    DriveIdentity moving;
    // The drive is identified at its old station, before any write.
    if (!comm_.Identify(std::uint8_t(nSta.load()), moving)) {
        failure = sErrMsg.get();
        return false;
    }
    // Any other drive id stops here, before anything is written.
    if (moving.id != kTorvelBDriveId) {
        failure = GetFormMsg(this, 16, QStringLiteral("Not Torv-B Driver ! Can't W !"));
        return false;
    }
    // Each write goes out with the settings the drive has at that moment: it takes a new value
    // right after its reply.
    if (!comm_.WriteReg(std::uint8_t(nSta.load()), kStationRegister, std::uint16_t(station))) {
        failure = sErrMsg.get();
        return false;
    }
    // The same drive answers at its new station: the windows bound to it and what is owed to it
    // follow it there.
    NoteDriveMoved(moving, station);
    nSta = station;
    // Reopened at the same baud and protocol, since only the station changed.
    if (!reopen(nBaud, nProtocol, failure))
        return false;
    const int baud = chosenBaud(nBaud);
    if (!comm_.WriteReg(std::uint8_t(station), kBaudRegister, std::uint16_t(baud))) {
        failure = sErrMsg.get();
        return false;
    }
    nBaud = baud;
    // Now at the new baud, so the protocol write reaches the drive.
    if (!reopen(nBaud, nProtocol, failure))
        return false;
    const int protocol = chosenProtocol(nProtocol);
    if (!comm_.WriteReg(std::uint8_t(station), kProtocolRegister, std::uint16_t(protocol))) {
        failure = sErrMsg.get();
        return false;
    }
    nProtocol = protocol;
    return true;
}

// On-line again only when the drive answers with all three new settings.
bool TSetting_F::answersAtNewLink(QString& failure)
{
    std::uint32_t id = 0;
    // Read at the station now in nSta, with the baud and protocol just written.
    if (!reopen(nBaud, nProtocol, failure) || !comm_.ReadDeviceId(std::uint8_t(nSta.load()), id)) {
        failure = sErrMsg.get();
        return false;
    }
    nDeviceId = id;
    bOnLine = true;
    return true;
}

void TSetting_F::bbWriteComClick()
{
    const torvel::UserWait wait;
    // Refused while the scope runs, before the port is touched.
    if (ScopeRunning == 1) {
        prompter().warn(this, GetGlobalMsg(1, QStringLiteral("Scope is Running!")));
        return;
    }
    const bool wasOnLine = bOnLine;
    // Other users are refused while the port is reopened under them.
    bOnLine = false;
    if (!claimPort()) {
        bOnLine = wasOnLine;
        return;
    }
    // Set before writing, so that even a partial write lets Cancel put the on-line state back.
    linkWritten_ = true;
    QString failure;
    const bool written = writeLinkToDrive(failure);
    // The answer is tried only after all three writes succeed; otherwise bOnLine stays false.
    const bool answered = written && answersAtNewLink(failure);
    givePortBack();
    release_mutex();
    showLinkState();
    // There are three outcomes: a write failed, the drive took all three settings but didn't
    // answer at them, or it answers at them.
    if (!written) {
        prompter().error(this, GetFormMsg(this, 23, QStringLiteral("Write Error!")) + "\n" + failure);
        return;
    }
    if (!answered) {
        prompter().warn(this, GetFormMsg(this, 21, QStringLiteral("The new settings were written to the drive, "
                                                                  "but the drive did not answer at them."))
                                  + "\n" + failure);
        return;
    }
    prompter().inform(this, GetFormMsg(this, 3, QStringLiteral("Set Com Port Satation, Baud Rate, Protocol Successfully!")));
}

// The thread in detect_ when there is one, otherwise the shared BgThd.
TAppBackgroundThread* TSetting_F::detectThread() const { return detect_ ? detect_ : BgThd; }

void TSetting_F::bbAutoDetcClick()
{
    TAppBackgroundThread* thread = detectThread();
    if (!thread)
        return;
    // The same button stops a running scan: it only sets bStopAutoDetect and leaves the rest to
    // the thread.
    if (thread->GetState() != TAppBackgroundThread::kIdle) {
        bStopAutoDetect = true;
        return;
    }
    // The labels are reset before the scope check, so they show --- even when the scan is refused.
    stVer->setText(QStringLiteral("---"));
    stDrv->setText(QStringLiteral("---"));
    stMotor->setText(QStringLiteral("---"));
    if (ScopeRunning == 1) {
        prompter().warn(this, GetGlobalMsg(1, QStringLiteral("Scope is Running!")));
        return;
    }
    // The scan has the port to itself until its last report.
    if (!claimPort())
        return;
    // Closed so the detection thread can open the port itself.
    if (comm_.IsOpen())
        comm_.ClosePort();
    pbAuto->setValue(0);
    Timer1->start();
    bVersionRead = false;
    // OK, Cancel and Write to Drive stay disabled until the last report, and the button now reads
    // Stop.
    SetDetectButton(false);
    bStopAutoDetect = false;
    thread->SetTarget(this, WM_AUTO_DETECT);
    // The scan starts at the selected port, or at nPort when none is selected.
    thread->StartDetect(cbxPort->currentIndex() >= 0 ? cbxPort->currentIndex() : int(nPort));
}

void TSetting_F::Timer1Timer()
{
    // Climbs one step each tick up to 60, then falls back 10. From 0 the bar reaches 60 after 60
    // ticks (3 s), then swings between 50 and 60 until a final report sets it to 100.
    const int pos = pbAuto->value();
    pbAuto->setValue(pos >= kProgressSwingTop ? pos - 10 : pos + 1);
}

void TSetting_F::OnDetectMessage(int code, qintptr value)
{
    // Reports arrive one at a time on the dialog's thread; only DetectFound and DetectNothing end
    // the scan.
    switch (code) {
    case DetectStation:
        cbxStation->setCurrentText(QString::number(value));
        break;
    case DetectBaud:
        // Baud and protocol arrive as list indexes; an index past the end of the list shows no
        // selection.
        cbxBaud->setCurrentIndex(int(value));
        break;
    case DetectProtocol:
        cbxProtocol->setCurrentIndex(int(value));
        break;
    case DetectVersion:
        nDetVersion = int(value);
        // The value is in thousandths, so 5120 shows as "  5.12".
        stVer->setText(twoBlanks(QLocale::c().toString(nDetVersion * 0.001, 'g', QLocale::FloatingPointShortest)));
        bVersionRead = true;
        break;
    case DetectNoVersion:
        nDetVersion = -1;
        stVer->setText(GetFormMsg(this, 22, QStringLiteral("Read Firmware Error!")));
        break;
    case DetectMotor:
        nDetMotor = int(value);
        break;
    case DetectDriveRating:
        // The value holds two 16-bit halves: the high half goes to nDetDrvW0 and the low half to
        // nDetDrvW1. 0x00010003 gives 1 and 3, which ShowDriveTypes names "400W (F60) - L" when
        // nDetVersion exceeds 5.
        nDetDrvW0 = int((value >> 16) & 0xFFFF);
        nDetDrvW1 = int(value & 0xFFFF);
        break;
    case DetectFound:
        pbAuto->setValue(100);
        Timer1->stop();
        ShowDriveTypes();
        // The scan's claim on the port ends with its last report.
        givePortBack();
        prompter().inform(this, GetFormMsg(this, 0, QStringLiteral("Auto Detection Success !")));
        SetDetectButton(true);
        break;
    case DetectNothing:
        pbAuto->setValue(100);
        Timer1->stop();
        stDrv->clear();
        stMotor->clear();
        givePortBack();
        // The reason shown is the comm layer's last error.
        prompter().warn(this, sErrMsg.get());
        SetDetectButton(true);
        break;
    default:
        break;
    }
}

// Nothing is shown unless a version was read during this scan. When nDetVersion is above 5, the
// pair is named as a J type and watt code and the motor is named too. Otherwise the pair is an old
// watt index and inertia index, so 1 and 1 show as "  200 W (60mm) -  L" and the motor label is
// blanked.
void TSetting_F::ShowDriveTypes()
{
    if (!bVersionRead)
        return;
    if (nDetVersion > 5) {
        stDrv->setText(twoBlanks(DriveTypeText(nDetDrvW0, nDetDrvW1)));
        stMotor->setText(twoBlanks(MotorTypeText(nDetMotor)));
    } else {
        stDrv->setText(twoBlanks(WattModelText(std::int16_t(nDetDrvW0)) + " - " + InertiaText(std::int16_t(nDetDrvW1))));
        stMotor->setText(QStringLiteral("  "));
    }
}

void TSetting_F::SetDetectButton(bool enable)
{
    // The caption says what the next click will do.
    bbAutoDetc->setText(enable ? GetFormMsg(this, 4, QStringLiteral("Start Auto Detect"))
                               : GetFormMsg(this, 5, QStringLiteral("Stop Auto Detect")));
    // While a scan runs the port belongs to the thread, so writing, OK and Cancel wait for it to
    // end.
    bbWriteCom->setEnabled(enable);
    bbCancel->setEnabled(enable);
    bbOK->setEnabled(enable);
}
