#include "views/grid/ResultsGrid.h"

#include "fetch/Thumbs.h"
#include "local/LocalHit.h"
#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "model/SensitiveCheck.h"
#include "runtime/Hit.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/TileUI.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

// The thumbnails of this computer's pictures are made once: a change of view that shows them
// again takes them from the loader's memory instead of reading and decoding their files.
TEST(ResultsGridThumbs, PicturesOfThisComputerShownAgainReadNoFile)
{
    test::useEngineHost();
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) -> std::optional<EngineFlow> { return std::nullopt; });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("Pictures");
    ASSERT_TRUE(QDir().mkpath(root));
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const QString path = root + QStringLiteral("/shot-%1.jpg").arg(i);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::jpeg(test::scenery(640, 480, i)));
        paths << path;
    }
    LocalLibrary &library = LocalLibrary::shared();
    library.setFolders({root});
    library.setReadText(false);
    QSignalSpy ended(&library, &LocalLibrary::chainEnded);
    library.update();
    ASSERT_TRUE(ended.wait(60000));

    SearchModel &model = SearchModel::shared();
    model.setModeQuietly(QStringLiteral("local"));
    model.browseLocal();
    ASSERT_TRUE(test::eventually([&] { return !model.busy(); }, 60000));
    ResultsGrid grid(model);
    grid.resize(1000, 700);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    const QString folder = QUrl::fromLocalFile(root).toString();
    // Every picture of the folder has its tile with a picture in it.
    const auto allShown = [&] {
        int shown = 0;
        for (const Hit *hit : model.flat()) {
            if (!hit->full.startsWith(folder))
                continue;
            const TileUI *tile = grid.tile(hit->id());
            if (!tile || tile->loading() || tile->image().isNull())
                return false;
            ++shown;
        }
        return shown == int(paths.size());
    };
    ASSERT_TRUE(test::eventually(allShown, 60000));

    // The files go; only what the loader kept can show them now.
    for (const QString &path : paths)
        ASSERT_TRUE(QFile::remove(path));
    // Another view and back: this computer's pictures are listed again, as new results.
    model.setMode(QStringLiteral("photos"));
    model.setMode(QStringLiteral("local"));
    ASSERT_TRUE(test::eventually([&] { return !model.busy(); }, 60000));
    EXPECT_TRUE(test::eventually(allShown, 20000));
    for (const Hit *hit : model.flat()) {
        if (const TileUI *tile = grid.tile(hit->id()); tile && hit->full.startsWith(folder))
            EXPECT_FALSE(tile->failed()) << hit->full.toStdString();
    }

    model.setModeQuietly(QStringLiteral("photos"));
    library.setFolders({});
    EXPECT_TRUE(test::eventually([&] { return !library.running(); }, 60000));
}

namespace {
// The explicit-content check's answer, held until the test gives it.
QPromise<std::optional<float>> *g_verdict = nullptr;

QCoro::Task<std::optional<float>> heldScore(QImage)
{
    const QFuture<std::optional<float>> verdict = g_verdict->future();
    co_return co_await verdict;
}
} // namespace

// A web picture waits for the explicit-content check before it shows; a picture of this
// computer is the user's own and shows at once, however long the check takes.
TEST(ResultsGridThumbs, PicturesOfThisComputerShowWhileTheCheckIsStillOut)
{
    test::useEngineHost();
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) -> std::optional<EngineFlow> { return std::nullopt; });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LocalHit local;
    local.path = dir.filePath("garden.jpg");
    {
        QFile file(local.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::jpeg(test::scenery(640, 480, 7)));
    }
    local.w = 640;
    local.h = 480;
    local.size = QFileInfo(local.path).size();

    QPromise<std::optional<float>> verdict;
    verdict.start();
    g_verdict = &verdict;
    SensitiveCheck::shared().setScorer(&heldScore);
    const auto release = qScopeGuard([&verdict] {
        if (!verdict.future().isFinished()) {
            verdict.addResult(std::optional<float>(0.0f));
            verdict.finish();
        }
        SensitiveCheck::shared().setScorer({});
    });

    SearchModel &model = SearchModel::shared();
    model.setModeQuietly(QStringLiteral("photos"));
    model.searchWords(QStringLiteral("garden"));
    model.add(QStringLiteral("local"), {local.raw(1)});
    model.add(QStringLiteral("google"), {test::picture(2)});
    model.rebuild();
    ResultsGrid grid(model);
    grid.resize(1000, 700);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    const auto tileOf = [&](bool ofThisComputer) -> const TileUI * {
        for (const Hit *hit : model.flat()) {
            if ((Thumbs::of(*hit) == Thumbs::Of::thisMachine) == ofThisComputer)
                return grid.tile(hit->id());
        }
        return nullptr;
    };
    ASSERT_TRUE(test::eventually([&] { return tileOf(true) && !tileOf(true)->image().isNull(); }, 30000));
    ASSERT_NE(tileOf(false), nullptr);
    EXPECT_TRUE(tileOf(false)->image().isNull());
    EXPECT_TRUE(tileOf(false)->loading());

    verdict.addResult(std::optional<float>(0.0f));
    verdict.finish();
    EXPECT_TRUE(test::eventually([&] { return !tileOf(false)->image().isNull(); }, 30000));
}

namespace {
int g_scored = 0;

QCoro::Task<std::optional<float>> countedScore(QImage)
{
    ++g_scored;
    co_return 0.0f;
}
} // namespace

// The check of a picture shown at once waits until no tile waits for its picture: its first use
// starts the classifier's page, which would hold the other tiles back.
TEST(ResultsGridThumbs, TheCheckOfThisComputersPicturesWaitsUntilEveryTileHasItsPicture)
{
    test::useEngineHost();
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) -> std::optional<EngineFlow> { return std::nullopt; });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LocalHit picture;
    picture.path = dir.filePath("garden.jpg");
    {
        QFile file(picture.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(test::jpeg(test::scenery(640, 480, 7)));
    }
    picture.w = 640;
    picture.h = 480;
    LocalHit video;
    video.path = dir.filePath("walk.mp4");
    video.video = true;
    video.w = 1280;
    video.h = 720;
    // The video's frame comes when the test lets it.
    auto gate = std::make_shared<QSemaphore>();
    Thumbs::shared().setVideoFrames({QStringLiteral("mp4")}, [gate](const QString &, int) {
        gate->tryAcquire(1, 60000);
        return test::scenery(320, 180, 3);
    });
    const auto open = qScopeGuard([gate] { gate->release(); });
    g_scored = 0;
    SensitiveCheck::shared().setScorer(&countedScore);
    const auto scorer = qScopeGuard([] { SensitiveCheck::shared().setScorer({}); });

    SearchModel &model = SearchModel::shared();
    model.setModeQuietly(QStringLiteral("photos"));
    model.searchWords(QStringLiteral("garden walk"));
    model.add(QStringLiteral("local"), {picture.raw(1), video.raw(2)});
    model.rebuild();
    ResultsGrid grid(model);
    grid.resize(1000, 700);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));

    const auto tileOf = [&](const QString &path) -> const TileUI * {
        for (const Hit *hit : model.flat()) {
            if (hit->full == QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded))
                return grid.tile(hit->id());
        }
        return nullptr;
    };
    const auto shown = [&](const QString &path) { return tileOf(path) && !tileOf(path)->image().isNull(); };
    ASSERT_TRUE(test::eventually([&] { return shown(picture.path); }, 30000));
    ASSERT_NE(tileOf(video.path), nullptr);
    EXPECT_TRUE(tileOf(video.path)->loading());
    EXPECT_EQ(g_scored, 0) << "the check ran while a tile still waited for its picture";

    gate->release();
    ASSERT_TRUE(test::eventually([&] { return shown(video.path); }, 30000));
    EXPECT_TRUE(test::eventually([&] { return g_scored == 2; }, 30000));
}
