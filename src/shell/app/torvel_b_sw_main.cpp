// Torvel_B_SW: the main program. No arguments and no environment of its own are read.
#include <QApplication>

#include "app_seams.h"
#include "start_up.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InstallTorvelBSeams();
    return RunTorvelB();
}
