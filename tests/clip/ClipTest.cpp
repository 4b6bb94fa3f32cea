/*
 * Checks the arithmetic and the life cycle of Clip. The pixel tests look at how a picture becomes
 * the encoder's normalised 224 × 224 input and need no engine folder. The encoder tests run tiny
 * models whose output follows directly from their input, so the expected vectors can be worked out
 * here by hand. Each of them gets a fresh folder, because some delete or damage a file to see how
 * failures are remembered, how unload clears them and how close ends everything.
 */
#include "clip/Clip.h"

#include "clip/ClipTokenizer.h"
#include "runtime/Log.h"
#include "support/ClipEngine.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSide = 224;
// 50,176 values for one colour channel. The input holds the red, green and blue planes one after
// the other, so a value sits at channel * kPlane + y * kSide + x.
constexpr int kPlane = kSide * kSide;
// The encoder's normalisation, written out here so a slip in the code's own copy shows.
constexpr float kMean[3] = {0.48145467f, 0.4578275f, 0.40821072f};
constexpr float kDeviation[3] = {0.26862955f, 0.2613026f, 0.2757771f};

// Worked out in float and in this order because several tests compare with exact equality; a
// rearranged formula could differ in the last bit.
float normalised(int byte, int channel)
{
    return (float(byte) / 255.0f - kMean[channel]) / kDeviation[channel];
}

// The byte a normalised input value came from.
double byteOf(const std::vector<float> &input, int channel, int x, int y)
{
    // The inverse of normalised, in double. Rounding makes it approximate, so callers compare it
    // against a tolerance or a threshold.
    return (double(input[channel * kPlane + y * kSide + x]) * kDeviation[channel] + kMean[channel]) * 255.0;
}

// Paints columns from left to right over the full height. Their widths should add up to w, because
// a new QImage isn't initialised and uncovered columns would hold arbitrary pixels.
QImage stripes(int w, int h, const std::vector<std::pair<int, QColor>> &columns)
{
    QImage picture(w, h, QImage::Format_RGB32);
    QPainter painter(&picture);
    int x = 0;
    for (const auto &[width, colour] : columns) {
        painter.fillRect(x, 0, width, h, colour);
        x += width;
    }
    return picture;
}

// Returns the whole log, so a caller compares the number of lines before and after a step. A log
// that can't be opened counts as empty.
QStringList logLines()
{
    QFile file(Log::url());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// What the tiny text model gives for one text: its ids for the first 77 components, 1 after.
std::vector<float> textVector(ClipTokenizer &tokenizer, const QString &text)
{
    // The loop below relies on tokens giving at least 77 ids for any text, however short.
    const std::vector<std::int32_t> ids = tokenizer.tokens(text);
    std::vector<float> vector(512, 1.0f);
    for (int j = 0; j < 77; ++j)
        vector[j] = float(ids[j]);
    return vector;
}

// The plain mean per component. The single vectors aren't brought to length 1 before they are
// averaged.
std::vector<float> meanOf(ClipTokenizer &tokenizer, const QStringList &texts)
{
    std::vector<float> mean(512, 0.0f);
    for (const QString &text : texts) {
        const std::vector<float> vector = textVector(tokenizer, text);
        for (int j = 0; j < 512; ++j)
            mean[j] += vector[j] / float(texts.size());
    }
    return mean;
}

// The query vector worked out by hand from the prompts the templates make.
std::vector<float> expectedQuery(ClipTokenizer &tokenizer, const QStringList &prompts)
{
    const std::vector<float> baseline =
        meanOf(tokenizer, {"a photo.", "a picture.", "an image.", "a photo of something.", "a photo of an object.",
                           "a photo of a scene.", "a photo of a place.", "a close-up photo.", "a blurry photo.",
                           "a photo of a thing."});
    const std::vector<float> mean = meanOf(tokenizer, prompts);
    // Token ids run into the tens of thousands, so their squares are summed in double to keep the
    // small digits.
    double squares = 0;
    for (const float v : mean)
        squares += double(v) * v;
    const double norm = std::sqrt(squares);
    std::vector<float> result(512);
    // Only the prompts' mean is scaled to length 1; the baseline is subtracted as it is. From
    // component 77 on both means are 1, so the result there is 1 / norm - 1.
    for (int j = 0; j < 512; ++j)
        result[j] = float(mean[j] / norm) - baseline[j];
    return result;
}

// A failed ASSERT leaves only this helper; the calling test goes on, marked as failed.
void expectNear(const std::vector<float> &got, const std::vector<float> &expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t j = 0; j < got.size(); ++j)
        ASSERT_NEAR(got[j], expected[j], 1e-5) << j;
}

// Gives each test an engine folder it may damage. The tokenizer is read from the shared merges
// file, not from the copy in that folder, so expected values can still be worked out after the
// copy is spoilt.
class ClipEncoders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(test::makeEngineDir(dir.path()));
        tokenizer = ClipTokenizer::fromGz(test::mergesFile());
        ASSERT_TRUE(tokenizer);
    }

    QTemporaryDir dir;
    std::unique_ptr<ClipTokenizer> tokenizer;
};

} // namespace

TEST(ClipPixels, everyValueIsNormalisedByItsChannelsConstants)
{
    // The picture has to be enlarged and cropped, yet a single colour must come through scaling
    // unchanged, so exact equality is fair.
    QImage picture(60, 40, QImage::Format_RGB32);
    picture.fill(QColor(255, 128, 7));
    const std::optional<std::vector<float>> input = Clip::pixels(picture);
    ASSERT_TRUE(input);
    ASSERT_EQ(input->size(), std::size_t(3 * kPlane));
    const int bytes[3] = {255, 128, 7};
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < kPlane; ++i)
            ASSERT_EQ((*input)[c * kPlane + i], normalised(bytes[c], c)) << c << ' ' << i;
    }
}

TEST(ClipPixels, aWidePictureKeepsItsScaleAndLosesBothEnds)
{
    // 448 × 224: 112 columns cut on the left and 112 on the right.
    const QImage picture = stripes(448, 224, {{112, Qt::red}, {224, QColor(0, 200, 0)}, {112, Qt::blue}});
    const std::optional<std::vector<float>> input = Clip::pixels(picture);
    ASSERT_TRUE(input);
    // The short side is already 224, so nothing is resampled and the cut at (448 - 224) / 2 = 112
    // falls exactly on the seams; no red or blue may leak in.
    for (int i = 0; i < kPlane; ++i) {
        ASSERT_EQ((*input)[i], normalised(0, 0)) << i;
        ASSERT_EQ((*input)[kPlane + i], normalised(200, 1)) << i;
        ASSERT_EQ((*input)[2 * kPlane + i], normalised(0, 2)) << i;
    }
}

TEST(ClipPixels, anAlmostSquarePictureLosesOneRowAtTheBottom)
{
    // 300 × 301 becomes 224 × 225: the red top row stays, the blue bottom row is cut.
    QImage picture(300, 301, QImage::Format_RGB32);
    // 301 × 224 / 300 is about 224.7, hence 225 rows. The one row too many, halved and rounded
    // down, gives an offset of 0, so the whole cut falls at the bottom.
    picture.fill(QColor(0, 255, 0));
    for (int x = 0; x < 300; ++x) {
        picture.setPixelColor(x, 0, Qt::red);
        picture.setPixelColor(x, 300, Qt::blue);
    }
    const std::optional<std::vector<float>> input = Clip::pixels(picture);
    ASSERT_TRUE(input);
    for (int x = 0; x < kSide; ++x) {
        // The threshold is well below 255 because scaling down mixes the single red row with the
        // green beneath it.
        EXPECT_GT(byteOf(*input, 0, x, 0), 100) << x;  // the red row is still there
        EXPECT_LT(byteOf(*input, 2, x, 223), 20) << x; // nothing of the blue row is left
        EXPECT_GT(byteOf(*input, 1, x, 223), 235) << x;
    }
}

TEST(ClipPixels, aSmallPictureIsEnlargedAndCroppedToItsMiddle)
{
    // 100 × 50 becomes 448 × 224; its middle 224 columns are the green half.
    const QImage picture = stripes(100, 50, {{25, Qt::red}, {50, QColor(0, 255, 0)}, {25, Qt::blue}});
    const std::optional<std::vector<float>> input = Clip::pixels(picture);
    ASSERT_TRUE(input);
    for (int y = 0; y < kSide; ++y) {
        // The enlargement is 4.48-fold and blends neighbouring source columns at the seams, so
        // five columns on each side are left out of the strict check.
        for (int x = 5; x < kSide - 5; ++x) {
            ASSERT_NEAR(byteOf(*input, 0, x, y), 0, 0.5) << x << ' ' << y;
            ASSERT_NEAR(byteOf(*input, 1, x, y), 255, 0.5) << x << ' ' << y;
            ASSERT_NEAR(byteOf(*input, 2, x, y), 0, 0.5) << x << ' ' << y;
        }
        // Only the seams of the enlargement carry a little of the cut colours.
        EXPECT_LT(byteOf(*input, 0, 0, y), 128);
        EXPECT_LT(byteOf(*input, 2, kSide - 1, y), 128);
    }
}

TEST(ClipPixels, aLongStripIsEnlargedToItsMiddleOnly)
{
    // 20000 × 4 would be 1,120,000 × 224 when scaled whole; only its middle 224 columns count.
    const QImage picture = stripes(20000, 4, {{9998, Qt::red}, {4, QColor(0, 255, 0)}, {9998, Qt::blue}});
    const std::optional<std::vector<float>> input = Clip::pixels(picture);
    ASSERT_TRUE(input);
    // The scale is 224 / 4 = 56, so the four green columns fill exactly 4 × 56 = 224. Blending
    // reaches about half a source column, 28 pixels, past a seam; leaving out 40 keeps clear of
    // it.
    for (int x = 40; x < kSide - 40; ++x)
        ASSERT_NEAR(byteOf(*input, 1, x, 100), 255, 0.5) << x;
}

TEST(ClipPixels, transparencyComesOutWhiteAndAnEmptyPictureGivesNothing)
{
    QImage clear(30, 30, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const std::optional<std::vector<float>> input = Clip::pixels(clear);
    ASSERT_TRUE(input);
    // One pixel of each plane is sampled. Transparent black would give 0 if the alpha were simply
    // dropped; 255 shows that the picture was laid over white.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ((*input)[c * kPlane + 1000], normalised(255, c));
    EXPECT_FALSE(Clip::pixels(QImage()));
}

TEST_F(ClipEncoders, aPicturesVectorIsTheFirst512ValuesTheModelGives)
{
    QImage picture(224, 224, QImage::Format_RGB32);
    picture.fill(QColor(10, 20, 30));
    for (int x = 0; x < 224; ++x)
        picture.setPixelColor(x, 1, QColor(x, 0, 0));
    Clip clip(dir.path());
    const std::optional<std::vector<float>> vector = clip.embedImage(picture);
    ASSERT_TRUE(vector);
    ASSERT_EQ(vector->size(), 512u);
    // The tiny image model hands back its input: rows 0, 1 and the start of row 2 of red.
    for (int j = 0; j < 512; ++j) {
        // 512 values are two full rows of 224 and 64 of the third. For j = 300 the row is 1 and
        // the byte 300 - 224 = 76, the red painted at that column; for j = 500 the row is 2 and
        // the byte is the background's 10.
        const int row = j / 224;
        const int byte = row == 1 ? j - 224 : 10;
        ASSERT_EQ((*vector)[j], normalised(byte, 0)) << j;
    }
}

TEST_F(ClipEncoders, aQueryIsTheNormalisedMeanOfItsPromptsLessTheBaseline)
{
    Clip clip(dir.path());
    ASSERT_TRUE(clip.textReady());
    const std::optional<std::vector<float>> cat = clip.query(QStringLiteral("cat"));
    ASSERT_TRUE(cat);
    expectNear(*cat, expectedQuery(*tokenizer, {"cat", "a photo of cat.", "a picture of cat."}));
}

TEST_F(ClipEncoders, anArabicLetterChoosesTheArabicTemplates)
{
    Clip clip(dir.path());
    // A single Arabic letter at the end of otherwise Latin text is enough to switch the templates.
    // The bare text stays the first prompt in either case.
    const QString text = QStringLiteral("red car ق");
    const std::optional<std::vector<float>> got = clip.query(text);
    ASSERT_TRUE(got);
    expectNear(*got, expectedQuery(*tokenizer, {text, QStringLiteral("صورة ") + text + u'.',
                                                QStringLiteral("صورة فوتوغرافية لـ") + text + u'.'}));
}

TEST_F(ClipEncoders, blanksAreFoldedAndBlankQueriesGiveNothing)
{
    Clip clip(dir.path());
    EXPECT_FALSE(clip.query(QStringLiteral(" \n\t  \n")));
    const std::optional<std::vector<float>> folded = clip.query(QStringLiteral("red\n\tcar"));
    ASSERT_TRUE(folded);
    // Exact equality is right here: folded to the same text, the queries make the same prompts and
    // so the same numbers.
    EXPECT_EQ(*folded, *clip.query(QStringLiteral("red car")));
    // The two bytes are the UTF-8 form of a no-break space, which folds like other blanks. The
    // literal is split because "\xa0car" would take the c and a as further hex digits.
    EXPECT_EQ(*folded, *clip.query(QString::fromUtf8("red\xc2\xa0\xc2\xa0" "car")));
    expectNear(*folded, expectedQuery(*tokenizer, {"red car", "a photo of red car.", "a picture of red car."}));
}

TEST_F(ClipEncoders, aMissingImageModelIsLoggedOnceUntilUnloaded)
{
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("clip_image.onnx"))));
    QImage picture(50, 50, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    Clip clip(dir.path());
    const qsizetype before = logLines().size();
    EXPECT_FALSE(clip.embedImage(picture));
    QStringList lines = logLines().mid(before);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("photo search: clip_image.onnx didn't start: session: "))) << lines[0].toStdString();
    // The failure is remembered: neither another picture nor imageReady tries the model again, so
    // the log stays at one line.
    EXPECT_FALSE(clip.embedImage(picture));
    EXPECT_FALSE(clip.imageReady());
    EXPECT_EQ(logLines().size(), before + 1);
    // The first argument stands for the image side, the second for the text side. Unloading the
    // image side clears its failure, and the next picture makes a new attempt that logs a second
    // line.
    clip.unload(true, false);
    EXPECT_FALSE(clip.embedImage(picture));
    EXPECT_EQ(logLines().size(), before + 2);
}

TEST_F(ClipEncoders, aClosedClipOpensNothingAgainWhileItsFilesAreStillThere)
{
    QImage picture(50, 50, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    Clip clip(dir.path());
    // Both sides are opened first, so the refusals below come from the closing and not from
    // encoders that never worked.
    ASSERT_TRUE(clip.embedImage(picture));
    ASSERT_TRUE(clip.query(QStringLiteral("cat")));

    // The removal closes it before it deletes the files; a batch still running gets nothing.
    clip.close();
    EXPECT_FALSE(clip.embedImage(picture));
    EXPECT_FALSE(clip.imageReady());
    EXPECT_FALSE(clip.query(QStringLiteral("cat")));
    EXPECT_FALSE(clip.textReady());
    EXPECT_EQ(clip.tokenizer(), nullptr);
    // Giving memory back doesn't reopen it either.
    clip.unload(true, true);
    // Unlike a failed start, which unload lets the encoder try again, closing is final for this
    // object.
    EXPECT_FALSE(clip.embedImage(picture));
}

TEST_F(ClipEncoders, aDamagedMergesFileFailsTheTextSideUntilUnloaded)
{
    const QString merges = dir.filePath(QStringLiteral("bpe_simple_vocab_16e6.txt.gz"));
    ASSERT_TRUE(QFile::remove(merges));
    {
        QFile junk(merges);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a merges file");
    }
    Clip clip(dir.path());
    // The image side isn't asked at all here; the damaged file concerns only the text side, which
    // needs the tokenizer.
    EXPECT_FALSE(clip.textReady());
    EXPECT_FALSE(clip.query(QStringLiteral("cat")));
    // Mended, it is not tried again until the text side is unloaded.
    ASSERT_TRUE(QFile::remove(merges));
    ASSERT_TRUE(QFile::copy(test::mergesFile(), merges));
    EXPECT_FALSE(clip.textReady());
    clip.unload(false, true);
    EXPECT_TRUE(clip.textReady());
    EXPECT_NE(clip.tokenizer(), nullptr);
    clip.unload(false, true);
    // After unloading, the tokenizer is gone until the text side is used again: asking for it
    // doesn't load it, so callers must expect null.
    EXPECT_EQ(clip.tokenizer(), nullptr);
}
