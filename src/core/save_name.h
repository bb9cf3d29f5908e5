#pragma once

#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// A name chosen in a save dialog with the dialog's default extension added when the name has none
// ("mytest" and "mytest." give "mytest.par"), as the file dialogs of the old toolkit did.
inline QString withDefaultSuffix(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || !info.suffix().isEmpty())
        return path;
    return path.endsWith(QLatin1Char('.')) ? path + suffix : path + QLatin1Char('.') + suffix;
}

// The extension a file dialog's filter entry stands for: its first pattern's ("Excel File [*.xlsx]
// (*.xlsx *.xls)" gives "xlsx"); empty for an entry of every file ("(*)") or of none. The patterns
// are read from the entry's last parentheses, so a translated name with brackets of its own
// still gives its type.
inline QString suffixOfFilterEntry(const QString& entry)
{
    const int open = entry.lastIndexOf(QLatin1Char('('));
    const int close = entry.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close < open)
        return {};
    const QStringList patterns =
        entry.mid(open + 1, close - open - 1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (patterns.isEmpty())
        return {};
    static const QRegularExpression plain(QStringLiteral("^\\*\\.([A-Za-z0-9_]+)$"));
    const QRegularExpressionMatch m = plain.match(patterns.first());
    return m.hasMatch() ? m.captured(1).toLower() : QString();
}

// A name chosen in a save dialog whose file type follows the entry the user chose: a name without
// an extension takes that type's, or fallback when the entry names no type (all files) or the
// dialog did not say which entry was chosen.
inline QString withChosenSuffix(const QString& path, const QString& chosenFilter, const QString& fallback)
{
    const QString chosen = suffixOfFilterEntry(chosenFilter);
    return withDefaultSuffix(path, chosen.isEmpty() ? fallback : chosen);
}
