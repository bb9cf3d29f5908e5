#pragma once

#include <QString>

// Writers of the parameter file (.par) from the workspace (para_workspace.h), on the GUI thread.
// Each returns true when the whole file was written and is in place; otherwise it leaves the
// reason in sErrMsg and returns false. A file is replaced only once the new one is complete, so a
// failed save never destroys the file that was there.

// Current layout, file code 0x6730: the editor's save.
bool Save_Parameter_File(const QString& fileName);

// Older layout, file code 0x2319: the setup wizard's save.
bool Save_Parameter_File_2319(const QString& fileName);
