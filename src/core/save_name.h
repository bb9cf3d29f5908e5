#pragma once

#include <QFileInfo>
#include <QString>

// A name chosen in a save dialog with the dialog's default extension added when the name has none
// ("mytest" and "mytest." give "mytest.par"), as the file dialogs of the old toolkit did.
inline QString withDefaultSuffix(const QString& path, const QString& suffix)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || !info.suffix().isEmpty())
        return path;
    return path.endsWith(QLatin1Char('.')) ? path + suffix : path + QLatin1Char('.') + suffix;
}
