#include "engines/DuckDuckGoTesting.h"
#include "engines/PageSearchTesting.h"
#include "model/SearchModel.h"
#include "runtime/SignIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using bingyahoo::asked;
using bingyahoo::endOf;
using test::FixtureWeb;

// A video search of X, Instagram or Facebook as the search model starts it: the site's
// public videos through Bing and DuckDuckGo first, then the site's own video engine when
// the user may be signed in.
namespace {
Query videos(const QString &text)
{
    Query query = test::wordsQuery(text);
    query.videos = true;
    return query;
}

// Bing turns the route away with its robot check; DuckDuckGo finds no videos.
void servePublicSearches()
{
    FixtureWeb &web = FixtureWeb::shared();
    const QByteArray robot = bingyahoo::fixture("pages/just-a-moment.html");
    web.handle(bingyahoo::kBingHost, "/videos/search", [robot](const FixtureWeb::Request &) { return bingyahoo::html(robot); });
    duck::serveStart();
    web.handle(duck::kHost, "/v.js", [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, QJsonDocument(QJsonObject{{"results", QJsonArray{}}}).toJson(), "application/json", {}};
    });
}

// How often DuckDuckGo's video search was opened for the words on the site's host.
qsizetype duckSearches(const QString &host)
{
    return asked(duck::kHost).count(QStringLiteral("/?q=cats%20site%3A") + host + QStringLiteral("&iax=videos&ia=videos"));
}

FixtureWeb::Answer toLogin(const QByteArray &address)
{
    return {302, "", "text/html", {{"Location", address}}};
}
} // namespace

class SocialVideoSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
        servePublicSearches();
    }
    void TearDown() override
    {
        for (const char *key : {"x", "instagram", "facebook"})
            SignIn::shared().setState(key, false);
    }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(SocialVideoSearch, SignedInXReachesItsOwnVideosAfterOnePublicSearch)
{
    SignIn::shared().setState("x", true);
    web.handle("x.com", "/search", [](const FixtureWeb::Request &) {
        return bingyahoo::html(bingyahoo::fixture("web/x.com/search-videos.html"));
    });
    const std::optional<EngineFlow> flow = SearchModel::dispatch("x", videos("cats"), false);
    ASSERT_TRUE(flow);
    pagesearch::Run run(*Engines::byKey("x"));

    const bingyahoo::Outcome &outcome = run((*flow)(run.driver, videos("cats")));

    EXPECT_EQ(endOf(outcome), "");
    ASSERT_FALSE(outcome.rows.isEmpty());
    EXPECT_EQ(outcome.rows[0].page, "https://x.com/maker/status/101/video/2");
    EXPECT_TRUE(asked("x.com").contains("/search?q=cats%20filter%3Avideos&src=typed_query&f=top"));
    EXPECT_EQ(duckSearches("x.com"), 1);
}

TEST_F(SocialVideoSearch, SignedOutXTakesThePublicRouteAlone)
{
    SignIn::shared().setState("x", false);
    pagesearch::Run run(*Engines::byKey("x"));

    const bingyahoo::Outcome &outcome = run((*SearchModel::dispatch("x", videos("cats"), false))(run.driver, videos("cats")));

    EXPECT_EQ(endOf(outcome), "signIn: sign in needed");
    EXPECT_EQ(asked("www.bing.com").value(0), "/videos/search?q=cats%20site%3Ax.com&setlang=en&adlt=strict");
    EXPECT_EQ(duckSearches("x.com"), 1);
    EXPECT_TRUE(asked("x.com").isEmpty());
}

TEST_F(SocialVideoSearch, EachSignedInSiteReachesItsOwnVideoPage)
{
    const struct {
        const char *key;
        const char *host;
        const char *path;
        const char *target;
        QByteArray login;
    } cases[] = {
        {"instagram", "www.instagram.com", "/explore/search/keyword/", "/explore/search/keyword/?q=cats",
         "https://www.instagram.com/accounts/login/?next=%2F"},
        {"facebook", "www.facebook.com", "/search/videos/", "/search/videos/?q=cats",
         "https://www.facebook.com/login/?next=%2F"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        web.reset();
        servePublicSearches();
        const QString host = QString::fromLatin1(c.host);
        // Turned away at the door: the engine ends at the site's login page.
        for (const char *path : {c.path, "/popular/cats/"})
            web.handle(host, path, [login = c.login](const FixtureWeb::Request &) { return toLogin(login); });
        for (const char *path : {"/accounts/login/", "/login/"}) {
            web.handle(host, path, [](const FixtureWeb::Request &) {
                return bingyahoo::html("<!doctype html><html><body><form>Log in</form></body></html>");
            });
        }
        SignIn::shared().setState(c.key, true);
        pagesearch::Run run(*Engines::byKey(c.key));

        const bingyahoo::Outcome &outcome =
            run((*SearchModel::dispatch(c.key, videos("cats"), false))(run.driver, videos("cats")));

        EXPECT_EQ(asked(host).value(0), c.target);
        // The site's wall sends the search to its public videos, which found nothing: no failure.
        EXPECT_EQ(endOf(outcome), "");
    }
}
