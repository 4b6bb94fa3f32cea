#pragma once

#include <QProcessEnvironment>
#include <QString>

namespace test {

// How a run of some of this program's tests in a new process of it went.
struct TestsRun {
    bool passed = false; // it ended by itself with success, having passed the tests it was to run
    QString output;      // its standard output and error together
};

// Runs the tests `filter` names (a --gtest_filter pattern), `count` of them, in a new process
// of the test program with `environment`, and waits for it (below ctest's limit for one test).
[[nodiscard]] TestsRun runTestsAlone(const QString &filter, int count, const QProcessEnvironment &environment);

// True when the calling test is the first this process runs, so every shared object of the
// program is as a new process makes it. Otherwise the calling test runs alone in a new
// process of the test program, its failures become this test's failure (with that process's
// output), and the answer is false: the caller returns at once. For tests of what no call
// can undo once done, such as the settings a shared object reads when it is made.
[[nodiscard]] bool inFreshProcess();

} // namespace test
