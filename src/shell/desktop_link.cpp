#include "desktop_link.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#include "prompter.h"

void OpenLinkOnDesktop(QWidget* owner, const QUrl& url, const QString& failureText, const QString& title)
{
    // Not QDesktopServices: it starts xdg-open detached and calls that a success, so a desktop
    // without a browser would leave the user with no page and no word. The process belongs to the
    // application, so closing the window that asked does not end a browser started in the
    // foreground.
    auto* process = new QProcess(QCoreApplication::instance());
    const QPointer<QWidget> asker(owner);
    const auto report = [process, asker, failureText, title](bool failed) {
        process->deleteLater();
        if (failed)
            prompter().warn(asker, failureText, title);
    };
    QObject::connect(process, &QProcess::finished, process, [report](int code, QProcess::ExitStatus status) {
        report(status != QProcess::NormalExit || code != 0);
    });
    // A program that never ran sends no finished(); a crash sends both, and finished() reports it.
    QObject::connect(process, &QProcess::errorOccurred, process, [report](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            report(true);
    });
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
