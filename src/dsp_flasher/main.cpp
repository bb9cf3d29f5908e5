#include <QApplication>

#include "display_check.h"
#include "flasher_app.h"

int main(int argc, char** argv)
{
    if (!torvel::requireDisplay("Zephin", argc, argv))
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zephin");
    torvel::dsp::CFlasherApp flasher;
    if (!flasher.claim())
        return 0;
    return flasher.run();
}
