/*
 * Runs searches for one site against a fixture web and checks which sources are asked, in what
 * order their rows arrive and how the search ends. The serve helpers install the answers of Bing
 * and DuckDuckGo, while an Own record plays the site's own search and notes how it was called.
 * wrapped() runs the flow that Engines::asking builds and turns its rows and error into a Routed
 * to compare; other tests drive viaBing and signedInVideos directly. The fixture web is shared, so
 * answers must be installed before a search and old requests cleared before the next one is
 * judged.
 */
#include "engines/DuckDuckGoTesting.h"

#include "runtime/SignIn.h"

#include <gtest/gtest.h>

#include <optional>

using namespace bingyahoo;

namespace {
const QString kBingImages = QStringLiteral("/images/search");
const QString kBingVideos = QStringLiteral("/videos/search");

// A Bing picture page with one tile per page address; `tag` names its pictures.
QByteArray bingPictures(const QStringList &pages, const QByteArray &tag = "bing")
{
    QByteArray out = "<!doctype html><html><body><ul class=\"dgControl_list\">";
    int n = 0;
    for (const QString &page : pages) {
        // The number keeps addresses apart within one page. Between pages `tag` has to do it:
        // further pages with one tile each would otherwise all offer bing0.jpg.
        const QByteArray i = QByteArray::number(n++);
        // The JSON sits in a single-quoted attribute and `page` goes in unescaped, so an address
        // holding a quote or an apostrophe would cut it short.
        out += "<li><div class=\"iuscp\"><div class=\"imgpt\"><a class=\"iusc\" m='{\"murl\":\"https://img.example/" + tag + i
            + ".jpg\",\"turl\":\"https://tse.example/th?id=bing" + i + "\",\"purl\":\"" + page.toUtf8() + "\",\"t\":\"Bing " + i
            + "\"}'></a><div class=\"img_info\"><span>800 x 600</span></div></div></div></li>";
    }
    return out + "</ul></body></html>";
}

QByteArray bingVideoTiles(const QStringList &pages)
{
    QByteArray out = "<!doctype html><html><body>";
    int n = 0;
    for (const QString &page : pages) {
        const QByteArray i = QByteArray::number(n++);
        out += "<div class=\"mc_vtvc\" mmeta='{\"pgurl\":\"" + page.toUtf8() + "\",\"turl\":\"https://tse.example/th?id=v" + i
            + "\"}'><div class=\"mc_vtvc_title\">Video " + i + "</div></div>";
    }
    return out + "</body></html>";
}

// Bing's result pages for the route: `pages` on the page shown (a robot check when none),
// nothing on its further pages.
void serveBing(const std::optional<QStringList> &pages)
{
    auto &web = FixtureWeb::shared();
    // An empty list and none are different cases: the first is a proper result page without tiles,
    // the second the robot check. The finished bytes are copied into the handler, which runs after
    // this function has returned.
    const QByteArray shown = pages ? bingPictures(*pages) : fixture("pages/just-a-moment.html");
    web.handle(kBingHost, kBingImages, [shown](const FixtureWeb::Request &) { return html(shown); });
    web.handle(kBingHost, "/images/async", [](const FixtureWeb::Request &) { return html(bingPictures({})); });
    // The same addresses serve pictures and videos, so which tiles a test gets depends on `videos`
    // in its query.
    const QByteArray videos = pages ? bingVideoTiles(*pages) : fixture("pages/just-a-moment.html");
    web.handle(kBingHost, kBingVideos, [videos](const FixtureWeb::Request &) { return html(videos); });
    web.handle(kBingHost, "/videos/asyncv2", [](const FixtureWeb::Request &) { return html(bingVideoTiles({})); });
}

// DuckDuckGo's pictures for the route: one page of `pages` (host and path each), or a 403.
void serveDuck(const std::optional<QStringList> &pages)
{
    duck::serveStart();
    // The key is the text that filtersAsked() reports in the operator-form test. An empty list
    // still answers with a page; none answers 403.
    duck::servePictures({{",,,,,", {pages ? duck::Page{*pages, false} : duck::Page{{}, false, 403}}}});
}

// DuckDuckGo's videos: one page with a video per address.
void serveDuckVideos(const QStringList &pages, int status = 200)
{
    duck::serveStart();
    FixtureWeb::shared().handle(duck::kHost, "/v.js", [pages, status](const FixtureWeb::Request &) {
        // Built whatever the status is, so with 403 an engine that ignored the status would report
        // rows the test doesn't expect.
        QJsonArray results;
        for (const QString &page : pages)
            results.append(QJsonObject{{"content", page}, {"title", "Video at " + page}});
        return FixtureWeb::Answer{status, QJsonDocument(QJsonObject{{"results", results}}).toJson(), "application/json", {}};
    });
}

// The site's own search as a stand-in: reports `hits` pictures, then fails when told to.
struct Own {
    int hits = 0;
    std::optional<EngineError> error;
    // Counted at the start of a run, so a run that then throws is included; 0 shows that the own
    // search was left out.
    int calls = 0;
    Query query;
};

// `query` is taken by value and lives in the coroutine's frame, but `own` and `driver` are only
// referred to and must outlive the awaited task.
QCoro::Task<> ownRun(Own *own, EngineDriver &driver, Query query)
{
    ++own->calls;
    own->query = query;
    QList<RawHit> hits;
    for (int i = 0; i < own->hits; ++i) {
        RawHit hit;
        hit.page = QStringLiteral("https://own.example/%1").arg(i);
        hit.full = QStringLiteral("https://own.example/%1.jpg").arg(i);
        hits << hit;
    }
    // Rows go out before the error, so a failing run leaves its rows behind: two hits and an error
    // mean two rows and then the failure.
    driver.report(hits);
    if (own->error)
        throw *own->error;
    // Nothing above is awaited, so this statement is what makes the function a coroutine and sends
    // the throw through the task.
    co_return;
}

EngineFlow ownFlow(Own &own)
{
    // The lambda passes its pointer on as an argument instead of being a coroutine itself, so the
    // running task doesn't depend on the lambda's captures. The Own record must still outlive the
    // task.
    return [own = &own](EngineDriver &driver, Query query) { return ownRun(own, driver, std::move(query)); };
}

// The scheduler's callback; a named type so a test can see it is back in place.
struct Collector {
    // A pointer, because std::function keeps its own copy of the collector: the copy still fills
    // the caller's list, and the address tells whose collector it is.
    QList<RawHit> *rows;
    void operator()(const QList<RawHit> &hits) const { *rows += hits; }
};

struct Routed {
    QStringList pages; // of every row reported, in order
    // Empty for a normal end, otherwise the text endOf() makes of the error, such as "cancelled".
    QString end;
    bool restored = false; // onFound is the scheduler's again and nothing is filtered
};

// One search of engine `key` through the word wrapper, as the scheduler runs it. A robot
// check gives up at once, or with `cancelAtRobot` cancels the search.
Routed wrapped(const QString &key, const Query &query, const EngineFlow &flow, bool cancelAtRobot = false)
{
    EngineDriver driver(*Engines::byKey(key));
    QList<RawHit> rows;
    driver.onFound = Collector{&rows};
    // Moving the user's deadline to the present ends the wait for the robot check and lets the
    // route try its next source, whereas cancelling the token ends the whole search.
    driver.onRobot = [&driver, cancelAtRobot](bool waiting) {
        if (!waiting)
            return;
        if (cancelAtRobot)
            driver.token.cancel();
        else
            driver.userDeadline = EngineDriver::Clock::now();
    };
    Outcome outcome;
    try {
        test::await(Engines::asking(flow, key)(driver, query), 120000);
    } catch (...) {
        // Kept instead of failing the test, since several cases expect an error; rows reported
        // before it stay in `rows`.
        outcome.error = std::current_exception();
    }
    Routed run;
    for (const RawHit &row : rows)
        run.pages << row.page;
    run.end = endOf(outcome);
    // target() gives null when onFound holds another kind of callable, such as a filter left
    // behind, and the address check makes sure the collector fills this very list.
    const auto *collector = driver.onFound.target<Collector>();
    run.restored = collector && collector->rows == &rows && !driver.only;
    return run;
}

// Bundles the forms of one search. With text "cats without dogs", find "cats" and ask "cats
// -dogs", the public engines are asked "cats -dogs" and the own search gets "cats". `more` is off
// because it raises the number of further pages; tests that need it set it afterwards.
Query words(const QString &text, const QString &find = {}, const QString &ask = {})
{
    Query query = test::wordsQuery(text);
    query.find = find;
    query.ask = ask;
    query.more = false;
    return query;
}

QStringList numbered(const QString &pattern, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << pattern.arg(i);
    return out;
}

// serveDuck takes host and path while reported rows carry full addresses; this turns the first
// form into the second.
QStringList https(const QStringList &pages)
{
    QStringList out;
    for (const QString &page : pages)
        out << QStringLiteral("https://") + page;
    return out;
}

bool duckAsked()
{
    return !duck::pictureRequests().isEmpty();
}

// What ownRun reports for two hits, so the pattern must stay the same in both places.
const QStringList kOwnPages{"https://own.example/0", "https://own.example/1"};
} // namespace

class SiteRoute : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    // One server for the whole process, which is why SetUp resets it before each test.
    FixtureWeb &web = FixtureWeb::shared();
};

TEST(SiteRouteTables, WalledSitesAndPublicHosts)
{
    EXPECT_EQ(Engines::walled(), (QSet<QString>{"x", "instagram", "facebook"}));
    const QHash<QString, QStringList> &hosts = Engines::publicHosts();
    const QHash<QString, int> counts{{"x", 2}, {"instagram", 1}, {"facebook", 2}, {"pinterest", 2},
                                     {"tiktok", 1}, {"reddit", 2}, {"tumblr", 1}};
    // The loop walks the expected sites, so an additional site in the engine's table would go
    // unnoticed without this check. A missing one gives an empty list there and fails on its
    // count.
    EXPECT_EQ(hosts.size(), counts.size());
    for (auto count = counts.cbegin(); count != counts.cend(); ++count) {
        SCOPED_TRACE(count.key().toStdString());
        EXPECT_EQ(hosts.value(count.key()).size(), count.value());
        EXPECT_TRUE(Engines::byKey(count.key()));
    }
}

TEST_F(SiteRoute, ChoosesItsPathsByWhatWasFoundAndTheSignInState)
{
    // Pinterest is signed out as well but isn't walled, so its own search is still expected to
    // run; for Instagram the same state rules it out.
    SignIn::shared().setState("x", true);
    SignIn::shared().setState("instagram", false);
    SignIn::shared().setState("pinterest", false);
    const EngineError failure = EngineError::page(QStringLiteral("own search failed"));
    const QString failed = QStringLiteral("page: ") + failure.errorDescription();
    const QStringList pins = https(numbered("www.pinterest.com/pin/%1", 25));
    // Two amounts on either side of enough: 25 rows from Bing make the route skip DuckDuckGo,
    // seven don't.
    const QStringList grams = https(numbered("www.instagram.com/p/%1", 7));
    // Public rows come first, Bing's before DuckDuckGo's, then the site's own. In the Reddit case
    // the unrelated rows of both public sources are dropped, yet the own row passes although its
    // host isn't Reddit's: the filter doesn't apply to the own search.
    const struct {
        const char *name;
        const char *key;
        std::optional<QStringList> bing; // none: a robot check that is given up
        std::optional<QStringList> duck; // none: DuckDuckGo answers 403
        int ownHits;
        // The failure comes after the `ownHits` rows. It ends the search when nothing public was
        // found and is swallowed when something was.
        bool ownFails;
        // expected
        bool duckAsked;
        // 0 marks the walled sites that are signed out: there the search ends normally if public
        // rows were found and asks for a sign-in if none were.
        int ownCalls;
        QStringList pages;
        QString end;
    } cases[] = {
        {"both hosts pass the filter, others don't", "reddit",
         QStringList{"https://www.reddit.com/r/cats/1", "https://i.redd.it/abc.jpg", "https://unrelated.example/cats"},
         QStringList{"www.reddit.com/r/cats/2", "unrelated.example/x"}, 1, false, true, 1,
         {"https://www.reddit.com/r/cats/1", "https://i.redd.it/abc.jpg", "https://www.reddit.com/r/cats/2",
          "https://own.example/0"},
         ""},
        {"enough from Bing skips DuckDuckGo; an open site searches anyway", "pinterest", pins, QStringList{}, 1, false,
         false, 1, pins + QStringList{"https://own.example/0"}, ""},
        {"a failed Bing, then DuckDuckGo; the own failure is hidden", "tumblr", std::nullopt,
         QStringList{"www.tumblr.com/a/1", "b.tumblr.com/post/2", "tumblr.com/c/3"}, 0, true, true, 1,
         {"https://www.tumblr.com/a/1", "https://b.tumblr.com/post/2", "https://tumblr.com/c/3"}, ""},
        {"nothing public: the own failure ends the search", "tumblr", QStringList{"https://unrelated.example/1"},
         std::nullopt, 0, true, true, 1, {}, failed},
        {"walled, signed out, nothing public", "instagram", QStringList{}, QStringList{}, 2, false, true, 0, {},
         "signIn: sign in needed"},
        {"walled, signed out, seven public", "instagram", grams, QStringList{}, 2, false, true, 0, grams, ""},
        {"walled, signed in: public and own", "x", QStringList{"https://x.com/a/status/1"},
         QStringList{"twitter.com/b/status/2"}, 2, false, true, 1,
         QStringList{"https://x.com/a/status/1", "https://twitter.com/b/status/2"} + kOwnPages, ""},
        // The own search's hits are not counted: with nothing public its failure still counts.
        {"walled, signed in, nothing public, own reports then fails", "x", QStringList{}, QStringList{}, 2, true, true,
         1, kOwnPages, failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the serve calls and clears the requests duckAsked() would otherwise count
        // from the case before.
        web.reset();
        serveBing(c.bing);
        serveDuck(c.duck);
        Own own;
        own.hits = c.ownHits;
        if (c.ownFails)
            own.error = failure;

        const Routed run = wrapped(c.key, words("cats"), ownFlow(own));

        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.pages, c.pages);
        EXPECT_EQ(own.calls, c.ownCalls);
        EXPECT_EQ(duckAsked(), c.duckAsked);
        // Checked after failed searches too, since the callback must also be put back when an
        // error passes through.
        EXPECT_TRUE(run.restored);
    }
}

TEST_F(SiteRoute, AsksInOperatorFormWhileTheSiteGetsItsOwnWords)
{
    serveBing(QStringList{"https://www.reddit.com/r/cats/1"});
    serveDuck(QStringList{"www.reddit.com/r/cats/2"});
    Own own;
    Query query = words("cats without dogs", "cats", "cats -dogs");
    query.more = true;
    query.logos = true;

    const Routed run = wrapped("reddit", query, ownFlow(own));

    EXPECT_EQ(run.end, "");
    // Decoded, the question is cats -dogs site:reddit.com. Reddit has two public hosts but only
    // this one is named; rows from the other still pass the filter.
    EXPECT_EQ(asked(kBingHost).value(0), "/images/search?q=cats%20-dogs%20site%3Areddit.com&setlang=en&adlt=strict");
    // The route's DuckDuckGo search is one plain pass, without logo words.
    EXPECT_TRUE(asked(duck::kHost).contains("/?q=cats%20-dogs%20site%3Areddit.com&iax=images&ia=images&kp=1"));
    // A single entry although `more` and `logos` are set shows that neither adds a pass here.
    EXPECT_EQ(duck::filtersAsked(), QStringList{",,,,,"});
    EXPECT_EQ(own.calls, 1);
    EXPECT_EQ(own.query.text, "cats");
    EXPECT_TRUE(own.query.more);
}

TEST_F(SiteRoute, PlainPathWithoutWordsOrForAPictureSearch)
{
    serveBing(QStringList{"https://x.com/a/status/1"});
    Query empty = words("");
    Query picture = words("cats");
    picture.b64 = QStringLiteral("/9j/4AAQ");
    for (const Query &query : {empty, picture}) {
        // Clears the requests but keeps the answers installed above, so an empty list at the end
        // means Bing was not asked in this round.
        web.clearRequests();
        Own own;
        own.hits = 1;
        const Routed run = wrapped("x", query, ownFlow(own));
        EXPECT_EQ(run.end, "");
        // Bing has a fitting page ready, so its absence shows that the public part was left out.
        EXPECT_EQ(run.pages, QStringList{"https://own.example/0"});
        EXPECT_EQ(own.calls, 1);
        EXPECT_TRUE(asked(kBingHost).isEmpty());
    }
}

TEST_F(SiteRoute, VideoQueryAsksBingVideosThenDuckDuckGosVideos)
{
    serveBing(QStringList{"https://www.tiktok.com/@a/video/1", "https://www.youtube.com/watch?v=abc"});
    serveDuckVideos({"https://www.tiktok.com/@b/video/2", "https://vimeo.com/3"});
    // Reports nothing, so the expected rows must come from the public engines.
    Own own;
    Query query = words("cats");
    query.videos = true;

    const Routed run = wrapped("tiktok", query, ownFlow(own));

    EXPECT_EQ(run.end, "");
    EXPECT_EQ(run.pages, (QStringList{"https://www.tiktok.com/@a/video/1", "https://www.tiktok.com/@b/video/2"}));
    EXPECT_EQ(asked(kBingHost).value(0), "/videos/search?q=cats%20site%3Atiktok.com&setlang=en&adlt=strict");
    EXPECT_TRUE(asked(duck::kHost).contains("/?q=cats%20site%3Atiktok.com&iax=videos&ia=videos"));
    EXPECT_EQ(own.calls, 1);
    EXPECT_TRUE(run.restored);
}

TEST_F(SiteRoute, CancellingWhileBingLoadsEndsTheSearch)
{
    serveBing(std::nullopt);
    // A fitting pin is ready and Pinterest's own search is open, so it is the cancel that keeps
    // both from running.
    serveDuck(QStringList{"www.pinterest.com/pin/1"});
    Own own;
    own.hits = 1;

    const Routed run = wrapped("pinterest", words("cats"), ownFlow(own), true);

    EXPECT_EQ(run.end, "cancelled");
    EXPECT_TRUE(run.pages.isEmpty());
    EXPECT_EQ(own.calls, 0);
    EXPECT_FALSE(duckAsked());
    EXPECT_TRUE(run.restored);
}

TEST_F(SiteRoute, BingReadsThePageShownThenFurtherPagesRankedAfter)
{
    serveBing(QStringList{"https://www.reddit.com/r/a", "https://unrelated.example/b"});
    // Takes the place of the empty further pages from serveBing, so it must be installed after it.
    // The page address carries the `first` it was asked with, which lets the rows show the offsets
    // requested.
    web.handle(kBingHost, "/images/async", [](const FixtureWeb::Request &request) {
        const int first = request.query().queryItemValue("first").toInt();
        return html(bingPictures({QStringLiteral("https://i.redd.it/%1.jpg").arg(first)}, "more" + QByteArray::number(first)));
    });
    EngineDriver driver(*Engines::byKey("reddit"));
    QList<RawHit> rows;
    driver.onFound = [&](const QList<RawHit> &hits) { rows += hits; };
    for (const bool more : {false, true}) {
        SCOPED_TRACE(more ? "more" : "plain");
        web.clearRequests();
        rows.clear();
        Query query = words("cats");
        query.more = more;

        test::await(Engines::viaBing(driver, query, Engines::publicHosts().value("reddit")));

        QStringList seen;
        for (const RawHit &row : rows)
            seen << QStringLiteral("%1 %2").arg(row.rank).arg(row.page);
        QStringList expected{"0 https://www.reddit.com/r/a"};
        const int further = more ? 6 : 2;
        // Further rows are ranked from 1000 and start at offset 36 in steps of 35: p = 0 gives
        // 1000 and 36, p = 1 gives 1001 and 71, and p = 5, reached with `more`, gives 1005 and
        // 211.
        for (int p = 0; p < further; ++p)
            expected << QStringLiteral("%1 https://i.redd.it/%2.jpg").arg(1000 + p).arg(36 + 35 * p);
        EXPECT_EQ(seen.join(u'\n'), expected.join(u'\n'));
        EXPECT_FALSE(driver.only);
    }
}

TEST_F(SiteRoute, SignedInVideosFallBackToPublicVideos)
{
    // A stored state would turn the two "not known yet" cases into known ones, so the test stops
    // here.
    ASSERT_FALSE(SignIn::shared().state().contains("facebook")) << "the state of facebook must be unknown here";
    SignIn::shared().setState("x", false);
    SignIn::shared().setState("instagram", true);
    // One address per walled site and one that fits none, so the row that passes shows whose hosts
    // were the filter.
    const QStringList videos{"https://x.com/a/status/1", "https://www.instagram.com/reel/2", "https://fb.watch/3",
                             "https://unrelated.example/4"};
    const EngineError timeout = EngineError::timeout(QStringLiteral("Facebook took too long"));
    const struct {
        const char *name;
        const char *key;
        // False passes an empty flow, in which case the public videos are searched at once.
        bool hasOwn;
        // Thrown after one row was reported. The sign-in error leads on to the public videos,
        // while the timeout ends the search.
        std::optional<EngineError> ownError;
        // With 403 it is DuckDuckGo's error, not the earlier sign-in error, that ends the search.
        int status; // of DuckDuckGo's video answers
        // expected
        int ownCalls;
        QStringList pages;
        QString end;
    } cases[] = {
        {"known signed out: public videos only", "x", true, std::nullopt, 200, 0, {videos[0]}, ""},
        {"no video engine of its own", "x", false, std::nullopt, 200, 0, {videos[0]}, ""},
        {"signed in: its own engine", "instagram", true, std::nullopt, 200, 1, kOwnPages.mid(0, 1), ""},
        {"signed in, but a sign-in wall", "instagram", true, EngineError::signIn(), 200, 1,
         {kOwnPages[0], videos[1]}, ""},
        {"a sign-in wall, then DuckDuckGo fails", "instagram", true, EngineError::signIn(), 403, 1, kOwnPages.mid(0, 1),
         "script: DuckDuckGo answered 403"},
        {"not known yet: its own engine first", "facebook", true, EngineError::signIn(), 200, 1,
         {kOwnPages[0], videos[2]}, ""},
        {"not known yet, and its engine times out", "facebook", true, timeout, 200, 1, kOwnPages.mid(0, 1),
         "timeout: " + timeout.errorDescription()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        serveDuckVideos(videos, c.status);
        Own own;
        own.hits = 1;
        own.error = c.ownError;
        const EngineFlow flow = Engines::signedInVideos(c.key, c.hasOwn ? ownFlow(own) : EngineFlow{});

        EngineDriver driver(*Engines::byKey(c.key));
        QList<RawHit> rows;
        driver.onFound = [&](const QList<RawHit> &hits) { rows += hits; };
        Outcome outcome;
        try {
            test::await(flow(driver, words("cats")), 60000);
        } catch (...) {
            outcome.error = std::current_exception();
        }

        QStringList pages;
        for (const RawHit &row : rows)
            pages << row.page;
        EXPECT_EQ(endOf(outcome), c.end);
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(own.calls, c.ownCalls);
        EXPECT_FALSE(driver.only);
    }
}

TEST(SiteRouteDispatch, SocialVideoSearchesAreTheSignedInFlows)
{
    for (const char *key : {"x", "instagram", "facebook"}) {
        SCOPED_TRACE(key);
        // A flow converts to false when none is set; how these flows behave is tested above.
        EXPECT_TRUE(Engines::videoFlow(QString::fromUtf8(key)));
    }
}
