/*
 * Runs TikTok video searches against a web answered from fixtures and compares the rows, how the
 * search ended and which addresses were asked for. The first class resets the shared web and
 * registers the batch answer before each test; a test then adds its search page and, where needed,
 * a tag page. These handlers must be in place before the search starts, because the requests come
 * during it. The second class runs the engine through a driver the test can reach, so that a
 * callback can act for the user when a robot check begins a wait.
 */
#include "engines/PageSearchTesting.h"
#include "engines/PictureEnginesTesting.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("www.tiktok.com");
const QString kCdn = QStringLiteral("https://p16-sign.tiktokcdn-us.com/");

// A video row in one line: rank, page, thumbnail, title, channel, length, views, date, size.
QString video(const RawHit &hit)
{
    return QString::number(hit.rank) + u' '
        + QStringList{hit.page, hit.thumb, hit.title, hit.site, hit.by, QString::number(hit.duration),
                      QString::number(hit.views), hit.date, QString::number(hit.width) + u'x' + QString::number(hit.height),
                      bingyahoo::kindName(hit.kind)}
              .join(QStringLiteral(" | "));
}

FixtureWeb::Answer fixturePage(const QString &name)
{
    return bingyahoo::html(bingyahoo::fixture(QStringLiteral("web/www.tiktok.com/pages/") + name));
}

// The batch the search page fetches itself when scrolled: one video, and no more after it.
FixtureWeb::Answer batch(const FixtureWeb::Request &)
{
    // createTime counts seconds since 1970: 1700000100 is 2023-11-14 at 22:15:00 UTC, the date
    // expected in the row with rank 3. The nickname becomes the channel, while uniqueId goes into
    // the page address.
    const QJsonObject fish{{"id", "666"},
                           {"desc", "Fish"},
                           {"createTime", 1700000100},
                           {"author", QJsonObject{{"uniqueId", "fish"}, {"nickname", "Fish Keeper"}}},
                           {"stats", QJsonObject{{"playCount", 5}}},
                           {"video", QJsonObject{{"duration", 9}, {"width", 720}, {"height", 1280}, {"cover", kCdn + "666.jpg"}}}};
    return json(QJsonObject{{"item_list", QJsonArray{fish}}, {"has_more", 0}});
}

// Ranks 0 to 2 come from the search page and rank 3 from the batch, so the order matters too.
// Values that are lacking show as 0, 0x0 or an empty date.
const QStringList kSearchRows{
    "0 https://www.tiktok.com/@cat/video/111 | " + kCdn
        + "111-cover.jpg | Cute cat | tiktok.com | Cat Person | 15 | 1200 | 2023-11-14T22:13:20.000Z | 1080x1920 | video",
    "1 https://www.tiktok.com/@dog/video/444 | " + kCdn + "444-card.jpg | Dog on a card | tiktok.com | dogfan | 0 | 0 | 2-14 | 0x0 | video",
    "2 https://www.tiktok.com/@bird/video/555 | " + kCdn + "555-960.jpg | Bird | tiktok.com | @bird | 20 | 77 |  | 0x0 | video",
    "3 https://www.tiktok.com/@fish/video/666 | " + kCdn
        + "666.jpg | Fish | tiktok.com | Fish Keeper | 9 | 5 | 2023-11-14T22:15:00.000Z | 720x1280 | video",
};
} // namespace

class TikTok : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The web is one object for all tests; without the reset, requests counted in one test
        // could include those of the tests before it.
        web.reset();
        web.handle(kHost, QStringLiteral("/api/search/item/full/"), batch);
    }

    void serveSearch(const QString &name)
    {
        web.handle(kHost, QStringLiteral("/search/video"), [name](const FixtureWeb::Request &) { return fixturePage(name); });
    }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(TikTok, ReadsCardsFromTheirRecordsTheirOwnTextsAndTheBatchesThePageFetches)
{
    serveSearch(QStringLiteral("search.html"));

    const Outcome outcome = search(*Engines::videoFlow("tiktok"), "tiktok", words("cute cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kHost, "/search/video"), QStringList{"/search/video?q=cute%20cats"});
    // The page asked its batch once, answered unchanged; picture posts never show.
    EXPECT_EQ(targets(kHost, "/api/search/item/full/").size(), 1);
    EXPECT_EQ(bingyahoo::lines(outcome.rows, video), kSearchRows);
    // The tag page is read only when more results are wanted, and this query does not ask for
    // them.
    EXPECT_TRUE(targets(kHost, "/tag/cutecats").isEmpty());
}

TEST_F(TikTok, WithMoreResultsAlsoReadsTheTagPageReportingEachVideoOnce)
{
    serveSearch(QStringLiteral("search.html"));
    // The tag page lists a video already found and a new one.
    web.handle(kHost, QStringLiteral("/tag/cutecats"), [](const FixtureWeb::Request &) {
        // Video 111 has another thumbnail here, yet the expected rows keep 111-cover.jpg: the
        // first report wins. For the new video the description goes before the alt text, and the
        // shown name owlish before the owl of its address.
        return page("<div data-e2e=\"challenge-item\"><a href=\"/@cat/video/111\"><img src=\"" + kCdn + "111-again.jpg\"></a></div>"
                    "<div data-e2e=\"challenge-item\"><a href=\"/@owl/video/777\"><img src=\"" + kCdn + "777.jpg\" alt=\"Owl\"></a>"
                    "<div data-e2e=\"challenge-item-desc\">Owl at night</div><a data-e2e=\"challenge-item-username\">owlish</a></div>");
    });

    const Outcome outcome = search(*Engines::videoFlow("tiktok"), "tiktok", words("Cute Cats!", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kHost, "/tag/cutecats"), QStringList{"/tag/cutecats"});
    // The search holds ranks 0 to 3. The repeated video uses up rank 4 without giving a row, so
    // the new one gets 5.
    QStringList expected = kSearchRows;
    // The repeat keeps its place in the answer: the new video ranks after it.
    expected << "5 https://www.tiktok.com/@owl/video/777 | " + kCdn + "777.jpg | Owl at night | tiktok.com | owlish | 0 | 0 |  | 0x0 | video";
    EXPECT_EQ(bingyahoo::lines(outcome.rows, video), expected);
}

TEST_F(TikTok, TheTagIsTheWordsLettersAndDigitsAndAnEmptyOneIsNeverAsked)
{
    // Case is folded and spaces and punctuation fall out, so several words join into one tag. The
    // underscore in the next case stays.
    EXPECT_EQ(Engines::tiktokTag(QStringLiteral("Cute Cats!")), "cutecats");
    EXPECT_EQ(Engines::tiktokTag(QStringLiteral("Котики_2024 ❤")), "котики_2024");
    EXPECT_EQ(Engines::tiktokTag(QStringLiteral("?! ❤ #")), "");
    // Letters beyond the Basic Multilingual Plane (Gothic, Deseret) are letters too.
    EXPECT_EQ(Engines::tiktokTag(QStringLiteral("\U00010330\U00010331 \U00010400x")), QStringLiteral("\U00010330\U00010331\U00010428x"));

    web.handle(kHost, QStringLiteral("/search/video"), [](const FixtureWeb::Request &) {
        return page(QStringLiteral("<p>No results found</p>"));
    });
    const Outcome outcome = search(*Engines::videoFlow("tiktok"), "tiktok", words("?! #", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(outcome.rows.isEmpty());
    // More results were asked for, so only the empty tag keeps the tag page from being read.
    // Matching the prefix also catches a request for the bare /tag/.
    for (const auto &request : web.requests())
        EXPECT_FALSE(request.path.startsWith(QStringLiteral("/tag/"))) << request.target().toStdString();
}

// Records how the robot wait went. The callback given to run() should bring the wait to an end, or
// the test sits through all of it, 45 seconds when unwatched.
class TikTokRobot : public TikTok
{
protected:
    // One search with the engine's row, noting every turn of the robot wait; `onWait` acts
    // for the user when the wait begins.
    Outcome run(const Query &query, const std::function<void(EngineDriver &)> &onWait, bool watched = false)
    {
        pagesearch::Run search(*Engines::byKey("tiktok"));
        search.driver.watched = watched;
        // Busy, as a run of the scheduler holds it.
        search.driver.setBusy(true);
        // The driver's state must agree with each report: already waiting when true is told, no
        // longer waiting when false is told.
        search.driver.onRobot = [&](bool waiting) {
            told.append(waiting);
            if (waiting) {
                EXPECT_TRUE(search.driver.waitingUser());
                onWait(search.driver);
            } else {
                EXPECT_FALSE(search.driver.waitingUser());
            }
        };
        Outcome outcome = search(Engines::tiktokVideos(search.driver, query));
        waitingAfter = search.driver.waitingUser();
        return outcome;
    }

    // A wait that began and ended leaves true, false. The list adds up over the runs of one test,
    // so a loop has to clear it first.
    QList<bool> told;
    bool waitingAfter = false;
};

TEST_F(TikTokRobot, AnUnansweredCheckShowsAsWaitingAndEndsWithTheRobotError)
{
    serveSearch(QStringLiteral("robot.html"));
    // Moving the deadline to the present lets the wait run out without its usual length.
    const auto expire = [](EngineDriver &driver) { driver.userDeadline = EngineDriver::Clock::now(); };

    const Outcome outcome = run(words("cats"), expire);

    EXPECT_EQ(bingyahoo::endOf(outcome), "robot: robot check");
    EXPECT_EQ(told, (QList<bool>{true, false}));
    EXPECT_TRUE(outcome.rows.isEmpty());
    EXPECT_TRUE(test::logText().contains("TikTok: robot check at https://www.tiktok.com/search/video?q=cats"));
}

// However the wait ends, it ends: the search no longer shows the engine as waiting.
TEST_F(TikTokRobot, TheWaitEndsOnEveryWayOut)
{
    serveSearch(QStringLiteral("robot.html"));
    // Each act is a plain function pointer, so its lambda can capture nothing and reaches the
    // search only through the driver. The cancel comes from a timer 300 ms later, so that it falls
    // into the wait and not into the callback.
    const struct {
        const char *name;
        void (*act)(EngineDriver &);
        const char *end;
    } cases[] = {
        {"unanswered", [](EngineDriver &driver) { driver.userDeadline = EngineDriver::Clock::now(); }, "robot: robot check"},
        {"cancelled", [](EngineDriver &driver) { QTimer::singleShot(300, [token = driver.token] { token.cancel(); }); },
         "cancelled"},
        // The page's text, which the wait's next look reads, never lets go of the page's thread.
        {"the page stops answering",
         [](EngineDriver &driver) {
             // The loop starts only when innerText is read, so this script itself still finishes.
             // It ends in 'ok' to yield a plain string instead of the body element that
             // defineProperty returns.
             driver.eval(QStringLiteral("Object.defineProperty(document.body, 'innerText', { get() { for (;;) {} } }); 'ok'"));
         },
         "timeout: TikTok took too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        const Outcome outcome = run(words("cats"), c.act);
        EXPECT_EQ(bingyahoo::endOf(outcome), c.end);
        EXPECT_EQ(told, (QList<bool>{true, false}));
        EXPECT_FALSE(waitingAfter);
        EXPECT_TRUE(outcome.rows.isEmpty());
    }
}

TEST_F(TikTokRobot, TheWaitIsTheLongOneWhileTheUserWatchesThePage)
{
    serveSearch(QStringLiteral("robot.html"));
    const struct {
        const char *name;
        bool watched;
        int seconds;
    } cases[] = {{"unwatched", false, 45}, {"watched", true, 600}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        told.clear();
        // Stays 0 if no wait begins, which then fails the check against 45 or 600.
        qint64 wait = 0;
        const Outcome outcome = run(words("cats"), [&](EngineDriver &driver) {
            // The cast drops fractions, so 44.9 seconds left count as 44; the tolerance of 2 below
            // allows for that.
            wait = std::chrono::duration_cast<std::chrono::seconds>(driver.userDeadline - EngineDriver::Clock::now()).count();
            // The user looks away, and the wait runs out.
            driver.watched = false;
            driver.userDeadline = EngineDriver::Clock::now();
        }, c.watched);
        EXPECT_EQ(bingyahoo::endOf(outcome), "robot: robot check");
        EXPECT_NEAR(double(wait), c.seconds, 2);
    }
}

TEST_F(TikTokRobot, AnAnsweredCheckGoesOnReadingThePage)
{
    serveSearch(QStringLiteral("robot.html"));

    const Outcome outcome = run(words("cats"), [](EngineDriver &driver) {
        // The fixture page has to define answerCheck(). The same run then goes on and finds the
        // video behind the check.
        driver.eval(QStringLiteral("window.answerCheck()"));
    });

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(told, (QList<bool>{true, false}));
    ASSERT_EQ(outcome.rows.size(), 1);
    EXPECT_EQ(outcome.rows[0].page, "https://www.tiktok.com/@cat/video/901");
    EXPECT_EQ(outcome.rows[0].title, "After the check");
}

TEST_F(TikTokRobot, ACheckAfterRowsWereFoundEndsQuietlyWithThem)
{
    serveSearch(QStringLiteral("late-robot.html"));

    // Reaching this callback is itself the failure; the empty told list below confirms that no
    // wait was reported.
    const Outcome outcome = run(words("cats"), [](EngineDriver &) { ADD_FAILURE() << "no wait after rows were found"; });

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(told.isEmpty());
    ASSERT_EQ(outcome.rows.size(), 1);
    EXPECT_EQ(outcome.rows[0].page, "https://www.tiktok.com/@cat/video/801");
}
