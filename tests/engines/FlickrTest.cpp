/*
 * Runs the whole Flickr flow in a page of the fixture web. The search page supplies a key, either
 * in its configuration or through a photo search it makes itself; the flow then asks the API host
 * for pages of photos, two at a time. The tests compare those calls and the rows they give, and
 * check when the flow falls back to reading the pictures shown on the search page. A case resets
 * the shared web first, then registers the search page and the API, and only then searches.
 */
#include "engines/PictureEnginesTesting.h"

#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

using namespace pictures;

namespace {
const QString kHost = QStringLiteral("www.flickr.com");
const QString kApiHost = QStringLiteral("api.flickr.com");
const QString kRest = QStringLiteral("/services/rest");
const QByteArray kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"400\"><rect width=\"600\" height=\"400\"/></svg>";

// The search page: its configuration with or without the site's key, and, when `ownCall` is
// set, the photo search the page makes itself.
FixtureWeb::Answer searchPage(bool withKey, const QString &ownCall = {})
{
    // Without the key the token is left out too, so a usable key can come only from a call the
    // page makes itself. The configuration is a script literal with bare names and single quotes,
    // not JSON.
    const QString config = withKey ? QStringLiteral("{flickr: {api: {site_key: 'site-key'}, csrf: {token: 'csrf-1'}}}")
                                   : QStringLiteral("{flickr: {api: {}}}");
    QString body = QStringLiteral("<script>window.YUI_config = %1;</script>").arg(config);
    // The call goes out 200 ms after the load event, so it is not yet among the page's resources
    // when loading ends.
    if (!ownCall.isEmpty()) {
        // Like the site, the page reads the answer of its call: a call whose answer is never read
        // may never appear among the page's loaded resources.
        body += QStringLiteral("<script>addEventListener('load', () => setTimeout(() => "
                               "fetch('%1').then(answer => answer.json()).catch(() => {}), 200));</script>")
                    .arg(ownCall);
    }
    // This picture is what the page reader can find. No API answer here uses its address, so a row
    // with shown.svg must come from the page itself.
    body += QStringLiteral("<a href=\"https://www.flickr.com/photos/maker/900/\"><img src=\"https://live.staticflickr.com/shown.svg\" width=\"600\" height=\"400\"></a>");
    return page(body);
}

// The API as the site answers its own pages: across origins, with the user's cookies.
FixtureWeb::Answer api(const QJsonObject &object, int status = 200)
{
    FixtureWeb::Answer answer = json(object, status);
    // Browsers reject a "*" origin for a call made with credentials, so the origin has to be named
    // in full and the second header has to be present.
    answer.headers = {{"Access-Control-Allow-Origin", "https://www.flickr.com"}, {"Access-Control-Allow-Credentials", "true"}};
    return answer;
}

// The id joins the first three letters of the sort, the page and the number, so the second photo
// on page 3 by relevance is "rel-3-2". The two sorts therefore never share a photo. The large size
// carries its width and height, the small one does not.
QJsonObject photo(const QString &sort, int page, int n)
{
    const QString id = QStringLiteral("%1-%2-%3").arg(sort.left(3)).arg(page).arg(n);
    return QJsonObject{{"id", id},
                       {"owner", "12@N0"},
                       {"title", id},
                       {"media", "photo"},
                       {"url_n", QStringLiteral("https://live.staticflickr.com/%1_n.jpg").arg(id)},
                       {"url_l", QStringLiteral("https://live.staticflickr.com/%1_l.jpg").arg(id)},
                       {"width_l", 1024},
                       {"height_l", 768}};
}

// The photo search: two photos a page, `total` in all; a page in `refused` answers 500.
struct Search {
    // Set `total` and `refused` before the search starts: the mutex guards `asked` alone.
    int total = 100000;
    QList<int> refused;
    QStringList asked; // "sort page" in arrival order
    QMutex mutex;
};

// The handler keeps a reference, so `search` must outlive every request that can still arrive. The
// answer repeats `total` but always holds two photos, even for a page beyond it, so stopping in
// time is left to the engine.
void serve(FixtureWeb &web, Search &search)
{
    web.handle(kApiHost, kRest, [&search](const FixtureWeb::Request &request) {
        const QUrlQuery query = request.query();
        const QString sort = query.queryItemValue("sort");
        const int page = query.queryItemValue("page").toInt();
        {
            // The two pages of a batch are asked together and their handlers may overlap. The lock
            // covers just the note of the call.
            const QMutexLocker lock(&search.mutex);
            search.asked << sort + u' ' + QString::number(page);
        }
        // The refusal applies to the relevance sort alone; the same page number by interestingness
        // still answers. The call was noted above, so refused pages count as asked.
        if (search.refused.contains(page) && sort == "relevance")
            return api({}, 500);
        return api(QJsonObject{{"stat", "ok"},
                               {"photos", QJsonObject{{"page", page}, {"total", search.total},
                                                      {"photo", QJsonArray{photo(sort, page, 1), photo(sort, page, 2)}}}}});
    });
}

// Writes the calls in the form that Search::asked uses, the relevance pages first and then those
// by interestingness.
QStringList batches(const QStringList &relevance, const QStringList &interesting)
{
    QStringList list;
    for (const QString &page : relevance)
        list << "relevance " + page;
    for (const QString &page : interesting)
        list << "interestingness-desc " + page;
    return list;
}

QStringList sortedCopy(QStringList list)
{
    list.sort();
    return list;
}
} // namespace

class Flickr : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The loops call SetUp again for each case, and this reset drops the search page and the
        // API as well, so both have to be registered after it.
        web.reset();
        web.handle(QStringLiteral("live.staticflickr.com"), QStringLiteral("/shown.svg"), [](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{200, kSvg, "image/svg+xml", {}};
        });
    }

    void serveSearchPage(bool withKey, const QString &ownCall = {})
    {
        web.handle(kHost, QStringLiteral("/search/"), [withKey, ownCall](const FixtureWeb::Request &) { return searchPage(withKey, ownCall); });
    }

    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Flickr, AsksItsBatchesOfPagesInPlanOrderWhileTheTotalReaches)
{
    // A page holds up to 500 photos. A total of 1000 fills two pages, so the first batch is all
    // there is, and the other sort is not asked either. A total of 1200 needs three, and since
    // pages are asked in pairs, page 4 goes out together with page 3.
    const struct {
        const char *name;
        bool more;
        int total;
        QStringList asked;
    } cases[] = {
        {"one batch without more", false, 100000, batches({"1", "2"}, {})},
        {"six batches with more", true, 100000, batches({"1", "2", "3", "4", "5", "6", "7", "8"}, {"1", "2", "3", "4"})},
        {"a small total ends after the first", true, 1000, batches({"1", "2"}, {})},
        {"a total of three pages", true, 1200, batches({"1", "2", "3", "4"}, {})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        serveSearchPage(true);
        Search search;
        search.total = c.total;
        serve(web, search);

        const Outcome outcome = pictures::search(*Engines::flow("flickr", false), "flickr", words("red cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        // The two pages of a batch are asked at once, so only the batches keep their order.
        QStringList inOrder;
        // Each pair is sorted by itself, so its two calls may arrive in either order while a call
        // that slips into another batch still shows. A call without a partner is left out here,
        // which makes the comparison below fail.
        for (qsizetype i = 0; i + 1 < search.asked.size(); i += 2)
            inOrder << sortedCopy(search.asked.mid(i, 2));
        EXPECT_EQ(inOrder, c.asked);
        // Each page brings two photos, so 2 calls give 4 rows and 12 calls give 24.
        EXPECT_EQ(outcome.rows.size(), c.asked.size() * 2);
        // Ranks count up from 0 in the order of the rows, across pages, batches and sorts.
        QList<qint64> expected;
        for (qint64 n = 0; n < outcome.rows.size(); ++n)
            expected << n;
        QList<qint64> got = ranks(outcome);
        EXPECT_EQ(got, expected);
    }
    // The web was reset for each case, so this is the first call of the last case.
    const QUrlQuery first = requests(kApiHost, kRest).value(0).query();
    EXPECT_EQ(first.queryItemValue("api_key"), "site-key");
    EXPECT_EQ(first.queryItemValue("csrf"), "csrf-1");
    // The page's own URLSearchParams write a blank as "+".
    EXPECT_EQ(first.queryItemValue("text", QUrl::FullyDecoded).replace(u'+', u' '), "red cats");
    EXPECT_EQ(first.queryItemValue("per_page"), "500");
    EXPECT_EQ(first.queryItemValue("method"), "flickr.photos.search");
    EXPECT_EQ(first.queryItemValue("extras", QUrl::FullyDecoded),
              "owner_name,path_alias,o_dims,media,url_q,url_n,url_m,url_z,url_c,url_l,url_h,url_k,url_3k,url_4k,url_f,url_5k,url_6k,url_o");
}

TEST_F(Flickr, RowsTakeTheLargestSizeAndSkipVideos)
{
    serveSearchPage(true);
    web.handle(kApiHost, kRest, [](const FixtureWeb::Request &) {
        // The sizes are listed out of order, so the largest cannot be found by position. Photo 2
        // has two sizes of equal area, 2048 x 1536 and 1536 x 2048. Photo 3 is a video, and photo
        // 4 has an address without width and height.
        const QJsonArray photos{
            QJsonObject{{"id", "1"}, {"owner", "12@N0"}, {"pathalias", "maker"}, {"title", "Largest"}, {"ownername", "A Maker"},
                        {"url_m", "https://live.staticflickr.com/1_m.jpg"}, {"width_m", 500}, {"height_m", 375},
                        {"url_k", "https://live.staticflickr.com/1_k.jpg"}, {"width_k", 2048}, {"height_k", 1536},
                        {"url_l", "https://live.staticflickr.com/1_l.jpg"}, {"width_l", 1024}, {"height_l", 768}},
            QJsonObject{{"id", "2"}, {"owner", "34@N0"}, {"title", "Original ties"},
                        {"url_k", "https://live.staticflickr.com/2_k.jpg"}, {"width_k", 2048}, {"height_k", 1536},
                        {"url_o", "https://live.staticflickr.com/2_o.jpg"}, {"width_o", 1536}, {"height_o", 2048},
                        {"url_q", "https://live.staticflickr.com/2_q.jpg"}},
            QJsonObject{{"id", "3"}, {"owner", "56@N0"}, {"media", "video"}, {"url_n", "https://live.staticflickr.com/3_n.jpg"}},
            QJsonObject{{"id", "4"}, {"owner", "78@N0"}, {"title", "No sizes"}, {"url_z", "https://live.staticflickr.com/4_z.jpg"}},
        };
        return api(QJsonObject{{"stat", "ok"}, {"photos", QJsonObject{{"total", 3}, {"photo", photos}}}});
    });

    const Outcome outcome = search(*Engines::flow("flickr", false), "flickr", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // Both pages answer the same photos; the merge folds them, the engine reports both.
    ASSERT_EQ(outcome.rows.size(), 6);
    QStringList lines;
    for (const RawHit &hit : outcome.rows.mid(0, 3))
        lines << picture(hit) + " | " + hit.by;
    // The tie goes to the original, 2_o.jpg. The video takes no rank, so photo 4 follows at 2;
    // without a known size its one address serves as the thumbnail and the full picture stays
    // empty. The page address uses the path alias where there is one and the owner's id otherwise.
    EXPECT_EQ(lines, (QStringList{
        "0 https://live.staticflickr.com/1_k.jpg | https://live.staticflickr.com/1_m.jpg | https://www.flickr.com/photos/maker/1/ | Largest | flickr.com | 2048x1536 | web | A Maker",
        "1 https://live.staticflickr.com/2_o.jpg | https://live.staticflickr.com/2_q.jpg | https://www.flickr.com/photos/34@N0/2/ | Original ties | flickr.com | 1536x2048 | web | ",
        "2  | https://live.staticflickr.com/4_z.jpg | https://www.flickr.com/photos/78@N0/4/ | No sizes | flickr.com | 0x0 | web | ",
    }));
}

TEST_F(Flickr, RepeatsThePagesOwnSearchCallWithItsKey)
{
    // The page has no key in its configuration, so its own call is the one source. It carries
    // another text and sort, to be replaced, a request id, to be dropped, and an extra parameter,
    // to be kept.
    serveSearchPage(false, QStringLiteral("https://api.flickr.com/services/rest?sort=date-posted-desc&method=flickr.photos.search&text=old&api_key=own-key&reqId=77&hermes=1"));
    Search search;
    // Ten photos fit on one page, so the search ends after its first batch of two calls.
    search.total = 10;
    serve(web, search);

    const Outcome outcome = pictures::search(*Engines::flow("flickr", false), "flickr", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // Two photos from each of our two pages; the answer to the page's own call adds no rows.
    EXPECT_EQ(outcome.rows.size(), 4);
    QList<QUrlQuery> ours;
    for (const auto &request : requests(kApiHost, kRest)) {
        // The text tells our calls from the page's own, which asks for "old".
        if (request.query().queryItemValue("text") == "cats")
            ours << request.query();
    }
    ASSERT_EQ(ours.size(), 2);
    // The page's own call once, then our two pages: nothing was asked with a made-up address.
    EXPECT_EQ(requests(kApiHost, kRest).size(), 3);
    EXPECT_EQ(requests(kApiHost, kRest).value(0).query().queryItemValue("text"), "old");
    EXPECT_EQ(ours[0].queryItemValue("api_key"), "own-key");
    EXPECT_EQ(ours[0].queryItemValue("sort"), "relevance");
    EXPECT_EQ(ours[0].queryItemValue("hermes"), "1");
    EXPECT_FALSE(ours[0].hasQueryItem("reqId"));
}

TEST_F(Flickr, FailuresBeforeRowsFallToThePageReaderAndLaterOnesKeepTheRows)
{
    // `apiRows` counts the rows that came from the API. When page 1 is refused, page 2 gives no
    // rows either, and the page reader takes over. When page 3 is refused, the 4 rows of the first
    // batch stay, those of page 4 are not added, and the search ends without an error.
    const struct {
        const char *name;
        bool withKey;
        bool more;
        QList<int> refused;
        const char *logged;
        int apiRows;
        bool pageReader;
    } cases[] = {
        {"no key anywhere", false, false, {}, "Flickr search call: Flickr gave no search key", 0, true},
        {"a refused first page", true, false, {1}, "Flickr search call: Flickr answered 500", 0, true},
        {"a refused second page keeps the first", true, false, {2}, "", 2, false},
        {"a refused later batch keeps the first", true, true, {3}, "", 4, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        serveSearchPage(c.withKey);
        Search search;
        search.refused = c.refused;
        serve(web, search);
        // The log keeps growing over the cases, so its length is noted and only the text added
        // after it is searched.
        const qsizetype logged = test::logText().size();

        const Outcome outcome = pictures::search(*Engines::flow("flickr", false), "flickr", words("cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        const QString log = test::logText().mid(logged);
        // An empty expectation means that no failure of the search call may be logged, although a
        // later page was refused.
        if (*c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        } else {
            EXPECT_FALSE(log.contains("Flickr search call")) << log.toStdString();
        }
        int shown = 0;
        // Counts the rows taken from the shown picture; what remains came from the API.
        for (const RawHit &hit : outcome.rows)
            shown += hit.full == "https://live.staticflickr.com/shown.svg" ? 1 : 0;
        EXPECT_EQ(outcome.rows.size() - shown, c.apiRows);
        EXPECT_EQ(shown > 0, c.pageReader);
        // The page reader opens the search page a second time.
        EXPECT_EQ(requests(kHost, QStringLiteral("/search/")).size(), c.pageReader ? 2 : 1);
    }
}

// The total promises far more, yet two empty pages end the search after one batch. Empty answers
// are no failure, so the page reader does not step in and the search page is opened once.
TEST_F(Flickr, ABatchWithoutRowsEndsTheSearch)
{
    serveSearchPage(true);
    web.handle(kApiHost, kRest, [](const FixtureWeb::Request &) {
        return api(QJsonObject{{"stat", "ok"}, {"photos", QJsonObject{{"total", 100000}, {"photo", QJsonArray{}}}}});
    });

    const Outcome outcome = search(*Engines::flow("flickr", false), "flickr", words("cats", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(outcome.rows.isEmpty());
    EXPECT_EQ(requests(kApiHost, kRest).size(), 2);
    EXPECT_EQ(requests(kHost, QStringLiteral("/search/")).size(), 1);
}
