// The "--ui" runner's polling waits, which a person's run reaches only after minutes: each
// scenario runs here in a process of its own with a limit of nothing for one wait, so that wait
// gives up the first time it finds its state still holding, and the run ends with its line and 1.
#include "diagnostics/UITestDelegate.h"

#include "local/IndexTesting.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "platform/Paths.h"
#include "support/Slowness.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kNone{0};

// In the child: two pictures in a folder of their own, the shared index holding them when
// `indexed`, then the scenario with `limits`, its report on the error stream the test reads.
[[noreturn]] void runScenario(const QStringList &scenario, UITestDelegate::Limits limits, bool indexed)
{
    dup2(STDERR_FILENO, STDOUT_FILENO);
    // In the child's own test home: the run ends without tidying anything.
    QTemporaryDir work(*Paths::home() + QStringLiteral("/ui-XXXXXX"));
    const QString folder = work.filePath(QStringLiteral("pics"));
    for (quint32 seed : {1u, 2u})
        test::writeScene(folder + QStringLiteral("/copy %1.jpg").arg(seed), seed);
    if (indexed) {
        LocalLibrary::shared().setFolders({folder});
        test::indexOnce(LocalLibrary::shared(), 60000);
        // The comparison of the pictures of the index reads their prints from the index, and
        // the read can end before the runner first looks at the comparison: once the results
        // are in, the index's queue is held for good, so the comparison is still under way
        // when the runner looks, however quick the machine.
        auto *hold = new QTimer;
        QObject::connect(hold, &QTimer::timeout, hold, [hold] {
            const SearchModel &model = SearchModel::shared();
            if (model.busy() || model.shown() < 2)
                return;
            hold->stop();
            new QCoro::Task<int>(LocalLibrary::shared().db().on([](LocalDB &) {
                for (;;)
                    std::this_thread::sleep_for(std::chrono::hours(1));
                return 0;
            }));
        });
        hold->start(10);
    }
    QStringList args{work.filePath(QStringLiteral("out"))};
    for (const QString &part : scenario)
        args << (part == u"<folder>" ? folder : part);
    UITestDelegate ui(args, limits);
    ui.applicationDidFinishLaunching();
    QEventLoop().exec();
    std::abort();
}

} // namespace

TEST(UITimeOutDeathTest, EachPollingWaitGivesUpPastItsLimitWithALineOfWhatItAwaited)
{
    // Not forked: the child starts afresh, as a run of the mode does.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const UITestDelegate::Limits usual = UITestDelegate::kLimits;
    const struct {
        const char *what;
        QStringList scenario;
        UITestDelegate::Limits limits;
        bool indexed;
        const char *line;
    } cases[] = {
        {"the index step", {"videos", "<folder>"}, {usual.search, usual.scan, kNone}, false,
         "TIMEOUT waiting for the indexing to end \\(Looking for pictures[^)]*\\)\n"},
        // The index step ends as usual; the browse of every picture is still under way.
        {"the busy wait", {"videos", "<folder>"}, {kNone, usual.scan, usual.indexing}, false,
         "TIMEOUT waiting for the search to end\n"},
        // The pictures of the index are the results the comparison takes.
        {"the scan wait", {"webdupes", "copy", "local", QString::number(3 * test::kSlowness)}, {usual.search, kNone, usual.indexing},
         true, "results: 2\n.*TIMEOUT waiting for the comparison of the pictures to end \\(Comparing the pictures… 0 of 2\\)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(runScenario(c.scenario, c.limits, c.indexed), ::testing::ExitedWithCode(DiagnosticDelegate::kFailed),
                    c.line);
    }
}
