// Where the explicit-content check's time goes: the classifier's page and model starting, then
// for each of a run of small pictures (0.06 MP, as the thumbnails benchmark shows) the
// picture's preparation (reduced to the side the check sends, in the pixels the page reads),
// and its score in the page (the transfer and the model).
//
//   mirvo-bench-classifier [pictures] [quiet|loaded|both] [steps]
//
// 26 pictures and both machines when not given; "steps" runs the model's own steps, without
// folding its normalisations into its convolutions, to compare times and scores.
//
// The classifier is the one the install step put in the source tree. Each start runs in a
// process of its own (this program started with --run), as a new application would start it.
// Figures are in milliseconds: medians, with the spread of the scores' times.

#include "BenchSupport.h"
#include "BusyMachine.h"
#include "local/GeneratedPictures.h"
#include "model/SensitiveCheck.h"
#include "platform/NsfwPage.h"
#include "platform/WebSetup.h"
#include "platform/widgets/EngineHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <vector>

namespace {

constexpr QSize kPicture(288, 216);

// Waits on the event loop for a task's value.
template<typename T>
std::optional<T> wait(QCoro::Task<T> task)
{
    std::optional<T> value;
    QEventLoop loop;
    auto run = [](QCoro::Task<T> task, std::optional<T> &into, QEventLoop &loop) -> QCoro::Task<> {
        into = co_await task;
        loop.quit();
    };
    auto running = run(std::move(task), value, loop);
    if (!value)
        loop.exec();
    return value;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The child: one start of the page, then every picture once.
int run(int argc, char **argv, int pictures)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    EngineHost::shared();
    WebSetup::profile();
    const QString folder = SensitiveCheck::shared().modelFolder();
    if (folder.isEmpty()) {
        std::fprintf(stderr, "the classifier isn't installed: run scripts/install-deps.sh\n");
        return 1;
    }
    auto page = std::make_unique<NsfwPage>(folder);
    // "steps": the model's own steps, for comparing scores and times.
    page->setFolding(!(argc > 3 && qstrcmp(argv[3], "steps") == 0));
    QElapsedTimer clock;
    clock.start();
    const std::optional<QString> problem = wait(page->load());
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    if (!problem || !problem->isEmpty()) {
        std::fprintf(stderr, "the classifier didn't start: %s\n", qPrintable(problem.value_or(QString())));
        return 1;
    }
    std::vector<double> encode, score;
    QStringList first;
    int scored = 0;
    for (int n = 0; n < pictures; ++n) {
        const QImage picture = test::scene(quint32(n + 1), kPicture);
        clock.restart();
        QImage ready = SensitiveCheck::prepared(picture);
        encode.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        const std::optional<std::optional<float>> found = wait(page->score(std::move(ready)));
        score.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (found && *found)
            ++scored;
        if (n < 4)
            first << (found && *found ? QString::number(**found, 'f', 5) : QStringLiteral("none"));
    }
    const auto [least, most] = std::minmax_element(score.cbegin(), score.cend());
    std::printf("backend %s%s%s load %.0f ms; %d of %d pictures scored: prepare %.1f ms, score %.1f ms (%.1f to %.1f), "
                "all %.0f ms; the first scores %s\n",
                qPrintable(page->backend()), page->simd() ? " with SIMD" : "", page->folded() ? ", folded" : "", loadMs,
                scored, pictures, median(encode), median(score), least == score.cend() ? 0.0 : *least,
                most == score.cend() ? 0.0 : *most,
                std::accumulate(score.cbegin(), score.cend(), 0.0) + std::accumulate(encode.cbegin(), encode.cend(), 0.0),
                qPrintable(first.join(u' ')));
    std::fflush(stdout);
    page.reset();
    WebSetup::release();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    bench::spinIfAsked(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--run") == 0)
        return run(argc, argv, std::max(1, QString::fromLocal8Bit(argv[2]).toInt()));

    const auto base = bench::home();
    if (!base)
        return 3;
    bench::headlessWebEngine();
    QGuiApplication app(argc, argv);
    const std::optional<int> pictures = bench::count(argc, argv, "mirvo-bench-classifier [pictures, at least 1]", 26, 1);
    if (!pictures)
        return 2;
    const QString program = QCoreApplication::applicationFilePath();
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    for (const bool loaded : {false, true}) {
        if ((loaded && only == u"quiet") || (!loaded && only == u"loaded"))
            continue;
        std::unique_ptr<bench::Load> load;
        if (loaded)
            load = std::make_unique<bench::Load>(program);
        QProcess child;
        bench::tiedToUs(child);
        child.setStandardErrorFile(QProcess::nullDevice());
        QStringList arguments{QStringLiteral("--run"), QString::number(*pictures)};
        if (argc > 3 && qstrcmp(argv[3], "steps") == 0)
            arguments << QStringLiteral("steps");
        child.start(program, arguments);
        child.waitForFinished(10 * 60 * 1000);
        std::printf("%-6s ", loaded ? "loaded" : "quiet");
        if (loaded)
            std::printf("(beside %zu busy processes) ", load->size());
        const QByteArray out = child.readAllStandardOutput().trimmed();
        std::printf("%s\n", out.isEmpty() ? "the classifier didn't run" : out.constData());
        std::fflush(stdout);
    }
    return 0;
}
