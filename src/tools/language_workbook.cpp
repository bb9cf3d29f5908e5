/*
 * Sorts the lines of a language file into one worksheet per language and saves them as an xlsx
 * workbook. A key's language is the number after its first point, or after "Cap" in keys holding
 * ".Cap.", and only 0 to 2 are accepted. A line is split at its first "=", and lines that cannot
 * be sorted go to all three sheets so each sheet keeps the file's order.
 */
#include "language_workbook.h"

#include <QDir>

#include "text_services.h"
#include "xlsx_writer.h"

namespace torvel {

int sheetOfKey(const QString& key)
{
    QString langText;
    if (key.contains(QStringLiteral(".Cap."))) {
        // The text after "Cap" and one more character, e.g. "Btn.Cap.1" gives "1".
        langText = key.mid(key.indexOf(QStringLiteral("Cap")) + 4);
    } else {
        const qsizetype point = key.indexOf(u'.');
        if (point < 0)
            return -1;
        // Everything after the first point, e.g. "Title.2" gives 2, while "A.B.1" gives "B.1", no
        // number, so -1.
        langText = key.mid(point + 1);
    }
    bool ok = false;
    const int lang = langText.trimmed().toInt(&ok);
    return ok && lang >= 0 && lang <= 2 ? lang : -1;
}

LanguageLine parseLanguageLine(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
        return {};
    const int lang = sheetOfKey(line.left(eq));
    if (lang < 0)
        return {};
    // The key keeps its "=", e.g. "Title.1=Hello" gives key "Title.1=" and text "Hello" for sheet
    // 1.
    return {lang, line.left(eq + 1), line.mid(eq + 1)};
}

bool exportLanguageWorkbook(const QStringList& lines, const QString& path, QString* error, std::array<int, 3>* rows)
{
    return exportLanguageWorkbook(
        lines.size(), [&](qsizetype i) { return lines[i]; }, path, error, rows);
}

bool exportLanguageWorkbook(qsizetype count, const std::function<QString(qsizetype)>& lineAt, const QString& path,
                            QString* error, std::array<int, 3>* rows)
{
    office::XlsxWriter book;
    for (const QString& name : kLanguageSheets) {
        const int sheet = book.addSheet(name);
        book.setColumnWidth(sheet, 1, 20);
        book.setColumnWidth(sheet, 2, 60);
    }
    // Each sheet's next free row, counted from 1; column 1 takes the key, column 2 the text.
    std::array<int, 3> next{1, 1, 1};
    for (qsizetype i = 0; i < count; ++i) {
        const QString line = lineAt(i);
        const LanguageLine parsed = parseLanguageLine(line);
        // A line that is no language entry, such as a section header or a blank line, goes to
        // column 1 of every sheet.
        if (parsed.lang < 0) {
            for (int s = 0; s < 3; ++s)
                book.setText(s, next[std::size_t(s)]++, 1, line);
            continue;
        }
        int& row = next[std::size_t(parsed.lang)];
        book.setText(parsed.lang, row, 1, parsed.key);
        book.setText(parsed.lang, row, 2, parsed.text);
        ++row;
    }
    // rows receives each sheet's next free row, one past its last written row, even when the save
    // below fails.
    if (rows)
        *rows = next;
    if (path.trimmed().isEmpty()) {
        if (error)
            *error = GetMsg(QStringLiteral("Torvel_Tools_F"), 20, QStringLiteral("No workbook file given"));
        return false;
    }
    QString reason;
    if (book.save(path, &reason))
        return true;
    if (error)
        *error = GetMsg(QStringLiteral("Torvel_Tools_F"), 21, QStringLiteral("Cannot save the workbook %1: %2"))
                     .arg(QDir::toNativeSeparators(path), reason);
    return false;
}

} // namespace torvel
