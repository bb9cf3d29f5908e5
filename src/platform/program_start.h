#pragma once

namespace torvel {

// What each of the programs does first, before it creates its application object. A write past
// the file size limit (ulimit -f) then fails as a full disk does, and the program refuses it as it
// refuses any write it cannot finish, instead of being ended by SIGXFSZ halfway through a log line
// or a settings file. Then the display check (display_check.h): false when the program cannot run.
bool startProgram(const char* program, int argc, char** argv);

} // namespace torvel
