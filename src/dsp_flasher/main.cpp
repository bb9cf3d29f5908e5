#include <QApplication>

#include "program_start.h"
#include "flasher_app.h"

int main(int argc, char** argv)
{
    if (!torvel::startProgram("Zephin", argc, argv))
        return 1;
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zephin");
    torvel::dsp::CFlasherApp flasher;
    if (!flasher.claim())
        return 0;
    return flasher.run();
}
