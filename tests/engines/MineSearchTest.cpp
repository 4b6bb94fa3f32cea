/*
 * Checks how a site added by the user is searched: a YouTube channel on the channel's own search
 * page, other sites through DuckDuckGo with the site's host as a filter. mine() stores the
 * address, reloads the engine table and returns the resulting row; searchMine() turns that row
 * into a flow and runs it on a page driver. The tests then compare the reported rows with what the
 * fake web was asked for. Settings, engine table and fake web outlive a test, so the fixture
 * resets the web before each one and clears the stored site after it.
 */
#include "engines/DuckDuckGoTesting.h"
#include "engines/PageSearchTesting.h"
#include "runtime/Mine.h"
#include "runtime/Settings.h"

#include <gtest/gtest.h>

using bingyahoo::endOf;
using test::FixtureWeb;

namespace {
const QString kYouTube = QStringLiteral("www.youtube.com");
const QString kChannelSearch = QStringLiteral("/@maker/search");

// With both flags left out this is a plain picture search by words.
Query words(const QString &text, bool more = false, bool videos = false)
{
    Query query = test::wordsQuery(text);
    query.more = more;
    query.videos = videos;
    return query;
}

// The user's site as the engine table holds it once it is stored.
EngineInfo mine(const QString &url)
{
    // The list is replaced as a whole, so there is one user's site at a time. It must be stored
    // before the reload, which is what brings it into the table. The lookup's result is used
    // unchecked, so `url` has to be an address that loading accepts.
    Settings::setValue(Mine::kSettingsKey, QVariantList{QVariantMap{{QStringLiteral("name"), QStringLiteral("Mine")}, {QStringLiteral("url"), url}}});
    Engines::reloadMine();
    return *Engines::byKey(Mine::key(url));
}

bingyahoo::Outcome searchMine(pagesearch::Run &run, const QString &url, const Query &query)
{
    return run(Engines::mineFlow(mine(url))(run.driver, query));
}

// The rank fills %1 first, then id and title fill %2 and %3 together; the id goes into both the
// page and the thumbnail address. Maker, length and views are the same for each video of the test
// channel.
QString channelVideo(qint64 rank, const QString &id, const QString &title)
{
    return QStringLiteral("%1 https://www.youtube.com/watch?v=%2 | https://i.ytimg.com/vi/%2/hqdefault.jpg | %3 | "
                          "youtube.com | Maker | 190s | 250 views | video")
        .arg(rank)
        .arg(id, title);
}

// The words DuckDuckGo was asked for on its pages, decoded, in order.
QStringList duckWords(const QString &path)
{
    QStringList out;
    for (const auto &request : FixtureWeb::shared().requests()) {
        // Requests without a q are passed over. Full decoding turns "%3A" back into a colon, so a
        // filter reads "site:shop.example".
        if (request.host == duck::kHost && request.path == path && request.query().hasQueryItem("q"))
            out << request.query().queryItemValue("q", QUrl::FullyDecoded);
    }
    return out;
}
} // namespace

class MineSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    void TearDown() override
    {
        // Emptying the stored list isn't enough: the table holds the site until it is reloaded,
        // and a later test could still find it.
        Settings::setValue(Mine::kSettingsKey, QVariantList{});
        Engines::reloadMine();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(MineSearch, AUsersSiteTakesPartInWordAndVideoSearchesOnly)
{
    // The site has to be stored before the lookups below, which know it by its key alone.
    const QString key = mine(QStringLiteral("https://shop.example/@maker")).key;

    EXPECT_TRUE(Engines::flow(key, false));
    EXPECT_TRUE(Engines::videoFlow(key));
    // The second argument asks for a search by picture, which a user's site doesn't offer.
    EXPECT_FALSE(Engines::flow(key, true));
    // A built-in key without a video search and a home-feed key are no user's site.
    EXPECT_FALSE(Engines::videoFlow(QStringLiteral("brand")));
    EXPECT_FALSE(Engines::flow(QStringLiteral("home-commons"), false));
    EXPECT_FALSE(Engines::videoFlow(QStringLiteral("home-commons")));
}

// The channel's part of the path is kept and a tab name such as videos, shorts or Streams is
// dropped with all that follows it, whatever its case. Query and fragment go as well:
// "/channel/UC123/featured?view=0#top" becomes "/channel/UC123/search".
TEST_F(MineSearch, AChannelIsSearchedOnItsOwnSearchPage)
{
    const struct {
        const char *url;
        const char *words;
        const char *target;
    } cases[] = {
        {"https://www.youtube.com/@maker", "cats", "/@maker/search?query=cats"},
        {"https://www.youtube.com/@maker/videos", "cats", "/@maker/search?query=cats"},
        {"https://www.youtube.com/@maker/shorts/anything/else", "cats", "/@maker/search?query=cats"},
        {"https://www.youtube.com/@maker/Streams", "cat videos", "/@maker/search?query=cat%20videos"},
        {"https://www.youtube.com/channel/UC123/featured?view=0#top", "cats", "/channel/UC123/search?query=cats"},
        {"https://www.youtube.com/c/Maker?sub_confirmation=1", "cats & dogs", "/c/Maker/search?query=cats%20%26%20dogs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        web.reset();
        // Handlers are set by path, so the query is cut off: "/@maker/search?query=cats" gives
        // "/@maker/search".
        const QString path = QString::fromLatin1(c.target).section(u'?', 0, 0);
        // The 404 ends the search at once, as this test is only about the address asked for.
        web.handle(kYouTube, path, [](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{404, "", "text/plain", {}};
        });
        pagesearch::Run run(test::engineRow("mine", "Mine"));

        const bingyahoo::Outcome outcome = searchMine(run, QString::fromLatin1(c.url), words(c.words, false, true));

        EXPECT_TRUE(endOf(outcome).startsWith("page: YouTube answered 404")) << endOf(outcome).toStdString();
        // The "&" in "cats & dogs" must arrive as %26, or it would start a new parameter and cut
        // the words short.
        EXPECT_EQ(bingyahoo::asked(kYouTube), QStringList{QString::fromLatin1(c.target)});
    }
}

// A redirect to the consent host ends the engine with a message that tells the user what to do,
// not with an empty result.
TEST_F(MineSearch, AChannelBehindYouTubesCookieChoiceEndsWithWhereToMakeIt)
{
    web.handle(kYouTube, kChannelSearch, [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{302, "", "text/html", {{"Location", "https://consent.youtube.com/m?continue=x"}}};
    });
    pagesearch::Run run(test::engineRow("mine", "Mine"));

    const bingyahoo::Outcome outcome =
        searchMine(run, QStringLiteral("https://www.youtube.com/@maker/videos"), words("cats", false, true));

    EXPECT_EQ(endOf(outcome), "page: YouTube asks for its cookie choice first: open youtube.com once in the Browser");
    EXPECT_TRUE(outcome.rows.isEmpty());
}

// The limit depends on `more`: 6 reads without it and 13 with it. The page always has another
// video to give, so it is the limit that ends the reading.
TEST_F(MineSearch, AChannelIsReadUntilItsLimitNudgingThePageForMoreEachTime)
{
    const struct {
        bool more;
        int reads;
    } cases[] = {{false, 6}, {true, 13}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.more ? "more" : "plain");
        web.clearRequests();
        pagesearch::Run run(test::engineRow("mine", "Mine"));

        const bingyahoo::Outcome outcome =
            searchMine(run, QStringLiteral("https://www.youtube.com/@maker"), words("cats", c.more, true));

        EXPECT_EQ(endOf(outcome), "");
        // The first read finds the initial results; each read brings the next one into view.
        QStringList expected{channelVideo(0, "chanVideo01", "Cat nap"), channelVideo(1, "chanVideo02", "Cat walk")};
        // Two videos are there at the start and each read after the first adds one, so 6 reads
        // give 7 rows and 13 give 14. The ranks run on without a gap: n = 1 has rank 2.
        for (int n = 1; n < c.reads; ++n)
            expected << channelVideo(n + 1, QStringLiteral("nextVideo%1").arg(n, 2, 10, QChar(u'0')),
                                     QStringLiteral("More cats %1").arg(n));
        EXPECT_EQ(bingyahoo::lines(outcome.rows, bingyahoo::video), expected);
        // The count is kept by the page itself. The last read nudges too, so there are as many
        // nudges as reads.
        EXPECT_EQ(test::await(run.driver.eval("String(window.nudges)")), QString::number(c.reads));
        // All reads happen on one loaded page; the channel is requested only once.
        EXPECT_EQ(bingyahoo::asked(kYouTube), QStringList{"/@maker/search?query=cats"});
    }
}

TEST_F(MineSearch, OtherSitesArePicturesFromDuckDuckGoWithinTheirHost)
{
    const struct {
        const char *url;
        const char *asked;
    } cases[] = {
        {"https://shop.example/@maker", "cats maker site:shop.example"},
        {"https://www.example.org", "cats site:example.org"},
        {"https://www.example.org/gallery/cats?page=2", "cats gallery site:example.org"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        web.reset();
        duck::serveStart();
        // The answers lie on another host: the site's own filter is DuckDuckGo's, not ours.
        duck::servePictures({{",,,,,", {duck::Page{{"a", "b"}, false}}}});
        pagesearch::Run run(test::engineRow("mine", "Mine"));

        const bingyahoo::Outcome outcome = searchMine(run, QString::fromLatin1(c.url), words("cats"));

        EXPECT_EQ(endOf(outcome), "");
        // This also shows that the picture service is asked just once.
        EXPECT_EQ(duckWords("/i.js"), QStringList{QString::fromLatin1(c.asked)});
        QStringList pages;
        for (const RawHit &row : outcome.rows)
            pages << row.page;
        EXPECT_EQ(pages, (QStringList{"https://site.example/a", "https://site.example/b"}));
    }
}

TEST_F(MineSearch, OtherSitesAreVideosFromDuckDuckGosVideoSearch)
{
    // The token stands inside a script's address here, and the video search has to find it there.
    duck::serveStart(
        "<script>nrj('/d.js?q=cats&vqd=\"" + duck::kToken + "\"');</script>");
    // The second answer has no duration and lies on another host; it must still be reported.
    web.handle(duck::kHost, QStringLiteral("/v.js"), [](const FixtureWeb::Request &) {
        const QJsonArray results{
            QJsonObject{{"content", "https://videos.example/one"}, {"title", "One cat"}, {"duration", "1:05"}},
            QJsonObject{{"content", "https://elsewhere.example/two"}, {"title", "Two cats"}},
        };
        return FixtureWeb::Answer{200, QJsonDocument(QJsonObject{{"results", results}}).toJson(QJsonDocument::Compact),
                                  "application/json", {}};
    });
    pagesearch::Run run(test::engineRow("mine", "Mine"));

    const bingyahoo::Outcome outcome =
        searchMine(run, QStringLiteral("https://www.videos.example/@maker"), words("cats", false, true));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(duckWords("/v.js"), QStringList{"cats maker site:videos.example"});
    // "1:05" becomes 65 seconds and a missing duration 0. The site is taken from each video's own
    // address, and the thumbnail and maker that the answer lacks stay empty between the bars.
    EXPECT_EQ(bingyahoo::lines(outcome.rows, bingyahoo::video),
              (QStringList{"0 https://videos.example/one |  | One cat | videos.example |  | 65s | 0 views | video",
                           "1 https://elsewhere.example/two |  | Two cats | elsewhere.example |  | 0s | 0 views | video"}));
    // Unlike the social sites' public videos, a user's own site leaves no line in the log.
    EXPECT_FALSE(test::logText().contains("Mine: signed out"));
}
