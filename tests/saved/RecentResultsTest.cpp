/*
 * Exercises a stored history of search results, held as a JSON array with the newest first. Adding
 * a search's hits puts up to 24 of them in front, drops older records of the same results, cuts
 * the list to 480 and writes the file. Building another store on the same path reads that file
 * back, which is how the tests check what was saved. A file with one unreadable record gives an
 * empty list and is moved aside under a new name. The tests mostly write a file first, build the
 * store on it, and then compare its items, words or raw hits.
 */
#include "saved/RecentResults.h"

#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "saved/StoreTesting.h"
#include "support/LogTail.h"
#include "support/OwnedHits.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// A stored record of the n-th numbered result, kept for `words`.
HomeFeed::Kept record(int n, const QString &words = QStringLiteral("old"), double when = 1000.0)
{
    // The addresses come from the same numbering as the hits made by run(), so a record and a hit
    // with the same number stand for the same result.
    const RawHit raw = test::numbered(n);
    HomeFeed::Kept kept;
    kept.page = raw.page;
    kept.full = raw.full;
    kept.thumb = raw.thumb;
    kept.when = when;
    kept.words = words;
    return kept;
}

// Builds the file through the records' own json(), so its keys and types are those the store
// reads. The compact form begins directly with "[" and the first record, which later tests rely on
// when they slice the bytes.
QByteArray fileOf(const QList<HomeFeed::Kept> &records)
{
    QJsonArray array;
    for (const HomeFeed::Kept &kept : records)
        array.append(kept.json());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// GoogleTest builds a new fixture for each test, so each starts with its own folder and no
// recent.json in it.
class RecentStore : public ::testing::Test
{
protected:
    test::StoreFolder folder;
    // Holds the hits whose addresses run() hands out, so the pointers are good while the fixture
    // lives.
    test::OwnedHits hits;
    // This initializer uses folder, so folder must stay declared above it.
    QString file = folder.path(QStringLiteral("recent.json"));

    // Hits of the numbered results from..to, in order.
    QList<Hit *> run(int from, int to)
    {
        QList<Hit *> list;
        for (int n = from; n <= to; ++n)
            list << &hits.add(test::numbered(n), {});
        return list;
    }
    // Numbers start at 1001 to keep the seeded records apart from hits numbered from 1: seed(2)
    // stores 1001 and 1002. Overlapping numbers would be taken as results found again and would
    // upset the expected sizes.
    void seed(int count)
    {
        QList<HomeFeed::Kept> records;
        for (int n = 1; n <= count; ++n)
            records << record(1000 + n);
        test::writeFile(file, fileOf(records));
    }
};

// Reduces records to their full addresses, so order and membership can be compared in one step.
QStringList fulls(const QList<HomeFeed::Kept> &records)
{
    QStringList list;
    for (const HomeFeed::Kept &kept : records)
        list << kept.full;
    return list;
}

TEST_F(RecentStore, ASearchAddsItsFirst24ResultsInFrontStampedAlike)
{
    seed(2);
    RecentResults store(file);
    // Record times are seconds with a fraction, so the millisecond clock is divided by 1000. The
    // two readings bracket the stamp that add() sets.
    const double before = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    store.add(run(1, 30), QStringLiteral("red fox"));
    const double after = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;

    const QList<HomeFeed::Kept> &items = store.items();
    // Of the 30 hits 24 are taken, and the 2 seeded records follow, giving 26. The check is fatal
    // because the lines below index up to 25.
    ASSERT_EQ(items.size(), 26);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].full, test::numbered(i + 1).full);
        EXPECT_EQ(items[i].words, QStringLiteral("red fox"));
        EXPECT_EQ(items[i].when, items[0].when);
    }
    // One millisecond of slack on either side allows for rounding in the stamp.
    EXPECT_GE(items[0].when, before - 0.001);
    EXPECT_LE(items[0].when, after + 0.001);
    EXPECT_EQ(items[24].full, test::numbered(1001).full);
    EXPECT_EQ(items[25].full, test::numbered(1002).full);
    EXPECT_EQ(RecentResults(file).items(), items);
}

TEST_F(RecentStore, AResultFoundAgainMovesToTheFrontWithTheNewWords)
{
    QList<HomeFeed::Kept> old{record(1, QStringLiteral("cats")), record(2, QStringLiteral("cats")),
                              record(3, QStringLiteral("cats"))};
    old[1].full = QStringLiteral("https://www.IMG.example.com/2.jpg");
    test::writeFile(file, fileOf(old));
    RecentResults store(file);

    QList<Hit *> found{&hits.add(test::pictureAt(QStringLiteral("http://img.example.com/2.jpg")), {}),
                       &hits.add(test::numbered(9), {})};
    store.add(found, QStringLiteral("dogs"));

    EXPECT_EQ(fulls(store.items()), (QStringList{"http://img.example.com/2.jpg", test::numbered(9).full,
                                                 test::numbered(1).full, test::numbered(3).full}));
    EXPECT_EQ(store.items()[0].words, QStringLiteral("dogs"));
    EXPECT_EQ(store.items()[2].words, QStringLiteral("cats"));
}

TEST_F(RecentStore, KeepsTheNewest480)
{
    // The rows sit around the limit. 457 + 24 is 481, so one old record falls off; 456 + 24 fits
    // exactly. With 470 + 30 just 24 hits are taken, and the 494 are cut to 480.
    const struct {
        int seeded;
        int added;
        qsizetype kept;
    } cases[] = {{457, 24, 480}, {456, 24, 480}, {470, 30, 480}, {479, 1, 480}, {100, 5, 105}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seeded);
        seed(c.seeded);
        RecentResults store(file);
        store.add(run(1, c.added), QStringLiteral("more"));

        const QList<HomeFeed::Kept> &items = store.items();
        ASSERT_EQ(items.size(), c.kept);
        const qsizetype fresh = qMin<qsizetype>(c.added, 24);
        EXPECT_EQ(items[fresh].full, test::numbered(1001).full);
        // The cut takes the oldest from the end. For 457 seeded and 24 added, the last one left is
        // 1000 + 480 - 24 = 1456, so record 1457 is gone.
        EXPECT_EQ(items.back().full, test::numbered(1000 + int(c.kept - fresh)).full);
        EXPECT_EQ(RecentResults(file).items().size(), c.kept);
    }
}

TEST_F(RecentStore, ASearchWithoutResultsWritesNothing)
{
    RecentResults empty(file);
    empty.add({}, QStringLiteral("nothing"));
    EXPECT_FALSE(QFileInfo::exists(file));

    // A space after the bracket leaves the JSON's meaning alone but differs from the compact form.
    // If the empty add wrote the file again, the bytes would no longer match.
    const QByteArray spaced = "[ " + fileOf({record(1)}).sliced(1);
    test::writeFile(file, spaced);
    RecentResults store(file);
    store.add({}, QStringLiteral("nothing"));
    EXPECT_EQ(test::readFile(file), spaced);
    EXPECT_EQ(store.items().size(), 1);
}

TEST_F(RecentStore, ReadsTheFileAsStoredWithoutCuttingOrSorting)
{
    QList<HomeFeed::Kept> records;
    // 500 records exceed the 480 that add() keeps, and their times rise from first to last, the
    // reverse of newest first. Any cut or sort while reading would therefore show.
    for (int n = 1; n <= 500; ++n)
        records << record(n, QStringLiteral("w"), double(n));
    test::writeFile(file, fileOf(records));

    RecentResults store(file);
    EXPECT_EQ(store.items(), records);
    const QList<RawHit> raws = store.raws();
    ASSERT_EQ(raws.size(), 500);
    for (int i : {0, 1, 2, 499}) {
        // The rank is the position in the list, counted from 0.
        EXPECT_EQ(raws[i].rank, i);
        EXPECT_EQ(raws[i].full, records[i].full);
    }
}

// Each row breaks the file in one way, and one bad record costs the good ones too: the store comes
// up empty, the file leaves its place, and its exact bytes turn up under a recent.json.bad- name
// that the log mentions.
TEST_F(RecentStore, AnyBadRecordEmptiesTheWholeListAndTheFileIsKeptAside)
{
    const QByteArray good = fileOf({record(1)});
    // A valid record, but not inside an array, so it is the outermost shape that fails.
    const QByteArray goodObject = QJsonDocument(record(2).json()).toJson(QJsonDocument::Compact);
    // Makes a two-record file whose first record is sound and whose second has one key altered. An
    // undefined value removes the key, so a missing key and a null one can be tested separately.
    auto withChange = [&](const char *key, const QJsonValue &value) {
        QJsonObject object = record(2).json();
        if (value.isUndefined())
            object.remove(QString::fromUtf8(key));
        else
            object.insert(QString::fromUtf8(key), value);
        return QJsonDocument(QJsonArray{record(1).json(), object}).toJson(QJsonDocument::Compact);
    };
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"not json", "nonsense"},
        {"empty", ""},
        {"an object", goodObject},
        {"a null record", "[" + good.sliced(1, good.size() - 2) + ",null]"},
        {"no views", withChange("views", QJsonValue::Undefined)},
        {"no words", withChange("words", QJsonValue::Undefined)},
        {"a null title", withChange("title", QJsonValue::Null)},
        {"a width as text", withChange("width", QStringLiteral("12"))},
        {"a fractional kind", withChange("kind", 2.5)},
        {"a when as text", withChange("when", QStringLiteral("1000"))},
        {"a page as number", withChange("page", 3)},
    };
    const QDir folder = QFileInfo(file).dir();
    // Lists the folder anew at each call, since the set of files changes with every store built on
    // a bad file.
    const auto asideFiles = [&folder] {
        return folder.entryList({QStringLiteral("recent.json.bad-*")}, QDir::Files);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left, so exactly one file is expected below.
        for (const QString &name : asideFiles())
            QFile::remove(folder.filePath(name));
        test::writeFile(file, c.content);
        // Taken before the store is built, so the message found later belongs to this row and not
        // to an earlier one.
        const qint64 logAt = test::logSize();
        RecentResults store(file);
        EXPECT_TRUE(store.items().isEmpty());
        EXPECT_TRUE(store.raws().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(file));
        const QStringList aside = asideFiles();
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(test::readFile(folder.filePath(aside[0])), c.content);
        EXPECT_TRUE(test::logSince(logAt).contains("recent.json couldn't be read; it was kept as " + aside[0]));
    }

    // The next write starts a new file and leaves the one kept aside as it was.
    const QByteArray lacking = withChange("views", QJsonValue::Undefined);
    test::writeFile(file, lacking);
    RecentResults store(file);
    store.add(run(1, 1), QStringLiteral("fresh"));
    EXPECT_EQ(fulls(RecentResults(file).items()), QStringList{test::numbered(1).full});
    QStringList kept;
    // The last row's file may still be here as well, so the content is looked for among the files
    // instead of expecting a single one.
    for (const QString &name : asideFiles())
        kept << QString::fromUtf8(test::readFile(folder.filePath(name)));
    EXPECT_TRUE(kept.contains(QString::fromUtf8(lacking)));
}

TEST_F(RecentStore, ExtraKeysAndIntegralNumbersRead)
{
    QJsonObject object = record(1).json();
    // An unknown key doesn't make the record bad, unlike the missing or mistyped ones above. A
    // whole number also passes for either kind of field: 640.0 reads as the width 640, and 5 as
    // the time 5.0.
    object.insert(QStringLiteral("extra"), QStringLiteral("ignored"));
    object.insert(QStringLiteral("width"), 640.0);
    object.insert(QStringLiteral("when"), 5);
    test::writeFile(file, QJsonDocument(QJsonArray{object}).toJson());

    RecentResults store(file);
    ASSERT_EQ(store.items().size(), 1);
    EXPECT_EQ(store.items()[0].width, 640);
    EXPECT_EQ(store.items()[0].when, 5.0);
}

TEST_F(RecentStore, WordsAreDistinctRegardlessOfCaseNewestFirst)
{
    // Goes through the cases in order: "Cats" enters, empty words are skipped, "cats" repeats the
    // first, "dogs" enters, " dogs" counts as different because spaces aren't trimmed, and "DOGS"
    // repeats. The newest spelling is the one shown.
    test::writeFile(file, fileOf({record(1, QStringLiteral("Cats")), record(2, QString()),
                                  record(3, QStringLiteral("cats")), record(4, QStringLiteral("dogs")),
                                  record(5, QStringLiteral(" dogs")), record(6, QStringLiteral("DOGS"))}));
    RecentResults store(file);
    EXPECT_EQ(store.words(), (QStringList{"Cats", "dogs", " dogs"}));
}

TEST_F(RecentStore, RawsCarryTheRecordsFieldsAndAnUnknownKindReadsAsWeb)
{
    // Each field gets its own value, so two fields swapped on the way from the file to the raw hit
    // would be noticed.
    HomeFeed::Kept video = record(1);
    video.title = QStringLiteral("Owls");
    video.site = QStringLiteral("videos.example.com");
    video.format = QStringLiteral("webm");
    video.by = QStringLiteral("Ann");
    video.date = QStringLiteral("today");
    video.kind = 3;
    video.width = 1280;
    video.height = 720;
    video.bytes = 99;
    video.duration = 61;
    video.views = 12;
    // A quarter second is exact in binary, so the time can be compared for equality after going
    // through JSON.
    video.when = 1700000000.25;
    HomeFeed::Kept odd = record(2);
    // 7 and -1 lie outside the known kinds, above and below. Such a record is still accepted and
    // reads as web, while a fractional kind spoils the whole file.
    odd.kind = 7;
    HomeFeed::Kept negative = record(3);
    negative.kind = -1;
    HomeFeed::Kept copy = record(4);
    copy.kind = 0;
    test::writeFile(file, fileOf({video, odd, negative, copy}));

    const QList<RawHit> raws = RecentResults(file).raws();
    ASSERT_EQ(raws.size(), 4);
    const RawHit &first = raws[0];
    EXPECT_EQ(first.page, video.page);
    EXPECT_EQ(first.full, video.full);
    EXPECT_EQ(first.thumb, video.thumb);
    // The record has no counterpart set for this field, nor for the flags and the group checked
    // below, so they come out at their empty values.
    EXPECT_EQ(first.goto_, QString());
    EXPECT_EQ(first.title, video.title);
    EXPECT_EQ(first.site, video.site);
    EXPECT_EQ(first.format, video.format);
    EXPECT_EQ(first.by, video.by);
    EXPECT_EQ(first.date, video.date);
    EXPECT_EQ(first.kind, HitKind::video);
    EXPECT_EQ(first.width, 1280);
    EXPECT_EQ(first.height, 720);
    EXPECT_EQ(first.bytes, 99);
    EXPECT_EQ(first.duration, 61);
    EXPECT_EQ(first.views, 12);
    EXPECT_EQ(first.when, 1700000000.25);
    EXPECT_FALSE(first.offTopic || first.nsfw || first.keep);
    EXPECT_EQ(first.group, 0);
    EXPECT_EQ(raws[1].kind, HitKind::web);
    EXPECT_EQ(raws[2].kind, HitKind::web);
    EXPECT_EQ(raws[3].kind, HitKind::copy);
    EXPECT_EQ((QList<qint64>{raws[0].rank, raws[1].rank, raws[2].rank, raws[3].rank}), (QList<qint64>{0, 1, 2, 3}));
}

TEST(RecentResultsShared, KeepsRecentJsonInTheSupportFolder)
{
    EXPECT_EQ(RecentResults::shared().file(), QDir(Paths::support()).filePath(QStringLiteral("recent.json")));
    // Compares addresses: both calls must give the same object, so its users share one list in
    // memory.
    EXPECT_EQ(&RecentResults::shared(), &RecentResults::shared());
}

} // namespace
