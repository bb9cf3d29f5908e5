#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>
#include "window_drive.h"

class QGroupBox;
class QLabel;
class QFrame;
class QPushButton;
class TMonThread;

// Number of value fields the open monitor has built; 0 while none is open. Messages of the worker
// are ignored while it is 0.
extern int nMonFieldCount;
// The open monitor finished building its items; the worker is started only while it is set.
extern bool bMonItemsBuilt;

// The status monitor: one name label and one value field per monitor item of the drive (P0-04's
// maximum + 1 of them), filled by the worker's messages while the window is open. Building it
// checks the drive; a failure is thrown as std::runtime_error with the text the user sees.
class TMonState_F final : public QWidget {
public:
    explicit TMonState_F(TMonThread& worker, QWidget* parent = nullptr);
    ~TMonState_F() override;

    int ItemCount() const { return itemCount_; }
    QLabel* ItemLabel(int i) const { return itemLabels_.at(std::size_t(i)); }
    QLabel* ValueField(int i) const { return valueFields_.at(std::size_t(i)); }
    // A stop that does not end within this bound lets the window close all the same.
    static constexpr int kStopWaitMs = 6000;

    // The size the window opens at (the MDI area asks for it): tall enough for its items and the
    // Help button below them.
    QSize sizeHint() const override { return openSize_; }

    void FormActivate();
    // The item names in the current language.
    void RelabelItems();
    // A failed item (wParam 0) carries its failure's text.
    void OnMonitorValue(qintptr wParam, qintptr lParam, const QString& failure = {});

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void InitMonitor();
    void FreeItemControls();
    void CreateItemControls();
    QString itemText(int i) const;
    void stopWorker();
    void startWorker();

    TMonThread& worker_;
    QGroupBox* gpbxMon;
    QLabel* lbItems;
    QLabel* lbValue;
    QFrame* pnlVal;
    QPushButton* BitBtn1;
    int itemCount_ = 0;
    std::vector<QLabel*> itemLabels_;
    std::vector<QLabel*> valueFields_;
    bool stopped_ = false;
    QString lastFailure_;
    QSize openSize_{393, 553};
    WindowDrive drive_{{}, "MonState_F"};  // the drive whose items the window shows
};
