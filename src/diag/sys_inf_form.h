#pragma once

#include <QWidget>
#include <optional>

#include "clock.h"
#include "drive_codes.h"
#include "drive_jobs.h"
#include "window_drive.h"

class QComboBox;
class QGroupBox;
class QTableWidget;

// The system information window: the link settings, the kind of device on the line, and for a
// drive of the series its firmware version, its rating and its motor's rating, with a table of
// motor data for a chosen motor series. It reads the drive at every activation.
class TSysInf_F final : public QWidget {
public:
    explicit TSysInf_F(std::optional<DriveCodes> codes, torvel::Clock& clock = torvel::steadyClock(),
                       QWidget* parent = nullptr);

    // The designed size, or more when the texts of the language need it.
    QSize sizeHint() const override { return QSize(753, 566).expandedTo(minimumSizeHint()); }

    // Shows the link settings at once and reads the drive on the jobs' worker; the device and model
    // cells show what it found when it reports.
    void FormActivate();
    // The activation's read of the drive is on its way.
    bool driveReading() const;
    // The texts the window builds itself, in the current language: the grids' labels, the device
    // found at the last activation, the motor labels and the list's first entry.
    void Relabel();
    void cbMoSeriesChange();
    void SelectMotorSeries(int motorType);

    // The list entry of a motor type code (0 "Motor Series" when the code has none).
    static int SeriesEntryOf(int motorType);
    // The device's name by its id.
    static QString DeviceName(std::uint32_t id);
    // The firmware version's text: P0-00 in thousandths, shortest form ("1.012", "1").
    static QString VersionText(std::int16_t version);
    // Entry `code` of the settings window's baud list, or the code and its rate when the list has no
    // such entry.
    static QString BaudText(int code);

    QTableWidget* sgPort;
    QTableWidget* sgModelInf;
    QGroupBox* gbMotorInf;
    QComboBox* cbMoSeries;
    QTableWidget* sgMotor;

    static constexpr int kMotorRows = 22;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    struct DriveFacts {
        std::uint32_t id = 0;
        std::int16_t version = 0;
        std::int16_t inertia = 0;
        std::int16_t watt = 0;
        std::int16_t motor = 0;
        bool codesMissing = false;  // a drive of the series, but no DriveCodes.ini to read it
        bool another = false;       // another drive answers in the place of the window's
    };
    // The job that reads the device and, for a drive of the series, its model (on the worker).
    DriveJobs::Job driveJob() const;
    void driveRead(const DriveJobs::Outcome& o);
    void fillPortGrid();
    void showModel(const DriveFacts& facts);
    void setCell(QTableWidget* grid, int col, int row, const QString& text);
    void fitMotorGrid();

    std::optional<DriveCodes> codes_;
    torvel::Clock& clock_;
    // What the last activation found on the line.
    enum class Device { NotAsked, Answered, CodesMissing, Silent, Another };
    Device device_ = Device::NotAsked;
    std::uint32_t deviceId_ = 0;
    WindowDrive drive_{{}, "SysInf_F"};
    ActivationRead* activationRead_ = nullptr;  // from the first good read of a drive of the series
};
