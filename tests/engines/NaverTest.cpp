/*
 * Runs the Naver picture search against canned answers from a fixture web server and checks both
 * the requests it sends and the rows it reports. A typical test fills a Pages table, hands it to
 * serveLists, runs one search and reads the outcome next to the request log. The engine first
 * loads the results page, which names the address of the list service, then asks that service for
 * one list after another. Handlers and log sit in one shared server, so tests that loop over cases
 * clear the log for each case, or earlier requests would be counted again.
 */
#include "engines/PictureEnginesTesting.h"

#include <QMap>
#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <memory>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("search.naver.com");
const QString kListHost = QStringLiteral("s.search.naver.com");
// The version the results page names, with its slashes escaped as inside JSON text.
const QString kListPath = QStringLiteral("/p/c/image/52/search.naver");

// Kept percent-encoded, as it stands in the raw query: so%3Ar%2Cp%3Aall is so:r,p:all. listOf cuts
// the filter from the undecoded query, so a decoded constant here would match no request.
const QString kPlain = QStringLiteral("section=image&nso=so%3Ar%2Cp%3Aall");
// Begins with the whole of kPlain, so the two lists can only be told apart by comparing the full
// text, not by a prefix.
const QString kLarge = QStringLiteral("section=image&nso=so%3Ar%2Cp%3Aall&res_fr=786432&res_to=100000000");
// The order is part of what is tested: a search with more asks the lists exactly like this, and
// one without it asks just the first two. Tests also pick lists by index, so a new entry belongs
// where the engine asks for it.
const QStringList kMoreLists{kPlain,
                             kLarge,
                             "section=image&nso=so%3Ar%2Cp%3A1y",
                             "section=blog&nso=so%3Ar%2Cp%3Aall",
                             "section=cafe&nso=so%3Ar%2Cp%3Aall",
                             "section=news&nso=so%3Ar%2Cp%3Aall",
                             "section=image&nso=so%3Ar%2Cp%3A6m",
                             "section=blog&nso=so%3Ar%2Cp%3Aall&res_fr=786432&res_to=100000000",
                             "section=image&nso=so%3Ar%2Cp%3Aall&ccl=1",
                             "section=image&nso=so%3Ar%2Cp%3A3m",
                             "section=image&nso=so%3Ar%2Cp%3A1m",
                             "section=image&nso=so%3Ar%2Cp%3Aall&gif=1"};

// The results page: the service's address in its data, and two pictures it shows itself.
const QString kResultsPage = QStringLiteral(
    "<script>window.cfg = {\"api\":\"https:\\/\\/s.search.naver.com\\/p\\/c\\/image\\/52\\/search.naver?where=image\"};</script>"
    "<a href=\"https://blog.example/post/1\"><img src=\"https://gallery.example.net/i/one.svg\" width=\"200\" height=\"150\" "
    "alt=\"Shown one\"></a>"
    "<a href=\"https://cafe.example/post/2\"><img src=\"https://gallery.example.net/i/two.svg\" width=\"200\" height=\"150\" "
    "alt=\"Shown two\"></a>");

QJsonObject item(const QString &id)
{
    return QJsonObject{{"thumb", QStringLiteral("https://search.pstatic.net/common/?src=%1").arg(id)},
                       {"originalUrl", QStringLiteral("https://img.example/%1.jpg").arg(id)},
                       {"link", QStringLiteral("https://www.blog.example/%1").arg(id)},
                       {"orgWidth", 1200},
                       {"orgHeight", 900},
                       {"title", QStringLiteral("Picture %1").arg(id)}};
}

// The list filter of a service request: what follows the words up to the paging.
QString listOf(const FixtureWeb::Request &request)
{
    // From "...&nx_search_query=cats&section=image&nso=...&start=1" the first cut leaves
    // "cats&section=image&...", and the second drops everything up to the first "&", which is the
    // search words.
    const QString tail = request.rawQuery.section(QStringLiteral("&nx_search_query="), 1).section(u'&', 1);
    // Without a "&start=" the index is -1, and left(-1) keeps the whole text.
    return tail.left(tail.indexOf(QStringLiteral("&start=")));
}

// Starts count from 1. A missing or unreadable one becomes 0, so it is never taken for a first
// page.
int startOf(const FixtureWeb::Request &request)
{
    return request.query().queryItemValue(QStringLiteral("start")).toInt();
}

// The service's pages: for a list filter and a start, the items, or a failure.
struct Pages {
    // Keyed by the exact filter text and the start, so a page is only found when the engine asks
    // for precisely that position.
    QMap<QPair<QString, int>, QJsonArray> items;
    QSet<QString> failing; // lists whose every page fails to load
};

// The handler keeps its own copy of the table, so fill the table before calling: later changes to
// it don't reach the server.
void serveLists(const Pages &pages)
{
    FixtureWeb::shared().handle(kListHost, kListPath, [pages](const FixtureWeb::Request &request) {
        const QString list = listOf(request);
        // Checked before the items, so a list named here fails even if the table also holds pages
        // for it.
        if (pages.failing.contains(list))
            return FixtureWeb::Answer{404, "", "text/plain", {}};
        // A pair that isn't in the table gives an empty array. A list therefore ends with an empty
        // page by itself, and a list no test mentions is simply empty.
        const QJsonObject answer{{"items", pages.items.value({list, startOf(request)})}};
        // The answer is a script that calls a function with the data, as in name({"items":[...]});
        // and the name has to be the one this request sent, or the page would never receive the
        // items.
        const QByteArray callback = request.query().queryItemValue(QStringLiteral("_callback")).toUtf8();
        return FixtureWeb::Answer{200, callback + "(" + QJsonDocument(answer).toJson(QJsonDocument::Compact) + ");",
                                  "application/javascript", {}};
    });
}

QList<FixtureWeb::Request> listRequests()
{
    return requests(kListHost, kListPath);
}

// Counts only requests for start 1, so further pages of a list don't repeat it, while a list begun
// twice would appear twice.
QStringList listsAsked()
{
    QStringList lists;
    for (const auto &request : listRequests()) {
        if (startOf(request) == 1)
            lists << listOf(request);
    }
    return lists;
}

QJsonArray ids(const QStringList &names)
{
    QJsonArray array;
    for (const QString &name : names)
        array.append(item(name));
    return array;
}
} // namespace

// The fixture for the picture search. SetUp gives every test the normal results page; a test that
// needs another one registers its own handler for the same path afterwards.
class Naver : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
        web.handle(kHost, QStringLiteral("/search.naver"), [](const FixtureWeb::Request &) { return page(kResultsPage); });
    }
    // The same instance the free helpers above fetch for themselves, so handlers set through
    // either are seen by both.
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Naver, AsksTwoListsOrWithMoreTwelveInTheirOrder)
{
    for (const bool more : {false, true}) {
        SCOPED_TRACE(more);
        // Clears only the log: the results page registered in SetUp must stay for the second pass.
        web.clearRequests();
        Pages pages;
        // All twelve lists get a page in both passes, so asking one too many would show up as
        // extra rows. The names carry the list's index: list 1 answers l1a and l1b.
        for (qsizetype i = 0; i < kMoreLists.size(); ++i)
            pages.items.insert({kMoreLists[i], 1}, ids({QStringLiteral("l%1a").arg(i), QStringLiteral("l%1b").arg(i)}));
        serveLists(pages);

        const Outcome outcome = search(&Engines::naver, "naver", words("cats", more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        const QStringList expected = more ? kMoreLists : QStringList{kPlain, kLarge};
        EXPECT_EQ(listsAsked(), expected);
        // Each list's full first page is followed by a second, empty one.
        EXPECT_EQ(listRequests().size(), 2 * expected.size());
        // Two pictures from each list: 4 rows without more, 24 with it.
        ASSERT_EQ(outcome.rows.size(), 2 * expected.size());
        for (qsizetype i = 0; i < outcome.rows.size(); ++i) {
            // Ranks run on from one list to the next. Row 5, for example, has to be l2b: 5 / 2 is
            // list 2, and the odd rank is its second picture.
            EXPECT_EQ(outcome.rows[i].rank, i);
            EXPECT_EQ(outcome.rows[i].full, QStringLiteral("https://img.example/l%1%2.jpg").arg(i / 2).arg(i % 2 ? "b" : "a"));
        }
        // The results page once: no fallback.
        EXPECT_EQ(targets(kHost, "/search.naver"), QStringList{"/search.naver?where=image&query=cats"});
    }

    // The log still holds the pass with more, whose first list is the plain one as well. value(0)
    // gives an empty request if nothing was logged, so the checks below fail instead of reading
    // past the end.
    const FixtureWeb::Request first = listRequests().value(0);
    // Compares everything before the start literally, including the order of the parameters. The
    // callback is checked by its beginning alone.
    EXPECT_EQ(first.rawQuery.section(QStringLiteral("&start="), 0, 0),
              "where=image&ssc=tab.image.all&api_type=pc_tab_more&ac=0&aq=0&qdt=0&sm=&mode=&display=300&query=cats"
              "&nx_search_query=cats&" + kPlain);
    EXPECT_TRUE(first.query().queryItemValue("_callback").startsWith("__mviNaver"));
}

TEST_F(Naver, ListEntriesBecomeRows)
{
    QJsonObject fromThumb = item("t");
    fromThumb.insert("originalUrl", "ftp://img.example/t.jpg");
    fromThumb.insert("thumb", "https://search.pstatic.net/common/?src=https%3A%2F%2Fsrc.example%2Ft.png&type=b");
    // Has no picture address and no main thumbnail. It still gives a row, with the full address
    // empty and thumb332 preferred to thumb280.
    QJsonObject smallThumb = item("s");
    smallThumb.remove("thumb");
    smallThumb.remove("originalUrl");
    smallThumb.insert("thumb332", "https://search.pstatic.net/small/s332.jpg");
    smallThumb.insert("thumb280", "https://search.pstatic.net/small/s280.jpg");
    // No host can be read from this link, so the site comes from tld, while the row keeps the
    // link's text as it came.
    smallThumb.insert("link", "not an address");
    smallThumb.insert("tld", "tld.example");
    // Tags go, the entity is decoded and the blank at the end is trimmed, which leaves "Red &
    // cat".
    smallThumb.insert("title", "<b>Red</b> &amp; <i>cat</i> ");
    smallThumb.insert("is_gif", "1");
    // The flag is text, so "0" has to be read as no; a check for non-empty text would mark this
    // row as a gif. The missing width becomes 0 and the height is kept: 0x900.
    QJsonObject notGif = item("g");
    notGif.insert("is_gif", "0");
    notGif.remove("orgWidth");
    QJsonObject nothing = item("n");
    nothing.remove("thumb");
    nothing.remove("originalUrl");
    Pages pages;
    // Six entries give four rows. The second "a" is a repeat and the last has nothing to show, and
    // neither uses up a rank. The second list isn't in the table, so all rows come from this one.
    pages.items.insert({kPlain, 1}, QJsonArray{item("a"), fromThumb, smallThumb, notGif, item("a"), nothing});
    serveLists(pages);

    const Outcome outcome = search(&Engines::naver, "naver", words("cats"));

    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://img.example/a.jpg | https://search.pstatic.net/common/?src=a | https://www.blog.example/a | "
                  "Picture a | blog.example | 1200x900 | web |  | 0",
                  "1 https://src.example/t.png | https://search.pstatic.net/common/?src=https%3A%2F%2Fsrc.example%2Ft.png&type=b | "
                  "https://www.blog.example/t | Picture t | blog.example | 1200x900 | web |  | 0",
                  "2  | https://search.pstatic.net/small/s332.jpg | not an address | Red & cat | tld.example | 1200x900 | web | gif | 0",
                  "3 https://img.example/g.jpg | https://search.pstatic.net/common/?src=g | https://www.blog.example/g | Picture g | "
                  "blog.example | 0x900 | web |  | 0",
              }));
}

TEST_F(Naver, PagingStopsOnAShortPageARepeatOrTheEighthPage)
{
    // Hides the helper of the same name that builds an HTML answer. page(1, 2) gives the entries
    // p1-0 and p1-1.
    const auto page = [](int n, int count) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names << QStringLiteral("p%1-%2").arg(n).arg(i);
        return ids(names);
    };
    // The first page sets the measure of three. Two entries on the second are short and end the
    // list at 3 + 2 = 5 rows; three repeats add nothing and end it at 3. With full pages the
    // eighth, at start 22, is the last: 8 * 3 = 24 rows. The pages served beyond these points are
    // there to show they aren't asked for.
    const struct {
        const char *name;
        QList<QJsonArray> pages;
        QList<int> starts;
        int rows;
    } cases[] = {
        {"a short second page", {page(0, 3), page(1, 2), page(2, 3)}, {1, 4}, 5},
        {"a second page of repeats", {page(0, 3), page(0, 3), page(2, 3)}, {1, 4}, 3},
        {"ten full pages", {page(0, 3), page(1, 3), page(2, 3), page(3, 3), page(4, 3), page(5, 3), page(6, 3), page(7, 3),
                            page(8, 3), page(9, 3)},
         {1, 4, 7, 10, 13, 16, 19, 22}, 24},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        Pages pages;
        // Page i begins after the i pages of three before it, so the third is at 1 + 3 * 2 = 7.
        for (qsizetype i = 0; i < c.pages.size(); ++i)
            pages.items.insert({kPlain, int(1 + 3 * i)}, c.pages[i]);
        // The second list has one row of its own, so the search never falls back.
        pages.items.insert({kLarge, 1}, ids({"large"}));
        serveLists(pages);

        const Outcome outcome = search(&Engines::naver, "naver", words("cats"));

        QList<int> starts;
        // The second list pages too, so its requests have to be left out.
        for (const auto &request : listRequests()) {
            if (listOf(request) == kPlain)
                starts << startOf(request);
        }
        EXPECT_EQ(starts, c.starts);
        EXPECT_EQ(outcome.rows.size(), c.rows + 1);
    }
}

TEST_F(Naver, AnEmptyOrFailingFirstListFallsBackToThePicturesThePageShows)
{
    // The two ways the first list can give nothing: it answers with no entries, or it fails to
    // load. The second list holds a picture in both cases, which must not turn up, because that
    // list isn't asked any more.
    const struct {
        const char *name;
        Pages pages;
    } cases[] = {
        {"an empty first list", Pages{{{{kPlain, 1}, QJsonArray{}}, {{kLarge, 1}, ids({"never"})}}, {}}},
        {"a first list that fails", Pages{{{{kLarge, 1}, ids({"never"})}}, {kPlain}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.clearRequests();
        serveLists(c.pages);

        const Outcome outcome = search(&Engines::naver, "naver", words("cats"));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(listsAsked(), QStringList{kPlain});
        // The results page again for the fallback, read three times: once, then after each
        // of two scrolls, every read answering what the page shows.
        EXPECT_EQ(targets(kHost, "/search.naver").size(), 2);
        // The last three values go into one arg call, which fills them in a single pass, so a
        // percent sign inside an address can't be taken for a marker.
        QStringList shown;
        for (const RawHit &hit : outcome.rows)
            shown << QStringLiteral("%1 %2 %3 %4").arg(hit.rank).arg(hit.page, hit.full, hit.title);
        QStringList expected;
        // Each read adds its rows again with the ranks running on, so the last one gives ranks 4
        // and 5 for the same two pictures.
        for (int read = 0; read < 3; ++read) {
            expected << QStringLiteral("%1 https://blog.example/post/1 https://gallery.example.net/i/one.svg Shown one").arg(2 * read)
                     << QStringLiteral("%1 https://cafe.example/post/2 https://gallery.example.net/i/two.svg Shown two").arg(2 * read + 1);
        }
        EXPECT_EQ(shown, expected);
    }
}

// The first list runs out of time after gathering pages: its error is dropped like any
// other, and so are its rows; the pictures the page shows are read instead.
TEST_F(Naver, AFirstListOutOfTimeFallsBackWithoutItsRows)
{
    // The page holds back every list page after the first by five seconds before it lets it
    // load, so eight pages take longer than a list may.
    const QString slow = kResultsPage + QStringLiteral(
        "<script>const headAppend = document.head.appendChild.bind(document.head);"
        "document.head.appendChild = element => { if (element.src && !element.src.includes('&start=1&'))"
        "  setTimeout(() => headAppend(element), 5000); else headAppend(element); return element; };</script>");
    web.handle(kHost, QStringLiteral("/search.naver"), [slow](const FixtureWeb::Request &) { return page(slow); });
    Pages pages;
    // One picture a page, so the start moves on by one each time. Seven of the eight pages are
    // held back, which would add up to 35 seconds.
    for (int start = 1; start <= 8; ++start)
        pages.items.insert({kPlain, start}, ids({QStringLiteral("p%1").arg(start)}));
    pages.items.insert({kLarge, 1}, ids({"never"}));
    serveLists(pages);

    const Outcome outcome = search(&Engines::naver, "naver", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(listsAsked(), QStringList{kPlain});
    // Pages were read before the time ran out, and none of them is reported.
    EXPECT_GE(listRequests().size(), 5);
    EXPECT_EQ(targets(kHost, "/search.naver").size(), 2);
    // The list's own pictures are on img.example, so one row kept from it would fail here.
    for (const RawHit &hit : outcome.rows)
        EXPECT_TRUE(hit.full.startsWith("https://gallery.example.net/i/")) << hit.full.toStdString();
    // Two pictures on the page, read three times.
    EXPECT_EQ(outcome.rows.size(), 6);
}

TEST_F(Naver, ALaterListThatFailsIsSkipped)
{
    Pages pages;
    pages.items.insert({kPlain, 1}, ids({"first"}));
    // The request is still logged although it fails, so the list appears among those asked below.
    pages.failing.insert(kLarge);
    pages.items.insert({kMoreLists[2], 1}, ids({"third"}));
    serveLists(pages);

    const Outcome outcome = search(&Engines::naver, "naver", words("cats", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(listsAsked(), kMoreLists);
    ASSERT_EQ(outcome.rows.size(), 2);
    EXPECT_EQ(outcome.rows[0].full, "https://img.example/first.jpg");
    EXPECT_EQ(outcome.rows[1].full, "https://img.example/third.jpg");
    // The failed list leaves no gap in the ranks.
    EXPECT_EQ(outcome.rows[1].rank, 1);
    EXPECT_EQ(targets(kHost, "/search.naver").size(), 1);
}

TEST_F(Naver, LogoWordsReachThePageAndTheLists)
{
    Pages pages;
    // One picture keeps the first list from being empty. Otherwise the fallback would load the
    // results page again and add to the addresses compared below.
    pages.items.insert({kPlain, 1}, ids({"a"}));
    serveLists(pages);

    // Only the first search gets the word added. The second already ends in "Logo", which counts
    // in spite of its capital, and stays as typed.
    search(&Engines::naver, "naver", words("acme", false, true));
    search(&Engines::naver, "naver", words("Acme Logo", false, true));

    EXPECT_EQ(targets(kHost, "/search.naver"),
              (QStringList{"/search.naver?where=image&query=acme%20logo", "/search.naver?where=image&query=Acme%20Logo"}));
    QStringList asked;
    for (const auto &request : listRequests()) {
        // Leaves one request for each search, whatever other lists and pages were asked.
        if (startOf(request) == 1 && listOf(request) == kPlain)
            asked << request.query().queryItemValue("query", QUrl::FullyDecoded);
    }
    EXPECT_EQ(asked, (QStringList{"acme logo", "Acme Logo"}));
}

TEST_F(Naver, WithoutAVersionInThePageTheServiceIsAskedAtItsDefault)
{
    // This page has no service address and no pictures either, so the fallback couldn't supply the
    // rows expected below.
    web.handle(kHost, QStringLiteral("/search.naver"), [](const FixtureWeb::Request &) { return page("<p>no data</p>"); });
    // Needs its own handler because serveLists answers at version 52. It ignores the list filter,
    // so both lists get the same picture.
    web.handle(kListHost, "/p/c/image/46/search.naver", [](const FixtureWeb::Request &request) {
        const QByteArray callback = request.query().queryItemValue(QStringLiteral("_callback")).toUtf8();
        const QJsonObject answer{{"items", request.query().queryItemValue("start") == u"1" ? ids({"v"}) : QJsonArray{}}};
        return FixtureWeb::Answer{200, callback + "(" + QJsonDocument(answer).toJson(QJsonDocument::Compact) + ");",
                                  "application/javascript", {}};
    });

    const Outcome outcome = search(&Engines::naver, "naver", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // Both lists asked there, each answering the one picture.
    ASSERT_EQ(outcome.rows.size(), 2);
    // The same picture from two lists is kept twice; repeats are dropped within a list.
    EXPECT_EQ(outcome.rows[0].full, "https://img.example/v.jpg");
    // Two lists, each asked for its first page and then an empty second one.
    EXPECT_EQ(requests(kListHost, "/p/c/image/46/search.naver").size(), 4);
}
