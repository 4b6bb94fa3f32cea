/*
 * Runs the video engines of Reddit, Tumblr, Pinterest and Flickr against a fixture web and checks
 * the rows they report, the requests they send and where they stop paging. For each site a serve
 * function installs a search page and, except for Flickr, the address for further results; what
 * one answer hands out, such as a cursor, token or bookmark, must come back in the next request.
 * The handlers run on the server's thread and write into a Counter, Pins or Arrivals object that
 * the test owns, so that object must live as long as the search. Tests read it once search() has
 * returned its Outcome.
 */
#include "engines/PictureEnginesTesting.h"

#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kReddit = QStringLiteral("www.reddit.com");
const QString kTumblr = QStringLiteral("www.tumblr.com");
const QString kPinterest = QStringLiteral("www.pinterest.com");
const QString kFlickr = QStringLiteral("www.flickr.com");
// Serves two searches told apart by `type`: the further media pieces, and with type=link the posts
// search that supplies dates.
const QString kShreddit = QStringLiteral("/svc/shreddit/search/");
const QString kPinterestResource = QStringLiteral("/resource/BaseSearchResource/get/");

FixtureWeb::Answer robots()
{
    // Names no forbidden path, so an engine that reads it may go on to the search page.
    return {200, "User-agent: *\n", "text/plain", {}};
}

// Counts the requests a handler answers, on the server's thread.
struct Counter {
    int next()
    {
        // Counting and reading happen under one lock, so two requests can't get the same number.
        // The first request gets 1.
        const QMutexLocker lock(&mutex);
        return ++count;
    }
    int value()
    {
        // Locked too, because the test reads the count from another thread than the one that
        // raises it.
        const QMutexLocker lock(&mutex);
        return count;
    }
    int count = 0;
    QMutex mutex;
};

// --- Reddit: media units of the search page and its further pieces, dates from the posts search.

QString redditUnit(const QString &id, const QString &date)
{
    Q_UNUSED(date);
    // Id "n" makes the one adult post. The title here says "Clip" while the link below says
    // "Link", so a row shows which of the two was read.
    const QString context = QStringLiteral(R"({"post":{"id":"t3_%1","title":"Clip %1","nsfw":%2},"profile":{"name":"maker"},"subreddit":{"name":"videos"}})")
                                .arg(id, id == "n" ? QStringLiteral("true") : QStringLiteral("false"));
    // Four copies to choose from: the largest one with an address is VP9, the small one names no
    // codec, one is H.264 at 1280x720, and the 4000 wide one has no address. big.mp4 is the
    // expected pick, and the 12.6 seconds become 13.
    const QString media = QStringLiteral(
        R"({"playbackMp4s":{"duration":12.6,"permutations":[)"
        R"({"source":{"url":"https://v.redd.it/%1/vp9.mp4","dimensions":{"width":1920,"height":1080}},"videoCodec":"vp9"},)"
        R"({"source":{"url":"https://v.redd.it/%1/small.mp4","dimensions":{"width":640,"height":360}}},)"
        R"({"source":{"url":"https://v.redd.it/%1/big.mp4","dimensions":{"width":1280,"height":720}},"videoCodec":"h264"},)"
        R"({"source":{"dimensions":{"width":4000,"height":3000}}}]}})")
                              .arg(id);
    // The post link carries a query that must be gone from the row, and the poster is a path that
    // must be completed with Reddit's host. Giving the three texts to one arg() call keeps a %
    // inside the JSON from being taken for a placeholder.
    return QStringLiteral("<div data-id=\"search-media-post-unit\" data-faceplate-tracking-context='%1'>"
                          "<a href=\"/r/videos/comments/%2/clip/?rdt=1\"> Link %2 </a>"
                          "<shreddit-player poster=\"/poster/%2.jpg\" packaged-media-json='%3'></shreddit-player></div>")
        .arg(context, id, media);
}

QString redditPiece(const QStringList &ids, const QString &next)
{
    QString body;
    for (const QString &id : ids)
        body += redditUnit(id, {});
    // This element is how the engine finds the next piece; without it the chain ends. Both
    // handlers below pass an address, so paging has no end of its own.
    if (!next.isEmpty())
        body += QStringLiteral("<faceplate-partial src=\"%1\"></faceplate-partial>").arg(next);
    return body;
}

void serveReddit(FixtureWeb &web, Counter &pieces)
{
    web.handle(kReddit, QStringLiteral("/search/"), [](const FixtureWeb::Request &) {
        return page(redditPiece({"a", "n"}, QStringLiteral("/svc/shreddit/search/?q=cats&type=media&cursor=1")));
    });
    web.handle(kReddit, kShreddit, [&pieces](const FixtureWeb::Request &request) {
        // Answered before the counter moves, so the posts search doesn't count as a piece. It
        // gives a date for post a alone.
        if (request.query().queryItemValue("type") == "link") {
            return page(QStringLiteral(
                "<search-telemetry-tracker view-events='x' data-faceplate-tracking-context='{\"post\":{\"id\":\"t3_a\"}}'>"
                "<faceplate-timeago ts=\"2024-05-06T07:08:09.123000+0000\"></faceplate-timeago></search-telemetry-tracker>"));
        }
        // Piece n brings a new post, repeats post a and points to cursor n + 1: the first holds p1
        // and a and leads to cursor 2. The repeat checks that a known post isn't reported again,
        // and the endless chain leaves stopping to the engine.
        const int n = pieces.next();
        return page(redditPiece({QStringLiteral("p%1").arg(n), "a"}, QStringLiteral("/svc/shreddit/search/?q=cats&type=media&cursor=%1").arg(n + 1)));
    });
}

// --- Tumblr: its video search page with the first posts and token, then its interface.

QJsonObject tumblrVideoPost(const QString &id)
{
    // The values test the clean-up: the run of spaces in the summary shrinks to one, 9.4 seconds
    // become 9, the timestamp becomes 2023-11-14T22:13:20, and the 640 wide poster wins over the
    // 100 wide one listed first.
    return QJsonObject{{"objectType", "post"},
                       {"postUrl", QStringLiteral("https://www.tumblr.com/maker/%1").arg(id)},
                       {"blogName", "maker"},
                       {"summary", QStringLiteral("Video   %1").arg(id)},
                       {"timestamp", 1700000000},
                       {"content", QJsonArray{QJsonObject{
                                       {"type", "video"},
                                       {"media", QJsonObject{{"url", QStringLiteral("https://va.media.tumblr.com/%1.mp4").arg(id)}, {"width", 640}, {"height", 480}}},
                                       {"poster", QJsonArray{QJsonObject{{"url", "https://64.media.tumblr.com/small.jpg"}, {"width", 100}},
                                                             QJsonObject{{"url", QStringLiteral("https://64.media.tumblr.com/%1.jpg").arg(id)}, {"width", 640}}}},
                                       {"duration", 9.4}}}}};
}

QJsonObject tumblrSharedPost()
{
    // The post's own content is text; the video sits in `trail`. Its row is expected to use the
    // attribution's watch address and YouTube as the site, with no file and size 0x0 although
    // `media` names an address and a width.
    return QJsonObject{{"objectType", "post"},
                       {"postUrl", "https://www.tumblr.com/maker/shared"},
                       {"blogName", "maker"},
                       {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "A shared clip"}}}},
                       {"trail", QJsonArray{QJsonObject{{"content", QJsonArray{QJsonObject{
                                                 {"type", "video"}, {"provider", "youtube"},
                                                 {"url", "https://www.youtube.com/embed/xyz"},
                                                 {"attribution", QJsonObject{{"url", "https://www.youtube.com/watch?v=xyz"}}},
                                                 {"media", QJsonObject{{"url", "https://www.youtube.com/embed/xyz"}, {"width", 1280}}}}}}}}}};
}

// Requests numbered `refusedFrom` and up get a 500. The default lies far beyond what a search here
// asks for.
void serveTumblr(FixtureWeb &web, Counter &requests, int refusedFrom = 1000)
{
    web.handle(kTumblr, QStringLiteral("/robots.txt"), [](const FixtureWeb::Request &) { return robots(); });
    web.handle(kTumblr, QStringLiteral("/search/cats"), [](const FixtureWeb::Request &) {
        // The page already holds two posts, so a search has rows before it asks the interface.
        // `nextLink` starts the paging at cursor 0.
        const QJsonObject first{{"items", QJsonArray{tumblrVideoPost("v0"), tumblrSharedPost()}},
                                {"nextLink", "/v2/timeline/search?query=cats&cursor=0"}};
        // The token in this state is the one the test expects back in the authorization header of
        // the interface requests.
        const QJsonObject state{{"apiFetchStore", QJsonObject{{"API_TOKEN", "video-token"}}},
                                {"queries", QJsonObject{{"queries", QJsonArray{QJsonObject{
                                                {"queryKey", QJsonArray{"searchTimeline-cats-video"}},
                                                {"state", QJsonObject{{"data", QJsonObject{{"pages", QJsonArray{first}}}}}}}}}}}};
        return page(QStringLiteral("<script id=\"___INITIAL_STATE___\" type=\"application/json\">%1</script>")
                        .arg(QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact))));
    });
    // The links name a path under /v2, but the requests arrive under /api/v2, so the engine has to
    // put /api in front.
    web.handle(kTumblr, QStringLiteral("/api/v2/timeline/search"), [&requests, refusedFrom](const FixtureWeb::Request &) {
        const int n = requests.next();
        // The number is taken first, so refused requests are counted too: with `refusedFrom` 2,
        // request 1 brings v1 and request 2 fails.
        if (n >= refusedFrom)
            return json({}, 500);
        return json(QJsonObject{{"response", QJsonObject{{"timeline", QJsonObject{
                                                 {"elements", QJsonArray{tumblrVideoPost(QStringLiteral("v%1").arg(n))}},
                                                 {"links", QJsonObject{{"next", QJsonObject{{"href", QStringLiteral("/v2/timeline/search?query=cats&cursor=%1").arg(n)}}}}}}}}}});
    });
}

// --- Pinterest: the video search page with its data and cookie, then its search resource.

struct Pins {
    QStringList bookmarks; // the bookmark each request sent, "" for none
    QList<QJsonObject> options;
    QList<QHash<QByteArray, QByteArray>> headers;
    // Applies to the search resource; the search page itself still answers normally.
    int status = 200;
    int endAfter = 1000; // the request whose bookmark is "-end-"
    // Guards the three lists, which the server's thread fills.
    QMutex mutex;
};

// The largest entry is a stream playlist, so the 1280x720 MP4 and its thumbnail are expected
// instead. Durations are in milliseconds, so 30400 becomes 30 seconds, and the blanks around the
// title are to be trimmed.
QJsonObject pin(int n)
{
    return QJsonObject{{"id", QString::number(1000 + n)},
                       {"title", QStringLiteral(" Pin %1 ").arg(n)},
                       {"created_at", "Mon, 01 Jan 2024 00:00:00 +0000"},
                       {"pinner", QJsonObject{{"full_name", "Pin Maker"}, {"username", "pinmaker"}}},
                       {"videos", QJsonObject{{"video_list", QJsonObject{
                                                  {"V_HLSV4", QJsonObject{{"url", QStringLiteral("https://v1.pinimg.com/%1.m3u8").arg(n)}, {"width", 1920}, {"height", 1080}, {"duration", 30000}, {"thumbnail", "https://i.pinimg.com/hls.jpg"}}},
                                                  {"V_720P", QJsonObject{{"url", QStringLiteral("https://v1.pinimg.com/%1-720.mp4").arg(n)}, {"width", 1280}, {"height", 720}, {"duration", 30400}, {"thumbnail", QStringLiteral("https://i.pinimg.com/%1.jpg").arg(n)}}},
                                                  {"V_EXP4", QJsonObject{{"url", QStringLiteral("https://v1.pinimg.com/%1-360.mp4").arg(n)}, {"width", 640}, {"height", 360}}}}}}}};
}

void servePinterest(FixtureWeb &web, Pins &pins, bool signedIn)
{
    web.handle(kPinterest, QStringLiteral("/search/videos/"), [signedIn](const FixtureWeb::Request &) {
        // Supplies what later requests depend on: the app version, whether the user is signed in
        // and, through the cookie, the token.
        FixtureWeb::Answer answer = page(QStringLiteral("<script id=\"__PWS_DATA__\" type=\"application/json\">"
                                                        "{\"appVersion\":\"app-77\",\"context\":{\"is_authenticated\":%1}}</script>")
                                             .arg(signedIn ? "true" : "false"));
        answer.headers = {{"Set-Cookie", "csrftoken=cookie-token-42; Path=/; Secure"}};
        return answer;
    });
    web.handle(kPinterest, kPinterestResource, [&pins](const FixtureWeb::Request &request) {
        // The options travel as percent-encoded JSON inside one query item, so the item is fully
        // decoded before it is parsed.
        const QJsonObject data = QJsonDocument::fromJson(request.query().queryItemValue("data", QUrl::FullyDecoded).toUtf8()).object();
        const QJsonObject options = data.value("options").toObject();
        int n = 0;
        {
            const QMutexLocker lock(&pins.mutex);
            // The first request has no bookmark. at(0) on an empty array gives an undefined value,
            // which is recorded as "" and keeps one entry per request.
            pins.bookmarks << options.value("bookmarks").toArray().at(0).toString();
            pins.options << options;
            pins.headers << request.headers;
            // Read under the lock after the request was added, so n is this request's own number,
            // counted from 1.
            n = pins.bookmarks.size();
        }
        // Comes after the recording, so a refused request is noted as well.
        if (pins.status != 200)
            return json({}, pins.status);
        // Request n brings pin n and pin 1 again, so the very first answer holds pin 1 twice. Its
        // bookmark mark-n is what request n + 1 must send, until `endAfter` is reached.
        return json(QJsonObject{{"resource_response",
                                 QJsonObject{{"data", QJsonObject{{"results", QJsonArray{pin(n), pin(1)}}}},
                                             {"bookmark", n >= pins.endAfter ? QStringLiteral("-end-") : QStringLiteral("mark-%1").arg(n)}}}});
    });
}

// --- Flickr: its video search pages with the data the page exports to its scripts.

QByteArray flickrPage(int page)
{
    QJsonArray entries;
    // Page 1 gives ids 10 and 11, page 2 gives 20 and 21, so an id tells which page a row came
    // from.
    for (int i = 0; i < 2; ++i) {
        const QString id = QString::number(page * 10 + i);
        // The title holds braces and an escaped quote, which would mislead a reader that looks for
        // the end of the data by counting braces without regard to strings. From page 2 on the
        // alias is null, so the photo address must use the owner id.
        entries << QJsonObject{{"data", QJsonObject{{"id", id}, {"mediaType", "video"}, {"title", "Clip {" + id + "} \"}\""},
                                                    {"pathAlias", page == 1 ? QJsonValue("maker") : QJsonValue()}, {"ownerNsid", "12@N0"},
                                                    {"username", "maker"},
                                                    {"sizes", QJsonObject{{"data", QJsonObject{
                                                                  {"s", QJsonObject{{"data", QJsonObject{{"width", 75}, {"url", "//live.staticflickr.com/s.jpg"}}}}},
                                                                  {"z", QJsonObject{{"data", QJsonObject{{"width", 640}, {"url", "//live.staticflickr.com/" + id + "_z.jpg"}}}}}}}}}}}};
    }
    // A photo among the videos, to be left out: it is why three pages give six rows and not nine.
    entries << QJsonObject{{"data", QJsonObject{{"id", "photo"}, {"mediaType", "photo"}}}};
    // The total is far above what the pages hold, so it gives the engine no reason to stop early.
    const QJsonObject model{{"main", QJsonObject{{"search-photos-lite-models", QJsonArray{QJsonObject{
                                 {"data", QJsonObject{{"photos", QJsonObject{{"data", QJsonObject{{"_data", entries}, {"totalItems", 100000}}}}}}}}}}}}};
    // The data is one value inside a script, with more script after it, so the engine must find
    // where the object ends before it can parse it.
    return "<html><body><script>root.YUI_config = {}; modelExport: " + QJsonDocument(model).toJson(QJsonDocument::Compact)
        + ", auth: {}</script></body></html>";
}

void serveFlickr(FixtureWeb &web, bingyahoo::Arrivals &arrivals, int status = 200)
{
    web.handle(kFlickr, QStringLiteral("/robots.txt"), [&arrivals](const FixtureWeb::Request &) {
        // Noted as well, so that the pause between this request and the first search page is
        // measured.
        arrivals.note();
        return robots();
    });
    web.handle(kFlickr, QStringLiteral("/search/"), [&arrivals, status](const FixtureWeb::Request &request) {
        arrivals.note();
        if (status != 200)
            return page(QStringLiteral("refused"), status);
        return bingyahoo::html(flickrPage(request.query().queryItemValue("page").toInt()));
    });
}

Query videoWords(const QString &text, bool more)
{
    Query query = words(text, more);
    // words() makes the query; this flag is what turns it into a video search.
    query.videos = true;
    return query;
}
} // namespace

class SiteVideos : public ::testing::Test
{
protected:
    void SetUp() override { web.reset(); }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(SiteVideos, EachSiteStopsAtItsBatchLimit)
{
    // With their default settings the fixtures could go on well past these limits, so the number
    // of batches is the engine's own decision.
    const struct {
        const char *key;
        bool more;
        int batches;
    } cases[] = {
        {"reddit", false, 3}, {"reddit", true, 5}, {"tumblr", false, 2}, {"tumblr", true, 4},
        {"pinterest", false, 2}, {"pinterest", true, 4}, {"flickr", false, 2}, {"flickr", true, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.more ? " with more" : ""));
        web.reset();
        // New for each case, so counts start at 0. Reddit and Tumblr can share it because a case
        // searches a single site.
        Counter counter;
        Pins pins;
        bingyahoo::Arrivals arrivals;
        serveReddit(web, counter);
        serveTumblr(web, counter);
        servePinterest(web, pins, true);
        serveFlickr(web, arrivals);

        const Outcome outcome = search(*Engines::videoFlow(c.key), c.key, videoWords("cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        const QString key = c.key;
        if (key == "reddit") {
            // The page itself and two pieces first, then three pieces a batch.
            EXPECT_EQ(counter.value(), 2 + 3 * (c.batches - 1));
            // Without `more` that is 2 + 3 * 2 = 8 pieces and 10 rows: a and n from the page, then
            // one new post from each piece. With `more` it is 14 pieces and 16 rows.
            EXPECT_EQ(outcome.rows.size(), 2 + counter.value());
        } else if (key == "tumblr") {
            // Three interface requests a batch: 6, or 12 with `more`. The posts in the search page
            // itself cost none.
            EXPECT_EQ(counter.value(), 3 * c.batches);
        } else if (key == "pinterest") {
            // Two resource requests a batch: 4, or 8 with `more`.
            EXPECT_EQ(pins.bookmarks.size(), 2 * c.batches);
        } else {
            // One page a batch. The pause between Flickr's requests makes these the slow cases.
            EXPECT_EQ(requests(kFlickr, QStringLiteral("/search/")).size(), c.batches);
        }
    }
}

TEST_F(SiteVideos, RedditChoosesAnH264CopyAndDatesPostsFromThePostsSearch)
{
    Counter pieces;
    serveReddit(web, pieces);

    const Outcome outcome = search(*Engines::videoFlow("reddit"), "reddit", videoWords("cats", false));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kReddit, QStringLiteral("/search/")), QStringList{"/search/?q=cats%20site%3Av.redd.it&type=media"});
    const QList<FixtureWeb::Request> posts = requests(kReddit, kShreddit);
    ASSERT_FALSE(posts.isEmpty());
    QStringList postsAsked;
    for (const auto &request : posts) {
        // Media pieces and the posts search share a path, so the recorded requests are sorted out
        // by `type`.
        if (request.query().queryItemValue("type") == "link")
            postsAsked << request.target();
    }
    ASSERT_FALSE(postsAsked.isEmpty());
    // The same words as on the search page, but here the blank is written as + and not as %20.
    EXPECT_EQ(postsAsked[0], "/svc/shreddit/search/?q=cats+site%3Av.redd.it&type=link");
    ASSERT_GE(outcome.rows.size(), 3);
    EXPECT_EQ(videoLine(outcome.rows[0]),
              "0 https://www.reddit.com/r/videos/comments/a/clip/ | https://www.reddit.com/poster/a.jpg | Clip a | reddit.com | u/maker · r/videos | 13 | 0 | 2024-05-06T07:08:09Z | https://v.redd.it/a/big.mp4 | 1280x720 | video");
    EXPECT_FALSE(outcome.rows[0].nsfw);
    EXPECT_TRUE(outcome.rows[1].nsfw);
    // The posts search knows post a alone, so n is reported without a date instead of being
    // dropped.
    EXPECT_EQ(outcome.rows[1].date, "");
    // Post "a" comes again in every piece and is answered once.
    int a = 0;
    for (const RawHit &hit : outcome.rows)
        a += hit.page.endsWith("/comments/a/clip/") ? 1 : 0;
    EXPECT_EQ(a, 1);
}

TEST_F(SiteVideos, TumblrReadsItsOwnAndSharedVideosAndRefusalsEndOrFail)
{
    {
        SCOPED_TRACE("rows");
        Counter counter;
        // The second request is refused. Rows have been reported by then, so the search ends
        // without an error although `more` would allow further requests.
        serveTumblr(web, counter, 2);

        const Outcome outcome = search(*Engines::videoFlow("tumblr"), "tumblr", videoWords("cats", true));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(counter.value(), 2);
        EXPECT_EQ(bingyahoo::lines(outcome.rows, videoLine), (QStringList{
            "0 https://www.tumblr.com/maker/v0 | https://64.media.tumblr.com/v0.jpg | Video v0 | tumblr.com | maker | 9 | 0 | 2023-11-14T22:13:20.000Z | https://va.media.tumblr.com/v0.mp4 | 640x480 | video",
            "1 https://www.youtube.com/watch?v=xyz |  | A shared clip | youtube.com | maker | 0 | 0 |  |  | 0x0 | video",
            "2 https://www.tumblr.com/maker/v1 | https://64.media.tumblr.com/v1.jpg | Video v1 | tumblr.com | maker | 9 | 0 | 2023-11-14T22:13:20.000Z | https://va.media.tumblr.com/v1.mp4 | 640x480 | video",
        }));
        const FixtureWeb::Request first = requests(kTumblr, QStringLiteral("/api/v2/timeline/search")).value(0);
        EXPECT_EQ(first.headers.value("authorization"), "Bearer video-token");
        EXPECT_EQ(first.query().queryItemValue("cursor"), "0");
    }
    // Here the search page itself gives nothing to start from, so unlike a refused later request
    // it ends in an error.
    const struct {
        const char *name;
        int status;
        const char *error;
    } failures[] = {
        {"a refused search page", 500, "script: Tumblr answered 500"},
        {"a page without its state", 200, "script: Tumblr gave no search page"},
    };
    for (const auto &c : failures) {
        SCOPED_TRACE(c.name);
        web.reset();
        web.handle(kTumblr, QStringLiteral("/robots.txt"), [](const FixtureWeb::Request &) { return robots(); });
        const int status = c.status;
        // With status 200 this is a readable page that lacks the state script; it must not pass
        // for a search without results.
        web.handle(kTumblr, QStringLiteral("/search/cats"), [status](const FixtureWeb::Request &) { return page("<main>nothing</main>", status); });

        const Outcome outcome = search(*Engines::videoFlow("tumblr"), "tumblr", videoWords("cats", false));

        EXPECT_EQ(bingyahoo::endOf(outcome), c.error);
        EXPECT_TRUE(outcome.rows.isEmpty());
    }
}

TEST_F(SiteVideos, PinterestAsksWithItsCookieTokenAndPagesByBookmark)
{
    const struct {
        const char *name;
        bool signedIn;
    } cases[] = {{"signed in", true}, {"signed out", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        Pins pins;
        // Ends the paging before the batch limit: the third answer says -end-, so three requests
        // are sent where `more` would allow eight.
        pins.endAfter = 3;
        servePinterest(web, pins, c.signedIn);

        const Outcome outcome = search(*Engines::videoFlow("pinterest"), "pinterest", videoWords("cats", true));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(pins.bookmarks, (QStringList{"", "mark-1", "mark-2"}));
        // Checks the three recorded requests, since the token and version must go with the later
        // ones too.
        for (const auto &headers : pins.headers) {
            EXPECT_EQ(headers.value("x-csrftoken"), "cookie-token-42");
            EXPECT_EQ(headers.value("x-app-version"), "app-77");
            EXPECT_EQ(headers.value("x-pinterest-source-url"), "/search/videos/?q=cats&rs=typed");
        }
        for (const QJsonObject &options : pins.options) {
            EXPECT_EQ(options.value("query").toString(), "cats");
            EXPECT_EQ(options.value("scope").toString(), "videos");
            EXPECT_EQ(options.value("page_size").toInt(), 25);
            // `gated` is expected just when the page said that the user is signed out.
            EXPECT_EQ(options.contains("gated"), !c.signedIn);
        }
        // Pin 1 comes with every answer and is reported once.
        ASSERT_EQ(outcome.rows.size(), 3);
        EXPECT_EQ(videoLine(outcome.rows[0]),
                  "0 https://www.pinterest.com/pin/1001/ | https://i.pinimg.com/1.jpg | Pin 1 | pinterest.com | Pin Maker | 30 | 0 | Mon, 01 Jan 2024 00:00:00 +0000 | https://v1.pinimg.com/1-720.mp4 | 1280x720 | video");
    }
    web.reset();
    Pins refused;
    // The first resource request is refused, so there are no rows to keep and the refusal becomes
    // the end of the search.
    refused.status = 403;
    servePinterest(web, refused, true);
    const Outcome outcome = search(*Engines::videoFlow("pinterest"), "pinterest", videoWords("cats", false));
    EXPECT_EQ(bingyahoo::endOf(outcome), "script: Pinterest answered 403");
}

TEST_F(SiteVideos, FlickrWaitsBetweenPagesAndReadsTheExportedResults)
{
    bingyahoo::Arrivals arrivals;
    serveFlickr(web, arrivals);

    const Outcome outcome = search(*Engines::videoFlow("flickr"), "flickr", videoWords("cats", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The start page, then three search pages: each at least 3 s after the one before.
    const QList<qint64> gaps = arrivals.gaps();
    // Four arrivals, robots.txt and three search pages, make three gaps.
    ASSERT_EQ(gaps.size(), 3);
    for (const qint64 gap : gaps)
        EXPECT_GE(gap, 3000);
    EXPECT_EQ(targets(kFlickr, QStringLiteral("/search/")),
              (QStringList{"/search/?text=cats&media=videos&per_page=100&page=1", "/search/?text=cats&media=videos&per_page=100&page=2",
                           "/search/?text=cats&media=videos&per_page=100&page=3"}));
    ASSERT_EQ(outcome.rows.size(), 6);
    EXPECT_EQ(videoLine(outcome.rows[0]),
              "0 https://www.flickr.com/photos/maker/10/ | https://live.staticflickr.com/10_z.jpg | Clip {10} \"}\" | flickr.com | maker | 0 | 0 |  |  | 0x0 | video");
    // The first row of page 2, whose entries have no alias, so the owner id stands in the address.
    EXPECT_EQ(outcome.rows[2].page, "https://www.flickr.com/photos/12@N0/20/");
    // Ranks run on across pages: page 1 took 0 and 1.
    EXPECT_EQ(outcome.rows[2].rank, 2);

    // The refused run gets handlers and an arrivals record of its own, so nothing is added to the
    // one measured above.
    web.reset();
    bingyahoo::Arrivals refused;
    serveFlickr(web, refused, 503);
    EXPECT_EQ(bingyahoo::endOf(search(*Engines::videoFlow("flickr"), "flickr", videoWords("cats", false))), "script: Flickr answered 503");
}

TEST_F(SiteVideos, ALaterBatchThatFailsKeepsTheRowsReported)
{
    Counter counter;
    serveTumblr(web, counter, 4);

    const Outcome outcome = search(*Engines::videoFlow("tumblr"), "tumblr", videoWords("cats", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The first batch: the page's two posts and three requests; the second stops at its first
    // refused request and has no more.
    EXPECT_EQ(counter.value(), 4);
    // v0 and the shared clip from the page, then v1, v2 and v3 from the three answered requests.
    EXPECT_EQ(outcome.rows.size(), 5);
}
