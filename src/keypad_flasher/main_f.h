#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QThread>
#include <functional>
#include <vector>

#include "clock.h"
#include "flash_sequence.h"
#include "frame_grid_model.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace torvel::keypad {

class TKpd_About_F;

inline const QString kMainWindowClass = QStringLiteral("TMainF");
inline const QString kMainCaption = QStringLiteral("Torvel-B Vexil Flasher 2.02- (20070312)");
inline const QString kApplicationTitle = QStringLiteral("Keypad Flahser");

// Quorrel's main window: port and file choice, Start Flash with lamps and progress, and the
// engineering view (log, frame grid, step switches, package settings) that Ctrl+V shows.
// A run goes to a worker thread; its reports come back as queued signals.
class TMainF : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainF(Clock& clock = steadyClock(), QWidget* parent = nullptr);
    ~TMainF() override;

    bool running() const { return running_; }
    bool engineeringViewShown() const;
    FrameGridModel& gridModel() { return grid_; }
    // Exit ends the process; tests replace that.
    void setExitHandler(std::function<void()> handler) { exit_ = std::move(handler); }
    // The device the port box names: "COM n" items and "COMn" resolve like the main program's
    // ports, a typed path is taken as it is; empty when that port has no device.
    std::string selectedDevice() const;

    void bbFlashClick();
    void bbOpenBinClick();
    void btVerifyClick();
    void btClearClick();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Action1Execute();
    void CheckBox1Click();
    void CheckBox7Click();
    void Edit1Change();
    void sgSelectCell(int gridRow, int column);

signals:
    // A run ended (after its message was shown).
    void runFinished(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMain(QWidget* area);
    QWidget* buildEngineering();
    void wireEngine();
    bool readSettings(FlashSettings& settings);
    void startWork(bool verifyOnly);
    void onFinished(bool ok, const QString& headline, const QString& stepError, const QString& message);
    void setBusy(bool busy);
    void setLamp(int lamp, int color);
    void onGridReset(int rows, int columns, int imageType, int packageSize);
    void applyColumnWidths(int width);
    void AddLog(const QString& text);
    void scrollLogToEnd();
    void showMessage(const QString& text);

    QThread worker_;
    FlashSequence* engine_ = nullptr;  // lives on worker_
    FrameGridModel grid_;
    std::function<void()> exit_;
    bool running_ = false;
    bool exitPending_ = false;
    int flashCounter_ = 0;
    int byteColumnWidth_ = 60;
    QSize normalSize_;  // the window's size before the engineering view was shown

    QComboBox* ComboBox1 = nullptr;
    QLineEdit* EditVer = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* bbOpenBin = nullptr;
    std::vector<QLabel*> shapes_;  // indexed by Lamp
    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* bbFlash = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QLineEdit* EditPackDelay = nullptr;
    QLineEdit* EditBuff = nullptr;
    QLabel* lbPackageTotal = nullptr;
    QLabel* Label10 = nullptr;
    QLabel* lbPackNo = nullptr;
    QPushButton* Button2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* btVerify = nullptr;
    QTableView* sg = nullptr;
    QPushButton* btClear = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QCheckBox* CheckBox3 = nullptr;
    QCheckBox* CheckBox4 = nullptr;
    QCheckBox* CheckBox5 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QAction* Action1 = nullptr;
    std::vector<QWidget*> engineering_;
    TKpd_About_F* about_ = nullptr;
    QString fileName_;
};

} // namespace torvel::keypad
