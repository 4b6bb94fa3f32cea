/*
 * Checks how a page address or a found result becomes an ordered list of things to play: an
 * embedded player, a video file or the page itself. The first tests map addresses without any
 * network. The lookups for posts, Rumble and Vimeo run against FixtureWeb, which answers on the
 * services' own host names with JSON put together by the small helpers here. VideoSource::all
 * joins both ways, and its tests look at the order of sources, at what is written back into the
 * hit and at how many requests went out. The fixture is shared, so an answer is replaced by a
 * reset followed by a new handler.
 */
#include "video/VideoSource.h"

#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "support/Await.h"
#include "support/FixtureWeb.h"
#include "support/OwnedHits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <ostream>

using test::FixtureWeb;

namespace {

// The flag says that the page is known to come from a PeerTube site. Such sites live on hosts of
// their own, so a short address like /w/abcdefgh123 can't be recognised without it.
struct EmbedCase {
    const char *page;
    bool peertube;
    const char *player; // "" for none
};

// A row is named by its page (and the PeerTube flag when set), which is what the test's name
// carries: the same in every run, unlike the bytes of its pointers.
void PrintTo(const EmbedCase &row, std::ostream *out)
{
    *out << (row.peertube ? "peertube:" : "") << row.page;
}

// Holds no state and only carries the parameter. Each row runs as a test of its own, so one
// failing address doesn't hide the rest.
class EmbedRows : public ::testing::TestWithParam<EmbedCase>
{
};

TEST_P(EmbedRows, MapPageToPlayer)
{
    const EmbedCase &row = GetParam();
    const std::optional<QUrl> found = VideoSource::embed(QString::fromUtf8(row.page), row.peertube);
    // For these rows nothing may be found, and the return keeps the code below from reading an
    // empty optional.
    if (*row.player == '\0') {
        // The text after the expectation is evaluated only when it fails, which is when found
        // holds a value, so the arrow is not used on an empty optional.
        EXPECT_FALSE(found) << found->toString().toStdString();
        return;
    }
    ASSERT_TRUE(found);
    // The encoded form is compared because some players take a whole address as a parameter, and
    // its %3A and %2F must survive.
    EXPECT_EQ(found->toString(QUrl::FullyEncoded), QString::fromUtf8(row.player));
}

// The different spellings of this video's page must all end at this one player address.
const char kYouTubeEmbed[] = "https://www.youtube.com/embed/dQw4w9WgXcQ?autoplay=1&playsinline=1&rel=0";

// A YouTube ID is 11 characters, so dQw4w9WgXcQxyz is cut to dQw4w9WgXcQ; the address around it
// matches in either case, while the ID keeps its own, and it is found even inside another
// address's query. A Vimeo number of 4 digits is too short, and a second path part becomes the h
// parameter. A Twitch channel page with a query gives no player. /videos/watch/ is taken as
// PeerTube on an unknown host, but /w/ needs the flag.
INSTANTIATE_TEST_SUITE_P(
    VideoSource, EmbedRows,
    ::testing::Values(
        EmbedCase{"https://www.youtube.com/watch?v=dQw4w9WgXcQ", false, kYouTubeEmbed},
        EmbedCase{"HTTPS://WWW.YOUTUBE.COM/WATCH?feature=share&V=dQw4w9WgXcQ", false,
                  "https://www.youtube.com/embed/dQw4w9WgXcQ?autoplay=1&playsinline=1&rel=0"},
        EmbedCase{"https://youtu.be/dQw4w9WgXcQ", false, kYouTubeEmbed},
        EmbedCase{"https://m.youtube.com/shorts/dQw4w9WgXcQxyz", false, kYouTubeEmbed},
        EmbedCase{"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ", false, kYouTubeEmbed},
        EmbedCase{"https://out.example/?u=https://www.youtube.com/live/dQw4w9WgXcQ", false, kYouTubeEmbed},
        EmbedCase{"https://vimeo.com/channels/staff/123456", false, "https://player.vimeo.com/video/123456?autoplay=1"},
        EmbedCase{"https://vimeo.com/123456/abcdef0123", false, "https://player.vimeo.com/video/123456?autoplay=1&h=abcdef0123"},
        EmbedCase{"https://vimeo.com/1234", false, ""},
        EmbedCase{"https://www.dailymotion.com/video/x8abc12", false, "https://geo.dailymotion.com/player.html?video=x8abc12"},
        EmbedCase{"https://dai.ly/x8abc12", false, "https://geo.dailymotion.com/player.html?video=x8abc12"},
        EmbedCase{"https://www.tiktok.com/@some.one/video/7234567890123", false,
                  "https://www.tiktok.com/player/v1/7234567890123?autoplay=1&description=1&music_info=1&rel=0"},
        EmbedCase{"https://www.nicovideo.jp/watch/sm12345", false, "https://embed.nicovideo.jp/watch/sm12345?autoplay=1"},
        EmbedCase{"https://www.twitch.tv/videos/998877", false,
                  "https://player.twitch.tv/?video=v998877&parent=www.twitch.tv&autoplay=true"},
        EmbedCase{"https://www.twitch.tv/somechan/clip/FunnyClip-abc", false,
                  "https://clips.twitch.tv/embed?clip=FunnyClip-abc&parent=www.twitch.tv&autoplay=true"},
        EmbedCase{"https://clips.twitch.tv/OtherClip", false,
                  "https://clips.twitch.tv/embed?clip=OtherClip&parent=www.twitch.tv&autoplay=true"},
        EmbedCase{"https://www.twitch.tv/somechan/", false,
                  "https://player.twitch.tv/?channel=somechan&parent=www.twitch.tv&autoplay=true"},
        EmbedCase{"https://www.twitch.tv/somechan?tab=about", false, ""},
        EmbedCase{"https://kick.com/some-one", false, "https://player.kick.com/some-one?autoplay=true"},
        EmbedCase{"https://coub.com/view/2abcd", false,
                  "https://coub.com/embed/2abcd?muted=false&autostart=true&originalSize=false&startWithHD=true"},
        EmbedCase{"https://archive.org/details/old_film-1923?x=1", false, "https://archive.org/embed/old_film-1923?autoplay=1"},
        EmbedCase{"https://www.instagram.com/someone/reel/Cx_Ab-12/", false, "https://www.instagram.com/p/Cx_Ab-12/embed/"},
        EmbedCase{"https://twitter.com/someone/status/1234567890", false,
                  "https://platform.twitter.com/embed/Tweet.html?id=1234567890&dnt=true&theme=dark"},
        EmbedCase{"https://fb.watch/abc/", false,
                  "https://www.facebook.com/plugins/video.php?href=https%3A%2F%2Ffb.watch%2Fabc%2F&show_text=false&autoplay=true"},
        EmbedCase{"https://www.pinterest.co.uk/pin/12345/", false, "https://assets.pinterest.com/ext/embed.html?id=12345"},
        EmbedCase{"https://tv.naver.com/v/4455", false, "https://tv.naver.com/embed/4455?autoPlay=true"},
        EmbedCase{"https://tube.example.org/videos/watch/abcdefgh-123", false,
                  "https://tube.example.org/videos/embed/abcdefgh-123?autoplay=1"},
        EmbedCase{"https://tube.example.org/w/abcdefgh123", false, ""},
        EmbedCase{"https://tube.example.org/w/abcdefgh123", true, "https://tube.example.org/videos/embed/abcdefgh123?autoplay=1"},
        EmbedCase{"https://stock.example/v/1", false, ""}));

TEST(VideoSource, HostOfEmbedPage)
{
    // YouTube's player gets the program's own origin as its host, even though the page is a proper
    // address.
    EXPECT_EQ(VideoSource::host(QUrl("https://www.youtube.com/embed/x"), "https://www.youtube.com/watch?v=x"),
              VideoSource::origin());
    // Other players are hosted under their page's site, cut down to scheme and host: port 8443,
    // the path and the query are dropped.
    EXPECT_EQ(VideoSource::host(QUrl("https://geo.dailymotion.com/player.html?video=x"), "https://www.dailymotion.com:8443/video/x?a=1"),
              QUrl("https://www.dailymotion.com/"));
    // A page that can't be read as an address leaves no site to use, so the general origin steps
    // in.
    EXPECT_EQ(VideoSource::host(QUrl("https://player.kick.com/a"), "not an address"), VideoSource::origin());
    EXPECT_EQ(VideoSource::origin().path(), QStringLiteral("/"));
    EXPECT_EQ(VideoSource::origin().scheme(), QStringLiteral("https"));
}

// The three address fields go into a raw result as they are, and expected lists the sources in the
// order in which they should be tried.
struct OrderCase {
    const char *name;
    const char *page;
    const char *full;
    const char *site;
    QStringList expected; // "kind url [referrer]"
};

// Turns a source into one line, so that a failed comparison shows readable lists. The referrer is
// added for files alone, with "-" for none, because the same file can be listed twice with nothing
// else to tell the entries apart.
QString describe(const VideoSource &source)
{
    QString text = source.kind() + u' ' + source.url().toString(QUrl::FullyEncoded);
    if (source.which() == VideoSource::Kind::file)
        text += u' ' + (source.referrer().isEmpty() ? QStringLiteral("-") : source.referrer());
    return text;
}

TEST(VideoSource, OrderOfSources)
{
    // A file is tried without a referrer, then with the page as referrer, and the page itself
    // comes last. Coub's player goes ahead of its file. An ftp address is no playable file and is
    // left out. A page such as about:blank can be neither referrer nor source, so just the bare
    // file entry remains. In the stock row the space and the bar come out as %20 and %7C.
    const QList<OrderCase> cases{
        {"youtube page", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", "", "youtube.com",
         {QStringLiteral("player ") + kYouTubeEmbed, "page https://www.youtube.com/watch?v=dQw4w9WgXcQ"}},
        {"stock file", "https://stock.example/v/1", "https://cdn.stock.example/a b|c.mp4", "stock.example",
         {"file https://cdn.stock.example/a%20b%7Cc.mp4 -", "file https://cdn.stock.example/a%20b%7Cc.mp4 https://stock.example/v/1",
          "page https://stock.example/v/1"}},
        {"coub first", "https://coub.com/view/2abcd", "https://coub.example/f.mp4", "coub.com",
         {"player https://coub.com/embed/2abcd?muted=false&autostart=true&originalSize=false&startWithHD=true",
          "file https://coub.example/f.mp4 -", "file https://coub.example/f.mp4 https://coub.com/view/2abcd",
          "page https://coub.com/view/2abcd"}},
        {"ftp file", "https://stock.example/v/2", "ftp://files.example/f.mp4", "stock.example", {"page https://stock.example/v/2"}},
        {"page not http", "about:blank", "https://cdn.example/f.webm", "", {"file https://cdn.example/f.webm -"}},
        {"nothing", "", "", "", {}},
    };
    for (const OrderCase &each : cases) {
        // VideoSource::all gets a pointer to the hit, so its owner has to live until the await
        // below is over.
        test::OwnedHits hits;
        RawHit raw;
        raw.page = QString::fromUtf8(each.page);
        raw.full = QString::fromUtf8(each.full);
        raw.site = QString::fromUtf8(each.site);
        raw.kind = HitKind::video;
        Hit &hit = hits.add(raw, {{"youtube", 1}});
        const QList<VideoSource> sources = test::await(VideoSource::all(&hit));
        QStringList shown;
        for (const VideoSource &source : sources)
            shown << describe(source);
        EXPECT_EQ(shown, each.expected) << each.name;
    }
}

// ---- The site lookups, against the services' real addresses.

const QString kSyndication = QString::fromLatin1(VideoSource::kSyndicationHost);

// A null bitrate leaves the key out altogether, as in the playlist entry below. The parameter is a
// JSON value because the rate may arrive as a number or as text.
QJsonObject variant(const char *type, const QJsonValue &bitrate, const QString &url)
{
    QJsonObject one{{"content_type", type}, {"url", url}};
    if (!bitrate.isNull())
        one.insert("bitrate", bitrate);
    return one;
}

// Wraps the variants as one media item, in the nesting that the lookup reads: a list of items,
// each with video_info and its variants inside.
QJsonArray media(const QJsonArray &variants)
{
    return QJsonArray{QJsonObject{{"video_info", QJsonObject{{"variants", variants}}}}};
}

// The body is sent whatever the status, so an error answer can still carry JSON.
FixtureWeb::Answer json(const QJsonObject &object, int status = 200)
{
    FixtureWeb::Answer answer;
    answer.status = status;
    answer.body = QJsonDocument(object).toJson();
    return answer;
}

// Captures copies because the handler runs later, when the request comes in. It does not reset the
// fixture; a caller that replaces an earlier answer does that first.
void servePost(const QJsonObject &post, int status = 200)
{
    FixtureWeb::shared().handle(kSyndication, "/tweet-result", [post, status](const FixtureWeb::Request &) { return json(post, status); });
}

// Waits for the lookup to end, so tests can treat it as a plain call; an empty result means that
// no usable video was found.
std::optional<QUrl> xVideo(const QString &page)
{
    return test::await(VideoSource::xVideo(page));
}

TEST(VideoSource, PostLookupPicksBestMp4)
{
    struct Case {
        const char *name;
        QJsonObject post;
        const char *expected;
    };
    // Rates must be compared as numbers: 2176000 beats 256000, though as text it would sort below
    // it. Playlists are passed over even when nothing else is offered, and of two equal rates the
    // first stays. A quoted post is searched when the post has no media of its own. Addresses with
    // a file or javascript scheme count as no answer, since what the service sends is later opened
    // as a video.
    const QList<Case> cases{
        {"highest mp4 over hls",
         {{"mediaDetails", media({variant("video/mp4", 256000, "https://video.twimg.com/low.mp4"),
                                  variant("video/mp4", "2176000", "https://video.twimg.com/high.mp4"),
                                  variant("application/x-mpegURL", QJsonValue(), "https://video.twimg.com/pl.m3u8")})}},
         "https://video.twimg.com/high.mp4"},
        {"equal rates keep the first",
         {{"mediaDetails", media({variant("video/mp4", 800, "https://video.twimg.com/a.mp4"),
                                  variant("video/mp4", 800, "https://video.twimg.com/b.mp4")})}},
         "https://video.twimg.com/a.mp4"},
        {"quoted post",
         {{"mediaDetails", QJsonArray{}},
          {"quoted_tweet", QJsonObject{{"mediaDetails", media({variant("video/mp4", 1, "https://video.twimg.com/q.mp4")})}}}},
         "https://video.twimg.com/q.mp4"},
        {"only hls", {{"mediaDetails", media({variant("application/x-mpegURL", 0, "https://video.twimg.com/pl.m3u8")})}}, ""},
        {"file answer", {{"mediaDetails", media({variant("video/mp4", 9, "file:///etc/passwd")})}}, ""},
        {"script answer", {{"mediaDetails", media({variant("video/mp4", 9, "javascript:alert(1)")})}}, ""},
    };
    for (const Case &each : cases) {
        FixtureWeb::shared().reset();
        servePost(each.post);
        // The ID is followed by /video/1 here, which the lookup has to leave out.
        const std::optional<QUrl> found = xVideo("https://x.com/someone/status/1790000000000000000/video/1");
        // Where an address is expected, a missing one becomes an empty QUrl, so the row fails by
        // comparison and not by reading an empty optional.
        if (*each.expected == '\0')
            EXPECT_FALSE(found) << each.name;
        else
            EXPECT_EQ(found.value_or(QUrl()).toString(), QString::fromUtf8(each.expected)) << each.name;
    }
}

TEST(VideoSource, PostLookupAsksOnlyForPosts)
{
    // An answer is in place from the start, so a request wrongly made for the stock page would
    // find a video and also be recorded.
    servePost({{"mediaDetails", media({variant("video/mp4", 1, "https://video.twimg.com/v.mp4")})}});
    EXPECT_FALSE(xVideo("https://stock.example/v/1"));
    EXPECT_TRUE(FixtureWeb::shared().requests().isEmpty());

    EXPECT_TRUE(xVideo("https://twitter.com/a/status/1790000000000000000"));
    EXPECT_TRUE(xVideo("https://x.com/b/status/1790000000000000000?s=20"));
    const QList<FixtureWeb::Request> asked = FixtureWeb::shared().requests();
    // Stops the test here if a request is missing, because the lines below index both entries.
    ASSERT_EQ(asked.size(), 2);
    // User name, host and the ?s=20 differ between the two pages, yet the requests are the same,
    // since only the post's ID goes into them.
    EXPECT_EQ(asked[0].target(), asked[1].target());
    EXPECT_EQ(asked[0].scheme, QStringLiteral("https"));
    EXPECT_EQ(asked[0].query().queryItemValue("id"), QStringLiteral("1790000000000000000"));
    EXPECT_EQ(asked[0].query().queryItemValue("lang"), QStringLiteral("en"));
    // The service expects a token worked out from the ID, which is passed as a double.
    EXPECT_EQ(asked[0].query().queryItemValue("token"), VideoSource::xToken(1790000000000000000.0));
    // The request must not tell the service which page it was made for.
    EXPECT_FALSE(asked[0].headers.contains("referer"));

    // Without the reset the handler from above would still be registered next to the failing one.
    FixtureWeb::shared().reset();
    servePost({}, 404);
    EXPECT_FALSE(xVideo("https://x.com/b/status/1790000000000000000"));
}

TEST(VideoSource, PostTokenIsBase36WithoutZerosOrPoint)
{
    // The digit 0 and the point are missing from the set on purpose: both are taken out of the
    // base 36 text.
    static const QRegularExpression kShape(QStringLiteral("^[1-9a-z]+$"));
    const QString one = VideoSource::xToken(1790000000000000000.0);
    // Doubles of this size lie 256 apart, so the added 1 is lost in rounding. 4096 is 16 such
    // steps, enough for a token that differs.
    const QString two = VideoSource::xToken(1790000000000000001.0 + 4096);
    EXPECT_TRUE(kShape.match(one).hasMatch()) << one.toStdString();
    EXPECT_TRUE(kShape.match(two).hasMatch()) << two.toStdString();
    EXPECT_NE(one, two);
    // The same ID has to give the same token on a later call, so neither time nor chance may enter
    // it.
    EXPECT_EQ(one, VideoSource::xToken(1790000000000000000.0));
    // pi in base 36 begins 3.53i5ab8p5f…; with the point and zeros gone.
    EXPECT_TRUE(VideoSource::xToken(1e15).startsWith(QStringLiteral("353i5ab8p5f"))) << VideoSource::xToken(1e15).toStdString();
}

TEST(VideoSource, EmbedLookups)
{
    struct Case {
        const char *name;
        QString host;
        QString path;
        QJsonObject answer;
        int status;
        bool rumble;
        const char *expected;
    };
    // The player address is taken from the iframe in the html field. Rumble's closing slash stays,
    // giving /v4ab.c1/?autoplay=2. For Vimeo the &amp; is turned back into & and autoplay joins
    // with & when a query is already there, or with ? when there is none. No iframe, no html field
    // or a 404 gives no player.
    const QList<Case> cases{
        {"rumble slash kept", "rumble.com", "/api/Media/oembed.json",
         {{"html", "<iframe src=\"https://rumble.com/embed/v4ab.c1/\" width=640></iframe>"}}, 200, true,
         "https://rumble.com/embed/v4ab.c1/?autoplay=2"},
        {"rumble no player", "rumble.com", "/api/Media/oembed.json", {{"html", "<p>none</p>"}}, 200, true, ""},
        {"rumble 404", "rumble.com", "/api/Media/oembed.json", {}, 404, true, ""},
        {"vimeo query", "vimeo.com", "/api/oembed.json",
         {{"html", "<iframe src=\"https://player.vimeo.com/video/76979871?h=8272103f6e&amp;app_id=122963\"></iframe>"}}, 200, false,
         "https://player.vimeo.com/video/76979871?h=8272103f6e&app_id=122963&autoplay=1"},
        {"vimeo bare", "vimeo.com", "/api/oembed.json", {{"html", "<iframe src=\"https://player.vimeo.com/video/76979871\"></iframe>"}}, 200,
         false, "https://player.vimeo.com/video/76979871?autoplay=1"},
        {"vimeo no html", "vimeo.com", "/api/oembed.json", {{"title", "x"}}, 200, false, ""},
    };
    for (const Case &each : cases) {
        FixtureWeb::shared().reset();
        const QJsonObject answer = each.answer;
        const int status = each.status;
        FixtureWeb::shared().handle(each.host, each.path, [answer, status](const FixtureWeb::Request &) { return json(answer, status); });
        const QString page = each.rumble ? QStringLiteral("https://rumble.com/v4ab-some-title.html") : QStringLiteral("https://vimeo.com/someone/pretty");
        // Both lookups return the same type, so one loop can serve them; the flag picks the page
        // and the function together.
        const std::optional<QUrl> found = test::await(each.rumble ? VideoSource::rumble(page) : VideoSource::vimeo(page));
        if (*each.expected == '\0')
            EXPECT_FALSE(found) << each.name;
        else
            EXPECT_EQ(found.value_or(QUrl()).toString(QUrl::FullyEncoded), QString::fromUtf8(each.expected)) << each.name;
        const QList<FixtureWeb::Request> asked = FixtureWeb::shared().requests();
        // One request even in the failing rows: a lookup is not repeated after a 404 or an answer
        // without a player.
        ASSERT_EQ(asked.size(), 1) << each.name;
        // The page travels percent-encoded inside the query, so it is decoded before the
        // comparison.
        EXPECT_EQ(asked[0].query().queryItemValue("url", QUrl::FullyDecoded), page) << each.name;
    }
}

TEST(VideoSource, PostFileEntersTheResultOnce)
{
    servePost({{"mediaDetails", media({variant("video/mp4", 5, "https://video.twimg.com/p.mp4")})}});
    test::OwnedHits hits;
    RawHit raw;
    raw.page = QStringLiteral("https://x.com/a/status/1790000000000000000");
    raw.site = QStringLiteral("x.com");
    raw.kind = HitKind::video;
    Hit &hit = hits.add(raw, {{"youtube", 1}});
    const QList<VideoSource> first = test::await(VideoSource::all(&hit));
    // The lookup's result is written back into the hit, which is what lets the next call do
    // without the network.
    EXPECT_EQ(hit.full, QStringLiteral("https://video.twimg.com/p.mp4"));
    // The two file entries are checked by position; further sources may follow them.
    ASSERT_GE(first.size(), 2);
    EXPECT_EQ(first[0], VideoSource::file(QUrl("https://video.twimg.com/p.mp4"), QString()));
    EXPECT_EQ(first[1], VideoSource::file(QUrl("https://video.twimg.com/p.mp4"), raw.page));
    // The count is taken between the two calls. The second finds the address in the hit, so it
    // must return an equal list and leave the number of requests as it was.
    const auto asked = FixtureWeb::shared().requests().size();
    const QList<VideoSource> again = test::await(VideoSource::all(&hit));
    EXPECT_EQ(again, first);
    EXPECT_EQ(FixtureWeb::shared().requests().size(), asked);
}

// The address comes from a remote answer and would be kept in the hit, so a local path has to be
// dropped before it is stored, not just when the sources are listed.
TEST(VideoSource, FileAnswerNeverReachesAResult)
{
    servePost({{"mediaDetails", media({variant("video/mp4", 5, "file:///etc/passwd")})}});
    test::OwnedHits hits;
    RawHit raw;
    raw.page = QStringLiteral("https://x.com/a/status/1790000000000000000");
    raw.kind = HitKind::video;
    Hit &hit = hits.add(raw, {{"youtube", 1}});
    const QList<VideoSource> sources = test::await(VideoSource::all(&hit));
    EXPECT_TRUE(hit.full.isEmpty());
    // Other kinds of source may still be offered for the post; only a file entry would be wrong.
    for (const VideoSource &source : sources)
        EXPECT_NE(source.which(), VideoSource::Kind::file);
}

TEST(VideoSource, VimeoLookupOnlyForVimeoSite)
{
    // Registered before the first call, so that a lookup made for the wrong site would succeed and
    // be noticed.
    FixtureWeb::shared().handle("vimeo.com", "/api/oembed.json", [](const FixtureWeb::Request &) {
        return json({{"html", "<iframe src=\"https://player.vimeo.com/video/555555\"></iframe>"}});
    });
    test::OwnedHits hits;
    RawHit raw;
    raw.page = QStringLiteral("https://vimeo.com/someone/pretty");
    // Not a web address, so it adds no file entry, and the sizes below count other sources alone.
    raw.full = QStringLiteral("none");
    raw.kind = HitKind::video;
    raw.site = QStringLiteral("other.example");
    Hit &other = hits.add(raw, {{"youtube", 1}});
    // The page is the same Vimeo address in both halves and has no number to build a player from.
    // With another site on the result the page is left as the single source, and no request goes
    // out.
    EXPECT_EQ(test::await(VideoSource::all(&other)).size(), 1);
    EXPECT_TRUE(FixtureWeb::shared().requests().isEmpty());
    raw.site = QStringLiteral("vimeo.com");
    Hit &vimeo = hits.add(raw, {{"vimeo", 1}});
    const QList<VideoSource> sources = test::await(VideoSource::all(&vimeo));
    ASSERT_EQ(sources.size(), 2);
    // The looked-up player comes first and is hosted under the Vimeo site, by the same rule that
    // HostOfEmbedPage checks.
    EXPECT_EQ(sources[0], VideoSource::embed(QUrl("https://player.vimeo.com/video/555555?autoplay=1"), QUrl("https://vimeo.com/")));
}

} // namespace
