/*
 * Runs the Yahoo picture and video searches against a shared fixture web and checks both the
 * requests they send and the rows they report. Each test first sets the answers, through
 * serveYahoo or a handler of its own, then runs the search and compares the request log and the
 * outcome with what it expects. Rows of the page shown rank from 0, those of further pages from
 * 1000. An empty endOf means the search ended without an error, even where paging broke off early.
 */
#include "engines/BingYahooTesting.h"

#include <gtest/gtest.h>

using namespace bingyahoo;

namespace {
Query redCar(bool more)
{
    Query query = test::wordsQuery(QStringLiteral("red car"));
    query.more = more;
    return query;
}

// Yahoo pages further results under the search's own address with another `b`: the page
// shown comes from the fixtures, further pages are made to order, `odd` may replace some.
void serveYahoo(const QString &host, const QString &path, QByteArray (*page)(const QStringList &),
                std::function<std::optional<FixtureWeb::Answer>(int)> odd = {}, Arrivals *arrivals = nullptr)
{
    // The fixture is read once and copied into the handler. Its file name is the host and path
    // joined, so a new host or path needs a matching file under web/.
    const QByteArray shown = fixture(QStringLiteral("web/") + host + path);
    FixtureWeb::shared().handle(host, path, [shown, page, odd, arrivals](const FixtureWeb::Request &request) {
        const QString b = request.query().queryItemValue("b");
        // No `b` means the first load. It returns before an arrival is noted, so the gaps measured
        // lie between further pages only.
        if (b.isEmpty())
            return html(shown);
        // The handler keeps a bare pointer, so the Arrivals object has to outlive every
        // further-page request of the search.
        if (arrivals)
            arrivals->note();
        // An empty optional from `odd` falls through to the made page, so a case names only the
        // pages it wants to differ.
        if (odd) {
            if (std::optional<FixtureWeb::Answer> answer = odd(b.toInt()))
                return *answer;
        }
        return html(page(pageIds(b)));
    });
}

// Lists the `b` of each further request in log order. The first load has no `b` and is skipped, so
// 61, 121 means two further pages.
QList<int> bsAsked(const QString &host)
{
    QList<int> bs;
    for (const auto &request : FixtureWeb::shared().requests()) {
        if (request.host == host && request.query().hasQueryItem("b"))
            bs << request.query().queryItemValue("b").toInt();
    }
    return bs;
}
} // namespace

class YahooWords : public ::testing::Test
{
protected:
    void SetUp() override { test::useEngineHost(); }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(YahooWords, ReadsThePageShownThenOneFurtherPage)
{
    serveYahoo(kYahooImagesHost, "/search/images", yahooImagesPage);
    const Outcome outcome = search(&Engines::yahooWords, "yahoo", redCar(false));

    EXPECT_EQ(endOf(outcome), "");
    // The further page is the loaded address with `b` set (the page re-writes its query).
    EXPECT_EQ(asked(kYahooImagesHost), (QStringList{"/search/images?p=red%20car&vm=r", "/search/images?p=red+car&vm=r&b=61"}));
    EXPECT_EQ(lines(outcome.rows, picture),
              (QStringList{
                  "0 https://cars.example/red-1.jpg | https://tse1.mm.bing.net/th?id=OIP.y1 | https://www.cars.example/red/1 | "
                  "Red car at dusk | cars.example | 1920x1080 | similar",
                  "1 https://autos.example/blue.png | https://tse2.mm.bing.net/th?id=OIP.y2 | https://m.autos.example/blue | "
                  "Blue car | m.autos.example | 800x600 | similar",
                  "2 http://trucks.example/green.webp | https://tse3.mm.bing.net/th?id=OIP.y3 | http://trucks.example/green | "
                  "Green truck | trucks.example | 640x480 | similar",
                  "1000 https://more.example/p61-a.jpg | https://tse1.mm.bing.net/th?id=p61-a | https://more.example/p61-a | "
                  "More p61-a | more.example | 0x0 | similar",
                  "1001 https://more.example/p61-b.jpg | https://tse1.mm.bing.net/th?id=p61-b | https://more.example/p61-b | "
                  "More p61-b | more.example | 0x0 | similar",
              }));
}

TEST_F(YahooWords, MoreAsksFiveFurtherPagesSevenHundredMillisecondsApart)
{
    Arrivals arrivals;
    serveYahoo(kYahooImagesHost, "/search/images", yahooImagesPage, {}, &arrivals);
    const Outcome outcome = search(&Engines::yahooWords, "yahoo", redCar(true));

    EXPECT_EQ(endOf(outcome), "");
    // `b` starts at 61 and grows by 60 a page, whatever number of rows the pages hold.
    EXPECT_EQ(bsAsked(kYahooImagesHost), (QList<int>{61, 121, 181, 241, 301}));
    // 680 leaves 20 ms of timing slack below the 700 of the test's name.
    for (const qint64 gap : arrivals.gaps())
        EXPECT_GE(gap, 680);
    // Three rows shown plus five pages of two. The ASSERT also guards last(), which must not be
    // called on an empty list. Ranks run on across further pages, so the tenth row has 1000 + 9 =
    // 1009.
    ASSERT_EQ(outcome.rows.size(), 3 + 10);
    EXPECT_EQ(outcome.rows.last().rank, 1009);
}

TEST_F(YahooWords, PagingStopsAtAnErrorOrAPageOfResultsAnsweredBefore)
{
    // Both cases spoil only the page at b=121. The search must ask for it to notice, so 121 is in
    // the log but 181 isn't.
    const struct {
        const char *name;
        std::function<std::optional<FixtureWeb::Answer>(int)> odd;
        QList<int> bs;
    } cases[] = {
        {"an error status", [](int b) { return b == 121 ? std::optional(html("busy", 503)) : std::nullopt; }, {61, 121}},
        {"results answered before",
         [](int b) { return b == 121 ? std::optional(html(yahooImagesPage(pageIds("61")))) : std::nullopt; }, {61, 121}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // bsAsked reads the shared log, so without the reset the second case would also count the
        // first one's requests.
        web.reset();
        serveYahoo(kYahooImagesHost, "/search/images", yahooImagesPage, c.odd);
        const Outcome outcome = search(&Engines::yahooWords, "yahoo", redCar(true));
        EXPECT_EQ(endOf(outcome), "");
        EXPECT_EQ(bsAsked(kYahooImagesHost), c.bs);
        // The page at b=121 adds nothing in either case; the two rows of b=61 stay.
        EXPECT_EQ(outcome.rows.size(), 3 + 2);
    }
}

TEST_F(YahooWords, AFurtherReadThatFailsKeepsTheRowsOfThePageShown)
{
    // One page answers every request here, with or without `b`, which serveYahoo can't do.
    web.handle(kYahooImagesHost, "/search/images",
               [page = fixture("pages/no-parser.html")](const FixtureWeb::Request &) { return html(page); });
    const Outcome outcome = search(&Engines::yahooWords, "yahoo", redCar(false));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(lines(outcome.rows, picture),
              (QStringList{"0 https://cars.example/red-1.jpg | https://tse1.mm.bing.net/th?id=OIP.y1 | https://cars.example/red/1 | "
                           "Red car | cars.example | 0x0 | similar"}));
}

// Adds no members: deriving gives the video tests the same setup under a suite name of their own.
class YahooVideos : public YahooWords
{
};

TEST_F(YahooVideos, ReadsThePageShownThenOneFurtherPage)
{
    serveYahoo(kYahooVideosHost, "/search/video", yahooVideosPage);
    const Outcome outcome = search(&Engines::yahooVideos, "yahoo", redCar(false));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(asked(kYahooVideosHost), (QStringList{"/search/video?p=red%20car&vm=r", "/search/video?p=red+car&vm=r&b=61"}));
    // The site loses its mobile prefix here: m.dailymotion.com is reported as dailymotion.com,
    // while the picture rows keep m.autos.example.
    EXPECT_EQ(lines(outcome.rows, video),
              (QStringList{
                  "0 https://www.youtube.com/watch?v=y1 | https://tse1.mm.bing.net/th?id=OVP.y1 | Red car & friends | "
                  "youtube.com |  | 245s | 0 views | video",
                  "1 https://m.dailymotion.com/video/x2 | https://tse2.mm.bing.net/th?id=OVP.y2 | Blue car | dailymotion.com |  | "
                  "0s | 0 views | video",
                  "1000 https://videos.example/p61-a | https://tse1.mm.bing.net/th?id=p61-a | More p61-a | videos.example |  | "
                  "0s | 0 views | video",
                  "1001 https://videos.example/p61-b | https://tse1.mm.bing.net/th?id=p61-b | More p61-b | videos.example |  | "
                  "0s | 0 views | video",
              }));
}

TEST_F(YahooVideos, MoreAsksFiveFurtherPages)
{
    serveYahoo(kYahooVideosHost, "/search/video", yahooVideosPage);
    const Outcome outcome = search(&Engines::yahooVideos, "yahoo", redCar(true));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(bsAsked(kYahooVideosHost), (QList<int>{61, 121, 181, 241, 301}));
    EXPECT_EQ(outcome.rows.size(), 2 + 10);
}
