/*
 * Checks how the Sogou engine pages through its service and turns items into rows, with a fixture
 * web answering for the site. serve() registers the search page and the paged service, search()
 * runs the engine against them, and the requests logged by the shared web are read back beside the
 * rows and the way the search ended. That web outlives each test, so it is reset before one
 * starts, and its log is cleared between the cases of the table.
 */
#include "engines/PictureEnginesTesting.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("pic.sogou.com");
const QString kServicePath = QStringLiteral("/napi/pc/searchList");

// Written as JavaScript, not JSON: bare keys and single quotes. Its channel and scene come back in
// the service's query, and xHeader names the header that carries the time.
const QString kConfigured = QStringLiteral(
    "<script>window.__INITIAL_STATE__ = {CONFIG: {channel: 'pc_pic_new', scene: 'pic_list', xHeader: 'X-Sogou-Time'}};</script>");

// An entry with all the fields the tests look at; a test removes some to reach the ones used in
// their place.
QJsonObject item(const QString &id)
{
    return QJsonObject{{"oriPicUrl", QStringLiteral("https://img.example/%1.jpg").arg(id)},
                       {"thumbUrl", QStringLiteral("https://i01piccdn.sogoucdn.com/%1").arg(id)},
                       {"url", QStringLiteral("https://www.source.example/%1").arg(id)},
                       {"width", 1280},
                       {"height", 720},
                       {"size", 204800},
                       {"title", QStringLiteral("Picture %1").arg(id)},
                       {"ch_site_name", "Source"}};
}

// One page of the service, or an error status; `status` is the answer's own status field.
// A broken page answers what isn't JSON; a lost one never reaches the page.
struct Page {
    QJsonArray items;
    int status = 0;
    QString info{};
    int http = 200;
    // Leaves out data altogether, which a first page reports as no results, while an empty list on
    // a later page just ends the paging.
    bool noList = false;
    bool broken = false;
    bool lost = false;
};

void serve(const QList<Page> &pages, const QString &body = kConfigured)
{
    FixtureWeb::shared().handle(kHost, QStringLiteral("/pics"), [body](const FixtureWeb::Request &) { return page(body); });
    FixtureWeb::shared().handle(kHost, kServicePath, [pages](const FixtureWeb::Request &request) {
        // Turns the offset into a page index: start=96 gives 96 / 48 = 2, the third page. A
        // missing start reads as 0.
        const int n = request.query().queryItemValue(QStringLiteral("start")).toInt() / 48;
        // Past the end the service still answers, with status 0 and an empty list.
        const Page p = n < pages.size() ? pages[n] : Page{};
        if (p.broken)
            return FixtureWeb::Answer{200, "<html>", "application/json", {}};
        if (p.lost)
            return lost();
        QJsonObject answer{{"status", p.status}};
        if (!p.info.isEmpty())
            answer.insert("info", p.info);
        if (!p.noList)
            answer.insert("data", QJsonObject{{"items", p.items}, {"total", 100000}});
        return json(answer, p.http);
    });
}

QList<int> startsAsked()
{
    QList<int> starts;
    for (const auto &request : requests(kHost, kServicePath))
        starts << request.query().queryItemValue(QStringLiteral("start")).toInt();
    return starts;
}

// One item per page, each with its own id, so no row is dropped as a repeat and the rows count the
// pages read.
QList<Page> numbered(int count)
{
    QList<Page> pages;
    for (int i = 0; i < count; ++i)
        pages << Page{{item(QStringLiteral("p%1").arg(i))}};
    return pages;
}
} // namespace

class Sogou : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Sogou, AsksPagesOf48WithTheHeaderAndChannelItsPageNames)
{
    // Twenty pages are on offer, so stopping after three is the engine's limit, not a lack of
    // pages.
    serve(numbered(20));

    const Outcome outcome = search(&Engines::sogou, "sogou", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(startsAsked(), (QList<int>{0, 48, 96}));
    const QList<FixtureWeb::Request> asked = requests(kHost, kServicePath);
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked[0].target(), "/napi/pc/searchList?mode=1&start=0&xml_len=48&query=cats&channel=pc_pic_new&scene=pic_list");
    // Milliseconds since 1970 take 13 digits; seconds would take 10.
    static const QRegularExpression millis(QStringLiteral("^\\d{13}$"));
    EXPECT_TRUE(millis.match(QString::fromLatin1(asked[0].headers.value("x-sogou-time"))).hasMatch());
    EXPECT_EQ(outcome.rows.size(), 3);
    EXPECT_EQ(targets(kHost, "/pics"), QStringList{"/pics?query=cats"});
}

TEST_F(Sogou, WithoutAConfigurationAsksWithItsDefaultsAndWithMoreTenPages)
{
    serve(numbered(20), QStringLiteral("<p>no state</p>"));

    // With more asked for, the limit is ten pages: the last start is 9 * 48 = 432.
    const Outcome outcome = search(&Engines::sogou, "sogou", words("cats", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(startsAsked(), (QList<int>{0, 48, 96, 144, 192, 240, 288, 336, 384, 432}));
    // value(0) gives an empty request when none was made, so the checks below fail instead of
    // reading past the end.
    const FixtureWeb::Request first = requests(kHost, kServicePath).value(0);
    EXPECT_EQ(first.target(), "/napi/pc/searchList?mode=1&start=0&xml_len=48&query=cats&channel=pc_pic&scene=pic_result");
    EXPECT_TRUE(first.headers.contains("x-time"));
}

TEST_F(Sogou, ItemsBecomeRows)
{
    // Takes the picture from picUrl, the site from the host of url without its www, and the title
    // without its tags.
    QJsonObject small = item("s");
    small.remove("oriPicUrl");
    small.insert("picUrl", "https://img.example/small.jpg");
    small.remove("ch_site_name");
    small.insert("title", "<span>Red</span> cat");
    // Has no full picture, yet keeps its row: that column stays empty and locImageLink gives the
    // thumbnail.
    QJsonObject local = item("l");
    local.remove("oriPicUrl");
    local.remove("thumbUrl");
    local.insert("locImageLink", "https://i02piccdn.sogoucdn.com/local");
    // The second a is a repeat and gives no row, so the ranks end at 2.
    serve({Page{{item("a"), small, local, item("a")}}});

    const Outcome outcome = search(&Engines::sogou, "sogou", words("cats"));

    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://img.example/a.jpg | https://i01piccdn.sogoucdn.com/a | https://www.source.example/a | Picture a | "
                  "Source | 1280x720 | web |  | 204800",
                  "1 https://img.example/small.jpg | https://i01piccdn.sogoucdn.com/s | https://www.source.example/s | Red cat | "
                  "source.example | 1280x720 | web |  | 204800",
                  "2  | https://i02piccdn.sogoucdn.com/local | https://www.source.example/l | Picture l | Source | 1280x720 | web | "
                  " | 204800",
              }));
}

// A later page that is empty, refused or says no ends the paging with the rows before it; a
// failed request or an unreadable answer ends the search on any page, with nothing.
TEST_F(Sogou, ALaterRefusalEndsThePagingQuietlyAndAFailedOrUnreadablePageEndsTheSearch)
{
    const Page first{{item("a")}};
    // The values follow the order of Page's fields: items, status, info, http, noList, broken,
    // lost. A field put in between would shift them.
    const Page broken{{item("b")}, 0, {}, 200, false, true};
    const Page gone{{item("b")}, 0, {}, 200, false, false, true};
    const struct {
        const char *name;
        QList<Page> pages;
        const char *end;
        QList<int> starts;
        int rows;
    } cases[] = {
        {"an empty page", {first, Page{}, first}, "", {0, 48}, 1},
        {"a later error status", {first, Page{{item("b")}, 0, {}, 500}}, "", {0, 48}, 1},
        {"a later refusal", {first, Page{{item("b")}, 7, "blocked"}}, "", {0, 48}, 1},
        {"a first error status", {Page{{item("a")}, 0, {}, 500}}, "script: Sogou answered 500", {0}, 0},
        {"a first refusal", {Page{{item("a")}, 7, "blocked"}}, "script: Sogou: blocked", {0}, 0},
        {"a first answer without a list", {Page{{}, 0, {}, 200, true}}, "script: Sogou: no results", {0}, 0},
        {"a first answer that isn't JSON", {broken}, "script: ", {0}, 0},
        {"a first request that fails", {gone}, "script: Sogou couldn't be reached", {0}, 0},
        {"a later answer that isn't JSON", {first, broken, first}, "script: ", {0, 48}, 0},
        {"a later request that fails", {first, gone, first}, "script: Sogou couldn't be reached", {0, 48}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // startsAsked() reads the whole log, so the requests of the case before must go first.
        web.clearRequests();
        serve(c.pages);

        // More raises the limit to ten pages, so a stop after 0 and 48 comes from the page served
        // there.
        const Outcome outcome = search(&Engines::sogou, "sogou", words("cats", true));

        EXPECT_TRUE(endsAs(outcome, c.end)) << bingyahoo::endOf(outcome).toStdString();
        EXPECT_EQ(startsAsked(), c.starts);
        EXPECT_EQ(outcome.rows.size(), c.rows);
    }
}
