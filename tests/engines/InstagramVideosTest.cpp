#include "engines/SocialVideos.h"
#include "engines/SocialVideosTesting.h"

#include "engines/Scripts.h"
#include "runtime/SignIn.h"

#include <gtest/gtest.h>

using bingyahoo::asked;
using bingyahoo::endOf;
using test::FixtureWeb;
using namespace socialvideos;

namespace {
const QString kHost = QStringLiteral("www.instagram.com");
const QString kCdn = QStringLiteral("https://scontent.cdninstagram.com/v/");

QStringList shown(const QList<RawHit> &rows)
{
    return socialvideos::lines(rows, {{kCdn, QStringLiteral("cdn:")}});
}

// The pages the run opened, in order (their pictures and the site's service aside).
QStringList pagesOpened()
{
    return pagesAsked(kHost, {"/explore/", "/popular/"});
}

// The keyword page: a reel from the page's data, whose card only fills what the data left
// empty; the video child of a post of several; a card that shows the clip mark; and the
// service's answer caught once the page moved down. Pictures give no rows.
const QStringList kKeywordRows{
    "0 https://www.instagram.com/reel/RK1/ | cdn:rk1-640.jpg | Red cars racing | driver | 31 | 1500 | "
    "2023-11-14T22:13:20.000Z | cdn:rk1-720.mp4?efg=2 | 720x1280 | - | instagram.com | video",
    "1 https://www.instagram.com/reel/CR1/?img_index=1 | cdn:cr1-1.jpg |  |  | 9 | 0 |  | cdn:cr1-1.mp4 | 640x640 | "
    "- | instagram.com | video",
    "2 https://www.instagram.com/p/VP2/ | cdn:vp2.jpg | Video by carla | carla | 0 | 12500 |  |  | 0x0 | - | instagram.com | video",
    "3 https://www.instagram.com/p/AN1/ | cdn:an1.jpg | From the service | racer | 0 | 2500 | 2023-11-15T00:13:20.000Z | "
    "cdn:an1.mp4?x=1 | 1080x1350 | - | instagram.com | video",
};
// The topic page: a video of the page's older data, and a card with its video; the reel seen
// on the keyword page comes again and is left out.
const QStringList kTopicRows{
    "0 https://www.instagram.com/reel/TP2/ | cdn:tp2.jpg | Topic two | tp | 0 | 42 | 2023-11-14T22:13:20.000Z | "
    "cdn:tp2.mp4 | 1080x1920 | - | instagram.com | video",
    "1 https://www.instagram.com/reel/TP1/ | cdn:tp1-poster.jpg |  | tpone | 0 | 0 |  | cdn:tp1.mp4 | 0x0 | - | instagram.com | video",
};
const QStringList kFastRows{
    "0 https://www.instagram.com/reel/FR1/ | cdn:fr1.jpg | Fast one |  | 0 | 0 |  |  | 0x0 | - | instagram.com | video",
};
} // namespace

class InstagramVideos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
        web.handle(kHost, "/explore/search/keyword/", [](const FixtureWeb::Request &) {
            return bingyahoo::html(bingyahoo::fixture("web/www.instagram.com/keyword-videos.html"));
        });
        web.handle(kHost, "/popular/green-cars/", [](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{
                302, "", "text/html", {{"Location", "https://www.instagram.com/accounts/login/?next=%2Fpopular%2F"}}};
        });
        web.handle(kHost, "/popular/acme-logo/", [](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{503, "", "text/plain", {}};
        });
        web.handle(kHost, "/accounts/login/", [](const FixtureWeb::Request &) {
            return bingyahoo::html("<!doctype html><html><body><form>Log in</form></body></html>");
        });
    }
    void TearDown() override { SignIn::shared().setState("instagram", false); }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(InstagramVideos, TagsAreTheWordsLettersAndDigits)
{
    const struct {
        const char *words;
        QStringList tags;
    } cases[] = {
        {"Red Cars!", {"red", "cars"}},
        {"  ¡Hola,  Mundo! 東京2024 ", {"hola", "mundo", "東京2024"}},
        {"acme logo", {"acme", "logo"}},
        {"!!! ?", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(Engines::instagramTags(QString::fromUtf8(c.words)), c.tags);
    }
}

TEST_F(InstagramVideos, SignedInReadsTheKeywordPageTheTopicPageAndWithMoreTwoRelatedTopics)
{
    SignIn::shared().setState("instagram", true);
    pagesearch::Run run(*Engines::byKey("instagram"));

    const bingyahoo::Outcome &outcome = run(Engines::instagramVideos(run.driver, words("Red Cars!", true)));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(shown(outcome.rows), kKeywordRows + kTopicRows + kFastRows);
    // The topic page showed videos, so the hashtag page is never opened; of the related
    // topics holding every tag the two shortest are, and one without videos isn't read.
    EXPECT_EQ(pagesOpened(), (QStringList{"/explore/search/keyword/?q=Red%20Cars%21", "/popular/red-cars/",
                                          "/popular/fast-red-cars/", "/popular/red-cars-racing/"}));
}

TEST_F(InstagramVideos, PublicPagesOnlyWhenSignedOut)
{
    const struct {
        const char *name;
        Query query;
        QStringList opened;
        QStringList rows;
        const char *end;
    } cases[] = {
        // Without the keyword page before it, the reel it showed is new here.
        {"topic page", words("red cars"), {"/popular/red-cars/"},
         kTopicRows + QStringList{"2 https://www.instagram.com/reel/RK1/ | cdn:card-rk1.jpg | Seen before |  | 0 | 0 |  |  | "
                                  "0x0 | - | instagram.com | video"},
         ""},
        {"hashtag page when the topic shows no videos", words("blue cars"),
         {"/popular/blue-cars/", "/explore/tags/bluecars/"},
         {"0 https://www.instagram.com/reel/BC1/ | cdn:bc1.jpg | Blue one |  | 0 | 0 |  |  | 0x0 | - | instagram.com | video"}, ""},
        {"no tags, no pages", words("!!! ?"), {}, {}, ""},
        {"a login wall and nothing found", words("green cars"), {"/popular/green-cars/"}, {}, "signIn: sign in needed"},
        // A page that doesn't load ends the engine; the logo word is a tag too.
        {"logo words", words("acme", false, true), {"/popular/acme-logo/"}, {}, "page: Instagram answered "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        SignIn::shared().setState("instagram", false);
        pagesearch::Run run(*Engines::byKey("instagram"));

        const bingyahoo::Outcome &outcome = run(Engines::instagramVideos(run.driver, c.query));

        if (QString::fromLatin1(c.end).isEmpty())
            EXPECT_EQ(endOf(outcome), "");
        else
            EXPECT_TRUE(endOf(outcome).startsWith(QString::fromLatin1(c.end))) << endOf(outcome).toStdString();
        EXPECT_EQ(shown(outcome.rows), c.rows);
        EXPECT_EQ(pagesOpened(), c.opened);
    }
}

TEST_F(InstagramVideos, SignedInWithoutTagsReadsTheKeywordPageAlone)
{
    SignIn::shared().setState("instagram", true);
    pagesearch::Run run(*Engines::byKey("instagram"));

    const bingyahoo::Outcome &outcome = run(Engines::instagramVideos(run.driver, words("!!!")));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(shown(outcome.rows), kKeywordRows);
    EXPECT_EQ(pagesOpened(), QStringList{"/explore/search/keyword/?q=%21%21%21"});
}

TEST_F(InstagramVideos, TheRelatedSnippetTakesTheTagsAsAList)
{
    pagesearch::Run run(*Engines::byKey("instagram"));
    test::await(run.driver.load("https://www.instagram.com/popular/red-cars/", 30));
    const QString snippet = Scripts::text("instagramRelated");
    const struct {
        QString words;
        const char *answer;
    } cases[] = {
        {R"(["red","cars"])", "fast-red-cars\nred-cars-racing\nred-cars-for-sale-cheap"},
        {R"(["red"])", "red-bikes\nfast-red-cars\nred-cars-racing\nred-cars-for-sale-cheap"},
        // A tag is a list entry, never script text.
        {R"(["x']);document.title='changed';(['"])", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words.toStdString());
        EXPECT_EQ(test::await(run.driver.eval(QString(snippet).replace("__WORDS__", c.words))), c.answer);
    }
    EXPECT_EQ(run.driver.webView().title(), "red cars");
}
