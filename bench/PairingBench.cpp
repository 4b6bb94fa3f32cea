// How long the duplicate pairing pass takes over a large library.
//
//   mirvo-bench-pairing [pictures]     (10000 when not given)
//
// The pictures never go through an indexing run: their rows are written straight into a new
// index, with the difference hash, gradient hash and feature print of a small made-up photograph
// each, so a hundred thousand of them are ready in seconds. One in five is a near copy of an
// earlier one (scaled to two thirds and re-encoded), so the pass has real groups to find. The
// files exist, empty, because a group only counts files that are still there.

#include "BenchSupport.h"
#include "local/FeaturePrint.h"
#include "local/GeneratedPictures.h"
#include "local/LocalAnalyzer.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "runtime/RawHit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int kDefaultPictures = 10000;
// Small enough to make quickly, big enough for every hash to see detail.
constexpr QSize kOriginal(120, 90);

struct Made {
    QString path;
    qint64 w = 0;
    qint64 h = 0;
    qint64 size = 0;
    quint64 dhash = 0;
    QByteArray fine;
    QByteArray print;
};

Made make(const QString &root, int n, int distinct)
{
    const bool copy = n >= distinct;
    const int of = copy ? n - distinct : n;
    QImage image = test::scene(quint32(of + 1), kOriginal);
    if (copy) {
        image = image.scaled(kOriginal * 2 / 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image = QImage::fromData(test::encoded(image, "jpg", 85));
    }
    Made made;
    made.path = root + QStringLiteral("/Set %1/%2 %3.jpg")
                           .arg(n / 1000, 3, 10, QLatin1Char('0'))
                           .arg(copy ? QStringLiteral("copy of") : QStringLiteral("picture"))
                           .arg(of);
    // Sizes of real photographs, so the keep-the-best order has something to go by.
    made.w = copy ? 2688 : 4032;
    made.h = copy ? 2016 : 3024;
    made.size = copy ? 1'400'000 + of % 1000 : 3'000'000 + of % 1000;
    made.dhash = LocalAnalyzer::dhash(image).value_or(0);
    made.fine = LocalAnalyzer::fineHash(image).value_or(QByteArray());
    const std::vector<float> print = FeaturePrint::of(image);
    made.print = QByteArray(reinterpret_cast<const char *>(print.data()), qsizetype(print.size() * sizeof(float)));
    return made;
}

std::vector<Made> makeAll(const QString &root, int total, int distinct)
{
    std::vector<Made> all(static_cast<size_t>(total));
    std::atomic<int> next{0};
    auto work = [&] {
        for (int n = next++; n < total; n = next++)
            all[size_t(n)] = make(root, n, distinct);
    };
    {
        std::vector<std::jthread> threads;
        for (int t = 1; t < std::max(1, QThread::idealThreadCount()); ++t)
            threads.emplace_back(work);
        work();
    }
    return all;
}

bool store(const QString &dbPath, const std::vector<Made> &all)
{
    constexpr double kMtime = 1'700'000'000.0;
    QList<LocalDB::Args> pics;
    QList<LocalDB::Args> fine;
    for (const Made &made : all) {
        QDir().mkpath(made.path.left(made.path.lastIndexOf(u'/')));
        QFile file(made.path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const QString name = made.path.mid(made.path.lastIndexOf(u'/') + 1);
        const QString folder = made.path.left(made.path.lastIndexOf(u'/'));
        pics.append({made.path, name, folder, made.size, kMtime, made.w, made.h, made.print, qint64(made.dhash), kMtime});
        if (!made.fine.isEmpty())
            fine.append({made.path, kMtime, made.fine});
    }
    LocalDB db(dbPath);
    db.run(QStringLiteral("INSERT INTO pics (path, name, folder, size, mtime, w, h, print, dhash, added)"
                          " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           pics);
    db.run(QStringLiteral("INSERT INTO fine (path, mtime, hash) VALUES (?, ?, ?)"), fine);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const auto home = bench::home();
    if (!home)
        return 3;
    QGuiApplication app(argc, argv);
    const std::optional<int> asked = bench::count(argc, argv, "mirvo-bench-pairing [pictures, at least 2]", kDefaultPictures, 2);
    if (!asked)
        return 2;
    const int total = *asked;
    const int distinct = total - total / 5;
    const QString root = home->filePath(QStringLiteral("Pictures"));
    const QString dbPath = home->filePath(QStringLiteral("index.sqlite"));
    if (!store(dbPath, makeAll(root, total, distinct))) {
        std::fprintf(stderr, "could not write the pictures under %s\n", qPrintable(root));
        return 1;
    }

    LocalLibrary library(dbPath);
    QElapsedTimer clock;
    clock.start();
    const std::optional<QList<RawHit>> hits = bench::duplicates(library);
    if (!hits) {
        std::fprintf(stderr, "the pairing pass did not end in time\n");
        return 1;
    }
    const double seconds = clock.elapsed() / 1000.0;
    std::printf("pairing: %d pictures, %lld groups in %.2f s\n", total, qint64(bench::groups(*hits)), seconds);
    return 0;
}
