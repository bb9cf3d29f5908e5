#pragma once

// Gives the shell what the later subsystems bring: the parameter worker, the parameter editor
// (made in the program folder), the hand-off of a chosen parameter file to the editor, and the
// editor's help, model and watt texts. The program calls it once before RunTorvelB().
void InstallTorvelBSeams();
