#pragma once

#include <QColor>
#include <QString>
#include <cstdint>

// How the digital I/O window names and shows its rows: function names from SysMessage.ini, the
// contact kind of a function code, and which state word decides an output's display.

constexpr int kDiCount = 6;
constexpr int kDoCount = 3;

// A code of 100 or more is a normally open contact, below 100 a normally closed one.
inline bool NormallyOpen(std::uint16_t code) { return code >= 100; }
// The function name of an input's or output's code; a normally closed one ends with " (B)".
QString DiFunctionText(std::uint16_t code);
QString DoFunctionText(std::uint16_t code);
// Label colours of a function: background and text.
QColor FunctionBackground(std::uint16_t code);
QColor FunctionTextColour(std::uint16_t code);

// Output i shows the forcing word while any output is forced, else the drive's output states.
bool DoShownOn(std::uint16_t force, std::uint16_t status, int i);

// The four looks of a state text.
enum class IoLook { On, Off, NotPolled, PollFailed };
QString IoLookText(IoLook look);
QColor IoLookBackground(IoLook look);
QColor IoLookTextColour(IoLook look);
