#pragma once

#include "clock.h"

class TTorvelB_B_About_F;

extern TTorvelB_B_About_F* TorvelB_B_About_F;

// The program's start: the splash, the main window and the hidden dialogs in their fixed order,
// the settings dialog confirmed (through the about box) before the main window shows. False when
// the main window could not be made; the reason was shown and the program is to end.
bool StartUp(torvel::Clock& clock = torvel::steadyClock());
// Frees what StartUp made, the main window first (it stops the workers and writes the settings).
void ShutDown();
// StartUp, the message loop, ShutDown, and the link's port closed last. The program's exit code.
int RunTorvelB();
