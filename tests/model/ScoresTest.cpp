/*
 * Checks how a hit's ranks become one number and how lists are ordered by it, lower numbers coming
 * first. `score` adds penalties to the best engine rank, `turn` interleaves the engines without
 * them, and `sort` uses these with area, views, length or age, depending on the order asked for.
 * `holding` then keeps an open reel list steady while the results around it change. Ties fall back
 * to the order in which the hits were made, so the order of the `make` calls is part of each
 * expectation.
 */
#include "model/Scores.h"

#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "support/OwnedHits.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace {

// Ranks near this value would overflow when multiplied, so the tests use it to show that results
// stop at the maximum instead of wrapping to a negative number, which would sort first.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// An engine's position here is its index in the expected numbers: google 0, bing 1, yandex 2, e7
// 7. Moving an entry changes the results below.
const QStringList kTable = {QStringLiteral("google"), QStringLiteral("bing"), QStringLiteral("yandex"),
                            QStringLiteral("e3"), QStringLiteral("e4"), QStringLiteral("e5"),
                            QStringLiteral("e6"), QStringLiteral("e7")};

// Makes hits with a numbered address each. The tests count on ids that start at 1 and follow the
// order of the `make` calls. A width or height of 0 stands for an unknown size.
struct Hits : test::OwnedHits {
    Hit &make(QHash<QString, qint64> ranks, qint64 width = 0, qint64 height = 0, const QString &format = {})
    {
        RawHit raw;
        raw.full = QStringLiteral("https://img.example.com/%1.jpg").arg(next());
        raw.width = width;
        raw.height = height;
        raw.format = format;
        return add(raw, std::move(ranks));
    }
};

using test::ids;

} // namespace

// In a word search google scores its bare rank; any other source scores 1,000,000 + rank × 20 +
// index, and the lowest result wins. So google at 5 beats e7 at 0 (5 against 1,000,007), but by
// picture google loses its lead and e7 wins (1,000,100 against 1,000,007). A source outside the
// table has index 99. Off topic adds 50,000,000, and a size that can't be checked against the
// filter adds 20,000,000.
TEST(Score, FollowsRanksEnginesAndPenalties)
{
    const struct {
        const char *name;
        bool picture;
        // The filter decides which unknown counts. Under "large" it is the width, with svg exempt;
        // under "minb:" it is the byte count, so a known width of 500 doesn't help; "largest" adds
        // no penalty.
        QString size;
        QHash<QString, qint64> ranks;
        bool offTopic;
        qint64 width;
        QString format;
        qint64 expected;
    } cases[] = {
        {"google's own rank in a word search", false, {}, {{"google", 3}}, false, 0, {}, 3},
        {"google ranked like the others by picture", true, {}, {{"google", 3}}, false, 0, {}, 1'000'000 + 60 + 0},
        {"another engine's first result", false, {}, {{"bing", 0}}, false, 0, {}, 1'000'000 + 1},
        {"the better of two engines", false, {}, {{"google", 5}, {"e7", 0}}, false, 0, {}, 5},
        {"the better of two engines by picture", true, {}, {{"google", 5}, {"e7", 0}}, false, 0, {}, 1'000'000 + 7},
        {"a source outside the table", false, {}, {{"bookmarks", 2}}, false, 0, {}, 1'000'000 + 40 + 99},
        {"no ranks", false, {}, {}, false, 0, {}, Scores::kNoRanks},
        {"off topic", false, {}, {{"bing", 0}}, true, 0, {}, 51'000'001},
        {"unknown width under large", false, "large", {{"bing", 0}}, false, 0, {}, 21'000'001},
        {"known width under large", false, "large", {{"bing", 0}}, false, 500, {}, 1'000'001},
        {"svg counts as known", false, "large", {{"bing", 0}}, false, 0, "svg", 1'000'001},
        {"largest never penalises", false, "largest", {{"bing", 0}}, false, 0, {}, 1'000'001},
        {"unknown bytes under minb", false, "minb:500000", {{"bing", 0}}, false, 500, {}, 21'000'001},
        {"no ranks and both penalties saturate", false, "large", {}, true, 0, {}, Scores::kNoRanks + 70'000'000},
        {"a huge rank saturates", false, {}, {{"bing", kMax / 2}}, false, 0, {}, kMax},
        {"a huge google rank with penalties saturates", false, "small", {{"google", kMax - 5}}, true, 0, {}, kMax},
    };
    for (const auto &c : cases) {
        Hits hits;
        // The height follows the width, so a size is either known in both directions or in
        // neither.
        Hit &hit = hits.make(c.ranks, c.width, c.width ? 10 : 0, c.format);
        hit.offTopic = c.offTopic;
        EXPECT_EQ(Scores(c.picture, c.size, kTable).score(hit), c.expected) << c.name;
    }
}

// Both hits start from 1,000,021. The unknown size brings one to 21,000,021 and being off topic
// the other to 51,000,021, so a large picture that is off topic still comes last.
TEST(Score, OffTopicWeighsMoreThanAnUnknownSize)
{
    Hits hits;
    Hit &unknown = hits.make({{"bing", 1}});
    Hit &offTopic = hits.make({{"bing", 1}}, 3000, 3000);
    offTopic.offTopic = true;
    const Scores scores(false, QStringLiteral("large"), kTable);
    EXPECT_LT(scores.score(unknown), scores.score(offTopic));
}

// A turn is rank × 20 + index, the lowest over a hit's engines, with no lead for google: google at
// 5 gives 100, e7 at 0 gives 7, so 7 counts. Index 99 puts an outside source's first result
// between bing's ranks 4 (81) and 5 (101).
TEST(Score, EngineTurnInterleavesRanksByTablePosition)
{
    const struct {
        QHash<QString, qint64> ranks;
        qint64 expected;
    } cases[] = {
        {{{"google", 3}}, 60},
        {{{"yandex", 0}}, 2},
        {{{"google", 5}, {"e7", 0}}, 7},
        {{{"recent", 1}}, 20 + 99},
        {{}, Scores::kNoRanks},
        {{{"bing", kMax}}, kMax},
    };
    Hits hits;
    const Scores scores(false, {}, kTable);
    for (const auto &c : cases)
        EXPECT_EQ(scores.turn(hits.make(c.ranks)), c.expected) << c.ranks.keys().join(',').toStdString();
}

TEST(Score, EngineIndexComesFromTheEngineTable)
{
    // Without a third argument the built-in engine table is used. The test asks only that google
    // is in it, not where, so that table can be reordered freely.
    const Scores scores(false, {});
    EXPECT_EQ(scores.engineIndex(QStringLiteral("local")), 99);
    EXPECT_EQ(scores.engineIndex(QStringLiteral("bookmarks")), 99);
    EXPECT_LT(scores.engineIndex(QStringLiteral("google")), 99);
}

TEST(Order, SortsByEachOrderAndKeepsTiesInMergeOrder)
{
    using O = Scores::Order;
    struct Spec {
        // The rows fill these fields by position, so a new field belongs at the end; put
        // elsewhere, it would shift the values after it.
        QHash<QString, qint64> ranks;
        qint64 width = 0, height = 0, views = 0, duration = 0;
        double when = 0;
        bool keep = false;
    };
    const struct {
        const char *name;
        O order;
        QList<Spec> hits;
        // Ids from 1 in the order of `hits`. For the engine turn row the turns are 20, 1, 0, none
        // and 7, which gives 3, 2, 5, 1, 4. In the copies row the kept hit leads with an area of
        // 100, then comes 16,000,000, and the two areas of 2,500 are settled by score.
        QList<int> expected;
    } cases[] = {
        {"score: google first in a word search", O::score, {{{{"bing", 0}}}, {{{"google", 3}}}, {{{"yandex", 0}}}}, {2, 1, 3}},
        {"score: equal scores keep merge order", O::score, {{{{"bing", 2}}}, {{{"bing", 2}}}, {{{"bing", 1}}}}, {3, 1, 2}},
        {"engine turn: first results of every engine lead", O::engineTurn,
         {{{{"google", 1}}}, {{{"bing", 0}}}, {{{"google", 0}}}, {{}}, {{{"e7", 0}}}}, {3, 2, 5, 1, 4}},
        {"largest: area, then score; unknown sizes last", O::largest,
         {{{{"bing", 0}}, 0, 0}, {{{"bing", 5}}, 1000, 1000}, {{{"bing", 1}}, 1000, 1000}, {{{"bing", 9}}, 2000, 10}},
         {3, 2, 4, 1}},
        {"views: most viewed, then engine turn", O::views,
         {{{{"bing", 0}}, 0, 0, 0}, {{}, 0, 0, 0}, {{{"google", 0}}, 0, 0, 0}, {{{"bing", 4}}, 0, 0, 10}}, {4, 3, 1, 2}},
        {"longest: longest, then engine turn", O::longest,
         {{{{"bing", 0}}, 0, 0, 0, 60}, {{{"google", 0}}, 0, 0, 0, 60}, {{{"e3", 0}}, 0, 0, 0, 600}}, {3, 2, 1}},
        {"home: newest, then lowest rank; no ranks count as 0", O::home,
         {{{{"bing", 3}}, 0, 0, 0, 0, 100}, {{}, 0, 0, 0, 0, 100}, {{{"e3", 1}}, 0, 0, 0, 0, 200}, {{{"e4", 0}}, 0, 0, 0, 0, 100}},
         {3, 2, 4, 1}},
        {"copies: the kept one leads whatever its area", O::copies,
         {{{{"bing", 0}}, 4000, 4000}, {{{"bing", 1}}, 10, 10, 0, 0, 0, true}, {{{"bing", 2}}, 50, 50}, {{{"bing", 1}}, 50, 50}},
         {2, 1, 4, 3}},
    };
    for (const auto &c : cases) {
        Hits hits;
        for (const Spec &spec : c.hits) {
            Hit &hit = hits.make(spec.ranks, spec.width, spec.height);
            hit.views = spec.views;
            hit.duration = spec.duration;
            hit.when = spec.when;
            hit.keep = spec.keep;
        }
        QList<Hit *> list = hits.all();
        const Scores scores(false, {}, kTable);
        scores.sort(list, c.order);
        EXPECT_EQ(ids(list), c.expected) << c.name;
        // The single test agrees with the sort and is strict.
        for (qsizetype i = 0; i + 1 < list.size(); ++i)
            EXPECT_FALSE(scores.before(c.order, *list[i + 1], *list[i])) << c.name << " at " << i;
        // A hit that came before itself would break the strict weak ordering that standard sorts
        // require of a comparison.
        EXPECT_FALSE(scores.before(c.order, *list[0], *list[0])) << c.name;
    }
}

TEST(Order, SaturatedAreasAndRanksStillCompare)
{
    Hits hits;
    Hit &huge = hits.make({{"bing", kMax}}, kMax, kMax);
    // Its rank is one better, so this hit would lead if the scores still differed. Both ranks
    // overflow when multiplied by 20 and end at the same maximum.
    Hit &big = hits.make({{"bing", kMax - 1}}, kMax, kMax);
    QList<Hit *> list = hits.all();
    Scores(false, {}, kTable).sort(list, Scores::Order::largest);
    EXPECT_EQ(huge.area(), big.area());
    EXPECT_EQ(ids(list), (QList<int>{1, 2})); // both scores saturate: merge order stays
}

TEST(Order, ReelsKeepTheirPlacesAndNewcomersGoToTheEnd)
{
    Hits hits;
    Hit &a = hits.make({{"bing", 1}});
    Hit &b = hits.make({{"bing", 2}});
    Hit &c = hits.make({{"bing", 3}});
    Hit &d = hits.make({{"bing", 0}});
    const Scores scores(false, {}, kTable);

    // The ids of an open reel list, in the order shown. An empty optional means that none is open.
    std::optional<QList<int>> reels = QList<int>{a.id(), b.id(), c.id()};
    QList<Hit *> ordered = hits.all();
    scores.sort(ordered, Scores::Order::score);
    ASSERT_EQ(ids(ordered), (QList<int>{4, 1, 2, 3}));

    // By score the newcomer 4 would lead, but the ids already in `reels` keep their places and 4
    // goes to the end. `holding` also adds it to `reels`, so its place is fixed from now on.
    EXPECT_EQ(ids(Scores::holding(ordered, true, reels)), (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(*reels, (QList<int>{1, 2, 3, 4}));

    const QList<Hit *> withoutB = {&d, &a, &c};
    EXPECT_EQ(ids(Scores::holding(withoutB, true, reels)), (QList<int>{1, 3, 4}));
    // The missing hit's id stays in the list, so should it come back it returns to second place
    // instead of the end.
    EXPECT_EQ(*reels, (QList<int>{1, 2, 3, 4}));

    std::optional<QList<int>> closed;
    EXPECT_EQ(ids(Scores::holding(ordered, true, closed)), (QList<int>{4, 1, 2, 3}));
    // With false the given order stands, even though `reels` holds a list.
    EXPECT_EQ(ids(Scores::holding(ordered, false, reels)), (QList<int>{4, 1, 2, 3}));
    EXPECT_FALSE(closed.has_value());
}

TEST(Order, ReelsUseTheLastPositionOfARepeatedId)
{
    Hits hits;
    hits.make({{"bing", 0}});
    hits.make({{"bing", 1}});
    // Id 1 stands at positions 0 and 2. The last one counts, so 2 at position 1 comes first;
    // taking the first position would give 1, 2.
    std::optional<QList<int>> reels = QList<int>{1, 2, 1};
    EXPECT_EQ(ids(Scores::holding(hits.all(), true, reels)), (QList<int>{2, 1}));
    // The repeat isn't removed, and ids already present aren't added again.
    EXPECT_EQ(reels->size(), 3);
}
