#pragma once

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// An xdg-open of our own first on PATH while it lives: it records each address it is given and
// ends as the desktop's would, 0 when a program took the address, 3 ("no method available") when
// none is set up. Missing() leaves no xdg-open on PATH at all.
class XdgOpenStandIn {
public:
    enum class Desktop { Opens, NoMethod, Missing };

    explicit XdgOpenStandIn(Desktop desktop) : path_(qgetenv("PATH"))
    {
        if (desktop != Desktop::Missing) {
            QFile script(dir_.filePath(QStringLiteral("xdg-open")));
            script.open(QIODevice::WriteOnly);
            script.write("#!/bin/sh\nprintf '%s\\n' \"$#:$*\" >> '" + log().toUtf8() + "'\n");
            if (desktop == Desktop::NoMethod)
                script.write("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // With no xdg-open, only the empty folder is searched.
        qputenv("PATH", desktop == Desktop::Missing ? dir_.path().toUtf8() : dir_.path().toUtf8() + ':' + path_);
    }
    ~XdgOpenStandIn() { qputenv("PATH", path_); }
    XdgOpenStandIn(const XdgOpenStandIn&) = delete;
    XdgOpenStandIn& operator=(const XdgOpenStandIn&) = delete;

    // Each call as "<argument count>:<arguments>".
    QStringList calls() const
    {
        QFile f(log());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    QString log() const { return dir_.filePath(QStringLiteral("opened.log")); }

    QTemporaryDir dir_;
    QByteArray path_;
};
