// How fast the local index reads a folder of pictures and pairs up their copies.
//
//   mirvo-bench-local [pictures]          (2000 when not given)
//   mirvo-bench-local --heic [pictures]   (200 when not given)
//
// One in five pictures is a copy of an earlier one, re-encoded or made smaller, so the pairing
// pass has real groups to find. With --heic the folder holds phone-sized HEIC photographs
// (4032 × 3024, HEVC, made with heif-enc) and the line to read is pictures per second per core.

#include "BenchSupport.h"
#include "platform/PictureFormats.h"
#include "local/GeneratedPictures.h"
#include "local/LocalLibrary.h"
#include "runtime/RawHit.h"
#include "support/PictureSamples.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QGuiApplication>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

constexpr int kDefaultPictures = 2000;

// The size of the n-th original: 256 to 640 wide, 4:3.
QSize sizeOf(int n)
{
    const int width = 256 + (n * 37) % 385;
    return {width, width * 3 / 4};
}

// `distinct` originals, then the copies: even ones re-encoded harder at the same size, odd
// ones scaled to two thirds. Folders of 200, as a picture collection would have.
bool generate(const QString &root, int distinct, int copies)
{
    auto folder = [&root](int n) {
        const QString path = root + QStringLiteral("/Set %1").arg(n / 200, 2, 10, QLatin1Char('0'));
        QDir().mkpath(path);
        return path;
    };
    QList<QImage> kept;
    for (int n = 0; n < distinct; ++n) {
        const QImage image = test::scene(quint32(n + 1), sizeOf(n));
        if (!image.save(folder(n) + QStringLiteral("/picture %1.jpg").arg(n), "JPEG", 90))
            return false;
        if (n < copies)
            kept << image;
    }
    for (int k = 0; k < copies; ++k) {
        const QImage &original = kept.at(k);
        const int n = distinct + k;
        const QString path = folder(n) + QStringLiteral("/copy of %1.jpg").arg(k);
        const bool saved = k % 2 == 0 ? original.save(path, "JPEG", 60)
                                      : original.scaled(original.size() * 2 / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                            .save(path, "JPEG", 85);
        if (!saved)
            return false;
    }
    return true;
}

constexpr int kDefaultHeic = 200;
constexpr int kDistinctHeic = 8;

// `total` HEIC photographs of a phone's size: a few distinct ones encoded once, the rest
// copies of them under other names, which the index reads like any other file.
bool generateHeic(const QString &root, int total)
{
    QDir().mkpath(root);
    QStringList made;
    for (int n = 0; n < std::min(total, kDistinctHeic); ++n) {
        const QString path = root + QStringLiteral("/IMG_%1.heic").arg(n, 4, 10, QLatin1Char('0'));
        if (!test::writeSample(test::scene(quint32(n + 1), QSize(4032, 3024)), path))
            return false;
        made << path;
    }
    for (int n = int(made.size()); n < total; ++n) {
        if (!QFile::copy(made.at(n % made.size()), root + QStringLiteral("/IMG_%1.heic").arg(n, 4, 10, QLatin1Char('0'))))
            return false;
    }
    return true;
}

// One indexing run and what it chains, in seconds; none when it never ended.
std::optional<double> indexRun(LocalLibrary &library)
{
    bool ended = false;
    QEventLoop loop;
    QObject::connect(&library, &LocalLibrary::chainEnded, &loop, [&ended, &loop] {
        ended = true;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    library.update();
    if (!bench::spin(loop, [&ended] { return ended; })) {
        std::fprintf(stderr, "the indexing run did not end in time\n");
        return std::nullopt;
    }
    return clock.elapsed() / 1000.0;
}

int heic(const QTemporaryDir &home, int argc, char **argv)
{
    const std::optional<int> asked = bench::count(argc, argv, "mirvo-bench-local --heic [pictures, at least 1]", kDefaultHeic, 1);
    if (!asked)
        return 2;
    const QString root = home.filePath(QStringLiteral("Phone"));
    QElapsedTimer clock;
    clock.start();
    if (!generateHeic(root, *asked)) {
        std::fprintf(stderr, "could not write the HEIC photographs under %s (is heif-enc installed?)\n", qPrintable(root));
        return 1;
    }
    std::printf("generated %d HEIC photographs of 4032 x 3024 in %.1f s\n", *asked, clock.elapsed() / 1000.0);
    std::fflush(stdout);

    LocalLibrary library(home.filePath(QStringLiteral("index.sqlite")));
    library.setReadText(false);
    library.setFolders({root});
    const std::optional<double> first = indexRun(library);
    if (!first)
        return 1;
    // The run reads with as many threads as it gives the pool: half the processors, 2 to 6.
    const int cores = std::min(6, std::max(2, QThread::idealThreadCount() / 2));
    const double rate = *first > 0 ? double(library.count()) / *first : 0.0;
    std::printf("indexed %lld of %d HEIC pictures in %.1f s: %.2f per second, %.2f per second per core (%d cores reading)\n",
                library.count(), *asked, *first, rate, rate / cores, cores);
    const std::optional<double> again = indexRun(library);
    if (!again)
        return 1;
    std::printf("a second run over the unchanged folder: %.2f s\n", *again);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const auto home = bench::home();
    if (!home)
        return 3;
    QGuiApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--heic") == 0)
        return heic(*home, argc - 1, argv + 1);
    const std::optional<int> asked = bench::count(argc, argv, "mirvo-bench-local [pictures, at least 2]", kDefaultPictures, 2);
    if (!asked)
        return 2;
    const int total = *asked;
    const int copies = total / 5;
    const int distinct = total - copies;

    const QString root = home->filePath(QStringLiteral("Pictures"));
    QElapsedTimer clock;
    clock.start();
    if (!generate(root, distinct, copies)) {
        std::fprintf(stderr, "could not write the pictures under %s\n", qPrintable(root));
        return 1;
    }
    std::printf("generated %d pictures (%d copies) in %.1f s\n", total, copies, clock.elapsed() / 1000.0);
    std::fflush(stdout);

    LocalLibrary library(home->filePath(QStringLiteral("index.sqlite")));
    library.setReadText(false);
    library.setFolders({root});

    const std::optional<double> indexing = indexRun(library);
    if (!indexing)
        return 1;
    std::printf("indexed %lld pictures in %.1f s (%.1f per second)\n", library.count(), *indexing,
                *indexing > 0 ? double(library.count()) / *indexing : 0.0);
    std::fflush(stdout);

    clock.restart();
    const std::optional<QList<RawHit>> hits = bench::duplicates(library);
    if (!hits) {
        std::fprintf(stderr, "the pairing pass did not end in time\n");
        return 1;
    }
    const double pairing = clock.elapsed() / 1000.0;
    std::printf("pairing pass: %.1f s, %lld groups (%lld pictures; %d copies made)\n", pairing, qint64(bench::groups(*hits)),
                qint64(hits->size()), copies);
    return 0;
}
