#include <QApplication>

#include "flasher_app.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Zephin");
    torvel::dsp::CFlasherApp flasher;
    if (!flasher.claim())
        return 0;
    return flasher.run();
}
