/*
 * Drives the search scheduler with small coroutine flows in place of real engines and checks what
 * it tells its owner. A flow picker gives each engine its flow, start or add queues the engines,
 * and the callbacks write states, hits and the end of the search into a record that the tests
 * compare. Most flows end at once, load a fixture page or wait for a gate the test opens, so a
 * test decides which runs are in flight. Runs advance only while the event loop turns, which is
 * why a check right after a call sees what that call did itself, and later effects are polled for.
 */
#include "runtime/WebSearch.h"

#include "platform/WebPage.h"
#include "runtime/EngineDriver.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/WaitFor.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// Gives each state one text that can be compared. A finished engine reads "done" or "failed: "
// with the error's description, so a test sees both the end and its reason. The switch has no
// default, which lets a compiler warn when a new state isn't handled.
QString stateName(const EngineState &state)
{
    switch (state.state()) {
    case EngineState::Case::waiting:
        return QStringLiteral("waiting");
    case EngineState::Case::searching:
        return QStringLiteral("searching");
    case EngineState::Case::robot:
        return QStringLiteral("robot");
    case EngineState::Case::paused:
        return QStringLiteral("paused");
    case EngineState::Case::finished:
        return state.error() ? QStringLiteral("failed: ") + state.error()->errorDescription() : QStringLiteral("done");
    }
    return {};
}

RawHit hit(const QString &full)
{
    RawHit raw;
    raw.full = full;
    return raw;
}

// What a search told its owner, in order.
struct Record {
    QStringList states; // "key waiting", "key searching", …
    QStringList found;  // "key full-address"
    // A count rather than a flag, so a test can wait for the end of a second search and notice an
    // end announced twice.
    int allDone = 0;

    // The callbacks hold this record's address, so it must not move or be copied elsewhere while
    // the search can still call them.
    void attach(WebSearch &search)
    {
        search.onState = [this](const QString &key, const EngineState &state) { states << key + u' ' + stateName(state); };
        search.onFound = [this](const QString &key, const QList<RawHit> &hits) {
            for (const RawHit &raw : hits)
                found << key + u' ' + raw.full;
        };
        search.onAllDone = [this] { ++allDone; };
    }
    // Lists the keys that entered a state, in the order they did, with repeats. A line is split at
    // its first space, so keys must not contain one: "plain failed: disk is full" gives the key
    // "plain" and the state "failed: disk is full".
    [[nodiscard]] QStringList statesOf(const QString &which) const
    {
        QStringList keys;
        for (const QString &line : states) {
            if (line.section(u' ', 1) == which)
                keys << line.section(u' ', 0, 0);
        }
        return keys;
    }
};

// Engines whose runs end when the test opens their gate.
struct Gates {
    QSet<QString> open;
    QStringList started;

    // Notes the start, then looks at the gate every 20 ms and reports one hit once it is open. It
    // waits with the driver's own pause, which notices a cancelled search, so a replaced run
    // doesn't hang on a gate that stays shut.
    QCoro::Task<> run(EngineDriver &driver, Query query)
    {
        const QString key = driver.engine().key;
        started << key;
        while (!open.contains(key))
            co_await driver.pause(0.02);
        driver.report({hit("https://pictures.example/" + key + ".jpg")});
    }
};

// Numbers the keys from 1, so rows(3) gives e1, e2 and e3. A second prefix keeps the keys of two
// searches apart.
QList<EngineInfo> rows(int count, const QString &prefix = QStringLiteral("e"))
{
    QList<EngineInfo> list;
    for (int i = 1; i <= count; ++i)
        list << test::engineRow(prefix + QString::number(i));
    return list;
}

using test::waitFor;

} // namespace

class WebSearchTest : public ::testing::Test
{
protected:
    // The record is attached before a test can call start, because start already sends waiting
    // notices and may even end the search before it returns.
    void SetUp() override
    {
        test::useEngineHost();
        record.attach(search);
    }

    void useGates()
    {
        search.setFlowPicker([this](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
            // The lambda is no coroutine itself; it hands on the task of gates.run. That coroutine
            // refers to the fixture's gates and not to the lambda's captures, so it doesn't depend
            // on how long the lambda lives.
            return EngineFlow([this](EngineDriver &driver, Query query) { return gates.run(driver, std::move(query)); });
        });
    }

    WebSearch search;
    Record record;
    Gates gates;
};

TEST_F(WebSearchTest, HeldEnginesWaitUntilReleasedAndACancelMeanwhileDropsThem)
{
    useGates();
    search.setHeld(true);
    const QStringList queued = search.start(test::wordsQuery("cats"), rows(3));
    ASSERT_EQ(queued.size(), 3);
    EXPECT_EQ(record.statesOf("waiting"), queued);
    // Nothing should happen here, so there is no condition to poll for. The wait turns the event
    // loop long enough for a wrongly started run to show itself.
    QTest::qWait(150);
    EXPECT_TRUE(record.statesOf("searching").isEmpty());
    EXPECT_TRUE(gates.started.isEmpty());

    search.setHeld(false);
    // Checked without a wait: the release moves the engines to searching before setHeld returns,
    // while their flows may begin later.
    EXPECT_EQ(record.statesOf("searching"), queued);
    ASSERT_TRUE(waitFor([&] { return gates.started.size() == 3; }));
    for (const QString &key : queued)
        gates.open << key;
    ASSERT_TRUE(waitFor([&] { return record.allDone == 1; }));

    // Held again: a search cancelled before the release never starts.
    search.setHeld(true);
    search.start(test::wordsQuery("dogs"), rows(2, "d"));
    search.cancel();
    search.setHeld(false);
    QTest::qWait(150);
    // Still the three runs of the first search: neither d1 nor d2 was added.
    EXPECT_EQ(gates.started.size(), 3);
}

TEST_F(WebSearchTest, RunsAtMostEightAtOnceFirstInFirstOut)
{
    useGates();
    const QStringList queued = search.start(test::wordsQuery("cats"), rows(12));
    ASSERT_EQ(queued.size(), 12);
    EXPECT_EQ(record.statesOf("waiting"), queued);
    // Every waiting notice comes first, then the first eight start.
    EXPECT_EQ(record.states.mid(0, 12).join(u','), (queued.join(" waiting,") + " waiting"));
    // Eight of the twelve are searching by the time start returns; e9 to e12 stay queued.
    EXPECT_EQ(record.statesOf("searching"), queued.mid(0, 8));
    ASSERT_TRUE(waitFor([&] { return gates.started.size() == 8; }));

    // One finished run frees one place. It goes to e9, the oldest still waiting, and not to the
    // neighbour of e3.
    gates.open << "e3";
    ASSERT_TRUE(waitFor([&] { return record.statesOf("searching").size() == 9; }));
    EXPECT_EQ(record.statesOf("searching").last(), "e9");
    EXPECT_EQ(record.statesOf("done"), QStringList{"e3"});
    EXPECT_EQ(record.found, QStringList{"e3 https://pictures.example/e3.jpg"});

    for (const QString &key : queued)
        gates.open << key;
    ASSERT_TRUE(waitFor([&] { return record.allDone == 1; }));
    // With all gates open the runs may end in quick succession, yet the places are still handed
    // out in queue order.
    EXPECT_EQ(record.statesOf("searching"), queued);
    EXPECT_EQ(record.statesOf("done").size(), 12);
    EXPECT_EQ(record.found.size(), 12);
}

TEST_F(WebSearchTest, NothingToRunEndsTheSearchBeforeStartReturns)
{
    // An empty optional means that the engine has no flow for this query. It is left out of the
    // returned keys and gets no waiting notice.
    search.setFlowPicker([](const QString &, const Query &, bool) { return std::optional<EngineFlow>(); });
    EXPECT_TRUE(search.start(test::wordsQuery("cats"), rows(3)).isEmpty());
    // Read without turning the event loop: an owner has to be ready for the end of the search
    // while its own call to start is still running.
    EXPECT_EQ(record.allDone, 1);
    EXPECT_TRUE(record.states.isEmpty());
    // Adding nothing new says nothing at all.
    EXPECT_TRUE(search.add(rows(3)).isEmpty());
    EXPECT_EQ(record.allDone, 1);
}

TEST_F(WebSearchTest, LateAnswersOfACancelledSearchChangeNothing)
{
    // Engines that don't look at cancellation: each reports once the test lets it. They share
    // the gate, so one that outlives a test stopped early reads nothing dead.
    struct Late {
        int started = 0;
        int reported = 0;
        bool open = false;
        // Static, with the shared pointer taken by value: the coroutine's frame then owns a share
        // of the state and keeps it alive for as long as the run lasts.
        static QCoro::Task<> run(std::shared_ptr<Late> self, EngineDriver &driver)
        {
            ++self->started;
            // Not the driver's pause: that would notice the cancellation.
            while (!self->open)
                co_await QCoro::sleepFor(10ms);
            driver.report({hit("https://pictures.example/late.jpg")});
            ++self->reported;
        }
    };
    const auto late = std::make_shared<Late>();
    search.setFlowPicker([late](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
        return EngineFlow([late](EngineDriver &driver, Query) { return Late::run(late, driver); });
    });
    search.start(test::wordsQuery("cats"), rows(2));
    ASSERT_TRUE(waitFor([&] { return late->started == 2; }));
    search.cancel();
    // Taken after the cancel, so that notices sent by the cancel itself don't count as late ones.
    const QStringList before = record.states;
    late->open = true;
    // Both runs have reported and ended: their pages are free again.
    ASSERT_TRUE(waitFor([&] {
        // The reported count rises just before a flow returns. Waiting for busy to clear as well
        // makes sure that the scheduler has dealt with the end of both runs before the record is
        // compared.
        return late->reported == 2 && !search.driver("e1")->busy() && !search.driver("e2")->busy();
    }));
    EXPECT_EQ(record.states, before);
    EXPECT_TRUE(record.found.isEmpty());
    // A cancelled search doesn't announce an end, not even when its last run is over.
    EXPECT_EQ(record.allDone, 0);
}

TEST_F(WebSearchTest, ANewSearchReusesEachEnginesPageAfterTheOldRunEnds)
{
    useGates();
    search.start(test::wordsQuery("cats"), rows(2));
    ASSERT_TRUE(waitFor([&] { return gates.started.size() == 2; }));
    EngineDriver *first = search.driver("e1");
    ASSERT_NE(first, nullptr);
    WebPage *page = &first->webView();

    // The gates open just before the second start, with no wait between, so the old runs are still
    // in flight when the new ones ask for the same pages.
    gates.open << "e1" << "e2";
    search.start(test::wordsQuery("dogs"), rows(2));
    // One end for two searches: the replaced one adds none of its own.
    ASSERT_TRUE(waitFor([&] { return record.allDone == 1; }));
    EXPECT_EQ(search.driver("e1"), first);
    EXPECT_EQ(&search.driver("e1")->webView(), page);
    // Only the second search's results arrive.
    EXPECT_EQ(record.found.size(), 2);
    EXPECT_EQ(search.query().text, "dogs");
}

TEST_F(WebSearchTest, AnUnansweredRobotCheckPausesTheEngineForTwentyMinutes)
{
    auto now = WebSearch::Clock::now();
    // The search reads the time through this function, so the test can move twenty minutes ahead
    // without waiting.
    search.setClock([&] { return now; });
    search.setFlowPicker([](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
        // Without a co_await or co_return this lambda is an ordinary function. The exception
        // leaves the call itself, before there is a task to carry it, and must still become the
        // engine's failure.
        return EngineFlow([](EngineDriver &, Query) -> QCoro::Task<> { throw EngineError::robot(); });
    });
    search.start(test::wordsQuery("cats"), {test::engineRow("bot", "Bot")});
    ASSERT_TRUE(waitFor([&] { return record.allDone == 1; }));
    EXPECT_EQ(record.states.last(), "bot failed: robot check");
    EXPECT_TRUE(test::logText().contains("Bot: robot check\n"));

    // The pause lasts 1200 seconds. This is one second short of it, and the two seconds added
    // below bring the clock to 1201.
    now += 1199s;
    record.states.clear();
    EXPECT_TRUE(search.start(test::wordsQuery("cats"), {test::engineRow("bot", "Bot")}).isEmpty());
    EXPECT_EQ(record.states, QStringList{"bot paused"});
    // The paused engine was the only one asked for, so this search had nothing to run and ended at
    // once.
    EXPECT_EQ(record.allDone, 2);
    EXPECT_TRUE(search.isPaused("bot"));

    now += 2s;
    EXPECT_FALSE(search.isPaused("bot"));
    EXPECT_EQ(search.start(test::wordsQuery("cats"), {test::engineRow("bot", "Bot")}), QStringList{"bot"});
}

// Runs three engines side by side, so that the two failures are also shown not to disturb the one
// that succeeds. States go by the engine's key ("plain") and log lines by its name ("Plain").
TEST_F(WebSearchTest, FailuresBecomeTheEnginesStateAndLogLine)
{
    search.setFlowPicker([](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
        if (key == "plain")
            return EngineFlow([](EngineDriver &, Query) -> QCoro::Task<> { throw std::runtime_error("disk is full"); });
        if (key == "wall")
            return EngineFlow([](EngineDriver &, Query) -> QCoro::Task<> { throw EngineError::signIn(); });
        return EngineFlow([](EngineDriver &d, Query) -> QCoro::Task<> {
            d.report({hit("https://pictures.example/ok.jpg")});
            co_return;
        });
    });
    search.start(test::wordsQuery("cats"), {test::engineRow("plain", "Plain"), test::engineRow("wall", "Wall"),
                                            test::engineRow("fine", "Fine")});
    ASSERT_TRUE(waitFor([&] { return record.allDone == 1; }));
    EXPECT_TRUE(record.states.contains("plain failed: disk is full"));
    EXPECT_TRUE(record.states.contains("wall failed: sign in needed"));
    EXPECT_TRUE(record.states.contains("fine done"));
    // Unlike a robot check, a missing sign-in doesn't pause the engine, so the next search may ask
    // it again.
    EXPECT_FALSE(search.isPaused("wall"));
    const QString log = test::logText();
    EXPECT_TRUE(log.contains(" Plain: disk is full\n"));
    EXPECT_TRUE(log.contains(" Wall: sign in needed\n"));
}

TEST_F(WebSearchTest, LogoOnlyEnginesJoinOnlyLogoAndVideoSearchesButAddTakesThem)
{
    search.setFlowPicker([](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
        return EngineFlow([](EngineDriver &, Query) -> QCoro::Task<> { co_return; });
    });
    EngineInfo logos = test::engineRow("brand");
    logos.logosOnly = true;
    const QList<EngineInfo> engines{test::engineRow("a"), logos};

    EXPECT_EQ(search.start(test::wordsQuery("cats"), engines), QStringList{"a"});
    Query logoQuery = test::wordsQuery("acme");
    logoQuery.logos = true;
    EXPECT_EQ(search.start(logoQuery, engines), (QStringList{"a", "brand"}));
    Query videoQuery = test::wordsQuery("acme");
    videoQuery.videos = true;
    EXPECT_EQ(search.start(videoQuery, engines), (QStringList{"a", "brand"}));

    // A fresh words search leaves the logo engine out again, so the add below can't be refused
    // because it is already queued.
    search.start(test::wordsQuery("cats"), {test::engineRow("a")});
    EXPECT_EQ(search.add({logos}), QStringList{"brand"});
    // A running or waiting engine isn't added twice.
    EXPECT_TRUE(search.add({logos}).isEmpty());
}

TEST_F(WebSearchTest, PagesGoBackToThePlaceholderUnlessWatchedOrKept)
{
    search.setFlowPicker([](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
        return EngineFlow([key](EngineDriver &d, Query) -> QCoro::Task<> {
            // The inner lambda captures nothing and receives the key by value. Parameters are
            // copied into the coroutine's frame, while captures would stay in a lambda object that
            // may be gone after the first co_await.
            return [](EngineDriver &driver, QString which) -> QCoro::Task<> {
                co_await driver.load(QStringLiteral("https://www.example.com/engine/results.html"), 20);
                if (which == "broken")
                    throw EngineError::page(QStringLiteral("no results"));
            }(d, key);
        });
    });
    // This first run gives the engine its driver, on which the watched flag can then be set before
    // the run that matters.
    search.start(test::wordsQuery("x"), {test::engineRow("plain")});
    ASSERT_TRUE(waitFor([&] { return record.allDone == 1; }));
    EngineDriver *watched = search.driver("plain");
    ASSERT_NE(watched, nullptr);
    watched->watched = true;
    search.start(test::wordsQuery("x"), {test::engineRow("plain"), test::engineRow("broken"), test::engineRow("fresh")});
    ASSERT_TRUE(waitFor([&] { return record.allDone == 2; }));
    auto title = [&](const char *key) { return test::await(search.driver(key)->eval(QStringLiteral("document.title"))); };
    // Let the placeholder of the fresh engine load.
    ASSERT_TRUE(waitFor([&] { return title("fresh").isEmpty(); }));
    // Two different reasons keep the results: "plain" is being watched, and "broken" failed.
    EXPECT_EQ(title("plain"), "Example results");
    EXPECT_EQ(title("broken"), "Example results");
}

// The key picks how each run ends. "wall" and "walled" throw the same sign-in error, but just
// "wall" stands on the engine's sign-in page at that moment, and this is what decides whether the
// page stays live.
TEST_F(WebSearchTest, IdlePagesRestBetweenRunsButPagesWaitingOnTheUserStayLive)
{
    search.setFlowPicker([](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
        return EngineFlow([key](EngineDriver &d, Query) -> QCoro::Task<> {
            return [](EngineDriver &driver, QString which) -> QCoro::Task<> {
                // An engine that asks an interface of its own never touches its page.
                if (which == "api")
                    co_return;
                co_await driver.load(which == "wall" ? QStringLiteral("https://www.example.com/engine/login.html")
                                                     : QStringLiteral("https://www.example.com/engine/results.html"),
                                     20);
                if (which == "broken")
                    throw EngineError::timeout(QStringLiteral("example took too long"));
                if (which == "bot")
                    throw EngineError::robot();
                // At the sign-in wall, and on a page that showed nothing to a signed-out user.
                if (which == "wall" || which == "walled")
                    throw EngineError::signIn();
            }(d, key);
        });
    });
    const QString signIn = QStringLiteral("https://www.example.com/engine/login.html");
    search.start(test::wordsQuery("x"), {test::engineRow("fine"), test::engineRow("broken"), test::engineRow("bot"),
                                         test::engineRow("wall", {}, {}, signIn), test::engineRow("walled", {}, {}, signIn),
                                         test::engineRow("api")});
    ASSERT_TRUE(waitFor([&] { return record.allDone == 1; }));
    const QStringList resting{"fine", "broken", "walled", "api"};
    ASSERT_TRUE(waitFor([&] {
        // A page goes to rest some time after its run has ended, so the end of the search isn't
        // enough to check it.
        return std::all_of(resting.cbegin(), resting.cend(), [&](const QString &key) { return search.driver(key)->resting(); });
    }));
    // A resting page couldn't be answered by the user: one engine waits for its robot check, the
    // other for a sign-in.
    EXPECT_FALSE(search.driver("bot")->resting());
    EXPECT_FALSE(search.driver("wall")->resting());
    // Evaluating a script wakes a resting page, so these checks come after the ones on resting.
    auto text = [&](const char *key) { return test::await(search.driver(key)->eval(QStringLiteral("document.body.innerText"))); };
    // A failed engine's page comes back as the engine left it, a finished one's on the placeholder.
    EXPECT_TRUE(text("broken").contains("Results")) << text("broken").toStdString();
    EXPECT_TRUE(text("fine").contains("isn't searching now")) << text("fine").toStdString();

    // The engine that never touched its page runs again without waking it.
    search.start(test::wordsQuery("y"), {test::engineRow("api")});
    ASSERT_TRUE(waitFor([&] { return record.allDone == 2; }));
    EXPECT_TRUE(search.driver("api")->resting());
}

TEST_F(WebSearchTest, OnlyTheRunningEnginesPagesAreLive)
{
    search.setFlowPicker([this](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
        return EngineFlow([this](EngineDriver &d, Query query) -> QCoro::Task<> {
            // The gates come in as a reference parameter, so after the load the coroutine still
            // reaches the fixture's object without using a capture.
            return [](EngineDriver &driver, Query words, Gates &gates) -> QCoro::Task<> {
                co_await driver.load(QStringLiteral("https://www.example.com/engine/results.html"), 20);
                co_await gates.run(driver, std::move(words));
            }(d, std::move(query), gates);
        });
    });
    const QStringList queued = search.start(test::wordsQuery("cats"), rows(12));
    const auto live = [&] {
        // The started list is asked first, so the driver of an engine that is still queued isn't
        // touched.
        return std::count_if(queued.cbegin(), queued.cend(), [&](const QString &key) {
            // An engine that hasn't started has no page yet.
            return gates.started.contains(key) && !search.driver(key)->resting();
        });
    };
    // Each page rests as its run ends, so only the running engines' pages are live.
    for (int at = 0; at < queued.size(); ++at) {
        // With twelve engines this is 8 while at is 0 to 4, then falls from 7 to 1. For at = 5,
        // five runs have ended and the other seven are live, which makes twelve started in all.
        const int running = std::min<int>(8, int(queued.size()) - at);
        ASSERT_TRUE(waitFor([&] { return gates.started.size() == at + running && live() == running; }))
            << "at " << at << ", live " << live();
        // Ends the oldest running engine, so that the next round finds one page resting and, while
        // the queue lasts, one newly started.
        gates.open << queued[at];
    }
    ASSERT_TRUE(waitFor([&] { return record.allDone == 1; }));
    EXPECT_TRUE(waitFor([&] { return live() == 0; }));
}

// A scheduler that goes while runs are in flight (a test's own, say): each run still works on
// its engine's driver until it ends, and the driver goes then; a driver without a run goes with
// the scheduler, and a run that waited for its page's earlier run never starts.
TEST(WebSearchLifetime, RunsOutlivingTheirSchedulerKeepTheirDriversUntilTheyEnd)
{
    test::useEngineHost();
    struct Late {
        QStringList started;
        bool open = false;
        // Each held flow's key, and whether its driver still lived when the flow went on.
        QStringList resumed;
        // Counts the flows that went through the gate; "quick" returns before it and is left out.
        int ended = 0;
        static QCoro::Task<> run(std::shared_ptr<Late> self, EngineDriver &driver)
        {
            // Becomes null when the driver is destroyed, so the flow can find out without touching
            // a dead object. The key is copied for the same reason.
            const QPointer<EngineDriver> guard(&driver);
            const QString key = driver.engine().key;
            self->started << key;
            if (key == u"quick")
                co_return;
            // Not the driver's pause: that would notice the cancellation.
            while (!self->open)
                co_await QCoro::sleepFor(10ms);
            self->resumed << key + (guard ? QStringLiteral(" alive") : QStringLiteral(" gone"));
            if (guard) {
                driver.report({hit("https://pictures.example/late.jpg")});
                // Goes beyond reporting: the driver's page must still answer a script after the
                // scheduler is gone.
                co_await driver.eval(QStringLiteral("document.title"));
            }
            ++self->ended;
        }
    };
    const auto late = std::make_shared<Late>();
    // Held by pointer so that the test can destroy the scheduler while runs are in flight.
    auto search = std::make_unique<WebSearch>();
    search->setFlowPicker([late](const QString &, const Query &, bool) -> std::optional<EngineFlow> {
        return EngineFlow([late](EngineDriver &driver, Query) { return Late::run(late, driver); });
    });
    search->start(test::wordsQuery("cats"), {test::engineRow("quick"), test::engineRow("e1"), test::engineRow("e2")});
    // "quick" must be idle by now, as it stands for the drivers without a run.
    ASSERT_TRUE(waitFor([&] { return late->started.size() == 3 && !search->driver("quick")->busy(); }));
    // A new search of e1, whose run waits for the page of the run it replaced.
    search->start(test::wordsQuery("dogs"), {test::engineRow("e1")});
    // Fetched before the reset, since the scheduler can't be asked afterwards. Each pointer turns
    // null when its driver goes.
    const QPointer<EngineDriver> quick = search->driver("quick");
    const QPointer<EngineDriver> first = search->driver("e1");
    const QPointer<EngineDriver> second = search->driver("e2");

    search.reset();
    // The idle driver is gone as soon as the scheduler is, with no turn of the event loop.
    EXPECT_TRUE(quick.isNull());
    EXPECT_FALSE(first.isNull());
    EXPECT_FALSE(second.isNull());

    late->open = true;
    ASSERT_TRUE(waitFor([&] { return late->ended == 2; }));
    // Both flows sleep on timers of their own, so the order in which they go on isn't fixed.
    late->resumed.sort();
    EXPECT_EQ(late->resumed, (QStringList{"e1 alive", "e2 alive"}));
    EXPECT_TRUE(waitFor([&] { return first.isNull() && second.isNull(); }));
    // A single e1: the run queued by the second search didn't begin, even after the old run had
    // freed the page.
    EXPECT_EQ(late->started, (QStringList{"quick", "e1", "e2"}));
}
