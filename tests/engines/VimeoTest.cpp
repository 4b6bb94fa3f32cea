/*
 * Runs the Vimeo video flow against an imitated site: a search page that may hold a visitor token,
 * and a JSON service that pages through numbered clips. The flow takes the token from the page or
 * else from the viewer path, then asks the service for pages in runs of three. The service's
 * handler notes every request in a Service object, which the tests read once search() has
 * returned. The web is shared, so it is reset before each test and between the cases of a loop.
 */
#include "engines/PictureEnginesTesting.h"

#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("vimeo.com");
const QByteArray kToken = "eyJ0eXAi.visitor.jwt";

// The search page: the visitor token in the page's data, or none.
FixtureWeb::Answer searchPage(bool withToken)
{
    // Without a token the data is still valid JSON and only lacks the viewerBootstrap object, so
    // the flow has to cope with a missing key, not with a broken page.
    const QString data = withToken ? QStringLiteral("{\"props\":{\"pageProps\":{\"viewerBootstrap\":{\"jwt\":\"%1\"}}}}")
                                         .arg(QString::fromLatin1(kToken))
                                   : QStringLiteral("{\"props\":{\"pageProps\":{}}}");
    return page(QStringLiteral("<script id=\"__NEXT_DATA__\" type=\"application/json\">%1</script><main>results</main>").arg(data));
}

// The widest picture stands in the middle of the sizes, so taking the first or the last one would
// fail the test. Only that link carries the clip's number. The two times differ to show which one
// a row uses, and there is no link field, so the page address has to come from the uri.
QJsonObject clip(int n)
{
    return QJsonObject{
        {"clip",
         QJsonObject{{"name", QStringLiteral("Clip %1").arg(n)},
                     {"uri", QStringLiteral("/videos/%1").arg(n)},
                     {"pictures", QJsonObject{{"sizes", QJsonArray{QJsonObject{{"width", 295}, {"link", "https://i.vimeocdn.com/s.jpg"}},
                                                                   QJsonObject{{"width", 1920}, {"link", QStringLiteral("https://i.vimeocdn.com/%1.jpg").arg(n)}},
                                                                   QJsonObject{{"width", 640}, {"link", "https://i.vimeocdn.com/m.jpg"}}}}}},
                     {"user", QJsonObject{{"name", "Maker"}}},
                     {"duration", 61},
                     {"stats", QJsonObject{{"plays", 4000}}},
                     {"created_time", "2020-01-01T00:00:00+00:00"},
                     {"release_time", "2020-02-02T00:00:00+00:00"},
                     {"width", 1920},
                     {"height", 1080}}}};
}

// The site's search service: `pages` pages of results, two clips each (page n holds clips 2n-1
// and 2n, and from page 2 on also repeats clip 1); each page but the last points to the next.
// A status other than 200 refuses every page from `refusedFrom` on.
struct Service {
    // Pages beyond this one are still answered, with empty data and no next page.
    int pages = 8;
    // Higher than any page the tests expect to be asked, so by default nothing is refused.
    int refusedFrom = 1000;
    int status = 403;
    QList<int> asked; // page numbers in the order they came
    QStringList authorizations;
    QStringList accepts;
    // Guards the three lists above while handlers append to them.
    QMutex mutex;
};

// The handler keeps a reference to the service, so the object must outlive every request that can
// still reach it. The tests keep it in the same scope as their search() call.
void serve(FixtureWeb &web, Service &service)
{
    web.handle(kHost, QStringLiteral("/api/v3/search"), [&service](const FixtureWeb::Request &request) {
        const int n = request.query().queryItemValue(QStringLiteral("page")).toInt();
        {
            const QMutexLocker lock(&service.mutex);
            // Noted before the refusal check, so refused pages are on record too.
            service.asked << n;
            service.authorizations << QString::fromLatin1(request.headers.value("authorization"));
            service.accepts << QString::fromLatin1(request.headers.value("accept"));
        }
        if (n >= service.refusedFrom)
            return json({}, service.status);
        QJsonArray data;
        if (n <= service.pages) {
            // Page 3, for example, holds clips 5 and 6 and then clip 1 again. Page 1 skips the
            // repeat because clip 1 is already its own first entry.
            data << clip(2 * n - 1) << clip(2 * n);
            if (n > 1)
                data << clip(1);
        }
        // A default QJsonValue is null, which is how the last page says that nothing follows.
        QJsonObject paging{{"next", n < service.pages ? QJsonValue(QStringLiteral("/search?page=%1").arg(n + 1)) : QJsonValue()}};
        return json(QJsonObject{{"data", data}, {"paging", paging}});
    });
}

// Takes a copy, so the recorded order of arrival stays untouched.
QList<int> sorted(QList<int> list)
{
    std::sort(list.begin(), list.end());
    return list;
}

QList<int> upTo(int last)
{
    QList<int> list;
    for (int n = 1; n <= last; ++n)
        list << n;
    return list;
}
} // namespace

class Vimeo : public ::testing::Test
{
protected:
    void SetUp() override { web.reset(); }

    void serveSearchPage(bool withToken)
    {
        web.handle(kHost, QStringLiteral("/search"), [withToken](const FixtureWeb::Request &) { return searchPage(withToken); });
    }

    FixtureWeb &web = FixtureWeb::shared();
};

// Each page brings two new clips, so two runs of three pages give 6 * 2 = 12 rows, and 30 pages
// give 60. With a single page of results, pages 2 and 3 are asked all the same, as part of the
// first run, but add no rows.
TEST_F(Vimeo, AsksThreePagesARunWithThePagesTokenWithinItsPageLimit)
{
    const struct {
        const char *name;
        bool more;
        int pages;
        QList<int> asked;
        int rows;
    } cases[] = {
        {"pages 1 to 6", false, 40, upTo(6), 12},
        {"up to page 30 with more", true, 40, upTo(30), 60},
        // The first page has no next page: the first run is the only one.
        {"fewer than fifty results", true, 1, upTo(3), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        serveSearchPage(true);
        Service service;
        service.pages = c.pages;
        serve(web, service);

        const Outcome outcome = search(*Engines::videoFlow("vimeo"), "vimeo", words("red cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(targets(kHost, "/search"), QStringList{"/search?q=red%20cats"});
        // Compared in sorted order, because the pages of one run may reach the service in any
        // order.
        EXPECT_EQ(sorted(service.asked), c.asked);
        for (const QString &authorization : service.authorizations)
            EXPECT_EQ(authorization, "jwt " + QString::fromLatin1(kToken));
        for (const QString &accept : service.accepts)
            EXPECT_EQ(accept, "application/vnd.vimeo.*+json;version=3.4.2");
        // Clip 1 comes again on every page after the first and is reported once.
        ASSERT_EQ(outcome.rows.size(), c.rows);
        // A set as large as the row count proves that no page address was reported twice.
        QSet<QString> pages;
        for (const RawHit &hit : outcome.rows)
            pages.insert(hit.page);
        EXPECT_EQ(pages.size(), c.rows);
    }
    // The web is reset at the start of a case, not at its end, so this reads a request of the last
    // case. The parameters checked here don't depend on which page was asked.
    const FixtureWeb::Request first = requests(kHost, "/api/v3/search").value(0);
    EXPECT_EQ(first.query().queryItemValue(QStringLiteral("query")), "red cats");
    EXPECT_EQ(first.query().queryItemValue(QStringLiteral("per_page")), "50");
    EXPECT_EQ(first.query().queryItemValue(QStringLiteral("fields")),
              "clip.name,clip.link,clip.uri,clip.pictures.sizes,clip.user.name,clip.duration,clip.stats.plays,"
              "clip.created_time,clip.release_time,clip.width,clip.height");
}

TEST_F(Vimeo, RowsTakeTheWidestPictureAndTheReleaseTime)
{
    serveSearchPage(true);
    Service service;
    service.pages = 1;
    serve(web, service);

    const Outcome outcome = search(*Engines::videoFlow("vimeo"), "vimeo", words("cats"));

    ASSERT_EQ(outcome.rows.size(), 2);
    const RawHit &hit = outcome.rows[0];
    // Built from the uri "/videos/1", of which only the number is kept.
    EXPECT_EQ(hit.page, "https://vimeo.com/1");
    EXPECT_EQ(hit.thumb, "https://i.vimeocdn.com/1.jpg");
    EXPECT_EQ(hit.title, "Clip 1");
    EXPECT_EQ(hit.site, "vimeo.com");
    EXPECT_EQ(hit.by, "Maker");
    EXPECT_EQ(hit.duration, 61);
    EXPECT_EQ(hit.views, 4000);
    // The clip was created on 2020-01-01 and released on 2020-02-02; the later release time is the
    // one reported.
    EXPECT_EQ(hit.date, "2020-02-02T00:00:00+00:00");
    EXPECT_EQ(hit.width, 1920);
    EXPECT_EQ(hit.height, 1080);
    EXPECT_EQ(hit.kind, HitKind::video);
    EXPECT_EQ(outcome.rows[1].rank, 1);
}

// The search page offers no token here, so the one seen in the authorization header can only have
// come from the viewer service.
TEST_F(Vimeo, TakesTheTokenFromTheViewerServiceWhenThePageHasNone)
{
    serveSearchPage(false);
    web.handle(kHost, QStringLiteral("/_next/viewer"), [](const FixtureWeb::Request &) {
        return json(QJsonObject{{"jwt", QString::fromLatin1(kToken)}});
    });
    Service service;
    service.pages = 1;
    serve(web, service);

    const Outcome outcome = search(*Engines::videoFlow("vimeo"), "vimeo", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(outcome.rows.size(), 2);
    // Asserted, since reading entry 0 of an empty list is not allowed.
    ASSERT_FALSE(service.authorizations.isEmpty());
    EXPECT_EQ(service.authorizations[0], "jwt " + QString::fromLatin1(kToken));
}

// A failure before any row exists is reported as the engine's error. Once page 1 has given rows, a
// refusal only stops the search, and the end stays empty.
TEST_F(Vimeo, FirstRunFailuresAreTheEnginesAndLaterOnesEndItQuietly)
{
    const struct {
        const char *name;
        // When false, neither source has a token, since this test sets no handler for the viewer
        // path.
        bool token;
        int refusedFrom;
        const char *error;
        int rows;
    } cases[] = {
        {"no token anywhere", false, 1000, "script: Vimeo gave no visitor token", 0},
        {"a refused first page", true, 1, "script: Vimeo answered 403", 0},
        // Pages 2 and 3 refused: the first run ends the results with what page 1 gave.
        {"refused later pages", true, 2, "", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        serveSearchPage(c.token);
        Service service;
        // The service keeps its default of 8 pages, so page 1 does point to a next one, and in the
        // last case it is the refusal that ends the search. The 2 rows are clips 1 and 2.
        service.refusedFrom = c.refusedFrom;
        serve(web, service);

        const Outcome outcome = search(*Engines::videoFlow("vimeo"), "vimeo", words("cats"));

        EXPECT_EQ(bingyahoo::endOf(outcome), c.error);
        EXPECT_EQ(outcome.rows.size(), c.rows);
    }
}
