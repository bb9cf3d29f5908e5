#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "clock.h"
#include "drive_codes.h"

class QLabel;
class QPushButton;
class QFrame;

// The analog zero window: shows the offsets of the speed and torque command inputs (P4-22, P4-23,
// mV) and zeroes either input on request, the drive then taking the voltage at the input as its
// zero. The zeroing command needs P2-08 unlocked; the window closes the unlock again on every path.
class TAnalogZero_F final : public QWidget {
public:
    // codes: the drive's P2-08 codes (DriveCodes.ini); without them zeroing is refused.
    explicit TAnalogZero_F(std::optional<DriveCodes> codes, torvel::Clock& clock = torvel::steadyClock(),
                           QWidget* parent = nullptr);

    QSize sizeHint() const override { return {619, 469}; }

    void FormActivate();
    // The texts the window builds itself, in the current language: the outcome of the last
    // zeroing and the controller in the pictures.
    void Relabel();
    void bbSpeedClick();
    void bbTorqueClick();
    void ReadOffsets();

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
    void zero(std::uint16_t command, QPushButton* button, const QString& successDefault);
    bool sendZeroCommand(std::uint16_t command);
    void buildPictures(QFrame* panel);
    void drawPictures();
    void showZeroOutcome();

    struct ZeroOutcome {
        QPushButton* button;
        bool ok;
        QString successDefault;
    };
    std::optional<ZeroOutcome> lastZero_;
    std::array<QLabel*, 4> images_{};

    std::optional<DriveCodes> codes_;
    torvel::Clock& clock_;
};
