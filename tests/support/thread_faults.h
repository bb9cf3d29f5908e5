#pragma once

// Qt only warns when an object, a timer, a socket notifier, a parent or an event is used from a
// thread it does not belong to, and goes on: what a test did that way would pass unless the
// warning failed it. Each test program's main() keeps one for the program's life: every such
// warning fails the test running when it comes, from whichever thread, and one that comes after
// the tests (the application's teardown) fails the program.
class ThreadFaults {
public:
    ThreadFaults();
    ~ThreadFaults();
    ThreadFaults(const ThreadFaults&) = delete;
    ThreadFaults& operator=(const ThreadFaults&) = delete;

    // The tests have run: a warning from now on has no test left to fail.
    void testsEnded();
    // The program's status: the tests' own, or a failure when a warning came after them.
    int exitCode(int testsResult) const;
};
