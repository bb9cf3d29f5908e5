#include <QApplication>
#include <gtest/gtest.h>

#include "thread_faults.h"

// Fontconfig keeps its caches until the process ends, among them the fallback fonts Qt matches for
// characters a label's own font lacks (Chinese texts in Arial); that is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv)
{
    ThreadFaults faults;
    int result = 0;
    {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        faults.testsEnded();
    }
    return faults.exitCode(result);
}
