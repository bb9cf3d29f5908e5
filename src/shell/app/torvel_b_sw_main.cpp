// Torvel_B_SW: the main program. No arguments are read, and of the environment only what tells
// whether there is a display to show the windows on.
#include <QApplication>

#include "app_seams.h"
#include "program_start.h"
#include "start_up.h"

int main(int argc, char** argv)
{
    if (!torvel::startProgram("Torvel_B_SW", argc, argv))
        return 1;
    QApplication app(argc, argv);
    InstallTorvelBSeams();
    return RunTorvelB();
}
