/*
 * Runs the video engines for Rutube, Rumble, Coub, PeerTube and DuckDuckGo against canned web
 * answers and checks both the rows they report and the requests they send. A test registers
 * handlers on a shared web fixture by host and path, runs the flow picked by engine key through
 * search, then reads the outcome's end, its rows and the requests the fixture recorded. Handlers
 * have to be in place before search runs. The fixture outlives a single run, so it is reset before
 * a test, and loops that run several searches clear it or its record between them.
 */
#include "engines/PictureEnginesTesting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace pictures;

namespace {
const QString kRutube = QStringLiteral("rutube.ru");
const QString kRumble = QStringLiteral("rumble.com");
const QString kCoub = QStringLiteral("coub.com");
// The peertube engine asks this one search host, while the videos it lists have their pages on
// other hosts.
const QString kSepia = QStringLiteral("sepiasearch.org");
const QString kDuck = QStringLiteral("duckduckgo.com");

// Reduces an outcome to its page addresses in row order, so one list comparison covers order,
// skipped entries and dropped repeats.
QStringList pagesOf(const Outcome &outcome)
{
    QStringList pages;
    for (const RawHit &hit : outcome.rows)
        pages << hit.page;
    return pages;
}
} // namespace

class InlineVideos : public ::testing::Test
{
protected:
    // The fixture object is shared between tests; without this, handlers and recorded requests of
    // an earlier test would still be there and upset the request counts.
    void SetUp() override { web.reset(); }

    FixtureWeb &web = FixtureWeb::shared();
};

// One handler plays three lists, told apart by the duration parameter. The unfiltered list gives
// a1 and a3; the short and medium lists each repeat a1 and add one video of their own, so a run
// with more ends with four rows from seven entries.
TEST_F(InlineVideos, RutubeAsksItsLengthListsOnlyWithMoreAndDropsRepeats)
{
    web.handle(kRutube, QStringLiteral("/api/search/video/"), [](const FixtureWeb::Request &request) {
        const QString duration = request.query().queryItemValue(QStringLiteral("duration"));
        QJsonArray results;
        // A missing parameter reads as an empty string, so the request without a length filter
        // lands here.
        if (duration.isEmpty()) {
            results << QJsonObject{{"id", "a1"}, {"video_url", "https://rutube.ru/video/a1/"}, {"thumbnail_url", "https://pic.rutube.ru/a1.jpg"},
                                   {"title", "Кошки"}, {"author", QJsonObject{{"name", "Автор"}}}, {"duration", 95}, {"hits", 1000},
                                   {"publication_ts", "2024-01-02T03:04:05"}};
            // An audio entry gives no row: the expected pages go straight from a1 to a3.
            results << QJsonObject{{"id", "a2"}, {"is_audio", true}, {"title", "audio"}};
            results << QJsonObject{{"id", "a3"}, {"feed_name", "Лента"}, {"created_ts", "2023-01-01T00:00:00"}, {"title", "Без адреса"}};
        } else {
            // The repeated a1 carries another title, yet row 0 must still read "Кошки": the first
            // sighting wins. The second entry takes its id from the filter, so duration=short
            // yields s-short, and an is_hidden of false must not drop it.
            results << QJsonObject{{"id", "a1"}, {"title", "again"}} << QJsonObject{{"id", "s-" + duration}, {"is_hidden", false}};
        }
        return json(QJsonObject{{"results", results}});
    });
    const struct {
        const char *name;
        bool more;
        QStringList durations;
        QStringList pages;
    } cases[] = {
        {"one list", false, {""}, {"https://rutube.ru/video/a1/", "https://rutube.ru/video/a3/"}},
        {"three lists with more", true, {"", "short", "medium"},
         {"https://rutube.ru/video/a1/", "https://rutube.ru/video/a3/", "https://rutube.ru/video/s-short/",
          "https://rutube.ru/video/s-medium/"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the record but leaves the handler in use. Otherwise the second case would count
        // the first case's request too and see four durations instead of three.
        web.clearRequests();

        const Outcome outcome = search(*Engines::videoFlow("rutube"), "rutube", words("кошки", c.more));

        // An empty end means the engine finished without an error.
        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        QStringList durations;
        for (const auto &request : requests(kRutube, "/api/search/video/"))
            durations << request.query().queryItemValue(QStringLiteral("duration"));
        EXPECT_EQ(durations, c.durations);
        EXPECT_EQ(pagesOf(outcome), c.pages);
        // The line's columns are row number, page, picture, title, site, author, seconds, views,
        // publishing time, video file, width x height and kind. What an answer doesn't give shows
        // as empty, 0 or 0x0.
        EXPECT_EQ(videoLine(outcome.rows[0]), "0 https://rutube.ru/video/a1/ | https://pic.rutube.ru/a1.jpg | Кошки | rutube.ru | Автор | 95 | "
                                          "1000 | 2024-01-02T03:04:05 |  | 0x0 | video");
        EXPECT_EQ(outcome.rows[1].by, "Лента");
    }
}

TEST_F(InlineVideos, RumbleReadsItsPagesUntilOneBringsNothingNew)
{
    web.handle(kRumble, QStringLiteral("/search/video"), [](const FixtureWeb::Request &) {
        // The markup checks several conversions at once. Relative addresses become absolute and
        // the page loses its query; the title comes trimmed from the heading, not from the
        // picture's alt; the "verified" text inside the svg stays out of the author. The length
        // 1:02:03 becomes 3600 + 120 + 3 = 3723 seconds, and 1.2K becomes 1200 views.
        const QString item = QStringLiteral(
            "<article class=\"video-item\"><a class=\"video-item--a\" href=\"/v%1-cats.html?e9s=src\">"
            "<img src=\"/thumbs/%1.jpg\" alt=\"alt %1\"></a><h3 class=\"video-item--title\"> Cats %1 </h3>"
            "<address class=\"video-item--by\"><svg><title>verified</title></svg>Cat Channel</address>"
            "<span class=\"video-item--duration\" data-value=\"1:02:03\"></span>"
            "<span class=\"video-item--views\" data-value=\"1.2K\">1.2K views</span><time datetime=\"2024-02-03T10:00:00-05:00\">Feb 3</time>"
            "</article>");
        // The second page repeats the first; the paging ends there.
        return bingyahoo::html(("<html><body>" + item.arg(1) + item.arg(2) + "<div class=\"video-item\">no link</div></body></html>").toUtf8());
    });

    const Outcome outcome = search(*Engines::videoFlow("rumble"), "rumble", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The first request carries no page number and the next one asks for page 2. That no page 3
    // follows shows that a page of known videos stops the reader.
    EXPECT_EQ(targets(kRumble, "/search/video"), (QStringList{"/search/video?q=cats", "/search/video?q=cats&page=2"}));
    EXPECT_EQ(bingyahoo::lines(outcome.rows, videoLine),
              (QStringList{"0 https://rumble.com/v1-cats.html | https://rumble.com/thumbs/1.jpg | Cats 1 | rumble.com | Cat Channel | 3723 | "
                           "1200 | 2024-02-03T10:00:00-05:00 |  | 0x0 | video",
                           "1 https://rumble.com/v2-cats.html | https://rumble.com/thumbs/2.jpg | Cats 2 | rumble.com | Cat Channel | 3723 | "
                           "1200 | 2024-02-03T10:00:00-05:00 |  | 0x0 | video"}));
}

TEST_F(InlineVideos, CoubGivesItsLoopsVideoFilesAndSizes)
{
    web.handle(kCoub, QStringLiteral("/api/v2/search/coubs"), [](const FixtureWeb::Request &request) {
        // A missing page parameter would turn into 0 and get an empty list, so the rows below also
        // prove that the reader numbers its pages from 1 and sends that number the first time.
        const int n = request.query().queryItemValue(QStringLiteral("page")).toInt();
        QJsonArray coubs;
        if (n == 1) {
            // The fullest entry: 9.6 seconds is rounded to 10, the high file is taken over the med
            // one, and the size pair becomes 640x360.
            coubs << QJsonObject{{"permalink", "one"}, {"title", "Loop one"}, {"picture", "https://coub.example/one.jpg"},
                                 {"channel", QJsonObject{{"title", "Looper"}}}, {"duration", 9.6}, {"views_count", 50},
                                 {"published_at", "2020-01-01T00:00:00Z"}, {"size", QJsonArray{640, 360}},
                                 {"file_versions", QJsonObject{{"html5", QJsonObject{{"video", QJsonObject{
                                     {"high", QJsonObject{{"url", "https://coub.example/one-high.mp4"}}},
                                     {"med", QJsonObject{{"url", "https://coub.example/one-med.mp4"}}}}}}}}}};
            // Fallbacks for absent fields: small_picture stands in for picture, the channel's
            // permalink for its title, and the big pair under dimensions for size.
            coubs << QJsonObject{{"permalink", "two"}, {"small_picture", "https://coub.example/two.jpg"},
                                 {"channel", QJsonObject{{"permalink", "twochan"}}}, {"dimensions", QJsonObject{{"big", QJsonArray{1280, 720}}}}};
            // A loop with little more than a permalink still gives a row; its title, author and
            // file stay empty and its numbers zero.
            coubs << QJsonObject{{"permalink", "three"}, {"picture", "https://coub.example/three.jpg"}};
        }
        // The answer promises five pages, so stopping after two can't come from this count.
        return json(QJsonObject{{"coubs", coubs}, {"total_pages", 5}});
    });

    const Outcome outcome = search(*Engines::videoFlow("coub"), "coub", words("loops"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The second page was empty and ended the paging.
    EXPECT_EQ(requests(kCoub, "/api/v2/search/coubs").size(), 2);
    EXPECT_EQ(bingyahoo::lines(outcome.rows, videoLine),
              (QStringList{"0 https://coub.com/view/one | https://coub.example/one.jpg | Loop one | coub.com | Looper | 10 | 50 | "
                           "2020-01-01T00:00:00Z | https://coub.example/one-high.mp4 | 640x360 | video",
                           "1 https://coub.com/view/two | https://coub.example/two.jpg |  | coub.com | twochan | 0 | 0 |  |  | 1280x720 | video",
                           "2 https://coub.com/view/three | https://coub.example/three.jpg |  | coub.com |  | 0 | 0 |  |  | 0x0 | video"}));
}

TEST_F(InlineVideos, PeerTubeVideosAreOfTheirOwnInstances)
{
    web.handle(kSepia, QStringLiteral("/api/v1/search/videos"), [](const FixtureWeb::Request &request) {
        const int start = request.query().queryItemValue(QStringLiteral("start")).toInt();
        QJsonArray data;
        for (int i = 0; i < (start == 0 ? 100 : 1); ++i)
            data << QJsonObject{{"url", QStringLiteral("https://www.tube.example/w/%1").arg(start + i)},
                                {"name", "Clip"},
                                {"thumbnails", QJsonArray{QJsonObject{{"width", 280}, {"fileUrl", "https://tube.example/small.jpg"}},
                                                          QJsonObject{{"width", 850}, {"fileUrl", "https://tube.example/big.jpg"}}}},
                                {"channel", QJsonObject{{"name", "chan"}}},
                                {"account", QJsonObject{{"displayName", "Account Name"}}},
                                {"duration", 30},
                                {"views", 7},
                                {"publishedAt", "2022-02-02T00:00:00.000Z"}};
        // The total equals 100 + 1, so after the second page nothing is left and no request with
        // start=200 may follow.
        return json(QJsonObject{{"data", data}, {"total", 101}});
    });

    const Outcome outcome = search(*Engines::videoFlow("peertube"), "peertube", words("open video"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kSepia, "/api/v1/search/videos"),
              (QStringList{"/api/v1/search/videos?search=open%20video&count=100&start=0",
                           "/api/v1/search/videos?search=open%20video&count=100&start=100"}));
    // Stops the test here on a wrong count, before the next check reads row 0.
    ASSERT_EQ(outcome.rows.size(), 101);
    EXPECT_EQ(videoLine(outcome.rows[0]), "0 https://www.tube.example/w/0 | https://tube.example/big.jpg | Clip | tube.example | Account Name | "
                                      "30 | 7 | 2022-02-02T00:00:00.000Z |  | 0x0 | video");
}

// A 503 to the very first request must end the run with the error and no rows, for all four
// readers.
TEST_F(InlineVideos, RefusedFirstRequestsEndTheEngineWithTheReadersError)
{
    const struct {
        const char *key;
        QString host;
        QString path;
        const char *error;
    } cases[] = {
        {"rutube", kRutube, "/api/search/video/", "script: Rutube answered 503"},
        {"rumble", kRumble, "/search/video", "script: Rumble answered 503"},
        {"coub", kCoub, "/api/v2/search/coubs", "script: Coub answered 503"},
        {"peertube", kSepia, "/api/v1/search/videos", "script: PeerTube answered 503"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        web.reset();
        web.handle(c.host, c.path, [](const FixtureWeb::Request &) { return json({}, 503); });

        const Outcome outcome = search(*Engines::videoFlow(c.key), c.key, words("cats", true));

        EXPECT_EQ(bingyahoo::endOf(outcome), c.error);
        EXPECT_TRUE(outcome.rows.isEmpty());
        // The search asks for more, which would otherwise send Rutube to three lists; a refused
        // first request must stop it there, without another try.
        EXPECT_EQ(requests(c.host, c.path).size(), 1);
    }
}

// After the first request, a refusal ends the reader's paging and it answers what it found;
// a request that fails ends the engine with the reader's error, and nothing is reported.
TEST_F(InlineVideos, ALaterRefusalAnswersWhatWasFoundAndALaterFailureReportsNothing)
{
    using First = std::function<FixtureWeb::Answer()>;
    const First rutube = [] { return json({{"results", QJsonArray{QJsonObject{{"id", "r1"}, {"title", "One"}}}}}); };
    const First rumble = [] {
        return page("<article class=\"video-item\"><a class=\"video-item--a\" href=\"/v1-cats.html\">"
                    "<h3 class=\"video-item--title\">One</h3></a></article>");
    };
    const First coub = [] { return json({{"coubs", QJsonArray{QJsonObject{{"permalink", "one"}}}}, {"total_pages", 5}}); };
    const First peertube = [] {
        // The page is full and the total far larger, so the reader has cause to send the second
        // request this test is about.
        QJsonArray data;
        for (int i = 0; i < 100; ++i)
            data << QJsonObject{{"url", QStringLiteral("https://tube.example/w/%1").arg(i)}};
        return json({{"data", data}, {"total", 1000}});
    };
    const struct {
        const char *key;
        QString host;
        QString path;
        First first;
        // The number of rows the first answer gives by itself, expected when the second request is
        // refused.
        qsizetype found;
        const char *failure;
    } engines[] = {
        {"rutube", kRutube, "/api/search/video/", rutube, 1, "script: Rutube couldn't be reached"},
        {"rumble", kRumble, "/search/video", rumble, 1, "script: Rumble couldn't be reached"},
        {"coub", kCoub, "/api/v2/search/coubs", coub, 1, "script: Coub couldn't be reached"},
        {"peertube", kSepia, "/api/v1/search/videos", peertube, 100, "script: PeerTube couldn't be reached"},
    };
    for (const auto &engine : engines) {
        for (const bool refused : {true, false}) {
            SCOPED_TRACE(std::string(engine.key) + (refused ? " refused" : " failing"));
            web.reset();
            // The handler stays in the shared fixture after this pass of the loop has ended, so it
            // owns what it uses: the counter through a shared pointer, which copies of the handler
            // have in common, and the first answer by value.
            auto asked = std::make_shared<std::atomic<int>>(0);
            const First first = engine.first;
            web.handle(engine.host, engine.path, [asked, first, refused](const FixtureWeb::Request &) {
                // fetch_add returns the count before adding, so it is 0 for the first request and
                // above 0 for later ones.
                if (asked->fetch_add(1) == 0)
                    return first();
                // A refusal is an answer with status 503; a lost request brings no answer at all,
                // which is what the "couldn't be reached" errors report.
                return refused ? json({}, 503) : lost();
            });

            // More is needed here: without it Rutube asks a single list and would never send the
            // second request.
            const Outcome outcome = search(*Engines::videoFlow(engine.key), engine.key, words("cats", true));

            // Neither kind of trouble is tried again, and Rutube doesn't go on to its medium list
            // once the short one has gone wrong.
            EXPECT_EQ(requests(engine.host, engine.path).size(), 2);
            const QString end = bingyahoo::endOf(outcome);
            if (refused) {
                EXPECT_EQ(end, "");
                EXPECT_EQ(outcome.rows.size(), engine.found);
            } else {
                // The rows of the good first answer, 100 of them for PeerTube, are withheld as
                // well.
                EXPECT_EQ(end, engine.failure);
                EXPECT_TRUE(outcome.rows.isEmpty());
            }
        }
    }
}

// The reader needs a vqd token from the search page before it can ask /v.js for videos. The test
// follows that token into the requests and checks which next address is followed.
TEST_F(InlineVideos, DuckDuckGoReadsItsVideoResultsWithTheirOwnKind)
{
    web.handle(kDuck, QStringLiteral("/"), [](const FixtureWeb::Request &request) {
        if (!request.query().hasQueryItem(QStringLiteral("q")))
            return bingyahoo::html(bingyahoo::fixture(QStringLiteral("web/duckduckgo.com/index.html")));
        // The token sits in quotes inside a script's address; the reader has to pass it on as bare
        // 4-777.
        return bingyahoo::html("<script>nrj('/d.js?q=cats&vqd=\"4-777\"');</script>");
    });
    web.handle(kDuck, QStringLiteral("/v.js"), [](const FixtureWeb::Request &request) {
        // The first answer's next address carries s=1, so the presence of s marks the second
        // request.
        const bool later = request.query().hasQueryItem(QStringLiteral("s"));
        QJsonArray results{QJsonObject{{"content", later ? "https://vimeo.com/2" : "https://www.youtube.com/watch?v=abcdefghijk"},
                                       {"title", "Cats"},
                                       {"images", QJsonObject{{"large", "https://tse.example/l.jpg"}}},
                                       {"uploader", "Someone"},
                                       {"duration", "1:05"}}};
        QJsonObject answer{{"results", results}};
        if (!later)
            answer.insert("next", "v.js?o=json&s=1");
        // An answer that names a page elsewhere is not followed there.
        else
            answer.insert("next", "https://elsewhere.example/v.js?s=2");
        return json(answer);
    });

    const Outcome outcome = search(*Engines::videoFlow("duckduckgo"), "duckduckgo", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(requests(kDuck, "/v.js").size(), 2);
    // The next address, v.js?o=json&s=1, holds no token, so the reader must have added it again.
    // Using value(1) yields an empty request if there was no second one, which fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(requests(kDuck, "/v.js").value(1).query().queryItemValue(QStringLiteral("vqd")), "4-777");
    for (const auto &request : web.requests())
        EXPECT_NE(request.host, "elsewhere.example");
    // The answers name no views, date, file or size, hence the zeros and blanks; the site is taken
    // from the video's own address, not from DuckDuckGo.
    EXPECT_EQ(bingyahoo::lines(outcome.rows, videoLine),
              (QStringList{"0 https://www.youtube.com/watch?v=abcdefghijk | https://i.ytimg.com/vi/abcdefghijk/hqdefault.jpg | Cats | "
                           "youtube.com | Someone | 65 | 0 |  |  | 0x0 | video",
                           "1 https://vimeo.com/2 | https://tse.example/l.jpg | Cats | vimeo.com | Someone | 65 | 0 |  |  | 0x0 | video"}));
}
