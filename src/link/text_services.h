#pragma once

#include <QString>

// Looked-up user texts with the English text built in as the default.
// Message.ini: section, key "<number>.<language>".
QString GetMsg(const QString& section, int number, const QString& def);
// SysMessage.ini, section "Global value".
QString GetGlobalMsg(int number, const QString& def);
