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

QList<Duplicates::Pair> Duplicates::stripe(const QList<quint64> &hashes, const std::vector<char> &low,
                                           qsizetype first, qsizetype step)
{
    QList<Pair> found;
    const qsizetype count = hashes.size();
    for (qsizetype b = first; b < count; b += step) {
        const quint64 hash = hashes[b];
        const bool lowB = low[size_t(b)];
        for (qsizetype j = b + 1; j < count; ++j) {
            const qint64 d = std::popcount(hash ^ hashes[j]);
            if (d <= kLowDetailDistance || (d <= kPairDistance && !lowB && !low[size_t(j)]))
                found.append({b, j, d});
        }
        if (found.size() > kStripePairs)
            break;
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

    const qsizetype processors = std::max(1, QThread::idealThreadCount());
    // Interleaved stripes, many more than processors, even out the shrinking rows.
    const qsizetype stripes = std::max<qsizetype>(1, std::min(4 * processors, count));
    Box box;
    box.parts.resize(size_t(stripes));
    std::atomic<qsizetype> next{0};
    auto work = [&] {
        for (qsizetype k = next++; k < stripes; k = next++) {
            QList<Pair> part = stripe(hashes, low, k, stripes);
            const std::lock_guard<std::mutex> hold(box.lock);
            box.parts[size_t(k)] = std::move(part);
        }
    };
    {
        // The caller works too, so a caller on a busy pool still gets its answer.
        std::vector<std::jthread> helpers;
        for (qsizetype t = 1; t < std::min(processors, stripes); ++t)
            helpers.emplace_back(work);
        work();
    }

    QList<Pair> all;
    qsizetype total = 0;
    for (const QList<Pair> &part : box.parts)
        total += part.size();
    all.reserve(total);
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
