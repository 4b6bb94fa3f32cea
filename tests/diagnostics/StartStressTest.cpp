// Starts the application and the test program many times side by side, the way a busy
// machine starts them, and looks for a start that died by a signal. A start that races
// another thread on process-wide state (the environment, say) dies only now and then, so one
// start proves nothing; a few hundred at once show it. It counts deaths; it measures no time.

#include "diagnostics/AppRun.h"
#include "support/Slowness.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kStarts = 200 / test::kSlowness;
constexpr int kSideBySide = 8;
constexpr int kDeadlineMs = 15 * 60 * 1000;

struct Starts {
    int ended = 0;
    int crashed = 0;
    int failedToStart = 0;
    QMap<int, int> codes;
    QStringList crashes; // what each crashed start printed last
};

// Runs `program` with `arguments` `count` times, `kSideBySide` at once, each in a test home
// of its own.
Starts startMany(const QString &program, const QStringList &arguments, int count)
{
    Starts starts;
    QEventLoop loop;
    int started = 0;
    int running = 0;
    std::function<void()> startOne;
    startOne = [&] {
        if (started == count) {
            if (running == 0)
                loop.quit();
            return;
        }
        ++started;
        ++running;
        auto home = std::make_shared<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/mvi-start-XXXXXX"));
        auto *process = new QProcess(&loop);
        process->setProcessEnvironment(test::appEnvironment(home->path()));
        process->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(process, &QProcess::finished, &loop,
                         [&, process, home](int code, QProcess::ExitStatus status) {
                             ++starts.ended;
                             if (status == QProcess::CrashExit) {
                                 ++starts.crashed;
                                 starts.crashes << QString::fromLocal8Bit(process->readAll().right(2000));
                             } else {
                                 ++starts.codes[code];
                             }
                             process->deleteLater();
                             --running;
                             startOne();
                         });
        QObject::connect(process, &QProcess::errorOccurred, &loop, [&, process](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            ++starts.failedToStart;
            process->deleteLater();
            --running;
            startOne();
        });
        process->start(program, arguments);
    };
    for (int i = 0; i < kSideBySide; ++i)
        QTimer::singleShot(0, &loop, startOne);
    QTimer::singleShot(kDeadlineMs, &loop, &QEventLoop::quit);
    loop.exec();
    return starts;
}

} // namespace

TEST(StartStress, NoStartOfTheApplicationDiesByASignal)
{
    const Starts starts = startMany(test::appPath(), {QStringLiteral("--probe")}, kStarts);
    EXPECT_EQ(starts.ended, kStarts);
    EXPECT_EQ(starts.failedToStart, 0);
    EXPECT_EQ(starts.crashed, 0) << starts.crashes.join(QStringLiteral("\n----\n")).toStdString();
    // The usage answer, every time.
    EXPECT_EQ(starts.codes.value(2), kStarts - starts.crashed);
}

TEST(StartStress, NoStartOfThisTestProgramDiesByASignal)
{
    const Starts starts = startMany(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--gtest_filter=SizeFilterChoices.ListKeysAndLabelsInMenuOrder")},
                                    kStarts);
    EXPECT_EQ(starts.ended, kStarts);
    EXPECT_EQ(starts.failedToStart, 0);
    EXPECT_EQ(starts.crashed, 0) << starts.crashes.join(QStringLiteral("\n----\n")).toStdString();
    EXPECT_EQ(starts.codes.value(0), kStarts - starts.crashed);
}
