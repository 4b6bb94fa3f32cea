#include "engines/SocialVideos.h"
#include "engines/SocialVideosTesting.h"

#include "runtime/SignIn.h"

#include <gtest/gtest.h>

using bingyahoo::asked;
using bingyahoo::endOf;
using test::FixtureWeb;
using namespace socialvideos;

namespace {
const QString kHost = QStringLiteral("x.com");
const QString kTop = QStringLiteral("/search?q=cats%20filter%3Avideos&src=typed_query&f=top");
const QString kLive = QStringLiteral("/search?q=cats%20filter%3Avideos&src=typed_query&f=live");

// The search page's videos: first from the cards on screen (one with the view layer's post
// data and its quoted post, one drawn alone), then from the site's answers caught once the
// page moved down. The answers repeat the bare card's post and carry a post of two videos,
// whose second shares the first one's page.
const QStringList kRows{
    "0 https://x.com/maker/status/101/video/2 | https://pbs.twimg.com/ext_tw_video_thumb/101/pu/img/7_101.jpg | "
    "Cats on a train | Maker @maker | 13 | 1200 | 2018-10-10T20:19:24.000Z | "
    "https://video.twimg.com/ext_tw_video/101/pu/vid/1280x720/7_101.mp4?tag=12 | 1280x720 | nsfw | x.com | video",
    "1 https://x.com/other/status/150 | https://pbs.twimg.com/ext_tw_video_thumb/150/pu/img/7_150.jpg | "
    "A long note about cats | @other | 13 | 0 | not a date | "
    "https://video.twimg.com/ext_tw_video/150/pu/vid/1280x720/7_150.mp4?tag=12 | 1280x720 | - | x.com | video",
    "2 https://x.com/quiet/status/102 | https://pbs.twimg.com/tweet_video_thumb/quiet.jpg | A cat jumps high | "
    "Quiet One @quiet | 42 | 5300 | 2024-05-01T10:00:00.000Z | https://video.twimg.com/tweet_video/quiet.mp4 | 0x0 | - | "
    "x.com | video",
    "3 https://x.com/maker/status/103 | https://pbs.twimg.com/ext_tw_video_thumb/103/pu/img/7_103a.jpg | Post 103 | "
    "Maker @maker | 13 | 0 | 2024-05-02T08:00:00.000Z | "
    "https://video.twimg.com/ext_tw_video/103/pu/vid/1280x720/7_103a.mp4?tag=12 | 1280x720 | - | x.com | video",
    "5 https://x.com/news/status/105/video/1 | https://pbs.twimg.com/amplify_video_thumb/105/img/t.jpg | Old style |  | "
    "61 | 0 | 2024-05-03T09:00:00.000Z | https://video.twimg.com/amplify_video/105/vid/avc1/720x1280/a.mp4 | 720x1280 | - | "
    "x.com | video",
    // Only the site's own hosts stand for a post's page; elsewhere the post is named by its id.
    "6 https://x.com/i/web/status/107 | https://pbs.twimg.com/amplify_video_thumb/107/img/t.jpg | Shared elsewhere |  | "
    "3 | 0 | 2024-05-03T10:00:00.000Z | https://video.twimg.com/amplify_video/107/vid/a.mp4 | 0x0 | - | x.com | video",
};

} // namespace

class XVideos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
        SignIn::shared().setState("x", true);
    }
    void TearDown() override { SignIn::shared().setState("x", false); }

    void serveSearch()
    {
        web.handle(kHost, "/search", [](const FixtureWeb::Request &) {
            return bingyahoo::html(bingyahoo::fixture("web/x.com/search-videos.html"));
        });
    }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(XVideos, ReadsThePostsDataTheirCardsAndTheSitesOwnAnswers)
{
    serveSearch();
    pagesearch::Run run(*Engines::byKey("x"));

    const bingyahoo::Outcome &outcome = run(Engines::xVideos(run.driver, words("cats")));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(lines(outcome.rows), kRows);
    // Only the top tab without more; the search answers were asked by the page itself.
    EXPECT_EQ(pagesAsked(kHost, {"/search"}), QStringList{kTop});
    EXPECT_TRUE(asked(kHost).contains("/i/api/graphql/Q2d/UserTweets?variables=%7B%7D"));
    // The bare card's row made way for its post's data once that arrived.
    const QString keys = test::await(run.driver.eval("JSON.stringify(Array.from(window.__mvv.map.keys()))"));
    EXPECT_EQ(keys, R"(["7_101","7_150","16_102","7_103a","7_103b","9105","9107"])");
}

TEST_F(XVideos, WithMoreTheLiveTabFollowsAndAnswersOnlyWhatIsNew)
{
    serveSearch();
    pagesearch::Run run(*Engines::byKey("x"));

    const bingyahoo::Outcome &outcome = run(Engines::xVideos(run.driver, words("cats", true)));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(lines(outcome.rows), kRows);
    EXPECT_EQ(pagesAsked(kHost, {"/search"}), (QStringList{kTop, kLive}));
}

TEST_F(XVideos, SignInRules)
{
    const QByteArray empty = R"(<div data-testid="emptyState">No results for "cats"</div>)";
    const struct {
        const char *name;
        bool signedIn;
        FixtureWeb::Answer page;
        bool asked;
        const char *end;
    } cases[] = {
        // Known signed out: the site isn't even asked.
        {"signed out", false, html(empty), false, "signIn: sign in needed"},
        {"sent to its login", true,
         {302, "", "text/html", {{"Location", "https://x.com/i/flow/login?redirect_after_login=%2Fsearch"}}}, true,
         "signIn: sign in needed"},
        // A search without videos for a signed-in user is no failure.
        {"nothing found", true, html(empty), true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        web.handle(kHost, "/search", [page = c.page](const FixtureWeb::Request &) { return page; });
        web.handle(kHost, "/i/flow/login", [](const FixtureWeb::Request &) { return html("<form>Sign in to X</form>"); });
        SignIn::shared().setState("x", c.signedIn);
        pagesearch::Run run(*Engines::byKey("x"));

        const bingyahoo::Outcome &outcome = run(Engines::xVideos(run.driver, words("cats")));

        EXPECT_EQ(endOf(outcome), c.end);
        EXPECT_TRUE(outcome.rows.isEmpty());
        EXPECT_EQ(asked(kHost).contains(kTop), c.asked);
    }
}

TEST_F(XVideos, ATabThatDoesNotLoadEndsTheEngine)
{
    web.handle(kHost, "/search", [](const FixtureWeb::Request &) { return FixtureWeb::Answer{503, "", "text/plain", {}}; });
    pagesearch::Run run(*Engines::byKey("x"));

    const bingyahoo::Outcome &outcome = run(Engines::xVideos(run.driver, words("cats", true)));

    EXPECT_TRUE(endOf(outcome).startsWith("page: X answered 503")) << endOf(outcome).toStdString();
    EXPECT_EQ(asked(kHost), QStringList{kTop});
}
