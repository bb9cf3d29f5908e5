// Torvel_B_SW: the main program. No arguments and no environment of its own are read.
#include <QApplication>

#include "start_up.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return RunTorvelB();
}
