/*
 * Runs the video searches of five sites against canned answers and compares the rows they report,
 * so no real site is asked. A test usually registers handlers for a host and path on the shared
 * fixture web, runs the engine's flow through search(), and then checks three things: how the run
 * ended, what was asked, and the rows flattened to text by videoLine. An empty end means the
 * engine finished without error. The handlers and the request log live in one shared object, so it
 * has to be reset before every test, and again between the cases of a table.
 */
#include "engines/PageSearchTesting.h"
#include "engines/PictureEnginesTesting.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
// Bilibili and Kick each need two hosts: the search page is opened on one and its script asks the
// other for the data. That makes the data request cross-origin, which is why those answers go
// through shared().
const QString kBilibiliApi = QStringLiteral("api.bilibili.com");
const QString kBilibiliSearch = QStringLiteral("search.bilibili.com");
const QString kTwitch = QStringLiteral("www.twitch.tv");
const QString kKick = QStringLiteral("kick.com");
const QString kKickApi = QStringLiteral("search.kick.com");
const QString kArchive = QStringLiteral("archive.org");
const QString kVk = QStringLiteral("vkvideo.ru");

// An answer another origin's page may read, with the user's cookies.
FixtureWeb::Answer shared(FixtureWeb::Answer answer, const QByteArray &origin)
{
    // The origin is spelled out because browsers refuse a "*" here once a request carries cookies.
    // It must match the page that asks, scheme included, or the script never sees the answer.
    answer.headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), origin));
    answer.headers.append(qMakePair(QByteArray("Access-Control-Allow-Credentials"), QByteArray("true")));
    return answer;
}

// The smallest entry that still becomes a row. The number goes into both the id and the title, so
// different numbers give different videos.
QJsonObject bilibiliEntry(int n)
{
    return QJsonObject{{"type", "video"}, {"bvid", QStringLiteral("BV%1").arg(n)}, {"title", QStringLiteral("Video %1").arg(n)},
                       {"pic", "//i0.hdslb.com/p.jpg"}};
}

// Bilibili's search service: `pages` pages of 50 videos (the last one shorter), or a refusal.
void serveBilibili(FixtureWeb &web, int pages, int status = 200, int code = 0)
{
    // The search page itself holds no results; it only gives the script an origin to run from. The
    // rows come from the service below.
    web.handle(kBilibiliSearch, QStringLiteral("/video"), [](const FixtureWeb::Request &) { return page(QStringLiteral("search")); });
    // Captures by value, since the handler runs long after this function has returned and its
    // parameters are gone.
    web.handle(kBilibiliApi, QStringLiteral("/x/web-interface/search/type"), [=](const FixtureWeb::Request &request) {
        const int n = request.query().queryItemValue(QStringLiteral("page")).toInt();
        QJsonArray result;
        if (n == 1) {
            // Markup and entities in the title, a "//" picture, a clock, a time stamp; an
            // entry of another type; an entry without any page.
            result << QJsonObject{{"type", "video"},           {"bvid", "BV1xx"},
                                  {"arcurl", "http://www.bilibili.com/video/av1"},
                                  {"title", "<em class=\"keyword\">Cat</em> &amp; dog &lt;3 "},
                                  {"pic", "//i0.hdslb.com/bfs/archive/one.jpg"},
                                  {"author", "Uploader"},
                                  {"duration", "1:02"},
                                  {"play", 345},
                                  {"pubdate", 1700000000}};
            result << QJsonObject{{"type", "bili_user"}, {"bvid", "BVuser"}};
            result << QJsonObject{{"arcurl", "http://www.bilibili.com/video/av2"}, {"pic", "http://i1.hdslb.com/two.jpg"},
                                  {"title", "Two"}, {"duration", 75}};
            result << QJsonObject{{"title", "nowhere"}};
        }
        // Filler starts after the special entries, so page 1 still totals 50 when more pages
        // follow: 4 special and 46 filler. With `pages` 3 the pages hold 50, 50 and 3 entries.
        // With `pages` 1 the 4 special entries already exceed 3, so nothing is added. Numbering
        // from n * 100 keeps ids apart between pages: page 2 starts at BV200.
        for (int i = result.size(); i < (n < pages ? 50 : 3); ++i)
            result << bilibiliEntry(n * 100 + i);
        // The message is sent even with code 0, so a reader that took its presence for a refusal
        // would fail the successful cases.
        QJsonObject answer{{"code", code}, {"message", "request was banned"},
                           {"data", QJsonObject{{"result", result}, {"numPages", pages}}}};
        return shared(json(answer, status), "https://search.bilibili.com");
    });
}
} // namespace

// Gives each test the shared fixture web in a fresh state, so handlers and logged requests of one
// test can't reach the next.
class SingleRunVideos : public ::testing::Test
{
protected:
    void SetUp() override { web.reset(); }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(SingleRunVideos, BilibiliReadsItsSearchServiceAsPlainRows)
{
    // One page only, so the answer is just the four special entries: two usable ones, one of
    // another type and one with no address.
    serveBilibili(web, 1);

    const Outcome outcome = search(*Engines::videoFlow("bilibili"), "bilibili", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kBilibiliSearch, "/video"), QStringList{"/video?keyword=cats"});
    // Asserts rather than expects, because the lines below index both rows and would read past the
    // end if one were lost.
    ASSERT_EQ(outcome.rows.size(), 2);
    // The fields are rank, page, picture, title, site, uploader, seconds, views, date, video file,
    // size and kind. The page is built from the bvid although arcurl names another address, the
    // "//" picture gains https, and 1:02 becomes 62 seconds. The time stamp 1700000000 counts
    // seconds since 1970 and comes out as an ISO date.
    EXPECT_EQ(videoLine(outcome.rows[0]), "0 https://www.bilibili.com/video/BV1xx | https://i0.hdslb.com/bfs/archive/one.jpg | "
                                      "Cat & dog <3 | bilibili.com | Uploader | 62 | 345 | 2023-11-14T22:13:20.000Z |  | 0x0 | video");
    // Without a bvid the page falls back to arcurl, raised from http to https like the picture.
    // This entry has no type at all and is still kept, while one with a different type is dropped.
    // A duration given as a number is taken as seconds, and missing plays count as 0.
    EXPECT_EQ(videoLine(outcome.rows[1]), "1 https://www.bilibili.com/video/av2 | https://i1.hdslb.com/two.jpg | Two | bilibili.com |  | "
                                      "75 | 0 |  |  | 0x0 | video");
}

TEST_F(SingleRunVideos, BilibiliPagesUpToItsLimitAndNamesARefusedFirstPage)
{
    // `asked` is the number of service requests expected. The reader stops at the page count the
    // service reports or at its own limit, whichever comes first: 3 of 3 pages, 4 of 9, or 8 of 9
    // when more is wanted. The two refusals differ in where they show, one in the HTTP status and
    // one in the code inside a normal 200 answer.
    const struct {
        const char *name;
        bool more;
        int pages;
        int status;
        int code;
        int asked;
        const char *error;
    } cases[] = {
        {"three pages of results", false, 3, 200, 0, 3, ""},
        {"four pages at most", false, 9, 200, 0, 4, ""},
        {"eight pages with more", true, 9, 200, 0, 8, ""},
        {"a refused first page", false, 3, 412, 0, 1, "script: Bilibili answered 412"},
        {"a first page that says no", false, 3, 200, -412, 1, "script: Bilibili said -412 request was banned"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's requests, which would otherwise be added to this case's
        // count, and its handlers.
        web.reset();
        serveBilibili(web, c.pages, c.status, c.code);

        const Outcome outcome = search(*Engines::videoFlow("bilibili"), "bilibili", words("cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), c.error);
        EXPECT_EQ(requests(kBilibiliApi, "/x/web-interface/search/type").size(), c.asked);
        // True when the expected error is not the empty string. A refused first page must leave no
        // rows behind.
        if (*c.error) {
            EXPECT_TRUE(outcome.rows.isEmpty());
        }
    }
}

// Whatever goes wrong with a page after the first, the reader stops there and answers the
// rows of the pages before it: the engine ends without error.
TEST_F(SingleRunVideos, BilibiliAnswersWhatItHasWhenALaterPageFails)
{
    // A full first page that announces 4 pages, so the reader has a reason to ask for a second
    // one. Its ids run from BV0 to BV49.
    const FixtureWeb::Answer full = [] {
        QJsonArray result;
        for (int i = 0; i < 50; ++i)
            result << bilibiliEntry(i);
        return shared(json({{"code", 0}, {"data", QJsonObject{{"result", result}, {"numPages", 4}}}}), "https://search.bilibili.com");
    }();
    const struct {
        const char *name;
        FixtureWeb::Answer later;
    } cases[] = {
        {"an error status", shared(json({}, 412), "https://search.bilibili.com")},
        {"a code other than 0", shared(json({{"code", -412}, {"message", "request was banned"}}), "https://search.bilibili.com")},
        {"an answer that isn't JSON", shared({200, "<html>busy", "text/html", {}}, "https://search.bilibili.com")},
        // Without the headers that let the search page read it, the browser keeps the answer.
        {"an answer the page may not read", json({{"code", 0}})},
        {"a request that fails", lost()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        web.handle(kBilibiliSearch, QStringLiteral("/video"), [](const FixtureWeb::Request &) { return page(QStringLiteral("search")); });
        // The handler needs its own copy, as a lambda can't capture a member of `c` by its plain
        // name.
        const FixtureWeb::Answer later = c.later;
        // Page 1 succeeds and every other page gets the failing answer.
        web.handle(kBilibiliApi, QStringLiteral("/x/web-interface/search/type"), [full, later](const FixtureWeb::Request &request) {
            return request.query().queryItemValue(QStringLiteral("page")) == u"1" ? full : later;
        });

        const Outcome outcome = search(*Engines::videoFlow("bilibili"), "bilibili", words("cats"));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        // Page 1 and the failed page 2. A third request would mean that the reader retried or went
        // on past the failure.
        EXPECT_EQ(requests(kBilibiliApi, "/x/web-interface/search/type").size(), 2);
        ASSERT_EQ(outcome.rows.size(), 50);
        EXPECT_EQ(outcome.rows[0].page, "https://www.bilibili.com/video/BV0");
    }
}

TEST_F(SingleRunVideos, TwitchAsksItsThumbnailsAtFullSize)
{
    web.handle(kTwitch, QStringLiteral("/search"), [](const FixtureWeb::Request &) {
        // Several values appear twice in different forms, so the expected rows show which one is
        // read: the strong link's text over the picture's alt, the titles "streamer1" and "2 days
        // ago" over the shorter visible text, and the address without its ?t=1.
        const QString card = QStringLiteral(
            "<div data-a-target=\"search-result-video\"><a href=\"/videos/%1?t=1\"><img src=\"https://static-cdn.jtvnw.net/%2\" "
            "alt=\"alt %1\"></a><strong><a href=\"/videos/%1\">Broadcast %1</a></strong><p title=\"streamer%1\">streamer</p>"
            "<div class=\"ScMediaCardStatWrapper\">1:02:03</div><span title=\"12.5K views\">12.5K</span>"
            "<span title=\"2 days ago\">2 days</span></div>");
        // The first thumbnail carries a size in its name and is asked for at 1280x720 instead. The
        // second has none, so its address must stay unchanged.
        return page(card.arg(QStringLiteral("1"), QStringLiteral("cf_vods/one/thumb-320x180.jpg"))
                    + card.arg(QStringLiteral("2"), QStringLiteral("cf_vods/two/thumb.png")));
    });

    const Outcome outcome = search(*Engines::videoFlow("twitch"), "twitch", words("speed runs"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kTwitch, "/search"), QStringList{"/search?term=speed%20runs&type=videos"});
    // 1:02:03 is 3600 + 120 + 3 = 3723 seconds, and "12.5K views" is 12500.
    EXPECT_EQ(bingyahoo::lines(outcome.rows, videoLine),
              (QStringList{"0 https://www.twitch.tv/videos/1 | https://static-cdn.jtvnw.net/cf_vods/one/thumb-1280x720.jpg | Broadcast 1 | "
                           "twitch.tv | streamer1 | 3723 | 12500 | 2 days ago |  | 0x0 | video",
                           "1 https://www.twitch.tv/videos/2 | https://static-cdn.jtvnw.net/cf_vods/two/thumb.png | Broadcast 2 | "
                           "twitch.tv | streamer2 | 3723 | 12500 | 2 days ago |  | 0x0 | video"}));
}

TEST_F(SingleRunVideos, KickReportsOnlyLiveStreams)
{
    web.handle(kKick, QStringLiteral("/search"), [](const FixtureWeb::Request &) { return page(QStringLiteral("search")); });
    web.handle(kKickApi, QStringLiteral("/api/v1/search/enriched"), [](const FixtureWeb::Request &) {
        // The widest srcset candidate, 1080w, stands in the middle, so neither taking the first
        // nor the last one would pass. The plain src is smaller still.
        const QJsonObject live{{"channel", QJsonObject{{"slug", "catlive"}, {"username", "CatLive"}}},
                               {"title", "Cats all day"},
                               {"viewer_count", 321},
                               {"start_time", "2024-05-01 10:00:00"},
                               {"thumbnail", QJsonObject{{"src", "https://images.kick.com/small.webp"},
                                                         {"srcset", "https://images.kick.com/480.webp 480w, "
                                                                    "https://images.kick.com/1080.webp 1080w, https://images.kick.com/720.webp 720w"}}}};
        // Without a slug there is no channel address to link to, so this stream is skipped and the
        // next one takes its rank.
        const QJsonObject noSlug{{"channel", QJsonObject{{"username", "nobody"}}}, {"title", "no page"}};
        // Only what a row needs: the slug stands in for the missing username, src for the missing
        // srcset, and the viewer count falls back to 0.
        const QJsonObject plain{{"channel", QJsonObject{{"slug", "dogs"}}}, {"thumbnail", QJsonObject{{"src", "https://images.kick.com/dogs.webp"}}}};
        // The channel entry has a usable slug, yet must not become a row, because only the
        // livestreams list is read.
        const QJsonObject answer{{"data", QJsonObject{{"channels", QJsonArray{QJsonObject{{"slug", "catchannel"}}}},
                                                      {"livestreams", QJsonArray{live, noSlug, plain}}}}};
        return shared(json(answer), "https://kick.com");
    });

    const Outcome outcome = search(*Engines::videoFlow("kick"), "kick", words("cat videos"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kKickApi, "/api/v1/search/enriched"), QStringList{"/api/v1/search/enriched?query=cat+videos"});
    EXPECT_EQ(bingyahoo::lines(outcome.rows, videoLine),
              (QStringList{"0 https://kick.com/catlive | https://images.kick.com/1080.webp | Cats all day | kick.com | CatLive | 0 | 321 | "
                           "2024-05-01 10:00:00 |  | 0x0 | video",
                           "1 https://kick.com/dogs | https://images.kick.com/dogs.webp |  | kick.com | dogs | 0 | 0 |  |  | 0x0 | video"}));
}

TEST_F(SingleRunVideos, ArchiveCompletesItsFirstItemsFromTheirFileLists)
{
    web.handle(kArchive, QStringLiteral("/advancedsearch.php"), [](const FixtureWeb::Request &) {
        // A field may be a single value or a list. Of two creators the first is used, and the
        // identifier in a list is recognised as the same item as the first, so it is dropped as a
        // duplicate.
        QJsonArray docs{QJsonObject{{"identifier", "catfilm"}, {"title", "Cat Film"}, {"creator", QJsonArray{"Studio", "Other"}},
                                    {"date", "1950-01-01T00:00:00Z"}, {"downloads", 999}, {"runtime", "1:02:03"}},
                        QJsonObject{{"identifier", QJsonArray{"catfilm"}}, {"title", "again"}},
                        QJsonObject{{"identifier", "short"}, {"title", "Short"}, {"publicdate", "2001-01-01"}, {"runtime", "12 min 5 s"}}};
        return json(QJsonObject{{"response", QJsonObject{{"docs", docs}}}});
    });
    web.handle(kArchive, QStringLiteral("/metadata/catfilm"), [](const FixtureWeb::Request &) {
        // The mp4 is chosen although the webm comes first and is larger, and the row's 640x480 is
        // taken from that mp4. Among the pictures the biggest file wins, large.png with 5000 over
        // poster.jpg with 1000; the __ia_thumb file is passed over despite its 99999.
        QJsonArray files{QJsonObject{{"name", "cat film.webm"}, {"width", "1920"}, {"height", "1080"}},
                         QJsonObject{{"name", "cat film.mp4"}, {"width", "640"}, {"height", "480"}, {"length", "3723.5"}},
                         QJsonObject{{"name", "cat.thumbs/cat_000001.jpg"}},
                         QJsonObject{{"name", "poster.jpg"}, {"size", "1000"}},
                         QJsonObject{{"name", "big__ia_thumb.jpg"}, {"size", "99999"}},
                         QJsonObject{{"name", "large.png"}, {"size", "5000"}}};
        return json(QJsonObject{{"files", files}});
    });
    // The second item has only frame pictures; fewer than three give the last.
    web.handle(kArchive, QStringLiteral("/metadata/short"), [](const FixtureWeb::Request &) {
        // The item's own runtime, 12 min 5 s or 725 seconds, takes precedence over the 99 seconds
        // in the file list. The ogv is used as there is no mp4, and with no width or height the
        // size stays 0x0.
        QJsonArray files{QJsonObject{{"name", "s.thumbs/s_01.jpg"}}, QJsonObject{{"name", "s.thumbs/s_02.jpg"}},
                         QJsonObject{{"name", "s.ogv"}, {"length", "99"}}};
        return json(QJsonObject{{"files", files}});
    });

    const Outcome outcome = search(*Engines::videoFlow("archive"), "archive", words("cat: film?"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    const FixtureWeb::Request asked = requests(kArchive, "/advancedsearch.php").value(0);
    // The colon and question mark belong to the archive's search syntax and are removed from the
    // words, so they can't change the meaning of the query around them.
    EXPECT_EQ(asked.query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), "(cat film) AND mediatype:movies");
    EXPECT_EQ(asked.query().queryItemValue(QStringLiteral("rows")), "300");
    EXPECT_EQ(bingyahoo::lines(outcome.rows, videoLine),
              (QStringList{"0 https://archive.org/details/catfilm | https://archive.org/download/catfilm/large.png | Cat Film | "
                           "archive.org | Studio | 3723 | 999 | 1950-01-01T00:00:00Z | https://archive.org/download/catfilm/cat%20film.mp4 | "
                           "640x480 | video",
                           "1 https://archive.org/details/short | https://archive.org/download/short/s.thumbs/s_02.jpg | Short | "
                           "archive.org |  | 725 | 0 | 2001-01-01 | https://archive.org/download/short/s.ogv | 0x0 | video"}));
}

TEST_F(SingleRunVideos, ArchiveWordsOfSearchSyntaxAloneAskNothing)
{
    // Once the syntax characters are removed no word remains, so the engine ends at once, without
    // an error and without a request. No handler is registered for that reason.
    const Outcome outcome = search(*Engines::videoFlow("archive"), "archive", words("+-!(){}[]^\"~*?:\\/&|"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(outcome.rows.isEmpty());
    EXPECT_TRUE(requests(kArchive, "/advancedsearch.php").isEmpty());
}

TEST_F(SingleRunVideos, VkVideoOpensItsSearchFromItsOwnOriginAndReadsTheCards)
{
    web.handle(kVk, QStringLiteral("/search"), [](const FixtureWeb::Request &) {
        // "1,2 тыс." is 1.2 thousand with a decimal comma, so the views are 1200, and 12:03 is 723
        // seconds. Views and age share one element, split at the dot.
        const QString card = QStringLiteral(
            "<div data-testid=\"video_card_layout\"><a data-testid=\"video_card_thumb\" href=\"%1\"><img src=\"https://sun.userapi.com/%2.jpg\" "
            "alt=\"alt %2\"></a><div data-testid=\"video_card_duration\">12:03</div><a data-testid=\"video_card_title\">Кошки %2</a>"
            "<div data-testid=\"video_card_owner\">Канал&nbsp;кошек</div>"
            "<div data-testid=\"video_card_additional_info\">1,2&nbsp;тыс. просмотров · 3 дня назад</div></div>");
        return page(card.arg(QStringLiteral("/video-123_456?list=x"), QStringLiteral("one"))
                    + card.arg(QStringLiteral("/clips/789"), QStringLiteral("two")));
    });

    const Outcome outcome = search(*Engines::videoFlow("vkvideo"), "vkvideo", words("кошки"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // value(0) yields an empty request if none was sent, so the comparison fails instead of the
    // test crashing.
    EXPECT_EQ(requests(kVk, "/search").value(0).query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), "кошки");
    // The second card's link is no video address.
    EXPECT_EQ(bingyahoo::lines(outcome.rows, videoLine),
              QStringList{"0 https://vkvideo.ru/video-123_456 | https://sun.userapi.com/one.jpg | Кошки one | vkvideo.ru | Канал кошек | "
                          "723 | 1200 | 3 дня назад |  | 0x0 | video"});
}

// Without cards in time the page is either a robot check, which stops the engine as one, or a
// search that found nothing, which ends with no rows and no error; neither reads the page.
TEST_F(SingleRunVideos, VkVideoWithoutCardsEndsAsARobotCheckOrEmpty)
{
    // Both pages arrive with status 200 and without cards, so only their content can tell them
    // apart.
    const struct {
        const char *name;
        QString page;
        bool robot;
    } cases[] = {
        {"a robot check", QStringLiteral("<html><head><title>Just a moment...</title></head><body><p>Checking</p></body></html>"), true},
        {"nothing found", QStringLiteral("<html><head><title>Поиск</title></head><body><p>Ничего не найдено</p></body></html>"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        web.handle(kVk, QStringLiteral("/search"), [html = c.page](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{200, html.toUtf8(), "text/html; charset=utf-8", {}};
        });

        const Outcome outcome = search(*Engines::videoFlow("vkvideo"), "vkvideo", words("кошки"));

        // Compares only the kind of end, not its wording, and prints the whole end when the check
        // fails.
        EXPECT_EQ(bingyahoo::endOf(outcome).startsWith(QStringLiteral("robot: ")), c.robot) << bingyahoo::endOf(outcome).toStdString();
        // Not being a robot check isn't enough here: any other error would also pass the line
        // above, so the end must be empty.
        if (!c.robot) {
            EXPECT_EQ(bingyahoo::endOf(outcome), "");
        }
        EXPECT_TRUE(outcome.rows.isEmpty());
        // One request in both cases: the engine neither reloads the page nor asks for another.
        EXPECT_EQ(requests(kVk, "/search").size(), 1);
    }
}
