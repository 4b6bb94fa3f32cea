/*
 * Runs the two home runners that work from the user's recent words, YouTube and the social one,
 * against a fixture web that records requests. The words are passed in as a list, newest first,
 * and each test then compares the searches that went out with the rows and the ending in the run's
 * outcome. The two differ on failure: YouTube stops at the first failed search, while the social
 * runner passes over it and stops only when cancelled. Handlers and recorded requests live in one
 * shared object, so they are reset before each test.
 */
#include "saved/HomeFeed.h"

#include "engines/PageSearchTesting.h"
#include "engines/PictureEnginesTesting.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kYouTube = QStringLiteral("www.youtube.com");
const QString kTikTok = QStringLiteral("www.tiktok.com");
const QString kDuck = QStringLiteral("duckduckgo.com");
// Five words, more than either runner takes, so that the limits of three for YouTube and two for
// the social runner show.
const QStringList kWords{"Newest", "second", "third", "fourth", "fifth"};

// YouTube's results page with its configuration, and a service that answers one video for
// each search, named after the searched words, without a next page.
void serveYouTube(FixtureWeb &web)
{
    web.handle(kYouTube, "/results", [](const FixtureWeb::Request &) {
        return page("<script>var ytcfg = {data_: {INNERTUBE_CONTEXT: {client: {clientName: 'WEB', clientVersion: "
                    "'2.2025'}}, INNERTUBE_CLIENT_VERSION: '2.2025', INNERTUBE_CONTEXT_CLIENT_NAME: 1, VISITOR_DATA: "
                    "'v'}};</script><p>results</p>");
    });
    web.handle(kYouTube, "/youtubei/v1/search", [](const FixtureWeb::Request &request) {
        // The searched words come back in the answer: a search for "Newest" gives the video
        // "v-Newest" titled "About Newest", which ties each row to its search.
        const QString words = QJsonDocument::fromJson(request.body).object().value("query").toString();
        const QJsonObject video{{"videoRenderer", QJsonObject{{"videoId", "v-" + words},
                                                              {"title", QJsonObject{{"simpleText", "About " + words}}}}}};
        const QJsonArray contents{QJsonObject{{"itemSectionRenderer", QJsonObject{{"contents", QJsonArray{video}}}}}};
        return json({{"contents", contents}});
    });
}

// Reads the searches from the results pages loaded, not from the service calls, so a search counts
// even if its page never got as far as calling the service.
QStringList youtubeSearches()
{
    QStringList list;
    for (const auto &request : requests(kYouTube, "/results"))
        list << request.query().queryItemValue("search_query", QUrl::FullyDecoded);
    return list;
}

// Each site's searches in the order they went out: "tiktok <words>" or "duck <words>".
QStringList socialSearches()
{
    QStringList list;
    for (const auto &request : FixtureWeb::shared().requests()) {
        // Requests without q are left out. DuckDuckGo requests with the same words are listed
        // once, whereas a repeated TikTok search would show up twice.
        const QString words = request.query().queryItemValue("q", QUrl::FullyDecoded);
        if (request.host == kTikTok && !words.isEmpty())
            list << "tiktok " + words;
        else if (request.host == kDuck && !words.isEmpty() && !list.contains("duck " + words))
            list << "duck " + words;
    }
    return list;
}
} // namespace

class HomeRecent : public ::testing::Test
{
protected:
    void SetUp() override { web.reset(); }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(HomeRecent, YouTubeSearchesTheNewestThreeWordsForTheirNewestVideos)
{
    serveYouTube(web);
    pagesearch::Run run(*Engines::byKey("home-youtube"));

    // The recent words go in as the first argument; the query itself is empty, so the searches can
    // come only from the list.
    run(HomeFeed::youtubeFor(kWords, run.driver, words("")));

    EXPECT_EQ(bingyahoo::endOf(run.outcome), "");
    EXPECT_EQ(youtubeSearches(), (QStringList{"Newest", "second", "third"}));
    // This loop alone would pass with no service calls at all; the titles compared below prove
    // that there were three.
    for (const auto &request : requests(kYouTube, "/youtubei/v1/search")) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        EXPECT_EQ(body.value("params").toString(), "CAISAhAB");
    }
    QStringList titles;
    for (const RawHit &hit : run.outcome.rows)
        titles << hit.title;
    EXPECT_EQ(titles, (QStringList{"About Newest", "About second", "About third"}));
}

TEST_F(HomeRecent, YouTubeEndsWithTheFirstFailedSearchKeepingWhatCameBefore)
{
    serveYouTube(web);
    // Registered after serveYouTube, this takes the place of its results page, while its search
    // service stays. "Newest" gets a working page and "second" a redirect to an address with
    // /sorry/, the mark in this engine's captcha list.
    web.handle(kYouTube, "/results", [](const FixtureWeb::Request &request) {
        // The site's robot check, which nobody answers here.
        if (request.query().queryItemValue("search_query") == "second")
            return FixtureWeb::Answer{302, "", "text/html", {{"Location", "https://www.youtube.com/sorry/index"}}};
        return page("<script>var ytcfg = {data_: {INNERTUBE_CONTEXT: {client: {clientName: 'WEB', clientVersion: "
                    "'2.2025'}}, INNERTUBE_CLIENT_VERSION: '2.2025', INNERTUBE_CONTEXT_CLIENT_NAME: 1, VISITOR_DATA: "
                    "'v'}};</script><p>results</p>");
    });
    pagesearch::Run run(*Engines::byKey("home-youtube"));

    run(HomeFeed::youtubeFor(kWords, run.driver, words("")));

    // Only the first five letters are compared, which leaves the rest of the message free.
    EXPECT_EQ(bingyahoo::endOf(run.outcome).left(5), "robot");
    // "third" is missing: nothing more is asked after the failure.
    EXPECT_EQ(youtubeSearches(), (QStringList{"Newest", "second"}));
    ASSERT_EQ(run.outcome.rows.size(), 1);
    EXPECT_EQ(run.outcome.rows[0].title, "About Newest");
}

TEST_F(HomeRecent, SocialSearchesTikTokThenXForTheNewestTwoWordsPassingOverFailures)
{
    // Neither site answers anything useful: every search fails, and the runner goes on.
    pagesearch::Run run(*Engines::byKey("home-social"));

    run(HomeFeed::socialFor(kWords, run.driver, words("")));

    // An empty ending stands for a normal one, so four failed searches don't count as an error of
    // the runner.
    EXPECT_EQ(bingyahoo::endOf(run.outcome), "");
    // Both sites are asked for one word before the next word starts, and X is searched through
    // DuckDuckGo with site:x.com added to the words.
    EXPECT_EQ(socialSearches(), (QStringList{"tiktok Newest", "duck Newest site:x.com", "tiktok second",
                                             "duck second site:x.com"}));
    EXPECT_TRUE(run.outcome.rows.isEmpty());
}

TEST_F(HomeRecent, WithoutRecentWordsBothEndAtOnceAskingNothing)
{
    for (const char *key : {"home-youtube", "home-social"}) {
        SCOPED_TRACE(key);
        // Both passes of the loop use the same web, so the second must not see requests of the
        // first.
        web.clearRequests();
        pagesearch::Run run(*Engines::byKey(key));
        run(QString(key) == "home-youtube" ? HomeFeed::youtubeFor({}, run.driver, words(""))
                                            : HomeFeed::socialFor({}, run.driver, words("")));
        EXPECT_EQ(bingyahoo::endOf(run.outcome), "");
        EXPECT_TRUE(FixtureWeb::shared().requests().isEmpty());
    }
}

TEST_F(HomeRecent, ACancelledSearchEndsTheSocialRunner)
{
    pagesearch::Run run(*Engines::byKey("home-social"));
    // Cancelled before the runner starts. Since it passes over failed searches, this makes sure
    // that a cancellation isn't swallowed as one more failure.
    run.driver.token.cancel();

    run(HomeFeed::socialFor(kWords, run.driver, words("")));

    EXPECT_EQ(bingyahoo::endOf(run.outcome), "cancelled");
}
