#include "engines/PictureEnginesTesting.h"
#include "support/LogTail.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
using Flow = QCoro::Task<> (*)(EngineDriver &, Query);

// A page with nothing of its own: scripts run on it as on an engine's results page.
const QString kBlankHost = QStringLiteral("www.example.com");

QStringList fulls(const QString &answer)
{
    QStringList list;
    for (const RawHit &hit : RawHit::list(answer))
        list << hit.full;
    return list;
}
} // namespace

class RunKeeping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
        web.handle(kBlankHost, "/blank", [](const FixtureWeb::Request &) { return page("<p>blank</p>"); });
        test::await(driver.load("https://www.example.com/blank", 30));
    }
    // The answer handed over; a failure passes on after it.
    QString run(const QString &script, double timeout)
    {
        taken.clear();
        const std::function<void(const QString &)> take = [this](const QString &answer) { taken << answer; };
        test::await(Engines::runKeeping(driver, script, Query(), timeout, take));
        return taken.value(0);
    }

    QStringList taken;

    FixtureWeb &web = FixtureWeb::shared();
    EngineDriver driver{test::engineRow("keeping")};
};

TEST_F(RunKeeping, AnswersTheScriptsOwnAnswer)
{
    EXPECT_EQ(fulls(run("window.__mvGathered = [{full: 'https://a.example/1.jpg'}]; "
                        "return JSON.stringify([{full: 'https://a.example/2.jpg'}]);",
                        10)),
              QStringList{"https://a.example/2.jpg"});
}

TEST_F(RunKeeping, AScriptThatFailsLateHandsOverTheRowsItGatheredAndThenFails)
{
    const struct {
        const char *name;
        const char *script;
        qsizetype rows;
        const char *end;
        const char *logged;
    } cases[] = {
        {"past its time", "const rows = [{full: 'https://a.example/1.jpg'}]; window.__mvGathered = rows; "
                          "await new Promise(() => {});",
         1, "timeout: keeping took too long", "keeping: keeping took too long; answering the 1 rows gathered before it\n"},
        {"throwing", "window.__mvGathered = [{full: 'https://a.example/1.jpg'}, {full: 'https://a.example/2.jpg'}]; "
                     "throw new Error('page two failed');",
         2, "script: page two failed", "keeping: page two failed; answering the 2 rows gathered before it\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 from = test::logSize();
        bingyahoo::Outcome outcome;
        try {
            run(QString::fromUtf8(c.script), 1.5);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        // The rows stand, and the engine ends with its failure all the same.
        ASSERT_EQ(taken.size(), 1);
        EXPECT_EQ(fulls(taken.first()).size(), c.rows);
        EXPECT_EQ(fulls(taken.first()).value(0), "https://a.example/1.jpg");
        EXPECT_EQ(bingyahoo::endOf(outcome), c.end);
        const QString written = test::logSince(from);
        EXPECT_TRUE(written.endsWith(QString::fromUtf8(c.logged))) << written.toStdString();
    }
}

TEST_F(RunKeeping, AFailureWithoutGatheredRowsPassesOn)
{
    // The rows an earlier script left on the page are not this one's.
    run("window.__mvGathered = [{full: 'https://a.example/old.jpg'}]; return '[]';", 10);
    const struct {
        const char *name;
        const char *script;
        const char *end;
    } cases[] = {
        {"throwing at once", "throw new Error('Example answered 500');", "script: keeping answered 500"},
        {"past its time with nothing", "window.__mvGathered = []; await new Promise(() => {});", "timeout: keeping took too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bingyahoo::Outcome outcome;
        try {
            run(QString::fromUtf8(c.script), 1.5);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        EXPECT_EQ(bingyahoo::endOf(outcome), c.end);
        EXPECT_TRUE(taken.isEmpty());
    }
}

TEST_F(RunKeeping, ACancellationPassesOnWhateverWasGathered)
{
    driver.token = CancelToken();
    const QString script = QStringLiteral("window.__mvGathered = [{full: 'https://a.example/1.jpg'}]; await new Promise(() => {});");
    const std::function<void(const QString &)> take = [this](const QString &answer) { taken << answer; };
    auto task = Engines::runKeeping(driver, script, Query(), 30, take);
    QTimer::singleShot(500, [token = driver.token] { token.cancel(); });
    EXPECT_THROW(test::await(std::move(task)), Cancelled);
    EXPECT_TRUE(taken.isEmpty());
}

// Brave, Daum, 360 and Sogou in a logo search: the words with " logo" reach the results page
// and the script, and rows naming none of the query's words are marked off-topic.
TEST(PictureEngines, LogoSearchAsksForLogosAndMarksRowsOffTopic)
{
    test::useEngineHost();
    FixtureWeb &web = FixtureWeb::shared();
    web.reset();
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
        const bool first = request.query().queryItemValue("start") == u"0";
        const QJsonArray items = first ? QJsonArray{QJsonObject{{"oriPicUrl", "https://acme.example/logo.png"}, {"title", "Acme"}},
                                                    QJsonObject{{"oriPicUrl", "https://other.example/mark.png"}, {"title", "Other"}}}
                                       : QJsonArray{};
        return json({{"status", 0}, {"data", QJsonObject{{"items", items}}}});
    });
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

        const Outcome outcome = search(c.flow, QString::fromUtf8(c.key), words("acme", false, true));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(bingyahoo::asked(c.host).value(0), c.page);
        if (c.service) {
            const QList<FixtureWeb::Request> service = requests(c.host, c.service);
            ASSERT_FALSE(service.isEmpty());
            EXPECT_EQ(service[0].query().queryItemValue(c.wordsKey, QUrl::FullyDecoded), "acme logo");
        }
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
        const auto target = flow->target<Flow>();
        ASSERT_TRUE(target);
        EXPECT_EQ(*target, c.flow);
    }
    for (const char *key : {"naver", "brave", "daum", "brand"})
        EXPECT_FALSE(Engines::flow(QString::fromUtf8(key), true)) << key;
    EXPECT_FALSE(Engines::videoFlow("brand"));
}
