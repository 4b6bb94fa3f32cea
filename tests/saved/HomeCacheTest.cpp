/*
 * Checks how the home feed's results are written to a JSON file on disk and read back. The fixture
 * makes hits that it owns itself, hands their pointers to HomeFeed::keep and then looks at both
 * ends: the raw file and what HomeFeed::cached returns. All tests share one file path, so they
 * depend on it being removed before and after each of them. The last test damages the file on
 * purpose and follows it to the copy kept aside and the line in the log.
 */
#include "saved/HomeFeed.h"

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

// The cache lives at a fixed place in the test home; each test starts without it.
class HomeCache : public ::testing::Test
{
protected:
    void SetUp() override { QFile::remove(file); }
    // Removed afterwards as well, so that no later test using the same home finds this one's
    // cache.
    void TearDown() override { QFile::remove(file); }

    // This has to be the very path HomeFeed uses, since the tests read, damage and delete the file
    // behind its back.
    const QString file = QDir(Paths::support()).filePath(QStringLiteral("home-web.json"));
    // Owns the hits whose addresses run() gives out, so those pointers hold only as long as the
    // fixture does.
    test::OwnedHits hits;

    QList<Hit *> run(int count)
    {
        QList<Hit *> list;
        for (int n = 1; n <= count; ++n) {
            RawHit raw = test::numbered(n);
            // A different time for each hit, 1001 for the first and 1310 for the 310th, lets a
            // mixed-up record show in the comparison.
            raw.when = 1000.0 + n;
            list << &hits.add(raw, {});
        }
        return list;
    }
};

TEST_F(HomeCache, KeepsTheFirst300InTheGivenOrder)
{
    QList<Hit *> given = run(310);
    // After the reversal given[0] is number 310 and given[299] is number 11, so the order of
    // making can't pass for the order given, and numbers 10 to 1 are the ones to be cut.
    std::reverse(given.begin(), given.end());
    HomeFeed::keep(given);

    const QList<RawHit> cached = HomeFeed::cached();
    ASSERT_EQ(cached.size(), HomeFeed::kCacheLimit);
    // The plain number pins the constant itself: changing kCacheLimit has to be a deliberate
    // change here too.
    ASSERT_EQ(cached.size(), 300);
    for (int i : {0, 1, 150, 299}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cached[i].full, given[i]->full);
        EXPECT_EQ(cached[i].rank, i);
        EXPECT_EQ(cached[i].when, given[i]->when);
    }
    // Counts the records in the file, which shows that the cut happens on writing and not just on
    // reading.
    EXPECT_EQ(test::readJson(file).array().size(), 300);
}

TEST_F(HomeCache, AKeptResultCarriesWhatTheHitKnowsNowAndNoWords)
{
    RawHit raw = test::numbered(1);
    // Set so that its loss can be seen: the record below has no key for it, and the hit read back
    // has it empty.
    raw.goto_ = QStringLiteral("https://engine.example.com/r");
    raw.title = QStringLiteral("Owl");
    raw.by = QStringLiteral("Ann");
    raw.kind = HitKind::video;
    raw.duration = 30;
    raw.views = 5;
    raw.when = 1700000000.5;
    Hit &hit = hits.add(raw, {});
    // These four are set on the hit after it was made from raw, so the right values can come only
    // from the hit's present state.
    hit.setWidth(800);
    hit.setHeight(600);
    hit.setBytes(4096);
    hit.setFormat(QStringLiteral("png"));
    HomeFeed::keep({&hit});

    const QJsonArray array = test::readJson(file).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject record = array[0].toObject();
    // QJsonObject gives its keys sorted, so this list must stay in alphabetical order when a key
    // is added.
    EXPECT_EQ(record.keys(), (QStringList{"by", "bytes", "date", "duration", "format", "full", "height", "kind", "page",
                                          "site", "thumb", "title", "views", "when", "width", "words"}));
    // The key stays in the record with an empty string; it isn't left out.
    EXPECT_EQ(record.value(QStringLiteral("words")), QJsonValue(QString()));
    EXPECT_EQ(HomeFeed::Kept::read(record), HomeFeed::Kept(hit));

    const QList<RawHit> cached = HomeFeed::cached();
    ASSERT_EQ(cached.size(), 1);
    EXPECT_EQ(cached[0].title, QStringLiteral("Owl"));
    EXPECT_EQ(cached[0].site, hit.site);
    EXPECT_EQ(cached[0].goto_, QString());
    EXPECT_EQ(cached[0].kind, HitKind::video);
    EXPECT_EQ(cached[0].width, 800);
    EXPECT_EQ(cached[0].height, 600);
    EXPECT_EQ(cached[0].bytes, 4096);
    EXPECT_EQ(cached[0].format, QStringLiteral("png"));
    EXPECT_EQ(cached[0].duration, 30);
    EXPECT_EQ(cached[0].views, 5);
    EXPECT_EQ(cached[0].when, 1700000000.5);
}

TEST_F(HomeCache, KeepingNothingWritesAnEmptyArray)
{
    // Three records go in first, so the empty list has to overwrite a filled file and can't pass
    // by writing nothing.
    HomeFeed::keep(run(3));
    HomeFeed::keep({});
    EXPECT_EQ(test::readFile(file), QByteArray("[]"));
    EXPECT_TRUE(HomeFeed::cached().isEmpty());
}

TEST_F(HomeCache, AMissingOrBadCacheGivesNothingAndABadOneIsKeptAside)
{
    EXPECT_TRUE(HomeFeed::cached().isEmpty());

    HomeFeed::keep(run(3));
    QJsonArray array = test::readJson(file).array();
    QJsonObject second = array[1].toObject();
    // One missing key in one of three records is enough: the whole cache is refused, the two
    // complete records included.
    second.remove(QStringLiteral("views"));
    array[1] = second;
    const QByteArray lacking = QJsonDocument(array).toJson(QJsonDocument::Compact);
    test::writeFile(file, lacking);

    const QDir folder = QFileInfo(file).dir();
    // Copies left by earlier runs would spoil the count of one below.
    for (const QString &name : folder.entryList({QStringLiteral("home-web.json.bad-*")}, QDir::Files))
        QFile::remove(folder.filePath(name));
    // Taken before the read, so that only text logged from here on is searched.
    const qint64 logAt = test::logSize();

    EXPECT_TRUE(HomeFeed::cached().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
    const QStringList aside = folder.entryList({QStringLiteral("home-web.json.bad-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The copy must hold the damaged bytes unchanged.
    EXPECT_EQ(test::readFile(folder.filePath(aside[0])), lacking);
    EXPECT_TRUE(test::logSince(logAt).contains("home-web.json couldn't be read; it was kept as " + aside[0]));

    // Asked again, there is nothing left to read and nothing more to keep aside.
    EXPECT_TRUE(HomeFeed::cached().isEmpty());
    EXPECT_EQ(folder.entryList({QStringLiteral("home-web.json.bad-*")}, QDir::Files), aside);
}

} // namespace
