#include "support/FreshProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

namespace test {

namespace {
// Below the time ctest gives one test (tests/CMakeLists.txt), so a stuck run is reported here.
constexpr int kChildMs = 240000;
constexpr char kAloneVariable[] = "MVI_TEST_ALONE";

// Whether a test other than the running one has started in this round of tests. gtest counts
// a running test without failures as passed, so the counts of results can't tell.
bool anotherStarted(const ::testing::UnitTest &unit)
{
    const ::testing::TestInfo *running = unit.current_test_info();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite &suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo *info = suite.GetTestInfo(j);
            if (info != running && info->result()->start_timestamp() != 0)
                return true;
        }
    }
    return false;
}

} // namespace

bool inFreshProcess()
{
    const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
    // The results are cleared for each round of --gtest_repeat; the flag covers the later ones.
    static bool ranOne = false;
    const bool fresh = !ranOne && !anotherStarted(unit);
    ranOne = true;
    if (fresh)
        return true;

    const ::testing::TestInfo &info = *unit.current_test_info();
    const QString name = QString::fromUtf8(info.test_suite_name()) + u'.' + QString::fromUtf8(info.name());
    // A process started for one test never starts another.
    if (qEnvironmentVariableIsSet(kAloneVariable)) {
        ADD_FAILURE() << name.toStdString() << " is not the first test of the process started for it";
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kAloneVariable), QStringLiteral("1"));
    const TestsRun run = runTestsAlone(name, 1, environment);
    EXPECT_TRUE(run.passed) << "run alone in a new process, " << name.toStdString() << " failed:\n"
                            << run.output.toStdString();
    return false;
}

TestsRun runTestsAlone(const QString &filter, int count, const QProcessEnvironment &environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    const bool ended = child.waitForFinished(kChildMs);
    if (!ended) {
        child.kill();
        child.waitForFinished(10000);
    }
    TestsRun run;
    run.output = QString::fromUtf8(child.readAll());
    // A filter that matched nothing would pass as well; the count says the tests ran.
    const QString counted = count == 1 ? QStringLiteral("[  PASSED  ] 1 test.") : QStringLiteral("[  PASSED  ] %1 tests.").arg(count);
    run.passed = ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && run.output.contains(counted);
    return run;
}

} // namespace test
