#pragma once

#include <QTabWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTimer;
class QTreeWidget;

// The hidden engineering pages of the main window's left panel: which windows are open, which
// workers run, who holds the port lock, the link settings, one workspace record, and the log memo
// that receives the diagnostic lines while the pages are shown.
class TDebugPages : public QTabWidget {
    Q_OBJECT
public:
    // Whether each long-lived worker is running a command now.
    struct WorkerStates {
        std::function<bool()> background, monitor, parameter;
    };
    explicit TDebugPages(WorkerStates workers, QWidget* parent = nullptr);

    void setVisible(bool visible) override;

    void Timer1Timer();
    void CheckBox1Click();
    void BitBtn1Click();
    void BitBtn2Click();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Edit3KeyUp();
    void sgStartDrag();
    void sgSClick(int row, int column);
    void sgSDblClick();

    QWidget* TabSheet1 = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QWidget* tsInf = nullptr;
    QCheckBox* cbSetting = nullptr;
    QCheckBox* cbScope = nullptr;
    QCheckBox* cbGain = nullptr;
    QCheckBox* cbDIO = nullptr;
    QCheckBox* cbMon = nullptr;
    QCheckBox* cbAnalog = nullptr;
    QCheckBox* cbAlarm = nullptr;
    QCheckBox* cbPara = nullptr;
    QCheckBox* cbParaWizard = nullptr;
    QCheckBox* cbSysInf = nullptr;
    QCheckBox* cbBgThd = nullptr;
    QCheckBox* cbMonThd = nullptr;
    QCheckBox* cbParaThd = nullptr;
    QCheckBox* cbScpThd = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* Button3 = nullptr;
    QPushButton* Button4 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLineEdit* Edit4 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QWidget* TabSheetMsg = nullptr;
    QWidget* TabSheet3 = nullptr;
    QPushButton* Button2 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPlainTextEdit* Memo3 = nullptr;
    QTableWidget* sg = nullptr;
    QWidget* TabSheet4 = nullptr;
    QTableWidget* sgS = nullptr;
    QTimer* Timer1 = nullptr;

    static constexpr int kInfPage = 2;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildProjectPage();
    void buildSettingPage();
    void buildInfPage();
    void buildTestPages();
    void dumpRecord(int group, int index);

    WorkerStates workers_;
};
