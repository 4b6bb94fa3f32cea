#include "local/Duplicates.h"

#include "local/FeaturePrint.h"
#include "local/LocalAnalyzer.h"
#include "runtime/Hit.h"
#include "runtime/Sizes.h"

#include <QTextBoundaryFinder>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <bit>
#include <numeric>
#include <thread>

namespace {
qsizetype graphemes(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString parentFolder(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}
} // namespace

bool Duplicates::lowDetail(quint64 hash)
{
    const int set = std::popcount(hash);
    return set < kFewestBits || set > kMostBits;
}

namespace {
// The difference hash cut into kBlocks blocks: two hashes at most kPairDistance bits apart
// differ in at most one bit in at least one of the blocks, so every close pair is found among
// the hashes whose block equals, or is one bit from, a block of the other.
constexpr int kBlocks = 5;
constexpr int kBlockBits[kBlocks] = {13, 13, 13, 13, 12};
constexpr int kBlockShift[kBlocks] = {0, 13, 26, 39, 52};
static_assert(Duplicates::kPairDistance / kBlocks <= 1, "a close pair must differ in one bit of some block");

int blockOf(quint64 hash, int b)
{
    return int((hash >> kBlockShift[b]) & ((quint64(1) << kBlockBits[b]) - 1));
}
} // namespace

// The hashes, by the value of each block: `order` lists indexes with equal block values
// together, `start[v]` to `start[v + 1]` holding those whose block is v.
struct Duplicates::BlockIndex {
    std::vector<qint32> start;
    std::vector<qint32> order;
};

Duplicates::BlockIndex Duplicates::blockIndex(const QList<quint64> &hashes, int b)
{
    BlockIndex index;
    index.start.assign((size_t(1) << kBlockBits[b]) + 1, 0);
    for (quint64 hash : hashes)
        ++index.start[size_t(blockOf(hash, b)) + 1];
    for (size_t v = 1; v < index.start.size(); ++v)
        index.start[v] += index.start[v - 1];
    index.order.resize(size_t(hashes.size()));
    std::vector<qint32> fill(index.start.begin(), index.start.end() - 1);
    // In index order, so each value's run is sorted and later hashes are found by a search.
    for (qsizetype i = 0; i < hashes.size(); ++i)
        index.order[size_t(fill[size_t(blockOf(hashes[i], b))]++)] = qint32(i);
    return index;
}

QList<Duplicates::Pair> Duplicates::rows(const QList<quint64> &hashes, const std::vector<char> &low,
                                         const std::vector<BlockIndex> &blocks, qsizetype first, qsizetype last)
{
    QList<Pair> found;
    for (qsizetype i = first; i < last; ++i) {
        const quint64 hash = hashes[i];
        const bool lowI = low[size_t(i)];
        for (int b = 0; b < kBlocks; ++b) {
            const BlockIndex &index = blocks[size_t(b)];
            const int own = blockOf(hash, b);
            // The block itself, then each one-bit change of it.
            for (int flip = -1; flip < kBlockBits[b]; ++flip) {
                const int value = flip < 0 ? own : own ^ (1 << flip);
                const auto begin = index.order.begin() + index.start[size_t(value)];
                const auto end = index.order.begin() + index.start[size_t(value) + 1];
                for (auto at = std::upper_bound(begin, end, qint32(i)); at != end; ++at) {
                    const qsizetype j = *at;
                    const quint64 other = hashes[j];
                    const qint64 d = std::popcount(hash ^ other);
                    if (!(d <= kLowDetailDistance || (d <= kPairDistance && !lowI && !low[size_t(j)])))
                        continue;
                    // Found once: only through the first block the two are this close in.
                    bool earlier = false;
                    for (int e = 0; e < b && !earlier; ++e)
                        earlier = std::popcount(quint32(blockOf(hash, e) ^ blockOf(other, e))) <= 1;
                    if (!earlier)
                        found.append({i, j, d});
                }
            }
        }
    }
    return found;
}

QList<Duplicates::Pair> Duplicates::candidates(const QList<quint64> &hashes)
{
    const qsizetype count = hashes.size();
    if (count < 2)
        return {};
    std::vector<char> low(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i)
        low[size_t(i)] = lowDetail(hashes[i]);
    std::vector<BlockIndex> blocks;
    for (int b = 0; b < kBlocks; ++b)
        blocks.push_back(blockIndex(hashes, b));

    // Runs of rows taken in turn by the workers, each run's pairs kept in its own place so
    // the answer comes in row order whoever found it.
    constexpr qsizetype kRun = 512;
    const qsizetype runs = (count + kRun - 1) / kRun;
    Box box;
    box.parts.resize(size_t(runs));
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> total{0};
    auto work = [&] {
        for (qsizetype k = next++; k < runs; k = next++) {
            // A library of thousands of identical hashes would pair each with every other:
            // past this many pairs the rest of the rows are left out rather than the memory
            // run out.
            if (total.load() > kMostPairs)
                break;
            QList<Pair> part = rows(hashes, low, blocks, k * kRun, std::min(count, (k + 1) * kRun));
            // Within a row, by the later index.
            std::sort(part.begin(), part.end(), [](const Pair &a, const Pair &b) {
                return std::pair(a.first, a.second) < std::pair(b.first, b.second);
            });
            total += part.size();
            const std::lock_guard<std::mutex> hold(box.lock);
            box.parts[size_t(k)] = std::move(part);
        }
    };
    {
        // The caller works too, so a caller on a busy pool still gets its answer.
        const qsizetype processors = std::max(1, QThread::idealThreadCount());
        std::vector<std::jthread> helpers;
        for (qsizetype t = 1; t < std::min(processors, runs); ++t)
            helpers.emplace_back(work);
        work();
    }

    QList<Pair> all;
    all.reserve(total.load());
    for (const QList<Pair> &part : box.parts)
        all.append(part);
    return all;
}

QList<Duplicates::Group> Duplicates::groups(const QList<Item> &items, const std::optional<QList<Pair>> &pairs)
{
    const qsizetype count = items.size();
    QList<Pair> close;
    if (pairs) {
        close = *pairs;
    } else {
        QList<quint64> hashes;
        hashes.reserve(count);
        for (const Item &item : items)
            hashes << item.dhash;
        close = candidates(hashes);
    }

    std::vector<qint64> parent(static_cast<size_t>(count));
    std::iota(parent.begin(), parent.end(), qint64(0));
    auto root = [&parent](qint64 x) {
        while (parent[size_t(x)] != x) {
            parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
            x = parent[size_t(x)];
        }
        return x;
    };
    for (const Pair &pair : close) {
        // A picture is never its own copy, whatever pairs a caller hands in.
        if (pair.first == pair.second || pair.first < 0 || pair.second < 0 || pair.first >= count || pair.second >= count)
            continue;
        const qint64 ri = root(pair.first);
        const qint64 rj = root(pair.second);
        // Already joined: the rule isn't asked again.
        if (ri == rj)
            continue;
        if (same(items[pair.first], items[pair.second], pair.distance))
            parent[size_t(ri)] = rj;
    }

    std::vector<Group> members(static_cast<size_t>(count));
    for (qint64 i = 0; i < count; ++i)
        members[size_t(root(i))].append(i);
    QList<Group> found;
    for (Group &group : members) {
        if (group.size() < 2)
            continue;
        std::stable_sort(group.begin(), group.end(),
                         [&items](qint64 a, qint64 b) { return better(items[a], items[b]); });
        found.append(std::move(group));
    }

    auto spare = [&items](const Group &group) {
        qint64 sum = 0;
        for (qsizetype k = 1; k < group.size(); ++k)
            sum += items[group[k]].bytes;
        return sum;
    };
    std::stable_sort(found.begin(), found.end(), [&spare](const Group &a, const Group &b) {
        const qint64 sa = spare(a), sb = spare(b);
        if (sa != sb)
            return sa > sb;
        return a.size() > b.size();
    });
    return found;
}

bool Duplicates::same(const Item &a, const Item &b, qint64 bits)
{
    if (a.aspect > 0 && b.aspect > 0 && std::abs(a.aspect - b.aspect) / std::max(a.aspect, b.aspect) > kAspectSlack)
        return false;
    if (a.fine && b.fine) {
        const qint64 e = LocalAnalyzer::bits(*a.fine, *b.fine);
        // Flat pictures: the gradients alone decide, and strictly.
        if (lowDetail(a.dhash) || lowDetail(b.dhash))
            return e < kLowDetailFine;
        if (e > kFine)
            return false;
        if (!a.print || !b.print)
            return true;
        if (a.print->empty() || a.print->size() != b.print->size())
            return false;
        return FeaturePrint::distance(*a.print, *b.print) < kPrintDistance;
    }
    // Without gradients only an exact copy counts.
    return bits == 0 && a.bytes == b.bytes && a.bytes > 0 && a.pixels == b.pixels;
}

bool Duplicates::better(const Item &a, const Item &b)
{
    if (a.pixels != b.pixels)
        return a.pixels > b.pixels;
    if (a.bytes != b.bytes)
        return a.bytes > b.bytes;
    if (a.mtime > 0 && b.mtime > 0 && a.mtime != b.mtime)
        return a.mtime < b.mtime;
    const qsizetype la = graphemes(a.name);
    const qsizetype lb = graphemes(b.name);
    if (la != lb)
        return la < lb;
    // By code points of the composed forms; canonically equal names are equal.
    const QList<uint> ca = a.name.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> cb = b.name.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

QString Duplicates::title(const QList<Hit *> &hits)
{
    QStringList parts{QString::number(hits.size()) + QStringLiteral(" copies")};
    const bool web = std::any_of(hits.begin(), hits.end(),
                                 [](const Hit *hit) { return !hit->full.startsWith(QStringLiteral("file://")); });
    if (web) {
        parts << QStringLiteral("the biggest first");
        return parts.join(QStringLiteral(" · "));
    }
    qint64 spare = 0;
    for (const Hit *hit : hits)
        if (!hit->keep && hit->bytes() > 0)
            spare += hit->bytes();
    if (spare >= 1)
        parts << Sizes::mb(spare) + QStringLiteral(" to free");

    QStringList folders;
    for (const Hit *hit : hits)
        folders << (hit->local().isEmpty() ? QString() : parentFolder(hit->local().toLocalFile()));
    // A group whose files aren't known has no folder to name.
    if (!folders.isEmpty() && !folders.first().isEmpty() && folders.count(folders.first()) == folders.size()) {
        const QString folder = folders.first();
        const QString last = folder == u"/" ? folder : folder.mid(folder.lastIndexOf(u'/') + 1);
        parts << QStringLiteral("all in ") + last;
    }
    return parts.join(QStringLiteral(" · "));
}
