// How soon the pictures of this computer show in the results grid: a folder holding one small
// picture (0.06 MP) of every picture type the grid shows, from the grid's first paint to the
// moment every tile has its thumbnail.
//
//   mirvo-bench-thumbs [rounds] [quiet|loaded]   (3 rounds, both machines when not given)
//
// Three cases, each on the machine as it is and beside a busy loop on every processor:
//   cold     a fresh home: nothing kept anywhere;
//   warm     the same folder shown again by a new search in the same process;
//   restart  a new process on the same home, as after quitting the application.
// Every case runs in a process of its own (this program started with --show), where the web
// engine starts before the grid shows, as the application starts it, and the explicit-content
// check runs its real classifier when the install step put it in the source tree. Each line
// gives the median and every round's figure, in milliseconds; a showing that didn't end within
// three minutes counts as that long and is marked with ">".

#include "BenchSupport.h"
#include "BusyMachine.h"
#include "fetch/Thumbs.h"
#include "local/GeneratedPictures.h"
#include "local/LocalAnalyzer.h"
#include "local/LocalHit.h"
#include "model/SearchModel.h"
#include "model/SensitiveCheck.h"
#include "platform/PictureFormats.h"
#include "platform/WebSetup.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/WebSearch.h"
#include "support/PictureSamples.h"
#include "views/grid/ResultsGrid.h"
#include "views/look/TileUI.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr QSize kPicture(288, 216);
constexpr QSize kWindow(1240, 900);
// One showing that takes longer than this is stuck, not slow.
constexpr int kShowingMs = 180'000;

// Notes when the viewport first paints after the results arrived.
class FirstPaint final : public QObject
{
public:
    explicit FirstPaint(ResultsGrid &grid) : m_grid(grid) { grid.viewport()->installEventFilter(this); }
    std::optional<qint64> at;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !at && !m_grid.builtTiles().isEmpty())
            at = clock.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }

private:
    ResultsGrid &m_grid;
};

QList<RawHit> resultsOf(const QString &folder)
{
    QList<RawHit> hits;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        LocalHit local;
        local.path = file.absoluteFilePath();
        local.w = kPicture.width();
        local.h = kPicture.height();
        local.size = file.size();
        local.mtime = double(file.lastModified().toSecsSinceEpoch());
        hits << local.raw(hits.size() + 1);
    }
    return hits;
}

bool everyTileShown(const ResultsGrid &grid, qsizetype results)
{
    const QList<int> built = grid.builtTiles();
    if (built.size() < results)
        return false;
    return std::all_of(built.cbegin(), built.cend(), [&grid](int id) {
        const TileUI *tile = grid.tile(id);
        return tile != nullptr && !tile->loading();
    });
}

// One showing of the folder by a new search: milliseconds from the first paint with tiles to
// the last thumbnail; none when it never ended.
std::optional<double> showing(ResultsGrid &grid, const QList<RawHit> &hits)
{
    SearchModel &model = SearchModel::shared();
    FirstPaint paint(grid);
    paint.clock.start();
    model.searchWords(QStringLiteral("this computer"));
    model.add(QStringLiteral("local"), hits);
    model.rebuild();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (paint.at && everyTileShown(grid, hits.size()))
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(kShowingMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (!paint.at || !everyTileShown(grid, hits.size()))
        return std::nullopt;
    return double(paint.clock.nsecsElapsed() - *paint.at) / 1e6;
}

// The child: shows the folder once, or twice with --twice; prints "first MS" and "again MS".
int show(int argc, char **argv, const QString &folder, bool twice)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // As the application starts: the host of hidden pages (the explicit-content check's page
    // runs there) and the web engine, which the first engine page starts as the window shows.
    EngineHost::shared();
    WebSetup::profile();
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
    const QList<RawHit> hits = resultsOf(folder);
    ResultsGrid grid(SearchModel::shared());
    grid.resize(kWindow);
    grid.show();
    QCoreApplication::processEvents();
    const std::optional<double> first = showing(grid, hits);
    std::printf("first %.1f\n", first.value_or(-1));
    std::fflush(stdout);
    if (twice) {
        const std::optional<double> again = showing(grid, hits);
        std::printf("again %.1f\n", again.value_or(-1));
    }
    const QList<int> built = grid.builtTiles();
    const auto failed = std::count_if(built.cbegin(), built.cend(), [&grid](int id) { return grid.tile(id)->failed(); });
    std::printf("tiles %lld failed %lld classifier %d\n", qint64(built.size()), qint64(failed),
                SensitiveCheck::shared().modelFolder().isEmpty() ? 0 : 1);
    std::fflush(stdout);
    WebSetup::release();
    return 0;
}

// The folder: one picture of each type, 16 bits a channel for Photoshop's.
QStringList makeFolder(const QString &folder)
{
    QDir().mkpath(folder);
    QStringList extensions = LocalAnalyzer::pictureExtensions().values();
    std::sort(extensions.begin(), extensions.end());
    QStringList made;
    quint32 seed = 1;
    for (const QString &extension : std::as_const(extensions)) {
        const QString path = folder + QStringLiteral("/picture %1.%2").arg(seed).arg(extension);
        if (test::writeSample(test::scene(seed++, kPicture), path, extension == u"psd"))
            made << extension;
        else
            std::fprintf(stderr, "could not make a .%s picture here; left out\n", qPrintable(extension));
    }
    return made;
}

struct Figures {
    std::vector<double> cold, warm, restart;
    bool classifier = false;
    qint64 tiles = 0;
    qint64 failed = 0;
};

// Runs this program with --show on `home`; its printed figures by name, empty on failure.
QHash<QString, double> child(const QString &program, const QString &home, const QString &folder, bool twice)
{
    QProcess process;
    bench::tiedToUs(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MVI_HOME"), home);
    process.setProcessEnvironment(environment);
    // The web engine talks a good deal on standard error.
    process.setStandardErrorFile(QProcess::nullDevice());
    QStringList arguments{QStringLiteral("--show"), folder};
    if (twice)
        arguments << QStringLiteral("--twice");
    process.start(program, arguments);
    if (!process.waitForFinished(2 * kShowingMs + 60'000)) {
        process.kill();
        process.waitForFinished(10'000);
    }
    QHash<QString, double> figures;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        for (qsizetype i = 0; i + 1 < words.size(); i += 2)
            figures.insert(QString::fromLatin1(words[i]), words[i + 1].toDouble());
    }
    return figures;
}

// A showing that never ended (or whose process died) counts as the bound: -1 marks it.
double figure(const QHash<QString, double> &figures, const QString &name)
{
    const double value = figures.value(name, -1);
    return value < 0 ? -1 : value;
}

void round(const QString &program, const QString &base, const QString &folder, int n, Figures &figures)
{
    // A fresh home each round, so that the first showing finds nothing kept.
    const QString home = base + QStringLiteral("/home %1").arg(n);
    QDir().mkpath(home);
    const QHash<QString, double> first = child(program, home, folder, true);
    const QHash<QString, double> after = child(program, home, folder, false);
    figures.cold.push_back(figure(first, QStringLiteral("first")));
    figures.warm.push_back(figure(first, QStringLiteral("again")));
    figures.restart.push_back(figure(after, QStringLiteral("first")));
    figures.classifier = figures.classifier || first.value(QStringLiteral("classifier")) > 0;
    figures.tiles = std::max(figures.tiles, qint64(first.value(QStringLiteral("tiles"))));
    figures.failed = std::max(figures.failed, qint64(first.value(QStringLiteral("failed"))));
}

void print(const char *machine, const char *name, const std::vector<double> &runs)
{
    const auto shown = [](double run) { return run < 0 ? double(kShowingMs) : run; };
    std::vector<double> sorted;
    QStringList each;
    for (double run : runs) {
        sorted.push_back(shown(run));
        each << (run < 0 ? QStringLiteral(">") : QString()) + QString::number(shown(run), 'f', 0);
    }
    std::sort(sorted.begin(), sorted.end());
    const bool over = std::count(runs.cbegin(), runs.cend(), -1.0) > qsizetype(runs.size() / 2);
    std::printf("%-6s %-8s median %s%7.0f ms   (%s)\n", machine, name, over ? ">" : " ",
                sorted.empty() ? 0.0 : sorted[sorted.size() / 2], qPrintable(each.join(QStringLiteral(", "))));
}

} // namespace

int main(int argc, char **argv)
{
    bench::spinIfAsked(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--show") == 0)
        return show(argc, argv, QString::fromLocal8Bit(argv[2]), argc > 3 && qstrcmp(argv[3], "--twice") == 0);

    // The settings every showing inherits, written before any thread starts.
    const auto base = bench::home();
    if (!base)
        return 3;
    bench::headlessWebEngine();
    QGuiApplication app(argc, argv);
    const std::optional<int> rounds = bench::count(argc, argv, "mirvo-bench-thumbs [rounds, at least 1]", 3, 1);
    if (!rounds)
        return 2;
    const QString program = QCoreApplication::applicationFilePath();
    const QString folder = base->filePath(QStringLiteral("Pictures"));
    const QStringList types = makeFolder(folder);
    std::printf("%lld pictures of %d x %d: %s\n", qint64(types.size()), kPicture.width(), kPicture.height(),
                qPrintable(types.join(QStringLiteral(", "))));
    std::fflush(stdout);

    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    int n = 0;
    for (const bool loaded : {false, true}) {
        if ((loaded && only == u"quiet") || (!loaded && only == u"loaded"))
            continue;
        Figures figures;
        std::unique_ptr<bench::Load> load;
        if (loaded)
            load = std::make_unique<bench::Load>(program);
        for (int r = 0; r < *rounds; ++r)
            round(program, base->path(), folder, n++, figures);
        const char *machine = loaded ? "loaded" : "quiet";
        std::printf("%lld tiles, %lld without a picture; explicit-content check: %s", figures.tiles, figures.failed,
                    figures.classifier ? "the classifier" : "no classifier");
        if (loaded)
            std::printf("; beside %zu busy processes", load->size());
        std::printf("\n");
        print(machine, "cold", figures.cold);
        print(machine, "warm", figures.warm);
        print(machine, "restart", figures.restart);
        std::fflush(stdout);
    }
    return 0;
}
