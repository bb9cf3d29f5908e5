// A Qt plugin for the programs a test starts as child processes: with QT_PLUGIN_PATH naming the
// folder above it and QT_QPA_GENERIC_PLUGINS=boxrecorder, the program loads it when its application
// starts. Each message box the program then shows is written to its standard output as one line,
// "box: <icon>|<title>|<text>" (line breaks as \n), and closed with its default answer, as a user
// would: the test sees the program's real box path without a display, and the program goes on.
#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QMetaObject>
#include <QString>
#include <cstdio>

namespace {

class BoxRecorder final : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Show && object->inherits("QMessageBox")) {
            QString text = object->property("text").toString();
            text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
            // Standard output, not a file: a child under a file size limit still reports.
            std::printf("box: %d|%s|%s\n", object->property("icon").toInt(),
                        qPrintable(object->property("windowTitle").toString()), qPrintable(text));
            std::fflush(stdout);
            QMetaObject::invokeMethod(object, "accept", Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

class BoxRecorderPlugin final : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "box_recorder.json")
public:
    QObject* create(const QString& key, const QString&) override
    {
        if (key.compare(QLatin1String("boxrecorder"), Qt::CaseInsensitive) != 0)
            return nullptr;
        auto* recorder = new BoxRecorder;
        QCoreApplication::instance()->installEventFilter(recorder);
        return recorder;
    }
};

#include "box_recorder.moc"
