#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <cstdint>
#include <memory>
#include <thread>

#include "clock.h"
#include "dsp_constants.h"
#include "flash_worker.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace torvel::dsp {

// The caption the main program looks for when it raises a running Zephin.
inline constexpr const char* kFlasherCaption = "Marvek Torv DSP Firmware Update Tool   v3.00(Customer Version)";

// Zephin's one window: choose and check an image, pick the port, FLASH (or the hidden VERIFY),
// watch the two bars and read the outcome. The run itself happens on a worker thread; everything
// it reports comes back to this window's thread.
class CFlasherDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFlasherDlg(QWidget* parent = nullptr);
    ~CFlasherDlg() override;

    void setConstantsPath(const QString& path) { constantsPath_ = path; }
    void setLogPath(const QString& path) { logPath_ = path; }
    // The clock of the run's waits (tests skip silent time-outs with their own).
    void setClock(Clock& clock) { clock_ = &clock; }

    bool running() const { return busy_ > 0; }
    std::uint32_t storedChecksum() const { return storedChecksum_; }

    void OnBrowse();
    void OnFlash() { startRun(FlashMode::Flash); }
    void OnVerify() { startRun(FlashMode::Verify); }
    void OnIconClicked();
    void OnAbout();

    // The serial device behind the port box's text: "COMn" is that port by the main program's
    // names, anything else a device path; empty (no port opened) when the port has no device.
    static std::string deviceOf(const QString& portText);

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Reporter;

    void buildControls();
    void startRun(FlashMode mode);
    void OnFlashResult(const FlashResult& result);
    void setButtonsEnabled(bool on);
    void setImageControls(bool valid);
    void showOutcome(int outcome, unsigned code);

    Clock* clock_ = &steadyClock();
    QString constantsPath_;
    QString logPath_;
    QIcon icon_;

    int portIndex_ = 0;
    QString imagePath_;
    std::uint32_t storedChecksum_ = 0;
    int busy_ = 0;
    int iconClicks_ = 0;
    FlashMode mode_ = FlashMode::Flash;

    DspConstants constants_;
    std::unique_ptr<Reporter> reporter_;
    std::thread worker_;

    QPushButton* exit_ = nullptr;
    QPushButton* flash_ = nullptr;
    QPushButton* verify_ = nullptr;
    QPushButton* browse_ = nullptr;
    QComboBox* port_ = nullptr;
    QLineEdit* path_ = nullptr;
    QLineEdit* checksum_ = nullptr;
    QProgressBar* flashBar_ = nullptr;
    QProgressBar* verifyBar_ = nullptr;
    QLabel* iconLabel_ = nullptr;
};

} // namespace torvel::dsp
