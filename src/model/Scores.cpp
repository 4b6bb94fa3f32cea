/*
 * Boils a hit's ranks, flags and measures down to a few numbers and orders hits by them. score()
 * and turn() both combine a source's rank with its place in the engine table and take the best
 * source; score() then adds penalties. sort() and the member before() gather these numbers into a
 * Keys and leave the comparison to one shared function, so they agree on each order. holding() is
 * a separate step that puts hits back in the places an open pager gave them.
 */
#include "model/Scores.h"

#include "engines/Engines.h"
#include "runtime/Hit.h"
#include "runtime/Numbers.h"
#include "runtime/SizeFilter.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace {

QStringList tableKeys()
{
    QStringList keys;
    // The position in this list becomes the engine's index, so the order of the rows decides
    // between equal ranks.
    for (const EngineInfo &row : Engines::all())
        keys << row.key;
    return keys;
}

qint64 stepped(qint64 rank, qint64 index)
{
    // Rank weighs first, the engine's place second: rank 2 at index 3 gives 2 * 20 + 3 = 43. A
    // source outside the table at rank 0 gives 99, just behind rank 4 at index 18 with 98.
    return Numbers::saturatingAdd(Numbers::saturatingMul(rank, Scores::kRankStep), index);
}

// What the orders compare, worked out once per hit and sort.
struct Keys {
    // Both before() and sort() fill this by position, so a field moved here must move there too;
    // most are whole numbers, and a swap would still compile.
    qint64 score = 0;
    qint64 turn = 0;
    qint64 lowest = 0;
    qint64 area = 0;
    qint64 views = 0;
    qint64 duration = 0;
    double when = 0;
    bool keep = false;
};

// Equal keys give false both ways, as std::stable_sort requires.
bool before(Scores::Order order, const Keys &a, const Keys &b)
{
    switch (order) {
    case Scores::Order::home:
        if (a.when != b.when)
            return a.when > b.when;
        return a.lowest < b.lowest;
    case Scores::Order::copies:
        if (a.keep != b.keep)
            return a.keep;
        if (a.area != b.area)
            return a.area > b.area;
        return a.lowest < b.lowest;
    case Scores::Order::views:
        if (a.views != b.views)
            return a.views > b.views;
        return a.turn < b.turn;
    case Scores::Order::longest:
        if (a.duration != b.duration)
            return a.duration > b.duration;
        return a.turn < b.turn;
    case Scores::Order::engineTurn:
        return a.turn < b.turn;
    case Scores::Order::largest:
        if (a.area != b.area)
            return a.area > b.area;
        return a.score < b.score;
    case Scores::Order::score:
        return a.score < b.score;
    }
    return false;
}

} // namespace

Scores::Scores(bool picture, QString size)
    : Scores(picture, std::move(size), tableKeys())
{
}

Scores::Scores(bool picture, QString size, const QStringList &engineKeys)
    : m_picture(picture)
    , m_size(std::move(size))
{
    for (qsizetype i = 0; i < engineKeys.size(); ++i)
        m_index.insert(engineKeys[i], i); // keys are unique; the first row wins all the same
}

qint64 Scores::engineIndex(const QString &key) const
{
    return m_index.value(key, kOutsideTable);
}

qint64 Scores::turn(const Hit &hit) const
{
    if (hit.ranks.isEmpty())
        return kNoRanks;
    qint64 best = std::numeric_limits<qint64>::max();
    for (auto it = hit.ranks.cbegin(); it != hit.ranks.cend(); ++it)
        best = std::min(best, stepped(it.value(), engineIndex(it.key())));
    return best;
}

qint64 Scores::score(const Hit &hit) const
{
    // A saturated rank may pass the no-ranks value; only an empty ranks gets that one.
    qint64 base = hit.ranks.isEmpty() ? kNoRanks : std::numeric_limits<qint64>::max();
    for (auto it = hit.ranks.cbegin(); it != hit.ranks.cend(); ++it) {
        // In a search not by picture, google's bare rank stays below the offset of the others: its
        // rank 5 scores 5, while rank 0 at index 1 scores 1,000,001.
        const qint64 value = !m_picture && it.key() == QLatin1String("google")
            ? it.value()
            : Numbers::saturatingAdd(stepped(it.value(), engineIndex(it.key())), kRankedOffset);
        base = std::min(base, value);
    }
    // The penalties outweigh ordinary ranks and add up: from 1,000,062, an unknown size gives
    // 21,000,062, off topic 51,000,062, and both 71,000,062.
    if (hit.offTopic)
        base = Numbers::saturatingAdd(base, kOffTopicPenalty);
    if (!m_size.isEmpty() && m_size != QLatin1String("largest") && !SizeFilter::known(hit, m_size))
        base = Numbers::saturatingAdd(base, kUnknownSizePenalty);
    return base;
}

qint64 Scores::lowestRank(const Hit &hit)
{
    // Here a hit without ranks comes first among ties, whereas score() and turn() give it a very
    // large number.
    if (hit.ranks.isEmpty())
        return 0;
    return *std::min_element(hit.ranks.cbegin(), hit.ranks.cend());
}

bool Scores::before(Order order, const Hit &a, const Hit &b) const
{
    const auto keys = [this](const Hit &hit) {
        return Keys{score(hit), turn(hit), lowestRank(hit), hit.area(), hit.views, hit.duration, hit.when, hit.keep};
    };
    return ::before(order, keys(a), keys(b));
}

void Scores::sort(QList<Hit *> &hits, Order order) const
{
    std::vector<Keys> keys;
    keys.reserve(hits.size());
    for (const Hit *hit : hits)
        keys.push_back({score(*hit), turn(*hit), lowestRank(*hit), hit->area(), hit->views, hit->duration, hit->when, hit->keep});
    std::vector<qsizetype> positions(hits.size());
    std::iota(positions.begin(), positions.end(), 0);
    // Positions are sorted instead of the hits, so each still points at its hit's keys, which are
    // worked out once and not at every comparison.
    std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
        return ::before(order, keys[a], keys[b]);
    });
    QList<Hit *> sorted;
    sorted.reserve(hits.size());
    for (qsizetype position : positions)
        sorted << hits[position];
    hits = std::move(sorted);
}

QList<Hit *> Scores::holding(const QList<Hit *> &hits, bool reelsOpen, std::optional<QList<int>> &reelsOrder)
{
    if (!reelsOpen || !reelsOrder)
        return hits;
    QHash<int, qsizetype> place;
    for (qsizetype i = 0; i < reelsOrder->size(); ++i)
        place.insert(reelsOrder->at(i), i); // a repeated id: its last position counts
    QList<Hit *> held;
    QList<Hit *> others;
    for (Hit *hit : hits)
        (place.contains(hit->id()) ? held : others) << hit;
    std::stable_sort(held.begin(), held.end(), [&](const Hit *a, const Hit *b) {
        return place.value(a->id()) < place.value(b->id());
    });
    // Newcomers join the order so that the next call holds them in place too. With order 7, 3 and
    // hits 3, 9, 7, the result is 7, 3, 9 and the order becomes 7, 3, 9. Ids without a hit stay in
    // it and keep their place.
    for (const Hit *hit : others)
        reelsOrder->append(hit->id());
    return held + others;
}
