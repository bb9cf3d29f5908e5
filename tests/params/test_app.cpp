#include "test_app.h"

#include <QCoreApplication>

void needCoreApp()
{
    static int argc = 1;
    static char name[] = "params_tests";
    static char* argv[] = {name, nullptr};
    // Kept for the life of the process: destroying it after main() would race Qt's own teardown.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}
