/*
 * Feeds encoded bytes to the functions of Picture and checks how they name a format, read a size,
 * draw a JPEG for a query, hash a picture and decode it for showing. Most inputs are generated by
 * the test helpers at run time, then cut short or given an orientation where a case needs it.
 * Cases stand in local tables, and SCOPED_TRACE names the failing row. A query's JPEG is decoded
 * again so that its real pixels can be checked, with a tolerance because JPEG is lossy.
 */
#include "fetch/Picture.h"

#include "fetch/TestPictures.h"
#include "support/PictureSamples.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <bit>

namespace {
using test::encoded;

const QByteArray kHtml = "<!DOCTYPE html><html><head><title>Cats</title></head><body><img src=cat.jpg></body></html>";

// The attributes go into the tag as given, so a caller brings its own quotes. arg runs once, hence
// a per cent sign inside them, as in 100%, stays plain text. The square covers just a corner of a
// larger drawing.
QByteArray svgDocument(const QString &attributes)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" %1><rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"red\"/></svg>")
        .arg(attributes)
        .toUtf8();
}

QImage decodedJpeg(const QByteArray &bytes)
{
    return QImage::fromData(bytes, "JPEG");
}

// Compares red, green and blue one by one and ignores alpha. By default an expected (200, 0, 0)
// accepts a red of 176 to 224 and a green or blue up to 24.
bool near(QRgb pixel, QColor expected, int tolerance = 24)
{
    return std::abs(qRed(pixel) - expected.red()) <= tolerance && std::abs(qGreen(pixel) - expected.green()) <= tolerance
        && std::abs(qBlue(pixel) - expected.blue()) <= tolerance;
}
} // namespace

TEST(PictureFormat, NamesGeneratedPicturesByTheirBytesAlone)
{
    const QImage picture = test::textured(37, 23);
    const struct {
        QByteArray bytes;
        QString name;
    } cases[] = {
        {encoded(picture, "png"), QStringLiteral("png")},
        {encoded(picture, "jpeg"), QStringLiteral("jpeg")},
        {test::gif(picture), QStringLiteral("gif")},
        {encoded(picture, "webp"), QStringLiteral("webp")},
        {encoded(picture, "bmp"), QStringLiteral("bmp")},
        {encoded(picture, "tiff"), QStringLiteral("tiff")},
        {encoded(picture.scaled(32, 32), "ico"), QStringLiteral("ico")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_EQ(Picture::format(c.bytes, QString()), c.name);
        // A MIME type that doesn't name SVG has no say.
        EXPECT_EQ(Picture::format(c.bytes, QStringLiteral("text/html")), c.name);
    }
}

// Text is named by its opening tag or marker, after leading blanks or an xml prologue. A MIME type
// naming SVG in lower case overrides the content, while image/jpeg on a page changes nothing.
// Three bytes of a JPEG signature are too few for a name.
TEST(PictureFormat, ReadsTextPrefixesAndTheSvgMimeType)
{
    // The prologue takes 21 bytes and the comment 4 + 1100 + 3, so the svg tag starts at offset
    // 1128, past the 1024 bytes searched for it.
    const QByteArray longComment = "<?xml version=\"1.0\"?><!--" + QByteArray(1100, 'x') + "--><svg width=\"5\" height=\"5\"></svg>";
    const struct {
        const char *what;
        QByteArray bytes;
        QString mime;
        QString name;
    } cases[] = {
        {"blank lines and an upper-case tag", "\n\n  \t<SVG width=\"4\" height=\"4\"></SVG>", {}, QStringLiteral("svg")},
        {"xml prologue then svg", "<?xml version=\"1.0\"?>\n<svg></svg>", {}, QStringLiteral("svg")},
        {"svg beyond the first 1024 bytes", longComment, {}, QString()},
        {"the svg mime type decides", "not a picture at all", QStringLiteral("image/svg+xml"), QStringLiteral("svg")},
        {"the mime check is case-sensitive", "not a picture at all", QStringLiteral("image/SVG+xml"), QString()},
        {"upper-case pdf marker", "%PDF-1.7\n1 0 obj", {}, QStringLiteral("pdf")},
        {"html labelled as a picture", kHtml, QStringLiteral("image/jpeg"), QString()},
        {"xml that is no svg", "<?xml version=\"1.0\"?><feed></feed>", {}, QString()},
        {"plain text", "hello", {}, QString()},
        {"nothing", QByteArray(), {}, QString()},
        {"a bare jpeg marker", "\xFF\xD8\xFF", {}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Picture::format(c.bytes, c.mime), c.name);
    }
}

// The major brand alone doesn't decide. mif1 is shared by both formats, so the compatible brands
// are read too: mif1 with avif in the list gives avif, mif1 with heic or with nothing more gives
// heic.
TEST(PictureFormat, NamesHeifAndAvifByTheirBrands)
{
    const struct {
        QByteArray bytes;
        QString name;
    } cases[] = {
        {test::ftyp("heic", {"mif1", "heic"}), QStringLiteral("heic")},
        {test::ftyp("mif1", {"mif1", "heic"}), QStringLiteral("heic")},
        {test::ftyp("mif1", {"mif1"}), QStringLiteral("heic")},
        {test::ftyp("avif", {"mif1", "avif"}), QStringLiteral("avif")},
        {test::ftyp("mif1", {"mif1", "avif", "miaf"}), QStringLiteral("avif")},
        {test::ftyp("isom", {"isom", "mp41"}), QString()}, // a video
    };
    for (const auto &c : cases) {
        // The box starts with a four-byte length and the letters ftyp, so the major brand sits at
        // bytes 8 to 11.
        SCOPED_TRACE(c.bytes.mid(8, 4).toStdString());
        EXPECT_EQ(Picture::format(c.bytes, QString()), c.name);
    }
}

// The name is what follows the last dot, except that heif is folded into heic. An identifier
// without a dot comes back whole, and an empty one stays empty.
TEST(PictureFormatName, MapsTypeIdentifiers)
{
    const struct {
        const char *type;
        const char *name;
    } cases[] = {
        {"public.jpeg", "jpeg"},
        {"public.png", "png"},
        {"org.webmproject.webp", "webp"},
        {"com.compuserve.gif", "gif"},
        {"public.heic", "heic"},
        {"public.heif", "heic"},
        {"public.tiff", "tiff"},
        {"com.microsoft.bmp", "bmp"},
        {"public.avif", "avif"},
        {"com.microsoft.ico", "ico"},
        {"com.adobe.photoshop-image", "photoshop-image"},
        {"nodots", "nodots"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(Picture::formatName(QString::fromLatin1(c.type)), QString::fromLatin1(c.name));
    }
}

// An empty name, as format returns for unknown bytes, falls back to jpg.
TEST(PictureExt, GivesTheExtensionOfAFormatName)
{
    const struct {
        const char *format;
        const char *ext;
    } cases[] = {
        {"", "jpg"}, {"jpeg", "jpg"}, {"tiff", "tif"}, {"heic", "heic"}, {"png", "png"}, {"webp", "webp"}, {"svg", "svg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Picture::ext(QString::fromLatin1(c.format)), QString::fromLatin1(c.ext));
    }
}

TEST(PictureSize, ReadsTheHeaderOfEveryFormat)
{
    const QImage picture = test::textured(37, 23);
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"png", encoded(picture, "png")}, {"jpeg", encoded(picture, "jpeg")}, {"gif", test::gif(picture)},
        {"webp", encoded(picture, "webp")}, {"bmp", encoded(picture, "bmp")}, {"tiff", encoded(picture, "tiff")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(Picture::size(c.bytes), (Picture::Size{37, 23}));
    }
}

TEST(PictureSize, SwapsSidesForOrientationsThatTurnAQuarter)
{
    const QByteArray jpeg = encoded(test::textured(40, 30), "jpeg");
    for (quint16 orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        // Values 1 to 4 mirror or turn by half and keep 40 × 30; 5 to 8 include a quarter turn, so
        // the size as shown is 30 × 40.
        const Picture::Size expected = orientation >= 5 ? Picture::Size{30, 40} : Picture::Size{40, 30};
        EXPECT_EQ(Picture::size(test::withOrientation(jpeg, orientation)), expected);
    }
}

TEST(PictureSize, TheFirstPartOfALargeFileIsEnough)
{
    // Noise hardly compresses, so both encodings grow well past 262,144 bytes, which is as much as
    // SizeProbe asks a server for.
    QImage noise(1500, 1100, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            // The unsigned product wraps modulo 2^32, which is well defined. From seed 7 the first
            // step gives 1,025,555,898; dropping the low eight bits leaves 0x3D20BD, and with full
            // alpha the pixel is 0xFF3D20BD.
            seed = seed * 1664525u + 1013904223u;
            line[x] = 0xFF000000u | (seed >> 8);
        }
    }
    for (const char *format : {"png", "jpeg"}) {
        SCOPED_TRACE(format);
        const QByteArray whole = encoded(noise, format, 95);
        // left returns the whole array when it is shorter than asked, and then nothing would have
        // been cut off.
        ASSERT_GT(whole.size(), 262144);
        EXPECT_EQ(Picture::size(whole.left(262144)), (Picture::Size{1500, 1100}));
    }
}

TEST(PictureSize, TooFewBytesOrNoPictureGiveZeroAndSvgGivesItsDeclaredSize)
{
    const QByteArray png = encoded(test::textured(37, 23), "png");
    // Twelve bytes hold the PNG signature and the length of the first chunk; the width starts only
    // at byte 16.
    EXPECT_EQ(Picture::size(png.left(12)), (Picture::Size{0, 0}));
    EXPECT_EQ(Picture::size(kHtml), (Picture::Size{0, 0}));
    EXPECT_EQ(Picture::size(QByteArray()), (Picture::Size{0, 0}));
    EXPECT_EQ(Picture::size(svgDocument("width=\"300\" height=\"150\"")), (Picture::Size{300, 150}));
}

// Width and height count only as a pair: both must be numbers, with px allowed, or both sides come
// from the viewBox. A width of 10 beside a height of 2em is dropped, and the viewBox of 64.4 ×
// 48.5 rounds to 64 × 49. A zero has parsed, so 0 × 50 stands and the viewBox isn't used.
TEST(PictureSvgSize, ReadsWidthAndHeightOrTheViewBox)
{
    // The third and fourth numbers of the viewBox are the size, split at blanks and commas but not
    // at tabs. A piece that isn't a number is skipped, so 0 0 a 640 480 still gives 640 × 480,
    // while three numbers or an infinite side give 0 × 0.
    const struct {
        const char *what;
        QByteArray text;
        Picture::Size size;
    } cases[] = {
        {"plain attributes", svgDocument("width=\"640\" height=\"480\""), {640, 480}},
        {"px unit and halves away from zero", svgDocument("width=\"12.5px\" height='7.5'"), {13, 8}},
        {"one side zero still counts", svgDocument("width=\"0\" height=\"50\" viewBox=\"0 0 9 9\""), {0, 50}},
        {"per cent width leaves it to the viewBox", svgDocument("width=\"100%\" height=\"100%\" viewBox=\"0, 0, 640, 480\""), {640, 480}},
        {"em height leaves it to the viewBox", svgDocument("width=\"10\" height=\"2em\" viewBox=\"0 0 64.4 48.5\""), {64, 49}},
        {"two points do not parse", svgDocument("width=\"1.2.3\" height=\"4\" viewBox=\"0 0 20 10\""), {20, 10}},
        {"stroke-width is not the width", svgDocument("stroke-width=\"3\" viewBox=\"0 0 20 10\""), {20, 10}},
        {"single-quoted viewBox", svgDocument("viewBox='10 20 300 200'"), {300, 200}},
        {"hexadecimal as strtod reads it", svgDocument("viewBox=\"0 0 0x10 0x20\""), {16, 32}},
        {"unparsable pieces are skipped", svgDocument("viewBox=\"0 0 a 640 480\""), {640, 480}},
        {"three numbers", svgDocument("viewBox=\"0 0 640\""), {0, 0}},
        {"tabs between the numbers", svgDocument("viewBox=\"0\t0\t640\t480\""), {0, 0}},
        {"infinite side", svgDocument("viewBox=\"0 0 inf 480\""), {0, 0}},
        {"no size at all", svgDocument(""), {0, 0}},
        {"upper-case tag", "<SVG width=\"5\" height=\"5\"></SVG>", {0, 0}},
        {"no svg tag", kHtml, {0, 0}},
        {"tag beyond the first 65,536 bytes", QByteArray(70000, ' ') + svgDocument("width=\"5\" height=\"5\""), {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // An upper-case SVG tag has no size here although format does name it svg: that search
        // ignores case, this one doesn't.
        EXPECT_EQ(Picture::svgSize(c.text), c.size);
    }
}

// The longer side is held to 1000 and the other follows: 300 × 1200 shrinks by 1000/1200 to 250 ×
// 1000, while 800 × 600 is within the limit and stays.
TEST(PictureQuery, DownsamplesToAThousandAndNeverEnlargesABitmap)
{
    const struct {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {
        {800, 600, 800, 600},
        {2000, 1000, 1000, 500},
        {300, 1200, 250, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const auto query = Picture::query(encoded(test::textured(c.width, c.height), "png"));
        ASSERT_TRUE(query);
        EXPECT_EQ(query->width, c.expectedWidth);
        EXPECT_EQ(query->height, c.expectedHeight);
        const QImage jpeg = decodedJpeg(query->jpeg);
        EXPECT_EQ(jpeg.size(), QSize(c.expectedWidth, c.expectedHeight));
    }
}

TEST(PictureQuery, TransparentAreasBecomeWhite)
{
    QImage picture(40, 20, QImage::Format_ARGB32);
    // Transparent pixels are stored as zeros. JPEG has no alpha channel, so if the alpha were
    // merely dropped, they would come out black.
    picture.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y) {
        for (int x = 20; x < 40; ++x)
            picture.setPixel(x, y, qRgba(200, 0, 0, 255));
    }
    const auto query = Picture::query(encoded(picture, "png"));
    ASSERT_TRUE(query);
    const QImage jpeg = decodedJpeg(query->jpeg);
    EXPECT_TRUE(near(jpeg.pixel(5, 10), Qt::white));
    EXPECT_TRUE(near(jpeg.pixel(34, 10), QColor(200, 0, 0)));
}

TEST(PictureQuery, AppliesTheStoredOrientation)
{
    // Stored dark on the left; turned a quarter clockwise for showing, the dark side is on top.
    QImage stored(4000, 3000, QImage::Format_RGB32);
    stored.fill(Qt::white);
    // The temporary painter dies at the semicolon, which ends the painting before the picture is
    // encoded.
    QPainter(&stored).fillRect(0, 0, 2000, 3000, Qt::black);
    const QByteArray jpeg = test::withOrientation(encoded(stored, "jpeg", 80), 6);

    const auto query = Picture::query(jpeg);
    ASSERT_TRUE(query);
    // Turned, the picture is 3000 × 4000, and 1000/4000 of that is 750 × 1000. Without the turn it
    // would be 1000 × 750.
    EXPECT_EQ(query->width, 750);
    EXPECT_EQ(query->height, 1000);
    const QImage shown = decodedJpeg(query->jpeg);
    EXPECT_TRUE(near(shown.pixel(375, 100), Qt::black));
    EXPECT_TRUE(near(shown.pixel(375, 900), Qt::white));
    EXPECT_EQ(Picture::size(jpeg), (Picture::Size{3000, 4000}));
}

// A drawing may grow, up to four times or until its longer side reaches 1000, whichever comes
// first. 100 × 50 becomes 400 × 200; 400 × 200 would become 1600 × 800 and stops at 1000 × 500.
TEST(PictureQuery, DrawsVectorPicturesAtUpToFourTimesTheirSize)
{
    const struct {
        QByteArray svg;
        int width, height;
    } cases[] = {
        {svgDocument("width=\"100\" height=\"50\""), 400, 200},
        {svgDocument("width=\"2000\" height=\"1000\""), 1000, 500},
        {svgDocument("viewBox=\"0 0 400 200\""), 1000, 500},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.svg.toStdString());
        const auto query = Picture::query(c.svg);
        ASSERT_TRUE(query);
        EXPECT_EQ(query->width, c.width);
        EXPECT_EQ(query->height, c.height);
        // The red square sits in the top-left corner on a white page.
        const QImage jpeg = decodedJpeg(query->jpeg);
        // In the first case the square covers 40 × 40 of 400 × 200, in the others less, so this
        // corner shows the page itself.
        EXPECT_TRUE(near(jpeg.pixel(c.width - 3, c.height - 3), Qt::white));
    }
}

TEST(PictureQuery, GivesNothingForWhatCannotBeRead)
{
    EXPECT_FALSE(Picture::query(kHtml));
    EXPECT_FALSE(Picture::query(QByteArray()));
    // Named by its signature but holding no picture: the general reading isn't tried.
    EXPECT_FALSE(Picture::query(test::ftyp("heic", {"mif1", "heic"})));
}

TEST(PictureQuery, ReadsHeicAvifJpeg2000PhotoshopAndRawPicturesAndAPdfsFirstPage)
{
    const QImage photo = test::textured(1600, 1200);
    // Removes its folder when the test ends, also after a failed ASSERT. The QFile is declared
    // later and so closes first.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const struct {
        const char *extension;
        QString format;
        int width, height;
    } cases[] = {
        {"heic", QStringLiteral("heic"), 1000, 750},
        {"avif", QStringLiteral("avif"), 1000, 750},
        {"jp2", QStringLiteral("jpeg-2000"), 1000, 750},
        {"psd", QStringLiteral("photoshop-image"), 1000, 750},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extension);
        const QByteArray bytes = test::sampleBytes(photo, QLatin1String(c.extension));
        ASSERT_FALSE(bytes.isEmpty());
        EXPECT_EQ(Picture::format(bytes, QString()), c.format);
        EXPECT_EQ(Picture::size(bytes), (Picture::Size{1600, 1200}));
        const auto query = Picture::query(bytes);
        ASSERT_TRUE(query);
        EXPECT_EQ(query->width, c.width);
        EXPECT_EQ(query->height, c.height);
        EXPECT_EQ(Picture::image(bytes, 400).size(), QSize(400, 300)) << "as the viewer and the thumbnails decode";
        const auto original = Picture::dhash(test::encoded(photo, "png"));
        const auto read = Picture::dhash(bytes);
        ASSERT_TRUE(original && read);
        // Xor leaves a one for each bit that differs. Two of 64 may flip, as lossy encoding can
        // tip a comparison between nearly equal neighbours.
        EXPECT_LE(std::popcount(*original ^ *read), 2);
    }

    // A camera's raw file is no plain TIFF: its sensor data is read, turned as the camera held it.
    const QString dng = QDir(scratch.path()).filePath(QStringLiteral("camera.dng"));
    // The helper also gets a 400 × 300 copy, but the 1200 × 1600 expected below can come only from
    // the large photo, turned by orientation 6.
    ASSERT_TRUE(test::writeDng(photo, photo.scaled(400, 300), dng, 6));
    QFile file(dng);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray raw = file.readAll();
    EXPECT_EQ(Picture::format(raw, QString()), QStringLiteral("camera-raw-image"));
    EXPECT_EQ(Picture::size(raw), (Picture::Size{1200, 1600}));
    EXPECT_EQ(Picture::image(raw, 800).size(), QSize(600, 800));
    EXPECT_EQ(Picture::format(encoded(photo, "tiff"), QString()), QStringLiteral("tiff"));

    // A one-page PDF of 200 × 100 points is drawn four times as large, as a vector picture is.
    QImage page = test::solid(200, 100, Qt::white);
    QPainter(&page).fillRect(0, 0, 100, 100, Qt::red);
    const QByteArray pdf = test::sampleBytes(page, QStringLiteral("pdf"));
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_EQ(Picture::format(pdf, QString()), QStringLiteral("pdf"));
    const auto query = Picture::query(pdf);
    ASSERT_TRUE(query);
    EXPECT_EQ(query->width, 800);
    EXPECT_EQ(query->height, 400);
    const QImage jpeg = decodedJpeg(query->jpeg);
    // Red ends at column 400 of 800, so the samples stand in the middle of the two halves.
    EXPECT_TRUE(near(jpeg.pixel(200, 200), Qt::red));
    EXPECT_TRUE(near(jpeg.pixel(600, 200), Qt::white));
}

// A bit is set where the picture gets darker towards the right neighbour; equal or brighter leaves
// it clear. Hence all ones for a ramp darkening to the right, and zero for a flat colour or a
// change that runs only downwards.
TEST(PictureDhash, HashesGeneratedPictures)
{
    QImage topRamp = test::solid(256, 128, QColor(128, 128, 128));
    // The ramp covers the upper 64 of 128 lines, and the flat grey below adds no bits. Four of
    // eight hash rows are full, 4 × 8 = 32 ones, in the low half because the top rows come first.
    QPainter(&topRamp).drawImage(0, 0, test::horizontalRamp(256, 64, true));
    const struct {
        const char *what;
        QImage picture;
        quint64 hash;
    } cases[] = {
        {"uniform", test::solid(120, 80, QColor(40, 140, 90)), 0},
        {"darker to the right in every row", test::horizontalRamp(256, 100, true), ~quint64(0)},
        {"brighter to the right", test::horizontalRamp(256, 100, false), 0},
        {"darker downwards", test::verticalRamp(256, 100), 0},
        {"only the top four rows grow darker", topRamp, 0x00000000FFFFFFFFull},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const char *format : {"png", "jpeg"}) {
            SCOPED_TRACE(format);
            const auto hash = Picture::dhash(encoded(c.picture, format, 95));
            ASSERT_TRUE(hash);
            EXPECT_EQ(*hash, c.hash) << std::hex << *hash;
        }
    }
}

TEST(PictureDhash, CopiesDifferInFewBitsAndTheStoredOrientationIsIgnored)
{
    const QImage original = test::textured(640, 480);
    const auto hash = Picture::dhash(encoded(original, "png"));
    ASSERT_TRUE(hash);
    EXPECT_NE(*hash, 0u);
    EXPECT_NE(*hash, ~quint64(0));
    const struct {
        const char *what;
        QByteArray bytes;
    } copies[] = {
        {"smaller", encoded(original.scaled(300, 225, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), "png")},
        {"re-encoded", encoded(original, "jpeg", 50)},
        {"webp", encoded(original, "webp", 70)},
    };
    for (const auto &c : copies) {
        SCOPED_TRACE(c.what);
        const auto other = Picture::dhash(c.bytes);
        ASSERT_TRUE(other);
        EXPECT_LE(std::popcount(*hash ^ *other), 4);
    }
    // If the orientation were applied, the ramp would darken downwards and hash to zero, as the
    // vertical ramp does. All ones show that the pixels are hashed as stored.
    const QByteArray ramp = encoded(test::horizontalRamp(256, 100, true), "jpeg", 95);
    EXPECT_EQ(Picture::dhash(test::withOrientation(ramp, 6)), ~quint64(0));
}

// An SVG is drawn by query and image but gets no hash, so a picture that can be shown may lack
// one.
TEST(PictureDhash, GivesNothingForWhatTheDecoderDoesNotRead)
{
    EXPECT_FALSE(Picture::dhash(kHtml));
    EXPECT_FALSE(Picture::dhash(svgDocument("width=\"10\" height=\"10\"")));
    EXPECT_FALSE(Picture::dhash(QByteArray()));
}

// The side bounds the longer edge as shown. Bitmaps shrink but don't grow, while an SVG is drawn
// to fill it: 20 × 10 at side 300 becomes 300 × 150, beyond the factor of four that query allows.
TEST(PictureImage, DownsamplesWithOrientationAndReadsVectorPictures)
{
    const QByteArray turned = test::withOrientation(encoded(test::textured(400, 200), "jpeg"), 6);
    const struct {
        const char *what;
        QByteArray bytes;
        int side;
        QSize size;
    } cases[] = {
        {"larger than the side", encoded(test::textured(1200, 600), "png"), 520, {520, 260}},
        {"smaller than the side keeps its size", encoded(test::textured(100, 50), "png"), 520, {100, 50}},
        {"turned by its orientation", turned, 520, {200, 400}},
        {"turned and downsampled", turned, 100, {50, 100}},
        {"gif", test::gif(test::textured(90, 30)), 45, {45, 15}},
        {"svg drawn to fill the side", svgDocument("width=\"20\" height=\"10\""), 300, {300, 150}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Picture::image(c.bytes, c.side).size(), c.size);
    }
    // Failure is a null image, for unreadable bytes and also for a side of zero.
    EXPECT_TRUE(Picture::image(kHtml, 520).isNull());
    EXPECT_TRUE(Picture::image(encoded(test::textured(10, 10), "png"), 0).isNull());
}
