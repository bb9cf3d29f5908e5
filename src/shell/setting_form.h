#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

class CTorvel_COMM;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimer;
class TAppBackgroundThread;

// The link settings dialog: port, station, baud and protocol codes, on-line or off-line, writing
// new link settings into the drive, the language, and the auto-detection of an unknown drive's
// link settings (run by the background thread, which reports back with WM_AUTO_DETECT).
class TSetting_F : public QDialog {
    Q_OBJECT
public:
    explicit TSetting_F(CTorvel_COMM& comm, QWidget* parent = nullptr);
    ~TSetting_F() override;

    // The auto-detect worker; the program's BgThd unless a test gives another.
    void setDetectThread(TAppBackgroundThread* thread) { detect_ = thread; }

    Q_INVOKABLE void FormActivate();
    void rbOnLineClick();
    void rbOffLineClick();
    void rdgpLangClick();
    void bbOKClick();
    void bbCancelClick();
    void bbWriteComClick();
    void BitBtn1Click();
    void bbAutoDetcClick();
    void Timer1Timer();
    void ShowDriveTypes();
    void SetDetectButton(bool enable);

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet_Comm = nullptr;
    QWidget* TabSheet_Lang = nullptr;
    QRadioButton* rbOnLine = nullptr;
    QRadioButton* rbOffLine = nullptr;
    QGroupBox* gpbxComPort = nullptr;
    QComboBox* cbxPort = nullptr;
    QPushButton* bbAutoDetc = nullptr;
    QProgressBar* pbAuto = nullptr;
    QGroupBox* gpbxSetting = nullptr;
    QComboBox* cbxStation = nullptr;
    QComboBox* cbxBaud = nullptr;
    QComboBox* cbxProtocol = nullptr;
    QPushButton* bbWriteCom = nullptr;
    QGroupBox* gbModel = nullptr;
    QLabel* stVer = nullptr;
    QLabel* stDrv = nullptr;
    QLabel* stMotor = nullptr;
    QGroupBox* rdgpLang = nullptr;
    QRadioButton* rbLang[3] = {};
    QLabel* Image1 = nullptr;
    QLabel* Image2 = nullptr;
    QPushButton* bbCancel = nullptr;
    QPushButton* bbOK = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QTimer* Timer1 = nullptr;

    // Report values of the last detection.
    int nDetVersion = 0;
    bool bVersionRead = false;
    int nDetDrvW0 = 0;
    int nDetDrvW1 = 0;
    int nDetMotor = -1;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void buildCommPage();
    void buildLanguagePage();
    void OnDetectMessage(int code, qintptr value);
    int selectedLanguage() const;
    void selectLanguage(int lang);
    // The station typed in cbxStation; false with the failure text when it is no station.
    bool parseStation(int& station, QString& failure) const;
    // Codes the lists show, or the current code when the list has no selection.
    int chosenBaud(int current) const;
    int chosenProtocol(int current) const;
    bool connectOnLine(QString& failure);
    bool writeLinkToDrive(QString& failure);
    bool answersAtNewLink(QString& failure);
    // Takes the port lock before this dialog closes or reopens the port, so that no worker is in
    // the middle of a register operation then; false, with the user told, when the worker does
    // not finish in time. Nothing may be changed after a false.
    bool claimPort();
    void givePortBack();
    // Cancel after Write to Drive: back to the on-line state the dialog was opened with.
    void restoreLinkState();
    bool reopen(int baud, int protocol, QString& failure);
    void showLinkState();
    TAppBackgroundThread* detectThread() const;

    CTorvel_COMM& comm_;
    TAppBackgroundThread* detect_ = nullptr;
    bool portClaimed_ = false;
    bool onLineAtShow_ = false;
    bool linkWritten_ = false;
};

extern TSetting_F* Setting_F;
