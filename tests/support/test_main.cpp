#include <gtest/gtest.h>

#include "thread_faults.h"

// main() for test binaries without an application object: some make a QCoreApplication of their
// own, or run Qt objects on workers, and are held to the same threads.
int main(int argc, char** argv)
{
    ThreadFaults faults;
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    faults.testsEnded();
    return faults.exitCode(result);
}
