#include "platform/PictureFormatsPlugin.h"
#include "support/PictureBombs.h"
#include "support/PictureSamples.h"
#include "support/Quarters.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A figure of /proc/self/status, in kilobytes.
qint64 statusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// How far the process's resident memory rose above where it stood while `work` ran, in MB:
// the peak is reset first (writing 5 to clear_refs), so earlier tests' peaks don't hide it.
qint64 peakGrowthMb(const std::function<void()> &work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const qint64 before = statusKb("VmRSS");
    work();
    return (statusKb("VmHWM") - before) / 1024;
}

// Sets Qt's limit on one picture for one test and puts the one it found back.
class AllocationLimit
{
public:
    explicit AllocationLimit(int megabytes) : m_was(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimit() { QImageReader::setAllocationLimit(m_was); }

private:
    int m_was;
};

// A picture read as the local index reads one: its size first, then at most 512 pixels a side.
QImage indexRead(const QString &file)
{
    QImageReader reader(file);
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size.scaled(512, 512, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

class PictureBudgetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    QTemporaryDir dir;
};

TEST_F(PictureBudgetTest, TheCraftedFilesAreWellFormedAtAnOrdinarySize)
{
    // The same writers at sizes within the budget make files the readers take, so the files
    // below are refused for the sizes they declare and not for being malformed.
    const QString grid = write(QStringLiteral("grid.heic"), test::heifGrid(2, 64));
    const QImage tiled = QImageReader(grid).read();
    ASSERT_EQ(tiled.size(), QSize(128, 128));
    EXPECT_NEAR(tiled.pixelColor(100, 100).blue(), 200, 12);

    const struct {
        const char *name;
        QByteArray bytes;
        QSize size;
    } cases[] = {
        {"ordinary.psd", test::psdBomb(QSize(3000, 2000)), QSize(3000, 2000)},
        {"ordinary.jp2", test::jp2Bomb(QSize(3000, 2000), 1024), QSize(3000, 2000)},
        {"ordinary-stream.jp2", test::jp2Bomb(QSize(3000, 2000), 1024, false), QSize(3000, 2000)},
        {"ordinary.dng", test::dngBomb(QSize(300, 200)), QSize(300, 200)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QImageReader(write(QLatin1String(c.name), c.bytes)).size(), c.size);
    }
}

TEST_F(PictureBudgetTest, AFewKilobytesDeclaringAGiantPictureReadAsNothingWithoutItsMemory)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        // Beyond Photoshop's own sides, and beyond what the file holds.
        {"30000.psd", test::psdBomb(QSize(30000, 30000))},
        {"20000.psd", test::psdBomb(QSize(20000, 20000))},
        {"20000-deep.psd", test::psdBomb(QSize(20000, 20000), 16)},
        {"64772.psb", test::psdBomb(QSize(64772, 63264), 8, true)},
        // 120 MB of picture, within Qt's limit, but rows of two bytes can't hold 90,000 bytes.
        {"packed.psd", test::psdBomb(QSize(30000, 1000), 8, false, true)},
        {"60000.jp2", test::jp2Bomb(QSize(60000, 60000), 256)},
        {"20000-tiles.jp2", test::jp2Bomb(QSize(20000, 20000), 64, false)},
        {"12000-tiles.jp2", test::jp2Bomb(QSize(12000, 8000), 64)},
        {"grid-16384.heic", test::heifGrid(32, 512)},
        {"grid-32768.heic", test::heifGrid(64, 512)},
        {"sensor-30000.dng", test::dngBomb(QSize(30000, 30000))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        EXPECT_LT(c.bytes.size(), 16 * 1024);
        const QString file = write(QLatin1String(c.name), test::padded(c.bytes, 4096));
        QImage scaled;
        QImage whole;
        const qint64 grown = peakGrowthMb([&] {
            scaled = indexRead(file);
            whole = QImageReader(file).read();
        });
        EXPECT_TRUE(scaled.isNull());
        EXPECT_TRUE(whole.isNull());
        EXPECT_GE(grown, 0);
        EXPECT_LT(grown, 64);
    }
}

TEST_F(PictureBudgetTest, QtsAllocationLimitHoldsForOurReadersWhileScaledReadsStayWithinIt)
{
    // At 1 MB a picture, 1200 × 800 is too big to read whole; a scaled read decodes a resolution
    // level, a stored preview or every few rows, all within the limit.
    const AllocationLimit limit(1);
    const QImage picture = test::quarters(QSize(1200, 800));
    const QString heic = dir.filePath(QStringLiteral("preview.heic"));
    ASSERT_TRUE(test::writeHeicWithPreview(picture, heic, 300));
    const QString dng = dir.filePath(QStringLiteral("camera.dng"));
    ASSERT_TRUE(test::writeDng(picture, picture.scaled(300, 200), dng));
    QStringList files{heic, dng};
    for (const char *extension : {"jp2", "psd", "psb", "pdf"}) {
        files << dir.filePath(QStringLiteral("large.") + QLatin1String(extension));
        ASSERT_TRUE(test::writeSample(picture, files.last()));
    }
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        QImageReader whole(file);
        EXPECT_EQ(whole.size(), QSize(1200, 800));
        EXPECT_TRUE(whole.read().isNull());

        QImageReader scaled(file);
        scaled.setScaledSize(QSize(150, 100));
        const QImage small = scaled.read();
        EXPECT_EQ(small.size(), QSize(150, 100)) << scaled.errorString().toStdString();
        EXPECT_TRUE(test::sameQuarters(small, test::kQuarters));
    }
}

// Where the test hears what the readers report.
QStringList &reported()
{
    static QStringList lines;
    return lines;
}

TEST_F(PictureBudgetTest, CameraRawDataErrorsGoToTheProgramsLogNotStandardError)
{
    QByteArray bytes = test::sampleBytes(test::quarters(QSize(64, 48)), QStringLiteral("dng"));
    ASSERT_GT(bytes.size(), 10000);
    // The sensor data is last: cut most of it.
    bytes.chop(bytes.size() / 2);
    const QString file = write(QStringLiteral("cut.dng"), bytes);
    reported().clear();
    PictureFormatsPlugin::setProblemLog([](const QString &line) { reported() << line; });
    ::testing::internal::CaptureStderr();
    const QImage image = QImageReader(file).read();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    PictureFormatsPlugin::setProblemLog(nullptr);
    EXPECT_TRUE(image.isNull());
    EXPECT_EQ(printed, "");
    ASSERT_FALSE(reported().isEmpty());
    EXPECT_TRUE(reported().first().contains(file)) << reported().first().toStdString();
}

} // namespace
