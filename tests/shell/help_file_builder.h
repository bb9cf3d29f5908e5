#pragma once

#include <QByteArray>
#include <QString>
#include <map>

// Compiles a small .chm help file in a folder with the Free Pascal help compiler (chmcmd), the
// way the help authors' tools make the real ones.
struct HelpFileBuilder {
    // True when chmcmd is installed; tests that need a help file skip without it.
    static bool available();

    // files: path inside the help file ("HTML/010MAIN.htm") and content. Writes folder/fileName;
    // empty on success, else what went wrong.
    static QString build(const QString& folder, const QString& fileName, const std::map<QString, QByteArray>& files);

    // A picture of w x h pixels as PNG bytes.
    static QByteArray png(int w, int h);
};
