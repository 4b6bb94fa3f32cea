/*
 * Runs Bing's picture and video searches against the shared fixture web and checks three things:
 * which addresses were asked, which rows were read and how the search ended. A test first
 * registers handlers for the paging endpoints, then lets search() drive the engine, and last
 * compares the outcome's rows and the recorded requests with expected text. Handlers and requests
 * live in the one shared FixtureWeb, so handlers must be in place before a search, and a test with
 * several cases resets it between them. The last tests run the page readers directly on a page
 * they load themselves.
 */
#include "engines/BingYahooTesting.h"

#include <gtest/gtest.h>

using namespace bingyahoo;

namespace {
const QString kShown = QStringLiteral("/images/search?q=red%20car&setlang=en&adlt=strict");

// Page starts step by 35 from 36, so the first further pages are 36, 71 and 106. To arg() the
// "%20" is a place marker too, but one call fills only the lowest number, %1. A second arg() would
// overwrite the blank, which is why the filter is joined on instead. It must come percent-encoded,
// as it is compared with the address as asked.
QString imagesAsync(int first, const QString &qft = {})
{
    return QStringLiteral("/images/async?q=red%20car&first=%1&count=35&relp=35&mmasync=1&setlang=en").arg(first)
        + (qft.isEmpty() ? QString() : QStringLiteral("&qft=") + qft);
}

// Takes no filter; a test that expects one appends it to the result.
QString videosAsync(int first)
{
    return QStringLiteral("/videos/asyncv2?q=red%20car&async=content&first=%1&count=35&setlang=en").arg(first);
}

// In the tests below, a search without `more` reads two further pages and one with it reads eight.
Query redCar(bool more)
{
    Query query = test::wordsQuery(QStringLiteral("red car"));
    query.more = more;
    return query;
}

// The rows of the Bing picture page in the fixtures, as read from the page shown.
const QStringList kShownPictures{
    "0 https://cars.example/red-1.jpg | https://tse1.mm.bing.net/th?id=OIP.r1 | https://www.cars.example/red/1 | "
    "A red car at dusk | cars.example | 1920x1080 | similar",
    "1 https://autos.example/blue.png | https://tse2.mm.bing.net/th?id=OIP.b2 | https://autos.example/blue | "
    "Blue car in the rain | autos.example | 800x600 | similar",
    "2 https://cars.example/no-page.jpg |  | not an address | No size, no page |  | 0x0 | similar",
    "3 https://trucks.example/green.webp | https://tse3.mm.bing.net/th?id=OIP.g3 | http://trucks.example/green | "
    "Green truck | trucks.example | 640x480 | similar",
};

// The single id fills the picture, thumbnail and page addresses and the title, so a row mixed up
// with another page's shows at once. Ranks of further pages start at 1000 and run on across pages:
// page 36 gives 1000 and 1001, page 71 gives 1002 and 1003.
QString furtherPicture(qint64 rank, const QString &id)
{
    return QStringLiteral("%1 https://more.example/%2.jpg | https://tse1.mm.bing.net/th?id=%2 | https://more.example/%2 | "
                          "More %2 | more.example | 1024x768 | similar")
        .arg(rank)
        .arg(id);
}

// Answers Bing's picture paging endpoint with two new pictures per page.
void serveImagePages(Arrivals *arrivals = nullptr)
{
    // The handler keeps the bare pointer, so the Arrivals object must live as long as requests can
    // still come in. The ids are made from the page's start ("p36-a", "p36-b"), so no page repeats
    // another's pictures.
    FixtureWeb::shared().handle(kBingHost, "/images/async", [arrivals](const FixtureWeb::Request &request) {
        if (arrivals)
            arrivals->note();
        return html(bingImagesPage(pageIds(request.query().queryItemValue("first"))));
    });
}

// The starts come in the order of the requests. A request whose "first" is missing or no number
// shows up as 0 instead of being left out, so the comparison fails on it.
QList<int> firstsAsked(const QString &path)
{
    QList<int> firsts;
    for (const auto &request : FixtureWeb::shared().requests()) {
        if (request.host == kBingHost && request.path == path)
            firsts << request.query().queryItemValue("first").toInt();
    }
    return firsts;
}
} // namespace

// The member refers to the same shared web that serveImagePages uses, so handlers set either way
// work together in one test.
class BingWords : public ::testing::Test
{
protected:
    void SetUp() override { test::useEngineHost(); }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(BingWords, ReadsThePageShownThenTwoFurtherPages)
{
    serveImagePages();
    const Outcome outcome = search(&Engines::bingWords, "bing", redCar(false));

    // An empty end means that the search finished without a failure.
    EXPECT_EQ(endOf(outcome), "");
    // No size filter without big pictures; the further pages ask for the same words.
    EXPECT_EQ(asked(kBingHost), (QStringList{kShown, imagesAsync(36), imagesAsync(71)}));
    QStringList expected = kShownPictures;
    expected << furtherPicture(1000, "p36-a") << furtherPicture(1001, "p36-b") << furtherPicture(1002, "p71-a")
             << furtherPicture(1003, "p71-b");
    EXPECT_EQ(lines(outcome.rows, picture), expected);
}

TEST_F(BingWords, MoreAsksEightFurtherPagesSixHundredMillisecondsApart)
{
    Arrivals arrivals;
    serveImagePages(&arrivals);
    const Outcome outcome = search(&Engines::bingWords, "bing", redCar(true));

    EXPECT_EQ(endOf(outcome), "");
    // Eight pages: the last start is 36 + 7 × 35 = 281.
    EXPECT_EQ(firstsAsked("/images/async"), (QList<int>{36, 71, 106, 141, 176, 211, 246, 281}));
    // The bound is 20 ms under the 600 ms pause, which leaves room for timer and clock inaccuracy.
    // Longer gaps are fine, so a slow machine doesn't fail the test.
    for (const qint64 gap : arrivals.gaps())
        EXPECT_GE(gap, 580);
    // Four rows of the page shown and two from each of the eight further pages; the sixteenth
    // further row has rank 1000 + 15.
    ASSERT_EQ(outcome.rows.size(), 4 + 16);
    EXPECT_EQ(outcome.rows.last().rank, 1015);
    EXPECT_EQ(outcome.rows.last().full, "https://more.example/p281-b.jpg");
}

// The page that misbehaves is still asked, but none after it, although `more` would allow eight.
// With the error at 106, pages 36 and 71 were read before it and give the 4 further rows.
TEST_F(BingWords, PagingStopsQuietlyAndKeepsWhatItRead)
{
    const struct Case {
        const char *name;
        int first; // the page that misbehaves
        enum { status, redirect, repeat, nothing } how;
        QList<int> firsts;
        int further; // rows read from further pages
    } cases[] = {
        {"an error status", 106, Case::status, {36, 71, 106}, 4},
        {"a fetch that fails", 71, Case::redirect, {36, 71}, 2},
        {"a page of results answered before", 71, Case::repeat, {36, 71}, 2},
        {"a page with nothing usable", 36, Case::nothing, {36}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // firstsAsked goes through every recorded request, so without the reset it would also
        // return the pages of earlier cases.
        web.reset();
        const int broken = c.first;
        const auto how = c.how;
        web.handle(kBingHost, "/images/async", [broken, how](const FixtureWeb::Request &request) {
            const int first = request.query().queryItemValue("first").toInt();
            if (first != broken)
                return html(bingImagesPage(pageIds(QString::number(first))));
            switch (how) {
            case Case::status:
                return html("busy", 503);
            case Case::redirect:
                // Off to another site that allows no reading: the fetch itself fails.
                return FixtureWeb::Answer{302, {}, "text/html", {{"Location", "https://elsewhere.example/gone"}}};
            case Case::repeat:
                // For page 71 this sends the ids of page 36 again, which were read already, so the
                // page brings nothing new.
                return html(bingImagesPage(pageIds(QString::number(first - 35))));
            case Case::nothing:
                break;
            }
            return html(bingImagesPage({}));
        });
        // The redirect's target does answer, so the failure comes from reading across sites and
        // not from a missing page.
        web.handle("elsewhere.example", "/gone", [](const FixtureWeb::Request &) { return html("gone"); });

        const Outcome outcome = search(&Engines::bingWords, "bing", redCar(true));
        // Trouble on a further page is no failure of the engine: the search ends normally with the
        // rows it has.
        EXPECT_EQ(endOf(outcome), "");
        EXPECT_EQ(firstsAsked("/images/async"), c.firsts);
        EXPECT_EQ(outcome.rows.size(), kShownPictures.size() + c.further);
    }
}

TEST_F(BingWords, BigPicturesSearchWallpapersThenLargeKeepingTheFilterOnEveryPage)
{
    serveImagePages();
    Query query = redCar(false);
    query.big = true;
    const Outcome outcome = search(&Engines::bingWords, "bing", query);

    EXPECT_EQ(endOf(outcome), "");
    // The filters are "+filterui:imagesize-…" percent-encoded; a bare plus in a query could be
    // read as a blank.
    const QString wallpaper = QStringLiteral("%2Bfilterui%3Aimagesize-wallpaper");
    const QString large = QStringLiteral("%2Bfilterui%3Aimagesize-large");
    EXPECT_EQ(asked(kBingHost), (QStringList{kShown + "&qft=" + wallpaper, imagesAsync(36, wallpaper), imagesAsync(71, wallpaper),
                                             kShown + "&qft=" + large, imagesAsync(36, large), imagesAsync(71, large)}));
    // Each pass ranks the page shown from 0 and its further pages from 1000.
    QList<qint64> ranks;
    for (const RawHit &row : outcome.rows)
        ranks << row.rank;
    const QList<qint64> pass{0, 1, 2, 3, 1000, 1001, 1002, 1003};
    // Both passes get the same fixture pages, so the same pictures come twice with the same ranks.
    // The rows of the second pass are added after the first's, not merged with them.
    EXPECT_EQ(ranks, pass + pass);
}

TEST_F(BingWords, AFailedSizePassLeavesTheOtherToSearchAndTwoFailuresEndTheEngine)
{
    const struct {
        const char *page;
        const char *end; // how a search with a single pass ends on that page
    } cases[] = {
        {"pages/just-a-moment.html", "robot: robot check"},
        {"pages/moved-results.html", "script: the results moved"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.page);
        const QByteArray odd = fixture(QString::fromUtf8(c.page));
        const QByteArray good = fixture("web/www.bing.com/images/search");
        // Sets the web up anew for each search. The wallpaper pass always gets the odd page;
        // `largeToo` decides whether every other search gets it as well, including one without a
        // size filter.
        const auto serveSearch = [&](bool largeToo) {
            web.reset();
            serveImagePages();
            web.handle(kBingHost, "/images/search", [odd, good, largeToo](const FixtureWeb::Request &request) {
                const bool wallpaper = request.query().queryItemValue("qft").contains("wallpaper");
                return html(wallpaper || largeToo ? odd : good);
            });
        };
        Query big = redCar(false);
        big.big = true;

        serveSearch(false);
        const Outcome secondOnly = search(&Engines::bingWords, "bing", big);
        EXPECT_EQ(endOf(secondOnly), "");
        // Only the large pass counts here: its four rows of the page shown and two from each of
        // two further pages.
        EXPECT_EQ(secondOnly.rows.size(), kShownPictures.size() + 4);
        EXPECT_TRUE(asked(kBingHost).contains(kShown + "&qft=%2Bfilterui%3Aimagesize-large"));

        // Both passes failing is a failure, not an empty search: the first pass's reason ends it.
        serveSearch(true);
        const Outcome neither = search(&Engines::bingWords, "bing", big);
        EXPECT_EQ(endOf(neither), c.end);
        EXPECT_TRUE(neither.rows.isEmpty());

        // This query has no size filter, but the handler still answers with the odd page because
        // `largeToo` is set. It shows that two failed passes end with the same reason as a single
        // one.
        const Outcome single = search(&Engines::bingWords, "bing", redCar(false));
        EXPECT_EQ(endOf(single), c.end);
    }
}

TEST_F(BingWords, CancellingStopsBothSizePasses)
{
    web.handle(kBingHost, "/images/search",
               [page = fixture("pages/just-a-moment.html")](const FixtureWeb::Request &) { return html(page); });
    Query query = redCar(false);
    query.big = true;
    // The search is cancelled while the wallpaper pass waits at a robot check.
    const Outcome outcome = search(&Engines::bingWords, "bing", query, [](EngineDriver &driver, bool waiting) {
        if (waiting)
            driver.token.cancel();
    });

    EXPECT_EQ(endOf(outcome), "cancelled");
    // Only the wallpaper address was asked. A robot check alone would have let the large pass go
    // on, as the test above shows; a cancel must not.
    EXPECT_EQ(asked(kBingHost), (QStringList{kShown + "&qft=%2Bfilterui%3Aimagesize-wallpaper"}));
}

// Takes over the set-up unchanged; the name of its own only groups the video tests.
class BingVideos : public BingWords
{
};

TEST_F(BingVideos, ReadsThePageShownThenTwoFurtherPages)
{
    web.handle(kBingHost, "/videos/asyncv2", [](const FixtureWeb::Request &request) {
        return html(bingVideosPage(pageIds(request.query().queryItemValue("first"))));
    });
    const Outcome outcome = search(&Engines::bingVideos, "bing", redCar(false));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(asked(kBingHost), (QStringList{"/videos/search?q=red%20car&setlang=en&adlt=strict", videosAsync(36),
                                             videosAsync(71)}));
    // The second video has no title, site, channel, length or views. It is kept with blanks and
    // zeros, not dropped.
    QStringList expected{
        "0 https://www.youtube.com/watch?v=red1 | https://tse1.mm.bing.net/th?id=OVP.red1&w=480&h=270&c=7 | "
        "Red car review | YouTube | Car Channel | 245s | 1200000 views | video",
        "1 https://videos.example/watch/2 | https://tse2.mm.bing.net/th?id=OVP.v2 |  |  |  | 0s | 0 views | video",
    };
    const QStringList further{"p36-a", "p36-b", "p71-a", "p71-b"};
    for (qsizetype i = 0; i < further.size(); ++i) {
        expected << QStringLiteral("%1 https://videos.example/%2 | https://tse1.mm.bing.net/th?id=%2&w=480&h=270 | More %2 "
                                   "|  |  | 0s | 0 views | video")
                        .arg(1000 + i)
                        .arg(further[i]);
    }
    EXPECT_EQ(lines(outcome.rows, video), expected);
}

TEST_F(BingVideos, MoreAsksEightFurtherPages)
{
    web.handle(kBingHost, "/videos/asyncv2", [](const FixtureWeb::Request &request) {
        return html(bingVideosPage(pageIds(request.query().queryItemValue("first"))));
    });
    const Outcome outcome = search(&Engines::bingVideos, "bing", redCar(true));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(firstsAsked("/videos/asyncv2"), (QList<int>{36, 71, 106, 141, 176, 211, 246, 281}));
    EXPECT_EQ(outcome.rows.size(), 2 + 16);
}

// The readers as other searches use them: on a Bing page they loaded themselves.
class BingReaders : public BingWords
{
protected:
    // Loads the page before running the reader, which works on what the driver has loaded. `from`
    // 0 includes the page shown and 1 skips it; `pages` is the number of further pages. Each call
    // has a driver of its own, so nothing carries over from one run to the next, and the reader's
    // answer comes back as text for RawHit::list.
    QString runReader(bool videos, const QString &address, int from, int pages)
    {
        EngineDriver driver(*Engines::byKey("bing"));
        test::await(driver.load(address, 20));
        return test::await(driver.run(Engines::bingReader(videos, from, pages), redCar(false), 60));
    }
};

TEST_F(BingReaders, ForwardTheLoadedPagesFilterToFurtherPages)
{
    web.handle(kBingHost, "/images/async", [](const FixtureWeb::Request &) { return html(bingImagesPage({"x"})); });
    web.handle(kBingHost, "/videos/asyncv2", [](const FixtureWeb::Request &) { return html(bingVideosPage({"x"})); });
    const QString qft = QStringLiteral("%2Bfilterui%3Aphoto-clipart");
    runReader(false, "https://www.bing.com/images/search?q=red%20car&qft=" + qft, 1, 1);
    runReader(true, "https://www.bing.com/videos/search?q=red%20car&qft=" + qft, 1, 1);

    // The pages loaded at the start are recorded as well, so the tests look for the further-page
    // addresses among all requests instead of comparing the whole list.
    const QStringList targets = asked(kBingHost);
    EXPECT_TRUE(targets.contains(imagesAsync(36, qft))) << targets.join(", ").toStdString();
    EXPECT_TRUE(targets.contains(videosAsync(36) + "&qft=" + qft)) << targets.join(", ").toStdString();
}

TEST_F(BingReaders, OneRunReadsThePageShownAndFurtherPagesInOneAnswer)
{
    serveImagePages();
    const QString answer = runReader(false, "https://www.bing.com/images/search?q=red%20car&setlang=en&adlt=strict", 0, 1);
    const QList<RawHit> rows = RawHit::list(answer);
    // The four rows of the page shown and the two of page 36 arrive in the same answer, in that
    // order.
    ASSERT_EQ(rows.size(), kShownPictures.size() + 2);
    EXPECT_EQ(rows.first().full, "https://cars.example/red-1.jpg");
    EXPECT_EQ(rows.last().full, "https://more.example/p36-b.jpg");
    // The further-page run skips the page shown; its seen set is its own.
    const QList<RawHit> further = RawHit::list(runReader(false, "https://www.bing.com/images/search?q=red%20car", 1, 0));
    EXPECT_TRUE(further.isEmpty());
}
