// How much memory the application holds: it runs off screen, in a home of its own, against the
// fixture sites the tests serve, and the proportional memory (PSS, from each process's
// smaps_rollup) of the application and every process under it is sampled every 250 ms.
//
//   mirvo-bench-memory [settle seconds]     (10 when not given)
//     a round of searches: a picture search by words (every picture engine is asked, as in a
//     real search), a video search and two more picture searches, each left to settle; prints
//     the highest memory seen at any moment, the one once the last search has settled, and how
//     many helper processes are alive then.
//   mirvo-bench-memory --session [settle seconds] [rest seconds]   (10 and 60 when not given)
//     the whole window as a user works it: the round, a picture shown big, a video search with
//     a tile playing inline, the video viewer and the reels, This Computer over a folder of 300
//     pictures with its duplicates and a few picks, a result's page in the browser, the Sign In
//     and Engine Pages windows, the fonts page with words typed and a search by a HEIC picture
//     file; then `rest` seconds without a step. Prints the tree's memory after each step, and
//     once rested, each process's share (its own memory and its libraries) with what it serves.
//   mirvo-bench-memory --snapshot           the snapshot mode's 90-second "red fox" photo search
//
// The round and the session run in a process of their own that this program starts again with
// "--round" or "--session": the application's main window off screen, its model and windows
// asked as the views ask them, without a diagnostic mode in between. The snapshot measure runs
// the application itself; MVI_BENCH_APPLICATION names another build of it to measure, to
// compare two.
//
// Most engines fail against the fixtures, as they do offline: what is measured is what the
// application keeps of its engines' pages, not what it found.

#include "MemorySession.h"
#include "ProcessTree.h"
#include "platform/PictureFormats.h"
#include "support/FixtureWeb.h"
#include "support/PictureSamples.h"
#include "local/GeneratedPictures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

namespace {

using bench::megabytes;
using bench::TreeSample;

constexpr int kSampleMs = 250;
constexpr int kGiveUpMs = 60 * 60 * 1000;
constexpr double kSettleSeconds = 10;
constexpr double kRestSeconds = 60;
constexpr int kSessionPictures = 300;
const QString kWords = QStringLiteral("red fox,grey wolf,snowy owl");
const QString kRound = QStringLiteral("--round");
const QString kSession = QStringLiteral("--session");

struct Run {
    double peak = 0;
    std::optional<TreeSample> settled;
    int settles = 0;
};

// Runs `program` with `arguments`, sampling it until it ends. Each line of its output goes to
// `heard` with the sample taken just then (a process that ends right after its line is taken as
// it was at the sample before); a line that holds `settledMark` takes a detailed settled sample
// (the last one counts).
std::optional<Run> watch(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                         const QByteArray &settledMark, const std::function<void(const QByteArray &, const TreeSample &)> &heard = {})
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30'000))
        return std::nullopt;
    const qint64 pid = process.processId();
    Run run;
    QByteArray pending;
    TreeSample last;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < kGiveUpMs) {
        process.waitForReadyRead(kSampleMs);
        pending += process.readAll();
        const TreeSample taken = bench::sampleTree(pid);
        const TreeSample now = taken.alive ? taken : last;
        last = now;
        run.peak = std::max(run.peak, now.kilobytes);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.contains(settledMark)) {
                TreeSample detailed = bench::sampleTree(pid, true);
                detailed.mainParts = bench::ownParts(pid);
                run.settled = detailed.alive ? detailed : now;
                ++run.settles;
            }
            if (heard)
                heard(line, now);
        }
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10'000);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        std::fprintf(stderr, "mirvo-bench-memory: the measured process ended %s %d\n",
                     process.exitStatus() == QProcess::CrashExit ? "by the signal" : "with", process.exitCode());
    return run;
}

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The fixture server warns of every address it has no page for; most engines ask for such.
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

// A number given on the command line at `index`, `fallback` without one; none when it isn't one.
std::optional<double> seconds(int argc, char **argv, int index, double fallback)
{
    if (argc <= index)
        return fallback;
    bool ok = false;
    const double value = QString::fromLocal8Bit(argv[index]).toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

// What a helper process of the web engine is, from its command line.
QString role(const QByteArray &command)
{
    const qsizetype at = command.indexOf("--type=");
    if (at < 0)
        return QFileInfo(QString::fromLocal8Bit(command.left(command.indexOf(' ')))).fileName();
    const QByteArray type = command.mid(at + 7, command.indexOf(' ', at) - at - 7);
    if (type == "utility") {
        const qsizetype sub = command.indexOf("--utility-sub-type=");
        if (sub >= 0)
            return QStringLiteral("utility ") + QString::fromLatin1(command.mid(sub + 19, command.indexOf(' ', sub) - sub - 19));
    }
    return QString::fromLatin1(type);
}

QString shareLine(const bench::ProcessShare &one)
{
    return QStringLiteral("%1 MB (own %2 MB, libraries %3 MB)")
        .arg(megabytes(one.pss))
        .arg(megabytes(one.own))
        .arg(megabytes(one.files));
}

int session(int argc, char **argv, const QTemporaryDir &home, const QProcessEnvironment &environment)
{
    const std::optional<double> settle = seconds(argc, argv, 2, kSettleSeconds);
    const std::optional<double> rest = seconds(argc, argv, 3, kRestSeconds);
    if (!settle || !rest) {
        std::fprintf(stderr, "usage: mirvo-bench-memory --session [settle seconds] [rest seconds]\n");
        return 2;
    }
    // The files are made here, outside the measured process.
    const QString folder = QDir(home.path()).filePath(QStringLiteral("Session Pictures"));
    const QString picture = QDir(home.path()).filePath(QStringLiteral("search by.heic"));
    if (!bench::makeSessionPictures(folder, kSessionPictures) || !test::writeSample(test::scene(4242, QSize(1600, 1200)), picture)) {
        std::fprintf(stderr, "mirvo-bench-memory: the session's pictures couldn't be made\n");
        return 3;
    }

    // Content process → what it serves, as the measured process tells it at the end.
    QHash<qint64, QStringList> serves;
    QElapsedTimer clock;
    clock.start();
    const auto heard = [&serves, &clock](const QByteArray &line, const TreeSample &now) {
        if (line.startsWith("page ")) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() >= 3)
                serves[words.at(1).toLongLong()] << QString::fromUtf8(line.mid(words.at(0).size() + words.at(1).size() + 2));
            return;
        }
        if (line.startsWith("note ") || line.startsWith("failed: ")) {
            std::printf("%s\n", line.mid(line.startsWith("note ") ? 5 : 0).constData());
            return;
        }
        QString said;
        if (line.startsWith("step "))
            said = QString::fromUtf8(line.mid(5));
        else if (line.contains("settled: "))
            said = QString::fromUtf8(line);
        else
            return;
        std::printf("%5.0f s  %-58s tree %4ld MB, main %4ld MB, %d processes\n", double(clock.elapsed()) / 1000,
                    qPrintable(said), megabytes(now.kilobytes), megabytes(now.root), now.helpers + 1);
        std::fflush(stdout);
    };
    const QStringList arguments{kSession, kWords, QString::number(*settle), folder, picture, QString::number(*rest)};
    const std::optional<Run> run = watch(QCoreApplication::applicationFilePath(), arguments, environment, "session settled", heard);
    if (!run || !run->settled) {
        std::fprintf(stderr, "mirvo-bench-memory: the session never settled\n");
        return 1;
    }
    std::printf("settled, %.0f s after the last step, process by process:\n", *rest);
    for (const bench::ProcessShare &one : run->settled->processes) {
        // The web engine's renderers are forked from its zygote and keep its command line.
        const QStringList pages = serves.value(one.pid);
        QString what = one.pid == run->settled->processes.first().pid ? QStringLiteral("main process")
                       : pages.isEmpty()                              ? role(one.command)
                                                                      : QStringLiteral("renderer: ") + pages.join(QStringLiteral("; "));
        std::printf("  %7lld %-24s %s\n", one.pid, qPrintable(shareLine(one)), qPrintable(what.left(160)));
    }
    QStringList parts;
    for (const auto &[where, kilobytes] : run->settled->mainParts)
        parts << QStringLiteral("%1 %2 MB").arg(where).arg(megabytes(kilobytes));
    std::printf("main process's own memory: %s\n", qPrintable(parts.join(QStringLiteral(", "))));
    std::printf("session: highest %ld MB, settled %ld MB, %d helpers\n", megabytes(run->peak),
                megabytes(run->settled->kilobytes), run->settled->helpers);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == kRound.toLatin1()) {
        const QStringList words = QString::fromLocal8Bit(argv[2]).split(u',', Qt::SkipEmptyParts);
        return words.isEmpty() ? 2 : bench::runRound(argc, argv, words, QString::fromLocal8Bit(argv[3]).toDouble());
    }
    if (argc == 7 && QByteArray(argv[1]) == kSession.toLatin1()) {
        const QStringList words = QString::fromLocal8Bit(argv[2]).split(u',', Qt::SkipEmptyParts);
        const bench::SessionFiles files{QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5])};
        return words.isEmpty() ? 2
                               : bench::runSession(argc, argv, words, QString::fromLocal8Bit(argv[3]).toDouble(), files,
                                                   QString::fromLocal8Bit(argv[6]).toDouble());
    }
    QCoreApplication app(argc, argv);
    const bool snapshot = argc > 1 && QByteArray(argv[1]) == "--snapshot";
    const bool whole = argc > 1 && QByteArray(argv[1]) == kSession.toLatin1();
    const std::optional<double> settle = snapshot || whole ? kSettleSeconds : seconds(argc, argv, 1, kSettleSeconds);
    if (!settle) {
        std::fprintf(stderr, "usage: mirvo-bench-memory [settle seconds] | --session [settle] [rest] | --snapshot\n");
        return 2;
    }

    qInstallMessageHandler(quiet);
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mvi-bench-XXXXXX"));
    if (!home.isValid())
        return 3;
    test::FixtureWeb web(test::FixtureWeb::listen(), QDir(home.path()).filePath(QStringLiteral("test-ca.pem")));
    if (!web.isListening())
        return 3;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MVI_HOME"), home.path());
    environment.insert(QStringLiteral("MVI_PROXY"), QStringLiteral("127.0.0.1:%1").arg(web.port()));
    environment.insert(QStringLiteral("MVI_TEST_CA"), web.caFile());
    // As the tests run it: off screen, no GPU, and Chromium's sandbox refuses root.
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM")))
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!environment.contains(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")))
        environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    if (!environment.contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX")) && ::geteuid() == 0)
        environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));

    if (whole)
        return session(argc, argv, home, environment);

    if (snapshot) {
        const QStringList arguments{QStringLiteral("--snapshot"), QDir(home.path()).filePath(QStringLiteral("out.png")),
                                    QStringLiteral("red fox"), QStringLiteral("90"), QStringLiteral("photos")};
        // The mode prints its counts once the wait is over, just before it ends.
        const QString program = qEnvironmentVariable("MVI_BENCH_APPLICATION", QStringLiteral(MVI_APPLICATION));
        const std::optional<Run> run = watch(program, arguments, environment, "shown ");
        if (!run || !run->settled) {
            std::fprintf(stderr, "mirvo-bench-memory: the snapshot never finished\n");
            return 1;
        }
        std::printf("snapshot: peak %ld MB, settled %ld MB, helpers %d\n", megabytes(run->peak),
                    megabytes(run->settled->kilobytes), run->settled->helpers);
        return 0;
    }

    const std::optional<Run> run =
        watch(QCoreApplication::applicationFilePath(), {kRound, kWords, QString::number(*settle)}, environment, "settled: ");
    constexpr int kSearches = 4;
    if (!run || run->settles != kSearches) {
        std::fprintf(stderr, "mirvo-bench-memory: the searches never all settled\n");
        return 1;
    }
    std::printf("memory: %d searches, peak %ld MB, settled %ld MB, helpers %d\n", kSearches, megabytes(run->peak),
                megabytes(run->settled->kilobytes), run->settled->helpers);
    return 0;
}
