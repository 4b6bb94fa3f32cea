/*
 * Checks how a picture finds its look-alikes by comparing lists of floats, called prints, and
 * 64-bit hashes. The first tests fill small tables by hand, so the distances are known, and check
 * the cut-off, the order, the mark for copies and the fields of a hit. One test loads a table from
 * database rows and checks which of them are taken. The fixture runs the whole path, from pictures
 * saved in a folder through indexing to a search by encoded bytes, and ends with how long a loaded
 * table is kept.
 */
#include "local/FeaturePrint.h"
#include "local/LocalAnalyzer.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"
#include "local/PrintTable.h"

#include "local/GeneratedPictures.h"
#include "support/Await.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kDeadlineMs = 60000;
// 32 of 64 bits set.
constexpr quint64 kHash = 0x00FF00FF00FF00FF;

// A table of 4-float prints, row i at the given distance from the origin, the query.
PrintTable tableAt(const QList<float> &distances, const QList<quint64> &hashes = {})
{
    PrintTable table;
    table.dims = 4;
    // Only the first float is set, so the distance from the origin is the given number, as long as
    // that is not negative. The path carries the row number, which leads a test from a hit back to
    // its row. A row with no hash in the list gets 0.
    for (qsizetype i = 0; i < distances.size(); ++i) {
        const float print[4] = {distances.at(i), 0, 0, 0};
        table.append(QStringLiteral("/p/%1.jpg").arg(i), 100 + i, 50, 1000 + i, hashes.value(i, 0), print);
    }
    return table;
}

const std::vector<float> kOrigin{0, 0, 0, 0};

// `near` rows spread evenly over [lo, hi], then `far` rows at `farAt`, farthest first so the
// walk has to sort them.
QList<float> spread(int near, float lo, float hi, int far, float farAt)
{
    // The call spread(80, 0.2f, 0.88f, 20, 0.95f) puts 0.95 in rows 0 to 19, 0.88 in row 20 and
    // 0.2 in row 99. With a single near row the step would divide by zero, so that row gets lo.
    QList<float> distances;
    for (int i = 0; i < far; ++i)
        distances << farAt;
    for (int i = near - 1; i >= 0; --i)
        distances << (near == 1 ? lo : lo + (hi - lo) * float(i) / float(near - 1));
    return distances;
}

TEST(PrintTableTest, TheAnswerHoldsTheRowsWithinTheCutOffAndAtLeastTheNearest60)
{
    // The last three cases pin the limits on the number of hits: 10 rows within the cut-off are
    // filled up to 60 from the far ones, 700 stop at 600, and a table of 40 rows comes back whole.
    struct Case {
        const char *name;
        QList<float> distances;
        qsizetype expected;
    };
    const Case cases[] = {
        // best 0.2: the cut-off is 0.9.
        {"cut-off 0.9", spread(80, 0.2f, 0.88f, 20, 0.95f), 80},
        // best 0.7: the cut-off is 1.26.
        {"cut-off 1.26", spread(70, 0.7f, 1.2f, 30, 1.3f), 70},
        {"few within", spread(10, 0.1f, 0.5f, 990, 2.0f), 60},
        {"many within", spread(700, 0.1f, 0.8f, 300, 2.0f), 600},
        {"small table", spread(0, 0, 0, 40, 5.0f), 40},
    };
    for (const Case &c : cases) {
        const PrintTable table = tableAt(c.distances);
        const QList<RawHit> hits = table.nearest(kOrigin, 0);
        ASSERT_EQ(hits.size(), c.expected) << c.name;
        float last = 0;
        for (qsizetype i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits.at(i).rank, i) << c.name;
            const qsizetype row = hits.at(i).title.chopped(4).toLongLong();
            EXPECT_GE(c.distances.at(row), last) << c.name;
            last = c.distances.at(row);
        }
    }
}

TEST(PrintTableTest, EqualDistancesKeepTheTableOrder)
{
    // Rows 1 and 3 tie at 0.3, rows 0 and 2 at 0.5; within a tie the lower row must come first.
    const QList<RawHit> hits = tableAt({0.5f, 0.3f, 0.5f, 0.3f}).nearest(kOrigin, 0);
    QStringList titles;
    for (const RawHit &hit : hits)
        titles << hit.title;
    EXPECT_EQ(titles, (QStringList{QStringLiteral("1.jpg"), QStringLiteral("3.jpg"), QStringLiteral("0.jpg"), QStringLiteral("2.jpg")}));
}

TEST(PrintTableTest, NearIdenticalPicturesAreCopies)
{
    // Either sign is enough for a copy: 0.2 counts although all 64 bits differ, and 4 differing
    // bits count even at 0.6. At 0.3 with 5 bits neither holds. Two zero hashes are 0 bits apart,
    // yet zero means no hash, so in the last two cases the distance alone decides.
    struct Case {
        const char *name;
        float distance;
        quint64 rowHash;
        quint64 queryHash;
        HitKind kind;
    };
    const Case cases[] = {
        {"close", 0.2f, ~kHash, kHash, HitKind::copy},
        {"3 bits apart", 0.3f, kHash ^ 0b111, kHash, HitKind::copy},
        {"4 bits apart", 0.6f, kHash ^ 0b1111, kHash, HitKind::copy},
        {"5 bits apart", 0.3f, kHash ^ 0b11111, kHash, HitKind::similar},
        {"no query hash", 0.3f, 0, 0, HitKind::similar},
        {"no query hash, close", 0.24f, 0, 0, HitKind::copy},
    };
    for (const Case &c : cases) {
        const QList<RawHit> hits = tableAt({c.distance}, {c.rowHash}).nearest(kOrigin, c.queryHash);
        ASSERT_EQ(hits.size(), 1) << c.name;
        EXPECT_EQ(hits.at(0).kind, c.kind) << c.name;
    }
}

TEST(PrintTableTest, ResultsCarryTheRowsSizesButNoTime)
{
    // Print and hash both match the query exactly, which would make a picture a copy; with the
    // .mov path the hit is a video instead. Since append takes no duration or time, both stay 0.
    PrintTable table;
    table.dims = 4;
    const float print[4] = {0, 0, 0, 0};
    table.append(QStringLiteral("/Users/ann/Movies/clip.mov"), 640, 360, 12345, kHash, print);
    const QList<RawHit> hits = table.nearest(kOrigin, kHash);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits.at(0).kind, HitKind::video);
    EXPECT_EQ(hits.at(0).full, QStringLiteral("file:///Users/ann/Movies/clip.mov"));
    EXPECT_EQ(hits.at(0).site, QStringLiteral("ann/Movies"));
    EXPECT_EQ(hits.at(0).width, 640);
    EXPECT_EQ(hits.at(0).height, 360);
    EXPECT_EQ(hits.at(0).bytes, 12345);
    EXPECT_EQ(hits.at(0).duration, 0);
    EXPECT_EQ(hits.at(0).when, 0);
}

TEST(PrintTableTest, APrintOfAnotherLengthIsNeverCompared)
{
    const PrintTable table = tableAt({0.1f, 0.2f});
    EXPECT_TRUE(table.nearest({0, 0, 0}, 0).isEmpty());
    EXPECT_TRUE(table.nearest({0, 0, 0, 0, 0}, 0).isEmpty());
}

TEST(PrintTableTest, TheLoadKeepsPicturesWhosePrintHasTheLength)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    LocalDB db(dir.filePath(QStringLiteral("index.sqlite")));
    // The first float tells the rows apart after the load, so count must be at least 1. QByteArray
    // copies the bytes, because the vector ends with the call.
    auto floats = [](int count, float first) {
        std::vector<float> values(size_t(count), 0.5f);
        values[0] = first;
        return QByteArray(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(float)));
    };
    // The values are path, video, print and dhash, in the order of the placeholders below. Two
    // rows qualify; the others have 5 or 3 floats, a null or empty print, or are marked as video.
    // The hash -1 checks that a signed column value keeps its 64 bits and comes back as
    // ~quint64(0).
    const QList<LocalDB::Args> rows = {
        {QStringLiteral("/p/a.jpg"), 0, floats(4, 1), qint64(-1)},
        {QStringLiteral("/p/longer.jpg"), 0, floats(5, 2), qint64(1)},
        {QStringLiteral("/p/shorter.jpg"), 0, floats(3, 3), qint64(1)},
        {QStringLiteral("/p/none.jpg"), 0, std::nullopt, qint64(1)},
        {QStringLiteral("/p/empty.jpg"), 0, QByteArray(), qint64(1)},
        {QStringLiteral("/p/clip.mp4"), 1, floats(4, 4), qint64(1)},
        {QStringLiteral("/p/b.jpg"), 0, floats(4, 5), qint64(7)},
    };
    db.run(QStringLiteral("INSERT INTO pics (path, w, h, size, video, print, dhash) VALUES (?, 3, 2, 9, ?, ?, ?)"), rows);

    const PrintTable table = PrintTable::load(db, 4);
    EXPECT_EQ(table.paths, (QStringList{QStringLiteral("/p/a.jpg"), QStringLiteral("/p/b.jpg")}));
    EXPECT_EQ(table.dhash, (QList<quint64>{~quint64(0), 7}));
    EXPECT_EQ(table.w, (QList<qint64>{3, 3}));
    EXPECT_EQ(table.size, (QList<qint64>{9, 9}));
    // The prints lie end to end, so row i starts at i * dims: the second row's 5 is at index 4.
    EXPECT_EQ(table.flat, (std::vector<float>{1, 0.5f, 0.5f, 0.5f, 5, 0.5f, 0.5f, 0.5f}));
}

class LocalSimilarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("Pictures"));
        QDir().mkpath(root);
        library = std::make_unique<LocalLibrary>(dir.filePath(QStringLiteral("index.sqlite")));
        library->setFolders({root});
        library->setReadText(false);
    }

    void index()
    {
        // The spy must exist before update, so that a signal sent during the call is counted.
        // Waiting alone would see only a later signal and could run into the deadline.
        QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
        library->update();
        ASSERT_TRUE(ended.count() > 0 || ended.wait(kDeadlineMs));
    }

    static QStringList titles(const QList<RawHit> &hits)
    {
        QStringList found;
        for (const RawHit &hit : hits)
            found << hit.title + (hit.kind == HitKind::copy ? QStringLiteral("*") : QString());
        return found;
    }

    QTemporaryDir dir;
    QString root;
    // Declared after dir, so it is destroyed first, before the folder with its database is
    // removed.
    std::unique_ptr<LocalLibrary> library;
};

TEST_F(LocalSimilarTest, ThePictureAndItsCopiesComeFirstAsCopies)
{
    ASSERT_TRUE(test::scene(1).save(root + QStringLiteral("/lake.png")));
    ASSERT_TRUE(test::scene(1).save(root + QStringLiteral("/lake small.jpg"), "JPEG", 70));
    ASSERT_TRUE(test::scene(2).save(root + QStringLiteral("/city.png")));
    ASSERT_TRUE(test::scene(3).save(root + QStringLiteral("/forest.png")));
    index();

    // Four pictures are fewer than the 60 nearest that a search returns, so the unrelated scenes
    // come back too. What sets the copies apart is their kind and their place at the front.
    const QList<RawHit> hits = test::await(library->similar(test::encoded(test::scene(1), "png")));
    ASSERT_EQ(hits.size(), 4);
    EXPECT_EQ(titles(hits).mid(0, 2), (QStringList{QStringLiteral("lake.png*"), QStringLiteral("lake small.jpg*")}));
    EXPECT_EQ(titles(hits).mid(2).size(), 2);
    for (qsizetype i = 0; i < hits.size(); ++i)
        EXPECT_EQ(hits.at(i).rank, i);
    EXPECT_EQ(hits.at(0).bytes, QFileInfo(root + QStringLiteral("/lake.png")).size());
    EXPECT_EQ(hits.at(0).width, 640);
    EXPECT_EQ(hits.at(0).when, 0);

    EXPECT_TRUE(test::await(library->similar(QByteArray("not a picture"))).isEmpty());
    EXPECT_TRUE(test::await(library->similar(QByteArray())).isEmpty());
}

TEST_F(LocalSimilarTest, AnIndexWithoutPrintsFindsNothing)
{
    test::await(library->db().on([](LocalDB &d) {
        d.run(QStringLiteral("INSERT INTO pics (path, w, h, size, video) VALUES (?, 10, 10, 10, 0)"), {{QStringLiteral("/p/a.jpg")}});
    }));
    EXPECT_TRUE(test::await(library->similar(test::encoded(test::scene(1), "png"))).isEmpty());
}

TEST_F(LocalSimilarTest, TheTableIsKeptUntilTheRowsChange)
{
    const QByteArray query = test::encoded(test::scene(5), "png");
    const std::vector<float> print = FeaturePrint::of(*LocalAnalyzer::cgImage(query));
    const QByteArray bytes(reinterpret_cast<const char *>(print.data()), qsizetype(print.size() * sizeof(float)));
    // The row gets the print of the query itself, so its distance is 0 and it counts as a copy
    // although its hash is 0. It goes straight into the database, past the library's own indexing.
    auto add = [this, &bytes](const QString &path) {
        test::await(library->db().on([path, bytes](LocalDB &d) {
            d.run(QStringLiteral("INSERT INTO pics (path, w, h, size, video, print, dhash) VALUES (?, 10, 10, 10, 0, ?, 0)"),
                  {{path, bytes}});
        }));
    };
    add(QStringLiteral("/p/first.png"));

    // Two searches at once share one load and agree.
    QCoro::Task<QList<RawHit>> one = library->similar(query);
    // QCoro tasks start when they are called, not when they are awaited, so both searches are
    // under way before the first result is collected.
    QCoro::Task<QList<RawHit>> two = library->similar(query);
    EXPECT_EQ(titles(test::await(std::move(one))), QStringList{QStringLiteral("first.png*")});
    EXPECT_EQ(titles(test::await(std::move(two))), QStringList{QStringLiteral("first.png*")});

    // The kept table is not told of this row, so the next search still finds only the first
    // picture. After clearTables the search has to load the rows again and finds both, in table
    // order since their distances are equal.
    add(QStringLiteral("/p/second.png"));
    EXPECT_EQ(titles(test::await(library->similar(query))), QStringList{QStringLiteral("first.png*")});

    library->clearTables();
    EXPECT_EQ(titles(test::await(library->similar(query))),
              (QStringList{QStringLiteral("first.png*"), QStringLiteral("second.png*")}));
}

} // namespace
