/*
 * Runs one EngineDriver at a time, for the most part, against pages served by FixtureWeb, and
 * checks what its callers get back as answers, rows or errors. Most tests load a page first and
 * then look into it with run, eval or wait, because scripts work on whatever page the driver
 * shows. The robot check tests steer the driver through its onRobot callback, which is told when a
 * wait for the user starts and ends. Failures come as EngineError, with a kind and a text, and a
 * cancelled token comes as Cancelled.
 */
#include "runtime/EngineDriver.h"

#include "platform/PageHost.h"
#include "platform/WebPage.h"
#include "runtime/SignIn.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using test::FixtureWeb;

namespace {
// Its title, "Example results", is what the tests look for to tell that this page is the one
// shown.
const QString kResults = QStringLiteral("https://www.example.com/engine/results.html");

// Everything but the driver is taken by value, so the texts and the query live in the coroutine's
// frame while it is suspended. The driver is only referred to and has to outlive the task.
QCoro::Task<QString> loadAndRun(EngineDriver &driver, QString address, QString script, Query query, double timeout)
{
    // The script needs the loaded page as its origin, so the run must not start before the load
    // has ended. A failed load throws here and the script is never run.
    co_await driver.load(address, 20);
    co_return co_await driver.run(script, query, timeout);
}

// Waits for the task and hands back the EngineError it ended with, so a test can check kind and
// text. Other exceptions, such as Cancelled, pass through to the caller.
template<typename T>
EngineError engineErrorOf(QCoro::Task<T> task)
{
    try {
        test::await(std::move(task));
    } catch (const EngineError &error) {
        return error;
    }
    // ADD_FAILURE marks the test as failed but doesn't leave the function, so an error still has
    // to be returned for the caller's checks to work on.
    ADD_FAILURE() << "no engine error";
    return EngineError::page(QStringLiteral("none"));
}
} // namespace

class EngineDriverTest : public ::testing::Test
{
protected:
    // Runs before the test's body, so the engine host is in use by the time the body makes its
    // driver.
    void SetUp() override { test::useEngineHost(); }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(EngineDriverTest, RunsAScraperThatFetchesItsOwnOriginAndAnswersRows)
{
    EngineDriver driver(test::engineRow("example", "Example"));
    // The address is relative, so the page's own origin answers it. Q holds the query's words, and
    // encodeURIComponent turns "red car" into red%20car, which is the request looked for below.
    const QString script = QStringLiteral(R"(
        const answer = await fetch('/engine/rows.json?q=' + encodeURIComponent(Q));
        const json = await answer.json();
        return json.hits.map(h => ({ full: h.src, page: h.page, title: h.caption + ' ' + Q, w: h.w, h: h.h }));
    )");
    const QString answer = test::await(loadAndRun(driver, kResults, script, test::wordsQuery("red car"), 20));
    const QList<RawHit> rows = RawHit::list(answer);
    // An assertion that stops the test, because the lines below index both rows.
    ASSERT_EQ(rows.size(), 2);
    // The script joins caption and query: "First" + " " + "red car". This shows Q arriving
    // unencoded in the script, while the address carries it encoded.
    EXPECT_EQ(rows[0].title, "First red car");
    EXPECT_EQ(rows[0].width, 1600);
    EXPECT_EQ(rows[1].full, "https://www.example.com/i/2.jpg");
    EXPECT_EQ(rows[1].width, 1024);

    // The rows alone don't prove where they came from, so the requests the fixture received are
    // checked too.
    QStringList asked;
    for (const auto &request : web.requests())
        asked << request.host + request.target();
    EXPECT_TRUE(asked.contains("www.example.com/engine/results.html")) << asked.join(", ").toStdString();
    EXPECT_TRUE(asked.contains("www.example.com/engine/rows.json?q=red%20car")) << asked.join(", ").toStdString();
}

TEST_F(EngineDriverTest, ScriptAnswersAreFramedAsText)
{
    EngineDriver driver(test::engineRow("example"));
    test::await(driver.load(kResults, 20));
    // A missing or null result becomes empty text, a string stays as it is without quotes, and
    // objects and numbers are written as compact JSON. A promise is awaited first. In the last
    // case the query has only words: W and H are 0, and join writes B64 as nothing.
    const struct {
        const char *script;
        const char *answer;
    } cases[] = {
        {"return;", ""},
        {"return null;", ""},
        {"return 'plain text';", "plain text"},
        {"return { a: 1, b: [true] };", "{\"a\":1,\"b\":[true]}"},
        {"return 42;", "42"},
        {"await new Promise(r => setTimeout(r, 50)); return document.title;", "Example results"},
        {"return [B64, W, H].join('|');", "|0|0"},
    };
    // The cases share one driver and one load, so they also show that a finished run leaves the
    // page ready for the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(test::await(driver.run(QString::fromUtf8(c.script), test::wordsQuery("x"), 10)), c.answer);
    }
}

TEST_F(EngineDriverTest, QueryTextReachesTheScriptAsAValueNeverAsCode)
{
    EngineDriver driver(test::engineRow("example"));
    test::await(driver.load(kResults, 20));
    // Holds what could end or change a script if the words were pasted into its source: both
    // quotes, a backtick, a closing script tag, and a placeholder that a template literal would
    // turn into 2. The doubled backslash gives a backslash followed by the letter n, not a line
    // break.
    const QString tricky = QStringLiteral("a'b\"c`${1+1}</script>\\n \u00e9\u0627");
    EXPECT_EQ(test::await(driver.run(QStringLiteral("return Q;"), test::wordsQuery(tricky), 10)), tricky);
}

TEST_F(EngineDriverTest, ScriptErrorsCarryTheExceptionMessage)
{
    EngineDriver driver(test::engineRow("example"));
    test::await(driver.load(kResults, 20));
    // An Error gives its bare message, without the name of its type, and a thrown string gives
    // itself. The second case throws after an await, so a rejection that comes later is reported
    // like an immediate throw.
    const struct {
        const char *script;
        const char *message;
    } cases[] = {
        {"throw new Error('the results moved');", "the results moved"},
        {"await null; throw 'plain';", "plain"},
        {"return undefinedThing.value;", "undefinedThing is not defined"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        const EngineError error = engineErrorOf(driver.run(QString::fromUtf8(c.script), test::wordsQuery("x"), 10));
        EXPECT_EQ(error.kind(), EngineError::Kind::script);
        EXPECT_EQ(error.errorDescription(), c.message);
    }
    // A script that doesn't parse never starts.
    const EngineError syntax = engineErrorOf(driver.run(QStringLiteral("return (;"), test::wordsQuery("x"), 10));
    EXPECT_EQ(syntax.kind(), EngineError::Kind::script);
    // The wording of a syntax error belongs to the JavaScript engine, so only its presence is
    // checked.
    EXPECT_FALSE(syntax.errorDescription().isEmpty());
}

TEST_F(EngineDriverTest, AScriptThatNeverAnswersTimesOut)
{
    EngineDriver driver(test::engineRow("example", "Example"));
    test::await(driver.load(kResults, 20));
    // The promise never settles, so only the run's own limit of 0.3 seconds can end it.
    const EngineError error =
        engineErrorOf(driver.run(QStringLiteral("await new Promise(() => {});"), test::wordsQuery("x"), 0.3));
    EXPECT_EQ(error.kind(), EngineError::Kind::timeout);
    EXPECT_EQ(error.errorDescription(), "Example took too long");
    // The page still works after the abandoned script.
    EXPECT_EQ(test::await(driver.run(QStringLiteral("return 'still here';"), test::wordsQuery("x"), 5)), "still here");
}

TEST_F(EngineDriverTest, LoadEscapesBarsAndBlanksAndRefusesBadAddresses)
{
    EngineDriver driver(test::engineRow("example"));
    // The blank becomes %20 and the bar %7C, while the %2F already there stays as it is. Escaping
    // the whole address again would make it %252F and ask the site for something else.
    test::await(driver.load(QStringLiteral("https://www.example.com/engine/results.html?q=a b|c&x=%2F"), 20));
    // The log can hold other requests as well, so one exact match among them is enough.
    bool seen = false;
    for (const auto &request : web.requests())
        seen = seen || request.target() == "/engine/results.html?q=a%20b%7Cc&x=%2F";
    EXPECT_TRUE(seen);

    // Text that names no scheme and host is refused as a page error, with the same message each
    // time.
    for (const char *bad : {"", "no address", "/relative/path"}) {
        SCOPED_TRACE(bad);
        const EngineError error = engineErrorOf(driver.load(QString::fromUtf8(bad), 5));
        EXPECT_EQ(error.kind(), EngineError::Kind::page);
        EXPECT_EQ(error.errorDescription(), "bad address");
    }
}

TEST_F(EngineDriverTest, APageServedWithAnErrorStatusFailsTheLoadButStaysToBeSeen)
{
    // Robot checks come as 403 and 429 pages: the page loads and is looked at before its status
    // counts. One that is no robot check fails as the site's answer, and stays for the user.
    web.handle("www.example.com", "/engine/forbidden.html", [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{403, "<html><head><title>Forbidden</title></head><body>no</body></html>", "text/html", {}};
    });
    EngineDriver driver(test::engineRow("example", "Example"));
    const EngineError error = engineErrorOf(driver.load(QStringLiteral("https://www.example.com/engine/forbidden.html"), 20));
    EXPECT_EQ(error.kind(), EngineError::Kind::page);
    EXPECT_EQ(error.errorDescription(), "Example answered 403");
    // The load threw, yet the page it fetched is still shown and can be looked into.
    EXPECT_EQ(test::await(driver.eval(QStringLiteral("document.title"))), "Forbidden");

    // The next page served whole loads as ever.
    test::await(driver.load(kResults, 20));
    EXPECT_EQ(test::await(driver.eval(QStringLiteral("document.title"))), "Example results");
}

TEST_F(EngineDriverTest, EvalAnswersOnlyStrings)
{
    EngineDriver driver(test::engineRow("example"));
    test::await(driver.load(kResults, 20));
    EXPECT_EQ(test::await(driver.eval(QStringLiteral("document.title"))), "Example results");
    // Unlike run, which would answer "2" here, eval gives empty text for anything but a string. A
    // script that throws or doesn't parse gives the same, so a caller can't tell a failure from an
    // empty answer.
    EXPECT_EQ(test::await(driver.eval(QStringLiteral("1 + 1"))), "");
    EXPECT_EQ(test::await(driver.eval(QStringLiteral("nothing.here"))), "");
    EXPECT_EQ(test::await(driver.eval(QStringLiteral("(("))), "");
}

TEST_F(EngineDriverTest, WaitPollsUntilTheSnippetAnswers)
{
    EngineDriver driver(test::engineRow("example"));
    test::await(driver.load(kResults, 20));
    // The value appears 600 ms later, while the snippet itself ends in an empty string and answers
    // at once. The wait below therefore starts before there is anything to find.
    test::await(driver.eval(QStringLiteral("setTimeout(() => { window.__mvReady = 'yes'; }, 600); ''")));
    // Empty text means "not yet" to wait, so the snippet turns the undefined value into that until
    // the timer has run.
    EXPECT_EQ(test::await(driver.wait(QStringLiteral("window.__mvReady || ''"), 10)), "yes");
    // A wait that runs out answers empty text and doesn't throw, unlike run and waitURL.
    EXPECT_EQ(test::await(driver.wait(QStringLiteral("''"), 0)), "");
}

TEST_F(EngineDriverTest, WaitURLWaitsForTheAddressAndTimesOutWithTheEngineName)
{
    EngineDriver driver(test::engineRow("example", "Example"));
    test::await(driver.load(QStringLiteral("https://www.example.com/engine/later.html"), 20));
    // The argument is a regular expression, hence the escaped dots and question mark. The answer
    // is the whole address reached, not just the part that matched.
    const QString reached = test::await(driver.waitURL(QStringLiteral("results\\.html\\?done=1"), 10));
    EXPECT_EQ(reached, "https://www.example.com/engine/results.html?done=1");

    const EngineError error = engineErrorOf(driver.waitURL(QStringLiteral("never-there"), 0.3));
    EXPECT_EQ(error.kind(), EngineError::Kind::timeout);
    EXPECT_EQ(error.errorDescription(), "Example took too long");
}

TEST_F(EngineDriverTest, ReportFiltersAndNeverHandsOnNothing)
{
    EngineDriver driver(test::engineRow("example"));
    QList<QList<RawHit>> batches;
    driver.onFound = [&](const QList<RawHit> &hits) { batches.append(hits); };
    RawHit kept;
    kept.full = QStringLiteral("https://a.example/keep.jpg");
    RawHit dropped;
    dropped.full = QStringLiteral("https://b.example/drop.jpg");

    // Neither an empty report nor one whose rows are all filtered out calls onFound. Of the three
    // reports only the last leaves a row, so there is one batch, holding one hit.
    driver.report({});
    driver.only = [](const RawHit &hit) { return hit.full.contains("keep"); };
    driver.report({dropped});
    driver.report({dropped, kept});
    ASSERT_EQ(batches.size(), 1);
    ASSERT_EQ(batches[0].size(), 1);
    EXPECT_EQ(batches[0][0].full, kept.full);
}

// Every engine's rows pass here, whoever shows them next (the grid, the home feed, the
// related videos): a page must not hand in a file of this machine under any of its addresses.
TEST_F(EngineDriverTest, ReportNeverHandsOnARowNamingAFileOfThisMachine)
{
    EngineDriver driver(test::engineRow("example"));
    QList<RawHit> handed;
    driver.onFound = [&](const QList<RawHit> &hits) { handed += hits; };
    // Builds a row whose addresses are all good web addresses, then replaces the one that field
    // points to. Each row thus differs in a single address, and that one alone decides whether it
    // is dropped.
    const auto row = [](QString RawHit::*field, const QString &address) {
        RawHit hit;
        hit.full = QStringLiteral("https://a.example/full.jpg");
        hit.thumb = QStringLiteral("https://a.example/thumb.jpg");
        hit.page = QStringLiteral("https://a.example/page");
        hit.kind = HitKind::video;
        hit.*field = address;
        return hit;
    };
    const RawHit kept = row(&RawHit::page, QStringLiteral("https://a.example/kept"));
    // The scheme is matched whatever its case and however many slashes follow. One such address
    // drops the whole row, and the good row between them still gets through.
    driver.report({row(&RawHit::full, QStringLiteral("file:///etc/passwd")),
                   row(&RawHit::thumb, QStringLiteral("FILE:///home/u/secret.png")), kept,
                   row(&RawHit::page, QStringLiteral("file:/home/u/notes.html")),
                   row(&RawHit::goto_, QStringLiteral("File:///home/u/.ssh/id_rsa"))});
    driver.report({row(&RawHit::thumb, QStringLiteral("file:///tmp/only.png"))});
    // handed gathers the rows of both reports, so a size of 1 means that only the kept row came
    // through.
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0].page, kept.page);
}

TEST_F(EngineDriverTest, PlaceholderNamesTheEngineAndItsUses)
{
    // The angle brackets show that the name is escaped. Left as they are, they would open a tag in
    // the page.
    EngineInfo row = test::engineRow("example", "Exa<mple>");
    row.photo = true;
    const QString page = EngineDriver::placeholder(row);
    EXPECT_TRUE(page.contains("<b>Exa&lt;mple&gt;</b> isn't searching now.<br>It is used for picture searches and word searches; "
                              "its page shows here while it searches.</div></body></html>"));
    // page was built while photo was set and doesn't change with the row. The last check therefore
    // builds a new placeholder, which no longer speaks of picture searches.
    row.photo = false;
    EXPECT_TRUE(page.contains("#2b2b2b"));
    EXPECT_TRUE(EngineDriver::placeholder(row).contains("It is used for word searches;"));
}

// Adds to the fixture a way to end a wait for the user without anyone answering the check.
class RobotCheck : public EngineDriverTest
{
protected:
    // Gives up the user's wait at once as soon as it starts, as if its time had run out.
    static void expireWaits(EngineDriver &driver, QList<bool> &told)
    {
        // The callback keeps references to the driver and the list, so both must still exist
        // whenever the driver calls it. It moves the deadline only on true, as the call with false
        // comes when the wait is already ending.
        driver.onRobot = [&driver, &told](bool waiting) {
            told.append(waiting);
            if (waiting)
                driver.userDeadline = EngineDriver::Clock::now();
        };
    }
};

TEST_F(RobotCheck, AnUnansweredCheckEndsWithTheRobotError)
{
    EngineDriver driver(test::engineRow("example", "Example"));
    QList<bool> told;
    expireWaits(driver, told);
    const EngineError error = engineErrorOf(driver.load(QStringLiteral("https://www.example.com/engine/robot.html"), 20));
    EXPECT_EQ(error.kind(), EngineError::Kind::robot);
    // One call as the wait starts and one as it ends, also when nobody answered.
    EXPECT_EQ(told, (QList<bool>{true, false}));
    EXPECT_FALSE(driver.waitingUser());
    EXPECT_TRUE(test::logText().contains("Example: robot check at https://www.example.com/engine/robot.html"));
}

TEST_F(RobotCheck, WaitsForTheUserAndReloadsOnceTheCheckIsSolved)
{
    // The guarded page shows a challenge until the user's answer has set a cookie.
    web.handle("www.example.com", "/engine/guarded.html", [](const FixtureWeb::Request &request) {
        // The fixture decides by the request's cookie, so the real page can only come from a
        // request made after the check was answered. Until then the title is one that the driver
        // takes for a robot check.
        const bool solved = request.headers.value("cookie").contains("solved=1");
        const QByteArray title = solved ? "Guarded results" : "Just a moment...";
        return FixtureWeb::Answer{200, "<html><head><title>" + title + "</title></head><body>page</body></html>", "text/html", {}};
    });
    EngineDriver driver(test::engineRow("example", "Example"));
    QList<bool> told;
    driver.onRobot = [&](bool waiting) {
        told.append(waiting);
        if (waiting) {
            EXPECT_TRUE(driver.waitingUser());
            // The user answers the check: the site sets its cookie and moves on to another page.
            driver.eval(QStringLiteral("document.cookie = 'solved=1; path=/'; location.href = '/engine/thanks.html'; 'ok'"));
        }
    };
    test::await(driver.load(QStringLiteral("https://www.example.com/engine/guarded.html"), 20));
    EXPECT_EQ(told, (QList<bool>{true, false}));
    EXPECT_EQ(test::await(driver.eval(QStringLiteral("document.title"))), "Guarded results");
    // The user's answer led to thanks.html, so ending on the guarded address shows that the load
    // went back to the page first asked for.
    EXPECT_EQ(driver.webView().url().path(), "/engine/guarded.html");
}

// A wait that ends any other way than solved or given up ends all the same: the engine no longer
// shows as waiting, and nothing of the wait keeps its page from resting afterwards.
TEST_F(RobotCheck, TheWaitEndsOnEveryWayOutAndLeavesThePageFreeToRest)
{
    // A check on a host whose text is looked at; the page the user moves on to never lets go
    // of its thread once its text is read, as the check's look does.
    web.handle("www.google.com", "/engine/check.html", [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, "<html><head><title>Just a moment...</title></head><body>check</body></html>", "text/html", {}};
    });
    web.handle("www.google.com", "/engine/holding.html", [](const FixtureWeb::Request &) {
        // The getter sits on this page's body element, so the page loads normally and its thread
        // is lost only when something reads the text.
        return FixtureWeb::Answer{200,
                                  "<html><head><title>Results</title></head><body>results<script>"
                                  "Object.defineProperty(document.body, 'innerText', { get() { for (;;) {} } });"
                                  "</script></body></html>",
                                  "text/html", {}};
    });
    // Each act runs when the wait starts. They are plain function pointers, so the lambdas capture
    // nothing and work through the driver passed in. The timer holds a copy of the token, and
    // cancelling the copy cancels the driver's own.
    const struct {
        const char *name;
        void (*act)(EngineDriver &);
        const char *end;
    } cases[] = {
        {"cancelled", [](EngineDriver &driver) { QTimer::singleShot(300, [token = driver.token] { token.cancel(); }); },
         "cancelled"},
        {"the page stops answering",
         [](EngineDriver &driver) { driver.eval(QStringLiteral("location.href = '/engine/holding.html'; 'ok'")); },
         "Example took too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EngineDriver driver(test::engineRow("example", "Example"));
        PageHost::current()->place(driver.webView().page());
        driver.token = CancelToken();
        // Busy, as a run of the scheduler holds it.
        driver.setBusy(true);
        QList<bool> told;
        driver.onRobot = [&](bool waiting) {
            told.append(waiting);
            if (waiting)
                c.act(driver);
        };
        QString end;
        try {
            // The helper's limit of 60 seconds is well above the load's 20, so that the driver
            // ends the wait itself and not the helper.
            test::await(driver.load(QStringLiteral("https://www.google.com/engine/check.html"), 20), 60000);
        } catch (const Cancelled &) {
            // If the load succeeded, end would stay empty and match neither case's expected text.
            end = QStringLiteral("cancelled");
        } catch (const EngineError &error) {
            end = error.errorDescription();
        }
        EXPECT_EQ(end, c.end);
        // The closing false has to come on these ways out too, or whoever listens would go on
        // showing the engine as waiting.
        EXPECT_EQ(told, (QList<bool>{true, false}));
        EXPECT_FALSE(driver.waitingUser());

        // The engine's next run ends on a page of its own, which rests once it is let go.
        driver.setBusy(false);
        // A cancelled token stays cancelled and would make the next load throw at once, so the new
        // run gets a fresh one.
        driver.token = CancelToken();
        // Going from not busy to busy starts a new run, which clears the failure left by a page
        // that was given up. Without it the load below would fail at once.
        driver.setBusy(true);
        test::await(driver.load(kResults, 20));
        driver.setBusy(false);
        driver.rest();
        // Resting may take effect a little after rest returns, so it is polled for up to 20
        // seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return driver.resting(); }, 20000));
    }
}

TEST_F(RobotCheck, RecognisesMarkersTitlesAndBodyTextOnListedHosts)
{
    // The two traffic.html cases have the same path and differ only in host, which shows that body
    // text counts on listed hosts alone.
    const struct {
        const char *address;
        bool robot;
    } cases[] = {
        {"https://www.example.com/engine/robot.html", true},     // title, any host
        {"https://www.example.com/engine/traffic.html", false},  // body text, but not a probed host
        {"https://www.google.com/engine/traffic.html", true},    // body text on a probed host
        {"https://www.google.com/sorry/", true},                 // the engine's own marker
        {"https://www.example.com/engine/results.html", false},
    };
    // The last argument gives this engine its own marker, which is matched in the address /sorry/.
    EngineDriver driver(test::engineRow("example", "Example", {QStringLiteral("/sorry/")}));
    QList<bool> told;
    // Without this, each recognised check would hold its load until the user's time ran out.
    expireWaits(driver, told);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        try {
            // A load that meets a check throws and one that doesn't simply ends, so both are
            // accepted here. The verdict comes from isRobot below, asked of the page still shown.
            test::await(driver.load(QString::fromUtf8(c.address), 20));
        } catch (const EngineError &error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::robot);
        }
        EXPECT_EQ(test::await(driver.isRobot()), c.robot);
    }
}

TEST_F(RobotCheck, SignInWalls)
{
    // The sign-in state is shared beyond this test, so it is set before use and not assumed.
    SignIn::shared().setState(QStringLiteral("pinterest"), false);
    EngineDriver site(test::engineRow("example", "Example", {}, QStringLiteral("https://www.example.com/login")));
    EngineDriver none(test::engineRow("plain", "Plain"));
    EngineDriver pinterest(test::engineRow("pinterest", "Pinterest", {}, QStringLiteral("https://www.example.com/login")));
    web.handle("www.example.com", "/accounts/login", [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, "<html><body>sign in</body></html>", "text/html", {}};
    });
    const QString wall = QStringLiteral("https://www.example.com/accounts/login?next=/search");
    test::await(site.load(wall, 20));
    test::await(none.load(wall, 20));
    test::await(pinterest.load(kResults, 20));

    // site and none show the same wall. Only site has a login address to send the user to, so only
    // site is refused; none passes even when signing in is demanded.
    EXPECT_THROW(site.checkSignedIn(false), EngineError);
    EXPECT_NO_THROW(none.checkSignedIn(false));
    EXPECT_NO_THROW(none.checkSignedIn(true));
    // pinterest shows an ordinary results page, so it passes unless signing in is demanded. Then
    // the state kept by SignIn decides, and it is still false here.
    EXPECT_NO_THROW(pinterest.checkSignedIn(false));
    try {
        pinterest.checkSignedIn(true);
        ADD_FAILURE() << "not refused";
    } catch (const EngineError &error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::signIn);
        EXPECT_EQ(error.errorDescription(), "sign in needed");
    }
    SignIn::shared().setState(QStringLiteral("pinterest"), true);
    // Nothing was loaded in between, so the changed state alone turns the refusal into a pass.
    EXPECT_NO_THROW(pinterest.checkSignedIn(true));
}

TEST_F(EngineDriverTest, CancellationEndsWaitsAtOnce)
{
    EngineDriver driver(test::engineRow("example"));
    test::await(driver.load(kResults, 20));
    // The timer fires from the event loop that runs while pause is awaited, so the cancellation
    // arrives in the middle of the wait.
    QTimer::singleShot(100, [&] { driver.token.cancel(); });
    const auto started = EngineDriver::Clock::now();
    EXPECT_THROW(test::await(driver.pause(30)), Cancelled);
    // The pause asks for 30 seconds. Ending within 10 proves that it was cut short and still
    // leaves room for a slow machine.
    EXPECT_LT(EngineDriver::Clock::now() - started, std::chrono::seconds(10));
    // The token is still cancelled, so new work on the driver throws as well.
    EXPECT_THROW(test::await(driver.load(kResults, 20)), Cancelled);
    EXPECT_THROW(test::await(driver.run(QStringLiteral("return 1;"), test::wordsQuery("x"), 5)), Cancelled);
}

TEST_F(EngineDriverTest, AContentProcessThatEndsCountsAsAFailedNavigation)
{
    EngineDriver driver(test::engineRow("example"));
    test::await(driver.load(kResults, 20));
    const int before = driver.finished();
    const qint64 pid = driver.webView().page()->renderProcessPid();
    // This must stop the test on a bad value: kill with 0 signals the whole process group, the
    // test included, and a negative number signals other groups.
    ASSERT_GT(pid, 0);
    ::kill(pid_t(pid), SIGKILL);
    // No events are handled between the kill and the wait, so the signal can't slip past before
    // the spy is in place.
    QSignalSpy ended(&driver.webView(), &WebPage::processEnded);
    ASSERT_TRUE(ended.wait(20000));
    ASSERT_TRUE(driver.failure().has_value());
    EXPECT_EQ(driver.failure()->errorDescription(), "the page stopped working");
    // The lost process counts as exactly one finished navigation, just as a page that failed to
    // load would.
    EXPECT_EQ(driver.finished(), before + 1);
    // The next load starts afresh in a new content process.
    test::await(driver.load(kResults, 20));
    // A load that succeeds clears the failure left by the ended process.
    EXPECT_FALSE(driver.failure().has_value());
}
