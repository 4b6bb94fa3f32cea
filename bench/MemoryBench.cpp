// How much memory the application holds through a round of searches: it runs off screen, in a
// home of its own, against the fixture sites the tests serve, makes a picture search by words
// (every picture engine is asked, as in a real search), a video search and two more picture
// searches, each left to settle, and prints the proportional memory (PSS, from each process's
// smaps_rollup) of the application and every process under it: the highest seen at any moment,
// the one once the last search has settled, and how many helper processes are alive then.
//
//   mirvo-bench-memory [settle seconds]     (10 when not given)
//   mirvo-bench-memory --snapshot           the snapshot mode's 90-second "red fox" photo search
//
// The round of searches runs in a process of its own that this program starts again with
// "--round": the application's main window off screen and its search model asked as the search
// field asks it, without a diagnostic mode in between. The snapshot measure runs the
// application itself; MVI_BENCH_APPLICATION names another build of it to measure, to compare two.
//
// Most engines fail against the fixtures, as they do offline: what is measured is what the
// application keeps of its engines' pages, not what it found.

#include "app/AppDelegate.h"
#include "diagnostics/StartEnvironment.h"
#include "model/SearchModel.h"
#include "platform/widgets/EngineHost.h"
#include "support/FixtureWeb.h"
#include "views/look/AppStyle.h"
#include "views/look/Brand.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kSampleMs = 250;
constexpr int kGiveUpMs = 30 * 60 * 1000;
constexpr double kSettleSeconds = 10;
// A search still busy after this is stuck: the round ends without its settled lines.
constexpr qint64 kSearchGiveUpMs = 10 * 60 * 1000;
const QString kWords = QStringLiteral("red fox,grey wolf,snowy owl");
const QString kRound = QStringLiteral("--round");

struct Sample {
    double kilobytes = 0;
    int helpers = 0;
    bool alive = false; // the application itself was there to be read
};

// The parent of every process, by process id.
QHash<qint64, qint64> parents()
{
    QHash<qint64, qint64> parentOf;
    for (const QString &each : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = each.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(each));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid …": the name may hold blanks and brackets, so read after the last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, fields.at(1).toLongLong());
    }
    return parentOf;
}

double pss(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toDouble();
    }
    return 0;
}

// The process and everything under it.
Sample sample(qint64 root)
{
    const QHash<qint64, qint64> parentOf = parents();
    Sample taken{pss(root), 0, false};
    taken.alive = taken.kilobytes > 0;
    QList<qint64> below{root};
    for (qsizetype at = 0; at < below.size(); ++at) {
        for (auto each = parentOf.cbegin(); each != parentOf.cend(); ++each) {
            if (each.value() != below.at(at))
                continue;
            below.append(each.key());
            taken.kilobytes += pss(each.key());
            ++taken.helpers;
        }
    }
    return taken;
}

long megabytes(double kilobytes)
{
    return std::lround(kilobytes / 1024);
}

struct Run {
    double peak = 0;
    std::optional<Sample> settled;
    int settles = 0;
};

// Runs `program` with `arguments`, sampling it until it ends; every line of its output
// that holds `settledMark` takes a settled sample (the last one counts).
std::optional<Run> watch(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment,
                         const QByteArray &settledMark)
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
    Sample last;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < kGiveUpMs) {
        process.waitForReadyRead(kSampleMs);
        pending += process.readAll();
        // A process that ends right after its line is taken as it was at the sample before.
        const Sample taken = sample(pid);
        const Sample now = taken.alive ? taken : last;
        last = now;
        run.peak = std::max(run.peak, now.kilobytes);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            if (line.contains(settledMark)) {
                run.settled = now;
                ++run.settles;
            }
        }
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(10'000);
        return std::nullopt;
    }
    return run;
}

void quiet(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The fixture server warns of every address it has no page for; most engines ask for such.
    if (type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    // The measuring process reads each line as it comes.
    std::fflush(stdout);
}

// "red fox,grey wolf,snowy owl": a picture search for the first words, a video search for the
// same words, then a picture search for each further entry; after each, once the search has
// ended and `settle` seconds more, one "search N settled" line. Ends the process.
QCoro::Task<> searchRound(QStringList words, double settle)
{
    QList<QPair<QString, QString>> steps{{QStringLiteral("photos"), words.first()}, {QStringLiteral("videos"), words.first()}};
    for (const QString &entry : words.mid(1))
        steps.append({QStringLiteral("photos"), entry});
    SearchModel &model = SearchModel::shared();
    int number = 0;
    for (const auto &[mode, text] : steps) {
        // Quietly: a change of mode would search the last words again in the new one.
        model.setModeQuietly(mode);
        model.setText(text);
        model.searchWords(text);
        QElapsedTimer searching;
        searching.start();
        while (model.busy()) {
            if (searching.elapsed() > kSearchGiveUpMs) {
                say(QStringLiteral("search %1 never ended").arg(number + 1));
                std::_Exit(1);
            }
            co_await QCoro::sleepFor(std::chrono::milliseconds(300));
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(settle * 1000)));
        say(QStringLiteral("search %1 settled: %2 \"%3\", %4 shown").arg(++number).arg(mode, text).arg(model.shown()));
    }
    // The measure reads the process in this state before it ends; no teardown after it, as
    // the application's own modes end.
    co_await QCoro::sleepFor(std::chrono::seconds(2));
    std::fflush(stdout);
    std::_Exit(0);
}

// The measured process of the round: started up as the application starts (its environment,
// look and faces), with the main window off screen and the engines' host made before the first
// search.
int runRound(int argc, char **argv, const QStringList &words, double settle)
{
    StartEnvironment::settle();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setStyle(new AppStyle);
    QApplication::setFont(Brand::font(13));
    QApplication::setPalette(Brand::palette());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Brand::registerFonts();
    AppDelegate::shared().showMainAway(QPoint(-30000, -30000), QSize(1240, 840));
    EngineHost::shared();
    searchRound(words, settle);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && QByteArray(argv[1]) == kRound.toLatin1()) {
        const QStringList words = QString::fromLocal8Bit(argv[2]).split(u',', Qt::SkipEmptyParts);
        return words.isEmpty() ? 2 : runRound(argc, argv, words, QString::fromLocal8Bit(argv[3]).toDouble());
    }
    QCoreApplication app(argc, argv);
    const bool snapshot = argc > 1 && QByteArray(argv[1]) == "--snapshot";
    double settle = kSettleSeconds;
    if (argc > 1 && !snapshot) {
        bool ok = false;
        settle = QString::fromLocal8Bit(argv[1]).toDouble(&ok);
        if (!ok || !std::isfinite(settle) || settle < 0) {
            std::fprintf(stderr, "usage: mirvo-bench-memory [settle seconds] | --snapshot\n");
            return 2;
        }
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
        watch(QCoreApplication::applicationFilePath(), {kRound, kWords, QString::number(settle)}, environment, "settled: ");
    constexpr int kSearches = 4;
    if (!run || run->settles != kSearches) {
        std::fprintf(stderr, "mirvo-bench-memory: the searches never all settled\n");
        return 1;
    }
    std::printf("memory: %d searches, peak %ld MB, settled %ld MB, helpers %d\n", kSearches, megabytes(run->peak),
                megabytes(run->settled->kilobytes), run->settled->helpers);
    return 0;
}
