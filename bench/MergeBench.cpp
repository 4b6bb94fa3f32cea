// How long merging a big search's answers keeps the main thread busy.
//
//   mirvo-bench-merge [hits]     (10000 when not given)
//
// Twenty engines answer in batches of 50, a batch every 2 ms, the way a busy search reports;
// a third of each engine's results were also found by another engine, so the merge has real
// work to do. Every event the main thread handles is timed; at the end one more rebuild is
// asked for and timed on its own.

#include "BenchSupport.h"
#include "model/SearchModel.h"
#include "runtime/RawHit.h"
#include "runtime/WebSearch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kEngines = 20;
constexpr int kBatch = 50;
constexpr int kGapMs = 2;
const char *const kEngineKeys[kEngines] = {"google", "bing", "yandex", "duckduckgo", "brave", "yahoo", "baidu",
                                           "qwant", "ecosia", "startpage", "mojeek", "naver", "seznam", "sogou",
                                           "commons", "openverse", "unsplash", "pexels", "pixabay", "flickr"};

// Times each event the main thread handles; nested ones count within their outer one.
class TimedApplication final : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool done = QApplication::notify(receiver, event);
            --m_depth;
            return done;
        }
        QElapsedTimer clock;
        clock.start();
        const bool done = QApplication::notify(receiver, event);
        m_longest = std::max(m_longest, clock.nsecsElapsed());
        --m_depth;
        return done;
    }

    [[nodiscard]] double longestMs() const { return double(m_longest) / 1e6; }

private:
    int m_depth = 0;
    qint64 m_longest = 0;
};

// The n-th result an engine found: most are its own, every third one is shared with the
// engine before it.
RawHit found(int engine, int n)
{
    const int owner = n % 3 == 0 ? (engine + kEngines - 1) % kEngines : engine;
    RawHit raw;
    raw.full = QStringLiteral("https://img%1.example/photos/%2/picture-%3.jpg").arg(owner % 7).arg(owner).arg(n);
    raw.thumb = raw.full + QStringLiteral("?w=300");
    raw.page = QStringLiteral("https://site%1.example/page/%2").arg(owner).arg(n);
    raw.title = QStringLiteral("Picture %1 of a red fox in the snow, found by %2").arg(n).arg(owner);
    raw.site = QStringLiteral("site%1.example").arg(owner);
    raw.rank = n + 1;
    raw.width = 800 + n % 1200;
    raw.height = 600 + n % 900;
    raw.bytes = 100'000 + n;
    return raw;
}

} // namespace

int main(int argc, char **argv)
{
    const auto home = bench::home();
    if (!home)
        return 3;
    TimedApplication app(argc, argv);
    const std::optional<int> asked = bench::count(argc, argv, "mirvo-bench-merge [hits, at least 20]", 10000, kEngines);
    if (!asked)
        return 2;
    const int total = *asked;

    // No engine runs: the answers come from here.
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
    SearchModel &model = SearchModel::shared();
    model.searchWords(QStringLiteral("red fox"));

    const int perEngine = total / kEngines;
    QList<std::pair<int, QList<RawHit>>> batches;
    for (int start = 0; start < perEngine; start += kBatch)
        for (int engine = 0; engine < kEngines; ++engine) {
            QList<RawHit> batch;
            for (int n = start; n < std::min(perEngine, start + kBatch); ++n)
                batch << found(engine, n);
            batches.append({engine, batch});
        }

    QEventLoop loop;
    int next = 0;
    QTimer feeder;
    feeder.setInterval(kGapMs);
    QObject::connect(&feeder, &QTimer::timeout, &loop, [&] {
        if (next >= batches.size()) {
            feeder.stop();
            // Long enough for the rebuild the last batches asked for.
            QTimer::singleShot(SearchModel::kRebuildDelayMs * 3, &loop, &QEventLoop::quit);
            return;
        }
        const auto &[engine, batch] = batches.at(next++);
        model.add(QString::fromLatin1(kEngineKeys[engine]), batch);
    });
    feeder.start();
    loop.exec();

    QElapsedTimer clock;
    clock.start();
    model.rebuild();
    const double rebuild = double(clock.nsecsElapsed()) / 1e6;
    std::printf("merge: %d hits, rebuild %.1f ms, longest block %.1f ms\n", perEngine * kEngines, rebuild,
                std::max(app.longestMs(), rebuild));
    return 0;
}
