// How fast the local index reads a folder of pictures and pairs up their copies.
//
//   mirvo-bench-local [pictures]     (2000 when not given)
//
// One in five pictures is a copy of an earlier one, re-encoded or made smaller, so the pairing
// pass has real groups to find.

#include "local/GeneratedPictures.h"
#include "local/LocalLibrary.h"
#include "runtime/RawHit.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

constexpr int kDefaultPictures = 2000;
// A run that takes longer than this is stuck, not slow.
constexpr int kDeadlineMs = 60 * 60 * 1000;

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

struct Found {
    std::optional<QList<RawHit>> hits;
    QPointer<QEventLoop> loop;
};

QCoro::Task<> collect(LocalLibrary *library, std::shared_ptr<Found> found)
{
    found->hits = co_await library->duplicates();
    if (found->loop)
        found->loop->quit();
}

// Spins the event loop until `done` says so or the deadline passes.
template<typename Done>
bool spin(QEventLoop &loop, Done done)
{
    if (done())
        return true;
    QTimer::singleShot(kDeadlineMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The support folder, log and settings go to a folder of their own, never the user's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/mvi-bench-XXXXXX"));
    if (!home.isValid())
        return 3;
    qputenv("MVI_HOME", home.path().toUtf8());

    QGuiApplication app(argc, argv);

    int total = kDefaultPictures;
    if (argc > 1) {
        bool ok = false;
        total = QString::fromLocal8Bit(argv[1]).toInt(&ok);
        if (!ok || total < 2) {
            std::fprintf(stderr, "usage: mirvo-bench-local [pictures, at least 2]\n");
            return 2;
        }
    }
    const int copies = total / 5;
    const int distinct = total - copies;

    const QString root = home.filePath(QStringLiteral("Pictures"));
    QElapsedTimer clock;
    clock.start();
    if (!generate(root, distinct, copies)) {
        std::fprintf(stderr, "could not write the pictures under %s\n", qPrintable(root));
        return 1;
    }
    std::printf("generated %d pictures (%d copies) in %.1f s\n", total, copies, clock.elapsed() / 1000.0);
    std::fflush(stdout);

    LocalLibrary library(home.filePath(QStringLiteral("index.sqlite")));
    library.setReadText(false);
    library.setFolders({root});

    {
        bool ended = false;
        QEventLoop loop;
        QObject::connect(&library, &LocalLibrary::chainEnded, &loop, [&ended, &loop] {
            ended = true;
            loop.quit();
        });
        clock.restart();
        library.update();
        if (!spin(loop, [&ended] { return ended; })) {
            std::fprintf(stderr, "the indexing run did not end in time\n");
            return 1;
        }
    }
    const double indexing = clock.elapsed() / 1000.0;
    std::printf("indexed %lld pictures in %.1f s (%.1f per second)\n", library.count(), indexing,
                indexing > 0 ? double(library.count()) / indexing : 0.0);
    std::fflush(stdout);

    auto found = std::make_shared<Found>();
    {
        QEventLoop loop;
        found->loop = &loop;
        clock.restart();
        collect(&library, found);
        if (!spin(loop, [&found] { return found->hits.has_value(); })) {
            std::fprintf(stderr, "the pairing pass did not end in time\n");
            return 1;
        }
    }
    const double pairing = clock.elapsed() / 1000.0;
    QSet<qint64> groups;
    for (const RawHit &hit : *found->hits)
        groups.insert(hit.group);
    std::printf("pairing pass: %.1f s, %lld groups (%lld pictures; %d copies made)\n", pairing, qint64(groups.size()),
                qint64(found->hits->size()), copies);
    return 0;
}
