#include "model/SensitiveCheck.h"

#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "support/Await.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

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
double g_score = 0;
int g_asked = 0;

QCoro::Task<std::optional<double>> fixedScore(QImage)
{
    ++g_asked;
    co_return g_score;
}

QCoro::Task<std::optional<double>> noScore(QImage)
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
        double score;
        bool sensitive;
    };
    for (const Case &c : {Case{0.8, true}, Case{0.79, false}, Case{0.95, true}}) {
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
    g_score = 1.0;
    SensitiveCheck::shared().setScorer(&fixedScore);
    test::await(SensitiveCheck::shared().check(QPointer<Hit>(&known), filled(4, 4, Qt::gray)));
    EXPECT_EQ(g_asked, 0);
    EXPECT_EQ(known.sensitive(), std::optional<bool>(false));
    SensitiveCheck::shared().setScorer({});
}
