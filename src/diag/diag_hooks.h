#pragma once

#include <QString>
#include <functional>

// What the diagnostic windows take from the application shell, which sits above them: the help
// pages, the drive and motor rating texts and the settings window's protocol and baud texts. The
// program installs them at start-up; without a hook the call gives an empty text or does nothing.
struct DiagHooks {
    std::function<void(int helpId)> showHelp;
    std::function<QString(int inertiaClass, int wattCode)> driveTypeText;
    std::function<QString(int motorType)> motorTypeText;
    std::function<QString(int wattIndex)> wattModelText;
    std::function<QString(int inertiaIndex)> inertiaText;
    // Entry `code` of the settings window's protocol and baud lists; empty when there is none.
    std::function<QString(int code)> protocolText;
    std::function<QString(int code)> baudText;
};

void SetDiagHooks(DiagHooks hooks);
const DiagHooks& diagHooks();
void DiagShowHelp(int helpId);
