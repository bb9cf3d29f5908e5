// A stand-in for a flasher program: claims the flasher's single-instance name (chosen by its own
// file name, "Quorrel" or "Zephin") and records its start and every raise request in
// "<name>.log" beside itself. It ends on its own after a minute in case a test forgets it.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <unistd.h>

#include "flasher_launcher.h"
#include "single_instance.h"

namespace {

void record(const QString& logPath, const QByteArray& line)
{
    QFile log(logPath);
    if (log.open(QIODevice::Append))
        log.write(line + '\n');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QFileInfo self(QCoreApplication::applicationFilePath());
    const Flasher which = self.fileName() == QLatin1String("Zephin") ? Flasher::Dsp : Flasher::Keypad;
    const FlasherProgram program = flasherProgram(which);
    const QString logPath = self.absolutePath() + u'/' + self.fileName() + QStringLiteral(".log");
    const QByteArray pid = QByteArray::number(qint64(getpid()));

    torvel::SingleInstance instance(torvel::instanceServerName(program.windowClass, program.caption));
    if (instance.claim() != torvel::SingleInstance::Claim::First) {
        record(logPath, "refused " + pid + ' ' + QByteArray::number(argc - 1));
        return 1;
    }
    QObject::connect(&instance, &torvel::SingleInstance::raiseRequested, [&] { record(logPath, "raised"); });
    record(logPath, "started " + pid + ' ' + QByteArray::number(argc - 1));
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return app.exec();
}
