/*
 * Runs picture engines against a fixture web that answers as the search sites, and checks which
 * flow each engine key leads to. The first test registers answers for four hosts, sends the same
 * words through each engine, and compares both the requests received and the rows returned. The
 * fixture web is shared, so it is reset before handlers are registered and its request list is
 * cleared between engines. The second test makes no search and compares just the function held by
 * each flow.
 */
#include "engines/PictureEnginesTesting.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
using Flow = QCoro::Task<> (*)(EngineDriver &, Query);
} // namespace

// Brave, Daum, 360 and Sogou in a logo search: the words with " logo" reach the results page
// and the script, and rows naming none of the query's words are marked off-topic.
TEST(PictureEngines, LogoSearchAsksForLogosAndMarksRowsOffTopic)
{
    test::useEngineHost();
    FixtureWeb &web = FixtureWeb::shared();
    web.reset();
    // Gives Daum's results page the function that builds the address of its service. It joins the
    // parameters as encoded pairs, so q with the value acme logo becomes /qsearch?q=acme%20logo,
    // and it ignores its second argument.
    const QString sf = QStringLiteral(
        "<script>window.SF = { getQsUrl: (params, n) => '/qsearch?' +"
        " Object.entries(params).map(([k, v]) => k + '=' + encodeURIComponent(v)).join('&') };</script>");
    web.handle("search.brave.com", "/images", [](const FixtureWeb::Request &) {
        return page("<script>window.__data = {results:[{title:\"Acme logo\",url:\"https://acme.example/\",source:\"acme.example\","
                    "thumbnail:{src:\"https://imgs.search.brave.com/a\"},properties:{url:\"https://acme.example/logo.png\","
                    "resized:null,height:1,width:1}},{title:\"Other\",url:\"https://other.example/\",source:\"other.example\","
                    "thumbnail:{src:\"https://imgs.search.brave.com/b\"},properties:{url:\"https://other.example/mark.png\","
                    "resized:null,height:1,width:1}}]};</script>");
    });
    web.handle("search.daum.net", "/search", [sf](const FixtureWeb::Request &) { return page(sf); });
    web.handle("search.daum.net", "/qsearch", [](const FixtureWeb::Request &) {
        const QJsonArray images{QJsonObject{{"oimgurl", "https://acme.example/logo.png"}, {"title", "Acme"}},
                                QJsonObject{{"oimgurl", "https://other.example/mark.png"}, {"title", "Other"}}};
        return json({{"result", QJsonObject{{"isEnd", "true"}, {"json", QJsonObject{{"images", images}}}}}});
    });
    web.handle("image.so.com", "/i", [](const FixtureWeb::Request &) { return page("<p>360</p>"); });
    web.handle("image.so.com", "/j", [](const FixtureWeb::Request &) {
        const QJsonArray list{QJsonObject{{"img", "https://acme.example/logo.png"}, {"title", "Acme"}},
                              QJsonObject{{"img", "https://other.example/mark.png"}, {"title", "Other"}}};
        return json({{"list", list}, {"end", true}});
    });
    web.handle("pic.sogou.com", "/pics", [](const FixtureWeb::Request &) { return page("<p>Sogou</p>"); });
    web.handle("pic.sogou.com", "/napi/pc/searchList", [](const FixtureWeb::Request &request) {
        // Later starts answer an empty list, so a further request adds no row and the count of two
        // below still holds.
        const bool first = request.query().queryItemValue("start") == u"0";
        const QJsonArray items = first ? QJsonArray{QJsonObject{{"oriPicUrl", "https://acme.example/logo.png"}, {"title", "Acme"}},
                                                    QJsonObject{{"oriPicUrl", "https://other.example/mark.png"}, {"title", "Other"}}}
                                       : QJsonArray{};
        return json({{"status", 0}, {"data", QJsonObject{{"items", items}}}});
    });
    // Brave has its rows inside the results page, so it names no service; the other three also
    // have the words checked in the query item called wordsKey.
    const struct {
        const char *key;
        Flow flow;
        const char *host;
        const char *page;
        const char *service;
        const char *wordsKey;
    } cases[] = {
        {"brave", &Engines::brave, "search.brave.com", "/images?q=acme%20logo", nullptr, nullptr},
        {"daum", &Engines::daum, "search.daum.net", "/search?w=img&q=acme%20logo", "/qsearch", "q"},
        {"so360", &Engines::so360, "image.so.com", "/i?q=acme%20logo", "/j", "q"},
        {"sogou", &Engines::sogou, "pic.sogou.com", "/pics?query=acme%20logo", "/napi/pc/searchList", "query"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        web.clearRequests();

        // The query holds just acme with logos switched on, so the word logo in the requests below
        // must come from the engine.
        const Outcome outcome = search(c.flow, QString::fromUtf8(c.key), words("acme", false, true));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(bingyahoo::asked(c.host).value(0), c.page);
        if (c.service) {
            const QList<FixtureWeb::Request> service = requests(c.host, c.service);
            ASSERT_FALSE(service.isEmpty());
            EXPECT_EQ(service[0].query().queryItemValue(c.wordsKey, QUrl::FullyDecoded), "acme logo");
        }
        // Stops the test before the indexing below if a row is missing. The second row has Other
        // and other.example/mark.png, neither of which contains acme, while the first matches by
        // title and address.
        ASSERT_EQ(outcome.rows.size(), 2);
        EXPECT_FALSE(outcome.rows[0].offTopic);
        EXPECT_TRUE(outcome.rows[1].offTopic);
    }
}

TEST(PictureEngines, DispatchSearchesTheirPicturesByWords)
{
    const struct {
        const char *key;
        Flow flow;
    } cases[] = {
        {"yandex", &Engines::yandexWords}, {"naver", &Engines::naver}, {"brave", &Engines::brave},
        {"daum", &Engines::daum},          {"so360", &Engines::so360}, {"sogou", &Engines::sogou},
        {"brand", &Engines::brand},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        const auto flow = Engines::flow(QString::fromUtf8(c.key), false);
        ASSERT_TRUE(flow);
        // target gives null unless the stored callable is exactly a function pointer of this type,
        // so wrapping a flow in a lambda would fail here even if it called the right engine.
        const auto target = flow->target<Flow>();
        ASSERT_TRUE(target);
        EXPECT_EQ(*target, c.flow);
    }
    for (const char *key : {"naver", "brave", "daum", "brand"})
        EXPECT_FALSE(Engines::flow(QString::fromUtf8(key), true)) << key;
    EXPECT_FALSE(Engines::videoFlow("brand"));
}
