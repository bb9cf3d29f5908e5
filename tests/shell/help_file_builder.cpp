/*
 * Writes each given file under the folder and lists it in a .hhp project. It then runs chmcmd
 * there and returns an empty string only when the named .chm appears, otherwise a message saying
 * what failed. png encodes a solid red picture for pages to show.
 */
#include "help_file_builder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Searches PATH; empty when chmcmd is absent.
QString compiler() { return QStandardPaths::findExecutable(QStringLiteral("chmcmd")); }

} // namespace

bool HelpFileBuilder::available() { return !compiler().isEmpty(); }

QString HelpFileBuilder::build(const QString& folder, const QString& fileName,
                               const std::map<QString, QByteArray>& files)
{
    const QDir dir(folder);
    QByteArray project = "[OPTIONS]\r\nCompiled file=" + fileName.toUtf8() + "\r\nTitle=Test\r\n\r\n[FILES]\r\n";
    for (const auto& [name, content] : files) {
        const QString path = dir.filePath(name);
        // Creates nested folders, such as HTML for "HTML/a.htm".
        if (!dir.mkpath(QFileInfo(path).path()))
            return QStringLiteral("cannot make the folder of ") + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return QStringLiteral("cannot write ") + name;
        // The project names files with backslashes, so "HTML/a.htm" is listed as "HTML\a.htm".
        project += QString(name).replace(u'/', u'\\').toUtf8() + "\r\n";
    }
    const QString projectName = fileName + QStringLiteral(".hhp");
    QFile p(dir.filePath(projectName));
    if (!p.open(QIODevice::WriteOnly) || p.write(project) != project.size())
        return QStringLiteral("cannot write the project file");
    p.close();
    QProcess compile;
    compile.setWorkingDirectory(folder);
    compile.setProcessChannelMode(QProcess::MergedChannels);
    compile.start(compiler(), {QStringLiteral("--no-html-scan"), projectName});
    // Gives up after 60 seconds instead of blocking the test.
    if (!compile.waitForFinished(60000))
        return QStringLiteral("chmcmd did not finish");
    // Success depends on the output file, not on the exit code; the merged output explains a
    // failure.
    if (!QFile::exists(dir.filePath(fileName)))
        return QStringLiteral("chmcmd made no file: ") + QString::fromLocal8Bit(compile.readAll());
    return {};
}

QByteArray HelpFileBuilder::png(int w, int h)
{
    QImage pic(w, h, QImage::Format_RGB32);
    pic.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    pic.save(&buffer, "PNG");
    return bytes;
}
