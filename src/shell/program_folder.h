#pragma once

#include <QString>

// The folder of the program file, with its trailing separator: where the settings, help files and
// sibling programs live.
QString ProgramFolder();
