/*
 * Runs the Facebook video search in a page fed by FixtureWeb and compares the rows, the way the
 * run ended and the log line. Each test first puts its answers and the sign-in state in place,
 * then hands Engines::facebookVideos to a pagesearch::Run, and afterwards may still question the
 * page through the run's driver. The web, the sign-in state and the log are shared with other
 * tests, so the fixture resets the first two, and tests that need only their own log lines cut off
 * what was written before.
 */
#include "engines/SocialVideos.h"
#include "engines/SocialVideosTesting.h"

#include "runtime/SignIn.h"
#include "support/LogTail.h"

#include <gtest/gtest.h>

using bingyahoo::asked;
using bingyahoo::endOf;
using test::FixtureWeb;
using namespace socialvideos;

namespace {
const QString kHost = QStringLiteral("www.facebook.com");

// Shortens the two long media addresses to "cdn:" and "vid:" to keep the expected rows readable.
// What follows the prefix is still compared, the query part included.
QStringList shown(const QList<RawHit> &rows)
{
    return socialvideos::lines(rows, {{QStringLiteral("https://scontent.xx.fbcdn.net/v/"), QStringLiteral("cdn:")},
                                      {QStringLiteral("https://video.xx.fbcdn.net/v/"), QStringLiteral("vid:")}});
}

// The search page: two videos of the page's data (one whose own address lies elsewhere, so
// it gets the watch address), a reel card, a watch card, a post picture that shows a length,
// then a video the site's answer streams in once the page moved down. A watch card of a
// video from the data, a picture post without a length and a post elsewhere give nothing.
const QStringList kRows{
    "0 https://www.facebook.com/carclub/videos/5001/ | cdn:5001.jpg | Fast red cars | Car Club | 95 | 1200 | 3 days ago | "
    "vid:5001-hd.mp4?oh=1 | 1920x1080 | - | facebook.com | video",
    "1 https://www.facebook.com/watch/?v=5002 | cdn:5002.jpg | My reel | Dana | 15 | 77 | 2023-11-14T22:13:20.000Z | "
    "vid:5002.mp4 | 720x1280 | - | facebook.com | video",
    "2 https://www.facebook.com/reel/6001/ | cdn:6001.jpg | Reel by Eve | Eve Cars | 27 | 3400 | Yesterday |  | 0x0 | "
    "- | facebook.com | video",
    "3 https://www.facebook.com/watch/?v=7001 | cdn:7001-card.jpg | Card seven |  | 120 | 12 |  |  | 0x0 | - | facebook.com | video",
    "4 https://www.facebook.com/carclub/posts/pfbid0abc?id=5 | cdn:post.jpg | Carclub shows a red car at full speed |  | "
    "245 | 0 |  |  | 0x0 | - | facebook.com | video",
    "5 https://www.facebook.com/watch/?v=7002 | cdn:7002.jpg | Streamed seven two |  | 0 | 9 |  | vid:7002.mp4 | 0x0 | "
    "- | facebook.com | video",
};

} // namespace

class FacebookVideos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    // Signs out again, so that a test which signed in does not change the outcome of the next one.
    void TearDown() override { SignIn::shared().setState("facebook", false); }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(FacebookVideos, ReadsThePagesDataItsCardsAndTheSitesOwnAnswers)
{
    SignIn::shared().setState("facebook", true);
    pagesearch::Run run(*Engines::byKey("facebook"));

    const bingyahoo::Outcome &outcome = run(Engines::facebookVideos(run.driver, words("red cars")));

    // An empty string means the run ended without an error; a failed one reads like "signIn: sign
    // in needed".
    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(shown(outcome.rows), kRows);
    // One search address was asked for, with the space sent as %20; the streamed video did not
    // come from a second results page.
    EXPECT_EQ(pagesAsked(kHost, {"/search/"}), QStringList{"/search/videos/?q=red%20cars"});
    // The card came first: its values stay, and the answer adds only what it lacked.
    const QString seven = test::await(run.driver.eval(
        "(() => { const r = window.__mvv.map.get('7001'); return [r.title, r.thumb, r.by, r.date, r.full].join(' | '); })()"));
    // Title and thumbnail are the card's, while owner, date and file were added from the answer.
    // Row 3 of kRows shows the same video without those three.
    EXPECT_EQ(seven, "Card seven | https://scontent.xx.fbcdn.net/v/7001-card.jpg | Seven Owner | 2023-11-14T23:13:20.000Z | "
                     "https://video.xx.fbcdn.net/v/7001-hd.mp4");
    // One log line tells what the page held.
    const QString log = test::logText();
    // The 6 read and the 6 found match the six rows of kRows. The expected text stops after a
    // comma, so the fields that follow it in the log are left open.
    EXPECT_TRUE(log.contains(R"(Facebook videos "red cars": 6 read; page {"path":"/search/videos/","found":6,"data":1,)"
                             R"("answers":1,"types":{"Video":4},)"))
        << log.right(600).toStdString();
}

TEST_F(FacebookVideos, TheVideoFeedInsteadOfResultsIsReadOnceWhereItStands)
{
    web.handle(kHost, "/search/videos/", [](const FixtureWeb::Request &) {
        return redirect("https://www.facebook.com/watch/explore/?from=search");
    });
    pagesearch::Run run(*Engines::byKey("facebook"));

    const bingyahoo::Outcome &outcome = run(Engines::facebookVideos(run.driver, words("feed", true)));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(shown(outcome.rows),
              QStringList{"0 https://www.facebook.com/watch/?v=8001 | cdn:8001.jpg | Feed video |  | 180 | 0 |  |  | 0x0 | "
                          "- | facebook.com | video"});
    // The page was never moved down, unlike a results page, where moving down brings in further
    // videos.
    EXPECT_EQ(test::await(run.driver.eval("String(scrollY)")), "0");
    // The log names the path where the page ended up after the redirect, not the search path that
    // was asked for.
    EXPECT_TRUE(test::logText().contains(R"(Facebook videos "feed": 1 read; page {"path":"/watch/explore/")"));
}

TEST_F(FacebookVideos, SignInRules)
{
    const QByteArray nothing = "<p>We didn't find any results</p>";
    // The same empty page has two meanings: signed out it ends in a request to sign in, signed in
    // it is a true result of no rows. Both write the log line, while a redirect to the login or
    // checkpoint ends the run without one.
    const struct {
        const char *name;
        bool signedIn;
        FixtureWeb::Answer page;
        const char *end;
        bool logged;
    } cases[] = {
        {"sent to its login", true, redirect("https://www.facebook.com/login/?next=%2Fsearch%2Fvideos%2F"),
         "signIn: sign in needed", false},
        {"sent to a checkpoint", true, redirect("https://www.facebook.com/checkpoint/1501092823525282/"),
         "signIn: sign in needed", false},
        {"nothing found, signed out", false, html(nothing), "signIn: sign in needed", true},
        {"nothing found, signed in", true, html(nothing), "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        // The answer is copied into the handler, which therefore does not depend on the loop's
        // variable.
        web.handle(kHost, "/search/videos/", [page = c.page](const FixtureWeb::Request &) { return page; });
        web.handle(kHost, "/login/", [](const FixtureWeb::Request &) { return html("<form>Log in</form>"); });
        web.handle(kHost, "/checkpoint/1501092823525282/", [](const FixtureWeb::Request &) {
            return html("<p>Confirm it's you</p>");
        });
        SignIn::shared().setState("facebook", c.signedIn);
        // The last two cases write the same log line, so only text added after this point may
        // count for the current one.
        const QString before = test::logText();
        pagesearch::Run run(*Engines::byKey("facebook"));

        const bingyahoo::Outcome &outcome = run(Engines::facebookVideos(run.driver, words("cats")));

        EXPECT_EQ(endOf(outcome), c.end);
        EXPECT_TRUE(outcome.rows.isEmpty());
        const QString written = test::logText().mid(before.size());
        EXPECT_EQ(written.contains(R"(Facebook videos "cats": 0 read; page {"path":"/search/videos/","found":0,)"),
                  c.logged)
            << written.toStdString();
    }
}

TEST_F(FacebookVideos, TheLogLineKeepsTheWordsAsTyped)
{
    web.handle(kHost, "/search/videos/", [](const FixtureWeb::Request &) {
        return html("<p>We didn't find any results</p>");
    });
    SignIn::shared().setState("facebook", true);
    const qint64 from = test::logSize();
    pagesearch::Run run(*Engines::byKey("facebook"));

    // The words hold %1 and %2, the place markers of QString::arg. If they were put in before a
    // later arg call, that call would replace the markers inside them, and the line would no
    // longer show "50%2 off %1".
    run(Engines::facebookVideos(run.driver, words("50%2 off %1")));

    const QString written = test::logSince(from);
    EXPECT_TRUE(written.contains(R"(Facebook videos "50%2 off %1": 0 read; page {)")) << written.toStdString();
}
