/*
 * Runs the Daum picture search against a fixture web and checks the rows it reports, how it ends
 * and which addresses it asked for. serve() plays both the search page with its address builder
 * and the paged JSON service; search() then drives the engine, and pagesAsked() reads back the
 * page numbers that reached the service. The fixture web is one shared object, so it is reset
 * before a test, and looped cases clear its request log first.
 */
#include "engines/PictureEnginesTesting.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("search.daum.net");
const QString kServicePath = QStringLiteral("/qsearch");

// Daum's page builds its service's addresses with SF.getQsUrl; ours puts the parameters in
// a query in their order, then the second argument.
const QString kBuilder = QStringLiteral(
    "<script>window.SF = { getQsUrl: (params, n) => '/qsearch?' +"
    " Object.entries(params).map(([k, v]) => k + '=' + encodeURIComponent(v)).join('&') + '&n=' + n };</script>");

QJsonObject image(const QString &id)
{
    return QJsonObject{{"oimgurl", QStringLiteral("https://img.example/%1.jpg").arg(id)},
                       {"url", QStringLiteral("https://search.daumcdn.net/thumb/%1").arg(id)},
                       {"docurl", QStringLiteral("https://www.blog.example/%1").arg(id)},
                       {"width", 1000},
                       {"height", 700},
                       {"title", QStringLiteral("Picture %1").arg(id)}};
}

// One page of the service: its images and its end mark, or an error status, a body that
// isn't JSON, or an answer the page never gets.
struct Page {
    QJsonArray images;
    QString isEnd = QStringLiteral("false");
    int status = 200;
    bool broken = false;
    bool lost = false;
};

// Both handlers hold copies of their arguments, so a caller may pass a temporary list such as
// numbered(20).
void serve(const QList<Page> &pages, const QString &body = kBuilder)
{
    FixtureWeb::shared().handle(kHost, QStringLiteral("/search"), [body](const FixtureWeb::Request &) { return page(body); });
    FixtureWeb::shared().handle(kHost, kServicePath, [pages](const FixtureWeb::Request &request) {
        // Page numbers count from 1 and the list from 0, so page=2 is answered from pages[1]. A
        // missing or unreadable number becomes 0 and gets the same empty, ended answer as a page
        // past the list.
        const int n = request.query().queryItemValue(QStringLiteral("page")).toInt();
        if (n < 1 || n > pages.size())
            return json({{"result", QJsonObject{{"isEnd", "true"}, {"json", QJsonObject{{"images", QJsonArray{}}}}}}});
        const Page &p = pages[n - 1];
        // Sent with status 200 and a JSON type, so that reading the body is the step that fails.
        if (p.broken)
            return FixtureWeb::Answer{200, "<html>", "application/json", {}};
        if (p.lost)
            return lost();
        return json({{"result", QJsonObject{{"isEnd", p.isEnd}, {"json", QJsonObject{{"images", p.images}}}}}}, p.status);
    });
}

// One distinct picture to a page, p1, p2 and so on, with no end mark; as none repeats, the rows
// count the pages read.
QList<Page> numbered(int count)
{
    QList<Page> pages;
    for (int i = 1; i <= count; ++i)
        pages << Page{{image(QStringLiteral("p%1").arg(i))}};
    return pages;
}

QList<int> pagesAsked()
{
    QList<int> asked;
    for (const auto &request : requests(kHost, kServicePath))
        asked << request.query().queryItemValue(QStringLiteral("page")).toInt();
    return asked;
}
} // namespace

class Daum : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Daum, PagesThroughItsServiceThreeOrWithMoreTwelveTimes)
{
    for (const bool more : {false, true}) {
        SCOPED_TRACE(more);
        web.clearRequests();
        // Twenty pages, none marked as the last, are more than either round reads, so the stop at
        // 3 or 12 comes from the engine's own limit.
        serve(numbered(20));

        const Outcome outcome = search(&Engines::daum, "daum", words("cats", more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        const int count = more ? 12 : 3;
        QList<int> expected;
        for (int i = 1; i <= count; ++i)
            expected << i;
        EXPECT_EQ(pagesAsked(), expected);
        EXPECT_EQ(outcome.rows.size(), count);
        EXPECT_EQ(targets(kHost, "/search"), QStringList{"/search?w=img&q=cats"});
    }
    // The log was cleared when the second round began, so this is the first request of the search
    // with more results. For an empty list value(0) gives a default request, which fails the
    // comparison instead of reading out of bounds.
    EXPECT_EQ(requests(kHost, kServicePath).value(0).rawQuery,
              "proxy_type=spread&q=cats&w=img&viewtype=json&lpp=80&at=auto&sort=accuracy&page=1&n=2");
}

TEST_F(Daum, ImagesBecomeRows)
{
    QJsonObject thumbOnly = image("t");
    thumbOnly.remove("oimgurl");
    // Tags go before entities are decoded: the b tags vanish, while the escaped "cat" keeps its
    // angle brackets.
    thumbOnly.insert("org_title", "<b>Red</b> &lt;cat&gt; &amp;amp; &quot;dog&quot; &#39;s");
    thumbOnly.insert("docurl", "not an address");
    QJsonObject nothing = image("n");
    nothing.remove("oimgurl");
    nothing.remove("url");
    // Four images give two rows: the second "a" is a repeat, and "n" has neither a full address
    // nor a thumbnail. A thumbnail alone is enough for a row, with the full address left blank.
    serve({Page{{image("a"), thumbOnly, image("a"), nothing}, "true"}});

    const Outcome outcome = search(&Engines::daum, "daum", words("cats"));

    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://img.example/a.jpg | https://search.daumcdn.net/thumb/a | https://www.blog.example/a | Picture a | "
                  "blog.example | 1000x700 | web |  | 0",
                  // Entities are decoded in turn, "&amp;" last, so "&amp;amp;" gives "&amp;".
                  "1  | https://search.daumcdn.net/thumb/t | not an address | Red <cat> &amp; \"dog\" 's |  | 1000x700 | web |  | 0",
              }));
}

TEST_F(Daum, PagingEndsAtTheEndMarkAnEmptyPageOrALaterErrorStatusKeepingTheRows)
{
    const struct {
        const char *name;
        QList<Page> pages;
        // A picture waits on page 3, within the plain limit of three, so asking {1, 2} shows that
        // the second page ended the paging.
        QList<int> asked;
    } cases[] = {
        {"the end mark", {Page{{image("a")}}, Page{{image("b")}, "true"}, Page{{image("c")}}}, {1, 2}},
        {"an empty page", {Page{{image("a")}}, Page{{}}, Page{{image("c")}}}, {1, 2}},
        {"an error status", {Page{{image("a")}}, Page{{image("b")}, "false", 500}, Page{{image("c")}}}, {1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        serve(c.pages);

        const Outcome outcome = search(&Engines::daum, "daum", words("cats"));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(pagesAsked(), c.asked);
        ASSERT_FALSE(outcome.rows.isEmpty());
        EXPECT_EQ(outcome.rows[0].full, "https://img.example/a.jpg");
    }
}

// An error status on the first page, and a failed request or an unreadable answer on any
// page, end the search; the rows of the pages before are lost with it.
TEST_F(Daum, AFirstErrorStatusOrAnyFailedOrUnreadablePageEndsTheSearchWithNothing)
{
    // The values follow Page's field order: images, end mark, status, broken, lost.
    const Page broken{{}, "false", 200, true};
    const Page gone{{image("b")}, "false", 200, false, true};
    const struct {
        const char *name;
        QList<Page> pages;
        const char *end;
        QList<int> asked;
    } cases[] = {
        {"a first error status", {Page{{image("a")}, "false", 503}, Page{{image("b")}}}, "script: Daum answered 503", {1}},
        {"a first answer that isn't JSON", {broken, Page{{image("b")}}}, "script: ", {1}},
        {"a first request that fails", {gone, Page{{image("b")}}}, "script: Daum couldn't be reached", {1}},
        {"a later answer that isn't JSON", {Page{{image("a")}}, broken, Page{{image("c")}}}, "script: ", {1, 2}},
        {"a later request that fails", {Page{{image("a")}}, gone, Page{{image("c")}}}, "script: Daum couldn't be reached", {1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        serve(c.pages);

        const Outcome outcome = search(&Engines::daum, "daum", words("cats"));

        EXPECT_TRUE(endsAs(outcome, c.end)) << bingyahoo::endOf(outcome).toStdString();
        // Empty even where page 1 had already given picture "a", unlike a later error status,
        // which keeps the rows.
        EXPECT_TRUE(outcome.rows.isEmpty());
        EXPECT_EQ(pagesAsked(), c.asked);
    }
}

TEST_F(Daum, APageWithoutItsAddressBuilderFailsAfterWaitingForIt)
{
    // The service has pages ready, so the lack of requests to it comes from the missing builder.
    serve(numbered(3), QStringLiteral("<p>a changed page</p>"));
    const auto start = std::chrono::steady_clock::now();

    const Outcome outcome = search(&Engines::daum, "daum", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "script: Daum page changed (no SF.getQsUrl)");
    // A lower bound in real time, so this test takes at least 15 seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(requests(kHost, kServicePath).isEmpty());
}
