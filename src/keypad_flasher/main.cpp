// Quorrel: writes a firmware image into the keypad through the keypad's boot loader.
#include <QApplication>

#include "flasher_start.h"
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
    torvel::SingleInstance instance(torvel::instanceServerName(kMainWindowClass, kMainCaption));
    if (const int status = ClaimFlasherStart(instance, QStringLiteral("Quorrel")); status >= 0)
        return status;

    TMainF window;
    QObject::connect(&instance, &torvel::SingleInstance::raiseRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    return app.exec();
}
