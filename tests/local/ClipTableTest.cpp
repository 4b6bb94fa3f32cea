/*
 * Checks how the in-memory table of picture vectors scores its rows and merges them with word
 * hits, with no database or engine. table() builds a ClipTable from rows of known score, wordHit()
 * makes hits that name files in the same folder, and ranked() is compared with lists written by
 * hand. titles() checks the ranks on the way, so each list comparison covers the numbering too.
 */
#include "local/ClipTable.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Every vector points along the first axis and the query is that axis, so each row's score is
// exactly the length given, with no rounding to reason about.
std::vector<float> along(float length)
{
    std::vector<float> vector(ClipTable::kDimensions, 0.0f);
    vector[0] = length;
    return vector;
}

// The score is the length handed to along(), and so what the row scores against along(1.0f).
struct Row {
    QString name;
    float score;
    bool video = false;
};

// Times fall by one second a row from 1000, so the rows are in newest-first order, as the
// library's are.
ClipTable table(const QList<Row> &rows)
{
    ClipTable made;
    double mtime = 1000;
    for (const Row &row : rows) {
        const std::vector<float> vector = along(row.score);
        made.append({QStringLiteral("/pics/") + row.name, 10, 10, 100, mtime--, row.video, 0}, vector.data());
    }
    return made;
}

// The address uses the same folder as table(), so a hit and a row of one name are one file. Rank
// 99 is wrong for these short lists on purpose: titles() fails unless ranked() numbers the hits
// anew.
RawHit wordHit(const QString &name)
{
    RawHit hit;
    hit.full = QUrl::fromLocalFile(QStringLiteral("/pics/") + name).toString(QUrl::FullyEncoded);
    hit.title = name;
    hit.rank = 99;
    return hit;
}

QStringList titles(const QList<RawHit> &hits)
{
    QStringList list;
    for (qsizetype i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(hits.at(i).rank, i) << hits.at(i).title.toStdString();
        list << hits.at(i).title;
    }
    return list;
}

// The rows sit on the edges: b.jpg at the strong limit, c.jpg just under it, d.jpg at 0. f.jpg and
// i.jpg tie, to show that equal scores keep table order. As a float, 0.04 is a hair below the
// double 0.04, so b.jpg is strong only if the comparison is made in float.
const QList<Row> kRows = {
    {QStringLiteral("a.jpg"), 0.5f},   {QStringLiteral("b.jpg"), 0.04f},  {QStringLiteral("c.jpg"), 0.039f},
    {QStringLiteral("d.jpg"), 0.0f},   {QStringLiteral("e.jpg"), -0.2f},  {QStringLiteral("f.jpg"), 0.2f},
    {QStringLiteral("g.jpg"), 0.001f}, {QStringLiteral("h.mp4"), 0.3f, true}, {QStringLiteral("i.jpg"), 0.2f},
};

TEST(ClipTableTest, StrongMatchesThenWordHitsThenWeakMatchesEachFileOnce)
{
    struct Case {
        const char *what;
        QString kind;
        QStringList own;
        QStringList expected;
        qsizetype strong;
    };
    // In the second case a.jpg is already there as a strong match, so the word hits add e, g and
    // z, and only c is left of the weak ones. z.jpg has no row at all. In the last case d.jpg is a
    // picture and still appears: the kind filters rows, not word hits.
    const Case cases[] = {
        {"no word hits: 0.04 is strong, 0.039 and 0.001 weak, 0 and below dropped; equal scores keep table order",
         {}, {}, {"a.jpg", "h.mp4", "f.jpg", "i.jpg", "b.jpg", "c.jpg", "g.jpg"}, 5},
        {"a dropped row comes back as a word hit, a weak one takes its word-hit place, a strong one keeps its own",
         {}, {"e.jpg", "g.jpg", "a.jpg", "z.jpg"},
         {"a.jpg", "h.mp4", "f.jpg", "i.jpg", "b.jpg", "e.jpg", "g.jpg", "z.jpg", "c.jpg"}, 5},
        {"pictures leave the video out", QStringLiteral("pictures"), {},
         {"a.jpg", "f.jpg", "i.jpg", "b.jpg", "c.jpg", "g.jpg"}, 4},
        {"videos keep only the video, word hits still folded in", QStringLiteral("videos"), {"d.jpg"},
         {"h.mp4", "d.jpg"}, 1},
    };
    const ClipTable made = table(kRows);
    for (const Case &c : cases) {
        QList<RawHit> own;
        for (const QString &name : c.own)
            own << wordHit(name);
        const ClipTable::Answer answer = made.ranked(along(1.0f), c.kind, own);
        EXPECT_EQ(titles(answer.hits), c.expected) << c.what;
        EXPECT_EQ(answer.strong, c.strong) << c.what;
    }
}

TEST(ClipTableTest, TheLimitCutsWordHitsAndWeakMatchesButTheStrongAreAllCounted)
{
    const ClipTable made = table(kRows);
    const QList<RawHit> own = {wordHit(QStringLiteral("e.jpg"))};
    // A limit of 3 cuts into the five strong matches, yet `strong` still says 5. A limit of 6
    // leaves room for one word hit and none of the weak matches.
    const ClipTable::Answer three = made.ranked(along(1.0f), {}, own, 3);
    EXPECT_EQ(titles(three.hits), (QStringList{"a.jpg", "h.mp4", "f.jpg"}));
    EXPECT_EQ(three.strong, 5);
    const ClipTable::Answer six = made.ranked(along(1.0f), {}, own, 6);
    EXPECT_EQ(titles(six.hits), (QStringList{"a.jpg", "h.mp4", "f.jpg", "i.jpg", "b.jpg", "e.jpg"}));
}

TEST(ClipTableTest, ResultsAreLocalFilesOfTheirRows)
{
    const ClipTable made = table({{QStringLiteral("clip.mp4"), 0.9f, true}});
    const QList<RawHit> hits = made.ranked(along(1.0f), {}, {}).hits;
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits.at(0).full, QStringLiteral("file:///pics/clip.mp4"));
    EXPECT_EQ(hits.at(0).kind, HitKind::video);
    EXPECT_EQ(hits.at(0).bytes, 100);
    EXPECT_EQ(hits.at(0).when, 1000);
}

// The values are small multiples of powers of two, so products and sums are exact in float and the
// order of adding can't change the result. The second row is the query itself: 256 components of
// 0.5 and 256 of -0.125 give 64 + 4 = 68.
TEST(ClipTableTest, ScoresAreDotProductsOverEveryComponent)
{
    // Values in every lane of every block, so a sum that skipped or repeated a part would show.
    std::vector<float> row(ClipTable::kDimensions);
    std::vector<float> query(ClipTable::kDimensions);
    double expected = 0;
    for (qsizetype j = 0; j < ClipTable::kDimensions; ++j) {
        row[size_t(j)] = float(j % 7) * 0.25f;
        query[size_t(j)] = j % 2 == 0 ? 0.5f : -0.125f;
        expected += double(row[size_t(j)]) * double(query[size_t(j)]);
    }
    ClipTable made;
    made.append({QStringLiteral("/x.jpg")}, row.data());
    made.append({QStringLiteral("/y.jpg")}, query.data());
    const std::vector<float> scores = made.scores(query.data());
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_FLOAT_EQ(scores[0], float(expected));
    EXPECT_FLOAT_EQ(scores[1], 0.5f * 0.5f * 256 + 0.125f * 0.125f * 256);
}

// One component short of the 512 gives an empty answer, without even the word hit that was passed
// in.
TEST(ClipTableTest, AQueryOfAnotherLengthFindsNothing)
{
    const ClipTable made = table(kRows);
    EXPECT_TRUE(made.ranked(std::vector<float>(511, 1.0f), {}, {wordHit(QStringLiteral("a.jpg"))}).hits.isEmpty());
}

} // namespace
