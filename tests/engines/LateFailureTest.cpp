// Engines whose one reader gathers its rows page by page, run as a search runs them, when a
// page after the first goes wrong. A reader that fails then ends its engine with that failure,
// which the engine chooser shows, and none of the rows it had gathered is reported; a reader
// that ends its paging quietly there answers what it has, and its engine is done.
#include "engines/PhotoTesting.h"
#include "runtime/WebSearch.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace photos;

namespace {
// An answer another origin's page may read, with the user's cookies.
FixtureWeb::Answer shared(FixtureWeb::Answer answer, const QByteArray &origin)
{
    answer.headers.append(qMakePair(QByteArray("Access-Control-Allow-Origin"), origin));
    answer.headers.append(qMakePair(QByteArray("Access-Control-Allow-Credentials"), QByteArray("true")));
    return answer;
}

// What a page that breaks its reader answers: a site's error page where JSON was asked for.
FixtureWeb::Answer unreadable()
{
    return {200, "<html>busy", "text/html", {}};
}

// Magnific's feed: one picture on its first page of nine, then an unreadable page.
void serveMagnific(FixtureWeb &web)
{
    web.handle("www.freepik.com", "/search", [](const FixtureWeb::Request &) { return page("search"); });
    web.handle("www.freepik.com", "/api/regular/search", [](const FixtureWeb::Request &request) {
        if (request.query().hasQueryItem("page"))
            return unreadable();
        const QJsonObject item{{"id", "p1"}, {"url", "https://www.freepik.com/free-photo/p1.htm"},
                               {"preview", QJsonObject{{"url", "https://img.freepik.com/free-photo/p1.jpg"}, {"width", 740}, {"height", 493}}}};
        return json({{"items", QJsonArray{item}}, {"pagination", QJsonObject{{"lastPage", 9}}}});
    });
}

// Daum by words: its page's address builder, one picture on the first page, then an
// unreadable page.
void serveDaum(FixtureWeb &web)
{
    web.handle("search.daum.net", "/search", [](const FixtureWeb::Request &) {
        return page("<script>window.SF = { getQsUrl: (params, n) => '/qsearch?page=' + params.page };</script>");
    });
    web.handle("search.daum.net", "/qsearch", [](const FixtureWeb::Request &request) {
        if (request.query().queryItemValue("page") != u"1")
            return unreadable();
        const QJsonObject image{{"oimgurl", "https://img.example/1.jpg"}, {"url", "https://search.daumcdn.net/thumb/1"}};
        return json({{"result", QJsonObject{{"isEnd", "false"}, {"json", QJsonObject{{"images", QJsonArray{image}}}}}}});
    });
}

// Sogou by picture: the picture is taken and found once elsewhere; its similar pictures are refused.
void serveSogouPhoto(FixtureWeb &web)
{
    web.handle("pic.sogou.com", "/pic/upload_pic.jsp",
               [](const FixtureWeb::Request &) { return FixtureWeb::Answer{200, "https://img.sogou.example/up/2.jpg", "text/plain", {}}; });
    web.handle("pic.sogou.com", "/risapi/pc/risSearchlist", [](const FixtureWeb::Request &) {
        return json({{"status", 0},
                     {"data", QJsonObject{{"ris", QJsonObject{{"list", QJsonArray{QJsonObject{{"pic_url", "https://a.example/1.jpg"}}}}}},
                                          {"sim", QJsonObject{{"list", QJsonArray{}}, {"maxEnd", 60}}}}}});
    });
    web.handle("pic.sogou.com", "/risapi/pc/sim", [](const FixtureWeb::Request &) { return FixtureWeb::Answer{500, "", "text/plain", {}}; });
}

// Bilibili's search service: a full first page of three, then an unreadable page.
void serveBilibili(FixtureWeb &web)
{
    web.handle("search.bilibili.com", "/video", [](const FixtureWeb::Request &) { return page("search"); });
    web.handle("api.bilibili.com", "/x/web-interface/search/type", [](const FixtureWeb::Request &request) {
        if (request.query().queryItemValue("page") != u"1")
            return shared(unreadable(), "https://search.bilibili.com");
        QJsonArray result;
        for (int i = 0; i < 50; ++i)
            result << QJsonObject{{"type", "video"}, {"bvid", QStringLiteral("BV%1").arg(i)}, {"title", "Video"}, {"pic", "//i0.hdslb.com/p.jpg"}};
        const QJsonObject answer{{"code", 0}, {"data", QJsonObject{{"result", result}, {"numPages", 3}}}};
        return shared(json(answer), "https://search.bilibili.com");
    });
}

// How one engine ended in a search: its last state's text and the rows it found.
struct Ending {
    QString state;
    qsizetype rows = 0;
};

QString describe(const EngineState &state)
{
    if (state.state() != EngineState::Case::finished)
        return QStringLiteral("still running");
    return state.error() ? state.error()->errorDescription() : QStringLiteral("done");
}

Ending searchWith(const QString &key, const EngineFlow &flow, const Query &query)
{
    WebSearch search;
    Ending ending;
    bool allDone = false;
    search.setFlowPicker([flow](const QString &, const Query &, bool) -> std::optional<EngineFlow> { return flow; });
    search.onFound = [&](const QString &, const QList<RawHit> &hits) { ending.rows += hits.size(); };
    search.onState = [&](const QString &, const EngineState &state) { ending.state = describe(state); };
    search.onAllDone = [&] { allDone = true; };
    search.start(query, {*Engines::byKey(key)});
    EXPECT_TRUE(QTest::qWaitFor([&] { return allDone; }, 120000));
    return ending;
}
} // namespace

TEST(LateFailure, ALaterPageThatGoesWrongLosesTheRunOrEndsThePagingAsTheReaderSays)
{
    test::useEngineHost();
    FixtureWeb &web = FixtureWeb::shared();
    const struct {
        const char *key;
        std::optional<EngineFlow> flow;
        Query query;
        void (*serve)(FixtureWeb &);
        qsizetype rows;
        // How the engine ends: the site's refusal, the unreadable answer in the web engine's
        // own words, or done.
        const char *state;
    } cases[] = {
        {"magnific", Engines::flow("magnific", false), words("cats"), serveMagnific, 0, "JSON"},
        {"daum", Engines::flow("daum", false), words("cats"), serveDaum, 0, "JSON"},
        {"sogou", Engines::flow("sogou", true), photo(), serveSogouPhoto, 0, "Sogou answered 500"},
        // Bilibili's reader stops at a page it can't read and answers the first page's rows.
        {"bilibili", Engines::videoFlow("bilibili"), words("cats"), serveBilibili, 50, "done"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        web.reset();
        c.serve(web);
        ASSERT_TRUE(c.flow);
        const Ending ending = searchWith(QString::fromLatin1(c.key), *c.flow, c.query);
        EXPECT_EQ(ending.rows, c.rows);
        if (QLatin1String(c.state) == QLatin1String("done"))
            EXPECT_EQ(ending.state, "done");
        else
            EXPECT_TRUE(ending.state.contains(QLatin1String(c.state))) << ending.state.toStdString();
    }
}
