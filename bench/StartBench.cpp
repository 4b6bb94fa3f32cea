// How long the application takes from being started until its main window is shown and drawn,
// beside a bare Qt program with the same libraries that shows one window.
//
//   mirvo-bench-start [runs]     (21 when not given; MVI_BENCH_APPLICATION names another build of
//                                the application to measure, to compare two)
//
// Each program is started as a process, off screen, in a home of its own that outlives the
// runs (one unmeasured run each comes first, so every measured start is a returning user's,
// with settings, an index and warm caches). The application's log goes to standard error; the
// time taken is until its line saying the main window was first drawn, and for the bare program
// until its own line; a window counts as shown once it is on the screen, not when it was asked to.
// Each process is ended before the next starts, so no start hands over to a running copy, and
// so is every process it left behind (the web engine's helpers outlive the application for a
// moment): the next start, of either program, has the machine to itself.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int kGiveUpMs = 60'000;
// This machine's starts fall in two groups, the slower by some 30 ms in loading the libraries,
// about a third of the time for either program: with fewer runs the median of one of them
// often lands in the slow group and the other's not.
constexpr int kRuns = 21;
constexpr int kLeftoversWaitMs = 10'000;

// True while a process other than this one runs with `mark` in its environment.
bool leftoversRunning(const QByteArray &mark)
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &each : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        each.toLongLong(&number);
        if (!number || each == self)
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(each));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(mark))
            return true;
    }
    return false;
}

// Waits until every process started in the benchmark's home has ended.
void waitForLeftovers(const QByteArray &mark)
{
    QElapsedTimer clock;
    clock.start();
    while (leftoversRunning(mark) && clock.elapsed() < kLeftoversWaitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Milliseconds from start until a line of standard error holds `shown`; none when it never did.
std::optional<double> startOnce(const QString &program, const QProcessEnvironment &environment, const QByteArray &shown)
{
    waitForLeftovers("MVI_HOME=" + environment.value(QStringLiteral("MVI_HOME")).toLocal8Bit());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray seen;
    std::optional<double> after;
    while (!after && clock.elapsed() < kGiveUpMs && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        seen += process.readAllStandardError();
        if (seen.contains(shown))
            after = double(clock.nsecsElapsed()) / 1e6;
    }
    process.terminate();
    if (!process.waitForFinished(15'000)) {
        process.kill();
        process.waitForFinished(5'000);
    }
    return after;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const auto home = bench::home();
    if (!home)
        return 3;
    QCoreApplication app(argc, argv);
    const std::optional<int> asked = bench::count(argc, argv, "mirvo-bench-start [runs, at least 1]", kRuns, 1);
    if (!asked)
        return 2;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MVI_HOME"), home->path());
    environment.insert(QStringLiteral("MVI_LOG_ECHO"), QStringLiteral("1"));
    if (!environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")) && ::geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    // Another build of the application to measure, to compare two in one sitting.
    const QString application = qEnvironmentVariable("MVI_BENCH_APPLICATION", QStringLiteral(MVI_APPLICATION));
    const QString bare = QStringLiteral(MVI_BARE_WINDOW);
    const QByteArray appShown("launch: main window drawn");
    const QByteArray bareShown("bare: window drawn");
    if (!startOnce(application, environment, appShown) || !startOnce(bare, environment, bareShown)) {
        std::fprintf(stderr, "mirvo-bench-start: a program never showed its window\n");
        return 1;
    }
    std::vector<double> apps;
    std::vector<double> bares;
    for (int run = 0; run < *asked; ++run) {
        const std::optional<double> a = startOnce(application, environment, appShown);
        const std::optional<double> b = startOnce(bare, environment, bareShown);
        if (!a || !b) {
            std::fprintf(stderr, "mirvo-bench-start: a program never showed its window\n");
            return 1;
        }
        apps.push_back(*a);
        bares.push_back(*b);
    }
    std::printf("start: window after median %.0f ms; bare Qt window median %.0f ms\n", median(apps), median(bares));
    return 0;
}
