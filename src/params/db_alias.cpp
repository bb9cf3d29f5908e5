#include "db_alias.h"

#include <QDir>

#include "regular_file.h"

namespace torvel {

QString resolveDbAlias(const QString& folder, const QString& alias)
{
    const QDir dir(folder);
    const FileBytes file = readRegularFile(dir.filePath(QString::fromLatin1(kDbAliasFile)), kMaxDbAliasFileSize);
    if (!file)
        return {};
    for (const QByteArray& raw : file.bytes.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype eq = line.indexOf(u'=');
        // Section headers, comments and lines without "=" name no alias.
        if (eq <= 0 || line.startsWith(u'[') || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.left(eq).trimmed().compare(alias, Qt::CaseInsensitive) != 0)
            continue;
        const QString path = line.mid(eq + 1).trimmed();
        return path.isEmpty() ? QString() : QDir::cleanPath(dir.absoluteFilePath(path));
    }
    return {};
}

} // namespace torvel
