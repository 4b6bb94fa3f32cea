/*
 * Runs the video searches of six stock sites against made-up pages and checks the rows, the
 * requests sent and how each search ends. A fixture test first registers handlers by host and path
 * on the shared FixtureWeb, then runs the flow that Engines::videoFlow gives for a key, and last
 * compares the outcome as lines of text. The handlers have to be in place before search runs, and
 * the web is reset before each fixture test because they share it. The dispatch test needs no
 * pages: it compares the function pointers behind each key.
 */
#include "engines/StockTesting.h"

#include <gtest/gtest.h>

using namespace pictures;
using stock::dataElement;
using stock::literal;

namespace {
const QString kPexels = QStringLiteral("www.pexels.com");
const QString kPixabay = QStringLiteral("pixabay.com");
// The engine under the key "magnific" asks this host, and its rows name freepik.com as the site.
const QString kFreepik = QStringLiteral("www.freepik.com");
const QString kVecteezy = QStringLiteral("www.vecteezy.com");
const QString kMixkit = QStringLiteral("mixkit.co");
const QString kCoverr = QStringLiteral("coverr.co");

// One line per row, with fields split by " | ": rank and page address, thumbnail, title, site,
// author, duration, views, date, video file, size, kind. A missing text leaves its field blank and
// a missing number shows as 0, so one string comparison also catches a value that landed in the
// wrong field.
QStringList videos(const Outcome &outcome)
{
    return bingyahoo::lines(outcome.rows, videoLine);
}
} // namespace

class StockVideos : public ::testing::Test
{
protected:
    // The reset drops what an earlier test left in the shared web; otherwise its handlers and
    // requests would count in this one.
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    // A reference to the one shared web, not a web of its own per test.
    FixtureWeb &web = FixtureWeb::shared();
};

using Flow = QCoro::Task<> (*)(EngineDriver &, Query);

// The stock sites' searches as the window's searches reach them: a word search of pictures and
// a video search under the same key go to different engines.
TEST(StockDispatch, WordAndVideoSearchesReachTheStockEngines)
{
    // A nullptr means the key must offer no search of that kind, which is checked as strictly as
    // the pointers are: "mixkit" has to come back empty for words and "burst" for videos.
    const struct {
        const char *key;
        Flow words;
        Flow videos;
    } cases[] = {
        {"unsplash", &Engines::unsplash, nullptr},
        {"pexels", &Engines::pexelsPhotos, &Engines::pexelsVideos},
        {"pixabay", &Engines::pixabayPhotos, &Engines::pixabayVideos},
        {"vecteezy", &Engines::vecteezyPhotos, &Engines::vecteezyVideos},
        {"magnific", &Engines::magnificPhotos, &Engines::magnificVideos},
        {"burst", &Engines::burst, nullptr},
        {"getty", &Engines::getty, nullptr},
        {"shutterstock", &Engines::shutterstock, nullptr},
        {"adobestock", &Engines::adobestock, nullptr},
        {"imgur", &Engines::imgur, nullptr},
        {"wallhaven", &Engines::wallhaven, nullptr},
        {"stocksnap", &Engines::stocksnap, nullptr},
        {"mixkit", nullptr, &Engines::mixkitVideos},
        {"coverr", nullptr, &Engines::coverrVideos},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const QString key = QString::fromLatin1(c.key);
        const auto words = Engines::flow(key, false);
        const auto videos = Engines::videoFlow(key);
        // These two are ASSERTs because the lines below dereference the optionals; a missing flow
        // has to stop the test here.
        ASSERT_EQ(words.has_value(), c.words != nullptr);
        ASSERT_EQ(videos.has_value(), c.videos != nullptr);
        // target gives a pointer only when the stored callable is exactly of type Flow, so the
        // flows have to be held as plain function pointers. A lambda around the same engine would
        // not match.
        if (c.words)
            EXPECT_EQ(*words->target<Flow>(), c.words);
        if (c.videos)
            EXPECT_EQ(*videos->target<Flow>(), c.videos);
        // The same lookup with true must find nothing for any key of the table, the video-only
        // ones included.
        EXPECT_FALSE(Engines::flow(key, true));
    }
}

// Pexels: the page's own data, then the feed its "Load more" fetches; the round limit of
// five without more results holds however many rounds come back empty.
TEST_F(StockVideos, PexelsReadsThePageDataThenItsFeed)
{
    // Slug and id together make the row's page address, "waves" and 5 giving /video/waves-5/. The
    // clip is used twice, in the page data and in the feed, so it also tests that a repeat adds no
    // row.
    const QJsonObject clip{{"attributes", QJsonObject{{"id", 5}, {"slug", "waves"}, {"title", "Waves"}, {"duration", 12}, {"width", 3840},
                                                      {"height", 2160}, {"publish_at", "2024-01-02T00:00:00Z"},
                                                      {"user", QJsonObject{{"first_name", "Ann"}, {"last_name", "Lee"}}},
                                                      {"video", QJsonObject{{"src", "https://videos.pexels.com/5.mp4"},
                                                                            {"thumbnail", QJsonObject{{"medium", "https://images.pexels.com/5-m.jpg"}}}}}}}};
    // The path is matched in its encoded form, "sea waves" as sea%20waves. The clip is captured by
    // value because the handler stays in the shared web until the next reset, after this test's
    // locals are gone.
    web.handle(kPexels, QStringLiteral("/search/videos/sea%20waves/"), [clip](const FixtureWeb::Request &) {
        // The second entry has no video and must give no row, nor use up a rank: clip 7 from the
        // feed still gets rank 1.
        const QJsonObject initial{{"data", QJsonArray{clip, QJsonObject{{"attributes", QJsonObject{{"id", 6}, {"title", "a photo"}}}}}}};
        return page(dataElement(QStringLiteral("__NEXT_DATA__"), literal(QJsonObject{{"props", QJsonObject{{"pageProps", QJsonObject{{"initialData", initial}}}}}}))
                    + QStringLiteral("<button onclick=\"const r = new XMLHttpRequest(); r.open('GET', '/api/v3/search/videos?page=2'); r.send();\">"
                                     "load more</button>"));
    });
    web.handle(kPexels, QStringLiteral("/api/v3/search/videos"), [clip](const FixtureWeb::Request &) {
        // The sparse case: the id is a string, and slug, title, thumbnail, sizes and date are
        // absent. The address then holds the id alone, the description serves as title and the
        // username as author.
        const QJsonObject next{{"id", "7"}, {"attributes", QJsonObject{{"description", "Calm"}, {"user", QJsonObject{{"username", "cal"}}},
                                                                       {"video", QJsonObject{{"src", "https://videos.pexels.com/7.mp4"}}}}}};
        // The answer is the same for every request, so after the first one the feed holds nothing
        // but known clips.
        return json(QJsonObject{{"data", QJsonArray{clip, next}}});
    });

    const Outcome outcome = search(*Engines::videoFlow("pexels"), "pexels", words("sea waves"));

    // An empty end means the search finished without an error text; running out of new clips is a
    // normal end.
    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(videos(outcome),
              (QStringList{"0 https://www.pexels.com/video/waves-5/ | https://images.pexels.com/5-m.jpg | Waves | pexels.com | Ann Lee | 12 | 0 | "
                           "2024-01-02T00:00:00Z | https://videos.pexels.com/5.mp4 | 3840x2160 | video",
                           "1 https://www.pexels.com/video/7/ |  | Calm | pexels.com | cal | 0 | 0 |  | https://videos.pexels.com/7.mp4 | 0x0 | video"}));
}

TEST_F(StockVideos, PixabayPutsRelativeFilesOnItsVideoServerAndDatesThemByPath)
{
    const QJsonArray results{
        QJsonObject{{"id", 1}, {"mediaType", "video"}, {"title", "River"}, {"duration", 20}, {"viewCount", 300}, {"width", 1920},
                    {"height", 1080}, {"user", QJsonObject{{"firstName", "Riv"}, {"lastName", "Er"}}},
                    {"sources", QJsonObject{{"mp4", "/2023/08/09/1-small.mp4"}, {"thumbnail", "2023/08/09/1-thumb.jpg"}}}},
        QJsonObject{{"id", 2}, {"mediaType", "photo"}, {"sources", QJsonObject{{"mp4", "x.mp4"}}}},
        QJsonObject{{"id", 3}, {"mediaType", "video"}, {"href", "/videos/lake-3/"}, {"uploadDate", "2020-01-01"},
                    {"sources", QJsonObject{{"mp4", "https://cdn.pixabay.com/other/3.mp4"}}}},
    };
    web.handle(kPixabay, QStringLiteral("/videos/search/river/"), [=](const FixtureWeb::Request &) {
        return page(QStringLiteral("<script>window.__BOOTSTRAP__ = %1;</script>")
                        .arg(literal(QJsonObject{{"page", QJsonObject{{"pages", 1}, {"results", results}}}})));
    });

    const Outcome outcome = search(*Engines::videoFlow("pixabay"), "pixabay", words("river", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(videos(outcome),
              (QStringList{"0 https://pixabay.com/videos/1/ | https://cdn.pixabay.com/video/2023/08/09/1-thumb.jpg | River | pixabay.com | Riv Er | "
                           "20 | 300 | 2023-08-09 | https://cdn.pixabay.com/video/2023/08/09/1-small.mp4 | 1920x1080 | video",
                           "1 https://pixabay.com/videos/lake-3/ |  |  | pixabay.com |  | 0 | 0 | 2020-01-01 | https://cdn.pixabay.com/other/3.mp4 | "
                           "0x0 | video"}));
    // One page named: the second round says it is done without asking the site again.
    EXPECT_EQ(targets(kPixabay, "/videos/search/river/"), QStringList{"/videos/search/river/"});
}

namespace {
// The clip carries no width or height, so its size can come only from quality and ratio. Its page
// and thumbnail addresses are relative and must be put on the site's host; of the two thumbnails
// the row takes the second.
QJsonObject magnificClip(const QString &id, const QString &quality, const QString &ratio)
{
    return {{"id", id}, {"url", "/free-video/" + id}, {"name", "Clip " + id}, {"quality", quality}, {"nativeAspectRatio", ratio},
            {"author", QJsonObject{{"slug", "maker"}}}, {"duration", 9}, {"created", "2024-02-03"},
            {"thumbnails", QJsonArray{QJsonObject{{"url", "/t/" + id + "-1.jpg"}}, QJsonObject{{"url", "/t/" + id + "-2.jpg"}}}},
            {"videoSrcFallback", "https://videocdn.cdnpk.net/" + id + ".mp4"}};
}
} // namespace

TEST_F(StockVideos, MagnificSizesClipsByQualityAndShapeAndEndsQuietlyOnALaterRefusal)
{
    // refusedFrom is the first page answered with 403. With 3, page 1 gives two rows and page 2
    // one, and the refusal after them leaves the end empty. With 1 there are no rows yet, so the
    // refusal becomes the end text.
    const struct {
        const char *name;
        int refusedFrom;
        int rows;
        QStringList pages;
        const char *end;
    } cases[] = {
        {"a refusal on page 3", 3, 3, {"1", "2", "3"}, ""},
        {"a refused first page", 1, 0, {"1"}, "script: Magnific answered 403"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, not per case. Without this reset the second case
        // would also count the pages asked for in the first.
        web.reset();
        // This page holds no clips, so every row has to come from /api/videos.
        web.handle(kFreepik, QStringLiteral("/search"), [](const FixtureWeb::Request &) { return page(QStringLiteral("search")); });
        web.handle(kFreepik, QStringLiteral("/api/videos"), [c](const FixtureWeb::Request &request) {
            // A request without a page parameter counts as page 1, here and in the list of pages
            // collected below.
            const int n = request.query().hasQueryItem("page") ? request.query().queryItemValue("page").toInt() : 1;
            if (n >= c.refusedFrom)
                return json({}, 403);
            QJsonArray items{magnificClip(QStringLiteral("v%1").arg(n), "1080p", "16:9")};
            // Page 1 adds a portrait clip, a second "v1" with another quality and an item without
            // an address. Only the portrait one may become a row; the first "v1" stands, as its
            // size of 1920x1080 shows.
            if (n == 1)
                items << magnificClip("tall", "4K", "9:16") << magnificClip("v1", "720p", "1:1") << QJsonObject{{"id", "nourl"}};
            // Nine pages are promised, so it is the refusal and not the page count that ends the
            // search.
            return json(QJsonObject{{"items", items}, {"metas", QJsonObject{{"pages", 9}}}});
        });

        const Outcome outcome = search(*Engines::videoFlow("magnific"), "magnific", words("ocean & sky"));

        EXPECT_EQ(bingyahoo::endOf(outcome), c.end);
        QStringList pages;
        for (const auto &request : requests(kFreepik, "/api/videos")) {
            // The "&" has to be encoded in the request. Sent bare, it would split the query and
            // leave the term as "ocean ".
            EXPECT_EQ(request.query().queryItemValue("term", QUrl::FullyDecoded), "ocean & sky");
            pages << (request.query().hasQueryItem("page") ? request.query().queryItemValue("page") : QStringLiteral("1"));
        }
        EXPECT_EQ(pages, c.pages);
        // An ASSERT, since rows are read by index below.
        ASSERT_EQ(outcome.rows.size(), c.rows);
        if (c.rows > 0) {
            // The quality gives the short side and the ratio the long one: 1080p at 16:9 is 1080 *
            // 16 / 9 = 1920 wide, and 4K at 9:16 is 2160 wide and 2160 * 16 / 9 = 3840 high.
            EXPECT_EQ(videos(outcome).mid(0, 2),
                      (QStringList{"0 https://www.freepik.com/free-video/v1 | https://www.freepik.com/t/v1-2.jpg | Clip v1 | freepik.com | maker | 9 | 0 | "
                                   "2024-02-03 | https://videocdn.cdnpk.net/v1.mp4 | 1920x1080 | video",
                                   "1 https://www.freepik.com/free-video/tall | https://www.freepik.com/t/tall-2.jpg | Clip tall | freepik.com | maker | 9 | 0 | "
                                   "2024-02-03 | https://videocdn.cdnpk.net/tall.mp4 | 2160x3840 | video"}));
            // Ranks run on across pages, and the dropped items of page 1 took none, so the clip of
            // page 2 gets rank 2.
            EXPECT_EQ(outcome.rows[2].rank, 2);
            EXPECT_EQ(outcome.rows[2].full, "https://videocdn.cdnpk.net/v2.mp4");
        }
    }
}

TEST_F(StockVideos, VecteezyGetsTheWordsAsASlugAndReadsItsItems)
{
    // "Red Fox, 4K!" becomes red-fox-4k: lower case, punctuation dropped, words joined by hyphens.
    web.handle(kVecteezy, QStringLiteral("/free-videos/red-fox-4k"), [](const FixtureWeb::Request &request) {
        // Page 2 is a 404. As rows have already come, it ends the search without an error text.
        if (!request.rawQuery.isEmpty())
            return page(QStringLiteral("gone"), 404);
        // Data embedded in the first item. It supplies the thumbnail, date and author, but its
        // name and contentUrl must lose to the title and data-video-url of the item's own markup.
        const QString data = literal(QJsonObject{{"name", "Fox data"}, {"thumbnailUrl", "https://static.vecteezy.com/fox.jpg"},
                                                 {"uploadDate", "2021-05-06T07:08:09"}, {"contentUrl", "https://static.vecteezy.com/fox-data.mp4"},
                                                 {"creator", QJsonObject{{"name", "Vixen"}}}});
        // The second item has no embedded data: its picture is the 200w entry of srcset rather
        // than src, its title the trimmed alt text, its author the grid attribute, and its file
        // stays blank. The photo is skipped, and the "next" link leads to page 2.
        return page(QStringLiteral(
                        "<li data-item-id=\"1\" data-content-type=\"video\" data-video-url=\"/previews/fox.mp4\"><a href=\"/video/1-fox\" title=\" Red fox \">x</a>%1</li>"
                        "<li data-item-id=\"2\" data-content-type=\"video\" data-grid-item-decorator-user-display-name-param=\"Grid Name\">"
                        "<a href=\"/video/2-den\">y</a><img srcset=\"/den-1.jpg 100w, /den-2.jpg 200w\" src=\"/den.jpg\" alt=\" Den \"></li>"
                        "<li data-item-id=\"3\" data-content-type=\"photo\"><a href=\"/photo/3\">z</a></li>"
                        "<a rel=\"next\" href=\"/free-videos/red-fox-4k?page=2\">next</a>")
                        .arg(dataElement(QString(), data, QStringLiteral("application/ld+json"))));
    });

    const Outcome outcome = search(*Engines::videoFlow("vecteezy"), "vecteezy", words("Red Fox, 4K!"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kVecteezy, "/free-videos/red-fox-4k"), (QStringList{"/free-videos/red-fox-4k", "/free-videos/red-fox-4k?page=2"}));
    EXPECT_EQ(videos(outcome),
              (QStringList{"0 https://www.vecteezy.com/video/1-fox | https://static.vecteezy.com/fox.jpg | Red fox | vecteezy.com | Vixen | 0 | 0 | "
                           "2021-05-06T07:08:09 | https://www.vecteezy.com/previews/fox.mp4 | 0x0 | video",
                           "1 https://www.vecteezy.com/video/2-den | https://www.vecteezy.com/den-2.jpg | Den | vecteezy.com | Grid Name | 0 | 0 |  |  | "
                           "0x0 | video"}));
}

TEST_F(StockVideos, MixkitFollowsItsPaginationAndSkipsTheOtherMarketplacesAdverts)
{
    // %1 is the clip number throughout and %2 takes extra markup, such as a video element. The
    // thumbnail is given in size 360, while the rows must name the 720 one.
    const QString card = QStringLiteral(
        "<div class=\"item-grid-card\" data-algolia-analytics-object-id=\"video-%1\"><a class=\"item-grid-video-player__overlay-link\" "
        "href=\"/free-stock-video/clip-%1/\">%1</a><img src=\"https://assets.mixkit.co/videos/%1/%1-thumb-360-0.jpg\" alt=\"alt %1\">"
        "<div class=\"item-grid-video-player__overlay-video-title\"> Clip %1 </div>%2</div>");
    web.handle(kMixkit, QStringLiteral("/free-stock-video/discover/sea-waves/"), [=](const FixtureWeb::Request &request) {
        // Page 2 brings one new clip and repeats clip 10, which must not appear twice. It has no
        // pagination link, so the search stops after two requests.
        if (request.query().queryItemValue("page") == u"2")
            return page(card.arg(QStringLiteral("30"), QString()) + card.arg(QStringLiteral("10"), QString()));
        // Clip 20 has a video element without a source and still makes a row, with a blank file.
        // Card 99 looks like the others but sits inside the elements-video-items block, which must
        // be left out. The link "?page=2" is relative to the page's own address.
        return page(card.arg(QStringLiteral("10"), QStringLiteral("<video src=\"https://assets.mixkit.co/videos/10/10-720.mp4\"></video>"))
                    + card.arg(QStringLiteral("20"), QStringLiteral("<video></video>"))
                    + QStringLiteral("<div class=\"elements-video-items\">%1</div>").arg(card.arg(QStringLiteral("99"), QString()))
                    + QStringLiteral("<a class=\"pagination__link\" aria-label=\"Go to page 2\" href=\"?page=2\">2</a>"));
    });

    const Outcome outcome = search(*Engines::videoFlow("mixkit"), "mixkit", words("Sea waves", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kMixkit, "/free-stock-video/discover/sea-waves/"),
              (QStringList{"/free-stock-video/discover/sea-waves/", "/free-stock-video/discover/sea-waves/?page=2"}));
    EXPECT_EQ(videos(outcome),
              (QStringList{"0 https://mixkit.co/free-stock-video/clip-10/ | https://assets.mixkit.co/videos/10/10-thumb-720-0.jpg | Clip 10 | mixkit.co |  | "
                           "0 | 0 |  | https://assets.mixkit.co/videos/10/10-720.mp4 | 0x0 | video",
                           "1 https://mixkit.co/free-stock-video/clip-20/ | https://assets.mixkit.co/videos/20/20-thumb-720-0.jpg | Clip 20 | mixkit.co |  | "
                           "0 | 0 |  |  | 0x0 | video",
                           "2 https://mixkit.co/free-stock-video/clip-30/ | https://assets.mixkit.co/videos/30/30-thumb-720-0.jpg | Clip 30 | mixkit.co |  | "
                           "0 | 0 |  |  | 0x0 | video"}));
}

namespace {
// The duration is text with a fraction, and "12.6" must come out rounded as 13. The contributor
// varies by caller: a plain string is used as it is, first and last name are joined, and a lone
// username stands for the name.
QJsonObject coverrHit(const QString &slug, const QJsonValue &contributor = QStringLiteral("Cora"))
{
    return {{"id", "id-" + slug}, {"slug", slug}, {"title", "Title " + slug}, {"poster", "https://cdn.coverr.co/" + slug + ".jpg"},
            {"duration", "12.6"}, {"views", 40}, {"publishedAt", "2023-01-01"}, {"contributor", contributor},
            {"maxWidth", 3840}, {"maxHeight", 2160}, {"urls", QJsonObject{{"mp4Preview", "https://cdn.coverr.co/" + slug + "-p.mp4"}}}};
}
} // namespace

// Coverr: the videos of the page's own data first, then the feed's page 0, which orders a
// little differently, answering only what is new.
TEST_F(StockVideos, CoverrReadsThePageDataThenTheFeedAnsweringOnlyWhatIsNew)
{
    web.handle(kCoverr, QStringLiteral("/s"), [](const FixtureWeb::Request &) {
        // The advert has no slug, poster or file and must give no row.
        const QJsonObject results{{"hits", QJsonArray{coverrHit("a"), coverrHit("b", QJsonObject{{"firstName", "Bo"}, {"lastName", "B"}}),
                                                      QJsonObject{{"id", "ad"}, {"title", "advert"}}}},
                                  {"nbPages", 3}};
        return page(dataElement(QStringLiteral("ng-state"), literal(QJsonObject{{"search_coverr_videos", results}})));
    });
    // Here "b" carries the default contributor, yet its row must keep "Bo B" from the page data:
    // the first copy of a clip wins. Only "c" is new, and it continues with rank 2.
    web.handle(kCoverr, QStringLiteral("/papi/videos"), [](const FixtureWeb::Request &) {
        return json(QJsonObject{{"hits", QJsonArray{coverrHit("b"), coverrHit("c", QJsonObject{{"username", "cee"}})}}, {"nbPages", 3}});
    });

    const Outcome outcome = search(*Engines::videoFlow("coverr"), "coverr", words("city night"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // Just page 0 of the feed is expected, although both answers name three pages. The words go in
    // percent-encoded, with %20 for the space.
    EXPECT_EQ(targets(kCoverr, "/papi/videos"),
              QStringList{"/papi/videos?lang=en&page=0&pageSize=36&camelCase=true&sort=relevance&query=city%20night&filter=&extends="
                          "translatedSlugs,variant,keywords,facets&searchMode=ai&userId=guest"});
    EXPECT_EQ(videos(outcome),
              (QStringList{"0 https://coverr.co/videos/a | https://cdn.coverr.co/a.jpg | Title a | coverr.co | Cora | 13 | 40 | 2023-01-01 | "
                           "https://cdn.coverr.co/a-p.mp4 | 3840x2160 | video",
                           "1 https://coverr.co/videos/b | https://cdn.coverr.co/b.jpg | Title b | coverr.co | Bo B | 13 | 40 | 2023-01-01 | "
                           "https://cdn.coverr.co/b-p.mp4 | 3840x2160 | video",
                           "2 https://coverr.co/videos/c | https://cdn.coverr.co/c.jpg | Title c | coverr.co | cee | 13 | 40 | 2023-01-01 | "
                           "https://cdn.coverr.co/c-p.mp4 | 3840x2160 | video"}));
}

// With no data in the page there are no rows when the feed refuses, so the refusal has to be
// reported, as with Magnific's first page.
TEST_F(StockVideos, CoverrWithoutPageDataNamesARefusedFeed)
{
    web.handle(kCoverr, QStringLiteral("/s"), [](const FixtureWeb::Request &) { return page(QStringLiteral("no data")); });
    web.handle(kCoverr, QStringLiteral("/papi/videos"), [](const FixtureWeb::Request &) { return json({}, 403); });

    const Outcome outcome = search(*Engines::videoFlow("coverr"), "coverr", words("city"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "script: Coverr answered 403");
    EXPECT_TRUE(outcome.rows.isEmpty());
}
