/*
 * Checks how the analyzer turns picture and video files into rows, using media generated on the
 * spot so that the right answer follows from how each was made. Tests that need files go through
 * the fixture: save() or makeVideo() puts one in a temporary folder, analyze() asks for its row,
 * and the fields are compared with the known size, name or length. Tests of hashes, labels, text
 * and frame times call the functions directly on values in memory. The classifier is set globally
 * through Classifier::use(), so the test that needs one installs it for its own scope.
 */
#include "local/LocalAnalyzer.h"

#include "local/FeaturePrint.h"
#include "local/GeneratedPictures.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

class LocalAnalyzerTest : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so file names can't clash between tests, and
    // the folder goes away with the fixture.
    QTemporaryDir dir;

    // Returns the full path of the new file. The local QFile closes on return, which flushes the
    // bytes before the caller can open the path.
    QString save(const QString &name, const QByteArray &bytes) const
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The size and time are fixed made-up values rather than the file's own, so a row holding them
    // shows that they came from the caller.
    static std::optional<LocalRow> analyze(const QString &path, bool readText = false)
    {
        return LocalAnalyzer::analyze(QUrl::fromLocalFile(path), path, 1234, 1700000000.5, readText);
    }

    void needFfmpeg() const
    {
        if (test::ffmpeg().isEmpty())
            GTEST_SKIP() << "ffmpeg is not installed";
    }
};

// A classifier that answers what it is given.
class FixedClassifier final : public Classifier
{
public:
    // The picture is ignored, so the labels a test expects depend on this list alone.
    explicit FixedClassifier(QList<Label> labels) : m_labels(std::move(labels)) {}
    std::optional<QList<Label>> classify(const QImage &) override { return m_labels; }

private:
    QList<Label> m_labels;
};

// Installs a FixedClassifier for a scope. The destructor also runs when an ASSERT leaves the test
// early, so the labels can't leak into later tests. It clears the classifier rather than putting
// back an earlier one, so these must not be nested.
struct ClassifierInUse {
    explicit ClassifierInUse(QList<Classifier::Label> labels) { Classifier::use(std::make_shared<FixedClassifier>(labels)); }
    ~ClassifierInUse() { Classifier::use(nullptr); }
};

// Turns the first video track a quarter to the right, as a phone held upright records it.
QByteArray turnedRight(QByteArray mp4)
{
    // The box's type name sits just before its fields. The first match is the video track, since
    // makeVideo() writes no other.
    const qsizetype box = mp4.indexOf("tkhd");
    // The name takes 4 bytes, the fields before the matrix 40 and the matrix 36. An empty result
    // tells the caller that there was nothing to patch.
    if (box < 0 || mp4.size() < box + 4 + 40 + 36)
        return {};
    // A quarter turn: in 16.16 fixed point 0x10000 is 1 and -0x10000 is -1. The last value is 2.30
    // fixed point, where 0x40000000 is 1.
    const qint32 matrix[9] = {0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000};
    char *at = mp4.data() + box + 4 + 40; // past the version-0 fields before the matrix
    for (qint32 value : matrix) {
        // MP4 stores numbers with the high byte first. As unsigned bits, -0x10000 is 0xFFFF0000
        // and is written as FF FF 00 00.
        const quint32 bits = quint32(value);
        *at++ = char(bits >> 24);
        *at++ = char(bits >> 16);
        *at++ = char(bits >> 8);
        *at++ = char(bits);
    }
    return mp4;
}

// The generated video frames are one shade throughout, so a single pixel away from the edges
// stands for the whole frame.
int centreGrey(const QImage &image)
{
    return qGray(image.pixel(image.width() / 2, image.height() / 2));
}

} // namespace

TEST(LocalAnalyzerExtensions, CountAndMembers)
{
    // 26 and 5 make 31, so the full list has room for both groups only if they share no extension.
    EXPECT_EQ(LocalAnalyzer::pictureExtensions().size(), 26);
    EXPECT_EQ(LocalAnalyzer::videoExtensions().size(), 5);
    EXPECT_EQ(LocalAnalyzer::mediaExtensions().size(), 31);
    for (const char *ext : {"jpg", "heic", "webp", "psb", "pef"})
        EXPECT_TRUE(LocalAnalyzer::pictureExtensions().contains(QString::fromLatin1(ext))) << ext;
    for (const char *ext : {"mp4", "m4v", "mov", "3gp", "3g2"})
        EXPECT_TRUE(LocalAnalyzer::mediaExtensions().contains(QString::fromLatin1(ext))) << ext;
    EXPECT_FALSE(LocalAnalyzer::mediaExtensions().contains(QStringLiteral("webm")));
}

// A bit is set where a pixel is brighter than its right neighbour. Equal neighbours leave it
// clear, so flat pictures and purely vertical ramps give 0, while a ramp from 255 down to 0 sets
// all 64.
TEST(LocalAnalyzerHashes, DifferenceHashReadsWhichNeighbourIsDarker)
{
    struct Case {
        const char *name;
        QImage picture;
        quint64 hash;
    };
    const Case cases[] = {
        {"uniform grey", test::uniform({300, 200}, QColor(128, 128, 128)), 0},
        {"transparent", test::uniform({300, 200}, Qt::transparent), 0},
        {"darker to the right", test::ramp({300, 200}, 255, 0, Qt::Horizontal), ~quint64(0)},
        {"lighter to the right", test::ramp({300, 200}, 0, 255, Qt::Horizontal), 0},
        {"darker downwards", test::ramp({300, 200}, 255, 0, Qt::Vertical), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalAnalyzer::dhash(c.picture), c.hash);
    }
    // A null picture has no hash at all, which differs from the valid hash 0 of a flat one.
    EXPECT_EQ(LocalAnalyzer::dhash(QImage()), std::nullopt);
}

// The hash is 64 bytes: the first 32 compare pixels with their right neighbours, the last 32 with
// those below. A ramp along one axis therefore fills one half and leaves the other at zero.
TEST(LocalAnalyzerHashes, GradientHashSetsRightwardThenDownwardBits)
{
    const QByteArray none(64, '\0');
    const QByteArray right = QByteArray(32, '\xFF') + QByteArray(32, '\0');
    const QByteArray down = QByteArray(32, '\0') + QByteArray(32, '\xFF');
    struct Case {
        const char *name;
        QImage picture;
        QByteArray hash;
    };
    const Case cases[] = {
        {"white", test::uniform({300, 200}, Qt::white), none},
        {"transparent", test::uniform({300, 200}, Qt::transparent), none},
        {"darker to the right", test::ramp({300, 200}, 255, 0, Qt::Horizontal), right},
        {"darker downwards", test::ramp({300, 200}, 255, 0, Qt::Vertical), down},
        {"lighter downwards", test::ramp({300, 200}, 0, 255, Qt::Vertical), none},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalAnalyzer::fineHash(c.picture), c.hash);
    }
    EXPECT_EQ(LocalAnalyzer::fineHash(QImage()), std::nullopt);
}

TEST_F(LocalAnalyzerTest, GradientHashOfAFileIsThatOfItsThumbnail)
{
    const QImage picture = test::scene(3, {1200, 900});
    const QString path = save(QStringLiteral("scene.png"), test::encoded(picture, "png"));
    const auto fromFile = LocalAnalyzer::fineHash(QUrl::fromLocalFile(path));
    ASSERT_TRUE(fromFile);
    const auto thumb = LocalAnalyzer::cgImage(test::encoded(picture, "png"));
    ASSERT_TRUE(thumb);
    // The long side shrinks from 1200 to 512, and 900 × 512 / 1200 gives 384.
    EXPECT_EQ(thumb->size(), QSize(512, 384));
    EXPECT_EQ(fromFile, LocalAnalyzer::fineHash(*thumb));
    EXPECT_EQ(LocalAnalyzer::fineHash(QUrl::fromLocalFile(save(QStringLiteral("junk.png"), "not a picture"))), std::nullopt);
}

// 0x0F and 0xF0 differ in all 8 bits, and 64 bytes of opposite bits give 64 × 8 = 512. Unequal
// lengths yield the largest number, so such hashes never pass for similar, yet two empty ones
// count as equal.
TEST(LocalAnalyzerBits, CountsDifferingBitsAndKeepsHashesOfOtherLengthsFar)
{
    struct Case {
        QByteArray a;
        QByteArray b;
        qint64 bits;
    };
    const QByteArray someHash = QByteArray::fromHex(QByteArray("0123456789abcdef").repeated(8));
    const Case cases[] = {
        {someHash, someHash, 0},
        {someHash, QByteArray(), std::numeric_limits<qint64>::max()},
        {QByteArray("\x0F", 1), QByteArray("\xF0", 1), 8},
        {QByteArray(), QByteArray(), 0},
        {QByteArray(64, '\0'), QByteArray(64, '\xFF'), 512},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LocalAnalyzer::bits(c.a, c.b), c.bits) << c.a.toHex().toStdString();
}

// Seven bytes hold one 4-byte float and three left over; three bytes hold none. Both values are
// exact in binary, so plain equality works.
TEST(LocalAnalyzerFloats, ReadsWholeRealsAndIgnoresTrailingBytes)
{
    const float values[2] = {1.5f, -0.25f};
    const QByteArray bytes(reinterpret_cast<const char *>(values), sizeof values);
    EXPECT_EQ(LocalAnalyzer::floats(bytes), (std::vector<float>{1.5f, -0.25f}));
    EXPECT_EQ(LocalAnalyzer::floats(bytes.left(7)), (std::vector<float>{1.5f}));
    EXPECT_TRUE(LocalAnalyzer::floats(bytes.left(3)).empty());
}

// The limit holds for each side by itself: 63 × 1000 is refused despite its length, and 64 × 64 is
// just large enough.
TEST_F(LocalAnalyzerTest, PicturesSmallerThanSixtyFourPixelsOnASideAreSkipped)
{
    struct Case {
        QSize size;
        bool indexed;
    };
    const Case cases[] = {{{63, 1000}, false}, {{1000, 63}, false}, {{64, 64}, true}, {{65, 900}, true}};
    for (const Case &c : cases) {
        // Puts both sides into one number for the failure message: 63 × 1000 shows as 631000.
        SCOPED_TRACE(c.size.width() * 10000 + c.size.height());
        const QString path = save(QStringLiteral("p%1x%2.png").arg(c.size.width()).arg(c.size.height()),
                                  test::encoded(test::scene(1, c.size), "png"));
        const auto row = analyze(path);
        ASSERT_EQ(row.has_value(), c.indexed);
        if (row) {
            EXPECT_EQ(row->w, c.size.width());
            EXPECT_EQ(row->h, c.size.height());
        }
    }
}

// Orientations 5 to 8 include a quarter turn, so the row must give the sides as seen, not as
// stored. The pixels stay the same across the cases; only the EXIF block changes.
TEST_F(LocalAnalyzerTest, OrientationFiveAndAboveSwapsTheDeclaredSides)
{
    const QByteArray jpeg = test::encoded(test::scene(2, {3000, 2000}), "jpg", 80);
    struct Case {
        int orientation; // 0: no EXIF block
        qint64 w;
        qint64 h;
    };
    const Case cases[] = {{0, 3000, 2000}, {1, 3000, 2000}, {3, 3000, 2000}, {5, 2000, 3000}, {6, 2000, 3000}, {8, 2000, 3000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orientation);
        const QByteArray bytes = c.orientation ? test::withOrientation(jpeg, c.orientation) : jpeg;
        const auto row = analyze(save(QStringLiteral("o%1.jpg").arg(c.orientation), bytes));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->w, c.w);
        EXPECT_EQ(row->h, c.h);
        // The thumbnail is turned the same way and stays within 512 pixels.
        const auto thumb = LocalAnalyzer::cgImage(bytes);
        ASSERT_TRUE(thumb);
        // 2000 × 512 / 3000 is 341.3, hence 341 for the short side.
        EXPECT_EQ(thumb->size(), c.w > c.h ? QSize(512, 341) : QSize(341, 512));
    }
}

TEST_F(LocalAnalyzerTest, PictureRowHoldsFoldedNamesHashPrintAndTheCallersValues)
{
    // The accents are written as separate combining characters, with capitals mixed in, so that
    // the row's name and folder must be both composed and lower-cased to match.
    const QString folder = dir.filePath(QString::fromUtf8("Cafe\u0301 TRIP"));
    QDir().mkpath(folder);
    const QString path = folder + QString::fromUtf8("/Pla\u0301ya.PNG");
    const QImage picture = test::scene(4, {800, 600});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(test::encoded(picture, "png"));
    // The file object lives on to the end of the test, so it has to be closed here for analyze()
    // to find all the bytes.
    file.close();

    const auto row = analyze(path);
    ASSERT_TRUE(row);
    // The path keeps its exact spelling, unlike the name and folder, so it still leads to the
    // file.
    EXPECT_EQ(row->path, path);
    EXPECT_EQ(row->name, QString::fromUtf8("pl\u00e1ya.png"));
    EXPECT_EQ(row->folder, dir.path().toLower() + QString::fromUtf8("/caf\u00e9 trip"));
    EXPECT_EQ(row->size, 1234);
    EXPECT_EQ(row->mtime, 1700000000.5);
    EXPECT_EQ(row->w, 800);
    EXPECT_EQ(row->h, 600);
    EXPECT_EQ(row->video, 0);
    EXPECT_EQ(row->dur, 0);
    EXPECT_EQ(row->labels, QString()); // no classifier on this machine yet
    // The hash is taken from the thumbnail of at most 512 pixels, not from the full 800 × 600
    // picture.
    EXPECT_EQ(quint64(row->dhash), LocalAnalyzer::dhash(*LocalAnalyzer::cgImage(test::encoded(picture, "png"))));
    ASSERT_TRUE(row->print);
    EXPECT_EQ(LocalAnalyzer::floats(*row->print).size(), size_t(FeaturePrint::kLength));
}

TEST_F(LocalAnalyzerTest, UnreadableFilesAreSkipped)
{
    EXPECT_FALSE(analyze(save(QStringLiteral("text.jpg"), "just some words")));
    EXPECT_FALSE(analyze(dir.filePath(QStringLiteral("missing.png"))));
    // The extension decides how a file is read, so a valid JPEG named .mov is tried as a video and
    // gives no row.
    EXPECT_FALSE(analyze(save(QStringLiteral("picture-as.mov"), test::encoded(test::scene(5), "jpg"))));
}

// Of the 19 labels, "unsure" falls below 0.2 and 18 remain. The first 16 are "sea shore", "sky"
// and things 0 to 13. Order is that of the input, not of confidence: "sky" at 0.2 stays ahead of
// the things at 0.5.
TEST(LocalAnalyzerLook, LabelsKeepConfidentOnesUpToSixteenWithBlanksForUnderscores)
{
    QList<Classifier::Label> found = {{"Sea_Shore", 0.9f}, {"unsure", 0.19f}, {"sky", 0.2f}};
    for (int i = 0; i < 16; ++i)
        found.append({QStringLiteral("thing_%1").arg(i), 0.5f});
    const QString labels = LocalAnalyzer::labels(found);
    const QStringList parts = labels.split(QStringLiteral(", "));
    ASSERT_EQ(parts.size(), 16);
    EXPECT_EQ(parts.first(), "sea shore");
    EXPECT_EQ(parts[1], "sky");
    EXPECT_EQ(parts.last(), "thing 13");
    EXPECT_FALSE(labels.contains(QStringLiteral("unsure")));
}

TEST(LocalAnalyzerLook, TextIsCutToTwoThousandCharactersAndLowerCased)
{
    const QString line = QStringLiteral("ABCDE").repeated(500); // 2500 characters
    EXPECT_EQ(LocalAnalyzer::text({line}), line.left(2000).toLower());
    // Lines are joined by one blank, and the empty line adds no second one.
    EXPECT_EQ(LocalAnalyzer::text({QStringLiteral("HELLO"), QString(), QStringLiteral("Wörld")}), QStringLiteral("hello wörld"));
    // Characters, not code units: an accent written apart stays with its letter.
    EXPECT_EQ(LocalAnalyzer::text({QString::fromUtf8("E\u0301").repeated(2001)}), QString::fromUtf8("\u00e9").repeated(2000));
}

// The result's order is fixed, whatever order the supported languages come in. With neither
// supported the list is empty.
TEST(LocalAnalyzerLook, TextLanguagesKeepArabicThenEnglishWhenSupported)
{
    EXPECT_EQ(LocalAnalyzer::textLanguages({"en-US", "fr-FR", "ar-SA"}), QStringList({"ar-SA", "en-US"}));
    EXPECT_EQ(LocalAnalyzer::textLanguages({"en-US"}), QStringList({"en-US"}));
    EXPECT_EQ(LocalAnalyzer::textLanguages({"de-DE"}), QStringList());
}

// Since the text is empty in both cases, ocr alone tells a picture that was read without result
// from one that wasn't read.
TEST_F(LocalAnalyzerTest, ReadingTextIsRecordedEvenWhenNoTextIsFound)
{
    const QString path = save(QStringLiteral("plain.png"), test::encoded(test::uniform({200, 200}, QColor(90, 140, 200)), "png"));
    struct Case {
        bool readText;
        qint64 ocr;
    };
    for (const Case c : {Case{false, 0}, Case{true, 2}}) {
        const auto row = analyze(path, c.readText);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->text, QString());
        EXPECT_EQ(row->ocr, c.ocr);
    }
}

// Up to 2 seconds the first frame is used; beyond that it is a third of the length, at most 1
// second. So 2.4 gives 0.8, and 10 gives 1 rather than 3.3.
TEST(LocalAnalyzerFrames, FrameTimeIsTheStartOfShortClipsAndAThirdInUpToOneSecond)
{
    struct Case {
        double dur;
        double at;
    };
    for (const Case c : {Case{0, 0}, Case{1.5, 0}, Case{2, 0}, Case{2.4, 0.8}, Case{3, 1}, Case{10, 1}})
        EXPECT_DOUBLE_EQ(LocalAnalyzer::frameTime(c.dur), c.at) << c.dur;
}

TEST_F(LocalAnalyzerTest, VideoFrameComesFromTheChosenSecond)
{
    needFfmpeg();
    struct Case {
        double seconds;
        int grey; // 100 × the second the frame shows, in full-range grey
    };
    for (const Case c : {Case{1.5, 0}, Case{2.4, 80}, Case{10, 100}}) {
        SCOPED_TRACE(c.seconds);
        const QString path = dir.filePath(QStringLiteral("clip-%1.mp4").arg(c.seconds));
        ASSERT_TRUE(test::makeVideo(path, c.seconds));
        const auto frame = LocalAnalyzer::videoFrame(QUrl::fromLocalFile(path), 512);
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->w, 160);
        EXPECT_EQ(frame->h, 120);
        // The videos run at 10 frames a second, so this allows the length to be off by about one
        // frame.
        EXPECT_NEAR(frame->dur, c.seconds, 0.11);
        EXPECT_EQ(frame->image.size(), QSize(160, 120));
        // Video levels 16 to 235 spread to 0 to 255.
        const int expected = std::clamp(int((c.grey - 16) * 255.0 / 219.0), 0, 255);
        // Level 80 becomes (80 - 16) × 255 / 219 = 74, and 100 becomes 97. Neighbouring frames lie
        // about 11 apart, so a tolerance of 8 absorbs encoding loss but still catches the wrong
        // frame.
        EXPECT_NEAR(centreGrey(frame->image), expected, 8);
    }
}

TEST_F(LocalAnalyzerTest, VideoFrameFitsTheSideAndFollowsTheTracksTurn)
{
    needFfmpeg();
    const QString plain = dir.filePath(QStringLiteral("wide.mp4"));
    ASSERT_TRUE(test::makeVideo(plain, 1, QSize(320, 240)));
    const auto small = LocalAnalyzer::videoFrame(QUrl::fromLocalFile(plain), 100);
    ASSERT_TRUE(small);
    // The image shrinks to fit 100 pixels, 320 × 240 becoming 100 × 75, while w and h keep the
    // video's own size.
    EXPECT_EQ(small->image.size(), QSize(100, 75));
    EXPECT_EQ(QSize(int(small->w), int(small->h)), QSize(320, 240));

    QFile in(plain);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray turned = turnedRight(in.readAll());
    ASSERT_FALSE(turned.isEmpty());
    const auto upright = LocalAnalyzer::videoFrame(QUrl::fromLocalFile(save(QStringLiteral("upright.mp4"), turned)), 512);
    ASSERT_TRUE(upright);
    // The quarter turn swaps the reported sides as well as those of the image, which isn't
    // enlarged to reach 512.
    EXPECT_EQ(QSize(int(upright->w), int(upright->h)), QSize(240, 320));
    EXPECT_EQ(upright->image.size(), QSize(240, 320));
}

TEST_F(LocalAnalyzerTest, VideosAreToldByExtensionAloneInAnyCase)
{
    needFfmpeg();
    const QString capitals = dir.filePath(QStringLiteral("HOLIDAY.MOV"));
    ASSERT_TRUE(test::makeVideo(capitals, 2.4, QSize(128, 96)));
    const auto row = analyze(capitals);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->video, 1);
    EXPECT_EQ(row->w, 128);
    EXPECT_EQ(row->h, 96);
    EXPECT_NEAR(row->dur, 2.4, 0.11);
    // With no classifier set, "video" is the only label.
    EXPECT_EQ(row->labels, "video");
    EXPECT_EQ(row->name, "holiday.mov");

    // A video under a picture's name is read as a picture, which it isn't.
    const QString named = dir.filePath(QStringLiteral("clip.jpg"));
    ASSERT_TRUE(test::makeVideo(named, 1, QSize(128, 96)));
    EXPECT_FALSE(analyze(named));

    // The 64-pixel minimum holds for videos too: 48 is too narrow, although 96 would pass.
    const QString tiny = dir.filePath(QStringLiteral("tiny.mp4"));
    ASSERT_TRUE(test::makeVideo(tiny, 1, QSize(48, 96)));
    EXPECT_FALSE(analyze(tiny));
}

TEST_F(LocalAnalyzerTest, VideoLabelsEndWithVideo)
{
    needFfmpeg();
    const QString path = dir.filePath(QStringLiteral("beach.mp4"));
    ASSERT_TRUE(test::makeVideo(path, 1, QSize(128, 96)));
    // Has to outlive the analyze() call, since its end removes the classifier. The classifier's
    // labels keep their order and "video" is added after them.
    const ClassifierInUse classifier({{"outdoor", 0.8f}, {"sky", 0.6f}});
    const auto row = analyze(path);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->labels, "outdoor, sky, video");
}

TEST(LocalAnalyzerThumbnails, DecodedPicturesStayWithinFiveHundredTwelvePixels)
{
    const auto big = LocalAnalyzer::cgImage(test::encoded(test::scene(6, {2000, 1000}), "png"));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), QSize(512, 256));
    // A picture already within the limit keeps its size instead of being enlarged.
    const auto small = LocalAnalyzer::cgImage(test::encoded(test::scene(6, {300, 100}), "jpg"));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(300, 100));
    // A right signature isn't enough: the bytes must decode as a picture.
    EXPECT_FALSE(LocalAnalyzer::cgImage(QByteArray("GIF89a but not really")));
}
