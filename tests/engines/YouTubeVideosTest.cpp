#include "engines/PageSearchTesting.h"
#include "engines/PictureEnginesTesting.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("www.youtube.com");
const QString kService = QStringLiteral("/youtubei/v1/search");
const QString kResultsTarget = QStringLiteral("/results?search_query=red%20cats&sp=EgIQAQ%253D%253D");
const QString kWatch = QStringLiteral("https://www.youtube.com/watch?v=");
const QStringList kStreams{"EgIQAQ%3D%3D", "EgIQCQ%3D%3D"};
const QStringList kMoreStreams{"EgIQAQ%3D%3D", "EgIQCQ%3D%3D", "EgQQARgC", "EgQQARgE", "EgQQARgF", "CAMSAhAB"};

// The results page as the search starts from it: the page's configuration and no results.
const QString kResultsPage = QStringLiteral(
    "<script>var ytcfg = {data_: {INNERTUBE_CONTEXT: {client: {clientName: 'WEB', clientVersion: '2.2025', hl: 'de', "
    "visitorData: 'fromContext'}, user: {lockedSafetyMode: false}}, INNERTUBE_CLIENT_VERSION: '2.2025', "
    "INNERTUBE_CONTEXT_CLIENT_NAME: 1, VISITOR_DATA: 'visitor-1'}};</script><p>results</p>");

// One page of a stream: its videos and whether a next page follows; a status other than 200
// refuses it.
struct Page {
    QStringList ids;
    bool next = true;
    int status = 200;
};
// Each stream's pages by its filter parameter; a page past the list is empty and last.
using Streams = QHash<QString, QList<Page>>;

// Pages of `count` new videos each, named after the stream and the page, without end.
QList<Page> endless(const QString &name, int count, int pages = 12)
{
    QList<Page> list;
    for (int page = 1; page <= pages; ++page) {
        Page made;
        for (int i = 0; i < count; ++i)
            made.ids << QStringLiteral("%1-%2-%3").arg(name).arg(page).arg(i);
        list << made;
    }
    return list;
}

QJsonObject videoRenderer(const QString &id)
{
    return QJsonObject{{"videoRenderer",
                        QJsonObject{{"videoId", id},
                                    {"title", QJsonObject{{"simpleText", "Video " + id}}},
                                    {"lengthText", QJsonObject{{"simpleText", "1:05"}}},
                                    {"viewCountText", QJsonObject{{"simpleText", "1,024 views"}}}}}};
}

// The service's answer: the videos, then the next page's token of a search continuation.
QByteArray answer(const Page &page, const QString &token)
{
    QJsonArray items;
    for (const QString &id : page.ids)
        items.append(videoRenderer(id));
    QJsonArray contents{QJsonObject{{"itemSectionRenderer", QJsonObject{{"contents", items}}}}};
    if (page.next) {
        const QJsonObject command{{"token", token}, {"request", "CONTINUATION_REQUEST_TYPE_SEARCH"}};
        contents.append(QJsonObject{
            {"continuationItemRenderer", QJsonObject{{"continuationEndpoint", QJsonObject{{"continuationCommand", command}}}}}});
        // A token of another kind of request is no next page of the search.
        contents.append(QJsonObject{
            {"continuationItemRenderer",
             QJsonObject{{"continuationEndpoint",
                          QJsonObject{{"continuationCommand", QJsonObject{{"token", "other"}, {"request", "REEL"}}}}}}}});
    }
    return QJsonDocument(QJsonObject{{"contents", contents}}).toJson(QJsonDocument::Compact);
}

QJsonObject bodyOf(const FixtureWeb::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// A continuation token names its stream and the page it asks for: "<parameter>#<page>".
void serveSearch(const Streams &streams)
{
    FixtureWeb::shared().handle(kHost, kService, [streams](const FixtureWeb::Request &request) {
        const QJsonObject body = bodyOf(request);
        QString stream = body.value("params").toString();
        int page = 1;
        if (body.contains("continuation")) {
            const QString token = body.value("continuation").toString();
            stream = token.section(u'#', 0, 0);
            page = token.section(u'#', 1).toInt();
        }
        const Page found = streams.value(stream).value(page - 1, Page{{}, false});
        if (found.status != 200)
            return FixtureWeb::Answer{found.status, "{}", "application/json", {}};
        return FixtureWeb::Answer{200, answer(found, stream + u'#' + QString::number(page + 1)), "application/json", {}};
    });
}

// What each service request asked: "<parameter> 1" for a first page, the token for a later one.
QStringList asks()
{
    QStringList list;
    for (const auto &request : requests(kHost, kService)) {
        const QJsonObject body = bodyOf(request);
        list << (body.contains("continuation") ? body.value("continuation").toString()
                                               : body.value("params").toString() + QStringLiteral("#1"));
    }
    return list;
}

// The asks of one stream, in order.
QStringList asksOf(const QString &stream)
{
    QStringList list;
    for (const QString &ask : asks()) {
        if (ask.startsWith(stream + u'#'))
            list << ask;
    }
    return list;
}

QStringList pagesOf(const bingyahoo::Outcome &outcome)
{
    QStringList pages;
    for (const RawHit &hit : outcome.rows)
        pages << hit.page;
    return pages;
}

QStringList watchPages(const QList<Page> &pages)
{
    QStringList list;
    for (const Page &page : pages) {
        for (const QString &id : page.ids)
            list << kWatch + id;
    }
    return list;
}
} // namespace

class YouTubeVideos : public ::testing::Test
{
protected:
    void SetUp() override
    {
        web.reset();
        web.handle(kHost, QStringLiteral("/results"), [](const FixtureWeb::Request &) { return page(kResultsPage); });
    }

    bingyahoo::Outcome &search(const Query &query, std::optional<QStringList> streams = std::nullopt,
                               std::optional<QString> pages = std::nullopt)
    {
        return run(Engines::youtubeVideos(run.driver, query, std::move(streams), std::move(pages)));
    }

    FixtureWeb &web = FixtureWeb::shared();
    pagesearch::Run run{*Engines::byKey("youtube")};
};

TEST_F(YouTubeVideos, AsksVideosAndShortsPageByPageFromTheResultsPage)
{
    const QList<Page> videos{{{"v1", "v2", "v3", "v4"}}, {{"v5", "v6", "v7", "v8"}, false}};
    const QList<Page> shorts{{{"s1", "s2", "s3", "s4", "v1"}}, {{"s5", "s6", "s7", "s8"}, false}};
    serveSearch({{kStreams[0], videos}, {kStreams[1], shorts}});

    const bingyahoo::Outcome &outcome = search(words("red cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kHost, "/results"), QStringList{kResultsTarget});
    EXPECT_EQ(asksOf(kStreams[0]), (QStringList{kStreams[0] + "#1", kStreams[0] + "#2"}));
    EXPECT_EQ(asksOf(kStreams[1]), (QStringList{kStreams[1] + "#1", kStreams[1] + "#2"}));
    EXPECT_EQ(asks().size(), 4);
    // Each video once, whichever stream found it first; ranks run on over the streams.
    QStringList found = pagesOf(outcome);
    EXPECT_EQ(found.size(), 16);
    EXPECT_EQ(QSet<QString>(found.begin(), found.end()).size(), 16);
    for (qsizetype i = 0; i < outcome.rows.size(); ++i) {
        EXPECT_EQ(outcome.rows[i].rank, i);
        EXPECT_EQ(outcome.rows[i].kind, HitKind::video);
    }
    const RawHit first = outcome.rows.value(0);
    EXPECT_EQ(QStringList({first.title, first.site, QString::number(first.duration), QString::number(first.views)}),
              (QStringList{"Video " + first.page.mid(kWatch.size()), "youtube.com", "65", "1024"}));
}

TEST_F(YouTubeVideos, SpeaksToTheServiceAsThePageDoes)
{
    serveSearch({{kStreams[0], {{{"v1"}, false}}}});

    search(words("red cats"), QStringList{kStreams[0]});

    const QList<FixtureWeb::Request> sent = requests(kHost, kService);
    ASSERT_EQ(sent.size(), 1);
    const FixtureWeb::Request &request = sent.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target(), kService + "?prettyPrint=false");
    EXPECT_EQ(request.headers.value("content-type"), "application/json");
    EXPECT_EQ(request.headers.value("x-youtube-client-name"), "1");
    EXPECT_EQ(request.headers.value("x-youtube-client-version"), "2.2025");
    EXPECT_EQ(request.headers.value("x-goog-visitor-id"), "visitor-1");
    const QJsonObject body = bodyOf(request);
    EXPECT_EQ(body.value("query").toString(), "red cats");
    EXPECT_EQ(body.value("params").toString(), kStreams[0]);
    // The page's own context, asking for English.
    const QJsonObject client = body.value("context").toObject().value("client").toObject();
    EXPECT_EQ(client.value("hl").toString(), "en");
    EXPECT_EQ(client.value("clientVersion").toString(), "2.2025");
    EXPECT_TRUE(body.value("context").toObject().contains("user"));
}

TEST_F(YouTubeVideos, WithMoreAsksSixStreamsTwoAtATime)
{
    Streams streams;
    for (const QString &stream : kMoreStreams)
        streams.insert(stream, {{{stream + "-a", stream + "-b", "shared"}, false}});
    serveSearch(streams);

    const bingyahoo::Outcome &outcome = search(words("red cats", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    const QStringList asked = asks();
    ASSERT_EQ(asked.size(), 6);
    // Round by round, the streams in their order, two side by side.
    for (int round = 0; round < 3; ++round) {
        const QSet<QString> pair{asked[2 * round], asked[2 * round + 1]};
        EXPECT_EQ(pair, (QSet<QString>{kMoreStreams[2 * round] + "#1", kMoreStreams[2 * round + 1] + "#1"}));
    }
    // A video found by several streams comes once.
    EXPECT_EQ(pagesOf(outcome).count(kWatch + "shared"), 1);
    EXPECT_EQ(outcome.rows.size(), 13);
}

TEST_F(YouTubeVideos, AStreamEndsAtItsPageLimitAfterThreeThinPagesOrWithoutANextPage)
{
    const struct {
        const char *name;
        QList<Page> pages;
        std::optional<QString> limit;
        int asked;
    } cases[] = {
        // The home feed's call: two pages, in one round.
        {"a limit of two", endless("a", 5), "2", 2},
        // Over two rounds of three pages.
        {"a limit of five", endless("a", 4), "5", 5},
        {"three thin pages in a row", endless("a", 3), std::nullopt, 3},
        {"thin pages with a full one between", [] {
             QList<Page> pages = endless("a", 3);
             pages[1] = endless("b", 4, 1).first();
             return pages;
         }(), "6", 5},
        {"no next page", {{{"a1", "a2", "a3", "a4"}, false}}, std::nullopt, 1},
        {"an unreadable limit", endless("a", 4, 13), "many", 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        run.outcome = {};
        serveSearch({{"A", c.pages}});

        const bingyahoo::Outcome &outcome = search(words("red cats"), QStringList{"A"}, c.limit);

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(asks().size(), c.asked);
        EXPECT_EQ(pagesOf(outcome), watchPages(c.pages.mid(0, c.asked)));
    }
}

TEST_F(YouTubeVideos, ARefusalEndsItsStreamAndTheSitesStopEndsThemAll)
{
    const struct {
        const char *name;
        int status;
        QStringList asked;
    } cases[] = {
        // The next round still asks the third stream.
        {"a failing page", 500, {"A#1", "B#1", "C#1"}},
        {"403", 403, {"A#1", "B#1"}},
        {"429", 429, {"A#1", "B#1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        run.outcome = {};
        serveSearch({{"A", {{{}, true, c.status}}}, {"B", {{{"b1"}, false}}}, {"C", {{{"c1"}, false}}}});

        const bingyahoo::Outcome &outcome = search(words("red cats"), QStringList{"A", "B", "C"});

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        QStringList asked = asks();
        asked.sort();
        EXPECT_EQ(asked, c.asked);
        // The rows found stand; the results page isn't read.
        EXPECT_EQ(pagesOf(outcome).first(), kWatch + "b1");
        EXPECT_EQ(targets(kHost, "/results").size(), 1);
    }
}

TEST_F(YouTubeVideos, WhenTheServiceRefusesBeforeAnythingWasFoundTheResultsPageIsRead)
{
    // The results page as YouTube serves it, with its videos in its own data.
    web.reset();
    serveSearch({{kStreams[0], {{{}, true, 403}}}, {kStreams[1], {{{}, true, 403}}}});

    const bingyahoo::Outcome &outcome = search(words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(test::logText().contains("YouTube: YouTube answered 403; reading its results page instead"));
    // The page's videos, once each, from the first read on.
    const QStringList found = pagesOf(outcome);
    ASSERT_EQ(found.size(), 9);
    EXPECT_EQ(found.first(), kWatch + "longVideo01");
    EXPECT_EQ(found.last(), kWatch + "elemVideo01");
    for (qsizetype i = 0; i < outcome.rows.size(); ++i)
        EXPECT_EQ(outcome.rows[i].rank, i);
    EXPECT_EQ(targets(kHost, "/results").size(), 1);
}

// A first round that runs out of time has reported nothing, so the results page is read
// instead; the videos that round had gathered from one stream before another stalled it are
// lost with it.
TEST_F(YouTubeVideos, AFirstRoundOutOfTimeLosesItsVideosAndTheResultsPageIsRead)
{
    // The page's own fetch holds every ask of the Shorts stream forever, deaf to being
    // called off; the page's data shows one video of its own.
    const QString stalling = kResultsPage + QStringLiteral(
        "<script>var ytInitialData = {contents: [{videoRenderer: {videoId: 'pageVideo01', title: {simpleText: 'On the page'}}}]};"
        "const pageFetch = window.fetch.bind(window);"
        "window.fetch = (address, options) => String((options && options.body) || '').includes('%1')"
        "  ? new Promise(() => {}) : pageFetch(address, options);</script>")
                                 .arg(kStreams[1]);
    web.handle(kHost, QStringLiteral("/results"), [stalling](const FixtureWeb::Request &) { return page(stalling); });
    serveSearch({{kStreams[0], {{{"v1", "v2", "v3", "v4"}}, {{"v5", "v6", "v7", "v8"}, false}}}});

    const bingyahoo::Outcome &outcome = search(words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The Videos stream answered both its pages before the round ran out of time.
    EXPECT_EQ(asksOf(kStreams[0]), (QStringList{kStreams[0] + "#1", kStreams[0] + "#2"}));
    EXPECT_TRUE(test::logText().contains("YouTube: YouTube took too long; reading its results page instead"));
    EXPECT_EQ(pagesOf(outcome), QStringList{kWatch + "pageVideo01"});
}

TEST_F(YouTubeVideos, TheCookieChoiceEndsTheSearchWithWhereToMakeIt)
{
    web.handle(kHost, QStringLiteral("/results"), [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{302, "", "text/html", {{"Location", "https://consent.youtube.com/m?continue=x"}}};
    });

    const bingyahoo::Outcome &outcome = search(words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome),
              "page: YouTube asks for its cookie choice first: open youtube.com once in the Browser");
    EXPECT_TRUE(requests(kHost, kService).isEmpty());
}

TEST_F(YouTubeVideos, IsTheVideoFlowOfItsKey)
{
    serveSearch({{kStreams[0], {{{"v1"}, false}}}, {kStreams[1], {{{"s1"}, false}}}});

    const Outcome outcome = pictures::search(*Engines::videoFlow("youtube"), "youtube", words("red cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    QStringList found = pagesOf(outcome);
    found.sort();
    EXPECT_EQ(found, (QStringList{kWatch + "s1", kWatch + "v1"}));
}
