#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace torvel {

class IniFile;

struct AlarmCause {
    QString reason;
    QString check;
    QString handle;
};

// One alarm as a document describes it: its code, name, description and causes in row order.
struct AlarmText {
    QString code;
    QString name;
    QString content;
    std::vector<AlarmCause> causes;
};

// Format 1: the first table lists code, name and description of every alarm, each alarm's causes
// are in the table that follows in the same order. Format 2: every table is one alarm, its first
// row holding code, name and description.
enum class AlarmDocFormat { Overview = 1, PerTable = 2 };

// A cell as the alarm texts keep it: one line, no blanks or control characters at its ends; line
// breaks and tabs inside become blanks so that AlarmInf.ini keeps one entry per line.
QString alarmCellText(const QString& raw);

// The alarms of a .docx file; an error text (and nothing) when the file cannot be read, when a
// table holds no alarm number where the format puts the code (naming the table and row), or when
// an alarm has more causes than the letters A to Z can name.
std::optional<std::vector<AlarmText>> readAlarmDocument(const QString& path, AlarmDocFormat format,
                                                        QString* error);

// The statements of Alarm_Info that the single-language import lists; values are SQL literals.
QString alarmUpdateStatement(const AlarmText& alarm, const QString& lang);
QString alarmInsertStatement(const AlarmText& alarm, const QString& lang);

// One document of an import with the language text of its keys.
struct AlarmSource {
    QString path;
    QString lang;
};

// Writes the alarm texts of one to three documents, read side by side, into AlarmInf.ini: the keys
// of each alarm in the alarm's section, replaced in place, other keys left as they were. log gets
// the progress lines. All or nothing: false with *error, and the file as it was, when a language
// text is not one the alarm window reads (0, 1 or 2), a document cannot be read or is refused, or
// the file cannot be written, or was not read whole (then it is never written over).
bool importAlarmTexts(const std::vector<AlarmSource>& sources, AlarmDocFormat format, const QString& iniPath,
                      const std::function<void(const QString&)>& log, QString* error);

} // namespace torvel
