// Quorrel: writes a firmware image into the keypad through the keypad's boot loader.
#include <QApplication>

#include "program_start.h"
#include "main_f.h"
#include "single_instance.h"

int main(int argc, char** argv)
{
    using namespace torvel::keypad;
    if (!torvel::startProgram("Quorrel", argc, argv))
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName(kApplicationTitle);

    // One copy per user: a second start (or the main program) asks the running one to come forward.
    const QString name = torvel::instanceServerName(kMainWindowClass, kMainCaption);
    torvel::SingleInstance instance(name);
    if (!instance.claim()) {
        torvel::SingleInstance::knock(name);
        return 0;
    }

    TMainF window;
    QObject::connect(&instance, &torvel::SingleInstance::raiseRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    return app.exec();
}
