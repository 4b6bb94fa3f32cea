// "--local index" follows the run once a second, and a run that never ends is given up at the
// mode's limit with a line of where it stood, rather than followed for good.
#include "diagnostics/LocalProbeDelegate.h"

#include "local/IndexTesting.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "platform/Paths.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

// In the child: a folder with a picture, the index's queue held for good so the run never
// gets past its first step, then "index <folder>" with `limit`; its report on the error
// stream the test reads.
[[noreturn]] void indexForGood(std::chrono::milliseconds limit)
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // In the child's own test home: the run ends without tidying anything.
    QTemporaryDir work(*Paths::home() + QStringLiteral("/local-XXXXXX"));
    const QString folder = work.filePath(QStringLiteral("pics"));
    test::writeScene(folder + QStringLiteral("/harbour.jpg"), 1);
    new QCoro::Task<int>(LocalLibrary::shared().db().on([](LocalDB &) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
        return 0;
    }));
    LocalProbeDelegate local({QStringLiteral("index"), folder}, limit);
    local.applicationDidFinishLaunching();
    QEventLoop().exec();
    std::abort();
}

} // namespace

TEST(LocalTimeOutDeathTest, AnIndexingRunThatNeverEndsIsGivenUpPastTheLimitWithWhereItStood)
{
    // Not forked: the child starts afresh, as a run of the mode does.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The first line comes after a second's sleep and before the limit is looked at again, so
    // at least one follows the run whatever the machine's pace.
    EXPECT_EXIT(indexForGood(std::chrono::milliseconds(1500)), ::testing::ExitedWithCode(DiagnosticDelegate::kFailed),
                "[0-9]s  Looking for pictures[^\n]*\n.*"
                "TIMEOUT waiting for the indexing to end \\(Looking for pictures[^)]*\\)\n$");
}
