// How long one search by meaning takes over the stored CLIP vectors of a large library.
//
//   mirvo-bench-clip [vectors]     (100000 when not given)
//
// The table is made in memory, as a search holds it once loaded: unit-length vectors of
// random directions, newest first, one in ten a video, and a query of unit length too, so the
// scores spread as real ones do around zero and many rows are strong or weak matches. One query
// is everything a search does after its table is loaded: every score, the sorts, the answer of
// at most 3000 results with 200 word hits folded in.

#include "BenchSupport.h"
#include "platform/PictureFormats.h"
#include "local/ClipTable.h"
#include "runtime/RawHit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int kDefaultVectors = 100000;
constexpr int kRuns = 41;
constexpr int kWordHits = 200;

std::vector<float> unit(std::mt19937 &random)
{
    std::normal_distribution<float> normal;
    std::vector<float> vector(ClipTable::kDimensions);
    double squares = 0;
    for (float &value : vector) {
        value = normal(random);
        squares += double(value) * double(value);
    }
    const float scale = float(1.0 / std::sqrt(squares));
    for (float &value : vector)
        value *= scale;
    return vector;
}

double percentile(std::vector<double> times, double share)
{
    std::sort(times.begin(), times.end());
    const size_t at = std::min(times.size() - 1, size_t(std::ceil(share * double(times.size()))) - 1);
    return times[at];
}

} // namespace

int main(int argc, char **argv)
{
    const std::unique_ptr<QTemporaryDir> home = bench::home();
    QCoreApplication app(argc, argv);
    const std::optional<int> count = bench::count(argc, argv, "mirvo-bench-clip [vectors]", kDefaultVectors, 1);
    if (!count || !home)
        return 2;

    std::mt19937 random(27);
    ClipTable table;
    table.files.reserve(*count);
    table.flat.reserve(size_t(*count) * ClipTable::kDimensions);
    for (int i = 0; i < *count; ++i) {
        const std::vector<float> vector = unit(random);
        const bool video = i % 10 == 9;
        table.append({QStringLiteral("/home/ann/Pictures/%1/p%2.%3").arg(i / 500).arg(i).arg(video ? "mp4" : "jpg"), 4032,
                      3024, 2500000, 1.7e9 - i, video, video ? 12.5 : 0},
                     vector.data());
    }
    QList<RawHit> own;
    for (int i = 0; i < kWordHits; ++i) {
        RawHit hit;
        hit.full = QUrl::fromLocalFile(QStringLiteral("/home/ann/Pictures/words/w%1.jpg").arg(i)).toString(QUrl::FullyEncoded);
        hit.rank = i;
        own << hit;
    }
    const std::vector<float> query = unit(random);

    std::vector<double> times;
    qsizetype answered = 0;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer clock;
        clock.start();
        const ClipTable::Answer answer = table.ranked(query, {}, own);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        answered = answer.hits.size();
    }
    std::fprintf(stderr, "(%lld results per query, %d queries)\n", static_cast<long long>(answered), kRuns);
    std::printf("clip: %d vectors, query median %.1f ms, p95 %.1f ms\n", *count, percentile(times, 0.5),
                percentile(times, 0.95));
    return 0;
}
