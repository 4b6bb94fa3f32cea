/*
 * These tests write sample pictures into a temporary folder and read them back through
 * QImageReader, the way an application would open them. A sample is four coloured quarters, so
 * comparing the corners shows whether the right pixels came back and which way up they are. Size
 * and orientation are checked apart from the pixels, then whole and scaled reads, the choice
 * between a raw file's preview and its sensor data, and files that are cut short or damaged.
 * Samples are written first and closed before a reader opens them by name.
 */
#include "support/PictureSamples.h"
#include "support/Quarters.h"

#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using test::kQuarters;
using test::quarters;
using test::sameQuarters;
// Top left, top right, bottom left, bottom right: the plain quarters in reverse order. No corner
// keeps its colour, so a swapped picture can't pass for a plain one.
const std::array<QColor, 4> kSwapped{QColor(Qt::white), QColor(Qt::blue), QColor(Qt::green), QColor(Qt::red)};

class PictureFormatsTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test's body from running without a folder to write to.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    // GoogleTest builds a new fixture for each test, so file names can't clash between tests, and
    // the folder goes with the fixture.
    QTemporaryDir dir;
};

TEST_F(PictureFormatsTest, EachFormatGivesItsSizeAndReadsWholeAndScaled)
{
    const QSize size(640, 480);
    for (const char *extension : {"heic", "heif", "avif", "jp2", "psd", "psb", "pdf", "dng", "nef", "cr2"}) {
        SCOPED_TRACE(extension);
        const QString file = path(QStringLiteral("photo.") + QLatin1String(extension));
        ASSERT_TRUE(test::writeSample(quarters(size), file));

        QImageReader header(file);
        EXPECT_TRUE(header.canRead());
        EXPECT_EQ(header.size(), size);
        EXPECT_EQ(header.transformation(), QImageIOHandler::TransformationNone);

        QImageReader scaled(file);
        scaled.setScaledSize(QSize(160, 120));
        const QImage small = scaled.read();
        EXPECT_EQ(small.size(), QSize(160, 120)) << scaled.errorString().toStdString();
        EXPECT_TRUE(sameQuarters(small, kQuarters));

        QImageReader whole(file);
        const QImage full = whole.read();
        EXPECT_EQ(full.size(), size);
        EXPECT_TRUE(sameQuarters(full, kQuarters));
    }
}

TEST_F(PictureFormatsTest, TheSizeComesFromTheStartOfTheFile)
{
    // Cut well before the pictures' data: only the header is there to read.
    const struct {
        const char *extension;
        // 26 bytes are exactly a Photoshop document's fixed header, which holds the height and
        // width.
        qint64 kept;
    } cases[] = {{"psd", 26}, {"jp2", 400}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extension);
        const QString file = path(QStringLiteral("cut.") + QLatin1String(c.extension));
        ASSERT_TRUE(test::writeSample(quarters(QSize(640, 480)), file));
        ASSERT_TRUE(QFile::resize(file, c.kept));
        QImageReader reader(file);
        EXPECT_EQ(reader.size(), QSize(640, 480));
        EXPECT_TRUE(reader.read().isNull());
    }
}

TEST_F(PictureFormatsTest, SixteenBitPhotoshopDocumentsReadTheirMergedPicture)
{
    for (const char *extension : {"psd", "psb"}) {
        SCOPED_TRACE(extension);
        const QString file = path(QStringLiteral("deep.") + QLatin1String(extension));
        ASSERT_TRUE(test::writeSample(quarters(QSize(300, 200)), file, true));
        QFile bytes(file);
        ASSERT_TRUE(bytes.open(QIODevice::ReadOnly));
        // The depth is the big-endian number in bytes 22 and 23, so 00 10 is 16. The length is
        // passed because the literal starts with a zero byte and would otherwise count as empty.
        ASSERT_EQ(bytes.read(24).mid(22, 2), QByteArray("\0\x10", 2)) << "ImageMagick wrote 16 bits per channel";
        QImageReader reader(file);
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), QSize(300, 200));
        // Four channels of 16 bits make 64 per pixel; a picture reduced to 8 bits per channel
        // would have 32 at most.
        EXPECT_EQ(image.depth(), 64);
        EXPECT_TRUE(sameQuarters(image, kQuarters));
    }
}

TEST_F(PictureFormatsTest, RawFilesUseTheCameraPreviewOnlyWhenItCoversTheSizeAsked)
{
    // The preview is drawn differently from the sensor data, so the picture tells which was read.
    const QString file = path(QStringLiteral("camera.dng"));
    ASSERT_TRUE(test::writeDng(quarters(QSize(640, 480)), quarters(QSize(320, 240), true), file));
    // The preview is 320 by 240, so it serves requests up to and including that size. 480 by 360
    // would have to be enlarged from it, and an invalid size asks for the full 640 by 480, so both
    // need the sensor data.
    const struct {
        QSize asked;
        const std::array<QColor, 4> &seen;
    } cases[] = {
        {QSize(160, 120), kSwapped},
        {QSize(320, 240), kSwapped},
        {QSize(480, 360), kQuarters},
        {QSize(), kQuarters},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.asked.width());
        QImageReader reader(file);
        if (c.asked.isValid())
            reader.setScaledSize(c.asked);
        const QImage image = reader.read();
        EXPECT_EQ(image.size(), c.asked.isValid() ? c.asked : QSize(640, 480));
        EXPECT_TRUE(sameQuarters(image, c.seen));
    }

    // A preview of another shape than the picture would show less than the picture.
    const QString cropped = path(QStringLiteral("cropped.dng"));
    // At 400 by 200 this preview is larger than the 160 by 120 asked for, so only its shape, 2:1
    // against 4:3, can rule it out.
    ASSERT_TRUE(test::writeDng(quarters(QSize(640, 480)), quarters(QSize(400, 200), true), cropped));
    QImageReader reader(cropped);
    reader.setScaledSize(QSize(160, 120));
    EXPECT_TRUE(sameQuarters(reader.read(), kQuarters));
}

TEST_F(PictureFormatsTest, RawOrientationIsReportedAndAppliedAsForJpeg)
{
    const QString file = path(QStringLiteral("turned.dng"));
    // EXIF orientation 6: the picture is shown turned a quarter clockwise.
    ASSERT_TRUE(test::writeDng(quarters(QSize(640, 480)), quarters(QSize(320, 240)), file, 6));
    for (const QSize asked : {QSize(), QSize(160, 120)}) {
        SCOPED_TRACE(asked.width());
        QImageReader reader(file);
        // The size is the stored one, before the turn, even though the picture is shown upright as
        // 480 by 640.
        EXPECT_EQ(reader.size(), QSize(640, 480));
        EXPECT_EQ(reader.transformation(), QImageIOHandler::TransformationRotate90);
        reader.setAutoTransform(true);
        if (asked.isValid())
            reader.setScaledSize(asked);
        const QImage image = reader.read();
        // Scaling comes before the turn, so asking for 160 by 120 gives a picture 120 wide and 160
        // high.
        EXPECT_EQ(image.size(), asked.isValid() ? asked.transposed() : QSize(480, 640));
        // Turned clockwise: the left column (red over blue) becomes the top row, blue first.
        EXPECT_TRUE(sameQuarters(image, {QColor(Qt::blue), QColor(Qt::red), QColor(Qt::white), QColor(Qt::green)}));
    }
}

TEST_F(PictureFormatsTest, DamagedFilesReadAsNothing)
{
    const struct {
        const char *name;
        // Lengths are given because the heads contain zero bytes. Splitting the literal after \x18
        // keeps the f of ftyp, itself a hex digit, from joining the escape.
        QByteArray head;
    } cases[] = {
        {"broken.heic", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24)},
        {"broken.avif", QByteArray("\0\0\0\x18" "ftypavif\0\0\0\0mif1avif", 24)},
        {"broken.jp2", QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)},
        {"broken.psd", QByteArray("8BPS\0\1\0\0\0\0\0\0\0\3\0\0\1\0\0\0\1\0\0\x08\0\3", 26)},
        {"broken.dng", QByteArray("II*\0\x08\0\0\0", 8)},
        {"broken.pdf", QByteArray("%PDF-1.4\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path(QLatin1String(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The filler makes the file long enough that the reader meets wrong content after a
        // plausible start, not merely an early end.
        file.write(c.head + QByteArray(20000, '\x5A'));
        file.close();
        QImageReader reader(file.fileName());
        reader.setScaledSize(QSize(100, 100));
        EXPECT_TRUE(reader.read().isNull());
    }
}

} // namespace
