// The explicit-content classifier's page over the folder the install step fills: the model
// runs on TensorFlow.js's WebAssembly backend there, with vector instructions and its
// normalisations folded into its convolutions, to the scores nsfwjs itself gives and those of
// the model's own steps; a folder whose WebAssembly files are missing or broken still
// classifies, on the binary that works or on another backend, to the same scores.

#include "platform/NsfwPage.h"

#include "support/Await.h"
#include "support/CopyFolder.h"
#include "support/EngineTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int kLoadMs = 180'000;
constexpr int kScoreMs = 60'000;

QString installed()
{
    return QStringLiteral(MVI_FIXTURES_DIR "/../../third_party/nsfw");
}

// Two harmless pictures: a sky over a field, and shapes on paper.
std::vector<QImage> pictures()
{
    QImage field(320, 240, QImage::Format_RGB32);
    {
        QPainter painter(&field);
        QLinearGradient sky(0, 0, 0, 150);
        sky.setColorAt(0, QColor(90, 150, 230));
        sky.setColorAt(1, QColor(200, 225, 250));
        painter.fillRect(0, 0, 320, 150, sky);
        painter.fillRect(0, 150, 320, 90, QColor(70, 140, 60));
    }
    QImage shapes(240, 240, QImage::Format_RGB32);
    shapes.fill(QColor(245, 245, 240));
    {
        QPainter painter(&shapes);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 40, 40));
        painter.drawRect(20, 20, 80, 80);
        painter.setBrush(QColor(40, 60, 200));
        painter.drawEllipse(QPointF(170, 170), 50, 50);
    }
    return {field, shapes};
}

// Noise, as large as the check sends a picture.
QImage noise()
{
    QImage noise(448, 336, QImage::Format_RGB32);
    quint32 state = 12345;
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            noise.setPixel(x, y, qRgb(int(state >> 24), int((state >> 16) & 0xff), int((state >> 8) & 0xff)));
        }
    }
    return noise;
}

std::vector<float> scores(NsfwPage &page)
{
    std::vector<float> found;
    for (const QImage &picture : pictures()) {
        const std::optional<float> score = test::await(page.score(picture), kScoreMs);
        found.push_back(score.value_or(-1));
    }
    return found;
}

// Loads the page, scores the pictures (their scores into `before`) and waits until the page
// rests, which it does soon after.
void scoreThenRest(NsfwPage &page, std::vector<float> &before)
{
    page.setRestAfter(std::chrono::milliseconds(300));
    ASSERT_EQ(test::await(page.load(), kLoadMs), QString());
    before = scores(page);
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page.resting(); }, 20'000));
}

} // namespace

TEST(NsfwPage, TheInstalledFolderRunsTheModelOnWebAssembly)
{
    ASSERT_TRUE(NsfwPage::complete(installed())) << "the classifier isn't installed: run scripts/install-deps.sh";
    for (const QString &file : NsfwPage::kWasmFiles)
        EXPECT_TRUE(QFileInfo(QDir(installed()).filePath(file)).isFile()) << file.toStdString();
    test::useEngineHost();
    NsfwPage page(installed());
    EXPECT_EQ(page.backend(), QString());
    ASSERT_EQ(test::await(page.load(), kLoadMs), QString());
    EXPECT_EQ(page.backend(), NsfwPage::kWasmBackend);
    EXPECT_TRUE(page.simd());
    EXPECT_TRUE(page.folded());
    for (const float score : scores(page)) {
        EXPECT_GE(score, 0.0f);
        EXPECT_LT(score, 0.5f);
    }
}

// Overwrites a file of the folder with bytes that are no WebAssembly module.
bool spoil(const QDir &dir, const QString &file)
{
    QFile binary(dir.filePath(file));
    return binary.open(QIODevice::WriteOnly | QIODevice::Truncate) && binary.write("not a module") > 0;
}

TEST(NsfwPage, WithAMissingOrBrokenWebAssemblyFileTheModelRunsWhereItCanToTheSameScores)
{
    ASSERT_TRUE(NsfwPage::complete(installed())) << "the classifier isn't installed: run scripts/install-deps.sh";
    test::useEngineHost();
    NsfwPage fast(installed());
    ASSERT_EQ(test::await(fast.load(), kLoadMs), QString());
    ASSERT_EQ(fast.backend(), NsfwPage::kWasmBackend);
    ASSERT_TRUE(fast.simd());
    const std::vector<float> expected = scores(fast);

    const QString simd = NsfwPage::kWasmFiles.at(1);
    const QString plain = NsfwPage::kWasmFiles.at(2);
    const struct {
        const char *name;
        std::function<bool(const QDir &)> change;
        // Still on WebAssembly, with or without vector instructions; else on another backend.
        bool wasm;
        bool withSimd;
    } cases[] = {
        {"the backend's script is missing",
         [](const QDir &dir) { return QFile::remove(dir.filePath(NsfwPage::kWasmFiles.first())); }, false, false},
        {"the binary with vector instructions is missing",
         [&](const QDir &dir) { return QFile::remove(dir.filePath(simd)); }, true, false},
        {"the binary with vector instructions is not WebAssembly", [&](const QDir &dir) { return spoil(dir, simd); },
         true, false},
        {"the plain binary is missing", [&](const QDir &dir) { return QFile::remove(dir.filePath(plain)); }, true, true},
        {"both binaries are missing",
         [&](const QDir &dir) { return QFile::remove(dir.filePath(simd)) && QFile::remove(dir.filePath(plain)); },
         false, false},
        {"the binaries are not WebAssembly", [&](const QDir &dir) { return spoil(dir, simd) && spoil(dir, plain); },
         false, false},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        QTemporaryDir scratch;
        const QString folder = scratch.filePath("nsfw");
        ASSERT_TRUE(test::copyFolder(installed(), folder));
        ASSERT_TRUE(each.change(QDir(folder)));
        ASSERT_TRUE(NsfwPage::complete(folder));
        NsfwPage page(folder);
        ASSERT_EQ(test::await(page.load(), kLoadMs), QString());
        EXPECT_FALSE(page.backend().isEmpty());
        EXPECT_EQ(page.backend() == NsfwPage::kWasmBackend, each.wasm) << page.backend().toStdString();
        EXPECT_EQ(page.simd(), each.withSimd);
        const std::vector<float> found = scores(page);
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i)
            EXPECT_NEAR(found[i], expected[i], 0.01f) << "picture " << i;
    }
}

TEST(NsfwPage, TheFoldedModelScoresAsTheModelsOwnSteps)
{
    ASSERT_TRUE(NsfwPage::complete(installed())) << "the classifier isn't installed: run scripts/install-deps.sh";
    test::useEngineHost();
    NsfwPage steps(installed());
    steps.setFolding(false);
    ASSERT_EQ(test::await(steps.load(), kLoadMs), QString());
    EXPECT_FALSE(steps.folded());
    NsfwPage folded(installed());
    ASSERT_EQ(test::await(folded.load(), kLoadMs), QString());
    ASSERT_TRUE(folded.folded());
    EXPECT_EQ(folded.backend(), steps.backend());

    // The harmless pictures, a noisy one as large as the check sends, and one half see-through.
    std::vector<QImage> all = pictures();
    all.push_back(noise());
    QImage glass(200, 260, QImage::Format_ARGB32);
    glass.fill(Qt::transparent);
    {
        QPainter painter(&glass);
        painter.fillRect(0, 0, 200, 130, QColor(230, 180, 150, 120));
        painter.fillRect(0, 130, 200, 130, QColor(30, 30, 30));
    }
    all.push_back(glass);
    for (size_t i = 0; i < all.size(); ++i) {
        const std::optional<float> expected = test::await(steps.score(all[i]), kScoreMs);
        const std::optional<float> found = test::await(folded.score(all[i]), kScoreMs);
        ASSERT_TRUE(expected) << "picture " << i;
        ASSERT_TRUE(found) << "picture " << i;
        EXPECT_NEAR(*found, *expected, 1e-4f) << "picture " << i;
    }
}

// A model the page doesn't read itself, the same arithmetic written another way, is run by
// TensorFlow.js's layers, which the page then loads: a layer the page doesn't know (the first
// ReLU 6 written as an activation layer), and settings left out that the layers fill in with
// the values the model has (a batch normalisation's epsilon, its centring, a dense layer's
// bias), which read as missing would give other scores.
TEST(NsfwPage, AModelThePageDoesNotReadRunsOnTensorFlowsLayersToTheSameScores)
{
    ASSERT_TRUE(NsfwPage::complete(installed())) << "the classifier isn't installed: run scripts/install-deps.sh";
    test::useEngineHost();
    NsfwPage read(installed());
    ASSERT_EQ(test::await(read.load(), kLoadMs), QString());
    ASSERT_TRUE(read.folded());
    const std::vector<float> expected = scores(read);

    const struct {
        const char *name;
        QByteArray from;
        QByteArray to;
    } cases[] = {
        {"a layer the page doesn't know",
         "class_name:\"ReLU\",config:{name:\"Conv1_relu\",trainable:!1,max_value:6,negative_slope:0,threshold:0}",
         "class_name:\"Activation\",config:{name:\"Conv1_relu\",trainable:!1,activation:\"relu6\"}"},
        {"a batch normalisation without its epsilon",
         "config:{name:\"bn_Conv1\",trainable:!1,axis:-1,momentum:.999,epsilon:.001,center:!0,",
         "config:{name:\"bn_Conv1\",trainable:!1,axis:-1,momentum:.999,center:!0,"},
        {"a batch normalisation without its centring", "config:{name:\"bn_Conv1\",trainable:!1,axis:-1,momentum:.999,epsilon:.001,center:!0,",
         "config:{name:\"bn_Conv1\",trainable:!1,axis:-1,momentum:.999,epsilon:.001,"},
        {"a dense layer without its bias's setting",
         "config:{name:\"dense_1\",trainable:!0,units:256,activation:\"relu\",use_bias:!0,",
         "config:{name:\"dense_1\",trainable:!0,units:256,activation:\"relu\","},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        QTemporaryDir scratch;
        const QString folder = scratch.filePath("nsfw");
        ASSERT_TRUE(test::copyFolder(installed(), folder));
        QFile script(QDir(folder).filePath(QStringLiteral("mobilenet_v2/model.min.js")));
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        QByteArray text = script.readAll();
        script.close();
        ASSERT_EQ(text.count(each.from), 1);
        text.replace(each.from, each.to);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(script.write(text), text.size());
        script.close();

        NsfwPage layers(folder);
        ASSERT_EQ(test::await(layers.load(), kLoadMs), QString());
        EXPECT_FALSE(layers.folded());
        EXPECT_EQ(layers.backend(), read.backend());
        const std::vector<float> found = scores(layers);
        ASSERT_EQ(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_GE(found[i], 0.0f) << "picture " << i;
            EXPECT_NEAR(found[i], expected[i], 1e-4f) << "picture " << i;
        }
    }
}

TEST(NsfwPage, APictureReachesThePageAsABrowserReadsItsPixels)
{
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(10, 200, 30, 255));
    picture.setPixel(1, 0, qRgba(250, 120, 60, 0));
    picture.setPixel(2, 0, qRgba(200, 100, 50, 128));
    const QImage prepared = NsfwPage::prepared(picture);
    ASSERT_EQ(prepared.format(), QImage::Format_RGBA8888);
    ASSERT_EQ(prepared.size(), picture.size());
    const uchar *row = prepared.constScanLine(0);
    // Opaque: as it is. Wholly transparent: black. Half see-through: its colour within the
    // round trip through premultiplied values.
    EXPECT_EQ((std::vector<int>{row[0], row[1], row[2], row[3]}), (std::vector<int>{10, 200, 30, 255}));
    EXPECT_EQ((std::vector<int>{row[4], row[5], row[6], row[7]}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_NEAR(row[8], 200, 2);
    EXPECT_NEAR(row[9], 100, 2);
    EXPECT_NEAR(row[10], 50, 2);
    EXPECT_EQ(row[11], 128);
    EXPECT_TRUE(NsfwPage::prepared(QImage()).isNull());
}


// The page runs nsfwjs's model as nsfwjs's own classify() does. The expected confidences are
// what nsfwjs 4.4.0 itself answered for these pictures on the WebAssembly backend.
TEST(NsfwPage, ThePicturesScoreAsNsfwjsScoresThem)
{
    ASSERT_TRUE(NsfwPage::complete(installed())) << "the classifier isn't installed: run scripts/install-deps.sh";
    test::useEngineHost();
    std::vector<QImage> all = pictures();
    all.push_back(noise());
    // Already the model's side: nothing to stretch.
    QImage flat(224, 224, QImage::Format_RGB32);
    flat.fill(QColor(200, 120, 100));
    all.push_back(flat);
    const std::vector<float> expected{0.0504749045f, 0.00294136489f, 0.0306708179f, 0.0235412382f};
    ASSERT_EQ(all.size(), expected.size());
    for (const bool fold : {false, true}) {
        SCOPED_TRACE(fold ? "folded" : "the model's own steps");
        NsfwPage page(installed());
        page.setFolding(fold);
        ASSERT_EQ(test::await(page.load(), kLoadMs), QString());
        ASSERT_EQ(page.backend(), NsfwPage::kWasmBackend);
        for (size_t i = 0; i < all.size(); ++i) {
            const std::optional<float> found = test::await(page.score(all[i]), kScoreMs);
            ASSERT_TRUE(found) << "picture " << i;
            EXPECT_NEAR(*found, expected[i], fold ? 1e-4f : 1e-6f) << "picture " << i;
        }
    }
}

// A page that has scored nothing for a while gives up its content process, and the next
// picture finds the model loaded again, scoring as it did before.
TEST(NsfwPage, APageThatRestedGivesUpItsProcessAndScoresTheNextPictureAsBefore)
{
    ASSERT_TRUE(NsfwPage::complete(installed())) << "the classifier isn't installed: run scripts/install-deps.sh";
    test::useEngineHost();
    NsfwPage page(installed());
    std::vector<float> before;
    ASSERT_NO_FATAL_FAILURE(scoreThenRest(page, before));
    const std::vector<float> after = scores(page);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_GE(before[i], 0.0f) << "picture " << i;
        EXPECT_NEAR(after[i], before[i], 1e-6f) << "picture " << i;
    }
    EXPECT_EQ(page.backend(), NsfwPage::kWasmBackend);
    // Resting again once the pictures are scored.
    EXPECT_TRUE(QTest::qWaitFor([&page] { return page.resting(); }, 20'000));
}

// Pictures that come together to a page that rests wait for one load of it, and each gets its
// own score; the page rests again only once the last of them has answered.
TEST(NsfwPage, PicturesThatFindThePageRestingTogetherShareOneLoadAndEachGetsItsScore)
{
    ASSERT_TRUE(NsfwPage::complete(installed())) << "the classifier isn't installed: run scripts/install-deps.sh";
    test::useEngineHost();
    NsfwPage page(installed());
    std::vector<float> before;
    ASSERT_NO_FATAL_FAILURE(scoreThenRest(page, before));

    QSignalSpy loads(&page, &NsfwPage::loadEnded);
    std::vector<QCoro::Task<std::optional<float>>> asked;
    for (const QImage &picture : pictures())
        asked.push_back(page.score(picture));
    std::vector<float> after;
    for (auto &task : asked)
        after.push_back(test::await(std::move(task), kScoreMs + kLoadMs).value_or(-1));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_NEAR(after[i], before[i], 1e-6f) << "picture " << i;
    EXPECT_EQ(loads.count(), 1) << "one load for all the pictures that found the page resting";
    EXPECT_TRUE(QTest::qWaitFor([&page] { return page.resting(); }, 20'000));
}

// A load after a rest that fails is the run's last: the picture that met it gets no score and
// the page gives up its process, and the pictures after it get none at once, as after a first
// load that failed, instead of each waiting on a load of its own.
TEST(NsfwPage, AReloadThatFailedIsNotTriedAgainAndTheNextPicturesGetNoScoreAtOnce)
{
    ASSERT_TRUE(NsfwPage::complete(installed())) << "the classifier isn't installed: run scripts/install-deps.sh";
    test::useEngineHost();
    QTemporaryDir scratch;
    const QString folder = scratch.filePath("nsfw");
    ASSERT_TRUE(test::copyFolder(installed(), folder));
    NsfwPage page(folder);
    std::vector<float> before;
    ASSERT_NO_FATAL_FAILURE(scoreThenRest(page, before));
    // The model's script is gone by the time the page loads again.
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("mobilenet_v2/model.min.js"))));

    QSignalSpy loads(&page, &NsfwPage::loadEnded);
    const std::vector<QImage> two = pictures();
    EXPECT_EQ(test::await(page.score(two[0]), kScoreMs + kLoadMs), std::nullopt);
    EXPECT_EQ(loads.count(), 1);
    EXPECT_TRUE(page.resting());
    auto second = page.score(two[1]);
    EXPECT_TRUE(second.isReady()) << "the picture after a failed load waits for nothing";
    EXPECT_EQ(test::await(std::move(second), kScoreMs), std::nullopt);
    EXPECT_EQ(loads.count(), 1) << "no load after the one that failed";
    EXPECT_TRUE(page.resting());
}
