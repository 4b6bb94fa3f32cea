// A page whose own script never lets go of it: every operation on it still ends by its own
// deadline, the page is given up, the run on it ends with its engine's failure, and the engine's
// next run starts on a fresh one.
#include "runtime/EngineDriver.h"

#include "platform/PageHost.h"
#include "platform/WebPage.h"
#include "runtime/WebSearch.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"
#include "support/Slowness.h"

#include <QTest>
#include <QWebEnginePage>
#include <gtest/gtest.h>

using test::FixtureWeb;
using namespace std::chrono_literals;

namespace {
using Clock = std::chrono::steady_clock;

const QString kBingHost = QStringLiteral("www.bing.com");
const QString kSearch = QStringLiteral("https://www.bing.com/images/search?q=");
// The page answers its rows; the stuck one starts a loop that never ends once it has loaded.
const QByteArray kRows = "<a class=pic href='https://pictures.example/1.jpg'>one</a>"
                         "<a class=pic href='https://pictures.example/2.jpg'>two</a>";
const QByteArray kLoop = "<script>addEventListener('load', () => setTimeout(() => { for (;;) {} }, 100));</script>";
// A page that answers its rows and starts its loop once it is asked to fetch anything more, as a
// read of further pages does.
const QByteArray kLoopOnFetch = "<script>const fetched = window.fetch;"
                                "window.fetch = (...asked) => { setTimeout(() => { for (;;) {} }, 0); return fetched(...asked); };"
                                "</script>";
const QString kReader = QStringLiteral(
    "return [...document.querySelectorAll('a.pic')].map(a => ({ full: a.href, page: location.href, title: a.textContent }));");
// Reads on from the page shown, fetching from inside it.
const QString kReadOn = QStringLiteral("await fetch('/images/search?q=more'); return '[]';");
// Short, so a test shows the deadline holding instead of waiting for an engine's long one.
constexpr double kRunTimeout = 2;
// What a loaded machine may add to a deadline before the waiting caller runs again.
constexpr auto kSlack = 5s;
constexpr int kWaitMs = 30000 * test::kSlowness;
// Far longer than a page may take to answer a look before it is given up.
constexpr double kReadOnTimeout = 90;

// Serves Bing's results address: the words "stuck" get the page that never lets go, "halting"
// the one that stops answering when read on.
void serveResults()
{
    FixtureWeb::shared().handle(kBingHost, QStringLiteral("/images/search"), [](const FixtureWeb::Request &request) {
        const QString words = request.query().queryItemValue(QStringLiteral("q"));
        const QByteArray script = words == u"stuck" ? kLoop : words == u"halting" ? kLoopOnFetch : QByteArray();
        return FixtureWeb::Answer{200, "<html><head><title>Results</title></head><body>" + kRows + script + "</body></html>",
                                  "text/html", {}};
    });
}

// Loads the results for the query's words and reads their rows, as an engine does.
QCoro::Task<> searchResults(EngineDriver &driver, Query query)
{
    co_await driver.load(kSearch + query.text, 20);
    const QString answer = co_await driver.run(kReader, query, kRunTimeout);
    driver.report(RawHit::list(answer));
}

// The same, then reads on with a long time-out and drops that read's failure, as an engine's
// read of further pages does: they only add to what was found.
QCoro::Task<> searchAndReadOn(EngineDriver &driver, Query query)
{
    co_await searchResults(driver, query);
    try {
        const QString more = co_await driver.run(kReadOn, query, kReadOnTimeout);
        driver.report(RawHit::list(more, 1000));
    } catch (const EngineError &) {
    }
}

template<typename T>
T within(QCoro::Task<T> task, std::chrono::milliseconds limit, const char *what)
{
    const auto started = Clock::now();
    T value = test::await(std::move(task), kWaitMs);
    EXPECT_LT(Clock::now() - started, limit + kSlack) << what;
    return value;
}

// An operation of a run whose page was given up: it fails at once, with the engine's failure.
template<typename T>
void failsAtOnce(QCoro::Task<T> task, const char *what)
{
    const auto started = Clock::now();
    try {
        test::await(std::move(task), kWaitMs);
        ADD_FAILURE() << what << " answered";
    } catch (const EngineError &error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::timeout) << what;
        EXPECT_EQ(error.errorDescription(), "Bing took too long") << what;
    }
    EXPECT_LT(Clock::now() - started, kSlack) << what;
}
} // namespace

class EngineDriverStuckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        serveResults();
    }
};

TEST_F(EngineDriverStuckTest, EveryWaitOnAStuckPageEndsByItsDeadlineAndThePageIsGivenUp)
{
    EngineDriver driver(test::engineRow("bing", "Bing"));
    PageHost::current()->place(driver.webView().page());
    driver.setBusy(true);
    test::await(driver.load(kSearch + QStringLiteral("stuck"), 20));
    const qint64 stuckProcess = driver.webView().page()->renderProcessPid();
    ASSERT_TRUE(test::processAlive(stuckProcess));
    // Once the loop runs, the page answers nothing more.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !test::await(driver.webView().evaluate(QStringLiteral("1"), 300ms)).has_value(); }, kWaitMs));

    const auto started = Clock::now();
    try {
        test::await(driver.run(kReader, test::wordsQuery(QStringLiteral("stuck")), kRunTimeout), kWaitMs);
        ADD_FAILURE() << "the run answered";
    } catch (const EngineError &error) {
        EXPECT_EQ(error.kind(), EngineError::Kind::timeout);
        EXPECT_EQ(error.errorDescription(), "Bing took too long");
    }
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(qint64(kRunTimeout * 1000)) + kSlack);

    // A page that never answers is given up: its process ends, and it stays out of the host.
    ASSERT_TRUE(QTest::qWaitFor([&] { return driver.resting(); }, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !test::processAlive(stuckProcess); }, kWaitMs));
    EXPECT_TRUE(test::logText().contains("Bing: the page stopped answering; it is given up"));

    // Nothing of the run waits on the page given up, nothing brings its loop back, and the run
    // goes no further.
    ASSERT_TRUE(driver.runFailure().has_value());
    failsAtOnce(driver.eval(QStringLiteral("document.title")), "eval");
    failsAtOnce(driver.wait(QStringLiteral("document.title"), 30), "wait");
    failsAtOnce(driver.scrolls(1), "scrolls");
    failsAtOnce(driver.isRobot(), "robot check");
    failsAtOnce(driver.run(kReader, test::wordsQuery(QStringLiteral("stuck")), 30), "run");
    failsAtOnce(driver.waitURL(QStringLiteral("never"), 30), "address wait");
    failsAtOnce(driver.load(kSearch + QStringLiteral("red"), 20), "load");
    EXPECT_TRUE(driver.resting());

    // The next run starts on a fresh page and reads it.
    driver.setBusy(false);
    driver.setBusy(true);
    EXPECT_FALSE(driver.runFailure().has_value());
    test::await(driver.load(kSearch + QStringLiteral("red"), 20));
    EXPECT_NE(driver.webView().page()->renderProcessPid(), stuckProcess);
    const QString answer = test::await(driver.run(kReader, test::wordsQuery(QStringLiteral("red")), 10));
    EXPECT_EQ(RawHit::list(answer).size(), 2) << answer.toStdString();
}

TEST_F(EngineDriverStuckTest, EachLookIntoAStuckPageEndsByItsOwnLimit)
{
    EngineDriver driver(test::engineRow("bing", "Bing"));
    test::await(driver.load(kSearch + QStringLiteral("red"), 20));
    // The page's own script takes its thread for good right after answering.
    ASSERT_EQ(test::await(driver.eval(QStringLiteral("setTimeout(() => { for (;;) {} }, 0); 'looping'"))), "looping");
    WebPage &page = driver.webView();
    // The page's queue may still hold a look it takes before the loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !test::await(page.evaluate(QStringLiteral("1"), 300ms)).has_value(); }, kWaitMs));

    const auto evaluated = within(page.evaluate(QStringLiteral("1 + 1"), 300ms), 300ms, "evaluate");
    EXPECT_FALSE(evaluated.has_value());
    const WebPage::Started started =
        within(page.startCall(QStringLiteral("return 1;"), {}, 300ms), 300ms, "start a call");
    EXPECT_FALSE(started.answered);
    EXPECT_TRUE(started.id.isEmpty());
    EXPECT_EQ(within(page.lookAt(QStringLiteral("c1"), 300ms), 300ms, "look at a call").state,
              WebPage::Call::State::unanswered);
    EXPECT_TRUE(page.owing());
    const std::optional<QString> answer =
        within(WebPage::answerIn(QPointer<QWebEnginePage>(page.page()), QStringLiteral("return 'x';"), {}, 500ms), 500ms,
               "a whole call");
    EXPECT_FALSE(answer.has_value());
}

// The scheduler's view: the engine ends with its time-out, and its next run in the same process
// finds rows on a good page without waiting on the stuck one.
TEST_F(EngineDriverStuckTest, AStuckPageEndsItsEngineInTimeAndTheNextRunFindsRows)
{
    WebSearch search;
    QStringList states;
    QStringList found;
    int allDone = 0;
    search.onState = [&](const QString &key, const EngineState &state) {
        if (state.state() == EngineState::Case::finished)
            states << key + u' ' + (state.error() ? state.error()->errorDescription() : QStringLiteral("done"));
    };
    search.onFound = [&](const QString &key, const QList<RawHit> &hits) {
        for (const RawHit &hit : hits)
            found << key + u' ' + hit.full;
    };
    search.onAllDone = [&] { ++allDone; };
    search.setFlowPicker([](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
        return EngineFlow(&searchResults);
    });
    const QList<EngineInfo> engines{test::engineRow("bing", "Bing")};

    auto started = Clock::now();
    search.start(test::wordsQuery(QStringLiteral("stuck")), engines);
    ASSERT_TRUE(QTest::qWaitFor([&] { return allDone == 1; }, kWaitMs));
    // The load and the run, each within its own time-out.
    EXPECT_LT(Clock::now() - started, 20s + std::chrono::milliseconds(qint64(kRunTimeout * 1000)) + kSlack);
    EXPECT_EQ(states, QStringList{"bing Bing took too long"});
    EXPECT_TRUE(found.isEmpty());

    started = Clock::now();
    search.start(test::wordsQuery(QStringLiteral("red")), engines);
    ASSERT_TRUE(QTest::qWaitFor([&] { return allDone == 2; }, kWaitMs));
    EXPECT_EQ(states.value(1), "bing done");
    EXPECT_EQ(found, (QStringList{"bing https://pictures.example/1.jpg", "bing https://pictures.example/2.jpg"}));
    EXPECT_LT(Clock::now() - started, 20s);
}

// A page that stops answering before the run's own time-out: the engine ends with its failure
// as soon as the page is given up, also when its flow drops the failed read, and keeps the rows
// it reported before.
TEST_F(EngineDriverStuckTest, APageThatStopsAnsweringEndsItsEngineAsAFailureWellBeforeItsTimeOut)
{
    WebSearch search;
    QStringList states;
    QStringList found;
    int allDone = 0;
    search.onState = [&](const QString &key, const EngineState &state) {
        if (state.state() == EngineState::Case::finished)
            states << key + u' ' + (state.error() ? state.error()->errorDescription() : QStringLiteral("done"));
    };
    // The page sticks once its rows are read: the time from then on is the read that stopped
    // answering, whatever a loaded machine took to load the page before it.
    std::optional<Clock::time_point> read;
    search.onFound = [&](const QString &key, const QList<RawHit> &hits) {
        if (!read)
            read = Clock::now();
        for (const RawHit &hit : hits)
            found << key + u' ' + hit.full;
    };
    search.onAllDone = [&] { ++allDone; };
    search.setFlowPicker([](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
        return EngineFlow(&searchAndReadOn);
    });
    const QList<EngineInfo> engines{test::engineRow("bing", "Bing")};
    const QStringList rows{"bing https://pictures.example/1.jpg", "bing https://pictures.example/2.jpg"};

    search.start(test::wordsQuery(QStringLiteral("halting")), engines);
    ASSERT_TRUE(QTest::qWaitFor([&] { return allDone == 1; }, kWaitMs));
    // Given up after the page's answer limit, far from the read's own 90 s.
    ASSERT_TRUE(read.has_value());
    EXPECT_LT(Clock::now() - *read, WebPage::kAnswerLimit + 2 * kSlack * test::kSlowness);
    EXPECT_EQ(states, QStringList{"bing Bing took too long"});
    EXPECT_EQ(found, rows);
    EXPECT_TRUE(test::logText().contains("Bing: the page stopped answering; it is given up"));

    search.start(test::wordsQuery(QStringLiteral("red")), engines);
    ASSERT_TRUE(QTest::qWaitFor([&] { return allDone == 2; }, kWaitMs));
    EXPECT_EQ(states.value(1), "bing done");
    EXPECT_EQ(found, rows + rows);
}
