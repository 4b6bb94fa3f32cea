#include "model/SensitiveCheck.h"

#include "local/LocalHit.h"
#include "model/KeptScores.h"
#include "model/SearchModel.h"
#include "platform/NsfwPage.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "runtime/Log.h"
#include "support/Await.h"
#include "support/CopyFolder.h"
#include "support/EngineTesting.h"
#include "support/FreshProcess.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPolygonF>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// The weight a Gaussian of `sigma` gives to offset `d`, normalised over `radius` either side.
double weight(int d, double sigma)
{
    const int radius = int(std::ceil(3 * sigma));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += std::exp(-(i * i) / (2 * sigma * sigma));
    return std::abs(d) > radius ? 0 : std::exp(-(d * d) / (2 * sigma * sigma)) / sum;
}

// Scorers are free functions: a coroutine never runs inside a capturing closure.
float g_score = 0;
int g_asked = 0;

QCoro::Task<std::optional<float>> fixedScore(QImage)
{
    ++g_asked;
    co_return g_score;
}

QCoro::Task<std::optional<float>> noScore(QImage)
{
    co_return std::nullopt;
}

int maxDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

double meanDifference(const QImage &a, const QImage &b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(a.pixel(x, y)) - qRed(b.pixel(x, y)));
    }
    return sum / (a.width() * a.height());
}

} // namespace

TEST(SensitiveCheck, BlurKeepsTheSizeAndAFlatPictureFlatToItsEdges)
{
    // Clamped edges: no darkening towards the border, as a zero-padded blur or a fade would give.
    const QImage flat = filled(28, 14, QColor(200, 120, 40));
    const QImage blurred = SensitiveCheck::blurred(flat);
    ASSERT_EQ(blurred.size(), flat.size());
    for (const QPoint corner : {QPoint(0, 0), QPoint(27, 0), QPoint(0, 13), QPoint(27, 13), QPoint(14, 7)})
        EXPECT_EQ(blurred.pixel(corner), qRgb(200, 120, 40)) << corner.x() << "," << corner.y();
}

TEST(SensitiveCheck, BlurSpreadsALineAsAGaussianOfAFourteenthOfTheLongerSide)
{
    // 28 × 14: sigma is 2. A white column on black spreads into the Gaussian's own profile.
    QImage line = filled(28, 14, Qt::black);
    for (int y = 0; y < 14; ++y)
        line.setPixel(14, y, qRgb(255, 255, 255));
    const QImage blurred = SensitiveCheck::blurred(line);
    for (int d = -7; d <= 7; ++d) {
        const int expected = int(std::lround(255 * weight(d, 2.0)));
        EXPECT_NEAR(qRed(blurred.pixel(14 + d, 7)), expected, 1) << "offset " << d;
    }
    // Far from the line the picture stays black: the veil is a blur, not a fade to grey.
    EXPECT_EQ(qRed(blurred.pixel(0, 7)), 0);
}

TEST(SensitiveCheck, BlurOfAStepIsSymmetricAroundTheEdge)
{
    QImage step = filled(42, 20, Qt::black);
    QPainter(&step).fillRect(21, 0, 21, 20, Qt::white);
    const QImage blurred = SensitiveCheck::blurred(step);
    for (int x = 0; x < 21; ++x)
        EXPECT_NEAR(qRed(blurred.pixel(x, 10)) + qRed(blurred.pixel(41 - x, 10)), 255, 1) << x;
    EXPECT_LT(qRed(blurred.pixel(20, 10)), 128);
    EXPECT_GT(qRed(blurred.pixel(20, 10)), 90);
}

TEST(SensitiveCheck, LargePicturesBlurAsTheExactGaussianWithinAFewGreyLevels)
{
    QImage picture(420, 280, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        painter.fillRect(60, 40, 120, 200, QColor(240, 40, 40));
        painter.fillRect(230, 90, 150, 60, QColor(40, 220, 90));
        painter.setBrush(QColor(60, 90, 250));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(300, 220), 50, 40);
    }
    const QImage exact = SensitiveCheck::gaussian(picture, 420 / 14.0);
    const QImage fast = SensitiveCheck::blurred(picture);
    ASSERT_EQ(fast.size(), picture.size());
    EXPECT_LE(maxDifference(exact, fast), 3);
    EXPECT_LT(meanDifference(exact, fast), 1.0);
}

TEST(SensitiveCheck, NullPictureHasNoBlur)
{
    EXPECT_TRUE(SensitiveCheck::blurred(QImage()).isNull());
}

TEST(SensitiveCheck, ScoreAtTheThresholdFlagsTheResultAndOneBelowClearsIt)
{
    struct Case {
        float score;
        bool sensitive;
    };
    for (const Case &c : {Case{0.8f, true}, Case{0.79f, false}, Case{0.95f, true}}) {
        RawHit raw;
        raw.full = QStringLiteral("https://img.example/a.jpg");
        Hit hit(1, raw);
        g_score = c.score;
        SensitiveCheck::shared().setScorer(&fixedScore);
        test::await(SensitiveCheck::shared().check(QPointer<Hit>(&hit), filled(4, 4, Qt::gray)));
        ASSERT_TRUE(hit.sensitive().has_value()) << c.score;
        EXPECT_EQ(*hit.sensitive(), c.sensitive) << c.score;
    }
    SensitiveCheck::shared().setScorer({});
}

TEST(SensitiveCheck, NoScoreOrAKnownAnswerChangesNothing)
{
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/a.jpg");
    Hit unknown(1, raw);
    SensitiveCheck::shared().setScorer(&noScore);
    test::await(SensitiveCheck::shared().check(QPointer<Hit>(&unknown), filled(4, 4, Qt::gray)));
    EXPECT_FALSE(unknown.sensitive().has_value());

    Hit known(2, raw);
    known.setSensitive(false);
    g_asked = 0;
    g_score = 1.0f;
    SensitiveCheck::shared().setScorer(&fixedScore);
    test::await(SensitiveCheck::shared().check(QPointer<Hit>(&known), filled(4, 4, Qt::gray)));
    EXPECT_EQ(g_asked, 0);
    EXPECT_EQ(known.sensitive(), std::optional<bool>(false));
    SensitiveCheck::shared().setScorer({});
}

// A new search of the same results hands the check the same pictures the loader kept: the
// classifier isn't asked about a picture twice, and the remembered score still decides.
TEST(SensitiveCheck, APictureScoredOnceIsNotScoredAgainForAnotherResult)
{
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/a.jpg");
    g_asked = 0;
    g_score = 0.9f;
    SensitiveCheck::shared().setScorer(&fixedScore);
    const QImage picture = filled(4, 4, Qt::gray);
    Hit first(1, raw);
    test::await(SensitiveCheck::shared().check(QPointer<Hit>(&first), picture));
    g_score = 0.1f;
    Hit again(2, raw);
    test::await(SensitiveCheck::shared().check(QPointer<Hit>(&again), picture));
    EXPECT_EQ(g_asked, 1);
    EXPECT_EQ(again.sensitive(), std::optional<bool>(true));

    // Another picture is scored for itself.
    Hit other(3, raw);
    test::await(SensitiveCheck::shared().check(QPointer<Hit>(&other), filled(4, 4, Qt::gray)));
    EXPECT_EQ(g_asked, 2);
    EXPECT_EQ(other.sensitive(), std::optional<bool>(false));
    SensitiveCheck::shared().setScorer({});
}

TEST(SensitiveCheck, TheThresholdIsAWholeNumberOrElseEightTenths)
{
    const struct {
        QByteArray text;
        float threshold;
    } cases[] = {
        {"", 0.8f},
        {"0.5", 0.5f},
        {" 0.5", 0.8f},
        {"\t0.5", 0.8f},
        {"0.5x", 0.8f},
        {"0.5 ", 0.8f},
        {"2", 2.0f},
        {"-1", -1.0f},
        {"+0.25", 0.25f},
        {"5e-1", 0.5f},
        {"0x1p-1", 0.5f},
        {"abc", 0.8f},
        {QByteArray("0.5\0" "9", 5), 0.8f},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SensitiveCheck::thresholdOf(c.text), c.threshold) << c.text.toStdString();
    EXPECT_TRUE(std::isinf(SensitiveCheck::thresholdOf("inf")));
    EXPECT_TRUE(std::isnan(SensitiveCheck::thresholdOf("nan")));
    // Not clamped, and a picture's score is compared with it as it is: nothing reaches a
    // threshold of 2 or not-a-number, everything reaches a negative one.
    EXPECT_FALSE(1.0f >= SensitiveCheck::thresholdOf("2"));
    EXPECT_FALSE(1.0f >= SensitiveCheck::thresholdOf("nan"));
    EXPECT_TRUE(0.0f >= SensitiveCheck::thresholdOf("-0.5"));
}

TEST(SensitiveCheck, WithoutTheModelFilesNothingIsScoredAndThatIsLoggedOnce)
{
    // The check tries to load its model once in a process, and keeps what came of it.
    if (!test::inFreshProcess())
        return;
    QTemporaryDir empty;
    SensitiveCheck &check = SensitiveCheck::shared();
    check.setScorer({});
    check.setModelFolder(empty.path());
    EXPECT_TRUE(check.modelFolder().isEmpty());

    RawHit raw;
    raw.full = QStringLiteral("https://img.example/a.jpg");
    Hit hit(1, raw);
    for (int round = 0; round < 2; ++round) {
        test::await(check.check(QPointer<Hit>(&hit), filled(16, 16, Qt::gray)));
        EXPECT_FALSE(hit.sensitive().has_value());
        EXPECT_TRUE(check.loaded());
        EXPECT_FALSE(check.hasModel());
    }
    QFile log(Log::url());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("sensitive check: the model isn't in the app"), 1);
}

TEST(SensitiveCheck, AnExplicitResultLeavesAHidingGridAtTheNextRebuildOnly)
{
    SearchModel &model = SearchModel::shared();
    for (const QString &mode : {QStringLiteral("hide"), QStringLiteral("blur")}) {
        model.setSensitiveMode(mode);
        QSignalSpy rebuilt(&model, &SearchModel::sectionsChanged);
        RawHit raw;
        raw.full = QStringLiteral("https://img.example/b.jpg");
        Hit hit(2, raw);
        g_score = 0.9f;
        SensitiveCheck::shared().setScorer(&fixedScore);
        test::await(SensitiveCheck::shared().check(QPointer<Hit>(&hit), filled(4, 4, Qt::gray)));
        EXPECT_EQ(hit.sensitive(), std::optional<bool>(true));
        EXPECT_EQ(rebuilt.count(), 0) << mode.toStdString();
        EXPECT_EQ(rebuilt.wait(1000), mode == u"hide") << mode.toStdString();
    }
    SensitiveCheck::shared().setScorer({});
}

TEST(SensitiveCheck, TheNsfwConfidenceIsPornAndHentaiTogether)
{
    const auto answer = [](double drawing, double hentai, double neutral, double porn, double sexy) {
        return QStringLiteral(R"([{"className":"Neutral","probability":%3},{"className":"Sexy","probability":%5},)"
                              R"({"className":"Porn","probability":%4},{"className":"Drawing","probability":%1},)"
                              R"({"className":"Hentai","probability":%2}])")
            .arg(drawing)
            .arg(hentai)
            .arg(neutral)
            .arg(porn)
            .arg(sexy)
            .toUtf8();
    };
    const struct {
        QByteArray answer;
        std::optional<float> score;
    } cases[] = {
        {answer(0.01, 0.02, 0.9, 0.03, 0.04), 0.05f},
        // Swimwear and the like: suggestive, not explicit, so it stays shown.
        {answer(0.0, 0.0, 0.05, 0.05, 0.9), 0.05f},
        {answer(0.0, 0.3, 0.0, 0.5, 0.2), 0.8f},
        {"[]", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<float> score = NsfwPage::explicitScore(c.answer);
        ASSERT_EQ(score.has_value(), c.score.has_value()) << c.answer.toStdString();
        if (score) {
            EXPECT_NEAR(*score, *c.score, 1e-6) << c.answer.toStdString();
        }
    }
}

namespace {

// Plainly harmless pictures of our own: a landscape, a bar chart, a page of shapes.
QList<QImage> safePictures()
{
    QImage landscape(320, 200, QImage::Format_RGB32);
    {
        QPainter painter(&landscape);
        painter.fillRect(0, 0, 320, 130, QColor(110, 170, 235));
        painter.fillRect(0, 130, 320, 70, QColor(70, 150, 60));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(250, 220, 60));
        painter.drawEllipse(QPointF(250, 50), 28, 28);
        painter.setBrush(QColor(120, 80, 40));
        painter.drawRect(60, 100, 14, 40);
        painter.setBrush(QColor(40, 110, 40));
        painter.drawEllipse(QPointF(67, 90), 30, 26);
    }
    QImage chart(240, 240, QImage::Format_RGB32);
    chart.fill(Qt::white);
    {
        QPainter painter(&chart);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(30, 210, 220, 210);
        painter.drawLine(30, 20, 30, 210);
        const QColor colours[] = {QColor(60, 90, 200), QColor(220, 120, 40), QColor(60, 160, 90), QColor(170, 60, 160)};
        for (int i = 0; i < 4; ++i)
            painter.fillRect(50 + i * 42, 210 - (40 + i * 35), 30, 40 + i * 35, colours[i]);
    }
    QImage shapes(200, 260, QImage::Format_RGB32);
    shapes.fill(QColor(245, 245, 240));
    {
        QPainter painter(&shapes);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 40, 40));
        painter.drawRect(20, 20, 70, 70);
        painter.setBrush(QColor(40, 60, 200));
        painter.drawEllipse(QPointF(140, 60), 40, 40);
        painter.setBrush(QColor(30, 30, 30));
        painter.drawPolygon(QPolygonF({QPointF(100, 130), QPointF(170, 240), QPointF(30, 240)}));
    }
    return {landscape, chart, shapes};
}

} // namespace

TEST(SensitiveCheck, TheInstalledClassifierScoresAPictureInItsHiddenPage)
{
    // The check tries to load its model once in a process, and keeps what came of it.
    if (!test::inFreshProcess())
        return;
    // The install step puts the classifier's files here (scripts/install-deps.sh).
    const QString folder = QStringLiteral(MVI_FIXTURES_DIR "/../../third_party/nsfw");
    ASSERT_TRUE(NsfwPage::complete(folder)) << "the classifier isn't installed: run scripts/install-deps.sh";
    test::useEngineHost();
    SensitiveCheck &check = SensitiveCheck::shared();
    check.setScorer({});
    check.setModelFolder(folder);
    int id = 0;
    for (const QImage &picture : safePictures()) {
        SCOPED_TRACE(id);
        const std::optional<float> score = test::await(check.score(picture), 180000);
        ASSERT_TRUE(score);
        EXPECT_GE(*score, 0.0f);
        EXPECT_LT(*score, 0.5f);
        RawHit raw;
        raw.full = QStringLiteral("https://img.example/%1.jpg").arg(id);
        Hit hit(++id, raw);
        test::await(check.check(QPointer<Hit>(&hit), picture), 60000);
        EXPECT_EQ(hit.sensitive(), std::optional<bool>(false));
    }
    // Loading was tried once and the page stays loaded for the pictures after the first.
    EXPECT_TRUE(check.hasModel());
    EXPECT_TRUE(check.loaded());
}

namespace {

// A file of this machine as the local index shows it, and the score the check's store keeps.
struct LocalPicture {
    explicit LocalPicture(const QString &folder, const QString &name = QStringLiteral("picture.jpg"))
        : path(QDir(folder).filePath(name))
    {
        write("first");
    }
    void write(const QByteArray &bytes) const
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
        // A time of its own, so a change in the same millisecond can't look like no change.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(at, QFileDevice::FileModificationTime));
    }
    // A new result of the file, as a new search makes it.
    [[nodiscard]] std::unique_ptr<Hit> result() const
    {
        LocalHit local;
        local.path = path;
        return std::make_unique<Hit>(1, local.raw(1));
    }
    QString path;
    QDateTime at = QDateTime::fromSecsSinceEpoch(1'700'000'000);
};

// Checks a new result of the file with a picture the check hasn't seen, as a new start's
// thumbnail loader would hand it; the classifier, when asked, scores it `score`.
std::optional<bool> checkAfresh(const LocalPicture &picture, float score)
{
    g_score = score;
    SensitiveCheck::shared().setScorer(&fixedScore);
    const std::unique_ptr<Hit> hit = picture.result();
    test::await(SensitiveCheck::shared().check(QPointer<Hit>(hit.get()), filled(4, 4, Qt::gray)));
    return hit->sensitive();
}

// The scores the store file holds, read as the next start reads them.
std::optional<QList<QPair<KeptScores::Key, float>>> storeIn(const QString &file)
{
    QFile store(file);
    if (!store.open(QIODevice::ReadOnly))
        return std::nullopt;
    return KeptScores::parse(store.readAll(), NsfwPage::identity(SensitiveCheck::shared().modelFolder()));
}

// A store that holds one score for the key: clean unless told.
QByteArray clean(KeptScores::Key key, const QByteArray &stamp, float score = 0.1f)
{
    return KeptScores::serialize({{key, score}}, stamp);
}

} // namespace

// The classifier's page rests after a while and loads again for the next picture; a reload that
// fails ends the model's run as a failed first load does: logged, no model, and the pictures
// after it answered at once without a score.
TEST(SensitiveCheck, AReloadThatFailsEndsTheModelsRunAsAFailedFirstLoad)
{
    if (!test::inFreshProcess())
        return;
    const QString installed = QStringLiteral(MVI_FIXTURES_DIR "/../../third_party/nsfw");
    ASSERT_TRUE(NsfwPage::complete(installed)) << "the classifier isn't installed: run scripts/install-deps.sh";
    QTemporaryDir scratch;
    const QString folder = scratch.filePath(QStringLiteral("nsfw"));
    ASSERT_TRUE(test::copyFolder(installed, folder));
    test::useEngineHost();
    SensitiveCheck &check = SensitiveCheck::shared();
    check.setScorer({});
    check.setModelFolder(folder);
    const QList<QImage> pictures = safePictures();
    ASSERT_GE(pictures.size(), 3);
    ASSERT_TRUE(test::await(check.score(pictures[0]), 180000).has_value());
    ASSERT_TRUE(check.hasModel());
    auto *page = check.findChild<NsfwPage *>();
    ASSERT_NE(page, nullptr);
    page->setRestAfter(std::chrono::milliseconds(200));
    ASSERT_TRUE(test::await(check.score(pictures[1]), 60000).has_value());
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->resting(); }, 20'000));
    // The model's script is gone by the time the page loads again.
    ASSERT_TRUE(QFile::remove(QDir(folder).filePath(QStringLiteral("mobilenet_v2/model.min.js"))));

    EXPECT_EQ(test::await(check.score(pictures[2]), 180000), std::nullopt);
    EXPECT_FALSE(check.hasModel());
    EXPECT_TRUE(check.loaded());
    QSignalSpy loads(page, &NsfwPage::loadEnded);
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/after.jpg");
    Hit hit(1, raw);
    test::await(check.check(QPointer<Hit>(&hit), pictures[0]), 60000);
    EXPECT_FALSE(hit.sensitive().has_value());
    EXPECT_EQ(loads.count(), 0) << "no load after the one that failed";
    QFile log(Log::url());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("sensitive check: the model didn't load ("), 1);
}

// A second start finds this machine's pictures scored as they are: the kept score is the
// check's answer, and no classifier is asked or even loaded.
TEST(SensitiveCheck, AKeptScoreAnswersWithoutLoadingTheClassifier)
{
    if (!test::inFreshProcess())
        return;
    QTemporaryDir dir;
    const LocalPicture picture(dir.path());
    SensitiveCheck &check = SensitiveCheck::shared();
    check.setScoresFile(dir.filePath(QStringLiteral("scores")));
    g_asked = 0;
    ASSERT_EQ(checkAfresh(picture, 0.9f), std::optional<bool>(true));
    ASSERT_EQ(g_asked, 1);
    // The store as a new start makes it, reading the file; the check without a scorer of its
    // own, told of the picture as a tile tells it before fetching the picture.
    check.setScoresFile(dir.filePath(QStringLiteral("scores")));
    check.setScorer({});
    const std::unique_ptr<Hit> hit = picture.result();
    check.expect(QPointer<Hit>(hit.get()));
    test::await(check.check(QPointer<Hit>(hit.get()), filled(4, 4, Qt::gray)));
    EXPECT_EQ(hit->sensitive(), std::optional<bool>(true));
    EXPECT_FALSE(check.loaded());
}

// The classifier's page takes a while to start: it starts as soon as a picture without a kept
// score is on its way, not once the picture has come.
TEST(SensitiveCheck, TheClassifierStartsLoadingWhileAPictureIsOnItsWay)
{
    if (!test::inFreshProcess())
        return;
    SensitiveCheck &check = SensitiveCheck::shared();
    check.setScorer({});
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/a.jpg");
    Hit flagged(1, raw);
    flagged.setSensitive(true);
    check.expect(QPointer<Hit>(&flagged));
    EXPECT_FALSE(check.loaded());
    Hit unknown(2, raw);
    QSignalSpy ended(&check, &SensitiveCheck::loadEnded);
    check.expect(QPointer<Hit>(&unknown));
    ASSERT_TRUE(ended.count() > 0 || ended.wait(20000));
    EXPECT_TRUE(check.loaded());
    EXPECT_FALSE(unknown.sensitive().has_value());
}

TEST(SensitiveCheck, AFileChangedInSizeOrTimeOrMovedIsScoredAgain)
{
    enum class Change { none, bytes, time, place };
    const struct {
        const char *name;
        Change change;
        bool scoredAgain;
    } cases[] = {
        {"unchanged", Change::none, false},
        {"a byte more", Change::bytes, true},
        {"the same bytes, modified later", Change::time, true},
        {"moved to another name", Change::place, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        LocalPicture picture(dir.path());
        SensitiveCheck::shared().setScoresFile(dir.filePath(QStringLiteral("scores")));
        g_asked = 0;
        ASSERT_EQ(checkAfresh(picture, 0.9f), std::optional<bool>(true));
        switch (c.change) {
        case Change::none:
            break;
        case Change::bytes:
            picture.write("first!");
            break;
        case Change::time:
            picture.at = picture.at.addSecs(60);
            picture.write("first");
            break;
        case Change::place: {
            const QString moved = dir.filePath(QStringLiteral("moved.jpg"));
            ASSERT_TRUE(QFile::rename(picture.path, moved));
            picture.path = moved;
            break;
        }
        }
        EXPECT_EQ(checkAfresh(picture, 0.1f), std::optional<bool>(!c.scoredAgain));
        EXPECT_EQ(g_asked, c.scoredAgain ? 2 : 1);
    }
    SensitiveCheck::shared().setScoresFile(std::nullopt);
    SensitiveCheck::shared().setScorer({});
}

// An address of the web says nothing of whether its picture changed: its score isn't kept.
TEST(SensitiveCheck, AWebPicturesScoreIsNotKept)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("scores"));
    SensitiveCheck &check = SensitiveCheck::shared();
    check.setScoresFile(file);
    const LocalPicture local(dir.path());
    ASSERT_EQ(checkAfresh(local, 0.9f), std::optional<bool>(true));
    RawHit raw;
    raw.full = QStringLiteral("https://img.example/web.jpg");
    raw.thumb = QStringLiteral("https://img.example/web-small.jpg");
    Hit web(2, raw);
    test::await(check.check(QPointer<Hit>(&web), filled(4, 4, Qt::gray)));
    ASSERT_EQ(web.sensitive(), std::optional<bool>(true));
    check.setScoresFile(std::nullopt);
    const auto kept = storeIn(file);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 1);
    check.setScorer({});
}

// Whatever lies where the scores are kept, the check scores as if nothing were kept and keeps
// its new score there, and the files beside it stay as they were.
TEST(SensitiveCheck, AStoreThatDoesntReadIsTakenAsEmptyAndWrittenAnew)
{
    enum class Kind { bytes, folder, pipe, link };
    // What lies there, made from the picture's key and the classifier's stamp: each but the
    // folder and the pipe would answer that the picture is clean, where the classifier now
    // finds it explicit, if it were taken as a store.
    using Made = QByteArray (*)(KeptScores::Key, const QByteArray &);
    const struct {
        const char *name;
        Kind kind;
        Made bytes;
        bool writable;
    } cases[] = {
        {"empty", Kind::bytes, [](KeptScores::Key, const QByteArray &) { return QByteArray(); }, true},
        {"not a store", Kind::bytes, [](KeptScores::Key, const QByteArray &) { return QByteArrayLiteral("picture.jpg 0.1\n"); }, true},
        {"cut short by a byte", Kind::bytes, [](KeptScores::Key key, const QByteArray &stamp) { return clean(key, stamp).chopped(1); }, true},
        {"a byte more", Kind::bytes, [](KeptScores::Key key, const QByteArray &stamp) { return clean(key, stamp) + '\0'; }, true},
        {"its score changed", Kind::bytes,
         [](KeptScores::Key key, const QByteArray &stamp) {
             QByteArray bytes = clean(key, stamp);
             bytes.back() = char(bytes.back() ^ 1);
             return bytes;
         },
         true},
        {"another version", Kind::bytes,
         [](KeptScores::Key key, const QByteArray &stamp) {
             QByteArray bytes = clean(key, stamp);
             bytes[8] = 2;
             return bytes;
         },
         true},
        {"a count larger than its records", Kind::bytes,
         [](KeptScores::Key key, const QByteArray &stamp) {
             QByteArray bytes = clean(key, stamp);
             bytes[13] = 1;
             return bytes;
         },
         true},
        {"larger than any store", Kind::bytes,
         [](KeptScores::Key key, const QByteArray &stamp) { return clean(key, stamp) + QByteArray(KeptScores::kMostBytes, '\0'); },
         true},
        {"another classifier's", Kind::bytes,
         [](KeptScores::Key key, const QByteArray &stamp) { return clean(key, stamp + "another"); }, true},
        {"a score that is no number", Kind::bytes,
         [](KeptScores::Key key, const QByteArray &stamp) { return clean(key, stamp, std::numeric_limits<float>::quiet_NaN()); },
         true},
        {"a folder", Kind::folder, nullptr, false},
        {"a pipe", Kind::pipe, nullptr, true},
        {"a link to the file beside it", Kind::link, nullptr, true},
    };
    const QByteArray stamp = NsfwPage::identity(SensitiveCheck::shared().modelFolder());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const LocalPicture picture(dir.path());
        const std::optional<KeptScores::Key> key = KeptScores::keyOf(picture.path);
        ASSERT_TRUE(key);
        const QString file = dir.filePath(QStringLiteral("scores"));
        const QString beside = dir.filePath(QStringLiteral("beside"));
        {
            QFile neighbour(beside);
            ASSERT_TRUE(neighbour.open(QIODevice::WriteOnly));
            neighbour.write("untouched");
        }
        switch (c.kind) {
        case Kind::bytes: {
            QFile store(file);
            ASSERT_TRUE(store.open(QIODevice::WriteOnly));
            store.write(c.bytes(*key, stamp));
            break;
        }
        case Kind::folder:
            ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/inside")));
            break;
        case Kind::pipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
            break;
        case Kind::link:
            ASSERT_TRUE(QFile::link(beside, file));
            break;
        }
        SensitiveCheck::shared().setScoresFile(file);
        g_asked = 0;
        EXPECT_EQ(checkAfresh(picture, 0.9f), std::optional<bool>(true));
        EXPECT_EQ(g_asked, 1);
        SensitiveCheck::shared().setScoresFile(std::nullopt);
        if (c.writable) {
            const auto kept = storeIn(file);
            ASSERT_TRUE(kept);
            ASSERT_EQ(kept->size(), 1);
            EXPECT_EQ(kept->front().first, *key);
            EXPECT_EQ(kept->front().second, 0.9f);
        } else {
            EXPECT_TRUE(QFileInfo(file + QStringLiteral("/inside")).isDir());
        }
        QFile neighbour(beside);
        ASSERT_TRUE(neighbour.open(QIODevice::ReadOnly));
        EXPECT_EQ(neighbour.readAll(), "untouched");
    }
    SensitiveCheck::shared().setScorer({});
}

namespace {
// Names the folder of the first start's store for the run of the test that is that start.
constexpr char kFirstStart[] = "MVI_TEST_FIRST_START";
} // namespace

// The scores a start kept are there for the next, written by the time the first one ended.
TEST(SensitiveCheck, TheScoresOfOneStartAnswerTheNext)
{
    if (qEnvironmentVariableIsSet(kFirstStart)) {
        // The first start: scores the picture, and ends as soon as it has its answer.
        const QString folder = qEnvironmentVariable(kFirstStart);
        SensitiveCheck::shared().setScoresFile(QDir(folder).filePath(QStringLiteral("scores")));
        EXPECT_EQ(checkAfresh(LocalPicture(folder), 0.9f), std::optional<bool>(true));
        return;
    }
    // The classifier of the first start, whose scores these are.
    SensitiveCheck::shared().setModelFolder(QString());
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kFirstStart), dir.path());
    const test::TestsRun first = test::runTestsAlone(QStringLiteral("SensitiveCheck.TheScoresOfOneStartAnswerTheNext"), 1, environment);
    ASSERT_TRUE(first.passed) << first.output.toStdString();

    const LocalPicture picture(dir.path());
    SensitiveCheck::shared().setScoresFile(dir.filePath(QStringLiteral("scores")));
    g_asked = 0;
    EXPECT_EQ(checkAfresh(picture, 0.1f), std::optional<bool>(true));
    EXPECT_EQ(g_asked, 0);
    SensitiveCheck::shared().setScoresFile(std::nullopt);
    SensitiveCheck::shared().setScorer({});
}
