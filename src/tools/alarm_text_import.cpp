#include "alarm_text_import.h"

#include <algorithm>

#include "file_quote.h"
#include "ini_file.h"
#include "office_reader.h"
#include "text_services.h"

namespace torvel {

namespace {

// The import's texts: messages of the configuration tool's window, where the import runs.
QString msg(int number, const char* def) { return GetMsg(QStringLiteral("ParaConfgTool_F"), number, QString::fromUtf8(def)); }

QString cell(const office::DocxTableText& table, int row, int column)
{
    return alarmCellText(table.cell(row, column));
}

std::vector<AlarmCause> causesOf(const office::DocxTableText& table)
{
    std::vector<AlarmCause> causes;
    for (int r = 2; r <= table.rowCount(); ++r)
        causes.push_back({cell(table, r, 1), cell(table, r, 2), cell(table, r, 3)});
    return causes;
}

// One letter per cause, and INI keys match without regard to case: past Z a letter would name
// the key of an earlier cause again.
constexpr std::size_t kCauseLetters = 26;

// A code cell that holds a 16-bit alarm number in decimal: the section is named after the cell's
// text as it stands, so a table read under the wrong format is caught here.
bool isAlarmNumber(const QString& code)
{
    const QStringView digits = code.startsWith(u'-') ? QStringView(code).mid(1) : QStringView(code);
    if (digits.isEmpty())
        return false;
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    const int value = code.toInt(&ok);
    return ok && value >= -32768 && value <= 32767;
}

// A wrong format choice reads a name or a cause where the code should be.
bool checkCode(const QString& code, int table, int row, QString* error)
{
    if (isAlarmNumber(code))
        return true;
    *error = msg(32, "Table %1, row %2 holds no alarm number (\"%3\"); check the format chosen.")
                 .arg(table).arg(row).arg(torvel::quoteFileText(code));
    return false;
}

bool checkCauses(const AlarmText& alarm, int table, QString* error)
{
    if (alarm.causes.size() <= kCauseLetters)
        return true;
    *error = msg(33, "Alarm %1 (%2) in table %3 has %4 causes; the cause letters A to Z name at most %5.")
                 .arg(torvel::quoteFileText(alarm.code), torvel::quoteFileText(alarm.name))
                 .arg(table)
                 .arg(alarm.causes.size())
                 .arg(kCauseLetters);
    return false;
}

// The language texts the alarm window asks for: nLangSW in decimal.
bool isAlarmLanguage(const QString& lang)
{
    return lang == u"0" || lang == u"1" || lang == u"2";
}

QString literal(const QString& text)
{
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

QString causeLetter(std::size_t index)
{
    return QString(QChar(char16_t(u'A' + index)));
}

// Column names and values of one alarm, in the order both statements list them.
std::vector<std::pair<QString, QString>> alarmColumns(const AlarmText& alarm, const QString& lang)
{
    std::vector<std::pair<QString, QString>> out{{"Name" + lang, alarm.name}, {"Content" + lang, alarm.content}};
    for (std::size_t i = 0; i < alarm.causes.size(); ++i) {
        const QString suffix = causeLetter(i) + lang;
        out.push_back({"Reason" + suffix, alarm.causes[i].reason});
        out.push_back({"Check" + suffix, alarm.causes[i].check});
        out.push_back({"Handle" + suffix, alarm.causes[i].handle});
    }
    return out;
}

bool flushIni(IniFile& ini, QString* error)
{
    QString why;
    if (ini.flush(&why))
        return true;
    if (error)
        *error = msg(34, "Cannot write %1: %2").arg(ini.fileName(), why);
    return false;
}

} // namespace

QString alarmCellText(const QString& raw)
{
    QString text = raw;
    for (QChar& c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    qsizetype begin = 0, end = text.size();
    auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    QString out = text.mid(begin, end - begin);
    out.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
    return out;
}

std::optional<std::vector<AlarmText>> readAlarmDocument(const QString& path, AlarmDocFormat format, QString* error)
{
    QString why;
    QString* const reason = error ? error : &why;
    const auto doc = office::readDocx(path);
    if (!doc) {
        *reason = doc.error;
        return std::nullopt;
    }
    const auto& tables = doc.content->tables;
    std::vector<AlarmText> alarms;
    if (format == AlarmDocFormat::PerTable) {
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const auto& table = tables[t];
            AlarmText a{cell(table, 1, 1), cell(table, 1, 2), cell(table, 1, 3), causesOf(table)};
            if (!checkCode(a.code, int(t + 1), 1, reason) || !checkCauses(a, int(t + 1), reason))
                return std::nullopt;
            alarms.push_back(std::move(a));
        }
        return alarms;
    }
    if (tables.empty())
        return alarms;
    const auto& overview = tables.front();
    for (int r = 2; r <= overview.rowCount(); ++r) {
        AlarmText a{cell(overview, r, 1), cell(overview, r, 2), cell(overview, r, 3), {}};
        if (!checkCode(a.code, 1, r, reason))
            return std::nullopt;
        if (std::size_t(r) <= tables.size())
            a.causes = causesOf(tables[std::size_t(r - 1)]);
        if (!checkCauses(a, r, reason))
            return std::nullopt;
        alarms.push_back(std::move(a));
    }
    return alarms;
}

QString alarmUpdateStatement(const AlarmText& alarm, const QString& lang)
{
    QStringList sets;
    for (const auto& [column, value] : alarmColumns(alarm, lang))
        sets << column + "=" + literal(value);
    return "update Alarm_Info set " + sets.join(", ") + " where Code=" + literal(alarm.code);
}

QString alarmInsertStatement(const AlarmText& alarm, const QString& lang)
{
    QStringList columns{QStringLiteral("Code")}, values{literal(alarm.code)};
    for (const auto& [column, value] : alarmColumns(alarm, lang)) {
        columns << column;
        values << literal(value);
    }
    return "insert into Alarm_Info (" + columns.join(", ") + ") values (" + values.join(", ") + ")";
}

bool importAlarmTexts(const std::vector<AlarmSource>& sources, AlarmDocFormat format, const QString& iniPath,
                      const std::function<void(const QString&)>& log, QString* error)
{
    QString why;
    QString* const reason = error ? error : &why;
    // The language text becomes part of every key name: one the alarm window never asks for, or
    // one holding "=", would write keys that read back under another name or not at all.
    for (const AlarmSource& s : sources)
        if (!isAlarmLanguage(s.lang)) {
            *reason = msg(35, "The language text \"%1\" of %2 is none the alarm window reads: 0 (English), "
                              "1 (繁中) or 2 (簡中).")
                          .arg(s.lang, s.path);
            return false;
        }
    std::vector<std::vector<AlarmText>> docs;
    for (const AlarmSource& s : sources) {
        auto alarms = readAlarmDocument(s.path, format, &why);
        if (!alarms) {
            *reason = msg(28, "Read Parameter Value From Word File Failed!") + "\n" + s.path + ": " + why;
            return false;
        }
        docs.push_back(std::move(*alarms));
    }
    IniFile ini(iniPath);
    std::size_t count = 0;
    for (const auto& d : docs)
        count = std::max(count, d.size());
    // Alarm by alarm, each key of all languages in turn, so a section reads Name0, Name1, ...
    for (std::size_t t = 0; t < count; ++t) {
        std::vector<std::size_t> taking;
        for (std::size_t k = 0; k < docs.size(); ++k)
            if (t < docs[k].size())
                taking.push_back(k);
        auto section = [&](std::size_t k) { return "ALE" + docs[k][t].code; };
        for (std::size_t k : taking) {
            ini.writeString(section(k), "Name" + sources[k].lang, docs[k][t].name);
            log(QStringLiteral("1=>%1:%2=%3")
                    .arg(t + 1)
                    .arg(docs[k][t].code, docs[k][t].name));
        }
        for (std::size_t k : taking) {
            ini.writeString(section(k), "Content" + sources[k].lang, docs[k][t].content);
            log(QStringLiteral("2=>%1:%2=%3")
                    .arg(t + 1)
                    .arg(docs[k][t].code, docs[k][t].content));
        }
        std::size_t causes = 0;
        for (std::size_t k : taking)
            causes = std::max(causes, docs[k][t].causes.size());
        for (std::size_t c = 0; c < causes; ++c) {
            const auto put = [&](const char* key, QString AlarmCause::*field) {
                for (std::size_t k : taking) {
                    if (c >= docs[k][t].causes.size())
                        continue;
                    const QString name = key + causeLetter(c) + sources[k].lang;
                    ini.writeString(section(k), name, docs[k][t].causes[c].*field);
                    log(section(k) + " " + name);
                }
            };
            put("Reason", &AlarmCause::reason);
            put("Check", &AlarmCause::check);
            put("Handle", &AlarmCause::handle);
        }
    }
    // One write for the whole import: the file holds all of it or, on failure, what it held before.
    return flushIni(ini, reason);
}

} // namespace torvel
