#pragma once

#include <QString>
#include <array>
#include <cstdint>

// Texts for the power rating and motor type codes that a drive or keypad block reports. Firmware
// up to version 5 names its ratings by an older watt index and inertia index (the Old/Watt/Inertia
// functions); later firmware reports a J type (1 L, 2 M, 3 H, 4 MH) and a watt code.

extern const std::array<const char*, 13> WattNames;
extern const std::array<const char*, 3> InertiaNames;

QString DriveTypeText(int jType, int wattCode);
QString MotorTypeText(int motorType);
QString WattModelText(std::int16_t wattIndex);
QString InertiaText(std::int16_t inertiaIndex);
QString OldModelText(std::int16_t wattIndex, std::int16_t inertiaIndex);
// The short rating shown for a keypad block's model; "--" for a pair without a name.
QString ShortWattText(int jType, int wattCode);
