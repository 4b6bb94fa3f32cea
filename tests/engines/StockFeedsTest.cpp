/*
 * Runs the engines of four picture sites that answer with JSON feeds or plain lists of posts, and
 * checks what they ask and which rows they make. A test registers answers by host and path on the
 * shared web, search() runs the flow named by its key, and the result is read from three sides:
 * the request log, the rows, and the end, which is empty when no failure is reported. Tables of
 * cases cover paging: what makes an engine go on, where its limit lies with and without more, and
 * whether a failing page keeps or drops the rows already read.
 */
#include "engines/PictureEnginesTesting.h"

#include "runtime/Net.h"

#include <gtest/gtest.h>

using namespace pictures;

namespace {
// The engine called magnific asks this host for both its search page and its feed.
const QString kFreepik = QStringLiteral("www.freepik.com");
const QString kMagnificFeed = QStringLiteral("/api/regular/search");
const QString kImgur = QStringLiteral("imgur.com");
const QString kWallhaven = QStringLiteral("wallhaven.cc");
const QString kStockSnap = QStringLiteral("stocksnap.io");

// The author has just a slug, which becomes the row's maker unless a name is set. The preview's
// query is not kept: the rows carry w=2000 or w=740 in its place.
QJsonObject magnificItem(const QString &id, int width, int height)
{
    return {{"id", id}, {"url", "https://www.freepik.com/free-photo/" + id + ".htm"}, {"name", "Photo " + id},
            {"author", QJsonObject{{"slug", "maker"}}},
            {"preview", QJsonObject{{"url", "https://img.freepik.com/free-photo/" + id + ".jpg?t=st&w=740"}, {"width", width}, {"height", height}}}};
}

// Magnific's search page and its results feed: `pages` of answers, the last page named, and
// a refusal from page `refusedFrom` on.
void serveMagnific(FixtureWeb &web, int lastPage, int refusedFrom = 0)
{
    web.handle(kFreepik, QStringLiteral("/search"), [](const FixtureWeb::Request &) { return page(QStringLiteral("search")); });
    web.handle(kFreepik, kMagnificFeed, [=](const FixtureWeb::Request &request) {
        // The engine asks for its first page without a page parameter, so its absence counts as
        // page 1.
        const int n = request.query().hasQueryItem("page") ? request.query().queryItemValue("page").toInt() : 1;
        // A refusedFrom of 0 refuses nothing; otherwise that page and each later one answer 403.
        if (refusedFrom > 0 && n >= refusedFrom)
            return json({}, 403);
        QJsonArray items{magnificItem(QStringLiteral("p%1").arg(n), 740, 493)};
        // Two extras on the first page: a premium entry whose preview has no width, and one whose
        // preview is empty and gives no row.
        if (n == 1) {
            QJsonObject premium = magnificItem("gold", 0, 300);
            premium.insert("premium", true);
            premium.insert("author", QJsonObject{{"name", "Goldie"}, {"slug", "gold"}});
            items << premium << QJsonObject{{"id", "nopreview"}, {"preview", QJsonObject{}}};
        }
        // p1 comes again on each page, so page 1 yields two rows (p1 and gold) and a later page
        // one. The row counts thereby also show that repeats are dropped, within a page and across
        // pages.
        items << magnificItem("p1", 740, 493);
        QJsonObject answer{{"items", items}};
        // With lastPage 0 the answer has no pagination, and the engine stops after one page.
        if (lastPage > 0)
            answer.insert("pagination", QJsonObject{{"lastPage", lastPage}});
        return json(answer);
    });
}

// Pages in the order they were asked for, the one without a parameter written as "1".
QStringList magnificPages()
{
    QStringList pages;
    for (const auto &request : requests(kFreepik, kMagnificFeed))
        pages << (request.query().hasQueryItem("page") ? request.query().queryItemValue("page") : QStringLiteral("1"));
    return pages;
}
} // namespace

class StockFeeds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(StockFeeds, MagnificAsksItsFeedWithTheLogoWordAndScalesPreviewsTo2000)
{
    serveMagnific(web, 1);

    // The third argument of words() adds the word logo to what is searched for.
    const Outcome outcome = search(*Engines::flow("magnific", false), "magnific", words("Acme", false, true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kFreepik, "/search"), QStringList{"/search?format=search&query=Acme%20logo&type=photo"});
    const FixtureWeb::Request feed = requests(kFreepik, kMagnificFeed).value(0);
    // Decoded, the %20 between the words compares as a space.
    EXPECT_EQ(feed.query().queryItemValue("term", QUrl::FullyDecoded), "Acme logo");
    EXPECT_EQ(feed.headers.value("accept"), "application/json");
    // The preview of 740x493 is scaled to a width of 2000: 493 * 2000 / 740 is 1332.4, so 1332.
    // Gold has a height of 300 but a width of 0, and one unknown side makes the whole size 0x0.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://img.freepik.com/free-photo/p1.jpg?w=2000 | https://img.freepik.com/free-photo/p1.jpg?w=740 | "
                  "https://www.freepik.com/free-photo/p1.htm | Photo p1 | freepik.com | 2000x1332 | web |  | 0",
                  "1 https://img.freepik.com/free-photo/gold.jpg?w=2000 | https://img.freepik.com/free-photo/gold.jpg?w=740 | "
                  "https://www.freepik.com/free-photo/gold.htm | Photo gold (Premium) | freepik.com | 0x0 | web |  | 0",
              }));
    // The indexing below needs both rows, so the test stops here if one is missing.
    ASSERT_EQ(outcome.rows.size(), 2);
    EXPECT_EQ(outcome.rows[0].by, "maker");
    // Gold has a name and a slug, and the name goes first.
    EXPECT_EQ(outcome.rows[1].by, "Goldie");
}

TEST_F(StockFeeds, MagnificPagesUpToItsLimitAndKeepsWhatItReadBeforeALaterRefusal)
{
    // Page 1 gives two rows and each later page one, so three pages make 2 + 1 + 1 = 4. Without
    // more the engine stops at three pages though nine are named. A refused first page is reported
    // as an error; on the second a refusal just ends the paging, and the two rows stay.
    const struct {
        const char *name;
        bool more;
        int lastPage;
        int refusedFrom;
        QStringList pages;
        int rows;
        const char *end;
    } cases[] = {
        {"no pagination reads one page", false, 0, 0, {"1"}, 2, ""},
        {"three pages without more", false, 9, 0, {"1", "2", "3"}, 4, ""},
        {"up to the last page with more", true, 4, 0, {"1", "2", "3", "4"}, 5, ""},
        {"a refused first page", false, 9, 1, {"1"}, 0, "script: Magnific answered 403"},
        {"a refused second page", false, 9, 2, {"1", "2"}, 2, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        serveMagnific(web, c.lastPage, c.refusedFrom);

        const Outcome outcome = search(*Engines::flow("magnific", false), "magnific", words("cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), c.end);
        EXPECT_EQ(magnificPages(), c.pages);
        EXPECT_EQ(outcome.rows.size(), c.rows);
    }
}

// A later page that the reader can't read, or that never reaches it, ends the engine with
// the reader's failure, and nothing of the pages read before is reported.
TEST_F(StockFeeds, MagnificReportsNothingWhenALaterPageIsUnreadableOrLost)
{
    const struct {
        const char *name;
        FixtureWeb::Answer later;
        const char *end;
    } cases[] = {
        {"an answer that isn't JSON", {200, "<html>busy", "text/html", {}}, "script: "},
        {"a request that fails", lost(), "script: Magnific couldn't be reached"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        serveMagnific(web, 9);
        // The handler stays with the shared web, so it holds its own copy rather than a reference
        // into the table.
        const FixtureWeb::Answer later = c.later;
        // Takes the place of the feed that serveMagnific() registered, while the search page stays
        // as it was. The order matters, since the later registration has to be the one that
        // answers.
        web.handle(kFreepik, kMagnificFeed, [later](const FixtureWeb::Request &request) {
            // The first page succeeds and names nine pages, which sends the engine on to page 2,
            // where the trouble is.
            if (request.query().hasQueryItem("page"))
                return later;
            return json(QJsonObject{{"items", QJsonArray{magnificItem("p1", 740, 493)}}, {"pagination", QJsonObject{{"lastPage", 9}}}});
        });

        const Outcome outcome = search(*Engines::flow("magnific", false), "magnific", words("cats"));

        EXPECT_TRUE(endsAs(outcome, c.end)) << bingyahoo::endOf(outcome).toStdString();
        EXPECT_EQ(magnificPages(), (QStringList{"1", "2"}));
        // p1 was read from page 1 and is still not reported, unlike after a 403 on page 2.
        EXPECT_TRUE(outcome.rows.isEmpty());
    }
}

namespace {
// Puts the four values in with one arg() call, so a percent sign inside a value is not taken for a
// place marker. Without a caption the hover block is left out, and the title has to come from alt.
// The spaces round the caption must not reach the title.
QString imgurPost(const QString &href, const QString &src, const QString &caption = {}, const QString &alt = {})
{
    return QStringLiteral("<div class=\"post\"><a class=\"image-list-link\" href=\"%1\"><img src=\"%2\" alt=\"%4\"></a>%3</div>")
        .arg(href, src, caption.isEmpty() ? QString() : QStringLiteral("<div class=\"hover\"><p> %1 </p></div>").arg(caption), alt);
}
} // namespace

TEST_F(StockFeeds, ImgurReadsItsSmallSquareCopiesIntoFullAndMediumPictures)
{
    web.handle(kImgur, QStringLiteral("/search"), [](const FixtureWeb::Request &) { return page(QStringLiteral("search")); });
    web.handle(kImgur, QStringLiteral("/search/score/all/page/0"), [](const FixtureWeb::Request &) {
        // The b before the extension marks the small square copy: aB3dEfgb.jpg leads to
        // aB3dEfg.jpg as the full picture and aB3dEfgm.jpg as the medium one. Three posts give no
        // row: big, whose picture has no b; again, which repeats the first picture; and the one
        // without a link.
        return page(imgurPost("/gallery/aB3dE", "//i.imgur.com/aB3dEfgb.jpg", "Cats everywhere")
                    + imgurPost("/gallery/two", "https://i.imgur.com/Xy_12b.png", {}, "Second")
                    + imgurPost("/gallery/big", "//i.imgur.com/aB3dEfg.jpg", "no small copy")
                    + imgurPost("/gallery/again", "//i.imgur.com/aB3dEfgb.jpg", "again")
                    + QStringLiteral("<div class=\"post\"><img src=\"//i.imgur.com/nolinkb.jpg\"></div>"));
    });
    web.handle(kImgur, QStringLiteral("/search/score/all/page/1"), [](const FixtureWeb::Request &) {
        return page(imgurPost("/gallery/three", "//i.imgur.com/three3b.gif", "Third"));
    });
    web.handle(kImgur, QStringLiteral("/search/score/all/page/2"), [](const FixtureWeb::Request &) {
        // No posts means no rows, which ends the paging: page 3 is not asked for, even with more.
        return page(QStringLiteral("<p>no posts</p>"));
    });

    const Outcome outcome = search(*Engines::flow("imgur", false), "imgur", words("cats & dogs", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The ampersand has to travel as %26, or it would start a new query item after cats.
    EXPECT_EQ(targets(kImgur, "/search"), QStringList{"/search?q=cats%20%26%20dogs"});
    const FixtureWeb::Request first = requests(kImgur, "/search/score/all/page/0").value(0);
    EXPECT_EQ(first.target(), "/search/score/all/page/0?scrolled&q=cats%20%26%20dogs&q_size_is_mpx=off");
    EXPECT_EQ(requests(kImgur, "/search/score/all/page/3").size(), 0);
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://i.imgur.com/aB3dEfg.jpg | https://i.imgur.com/aB3dEfgm.jpg | https://imgur.com/gallery/aB3dE | "
                  "Cats everywhere | imgur.com | 0x0 | web |  | 0",
                  "1 https://i.imgur.com/Xy_12.png | https://i.imgur.com/Xy_12m.png | https://imgur.com/gallery/two | "
                  "Second | imgur.com | 0x0 | web |  | 0",
                  "2 https://i.imgur.com/three3.gif | https://i.imgur.com/three3m.gif | https://imgur.com/gallery/three | "
                  "Third | imgur.com | 0x0 | web |  | 0",
              }));
}

TEST_F(StockFeeds, ImgurNamesARefusedFirstPage)
{
    web.handle(kImgur, QStringLiteral("/search"), [](const FixtureWeb::Request &) { return page(QStringLiteral("search")); });
    // The search page still answers, so the 429 named in the end is that of the results page.
    web.handle(kImgur, QStringLiteral("/search/score/all/page/0"), [](const FixtureWeb::Request &) { return page({}, 429); });

    const Outcome outcome = search(*Engines::flow("imgur", false), "imgur", words("cats"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "script: Imgur answered 429");
    EXPECT_TRUE(outcome.rows.isEmpty());
}

namespace {
// Without a path the entry names no file, though its other fields are complete, and the engine
// skips it.
QJsonObject wallpaper(const QString &id, bool withPath = true)
{
    QJsonObject entry{{"url", "https://wallhaven.cc/w/" + id}, {"thumbs", QJsonObject{{"large", "https://th.wallhaven.cc/lg/" + id + ".jpg"}}},
                      {"resolution", "1920x1080"}, {"file_type", "image/png"}, {"dimension_x", 1920}, {"dimension_y", 1080},
                      {"file_size", 123456}, {"created_at", "2023-04-05 06:07:08"}};
    if (withPath)
        entry.insert("path", "https://w.wallhaven.cc/full/" + id + ".png");
    return entry;
}
} // namespace

TEST_F(StockFeeds, WallhavenMakesRowsOfEveryEntryWithAFileRankedByPlace)
{
    web.handle(kWallhaven, QStringLiteral("/api/v1/search"), [](const FixtureWeb::Request &) {
        return json(QJsonObject{{"data", QJsonArray{wallpaper("a1"), wallpaper("nofile", false), wallpaper("b2")}},
                                {"meta", QJsonObject{{"last_page", 1}}}});
    });

    const Outcome outcome = search(*Engines::flow("wallhaven", false), "wallhaven", words("Acme", false, true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kWallhaven, "/api/v1/search"), QStringList{"/api/v1/search?q=Acme%20logo&page=1"});
    // nofile takes place 1 without giving a row, so b2 keeps rank 2. The format is the part of
    // file_type after the slash, and the title is made from resolution.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://w.wallhaven.cc/full/a1.png | https://th.wallhaven.cc/lg/a1.jpg | https://wallhaven.cc/w/a1 | "
                  "Wallpaper 1920x1080 | wallhaven.cc | 1920x1080 | web | png | 123456",
                  "2 https://w.wallhaven.cc/full/b2.png | https://th.wallhaven.cc/lg/b2.jpg | https://wallhaven.cc/w/b2 | "
                  "Wallpaper 1920x1080 | wallhaven.cc | 1920x1080 | web | png | 123456",
              }));
    ASSERT_EQ(outcome.rows.size(), 2);
    // The date part of created_at, without the time.
    EXPECT_EQ(outcome.rows[0].date, "2023-04-05");
}

TEST_F(StockFeeds, WallhavenReadsUpToTheLastPageWithinItsLimit)
{
    // Where last_page is 7, the engine stops at four without more and reads all seven with it. A
    // page whose entries have no file counts as empty and ends the paging, so pages 4 to 7 are not
    // asked for.
    const struct {
        const char *name;
        bool more;
        int lastPage;
        bool emptyThird;
        QStringList pages;
    } cases[] = {
        {"one page", false, 1, false, {"1"}},
        {"four without more", false, 7, false, {"1", "2", "3", "4"}},
        {"all seven with more", true, 7, false, {"1", "2", "3", "4", "5", "6", "7"}},
        {"a page of entries without files ends", true, 7, true, {"1", "2", "3"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        // Copies the case, since the handler is kept by the shared web.
        web.handle(kWallhaven, QStringLiteral("/api/v1/search"), [c](const FixtureWeb::Request &request) {
            const QString n = request.query().queryItemValue("page");
            const bool bare = c.emptyThird && n == u"3";
            return json(QJsonObject{{"data", QJsonArray{wallpaper("p" + n, !bare)}}, {"meta", QJsonObject{{"last_page", c.lastPage}}}});
        });

        const Outcome outcome = search(*Engines::flow("wallhaven", false), "wallhaven", words("cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        QStringList pages;
        for (const auto &request : requests(kWallhaven, "/api/v1/search"))
            pages << request.query().queryItemValue("page");
        EXPECT_EQ(pages, c.pages);
        // Each page has one entry, so there is one row a page, or two in all when the third page's
        // entry has no file.
        EXPECT_EQ(outcome.rows.size(), c.emptyThird ? 2 : c.pages.size());
        // Ranks go on from page to page; starting again on each would leave the last rank at 0.
        EXPECT_EQ(outcome.rows.last().rank, outcome.rows.size() - 1);
    }
}

namespace {
// The id is a QJsonValue so that a test can pass a string, a number or something that is no id.
// Eight keywords are given because a title takes the first six.
QJsonObject snap(const QJsonValue &id, int width = 4000, int height = 3000)
{
    return {{"img_id", id}, {"img_width", width}, {"img_height", height}, {"author_name", "Sam"},
            {"keywords", QJsonArray{"a", "b", "c", "d", "e", "f", "g", "h"}}};
}

// Consecutive ids from a starting number; the caller spaces the starts so that its pages share
// none.
QJsonArray snaps(int count, int from)
{
    QJsonArray entries;
    for (int k = 0; k < count; ++k)
        entries << snap(QStringLiteral("ID%1").arg(from + k));
    return entries;
}
} // namespace

TEST_F(StockFeeds, StockSnapAsksItsTermsAsABrowserAndSizesTheCopyItShows)
{
    // The words are in lower case with plus signs between them and the ampersand dropped. Just
    // this path is registered, so an engine that worded it otherwise would not get these results.
    web.handle(kStockSnap, QStringLiteral("/api/search-photos/red+blue+cars/relevance/desc/1"), [](const FixtureWeb::Request &) {
        // An entry at the edges: a numeric id, a width below the 960 of the copy shown, an author
        // called undefined, and a keyword that is no string. It keeps its 500x333, and both author
        // and title stay empty.
        QJsonObject unnamed = snap(42, 500, 333);
        unnamed.insert("author_name", "undefined");
        unnamed.insert("keywords", QJsonArray{"x", 5});
        // The entry whose id is true gives no row and takes no rank, so zero follows with rank 2.
        return json(QJsonObject{{"results", QJsonArray{snap("AB12CD"), unnamed, snap(QJsonValue(true)), snap("zero", 0, 100)}},
                                {"nextPage", 2}});
    });

    const Outcome outcome = search(*Engines::flow("stocksnap", false), "stocksnap", words("Red & Blue cars"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    const FixtureWeb::Request asked = requests(kStockSnap, "/api/search-photos/red+blue+cars/relevance/desc/1").value(0);
    EXPECT_EQ(asked.headers.value("accept"), "application/json");
    EXPECT_TRUE(asked.headers.value("user-agent").startsWith("Mozilla/5.0"));
    EXPECT_FALSE(asked.headers.value("referer").size());
    // 4000x3000 at a width of 960 is 3000 * 960 / 4000 = 720 high. A width of 0 can't be scaled
    // and gives 0x0.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://cdn.stocksnap.io/img-thumbs/960w/AB12CD.jpg | https://cdn.stocksnap.io/img-thumbs/280h/AB12CD.jpg | "
                  "https://stocksnap.io/photo/AB12CD | a, b, c, d, e, f | stocksnap.io | 960x720 | web |  | 0",
                  "1 https://cdn.stocksnap.io/img-thumbs/960w/42.jpg | https://cdn.stocksnap.io/img-thumbs/280h/42.jpg | "
                  "https://stocksnap.io/photo/42 |  | stocksnap.io | 500x333 | web |  | 0",
                  "2 https://cdn.stocksnap.io/img-thumbs/960w/zero.jpg | https://cdn.stocksnap.io/img-thumbs/280h/zero.jpg | "
                  "https://stocksnap.io/photo/zero | a, b, c, d, e, f | stocksnap.io | 0x0 | web |  | 0",
              }));
    ASSERT_EQ(outcome.rows.size(), 3);
    EXPECT_EQ(outcome.rows[0].by, "Sam");
    EXPECT_EQ(outcome.rows[1].by, "");
}

TEST_F(StockFeeds, StockSnapGoesOnOnlyAfterAFullPageAndKeepsRowsWhenALaterPageFails)
{
    // A full page has 40 entries; 39 end the paging even though the answer names a next page.
    // Without more, two pages are the limit. A failed second page leaves the 40 rows of the first
    // and also reports the error, so rows and an error can come together.
    const struct {
        const char *name;
        bool more;
        QList<int> sizes; // entries per page
        int failFrom;
        int pages;
        const char *end;
    } cases[] = {
        {"a page of 39 is the last", true, {39, 40}, 0, 1, ""},
        {"a full page leads to page 2, the last without more", false, {40, 40, 40}, 0, 2, ""},
        {"more reads on", true, {40, 40, 10}, 0, 3, ""},
        {"a failed second page", true, {40, 40}, 2, 2, "other: the site answered 500"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        // Here the page number is part of the path, not a query parameter, so each page needs its
        // own handler.
        for (int n = 1; n <= c.sizes.size(); ++n) {
            const int size = c.sizes[n - 1];
            const bool fail = c.failFrom > 0 && n >= c.failFrom;
            // Starts of n * 100 keep the ids apart: a full page 1 has ID100 to ID139, page 2 ID200
            // to ID239.
            web.handle(kStockSnap, QStringLiteral("/api/search-photos/cats/relevance/desc/%1").arg(n), [=](const FixtureWeb::Request &) {
                return fail ? json({}, 500) : json(QJsonObject{{"results", snaps(size, n * 100)}, {"nextPage", n + 1}});
            });
        }

        const Outcome outcome = search(*Engines::flow("stocksnap", false), "stocksnap", words("cats", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), c.end);
        int asked = 0;
        // Counts by host rather than by path, so a request for some other page would show up too.
        for (const auto &request : web.requests())
            asked += request.host == kStockSnap ? 1 : 0;
        EXPECT_EQ(asked, c.pages);
        // Adds the sizes of the pages that answered: in the last case 40 for page 1 and 0 for the
        // failed page 2.
        int expected = 0;
        for (int n = 0; n < c.pages; ++n)
            expected += c.failFrom > 0 && n + 1 >= c.failFrom ? 0 : c.sizes[n];
        ASSERT_EQ(outcome.rows.size(), expected);
        EXPECT_EQ(outcome.rows.last().rank, expected - 1);
    }
}

TEST_F(StockFeeds, StockSnapWordsOfPunctuationAloneAskNothing)
{
    const Outcome outcome = search(*Engines::flow("stocksnap", false), "stocksnap", words("?!  & -- ..."));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(outcome.rows.isEmpty());
    // Looks at the whole log, not one host: with no word left to search for, nothing at all is
    // requested.
    EXPECT_TRUE(web.requests().isEmpty());
}
