#include "platform/DesktopThumbs.h"

#include "platform/Paths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QImage filled(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// A PNG as another program writes its thumbnails: the keys before the pixels.
QByteArray png(const QImage &picture, const QString &uri, const QString &mtime)
{
    QImage image = picture;
    if (!uri.isNull())
        image.setText(QStringLiteral("Thumb::URI"), uri);
    if (!mtime.isNull())
        image.setText(QStringLiteral("Thumb::MTime"), mtime);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The same PNG with a header that declares another size, its checksum made right.
QByteArray declaring(QByteArray bytes, quint32 width, quint32 height)
{
    // The signature (8), the header's length (4), then "IHDR", width, height.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    qToBigEndian(crc32(bytes.mid(12, 17)), bytes.data() + 29);
    return bytes;
}

void put(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class DesktopThumbsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        put(picture, "a picture's bytes; the cache never reads them");
        mtime = QFileInfo(picture).lastModified().toSecsSinceEpoch();
    }
    QString stamp() const { return QString::number(mtime); }

    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("Holiday pictures/beach #1.jpg"));
    const DesktopThumbs cache{dir.filePath(QStringLiteral("cache/thumbnails"))};
    qint64 mtime = 0;
};

} // namespace

// The standard names a thumbnail by the MD5 of the file's escaped address.
TEST_F(DesktopThumbsTest, NamesAThumbnailByTheDigestOfTheFilesAddress)
{
    const QString uri = DesktopThumbs::uri(picture);
    EXPECT_TRUE(uri.startsWith(QStringLiteral("file:///")));
    EXPECT_TRUE(uri.endsWith(QStringLiteral("/Holiday%20pictures/beach%20%231.jpg"))) << uri.toStdString();
    EXPECT_EQ(QUrl(uri).toLocalFile(), picture);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(cache.file(picture, DesktopThumbs::kSizes[2]), cache.folder() + QStringLiteral("/large/") + md5 + QStringLiteral(".png"));
}

TEST_F(DesktopThumbsTest, WritesAPrivatePngWithTheAddressAndTimeThatReadsBack)
{
    ASSERT_TRUE(cache.write(picture, mtime, filled(520, 390, Qt::red)));
    const QString written = cache.file(picture, DesktopThumbs::kWritten);
    const QImage kept(written, "png");
    EXPECT_EQ(kept.size(), QSize(512, 384));
    EXPECT_EQ(kept.text(QStringLiteral("Thumb::URI")), DesktopThumbs::uri(picture));
    EXPECT_EQ(kept.text(QStringLiteral("Thumb::MTime")), stamp());
    EXPECT_EQ(QFileInfo(written).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
    EXPECT_EQ(QFileInfo(cache.folder()).permissions() & (QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup),
              QFile::Permissions());
    // Written under another name and renamed: nothing else is left beside it.
    EXPECT_EQ(QDir(QFileInfo(written).path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(written).fileName()});

    const QImage read = cache.read(picture, 520);
    EXPECT_EQ(read.size(), QSize(512, 384));
    EXPECT_EQ(read.pixelColor(10, 10), QColor(Qt::red));
    // Asked smaller, it comes smaller.
    EXPECT_EQ(cache.read(picture, 256).size(), QSize(256, 192));
}

TEST_F(DesktopThumbsTest, AThumbnailOfAnEarlierFileIsNotTaken)
{
    ASSERT_TRUE(cache.write(picture, mtime - 60, filled(520, 390, Qt::red)));
    EXPECT_TRUE(cache.read(picture, 520).isNull());
    // Written again for the file as it is now, it is taken.
    ASSERT_TRUE(cache.write(picture, mtime, filled(520, 390, Qt::blue)));
    EXPECT_EQ(cache.read(picture, 520).pixelColor(0, 0), QColor(Qt::blue));
}

// Another program's thumbnail is taken when it shows as much as ours would: at least 512
// pixels long, or shorter than its folder's size and so the whole picture.
TEST_F(DesktopThumbsTest, TakesAnotherProgramsThumbnailThatShowsEnough)
{
    const struct {
        int size; // index in kSizes
        QSize made;
        QSize read; // empty: not taken
    } cases[] = {
        {0, {1024, 768}, {520, 390}},
        {1, {512, 384}, {512, 384}},
        {1, {300, 200}, {300, 200}},
        {2, {200, 150}, {200, 150}},
        {2, {256, 192}, {}},
        {3, {128, 96}, {}},
        {3, {100, 75}, {100, 75}},
    };
    for (const auto &c : cases) {
        const DesktopThumbs::Size &size = DesktopThumbs::kSizes[c.size];
        SCOPED_TRACE(std::string(size.name) + " " + std::to_string(c.made.width()));
        QDir(cache.folder()).removeRecursively();
        put(cache.file(picture, size), png(filled(c.made.width(), c.made.height(), Qt::green), DesktopThumbs::uri(picture), stamp()));
        const QImage read = cache.read(picture, 520);
        if (c.read.isEmpty()) {
            EXPECT_TRUE(read.isNull());
        } else {
            EXPECT_EQ(read.size(), c.read);
            EXPECT_EQ(read.pixelColor(0, 0), QColor(Qt::green));
        }
    }
}

// The cache's files are anybody's writing: whatever lies there reads as no thumbnail, safely.
TEST_F(DesktopThumbsTest, IgnoresDamagedForeignAndOversizedFiles)
{
    const QString uri = DesktopThumbs::uri(picture);
    const QByteArray good = png(filled(512, 384, Qt::green), uri, stamp());
    QByteArray hugeFile = good;
    hugeFile.append(QByteArray(DesktopThumbs::kMostBytes, '\0'));
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"nothing", QByteArray()},
        {"not a picture", QByteArray("<html>not a thumbnail</html>")},
        {"cut short", good.left(good.size() / 2)},
        {"no keys", png(filled(512, 384, Qt::green), QString(), QString())},
        {"another file's address", png(filled(512, 384, Qt::green), uri + QStringLiteral("x"), stamp())},
        {"another time", png(filled(512, 384, Qt::green), uri, QString::number(mtime + 1))},
        {"a time that isn't one", png(filled(512, 384, Qt::green), uri, QStringLiteral("soon"))},
        {"larger than its folder's size", png(filled(600, 450, Qt::green), uri, stamp())},
        {"a header claiming a vast picture", declaring(good, 100000, 100000)},
        {"a header claiming a picture larger than its folder's", declaring(good, 1024, 768)},
        {"a file past the bound", hugeFile},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        put(cache.file(picture, DesktopThumbs::kWritten), c.bytes);
        EXPECT_TRUE(cache.read(picture, 520).isNull());
    }
    // A pipe in a thumbnail's place would hold a reader forever.
    const QString written = cache.file(picture, DesktopThumbs::kWritten);
    ASSERT_TRUE(QFile::remove(written));
    ASSERT_EQ(mkfifo(QFile::encodeName(written).constData(), 0600), 0);
    EXPECT_TRUE(cache.read(picture, 520).isNull());
    ASSERT_TRUE(QFile::remove(written));

    put(written, good);
    EXPECT_EQ(cache.read(picture, 520).size(), QSize(512, 384)) << "the good file itself is taken";
}

TEST_F(DesktopThumbsTest, KeepsNoThumbnailOfTheCachesOwnFilesNorOfNothing)
{
    const QString inside = cache.folder() + QStringLiteral("/large/abc.png");
    put(inside, png(filled(64, 48, Qt::green), QString(), QString()));
    EXPECT_FALSE(cache.write(inside, mtime, filled(64, 48, Qt::green)));
    EXPECT_FALSE(cache.write(picture, mtime, QImage()));
    EXPECT_FALSE(QFileInfo::exists(cache.file(inside, DesktopThumbs::kWritten)));
    EXPECT_TRUE(cache.read(dir.filePath(QStringLiteral("missing.jpg")), 520).isNull());
}

// With a test home the desktop's cache is the home's, whatever XDG_CACHE_HOME says: no test
// writes into the user's own thumbnails.
TEST(DesktopThumbs, TheStandardFolderLiesInTheTestHome)
{
    ASSERT_TRUE(Paths::home().has_value());
    EXPECT_EQ(DesktopThumbs::standardFolder(), QDir(*Paths::home()).filePath(QStringLiteral("thumbnails")));
}
