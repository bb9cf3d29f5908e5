#pragma once

#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "clock.h"
#include "drive_codes.h"
#include "drive_jobs.h"
#include "user_wait.h"
#include "window_drive.h"

class QLabel;
class QPushButton;
class QFrame;

// The analog zero window: shows the offsets of the speed and torque command inputs (P4-22, P4-23,
// mV) and zeroes either input on request, the drive then taking the voltage at the input as its
// zero. The zeroing command needs P2-08 unlocked; the window closes the unlock again on every path.
class TAnalogZero_F final : public QWidget {
public:
    // codes: the drive's P2-08 codes (DriveCodes.ini); without them zeroing is refused.
    explicit TAnalogZero_F(std::optional<DriveCodes> codes, torvel::Clock& clock = torvel::userWaitClock(),
                           QWidget* parent = nullptr);

    QSize sizeHint() const override { return {619, 469}; }

    void FormActivate();
    // The texts the window builds itself, in the current language: the outcome of the last
    // zeroing and the controller in the pictures.
    void Relabel();
    void bbSpeedClick();
    void bbTorqueClick();
    // Reads the offsets on the jobs' worker; the fields show them when it reports.
    void ReadOffsets();
    // The activation's read of the offsets is on its way.
    bool offsetsReading() const;

    QPushButton* bbSpeed;
    QPushButton* bbTorque;
    QLabel* StaticText1;
    QLabel* StaticText2;
    QLabel* stInfo;
    QLabel* stNote;

    static constexpr int kMeasureWaitMs = 400;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // How far a zeroing command got: not sent (or refused), sent without an answer (the drive may
    // have zeroed the input or not), done, or done with P2-08 left unconfirmed.
    enum class ZeroSent { NotSent, Unanswered, Done, DoneNotClosed };
    void zero(std::uint16_t command, QPushButton* button, const QString& successDefault);
    ZeroSent sendZeroCommand(std::uint16_t command, QString& error);
    // Reads the offsets into their fields under the lock, speed first; how many it read, with the
    // failure's text when not both.
    int readOffsets(QString& error);
    void offsetsArrived(const std::vector<std::uint16_t>& words);
    void offsetsRead(const DriveJobs::Outcome& o);
    void buildPictures(QFrame* panel);
    void drawPictures();
    // The status line: the last zeroing's outcome in the current language.
    void showZeroOutcome();
    // The offsets were read: a zeroing that waited for its new offset is simply done.
    void zeroOffsetRead();

    enum class ZeroState { Failed, Unanswered, Done, DoneOffsetOwed };
    struct ZeroOutcome {
        QPushButton* button;
        ZeroState state;
        QString successDefault;
    };
    std::optional<ZeroOutcome> lastZero_;
    std::array<QLabel*, 4> images_{};

    std::optional<DriveCodes> codes_;
    // The last zeroing's box text when the lock of P2-08 stays owed to the drive; empty otherwise.
    QString lockOwedText_;
    torvel::Clock& clock_;
    DriveReread* offsetsReread_ = nullptr;
    ActivationRead* activationRead_ = nullptr;
    WindowDrive drive_{{}, "AnalogZero_F"};  // from the first good read of the offsets
};
