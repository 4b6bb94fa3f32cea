/*
 * Checks how a query's text is swapped for the words one engine understands: first through the
 * plain functions words and asked, then through asking, which wraps an engine's flow so that it
 * receives the swapped query. The fake flows write what they were handed into a Received, which
 * the test inspects once test::await has run the task to its end. Picture and home searches must
 * come through unchanged.
 */
#include "engines/Engines.h"
#include "runtime/EngineError.h"
#include "runtime/EngineDriver.h"
#include "support/Await.h"
#include "support/EngineTesting.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Sets the three forms of the words apart from each other: text as typed, find without the
// excluded words, ask in operator form. The fixed not_ list gives expectSameQuery something to
// compare there, even in rows whose text excludes nothing.
Query wordSearch(const std::string &text, const std::string &find, const std::string &ask)
{
    Query query = Query::initial();
    query.text = q(text);
    query.find = q(find);
    query.ask = q(ask);
    query.not_ = QStringList{"dogs"};
    return query;
}

// Compares field by field, so a failure names the field that differs. A field added to Query needs
// a line here, or a change to it goes unnoticed.
void expectSameQuery(const Query &a, const Query &b)
{
    EXPECT_EQ(a.b64, b.b64);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.logos, b.logos);
    EXPECT_EQ(a.videos, b.videos);
    EXPECT_EQ(a.local, b.local);
    EXPECT_EQ(a.bookmarks, b.bookmarks);
    EXPECT_EQ(a.duplicates, b.duplicates);
    EXPECT_EQ(a.home, b.home);
    EXPECT_EQ(a.folder, b.folder);
    EXPECT_EQ(a.deep, b.deep);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.more, b.more);
    EXPECT_EQ(a.big, b.big);
    EXPECT_EQ(a.find, b.find);
    EXPECT_EQ(a.ask, b.ask);
    EXPECT_EQ(a.not_, b.not_);
}

// The wrapper only hands the driver on; the wrapped functions below never touch its page.
struct DriverStandIn {
    EngineDriver real{test::engineRow(QStringLiteral("stand-in"))};
    EngineDriver &driver() { return real; }
};

// The fake flows hold this by reference, so it must outlive the task that writes to it. calls
// tells a run that never happened from one that happened twice.
struct Received {
    int calls = 0;
    Query query;
    EngineDriver *driver = nullptr;
};

EngineFlow recording(Received &run)
{
    // The query comes by value and can be moved out; the driver comes by reference, so its address
    // shows whether the wrapper passed on the same object.
    return [&run](EngineDriver &driver, Query query) -> QCoro::Task<> {
        ++run.calls;
        run.query = std::move(query);
        run.driver = &driver;
        co_return;
    };
}

// Records only after a suspension, so its captures must still exist when the run resumes.
EngineFlow suspending(Received &run)
{
    // A lambda's captures live in the lambda object, not in the coroutine's frame. If that object
    // is gone when the sleep ends, `run` can no longer be reached; the parameter taken by value
    // stays in the frame.
    return [&run](EngineDriver &driver, Query query) -> QCoro::Task<> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        ++run.calls;
        run.query = std::move(query);
        run.driver = &driver;
    };
}

TEST(EngineWords, OperatorsAreTheSixSitesThatUnderstandThem)
{
    const QSet<QString> expected{"google", "bing", "yahoo", "duckduckgo", "brave", "youtube"};
    EXPECT_EQ(Engines::operators(), expected);
}

// The rows fix an order of choice. An empty find gives the typed text, for bing and naver alike.
// Otherwise an operator site gets ask and another key gets find: with "cats" and "cats -dogs",
// bing is given "cats -dogs" and naver "cats".
TEST(EngineWords, EachEngineGetsTheWordsItsSiteUnderstands)
{
    struct Case {
        std::string key, text, find, ask, expected;
    };
    const std::vector<Case> cases{
        {"bing", "cats without dogs", "cats", "cats -dogs", "cats -dogs"},
        {"google", "cats without dogs", "cats", "cats -dogs", "cats -dogs"},
        {"yahoo", "cats without dogs", "cats", "cats -dogs", "cats -dogs"},
        {"duckduckgo", "cats without dogs", "cats", "cats -dogs", "cats -dogs"},
        {"brave", "cats without dogs", "cats", "cats -dogs", "cats -dogs"},
        {"youtube", "cats without dogs", "cats", "cats -dogs", "cats -dogs"},
        {"naver", "cats without dogs", "cats", "cats -dogs", "cats"},
        {"x", "cats without dogs", "cats", "cats -dogs", "cats"},
        {"my.e71fa2190541574b", "cats without dogs", "cats", "cats -dogs", "cats"},
        {"unknown", "cats without dogs", "cats", "cats -dogs", "cats"},
        // an operator site takes the operator form as it is, even when nothing was written there
        {"bing", "cats", "cats", "", ""},
        // nothing was read from the typed words: every engine gets them as typed
        {"bing", "-- ??", "", "", "-- ??"},
        {"naver", "-- ??", "", "", "-- ??"},
        {"naver", "", "", "", ""},
        // the case of a key matters
        {"Bing", "cats without dogs", "cats", "cats -dogs", "cats"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key + " with text [" + c.text + "]");
        const Query query = wordSearch(c.text, c.find, c.ask);
        EXPECT_EQ(Engines::words(query, q(c.key)).toStdString(), c.expected);
        const Query asked = Engines::asked(query, q(c.key));
        EXPECT_EQ(asked.text.toStdString(), c.expected);
        // With the typed text put back, the comparison shows that asked changed no other field.
        Query rest = asked;
        rest.text = query.text;
        expectSameQuery(rest, query);
    }
}

TEST(EngineWords, PictureAndHomeSearchesPassUnchanged)
{
    Query picture = wordSearch("cats without dogs", "cats", "cats -dogs");
    picture.b64 = QStringLiteral("/9j/4AAQ");
    picture.width = 640;
    picture.height = 480;
    Query home = wordSearch("cats without dogs", "cats", "cats -dogs");
    home.home = true;
    // Both queries carry words that a plain word search would swap, "cats -dogs" for bing and
    // "cats" for naver, so a swap that overlooked b64 or home would show in the text.
    for (const Query &query : {picture, home})
        for (const char *key : {"x", "bing", "naver", "home-commons"}) {
            SCOPED_TRACE(key);
            expectSameQuery(Engines::asked(query, QString::fromUtf8(key)), query);
        }
}

TEST(EngineWords, WrapperRunsTheEngineOnceWithItsWordsAndTheSameDriver)
{
    DriverStandIn standIn;
    Received run;
    const EngineFlow flow = Engines::asking(recording(run), QStringLiteral("bing"));
    const Query query = wordSearch("cats without dogs", "cats", "cats -dogs");

    test::await(flow(standIn.driver(), query));

    EXPECT_EQ(run.calls, 1);
    EXPECT_EQ(run.driver, &standIn.driver());
    expectSameQuery(run.query, Engines::asked(query, QStringLiteral("bing")));
    EXPECT_EQ(query.text.toStdString(), "cats without dogs"); // the caller's query is left alone
}

TEST(EngineWords, WrapperHandsAPictureSearchOnUnchanged)
{
    DriverStandIn standIn;
    Received run;
    const EngineFlow flow = Engines::asking(recording(run), QStringLiteral("x"));
    Query query = wordSearch("cats", "cats", "cats");
    query.b64 = QStringLiteral("/9j/4AAQ");

    test::await(flow(standIn.driver(), query));

    EXPECT_EQ(run.calls, 1);
    expectSameQuery(run.query, query);
}

TEST(EngineWords, WrapperOutlivesTheFlowValueThatStartedIt)
{
    DriverStandIn standIn;
    Received run;
    // The flow is a local of this lambda, which is called at once, so it is destroyed while the
    // task is still unfinished. The wrapper must therefore keep alive whatever the wrapped engine
    // needs.
    QCoro::Task<> task = [&] {
        const EngineFlow flow = Engines::asking(suspending(run), QStringLiteral("naver"));
        return flow(standIn.driver(), wordSearch("cats without dogs", "cats", "cats -dogs"));
    }();
    // The engine is still in its sleep here, so the recording happens after the flow value is
    // gone.
    EXPECT_EQ(run.calls, 0);
    test::await(std::move(task));
    EXPECT_EQ(run.calls, 1);
    EXPECT_EQ(run.query.text.toStdString(), "cats");
}

TEST(EngineWords, WrapperPassesTheEnginesErrorsOn)
{
    DriverStandIn standIn;
    int calls = 0;
    const EngineFlow failing = [&calls](EngineDriver &, Query) -> QCoro::Task<> {
        ++calls;
        // The co_return after it is never reached, but it makes the lambda a coroutine: the
        // exception is then kept in the task and comes out where the task is awaited, not at the
        // call.
        throw EngineError::page(QStringLiteral("no results page"));
        co_return;
    };
    const EngineFlow flow = Engines::asking(failing, QStringLiteral("naver"));
    try {
        test::await(flow(standIn.driver(), wordSearch("cats", "cats", "cats")));
        FAIL() << "the engine's error was swallowed";
    } catch (const EngineError &error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::page);
        EXPECT_EQ(error.text().toStdString(), "no results page");
    }
    // Counted after the error was caught: the wrapper must not start the engine a second time.
    EXPECT_EQ(calls, 1);
}

} // namespace
