#pragma once

#include <QString>
#include <cstdint>

// The settings of an auto-tuning run as the drive takes them (P2-44..P2-46) and the run's timing.
struct TuneSettings {
    int turns = 0;        // P2-44, 1..3
    int frequency10 = 0;  // P2-45, in 0.1 Hz, 10..100
    int seconds = 0;      // P2-46, 1..60
};

// Reads the three entries of the on-line page, in the order turns, frequency, time. The frequency
// takes one decimal ("3.5" is 35). A refusal is thrown as a TextError: the range message of the
// first field out of range, or the conversion text of a field that is no number.
TuneSettings ParseTuneSettings(const QString& turns, const QString& frequency, const QString& seconds);

// P2-45 as the frequency entry shows it: 35 is "3.5", 30 is "3".
QString FrequencyText(std::uint16_t p2_45);

// Timing of a run of `seconds` polled every kTunePollMs.
struct TunePlan {
    int timeoutMs = 0;     // 1.5 x the run time
    int timeLeftMs = 0;    // the nominal run time, rounded up to whole polls of two
    int progressMax = 0;
};
constexpr int kTunePollMs = 250;
TunePlan PlanTuneRun(int seconds);
