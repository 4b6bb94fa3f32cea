#include "runtime/SiteFault.h"

#include "runtime/EngineDriver.h"
#include "runtime/EngineInfo.h"
#include "runtime/EngineTable.h"
#include "runtime/Net.h"
#include "runtime/WebSearch.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"

#include <QTest>
#include <gtest/gtest.h>

using test::FixtureWeb;

namespace {
// The name a script may know its site by, shorter than the table's ("360" for "360 Search").
QString shortName(const QString &name)
{
    return name.section(u' ', 0, 0);
}
const QString kBase = QStringLiteral("https://www.example.com");

QCoro::Task<> loadMissing(EngineDriver &driver, Query)
{
    co_await driver.load(kBase + "/engine/missing.html", 45);
}

QCoro::Task<> askMissing(EngineDriver &, Query)
{
    co_await Net::json(kBase + "/engine/missing.json");
}

QCoro::Task<> fetchMissing(EngineDriver &driver, Query query)
{
    co_await driver.load(kBase + "/engine/results.html", 45);
    // As the site scripts say it, by the name they know the site by.
    co_await driver.run(QStringLiteral("const answer = await fetch('/engine/missing.json');"
                                       "if (!answer.ok) throw new Error('%1 answered ' + answer.status);"
                                       "return '';")
                            .arg(shortName(driver.engine().name)),
                        query, 45);
}
} // namespace

// Every engine of the table says one failure in one set of words, whichever layer found it:
// its page's load, a request of its own code or its page script's fetch.
TEST(SiteFaultWords, OneFailureReadsTheSameFromAPageARequestAndAScriptForEveryEngine)
{
    const Net::Error refused(Net::Error::Kind::transport, Net::transportText(QNetworkReply::ConnectionRefusedError, "refused"),
                             QNetworkReply::ConnectionRefusedError);
    const Net::Error noName(Net::Error::Kind::transport, Net::transportText(QNetworkReply::HostNotFoundError, "no host"),
                            QNetworkReply::HostNotFoundError);
    ASSERT_FALSE(Engines::builtIn().isEmpty());
    for (const EngineInfo &engine : Engines::builtIn()) {
        const QString name = engine.name;
        const QString host = QStringLiteral("www.") + engine.key + QStringLiteral(".com");
        const struct {
            const char *what;
            QList<SiteFault> found;
            QString words;
        } cases[] = {
            {"not found",
             {SiteFault::ofPage(host, "Http", 404, "HTTP_NOT_FOUND"), SiteFault::ofPage(host, "HttpStatus", 404, "not found"), SiteFault::ofStatus(404, host),
              SiteFault::ofStatus(404, QStringLiteral("images.example.net")), SiteFault::ofError(Net::Failure(404)),
              SiteFault::ofScript(shortName(name) + " answered 404"), SiteFault::ofScript("Error: " + name + " answered 404")},
             name + " answered 404"},
            {"unavailable",
             {SiteFault::ofPage(host, "Http", 503, QString()), SiteFault::ofError(Net::Failure(503)),
              SiteFault::ofScript(name + " answered 503")},
             name + " answered 503"},
            {"unreachable",
             {SiteFault::ofPage(host, "Connection", -106, "net::ERR_INTERNET_DISCONNECTED"),
              SiteFault::ofPage(host, "Dns", -105, "net::ERR_NAME_NOT_RESOLVED"), SiteFault::ofError(refused),
              SiteFault::ofError(noName), SiteFault::ofScript("TypeError: Failed to fetch"), SiteFault::ofScript("Failed to fetch")},
             name + " couldn't be reached"},
        };
        for (const auto &c : cases) {
            for (const SiteFault &fault : c.found)
                EXPECT_EQ(fault.words(engine), c.words) << c.what << " of " << engine.key.toStdString();
        }
    }
}

// A search through another engine's site (a site's pictures found with DuckDuckGo) names that
// site, by the table's name; any other name a script gives is its own engine's site.
TEST(SiteFaultWords, AFailureOfAnotherEnginesSiteNamesThatSite)
{
    const EngineInfo instagram = *Engines::byKey(QStringLiteral("instagram"));
    const EngineInfo duckduckgo = *Engines::byKey(QStringLiteral("duckduckgo"));
    EXPECT_EQ(SiteFault::ofStatus(403, QStringLiteral("duckduckgo.com")).words(instagram), duckduckgo.name + " answered 403");
    EXPECT_EQ(SiteFault::ofScript(QStringLiteral("DuckDuckGo answered 403")).words(instagram), duckduckgo.name + " answered 403");
    EXPECT_EQ(SiteFault::ofPage(QStringLiteral("duckduckgo.com"), "Dns", -105, "net::ERR_NAME_NOT_RESOLVED").words(instagram),
              duckduckgo.name + " couldn't be reached");
    EXPECT_EQ(SiteFault::ofScript(QStringLiteral("SepiaSearch answered 500")).words(*Engines::byKey(QStringLiteral("peertube"))),
              "PeerTube answered 500");
    // The short name a script knows its own site by is the table's.
    EXPECT_EQ(SiteFault::ofScript(QStringLiteral("360 answered 404")).words(*Engines::byKey(QStringLiteral("so360"))),
              "360 Search answered 404");
}

TEST(SiteFaultWords, OtherFailuresKeepTheirOwnWords)
{
    const EngineInfo so360 = *Engines::byKey(QStringLiteral("so360"));
    const struct {
        const char *what;
        SiteFault fault;
        const char *words;
    } cases[] = {
        {"a certificate", SiteFault::ofPage("image.so.com", "Certificate", -202, "certificate authority invalid"),
         "certificate authority invalid"},
        {"a script's own words", SiteFault::ofScript("Daum's picture search isn't on its page"), "Daum's picture search isn't on its page"},
        {"no status after the word", SiteFault::ofScript("Vimeo answered no answer"), "Vimeo answered no answer"},
        {"not JSON", SiteFault::ofError(Net::Error(Net::Error::Kind::json, "the answer was not JSON")), "the answer was not JSON"},
        {"any other error", SiteFault::ofError(std::runtime_error("disk is full")), "disk is full"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(c.fault.known()) << c.what;
        EXPECT_EQ(c.fault.words(so360), QString::fromUtf8(c.words)) << c.what;
    }
}

// The same 404 found by a page load, by a request of the engine's own code and by a page
// script's fetch ends each engine's run with the same state, under the table's name.
TEST(SiteFaultRuns, APageARequestAndAScriptThatMeetA404EndTheEngineAlike)
{
    test::useEngineHost();
    FixtureWeb &web = FixtureWeb::shared();
    web.reset();
    const auto missing = [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{404, "<html><head><title>Not here</title></head><body>Not found</body></html>", "text/html", {}};
    };
    web.handle("www.example.com", "/engine/missing.html", missing);
    web.handle("www.example.com", "/engine/missing.json", missing);

    WebSearch search;
    search.setFlowPicker([](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
        if (key.endsWith(u"-page"))
            return EngineFlow(loadMissing);
        if (key.endsWith(u"-request"))
            return EngineFlow(askMissing);
        return EngineFlow(fetchMissing);
    });
    QHash<QString, QString> ends;
    bool allDone = false;
    search.onState = [&ends](const QString &key, const EngineState &state) {
        if (state.state() == EngineState::Case::finished)
            ends.insert(key, state.error() ? state.error()->errorDescription() : QStringLiteral("no error"));
    };
    search.onAllDone = [&allDone] { allDone = true; };

    QList<EngineInfo> engines;
    // One engine whose scripts know its site by a shorter name than the table's.
    const QStringList keys{QStringLiteral("so360")};
    for (const QString &key : keys) {
        const std::optional<EngineInfo> row = Engines::byKey(key);
        ASSERT_TRUE(row) << key.toStdString();
        for (const char *layer : {"-page", "-request", "-script"})
            engines << test::engineRow(key + QString::fromLatin1(layer), row->name);
    }
    search.start(test::wordsQuery("red fox"), engines);
    ASSERT_TRUE(QTest::qWaitFor([&] { return allDone; }, 150000));
    for (const EngineInfo &engine : engines)
        EXPECT_EQ(ends.value(engine.key), engine.name + " answered 404") << engine.key.toStdString();
    EXPECT_EQ(ends.value("so360-script"), "360 Search answered 404");
}
