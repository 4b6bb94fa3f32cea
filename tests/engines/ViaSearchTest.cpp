/*
 * Runs a DuckDuckGo video search against canned answers and checks both the requests that go out
 * and the rows that come back. The serve functions fill the shared fixture web with a start page,
 * a token page and a table of video answers, and the fixture class gathers the rows the driver
 * passes to onFound. Engines::viaSearch is driven whole, while the time-out and row tests load the
 * start page themselves and run the reader directly. Loops reuse one driver and one web, so a case
 * first clears the records, and a handler set again must replace the earlier one.
 */
#include "engines/Engines.h"

#include "engines/Scripts.h"
#include "runtime/EngineDriver.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using test::FixtureWeb;

namespace {
const QString kDuck = QStringLiteral("duckduckgo.com");
const QString kStart = QStringLiteral("https://duckduckgo.com/");
// Put into the default token page and expected back as vqd. The reader falls back on it when
// neither a video answer nor its `next` supplies a token.
const QByteArray kToken = "4-1234567890";
const QString kLogLine = QStringLiteral("Example: signed out, its public videos through DuckDuckGo");
// The filter values of the four passes as they go out, in the order they run.
const QStringList kFilters{
    QStringLiteral(",,,,"),
    QStringLiteral("publishedAfter%3A%2CvideoDefinition%3A%2CvideoDuration%3Ashort%2CvideoLicense%3A"),
    QStringLiteral("publishedAfter%3A%2CvideoDefinition%3A%2CvideoDuration%3Amedium%2CvideoLicense%3A"),
    QStringLiteral("publishedAfter%3A%2CvideoDefinition%3A%2CvideoDuration%3Along%2CvideoLicense%3A"),
};

// Serves the start page from the fixtures and, on the same path, the page of a video search
// whose text carries the token.
void serveStart(FixtureWeb &web, const QByteArray &tokenPage = "<script>nrj('/d.js?q=cats&vqd=\"" + kToken + "\"');</script>")
{
    web.handle(kDuck, QStringLiteral("/"), [tokenPage](const FixtureWeb::Request &request) {
        const QUrlQuery query = request.query();
        if (!query.hasQueryItem(QStringLiteral("q"))) {
            QFile start(QStringLiteral(MVI_FIXTURES_DIR "/web/duckduckgo.com/index.html"));
            start.open(QIODevice::ReadOnly);
            return FixtureWeb::Answer{200, start.readAll(), "text/html; charset=utf-8", {}};
        }
        // A search that lacks either video parameter gets a 400 without a token, so a wrong
        // address fails the test instead of passing unnoticed.
        if (query.queryItemValue(QStringLiteral("iax")) != u"videos" || query.queryItemValue(QStringLiteral("ia")) != u"videos")
            return FixtureWeb::Answer{400, "not a video search", "text/plain", {}};
        return FixtureWeb::Answer{200, tokenPage, "text/html; charset=utf-8", {}};
    });
}

// One answer of the video endpoint.
struct Page {
    // The tests fill these fields by position, as in Page{{}, false, 403}, so their order matters
    // and a new field belongs at the end with a default.
    QStringList contents; // the items' page addresses
    bool next = false;    // whether it points to a further page
    int status = 200;
    QString nextVqd{};    // a token its `next` carries itself
    QString vqd{};        // a token the answer carries
    bool hangs = false;   // never answered, as a stalled server
};
// The answers of each pass in page order, under the pass's duration word ("" for all).
using Passes = QMap<QString, QList<Page>>;

// The decoded filter names its pass: `videoDuration:short` gives "short". The plain filter ",,,,"
// has no such word, so the match fails and captured(1) is empty, which is the key of the
// unfiltered pass.
QString passOf(const FixtureWeb::Request &request)
{
    const QString filter = request.query().queryItemValue(QStringLiteral("f"), QUrl::FullyDecoded);
    return QRegularExpression(QStringLiteral("videoDuration:(\\w*)")).match(filter).captured(1);
}

// The page of a pass a request asks for: our own `next` addresses number them with `s`.
int pageOf(const FixtureWeb::Request &request)
{
    // A first request carries no `s`, and toInt turns the missing text into 0, the index of the
    // first page.
    return request.query().queryItemValue(QStringLiteral("s")).toInt();
}

QJsonObject item(const QString &content)
{
    return QJsonObject{{"content", content}, {"title", "Video at " + content}};
}

void serveVideos(FixtureWeb &web, const Passes &passes)
{
    web.handle(kDuck, QStringLiteral("/v.js"), [passes](const FixtureWeb::Request &request) {
        const QString pass = passOf(request);
        const int index = pageOf(request);
        // A pass missing from the table gives an empty list, so even its first page falls into the
        // 404 below.
        const QList<Page> pages = passes.value(pass);
        if (index >= pages.size())
            return FixtureWeb::Answer{404, "no such page", "text/plain", {}};
        const Page &page = pages[index];
        if (page.hangs)
            return FixtureWeb::Answer{200, {}, "application/json", {}, true};
        if (page.status != 200)
            return FixtureWeb::Answer{page.status, "{}", "application/json", {}};
        QJsonArray results;
        for (const QString &content : page.contents)
            results.append(item(content));
        QJsonObject answer{{"results", results}};
        if (page.next) {
            const QString filter = QString::fromLatin1(
                QUrl::toPercentEncoding(request.query().queryItemValue(QStringLiteral("f"), QUrl::FullyDecoded)));
            // Both values go in with a single arg call. Two calls in a row would scan the filter
            // already put in, and its "%2C" would be taken for the marker %2. The answer to page 0
            // points to s=1.
            QString next = QStringLiteral("v.js?o=json&f=%1&s=%2").arg(filter, QString::number(index + 1));
            if (!page.nextVqd.isEmpty())
                next += QStringLiteral("&vqd=") + page.nextVqd;
            answer.insert("next", next);
        }
        if (!page.vqd.isEmpty())
            answer.insert("vqd", page.vqd);
        return FixtureWeb::Answer{200, QJsonDocument(answer).toJson(QJsonDocument::Compact), "application/json", {}};
    });
}

// The ids the tests pass are eleven characters long, like YouTube's own, which is why some words
// are cut short, as in "mediumvide1".
QString youtube(const QString &id)
{
    return QStringLiteral("https://www.youtube.com/watch?v=") + id;
}

Query wordsQuery(const QString &text, bool more)
{
    Query query = test::wordsQuery(text);
    query.more = more;
    return query;
}

EngineError scriptErrorOf(QCoro::Task<> task)
{
    try {
        test::await(std::move(task));
    } catch (const EngineError &error) {
        return error;
    }
    // ADD_FAILURE notes the failure and goes on, since FAIL works only in a function returning
    // void. The error returned after it just gives the caller something to compare.
    ADD_FAILURE() << "no engine error";
    return EngineError::page(QStringLiteral("none"));
}
} // namespace

class ViaSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        m_driver = std::make_unique<EngineDriver>(test::engineRow("example", "Example"));
        driver().onFound = [this](const QList<RawHit> &hits) { reported += hits; };
    }

    // Made once the page host is there, so its page lives in the host like an engine's.
    EngineDriver &driver() { return *m_driver; }

    // The pages the reader was told to read: the video endpoint's requests in order.
    QList<FixtureWeb::Request> videoRequests() const
    {
        QList<FixtureWeb::Request> out;
        for (const auto &request : web.requests()) {
            if (request.host == kDuck && request.path == u"/v.js")
                out.append(request);
        }
        return out;
    }

    QStringList reportedPages() const
    {
        QStringList pages;
        for (const RawHit &hit : reported)
            pages << hit.page;
        return pages;
    }

    // Needed before each case of a loop, as requests and rows would otherwise add up from case to
    // case. The handlers stay, so a case sets those it changes.
    void startCase()
    {
        web.clearRequests();
        reported.clear();
    }

    FixtureWeb &web = FixtureWeb::shared();
    QList<RawHit> reported;

private:
    // A pointer, because a plain member would be built before SetUp has made the engine host.
    // Declared last, it is destroyed first, while `reported`, which its callback writes to, still
    // exists.
    std::unique_ptr<EngineDriver> m_driver;
};

TEST_F(ViaSearch, SearchesTheFirstHostOncePerDurationFilter)
{
    serveStart(web);
    const QString shared = youtube("sharedvideo");
    // The braces read from outside in: a pass with its list of pages, a page, and that page's
    // contents. The shared video is in three of the four passes, so seven items come to five rows.
    serveVideos(web, {
        {"", {{{shared, youtube("plainvideo1")}}}},
        {"short", {{{shared, youtube("shortvideo1")}}}},
        {"medium", {{{youtube("mediumvide1"), shared}}}},
        {"long", {{{youtube("longvideo01")}}}},
    });
    const struct {
        bool more;
        QStringList filters;
        QStringList pages;
    } cases[] = {
        {false, kFilters.mid(0, 1), {shared, youtube("plainvideo1")}},
        // The video all passes find comes once, from the pass that found it first.
        {true, kFilters, {shared, youtube("plainvideo1"), youtube("shortvideo1"), youtube("mediumvide1"), youtube("longvideo01")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.more ? "more" : "plain");
        startCase();
        test::await(Engines::viaSearch(driver(), wordsQuery("cats", c.more), {"youtube.com", "youtu.be"}));
        EXPECT_EQ(reportedPages(), c.pages);

        const QList<FixtureWeb::Request> all = web.requests();
        ASSERT_GE(all.size(), 2);
        EXPECT_EQ(all[0].host, kDuck);
        EXPECT_EQ(all[0].target(), "/");
        // The token page is found as the first request with a query and not by its place, so other
        // requests may come between it and the start page.
        const auto token = std::find_if(all.cbegin(), all.cend(), [](const auto &r) { return !r.rawQuery.isEmpty(); });
        ASSERT_NE(token, all.cend());
        EXPECT_EQ(token->target(), "/?q=cats%20site%3Ayoutube.com&iax=videos&ia=videos");

        const QList<FixtureWeb::Request> pages = videoRequests();
        ASSERT_EQ(pages.size(), c.filters.size());
        for (qsizetype i = 0; i < pages.size(); ++i) {
            // The whole address is compared as text, so parameter order and encoding count.
            // Request i must carry filter i, which fixes the order of the passes.
            EXPECT_EQ(pages[i].target(), "/v.js?l=wt-wt&o=json&sr=1&p=1&q=cats%20site%3Ayoutube.com&vqd=" + kToken +
                                             "&f=" + c.filters[i]);
            EXPECT_EQ(pages[i].headers.value("accept"), "application/json");
        }
    }
}

// Eight pages are served and each points onward, so it is the reader's own limit that stops it
// after six, with one row from each.
TEST_F(ViaSearch, FollowsNextWithTheLatestTokenForAtMostSixPages)
{
    serveStart(web);
    QList<Page> pages;
    for (int i = 0; i < 8; ++i)
        pages.append(Page{{youtube(QStringLiteral("pagevideo%1").arg(i, 2, 10, QLatin1Char('0')))}, true});
    pages[0].vqd = QStringLiteral("4-999");     // a fresher token in the answer is sent on
    pages[1].nextVqd = QStringLiteral("4-777"); // a `next` with its own token is taken as it is
    serveVideos(web, {{"", pages}});

    test::await(Engines::viaSearch(driver(), wordsQuery("cats", false), {"youtube.com"}));
    EXPECT_EQ(reported.size(), 6);
    QStringList targets;
    for (const auto &request : videoRequests())
        targets << request.target();
    const QString more = QStringLiteral("/v.js?o=json&f=%2C%2C%2C%2C&s=");
    // The first request is left out, as it has the long form tested above. Request 1 takes 4-999
    // from the answer of page 0, and request 2 keeps the 4-777 already in its `next`. Page 2
    // supplies neither, so request 3 goes back to the token of the search page and not to 4-999: a
    // fresher token serves a single step.
    EXPECT_EQ(targets.mid(1), (QStringList{more + "1&vqd=4-999", more + "2&vqd=4-777", more + "3&vqd=" + kToken,
                                           more + "4&vqd=" + kToken, more + "5&vqd=" + kToken}));
    for (qsizetype i = 0; i < reported.size(); ++i)
        EXPECT_EQ(reported[i].rank, i);
}

TEST_F(ViaSearch, APassEndsEarlyWithoutEndingTheSearch)
{
    serveStart(web);
    const QString a = youtube("videonumbrA");
    const QString b = youtube("videonumbrB");
    const QString c = youtube("videonumbrC");
    const Page forbidden{{}, false, 403};
    // A later page that repeats known rows ends its pass although it has a `next`: in the first
    // case b on the third page is not asked for, which leaves two requests and the row a. An empty
    // first page is treated differently and does lead on. In the last case the short pass fails on
    // its first page, but a is already there, so medium and long still run: four requests, three
    // rows.
    const struct {
        const char *name;
        bool more;
        Passes passes;
        int requests;
        QStringList pages;
    } cases[] = {
        {"a later page with nothing new", false, {{"", {{{a}, true}, {{a}, true}, {{b}}}}}, 2, {a}},
        {"a later page answering 403", false, {{"", {{{a}, true}, forbidden}}}, 2, {a}},
        {"no next page", false, {{"", {{{a}}, {{b}}}}}, 1, {a}},
        {"an empty first page still leads on", false, {{"", {{{}, true}, {{b}}}}}, 2, {b}},
        {"a later pass's first page answering 403 once rows exist", true,
         {{"", {{{a}}}}, {"short", {forbidden}}, {"medium", {{{b}}}}, {"long", {{{c}}}}}, 4, {a, b, c}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startCase();
        serveVideos(web, c.passes);
        test::await(Engines::viaSearch(driver(), wordsQuery("cats", c.more), {"youtube.com"}));
        EXPECT_EQ(videoRequests().size(), c.requests);
        EXPECT_EQ(reportedPages(), c.pages);
        // The host filter set for the search must be gone afterwards, or it would go on dropping
        // rows when this driver is used again.
        EXPECT_FALSE(driver().only);
    }
}

// A reader that runs out of time ends with its time-out, whatever it had gathered: nothing
// is answered and nothing is logged.
TEST_F(ViaSearch, AReaderOutOfTimeEndsWithItsTimeAndAnswersNothing)
{
    serveStart(web);
    Page stalled;
    stalled.hangs = true;
    const struct {
        const char *name;
        QList<Page> pages;
        int requests;
    } cases[] = {
        {"after a page of rows", {{{youtube("videonumbrA"), youtube("videonumbrB")}, true}, stalled}, 2},
        {"with nothing gathered", {stalled}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startCase();
        serveVideos(web, {{"", c.pages}});
        // viaSearch is not used here, so the test takes its first step itself and opens the start
        // page.
        test::await(driver().load(kStart, 20));
        // Taken after the load, so that log lines written by loading don't count against the
        // reader.
        const qsizetype logged = test::logText().size();
        // A short time of our own stands in for the reader's 90 seconds.
        auto reading = Engines::duckduckgoVideos(driver(), wordsQuery("cats", false), 4);
        // The exception is kept first and sorted out below, so three outcomes stay apart: no
        // failure, an EngineError, and something else.
        std::exception_ptr failure;
        try {
            test::await(std::move(reading));
        } catch (...) {
            failure = std::current_exception();
        }
        ASSERT_TRUE(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const EngineError &error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::timeout);
        } catch (...) {
            ADD_FAILURE() << "not an engine error";
        }
        EXPECT_EQ(videoRequests().size(), c.requests);
        EXPECT_EQ(test::logText().mid(logged), "");
    }
}

TEST_F(ViaSearch, ReadsTheSearchTokenInItsForms)
{
    serveVideos(web, {{"", {{{youtube("tokenvideo1")}}}}});
    // The token may stand in double quotes, in single quotes or bare in an address, where the &
    // ends it: "vqd=4-3333&p=1" gives 4-3333. The last form shows that the dash is not required.
    const struct {
        QByteArray page;
        QByteArray token;
    } cases[] = {
        {"vqd=\"4-1111\"", "4-1111"},
        {"x vqd='4-2222' y", "4-2222"},
        {"/d.js?q=cats&vqd=4-3333&p=1", "4-3333"},
        {"vqd=4444", "4444"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page.constData());
        startCase();
        serveStart(web, c.page);
        test::await(Engines::viaSearch(driver(), wordsQuery("cats", false), {"youtube.com"}));
        const QList<FixtureWeb::Request> pages = videoRequests();
        ASSERT_EQ(pages.size(), 1);
        EXPECT_EQ(pages[0].query().queryItemValue(QStringLiteral("vqd")), QString::fromLatin1(c.token));
    }
}

TEST_F(ViaSearch, FailuresEndTheSearchWithTheReadersError)
{
    const Page forbidden{{}, false, 403};
    // Without a token no video request is made at all. In the last case `more` is set, yet the
    // short pass is not tried after the first one fails, because no rows exist by then.
    // APassEndsEarlyWithoutEndingTheSearch shows the opposite once there are some.
    const struct {
        const char *name;
        QByteArray tokenPage;
        bool more;
        Passes passes;
        int requests;
        const char *error;
    } cases[] = {
        {"no token", "<html>nothing to see</html>", false, {{"", {{{youtube("neverreachd")}}}}}, 0,
         "DuckDuckGo gave no search token"},
        {"the first page answers 403", "vqd=\"4-1\"", false, {{"", {forbidden}}}, 1, "DuckDuckGo answered 403"},
        {"the first page of the first pass answers 403", "vqd=\"4-1\"", true,
         {{"", {forbidden}}, {"short", {{{youtube("neverreachd")}}}}}, 1, "DuckDuckGo answered 403"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        startCase();
        serveStart(web, c.tokenPage);
        serveVideos(web, c.passes);
        const qsizetype logged = test::logText().size();
        const EngineError error =
            scriptErrorOf(Engines::viaSearch(driver(), wordsQuery("cats", c.more), {"youtube.com"}));
        EXPECT_EQ(error.kind(), EngineError::Kind::script);
        EXPECT_EQ(error.errorDescription(), c.error);
        EXPECT_EQ(videoRequests().size(), c.requests);
        EXPECT_TRUE(reported.isEmpty());
        EXPECT_FALSE(driver().only);
        EXPECT_FALSE(test::logText().mid(logged).contains(kLogLine));
    }
}

TEST_F(ViaSearch, ReportsOnlyRowsOnTheSitesHostsAndLogsItsUse)
{
    serveStart(web);
    const QStringList kept{"https://x.com/someone/status/1", "https://www.x.com/someone/status/2",
                           "https://mobile.x.com/someone/status/3", "https://twitter.com/someone/status/4"};
    // The near misses: the first ends in x.com without a dot before it, the second merely begins
    // with x.com, and the third is another site.
    const QStringList dropped{"https://notx.com/v/1", "https://x.com.example/v/2", "https://vimeo.com/3"};
    // Kept and dropped rows alternate, so the comparison also shows that dropping some leaves the
    // order of the rest alone.
    serveVideos(web, {{"", {{QStringList{kept[0], dropped[0], kept[1], dropped[1], kept[2], dropped[2], kept[3]}}}}});
    // While the search runs the filter is the site's; afterwards nothing is filtered.
    QStringList passed;
    // Takes the place of the callback from SetUp, so that the filter can be looked at while rows
    // are being delivered. The rows arriving here have already been filtered.
    driver().onFound = [&](const QList<RawHit> &hits) {
        for (const RawHit &hit : hits)
            passed << hit.page;
        EXPECT_TRUE(driver().only);
    };

    test::await(Engines::viaSearch(driver(), wordsQuery("cats", false), {"x.com", "twitter.com"}));
    EXPECT_EQ(passed, kept);
    EXPECT_FALSE(driver().only);
    EXPECT_TRUE(test::logText().contains(kLogLine));
    const QList<FixtureWeb::Request> pages = videoRequests();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].query().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), "cats site:x.com");
}

TEST(ViaSearchHosts, FilterAcceptsTheHostsAndTheirSubdomainsOnly)
{
    const auto filter = Engines::hostFilter({"youtube.com", "youtu.be"});
    // The host is compared without regard to case and on whole labels, so M.YouTube.com passes and
    // notyoutube.com does not. A host name in the path counts for nothing, and a text without a
    // host is refused.
    const struct {
        const char *page;
        bool accepted;
    } cases[] = {
        {"https://youtube.com/watch?v=1", true},
        {"https://www.youtube.com/watch?v=1", true},
        {"https://M.YouTube.com/shorts/1", true},
        {"https://music.youtube.com/watch?v=1", true},
        {"https://youtu.be/abc", true},
        {"https://notyoutube.com/watch?v=1", false},
        {"https://youtube.com.example/watch", false},
        {"https://vimeo.com/1", false},
        {"https://www.vimeo.com/youtube.com", false},
        {"", false},
        {"not an address", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        RawHit hit;
        hit.page = QString::fromUtf8(c.page);
        hit.full = QStringLiteral("https://youtube.com/picture.jpg"); // only the page counts
        EXPECT_EQ(filter(hit), c.accepted);
    }
}

TEST_F(ViaSearch, ReaderMakesOneVideoRowPerItem)
{
    serveStart(web);
    // An empty text leaves its size out of the object, which is how a case says that there is no
    // such picture.
    const auto images = [](const char *large, const char *medium, const char *small) {
        QJsonObject out;
        if (*large)
            out.insert("large", large);
        if (*medium)
            out.insert("medium", medium);
        if (*small)
            out.insert("small", small);
        return out;
    };
    const QJsonObject pictures = images("https://tse.example/L.jpg", "https://tse.example/M.jpg", "https://tse.example/S.jpg");
    const struct {
        QJsonObject item;
        QJsonObject row; // without the fields every row shares
    } cases[] = {
        {{{"content", "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=5"}, {"title", "Never"}, {"images", pictures},
          {"duration", "1:02:03"}, {"statistics", QJsonObject{{"viewCount", 1234}}}, {"uploader", "Rick"},
          {"publisher", "YouTube"}, {"published", "2021-03-04T05:06:07.0000000"}},
         {{"thumb", "https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg"}, {"title", "Never"}, {"site", "youtube.com"},
          {"by", "Rick"}, {"dur", 3723}, {"views", 1234}, {"date", "2021-03-04T05:06:07.0000000"}}},
        {{{"content", "https://youtu.be/abcdefghijk?si=share"}, {"duration", "4:05"}, {"images", pictures}},
         {{"thumb", "https://i.ytimg.com/vi/abcdefghijk/hqdefault.jpg"}, {"site", "youtu.be"}, {"dur", 245}}},
        {{{"content", "https://m.youtube.com/shorts/ABCDEFGHIJK"}, {"duration", "0:59"}},
         {{"thumb", "https://i.ytimg.com/vi/ABCDEFGHIJK/hqdefault.jpg"}, {"site", "youtube.com"}, {"dur", 59}}},
        {{{"content", "https://www.youtube.com/embed/zyxwvutsr_-?start=3"}},
         {{"thumb", "https://i.ytimg.com/vi/zyxwvutsr_-/hqdefault.jpg"}, {"site", "youtube.com"}}},
        // A channel page is no video address: its own picture stands.
        {{{"content", "https://www.youtube.com/channel/UCabcdefghijk"}, {"images", pictures}},
         {{"thumb", "https://tse.example/L.jpg"}, {"site", "youtube.com"}}},
        {{{"content", "https://vimeo.com/12345"}, {"images", images("", "https://tse.example/M.jpg", "https://tse.example/S.jpg")},
          {"duration", "x:10"}, {"statistics", QJsonObject{{"viewCount", "many"}}}},
         {{"thumb", "https://tse.example/M.jpg"}, {"site", "vimeo.com"}, {"dur", 10}}},
        {{{"content", "https://m.dailymotion.com/video/x1"}, {"images", images("", "", "https://tse.example/S.jpg")},
          {"statistics", QJsonObject{{"viewCount", "42"}}}},
         {{"thumb", "https://tse.example/S.jpg"}, {"site", "dailymotion.com"}, {"views", 42}}},
        {{{"content", "https://www.mobile.example/v/1"}}, {{"site", "mobile.example"}}},
        // An address without a host is named by its publisher.
        {{{"content", "urn:video:42"}, {"publisher", "Rumble"}}, {{"site", "Rumble"}}},
    };
    QJsonArray results;
    for (const auto &c : cases)
        results.append(c.item);
    // Items without an address and repeats give nothing.
    results.append(QJsonObject{{"title", "no address"}});
    results.append(QJsonObject{{"content", ""}});
    results.append(cases[0].item);
    web.handle(kDuck, QStringLiteral("/v.js"), [results](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, QJsonDocument(QJsonObject{{"results", results}}).toJson(), "application/json", {}};
    });

    test::await(driver().load(kStart, 20));
    // The script text has a marker where the list of filters belongs. Filling in one empty text
    // makes a single pass.
    const QString reader = Scripts::text(QStringLiteral("duckduckgoVideos")).replace(QStringLiteral("__PASSES__"), QStringLiteral("''"));
    const QString answer = test::await(driver().run(reader, test::wordsQuery("cats"), 30));
    const QJsonArray rows = QJsonDocument::fromJson(answer.toUtf8()).array();
    // Besides showing that the three extra items gave no rows, this guards the use of cases[i] in
    // the loop.
    ASSERT_EQ(rows.size(), std::size(cases)) << answer.toStdString();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.item.value("content").toString().toStdString());
        // Starts from the values of a row with nothing but an address, and the case's own fields
        // go over them. Whole objects are compared, so a field the reader adds or leaves out fails
        // as well. The page is the item's address unchanged, with its &t=5.
        QJsonObject expected{{"kind", "video"}, {"page", c.item.value("content")}, {"thumb", ""}, {"title", ""},
                             {"site", ""}, {"by", ""}, {"dur", 0}, {"views", 0}, {"date", ""}, {"full", ""},
                             {"w", 0}, {"h", 0}};
        for (auto field = c.row.begin(); field != c.row.end(); ++field)
            expected.insert(field.key(), field.value());
        EXPECT_EQ(rows[i].toObject(), expected) << QJsonDocument(rows[i].toObject()).toJson().toStdString();
    }
}
