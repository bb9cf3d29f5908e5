#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "clock.h"
#include "drive_jobs.h"
#include "window_drive.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
namespace torvel { class IniFile; }

// The alarm window: the drive's present alarm with its picture and its texts from AlarmInf.ini
// (name, description, causes A to J with check and remedy), the last five alarms, a look-up of any
// code's texts, and the reset of the present alarm by a software pulse of DI6.
class TAlarm_f final : public QWidget {
public:
    // folder: the program folder, which holds AlarmInf.ini and the pictures icons/A<code>.jpg.
    explicit TAlarm_f(const QString& folder, torvel::Clock& clock = torvel::steadyClock(), QWidget* parent = nullptr);
    ~TAlarm_f() override;

    QSize sizeHint() const override { return {640, 520}; }

    // Sets the window up at once and reads the present alarm on the jobs' worker; the alarm page
    // shows it when the worker reports.
    void FormActivate();
    // The activation's read of the present alarm is on its way.
    bool alarmReading() const;
    // The texts the window builds itself, in the current language: the grids' headers and the
    // alarm texts shown.
    void Relabel();
    void RefreshAlarmPage();
    void btAlarmResetClick();
    void ShowAlarmTexts(const QString& code);
    std::int16_t CurAlarm() const { return nCurAlarm; }
    bool HasPicture() const;
    // The present alarm is read again once the drive answers.
    bool alarmOwed() const;

    // Alarm codes a reset cannot clear, and the message number that says why (0: a reset can).
    static int ResetRefusal(std::int16_t code);
    // DI functions that a moment of alarm-reset use could make dangerous (servo on, emergency stop
    // and the two limits), by the function register's value.
    static bool RiskyDi6Function(std::uint16_t value);

    QTabWidget* PageControl1;
    QLabel* StaticText4;
    QLabel* StaticText5;
    QLabel* StaticText6;
    QLabel* imgAlarm;
    QTableWidget* sgAlarm;
    QTableWidget* sgALMhistory;
    QLineEdit* Edit1;
    QPushButton* bbShow;
    QPushButton* btAlarmReset;

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The grids' headings in the current language; the alarm shown stays.
    void RelabelGrids();
    void InitAlarmGrids();
    bool ReadCurrentAlarm();
    void ReadAlarmHistory();
    void ClearAlarmGrids();
    // Under the lock: the present alarm into nCurAlarm; foreign when the device is of another series.
    bool readAlarmCode(QString& error, bool& foreign);
    // The number, picture and texts of nCurAlarm.
    void showCurrentAlarm();
    // The activation's read of the present alarm has come back.
    void alarmRead(const DriveJobs::Outcome& o);
    // A read of the present alarm that failed: another series' device shows nothing; otherwise the
    // last number read stays, and is read again once the drive answers. Then the failure's box.
    void alarmReadFailed(const QString& error, bool foreign);
    bool pulseDi6(QString& error, QString& owedText);
    void showPicture();
    void tellUnreadableTexts();
    QString text(const QString& code, const QString& key) const;
    void setCell(QTableWidget* grid, int col, int row, const QString& text);

    QString folder_;
    torvel::Clock& clock_;
    std::unique_ptr<torvel::IniFile> AlarmIni;
    bool unreadableTold_ = false;
    std::int16_t nCurAlarm = 0;
    QString shownCode_;  // the code whose texts the alarm page shows; null when none
    DriveReread* alarmReread_ = nullptr;
    ActivationRead* activationRead_ = nullptr;
    WindowDrive drive_{{}, "Alarm_f"};  // from the first good read of the present alarm
};
