/*
 * Tests the home runners that read JSON services without a page: Wikimedia Commons, Dailymotion
 * and the Internet Archive. Each test sets up canned answers, runs one source through the search
 * helper and compares the requests sent and the rows reported, every row flattened into one line
 * of text. Faulty entries are mixed in with good ones to show which are dropped and which are
 * filled in. Further tests cover failed requests, a cancellation while a request is under way, and
 * the lookup from an engine's key to its runner.
 */
#include "saved/HomeFeed.h"

#include "engines/PictureEnginesTesting.h"
#include "support/Slowness.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kCommons = QStringLiteral("commons.wikimedia.org");
const QString kCommonsApi = QStringLiteral("/w/api.php");
const QString kDailymotion = QStringLiteral("api.dailymotion.com");
const QString kArchive = QStringLiteral("archive.org");
// Besides being the expected search, this is how the handlers below tell the pictures request from
// the videos request.
const QString kPictures = QStringLiteral("incategory:Featured_pictures_on_Wikimedia_Commons");
const QString kVideos = QStringLiteral("filetype:video");

// Builds one search result. "File:Zebra.png" gives an address ending in Zebra.png and a thumbnail
// ending in 640px-Zebra.png; size, bytes and time are the same for every page, so rows differ only
// by title, index and type.
QJsonObject commonsPage(const QString &title, int index, const QString &mime = QStringLiteral("image/jpeg"))
{
    const QString name = QString(title).remove(QStringLiteral("File:"));
    return {{"title", title},
            {"index", index},
            {"imageinfo", QJsonArray{QJsonObject{{"url", "https://upload.wikimedia.org/c/" + name},
                                                 {"thumburl", "https://upload.wikimedia.org/c/640px-" + name},
                                                 {"mime", mime},
                                                 {"width", 4000},
                                                 {"height", 3000},
                                                 {"size", 2048},
                                                 {"timestamp", "2024-03-05T10:20:30Z"}}}}};
}

// The pages go out in the order given, which need not be the order of their index.
QJsonObject commonsAnswer(const QJsonArray &pages)
{
    return {{"batchcomplete", true}, {"query", QJsonObject{{"pages", pages}}}};
}

// Reads any parameter of the address in decoded form, so that expected values can be written
// plainly; the archive test uses it too.
QString gsr(const FixtureWeb::Request &request, const char *name)
{
    return request.query().queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
}

// Puts the rank and fourteen fields on one line, so a failure shows the whole row. An empty field
// leaves nothing between its bars. The time is printed in fixed form without decimals, as
// 1709634030; Qt's default for a double would shorten it to 1.70963e+09.
QString line(const RawHit &hit)
{
    return QString::number(hit.rank) + u' '
        + QStringList{hit.page, hit.full, hit.thumb, hit.title, hit.site, hit.by, hit.date, QString::number(hit.when, 'f', 0),
                      hit.format, QString::number(hit.width) + u'x' + QString::number(hit.height),
                      QString::number(hit.bytes), QString::number(hit.duration), QString::number(hit.views),
                      bingyahoo::kindName(hit.kind)}
              .join(QStringLiteral(" | "));
}

QStringList lines(const bingyahoo::Outcome &outcome)
{
    return bingyahoo::lines(outcome.rows, line);
}
} // namespace

class HomeSources : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(HomeSources, CommonsAsksFeaturedPicturesThenVideosAndReportsEachInIndexOrder)
{
    web.handle(kCommons, kCommonsApi, [](const FixtureWeb::Request &request) {
        if (gsr(request, "gsrsearch") == kPictures) {
            // The indexes arrive as 3, 1, 2, 1. Sorted, the two with index 1 come first and keep
            // the order of the answer, Sunset before Also first; the entry with index 2 has no
            // imageinfo and is dropped; Zebra with index 3 comes last.
            return json(commonsAnswer({
                commonsPage("File:Zebra.png", 3, "image/png"),
                commonsPage("File:Sunset over the bay.jpg", 1),
                QJsonObject{{"title", "File:No info.jpg"}, {"index", 2}},
                commonsPage("File:Also first.jpeg", 1),
            }));
        }
        return json(commonsAnswer({commonsPage("File:Clip.webm", 1, "video/webm")}));
    });

    // The words given here must not turn up in either request: both searches are fixed.
    const bingyahoo::Outcome outcome = search(&HomeFeed::commons, "home-commons", words("ignored words"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    const QList<FixtureWeb::Request> asked = requests(kCommons, kCommonsApi);
    // Guards the loop below, which indexes both requests.
    ASSERT_EQ(asked.size(), 2);
    const struct {
        QString search;
        QString limit;
    } expected[] = {{kPictures, "60"}, {kVideos, "40"}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gsr(asked[i], "gsrsearch"), expected[i].search);
        EXPECT_EQ(gsr(asked[i], "gsrlimit"), expected[i].limit);
        EXPECT_EQ(gsr(asked[i], "gsrsort"), "create_timestamp_desc");
        EXPECT_EQ(gsr(asked[i], "iiprop"), "url|size|mime|timestamp");
        EXPECT_EQ(gsr(asked[i], "iiurlwidth"), "640");
        EXPECT_EQ(gsr(asked[i], "gsrnamespace"), "6");
    }
    // The fields shared by all four rows: the site, an empty author, the date as the service wrote
    // it and the same moment in seconds since 1970.
    const QString tail = " | commons.wikimedia.org |  | 2024-03-05T10:20:30Z | 1709634030 | ";
    // Ranks run 0, 1, 2 without a gap for the dropped entry and start again at 0 for the video.
    // Titles lose "File:" and the ending, and page links turn spaces into underscores and the
    // colon into %3A. Both .jpg and .jpeg give the format jpeg, while the video has no format and
    // gets its own kind.
    EXPECT_EQ(lines(outcome),
              (QStringList{
                  "0 https://commons.wikimedia.org/wiki/File%3ASunset_over_the_bay.jpg | https://upload.wikimedia.org/c/"
                  "Sunset over the bay.jpg | https://upload.wikimedia.org/c/640px-Sunset over the bay.jpg | Sunset over the bay"
                      + tail + "jpeg | 4000x3000 | 2048 | 0 | 0 | web",
                  "1 https://commons.wikimedia.org/wiki/File%3AAlso_first.jpeg | https://upload.wikimedia.org/c/"
                  "Also first.jpeg | https://upload.wikimedia.org/c/640px-Also first.jpeg | Also first"
                      + tail + "jpeg | 4000x3000 | 2048 | 0 | 0 | web",
                  "2 https://commons.wikimedia.org/wiki/File%3AZebra.png | https://upload.wikimedia.org/c/Zebra.png | "
                  "https://upload.wikimedia.org/c/640px-Zebra.png | Zebra"
                      + tail + "png | 4000x3000 | 2048 | 0 | 0 | web",
                  "0 https://commons.wikimedia.org/wiki/File%3AClip.webm | https://upload.wikimedia.org/c/Clip.webm | "
                  "https://upload.wikimedia.org/c/640px-Clip.webm | Clip"
                      + tail + " | 4000x3000 | 2048 | 0 | 0 | video",
              }));
}

TEST_F(HomeSources, CommonsEndsWithTheErrorOfItsFirstRequestWithoutAskingForVideos)
{
    // Answers 503 to every request, so a second one would be recorded as well; the count of one
    // below shows that it was never sent.
    web.handle(kCommons, kCommonsApi, [](const FixtureWeb::Request &) { return json({}, 503); });

    const bingyahoo::Outcome outcome = search(&HomeFeed::commons, "home-commons", words(""));

    EXPECT_TRUE(outcome.error);
    EXPECT_TRUE(outcome.rows.isEmpty());
    EXPECT_EQ(requests(kCommons, kCommonsApi).size(), 1);
}

TEST_F(HomeSources, CommonsKeepsThePicturesWhenTheVideoRequestFails)
{
    web.handle(kCommons, kCommonsApi, [](const FixtureWeb::Request &request) {
        if (gsr(request, "gsrsearch") == kPictures)
            return json(commonsAnswer({commonsPage("File:Kept.jpg", 1)}));
        // The status is 200, so it is the unreadable body alone that makes this request fail.
        return FixtureWeb::Answer{200, "not json", "text/plain", {}};
    });

    const bingyahoo::Outcome outcome = search(&HomeFeed::commons, "home-commons", words(""));

    // The error and the picture stand side by side: a later failure doesn't take back rows already
    // reported.
    EXPECT_TRUE(outcome.error);
    ASSERT_EQ(outcome.rows.size(), 1);
    EXPECT_EQ(outcome.rows[0].title, "Kept");
    EXPECT_EQ(requests(kCommons, kCommonsApi).size(), 2);
}

TEST_F(HomeSources, DailymotionAsksItsTrendingVideosOnceAndReadsTheirFields)
{
    // Three entries: a complete one, one without address, thumbnail or numbers, and a string where
    // an object belongs. "owner.screenname" is a single flat key with a dot in it, not an object
    // within an object.
    web.handle(kDailymotion, "/videos", [](const FixtureWeb::Request &) {
        return json({{"list",
                      QJsonArray{
                          QJsonObject{{"id", "x1"},
                                      {"title", "Trending one"},
                                      {"url", "https://www.dailymotion.com/video/x1"},
                                      {"thumbnail_720_url", "https://s1.dmcdn.net/x1.jpg"},
                                      {"duration", 125},
                                      {"views_total", 5000},
                                      {"created_time", 1709634030},
                                      {"owner.screenname", "Maker"},
                                      {"width", 1920},
                                      {"height", 1080}},
                          QJsonObject{{"id", "x2"}, {"title", "Without an address"}, {"created_time", 0}},
                          "not an object",
                      }}});
    });

    const bingyahoo::Outcome outcome = search(&HomeFeed::dailymotion, "home-dailymotion", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // Compares the complete target, so the order of the parameters and of the field names counts,
    // and a second request would fail the test too.
    EXPECT_EQ(targets(kDailymotion, "/videos"),
              QStringList{"/videos?fields=id,title,thumbnail_720_url,duration,views_total,created_time,owner.screenname,"
                          "url,width,height&limit=60&sort=trending"});
    EXPECT_EQ(lines(outcome),
              (QStringList{
                  "0 https://www.dailymotion.com/video/x1 |  | https://s1.dmcdn.net/x1.jpg | Trending one | dailymotion.com"
                  " | Maker | 5 Mar 2024 | 1709634030 |  | 1920x1080 | 0 | 125 | 5000 | video",
                  "1 https://www.dailymotion.com/video/x2 |  |  | Without an address | dailymotion.com |  |  | 0 |  | 0x0"
                  " | 0 | 0 | 0 | video",
              }));
}

TEST_F(HomeSources, TheArchiveAsksItsNewestFilmsOnceAndReadsIdentifiersAndCreators)
{
    // The three entries try a list of creators, a missing identifier, and an identifier sent as a
    // number along with a creator sent as plain text.
    web.handle(kArchive, "/advancedsearch.php", [](const FixtureWeb::Request &) {
        return json({{"response",
                      QJsonObject{{"docs",
                                   QJsonArray{
                                       QJsonObject{{"identifier", "night_film"},
                                                   {"title", "Night film"},
                                                   {"publicdate", "2024-03-05T10:20:30Z"},
                                                   {"creator", QJsonArray{"Ann", "Bo"}}},
                                       QJsonObject{{"title", "No identifier"}},
                                       QJsonObject{{"identifier", 1234}, {"title", "Numbered"}, {"creator", "Cy"}},
                                   }}}}});
    });

    const bingyahoo::Outcome outcome = search(&HomeFeed::archive, "home-archive", words(""));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    const QList<FixtureWeb::Request> asked = requests(kArchive, "/advancedsearch.php");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(gsr(asked[0], "q"),
              "mediatype:movies AND collection:(feature_films OR animationandcartoons OR prelinger OR nasa OR classic_tv)");
    EXPECT_EQ(gsr(asked[0], "rows"), "40");
    EXPECT_EQ(gsr(asked[0], "output"), "json");
    // The parameter is repeated once for each field, so all its values are read; queryItemValue
    // would give just the first.
    EXPECT_EQ(asked[0].query().allQueryItemValues("fl[]"), (QStringList{"identifier", "title", "publicdate", "creator"}));
    // Page and thumbnail addresses are both made from the identifier, so the entry without one is
    // dropped and Numbered moves up to rank 1. The number 1234 is used as text, the two creators
    // are joined as "Ann, Bo", and the missing publicdate leaves the date empty and the time 0.
    EXPECT_EQ(lines(outcome),
              (QStringList{
                  "0 https://archive.org/details/night_film |  | https://archive.org/services/img/night_film | Night film"
                  " | archive.org | Ann, Bo | 5 Mar 2024 | 1709634030 |  | 0x0 | 0 | 0 | 0 | video",
                  "1 https://archive.org/details/1234 |  | https://archive.org/services/img/1234 | Numbered | archive.org"
                  " | Cy |  | 0 |  | 0x0 | 0 | 0 | 0 | video",
              }));
}

TEST_F(HomeSources, AnAnswerOfAnotherShapeEndsWithoutHitsOrError)
{
    // Valid JSON with a string where the list should be. It counts as a list without entries,
    // unlike a body that isn't JSON, which is an error in the Commons test above.
    web.handle(kDailymotion, "/videos", [](const FixtureWeb::Request &) { return json({{"list", "none"}}); });

    const bingyahoo::Outcome outcome = search(&HomeFeed::dailymotion, "home-dailymotion", words(""));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(outcome.rows.isEmpty());
}

// Cancelling the search cancels the request under way, which ends the runner at once: the
// site holds its answer far past the wait here (its time-out is 25 s), so only the
// cancellation can end it.
TEST_F(HomeSources, CancellingTheSearchEndsTheRequestUnderWayAndTheRunner)
{
    // Pairs each runner with the address it asks first, which is the one that has to hang.
    const struct {
        const char *key;
        EngineFlow flow;
        QString host;
        QString path;
    } cases[] = {
        {"home-commons", &HomeFeed::commons, kCommons, kCommonsApi},
        {"home-dailymotion", &HomeFeed::dailymotion, kDailymotion, "/videos"},
        {"home-archive", &HomeFeed::archive, kArchive, "/advancedsearch.php"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Drops the handlers and requests of the case before, so the count at the end belongs to
        // this case alone.
        web.reset();
        web.handle(c.host, c.path, [](const FixtureWeb::Request &) {
            FixtureWeb::Answer held;
            held.silent = true;
            return held;
        });
        // Declared before the task, as the driver has to outlive the runner that works with it.
        EngineDriver driver(*Engines::byKey(QString::fromLatin1(c.key)));
        QCoro::Task<> running = c.flow(driver, words(""));
        // Waits until the request has really gone out. Cancelling sooner would only test a runner
        // stopped before its request, not one stopped in the middle of it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !requests(c.host, c.path).isEmpty(); }, 20000)) << "never asked";
        driver.token.cancel();
        // The runner has to end by throwing Cancelled; returning normally or running past the
        // limit fails the test. The limit must stay under the site's own time-out, or that could
        // end the wait instead.
        EXPECT_THROW(test::await(std::move(running), 5000 * test::kSlowness), Cancelled);
        // No request follows the cancelled one: Commons, for example, doesn't go on to its videos.
        EXPECT_EQ(requests(c.host, c.path).size(), 1);
    }
}

TEST(HomeFeedFlow, GivesARunnerForEachHomeEngineAndNoneForAnyOtherKey)
{
    // Goes through the table itself, so a row added there without a runner fails here.
    for (const EngineInfo &row : HomeFeed::engines()) {
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_TRUE(HomeFeed::flow(row.key).has_value());
    }
    // Near misses: names without the home- prefix, the bare word home, the prefix with an unknown
    // ending, and an empty key. Each must give no runner.
    for (const char *key : {"commons", "youtube", "home", "home-other", ""}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(HomeFeed::flow(QString::fromLatin1(key)).has_value());
    }
}
