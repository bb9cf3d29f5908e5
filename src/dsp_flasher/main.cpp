/*
 * Entry point. A failed startProgram ends with status 1 before any QApplication exists, and a
 * non-negative claim() status ends the program before run().
 */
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
    if (const int status = flasher.claim(); status >= 0)
        return status;
    return flasher.run();
}
