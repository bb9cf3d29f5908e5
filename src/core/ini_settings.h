#pragma once

#include <QString>
#include <atomic>

#include "ini_file.h"

// The five INI files of the program folder, open from Init_INI_File to Free_INI_File.
extern std::atomic<torvel::IniFile*> CaptionIni;  // Caption.ini: captions, parameter names
extern std::atomic<torvel::IniFile*> MessageIni;  // Message.ini
extern std::atomic<torvel::IniFile*> SettingIni;  // TorvB_SW.ini: the settings below
extern std::atomic<torvel::IniFile*> SysMsgIni;   // SysMessage.ini
extern std::atomic<torvel::IniFile*> LogIni;      // LOG.ini: the diagnostic log

extern std::atomic<int> nS20M2;             // [SCOPE] S20M2: scope buffer in blocks of 40000
extern std::atomic<int> nScopeShakingMode;  // [SCOPE] ScopeShakingMode: 1 or 2

// The folder the INI files, help files and sibling programs live in, with a trailing '/': the
// running program's folder, unless a test chose another.
QString ProgramFolder();
// An empty path goes back to the program's own folder.
void SetProgramFolder(const QString& path);

// Opens Caption.ini, Message.ini, TorvB_SW.ini, SysMessage.ini and LOG.ini, in that order, and
// registers the [Ports] entries of TorvB_SW.ini ("Com1=/dev/ttyUSB0") as port devices. A missing
// file is an empty one. False when one of the first four exists but cannot be read: the reason is
// shown and left in sErrMsg, and the objects opened before it stay until Free_INI_File.
bool Init_INI_File();
// After a failed Init_INI_File: the file that could not be read and why, as every reader says it
// ("<file>: the file is not a regular file").
QString IniFileRefusal();
// Frees the objects without writing them.
void Free_INI_File();

int ReadLangSW();
void ReadCommSetting(int& port, int& station, int& baud, int& protocol);
int ReadS20M2();
int ReadShakingMode();

// Each write changes the settings file in memory and writes it back at once (WriteCommSetting
// once for its four keys). A failed write is shown, logged and left in sErrMsg, and returns false;
// the values stay changed in memory and go out with the next successful write.
bool WriteLangSW(int language);
bool WriteCommSetting(int port, int station, int baud, int protocol);
bool WriteS20M2(int value);
bool WriteShakingMode(int value);
