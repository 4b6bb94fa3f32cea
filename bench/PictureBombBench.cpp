// What a folder of picture bombs costs the local index: small files that declare huge pictures
// (Photoshop, JPEG 2000, HEIF grids, camera raw), each padded to the index's 4 KB floor, beside
// genuine photographs, one of them a 12000 × 8000 JPEG 2000 file and one a HEIC with a preview.
//
//   mirvo-bench-bombs <folder> [application]
//
// The folder is made when it holds no pictures yet, so the same folder can be measured with
// another build of the application (the built one when none is named). Each run is the
// application's own --local mode in a home of its own, under /usr/bin/time; the lines to read
// give the peak memory and the time of indexing the folder, of comparing a bomb with a
// photograph, and of a search by a bomb.

#include "BenchSupport.h"
#include "platform/PictureFormats.h"
#include "local/GeneratedPictures.h"
#include "support/PictureBombs.h"
#include "support/PictureSamples.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int kFloor = 4096;
constexpr int kGiveUpMs = 30 * 60 * 1000;

struct Bomb {
    const char *name;
    QByteArray bytes;
};

QList<Bomb> bombs()
{
    return {
        {"psd-30000.psd", test::psdBomb(QSize(30000, 30000))},
        {"psd-20000-deep.psd", test::psdBomb(QSize(20000, 20000), 16)},
        {"psd-packed.psd", test::psdBomb(QSize(30000, 1000), 8, false, true)},
        {"psb-64772.psb", test::psdBomb(QSize(64772, 63264), 8, true)},
        {"grid-16384.heic", test::heifGrid(32, 512)},
        {"grid-32768.heic", test::heifGrid(64, 512)},
        {"jp2-60000-256.jp2", test::jp2Bomb(QSize(60000, 60000), 256)},
        {"jp2-65000-260.jp2", test::jp2Bomb(QSize(65000, 65000), 260)},
        {"j2k-20000-64.jp2", test::jp2Bomb(QSize(20000, 20000), 64, false)},
        {"jp2-12000-64.jp2", test::jp2Bomb(QSize(12000, 8000), 64)},
        {"sensor-30000.dng", test::dngBomb(QSize(30000, 30000))},
    };
}

bool make(const QString &folder)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const Bomb &bomb : bombs()) {
        QFile file(folder + u'/' + QLatin1String(bomb.name));
        if (bomb.bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(test::padded(bomb.bytes, kFloor)) < kFloor)
            return false;
    }
    for (quint32 n = 1; n <= 4; ++n)
        if (!test::scene(n, QSize(1600, 1200)).save(folder + QStringLiteral("/photo-%1.jpg").arg(n), "JPEG", 90))
            return false;
    const QImage large = test::scene(5, QSize(12000, 8000));
    return test::writeSample(large, folder + QStringLiteral("/photo-12000x8000.jp2"))
           && test::writeHeicWithPreview(test::scene(6, QSize(4000, 3000)), folder + QStringLiteral("/photo-preview.heic"), 640);
}

// Runs the application's --local mode with `arguments` and prints its peak memory and time.
bool measure(const QString &application, const QString &what, const QStringList &arguments)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mvi-bench-XXXXXX"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MVI_HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/time"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("peak %M KB, %e s"), application, QStringLiteral("--local")}
                      + arguments);
    if (!process.waitForFinished(kGiveUpMs)) {
        process.kill();
        process.waitForFinished();
        std::printf("%s: gave up after %d s\n", qPrintable(what), kGiveUpMs / 1000);
        return false;
    }
    const QList<QByteArray> lines = process.readAll().trimmed().split('\n');
    QString said;
    QString cost;
    for (const QByteArray &line : lines) {
        if (line.startsWith("peak "))
            cost = QString::fromUtf8(line);
        else if (line.startsWith("Command ")) // ended by a signal or with a failure
            said = QString::fromUtf8(line.trimmed());
        else if (said.startsWith("Command "))
            continue;
        else if (line.startsWith("indexed:") || line.contains(" ~ ") || line.startsWith("can't read") || line.contains(" results in "))
            said = QString::fromUtf8(line.trimmed());
    }
    const qint64 peak = cost.section(u' ', 1, 1).toLongLong();
    std::printf("%s: peak %lld MB, %s; %s\n", qPrintable(what), peak / 1024, qPrintable(cost.section(u',', 1).trimmed()),
                qPrintable(said));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QTemporaryDir> home = bench::home();
    QGuiApplication app(argc, argv);
    if (argc < 2 || !home) {
        std::fprintf(stderr, "usage: mirvo-bench-bombs <folder> [application]\n");
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString application = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(MVI_APPLICATION);
    if (QDir(folder).entryList(QDir::Files).isEmpty() && !make(folder)) {
        std::fprintf(stderr, "the pictures can't be made in %s (heif-enc and opj_compress are needed)\n", qPrintable(folder));
        return 1;
    }
    std::printf("%lld bombs beside 6 photographs in %s, read by %s\n", qint64(bombs().size()), qPrintable(folder),
                qPrintable(application));
    const QString bomb = folder + QStringLiteral("/grid-16384.heic");
    const QString photo = folder + QStringLiteral("/photo-1.jpg");
    const bool ran = measure(application, QStringLiteral("index the folder"), {QStringLiteral("index"), folder})
                     && measure(application, QStringLiteral("compare a bomb"), {QStringLiteral("compare"), bomb, photo})
                     && measure(application, QStringLiteral("search by a bomb"), {QStringLiteral("similar"), bomb});
    return ran ? 0 : 1;
}
