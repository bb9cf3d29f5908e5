#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

class QObject;
namespace torvel {
class IniFile;
}

// One diagnostic log line: to the debug memo while one is set, otherwise to LOG.ini under today's
// date (section) and the time (key; a second line in the same second gets "#2", "#3", ...). Line
// breaks in the text are written as "\n" so a logged text never starts a line of its own. The line
// is appended at the end of the file, which is never rewritten: a log too large to be read keeps
// every byte and still takes its lines. A text longer than torvel::kMaxShownText is kept cut,
// with the mark that says so (shown_text.h). Never throws; safe from any thread: one lock orders all
// writers.
void Add2Inf(const QString& text);

// The debug pages' memo: while set, every line is handed to append on memoOwner's thread (the GUI
// thread) and not written to the file. Lines of one thread keep their order. Cleared by
// ClearLogMemo() (the program's end does, so that what it logs is kept) or when memoOwner is
// destroyed.
void SetLogMemo(QObject* memoOwner, std::function<void(const QString&)> append);
void ClearLogMemo();

// Installs the log file object (taking ownership; nullptr frees the current one). Used by
// Init_INI_File and Free_INI_File.
void SwapLogIni(torvel::IniFile* log);

// The time the log stamps lines with; an empty function goes back to the wall clock.
void SetLogTimeSource(std::function<QDateTime()> now);
