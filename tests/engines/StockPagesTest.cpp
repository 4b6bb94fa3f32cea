/*
 * Runs engines that read web pages in a browser, served by the shared fixture web, and checks
 * their addresses, rows and stopping points. A small page with inline scripts or embedded data is
 * registered for a path; search() loads it and pictures are collected round by round, until a
 * limit, a failed page or a lack of anything new ends it. The expected rows show repeats dropped,
 * ranks running on over rounds, and which field is used when a better one is absent. One test
 * drives EngineDriver by hand to control when the reader runs, and one checks the slug that
 * addresses are built from.
 */
#include "engines/StockTesting.h"

#include <gtest/gtest.h>

using namespace pictures;
using stock::dataElement;
using stock::literal;

namespace {
const QString kUnsplash = QStringLiteral("unsplash.com");
const QString kPexels = QStringLiteral("www.pexels.com");
const QString kPixabay = QStringLiteral("pixabay.com");
const QString kVecteezy = QStringLiteral("www.vecteezy.com");
const QString kShopify = QStringLiteral("www.shopify.com");
const QString kGetty = QStringLiteral("www.gettyimages.com");
const QString kShutterstock = QStringLiteral("www.shutterstock.com");
const QString kAdobe = QStringLiteral("stock.adobe.com");

// A page that also hands the browser a cookie of its site, which later fetches carry along.
FixtureWeb::Answer withCookie(FixtureWeb::Answer answer)
{
    // Secure keeps the cookie to https, and Path=/ sends it with each path of the site, not just
    // the one that set it.
    answer.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=s3cret; Path=/; Secure")));
    return answer;
}

bool carriesCookie(const FixtureWeb::Request &request)
{
    // The header may list other cookies too, so the pair is looked for inside it.
    return request.headers.value("cookie").contains("sid=s3cret");
}

} // namespace

class StockPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

// Needs neither the web nor the engine host, so it is a plain TEST outside the fixture.
TEST(StockSlug, KeepsLettersAndNumbersOfAnyScriptAndJoinsThemWithHyphens)
{
    // Each run of other characters becomes one hyphen, and none is left at either end: "Red Fox,
    // 4K!" gives red-fox-4k. Lowering works beyond ASCII, as Ü shows, and digits such as ٣ stay.
    // The row of byte escapes holds an e with a separate accent and then a ready-made é; both come
    // out unchanged, so the slug neither splits at the accent nor composes it.
    const struct {
        const char *words;
        const char *slug;
    } cases[] = {
        {"Red  Sports-Car!", "red-sports-car"},
        {"Red Fox, 4K!", "red-fox-4k"},
        {"  --Straße ÜBER  ", "straße-über"},
        {"قطط ٣ سوداء", "قطط-٣-سوداء"},
        {"e\xcc\x81t\xc3\xa9", "e\xcc\x81t\xc3\xa9"},
        {"👍 cats🐈dogs", "cats-dogs"},
        {"!?& ...", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.words);
        // Both columns hold UTF-8 bytes, so both are decoded the same way before they are
        // compared.
        EXPECT_EQ(Engines::slug(QString::fromUtf8(c.words)), QString::fromUtf8(c.slug));
    }
}

// Unsplash: "Load more" pressed at most three times over one page, each new picture answered
// once and ranked on from the rounds before, and three empty rounds in a row end the search.
TEST_F(StockPages, UnsplashReadsRoundsUntilThreeComeBackEmpty)
{
    web.handle(kUnsplash, QStringLiteral("/s/photos/acme-logo"), [](const FixtureWeb::Request &) {
        // Of the four figures two give rows: the profile picture is skipped, and the last shows
        // the first photo again at another width. The second has its link beside the picture, not
        // round it. Each press adds one figure, numbered by the count so far, so three presses
        // make more-1 to more-3. The onclick attribute is in double quotes, so quotes inside it
        // are written &quot;.
        return page(QStringLiteral(
            "<figure><a href=\"/photos/one-abc\"><img src=\"https://images.unsplash.com/photo-111-aaa?w=400&amp;q=80\" alt=\"One\"></a></figure>"
            "<figure><img src=\"https://plus.unsplash.com/premium_photo-222-bbb?w=400\" alt=\"Two\"><a href=\"/photos/two-def\">Two</a></figure>"
            "<figure><img src=\"https://images.unsplash.com/profile-333?w=32\" alt=\"face\"><a href=\"/photos/x\">x</a></figure>"
            "<figure><a href=\"/photos/one-abc\"><img src=\"https://images.unsplash.com/photo-111-aaa?w=800\" alt=\"One again\"></a></figure>"
            "<div id=\"more\"></div>"
            "<button onclick=\"const n = document.querySelectorAll('#more figure').length + 1;"
            " document.getElementById('more').insertAdjacentHTML('beforeend', '<figure><a href=&quot;/photos/more-' + n + '&quot;>"
            "<img src=&quot;https://images.unsplash.com/photo-more' + n + '&quot; alt=&quot;More ' + n + '&quot;></a></figure>')\">"
            "  Load More </button>"));
    });

    const Outcome outcome = search(*Engines::flow("unsplash", false), "unsplash", words("Acme", false, true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The button adds to the page in place, so the address is asked for once, however many rounds
    // are read.
    EXPECT_EQ(targets(kUnsplash, "/s/photos/acme-logo").size(), 1);
    // The full address is the picture's without its query; the thumbnail keeps it. The picture
    // from the plus host is marked in its title. Ranks 2 to 4 are the pictures the presses added.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://images.unsplash.com/photo-111-aaa | https://images.unsplash.com/photo-111-aaa?w=400&q=80 | "
                  "https://unsplash.com/photos/one-abc | One | unsplash.com | 0x0 | web |  | 0",
                  "1 https://plus.unsplash.com/premium_photo-222-bbb | https://plus.unsplash.com/premium_photo-222-bbb?w=400 | "
                  "https://unsplash.com/photos/two-def | Two (Unsplash+: watermarked) | unsplash.com | 0x0 | web |  | 0",
                  "2 https://images.unsplash.com/photo-more1 | https://images.unsplash.com/photo-more1 | "
                  "https://unsplash.com/photos/more-1 | More 1 | unsplash.com | 0x0 | web |  | 0",
                  "3 https://images.unsplash.com/photo-more2 | https://images.unsplash.com/photo-more2 | "
                  "https://unsplash.com/photos/more-2 | More 2 | unsplash.com | 0x0 | web |  | 0",
                  "4 https://images.unsplash.com/photo-more3 | https://images.unsplash.com/photo-more3 | "
                  "https://unsplash.com/photos/more-3 | More 3 | unsplash.com | 0x0 | web |  | 0",
              }));
}

// Pexels: the page's own data first, then what the site's feed answers after "Load more".
TEST_F(StockPages, PexelsPhotosReadThePageDataThenTheFeedItsLoadMoreFetches)
{
    // Entry 11 has everything; 12 has no image and gives no row. Entry 13 has its id outside
    // attributes and gets by with what is left: title for alt, created_at for publish_at, username
    // for the missing names, and small as both picture and thumbnail.
    const QJsonObject first{
        {"data",
         QJsonArray{
             QJsonObject{{"attributes",
                          QJsonObject{{"id", 11}, {"slug", "red-car"}, {"width", 4000}, {"height", 3000}, {"alt", "Red car"},
                                      {"publish_at", "2024-03-05T10:00:00Z"},
                                      {"user", QJsonObject{{"first_name", "Ann"}, {"last_name", ""}, {"username", "ann1"}}},
                                      {"image", QJsonObject{{"large", "https://images.pexels.com/photos/11/l.jpeg?auto=compress&w=1880"},
                                                            {"medium", "https://images.pexels.com/photos/11/m.jpeg"}}}}}},
             QJsonObject{{"attributes", QJsonObject{{"id", 12}, {"alt", "a video, no picture"}}}},
             QJsonObject{{"id", "13"},
                         {"attributes", QJsonObject{{"title", "Blue"}, {"created_at", "2020-01-02"},
                                                    {"user", QJsonObject{{"username", "bob"}}},
                                                    {"image", QJsonObject{{"small", "https://images.pexels.com/photos/13/s.jpeg"}}}}}},
         }}};
    web.handle(kPexels, QStringLiteral("/search/red%20cars/"), [first](const FixtureWeb::Request &) {
        // The first results sit in the page's data element under props.pageProps.initialData.
        // Returning false from the click keeps the browser from following the # link.
        return page(dataElement(QStringLiteral("__NEXT_DATA__"),
                                literal(QJsonObject{{"props", QJsonObject{{"pageProps", QJsonObject{{"initialData", first}}}}}}))
                    + QStringLiteral("<a href=\"#\" onclick=\"fetch('/api/v3/search/photos?page=2'); return false;\">Load more</a>"));
    });
    web.handle(kPexels, QStringLiteral("/api/v3/search/photos"), [first](const FixtureWeb::Request &) {
        // The feed repeats the page's entries and adds 44, which alone gives a new row, at rank 2.
        QJsonArray data = first.value("data").toArray();
        data.append(QJsonObject{{"attributes", QJsonObject{{"id", 44}, {"image", QJsonObject{{"medium", "https://images.pexels.com/photos/44/m.jpeg"}}}}}});
        return json(QJsonObject{{"data", data}});
    });

    const Outcome outcome = search(*Engines::flow("pexels", false), "pexels", words("red cars"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The link joins slug and id, as in red-car-11, or is the bare id when there is no slug. large
    // loses its query to become the full address.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://images.pexels.com/photos/11/l.jpeg | https://images.pexels.com/photos/11/m.jpeg | "
                  "https://www.pexels.com/photo/red-car-11/ | Red car | pexels.com | 4000x3000 | web |  | 0",
                  "1 https://images.pexels.com/photos/13/s.jpeg | https://images.pexels.com/photos/13/s.jpeg | "
                  "https://www.pexels.com/photo/13/ | Blue | pexels.com | 0x0 | web |  | 0",
                  "2 https://images.pexels.com/photos/44/m.jpeg | https://images.pexels.com/photos/44/m.jpeg | "
                  "https://www.pexels.com/photo/44/ |  | pexels.com | 0x0 | web |  | 0",
              }));
    ASSERT_EQ(outcome.rows.size(), 3);
    // The empty last name leaves no space behind Ann.
    EXPECT_EQ(outcome.rows[0].by, "Ann");
    EXPECT_EQ(outcome.rows[0].date, "2024-03-05");
    EXPECT_EQ(outcome.rows[1].by, "bob");
    EXPECT_EQ(outcome.rows[1].date, "2020-01-02");
}

// The Pexels reader runs again and again in the same page; the page's "Load more" notes each
// press on the page's own clock, so the spacing is measured where the presses happen.
TEST_F(StockPages, PexelsPressesLoadMoreAtMostOnceEveryTwoAndAHalfSeconds)
{
    web.handle(kPexels, QStringLiteral("/search/red%20cars/"), [](const FixtureWeb::Request &) {
        // A press notes its time before it fetches, and answered goes up once the feed has
        // replied. The first press asks for page=2, as presses.length is 1 by then.
        return page(QStringLiteral("<script>window.presses = []; window.answered = 0;</script>"
                                   "<button onclick=\"presses.push(Date.now()); "
                                   "fetch('/api/v3/search/photos?page=' + (presses.length + 1)).then(() => ++answered);\">"
                                   "Load more</button>"));
    });
    web.handle(kPexels, QStringLiteral("/api/v3/search/photos"), [](const FixtureWeb::Request &) {
        // An empty list is enough here, as the test counts presses and requests, not rows.
        return json(QJsonObject{{"data", QJsonArray{}}});
    });
    // Driven by hand instead of through search(), so that the test decides when each run happens
    // in a page that stays loaded.
    EngineDriver driver(*Engines::byKey("pexels"));
    PageHost::current()->place(driver.webView().page());
    test::await(driver.load("https://www.pexels.com/search/red%20cars/", 30));
    const QString reader = Engines::stockReader({"stockPrelude", "pexelsFeed", "pexelsPhotos"});
    // The list crosses from the page as JSON text and is parsed again on this side.
    const auto presses = [&] { return test::await(driver.eval("JSON.stringify(presses)")); };
    const auto pageClock = [&] { return test::await(driver.eval("String(Date.now())")).toLongLong(); };

    // Runs in quick succession press once, however many there are.
    test::await(driver.run(reader, words("red cars"), 30));
    const QJsonArray first = QJsonDocument::fromJson(presses().toUtf8()).array();
    ASSERT_EQ(first.size(), 1);
    // Milliseconds since 1970 fit a double exactly, so the cast loses nothing.
    const qint64 pressed = qint64(first[0].toDouble());
    for (int run = 0; run < 5; ++run)
        test::await(driver.run(reader, words("red cars"), 30));
    const qint64 afterRuns = pageClock();
    // On a slow machine the five runs may take longer than the gap, and a second press would then
    // be right. The count is therefore checked just when the page's clock shows less than 2.5 s
    // since the first press.
    if (afterRuns - pressed < 2500) {
        EXPECT_EQ(QJsonDocument::fromJson(presses().toUtf8()).array().size(), 1);
    }

    // Once 2.5 s have passed on the page's clock, the next run presses again.
    ASSERT_EQ(test::await(driver.wait(QStringLiteral("Date.now() - presses[presses.length - 1] > 2500 ? 'ok' : ''"), 10)), "ok");
    test::await(driver.run(reader, words("red cars"), 30));
    // Comes right after a press and must add none, which keeps the total at two.
    test::await(driver.run(reader, words("red cars"), 30));
    const QJsonArray all = QJsonDocument::fromJson(presses().toUtf8()).array();
    ASSERT_EQ(all.size(), 2);
    EXPECT_GT(qint64(all[1].toDouble()) - qint64(all[0].toDouble()), 2500);
    // Each press made the page ask its feed for the next results.
    ASSERT_EQ(test::await(driver.wait(QStringLiteral("answered === 2 ? 'ok' : ''"), 10)), "ok");
    EXPECT_EQ(requests(kPexels, QStringLiteral("/api/v3/search/photos")).size(), 2);
}

namespace {
QJsonObject pixabayEntry(int id, const QString &type, const QString &full, int width, int height)
{
    // The two sources differ by a query, which tells the thumbnail (1x) from the full picture (2x)
    // in the rows. uploadDate is the same for each entry, and the date in the picture's path goes
    // before it: the first row is expected to say 2020-05-06, not 2019-01-01.
    return {{"id", id}, {"mediaType", type}, {"width", width}, {"height", height}, {"alt", QStringLiteral("Picture %1").arg(id)},
            {"sources", QJsonObject{{"1x", full + "?small"}, {"2x", full}}}, {"user", QJsonObject{{"username", "pix"}}},
            {"uploadDate", "2019-01-01"}};
}

// Pixabay's search page with its first page data, and its second page naming `boot` as the
// address of that page's data.
void servePixabay(FixtureWeb &web, const QString &boot)
{
    // Has no alt, so title is used, with a note that the picture is AI-made. Its href becomes the
    // link, where entries without one get /photos/ and their id.
    QJsonObject ai = pixabayEntry(3, "illustration", "https://cdn.pixabay.com/photo/2021/02/03/x_1280.png", 1000, 800);
    ai.insert("isAiGenerated", true);
    ai.remove("alt");
    ai.insert("title", "Drawn");
    ai.insert("href", "/illustrations/drawn-3/");
    // The sponsor and the video give no row and take no rank, so the drawing follows the first
    // photo with rank 1.
    const QJsonArray results{
        pixabayEntry(1, "photo", "https://cdn.pixabay.com/photo/2020/05/06/cat-1_1280.jpg", 4000, 3000),
        QJsonObject{{"id", 900}, {"mediaType", "sponsor"}, {"sources", QJsonObject{{"2x", "https://ads.example/a.jpg"}}}},
        pixabayEntry(2, "video", "https://cdn.pixabay.com/video/v.mp4", 10, 10),
        ai,
    };
    // pages says how many pages there are, so the reader is finished after the second.
    const QString bootstrap = literal(QJsonObject{{"page", QJsonObject{{"pages", 2}, {"results", results}}}});
    web.handle(kPixabay, QStringLiteral("/images/search/red%20cars/"), [=](const FixtureWeb::Request &request) {
        // Both pages share one path and differ in the query. The second holds no results of its
        // own, just the address where its data lies.
        if (request.rawQuery == u"pagi=2")
            return page(QStringLiteral("<script>window.__BOOTSTRAP_URL__ = \"%1\";</script>").arg(boot));
        // The cookie is set with the first page, so it is there when the second is fetched.
        return withCookie(page(QStringLiteral("<script>window.__BOOTSTRAP__ = %1;</script>").arg(bootstrap)));
    });
    web.handle(kPixabay, QStringLiteral("/boot/2.json"), [](const FixtureWeb::Request &) {
        // Entry 1 was on the first page already and is dropped; 4 is new and takes rank 2.
        const QJsonArray results{
            pixabayEntry(1, "photo", "https://cdn.pixabay.com/photo/2020/05/06/cat-1_1280.jpg", 4000, 3000),
            pixabayEntry(4, "vector", "https://cdn.pixabay.com/vector/four.svg", 3000, 4000),
        };
        return json(QJsonObject{{"page", QJsonObject{{"results", results}}}});
    });
}
} // namespace

// Pixabay: the first page from the page's data, the second from the data address its page
// names, and once the pages named are read the reader says it is done without asking again.
// The data address is fetched with the user's cookies, so only https on Pixabay's own hosts.
TEST_F(StockPages, PixabayPhotosFollowTheirDataAddressOnlyOnTheSitesOwnSecureHosts)
{
    // The entry says 4000x3000 and the row 1280x960: 3000 * 1280 / 4000 = 960. The drawing below
    // is smaller, at 1000x800, and stays as it is.
    const QString first0 = "0 https://cdn.pixabay.com/photo/2020/05/06/cat-1_1280.jpg | https://cdn.pixabay.com/photo/2020/05/06/cat-1_1280.jpg?small | "
                           "https://pixabay.com/photos/1/ | Picture 1 | pixabay.com | 1280x960 | web |  | 0";
    const QString first1 = "1 https://cdn.pixabay.com/photo/2021/02/03/x_1280.png | https://cdn.pixabay.com/photo/2021/02/03/x_1280.png?small | "
                           "https://pixabay.com/illustrations/drawn-3/ | Drawn (AI-made) | pixabay.com | 1000x800 | web |  | 0";
    // The vector's file has no _1280 in its name, and its 3000x4000 is not scaled.
    const QString second = "2 https://cdn.pixabay.com/vector/four.svg | https://cdn.pixabay.com/vector/four.svg?small | "
                           "https://pixabay.com/photos/4/ | Picture 4 | pixabay.com | 3000x4000 | web |  | 0";
    // The second host merely begins with pixabay.com and belongs to another domain, so comparing
    // the start of the address would not do. The third has the right host but not https. Neither
    // address is fetched, and the search still ends without an error and with the first page's
    // rows.
    const struct {
        const char *name;
        const char *boot;
        QStringList rows;
        QStringList asked;
    } cases[] = {
        {"its own host", "/boot/2.json", {first0, first1, second}, {"/images/search/red%20cars/", "/images/search/red%20cars/?pagi=2", "/boot/2.json"}},
        {"another host", "https://pixabay.com.evil.example/boot/2.json", {first0, first1}, {"/images/search/red%20cars/", "/images/search/red%20cars/?pagi=2"}},
        {"plain http", "http://pixabay.com/boot/2.json", {first0, first1}, {"/images/search/red%20cars/", "/images/search/red%20cars/?pagi=2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        servePixabay(web, QString::fromLatin1(c.boot));

        const Outcome outcome = search(*Engines::flow("pixabay", false), "pixabay", words("red cars", true));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(rows(outcome), c.rows);
        // Joined by path, not by time: first the requests for the search page, then those for the
        // data. A data request over http to the same host would show up here too.
        EXPECT_EQ(targets(kPixabay, "/images/search/red%20cars/") + targets(kPixabay, "/boot/2.json"), c.asked);
        // Rows alone would not tell whether a request went out, so the log is searched for the
        // other host as well.
        for (const auto &request : web.requests()) {
            if (request.host == kPixabay && request.rawQuery.startsWith("pagi"))
                EXPECT_TRUE(carriesCookie(request));
            EXPECT_FALSE(request.host.contains("evil"));
        }
        // Two rows are the least a case gives, and the checks below index both.
        ASSERT_GE(outcome.rows.size(), 2);
        EXPECT_EQ(outcome.rows[0].date, "2020-05-06");
        EXPECT_EQ(outcome.rows[0].by, "pix");
        EXPECT_EQ(outcome.rows[1].date, "2021-02-03");
    }
}

namespace {
QString vecteezyItem(const QString &id, const QString &type, const QString &data, const QString &picture)
{
    // All values go in with one arg() call, so percent signs in the JSON stay as they are. %1
    // appears several times: the same id makes the item, its link and the link's title. With no
    // data the structured element is left out, and the row has to come from link and picture.
    return QStringLiteral("<li data-item-id=\"%1\" data-content-type=\"%2\"><a href=\"/photo/%1-thing\" title=\"Link %1\">"
                          "%4</a>%3</li>")
        .arg(id, type, data.isEmpty() ? QString() : dataElement(QString(), data, QStringLiteral("application/ld+json")), picture);
}
} // namespace

// Vecteezy: pages follow the next-page link, fetched with the user's cookies, and a page
// that gives nothing new ends the paging even though it links to another.
TEST_F(StockPages, VecteezyPhotosFollowNextLinksUntilAPageGivesNothingNew)
{
    // non_2x in this address becomes large_2x in the row. The spaces round the name go, and
    // uploadDate loses its time.
    const QString structured = literal(QJsonObject{{"name", " Red car "}, {"contentUrl", "https://static.vecteezy.com/system/resources/previews/1/non_2x/red.jpg"},
                                                   {"creator", QJsonObject{{"name", "Vee"}}}, {"uploadDate", "2022-07-08T01:02:03"}});
    // Item 1 has structured data and no picture, so its thumbnail is empty. Item 2 falls back to
    // srcset: b and c are both 900 wide and c, the later, is taken, while d names no width. Its
    // title comes from the link, not from alt. The vector and the link to another host give no
    // rows.
    const QString firstPage =
        vecteezyItem("1", "photo", structured, {})
        + vecteezyItem("2", "photo", {}, "<img src=\"/small.jpg\" srcset=\"/a.jpg 300w, /b.jpg 900w, /c.jpg 900w, /d.jpg\" alt=\" Blue \">")
        + vecteezyItem("3", "vector", structured, {})
        + QStringLiteral("<li data-item-id=\"4\" data-content-type=\"photo\"><a href=\"https://ads.example/x\">ad</a></li>")
        + QStringLiteral("<a rel=\"next\" href=\"/free-photos/red-car?page=2\">Next</a>");
    web.handle(kVecteezy, QStringLiteral("/free-photos/red-car"), [=](const FixtureWeb::Request &request) {
        // Page 2 repeats item 1 and links to page 3. With nothing new on it that link is not
        // followed, although more is asked for.
        if (request.rawQuery == u"page=2")
            return page(vecteezyItem("1", "photo", structured, {}) + QStringLiteral("<a rel=\"next\" href=\"/free-photos/red-car?page=3\">Next</a>"));
        return withCookie(page(firstPage));
    });

    const Outcome outcome = search(*Engines::flow("vecteezy", false), "vecteezy", words("Red car!", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kVecteezy, "/free-photos/red-car"), (QStringList{"/free-photos/red-car", "/free-photos/red-car?page=2"}));
    // value(1) is the second request, made after the first page had set the cookie.
    EXPECT_TRUE(carriesCookie(requests(kVecteezy, "/free-photos/red-car").value(1)));
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://static.vecteezy.com/system/resources/previews/1/large_2x/red.jpg |  | https://www.vecteezy.com/photo/1-thing | "
                  "Red car | vecteezy.com | 0x0 | web |  | 0",
                  "1 https://www.vecteezy.com/c.jpg | https://www.vecteezy.com/c.jpg | https://www.vecteezy.com/photo/2-thing | "
                  "Link 2 | vecteezy.com | 0x0 | web |  | 0",
              }));
    ASSERT_EQ(outcome.rows.size(), 2);
    EXPECT_EQ(outcome.rows[0].by, "Vee");
    EXPECT_EQ(outcome.rows[0].date, "2022-07-08");
}

// Burst: the site's picture server only, full size without the query, pages followed by their
// next link until a page has none.
TEST_F(StockPages, BurstReadsPicturesOfItsPictureServerPageByPage)
{
    web.handle(kShopify, QStringLiteral("/stock-photos/photos/search"), [](const FixtureWeb::Request &request) {
        // This page has its picture in data-src and no next link, which ends the paging.
        if (request.query().queryItemValue("page") == u"2")
            return page(QStringLiteral("<a href=\"/stock-photos/photos/dog?ref=s\"><img data-src=\"https://burst.shopifycdn.com/photos/dog.webp\" alt=\"Dog\"></a>"));
        // Just the first link gives a row. The second shows the same picture at another width;
        // then come a gif, a picture from another host and one without a link. The next link is a
        // bare query, so it has to be resolved against the page's own address.
        return page(QStringLiteral(
            "<a href=\"/stock-photos/photos/red-car?ref=search\"><img src=\"https://burst.shopifycdn.com/photos/red-car.JPG?width=373\" alt=\" Red car \"></a>"
            "<a href=\"/stock-photos/photos/red-car\"><img src=\"https://burst.shopifycdn.com/photos/red-car.JPG?width=925\" alt=\"again\"></a>"
            "<a href=\"/stock-photos/photos/gif\"><img src=\"https://burst.shopifycdn.com/photos/anim.gif\" alt=\"gif\"></a>"
            "<a href=\"/stock-photos/photos/elsewhere\"><img src=\"https://cdn.example/photos/x.jpg\" alt=\"x\"></a>"
            "<div><img src=\"https://burst.shopifycdn.com/photos/nolink.jpg\" alt=\"no link\"></div>"
            "<a rel=\"next\" href=\"?q=red+car&amp;page=2\">Next</a>"));
    });

    const Outcome outcome = search(*Engines::flow("burst", false), "burst", words("red car"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // The space is %20 where the engine built the address and + where it followed the page's link
    // as written.
    EXPECT_EQ(targets(kShopify, "/stock-photos/photos/search"),
              (QStringList{"/stock-photos/photos/search?q=red%20car", "/stock-photos/photos/search?q=red+car&page=2"}));
    // Link and picture both lose their query. The thumbnail is the picture's address with a fixed
    // query that asks for a width of 480.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://burst.shopifycdn.com/photos/red-car.JPG | https://burst.shopifycdn.com/photos/red-car.JPG?width=480&format=pjpg&exif=0&iptc=0 | "
                  "https://www.shopify.com/stock-photos/photos/red-car | Red car | burst.shopify.com | 0x0 | web |  | 0",
                  "1 https://burst.shopifycdn.com/photos/dog.webp | https://burst.shopifycdn.com/photos/dog.webp?width=480&format=pjpg&exif=0&iptc=0 | "
                  "https://www.shopify.com/stock-photos/photos/dog | Dog | burst.shopify.com | 0x0 | web |  | 0",
              }));
}

// Getty: a tile whose picture's own link is no detail link is found through the tile's detail
// link; a page that fails ends the reading quietly.
TEST_F(StockPages, GettyFindsEachTilesDetailLinkAndEndsOnAFailedPage)
{
    web.handle(kGetty, QStringLiteral("/search/2/image"), [](const FixtureWeb::Request &request) {
        if (request.query().queryItemValue("page") == u"2")
            return page(QStringLiteral("busy"), 503);
        // The first tile's picture links to /photos/, so the detail link beside it is used, cut
        // before its query and fragment. The second has no src, and the 2x entry of its srcset is
        // taken. The others give no row: the same detail address again, an inline data picture,
        // and a video.
        return page(QStringLiteral(
            "<article><a href=\"/photos/red-car\"><img src=\"https://media.gettyimages.com/id/1/red.jpg?s=612x612\" alt=\"Red car\"></a>"
            "<a href=\"/detail/photo/red-car-royalty-free-image/1?phrase=red#x\">details</a></article>"
            "<figure><a href=\"/detail/illustration/blue/2\"><img srcset=\"https://media.gettyimages.com/id/2/s.jpg 1x, https://media.gettyimages.com/id/2/b.jpg 2x\" alt=\"\"></a></figure>"
            "<figure><a href=\"/detail/photo/red-car-royalty-free-image/1\"><img src=\"https://media.gettyimages.com/id/1/again.jpg\" alt=\"again\"></a></figure>"
            "<figure><a href=\"/detail/photo/data/3\"><img src=\"data:image/gif;base64,R0lGOD\" alt=\"placeholder\"></a></figure>"
            "<figure><a href=\"/detail/video/4\"><img src=\"https://media.gettyimages.com/id/4/v.jpg\" alt=\"video\"></a></figure>"));
    });

    const Outcome outcome = search(*Engines::flow("getty", false), "getty", words("red car", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kGetty, "/search/2/image"), (QStringList{"/search/2/image?phrase=red%20car", "/search/2/image?phrase=red%20car&page=2"}));
    // With an empty alt the title is the watermark note alone. Each row uses one address as both
    // picture and thumbnail, and here the picture keeps its query.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://media.gettyimages.com/id/1/red.jpg?s=612x612 | https://media.gettyimages.com/id/1/red.jpg?s=612x612 | "
                  "https://www.gettyimages.com/detail/photo/red-car-royalty-free-image/1 | Red car (watermarked preview) | gettyimages.com | 0x0 | web |  | 0",
                  "1 https://media.gettyimages.com/id/2/b.jpg | https://media.gettyimages.com/id/2/b.jpg | "
                  "https://www.gettyimages.com/detail/illustration/blue/2 | (watermarked preview) | gettyimages.com | 0x0 | web |  | 0",
              }));
}

namespace {
QJsonObject shutterAsset(const QString &id, const QJsonObject &displays)
{
    return {{"id", id}, {"title", "Asset " + id}, {"displays", displays}};
}

QString shutterData(const QJsonArray &assets)
{
    // The assets lie under props.pageProps in the page's data element, the same element name as on
    // the Pexels page but another key.
    return dataElement(QStringLiteral("__NEXT_DATA__"), literal(QJsonObject{{"props", QJsonObject{{"pageProps", QJsonObject{{"assets", assets}}}}}}));
}
} // namespace

// Shutterstock: one results page a round, so the round limit is the number of pages asked.
TEST_F(StockPages, ShutterstockReadsOnePageARoundUpToItsRoundLimit)
{
    web.handle(kShutterstock, QStringLiteral("/search/red-car"), [](const FixtureWeb::Request &request) {
        const QString n = request.query().queryItemValue("page");
        // The first page is asked for without a page parameter, which reads as empty. A later page
        // has one asset of its own, named by its number, so each further round adds one row.
        if (!n.isEmpty())
            return page(shutterData({shutterAsset("p" + n, {{"600W", QJsonObject{{"src", "https://image.shutterstock.com/p" + n + ".jpg"}}}})}));
        // Fractions are rounded: 1500.4 by 999.6 gives 1500x1000.
        const QJsonObject big{{"src", "https://www.shutterstock.com/image-photo/big-1500w.jpg"}, {"width", 1500.4}, {"height", 999.6}};
        const QJsonObject small{{"src", "https://www.shutterstock.com/image-photo/small-260nw.jpg"}, {"width", 390}, {"height", 260}};
        QJsonObject linked = shutterAsset("1", {{"1500W", big}, {"260Nw", small}});
        linked.insert("link", "/image-photo/red-car-1");
        // Two rows come from this page. Asset 1 uses 1500W as picture and 260Nw as thumbnail;
        // asset 2 has 260Nw for both, and its link is built from its id. The second asset 1 is a
        // repeat, and asset 3 has just a 450W display, which gives no row.
        return page(shutterData({linked, shutterAsset("2", {{"260Nw", small}}), shutterAsset("1", {{"1500W", big}}),
                                 shutterAsset("3", {{"450W", small}})}));
    });
    const struct {
        const char *name;
        bool more;
        QStringList pages;
    } cases[] = {
        {"two rounds", false, {"", "2"}},
        {"five rounds with more", true, {"", "2", "3", "4", "5"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log and keeps the handler, which is registered once for both cases.
        web.clearRequests();

        const Outcome outcome = search(*Engines::flow("shutterstock", false), "shutterstock", words("Red car", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        QStringList pages;
        for (const auto &request : requests(kShutterstock, "/search/red-car"))
            pages << request.query().queryItemValue("page");
        EXPECT_EQ(pages, c.pages);
        // Two rows come from the first page and one from each later page: five pages give 2 + 4 =
        // 6.
        ASSERT_EQ(outcome.rows.size(), c.pages.size() + 1);
        EXPECT_EQ(picture(outcome.rows[0]), "0 https://www.shutterstock.com/image-photo/big-1500w.jpg | "
                                            "https://www.shutterstock.com/image-photo/small-260nw.jpg | "
                                            "https://www.shutterstock.com/image-photo/red-car-1 | Asset 1 (watermarked preview) | "
                                            "shutterstock.com | 1500x1000 | web");
        EXPECT_EQ(picture(outcome.rows[1]), "1 https://www.shutterstock.com/image-photo/small-260nw.jpg | "
                                            "https://www.shutterstock.com/image-photo/small-260nw.jpg | "
                                            "https://www.shutterstock.com/image-photo/2 | Asset 2 (watermarked preview) | "
                                            "shutterstock.com | 390x260 | web");
        // Ranks start at 0, so with one row more than pages the last rank equals the number of
        // pages.
        EXPECT_EQ(outcome.rows.last().rank, c.pages.size());
        EXPECT_EQ(outcome.rows.last().full, "https://image.shutterstock.com/p" + c.pages.last() + ".jpg");
    }
}

// Adobe Stock: the page's data as an object of items, sizes scaled to the 1000 of its
// previews and never enlarged; a later page without data ends the reading.
TEST_F(StockPages, AdobeStockScalesItsPreviewSizesDownOnly)
{
    web.handle(kAdobe, QStringLiteral("/search"), [](const FixtureWeb::Request &request) {
        if (request.query().hasQueryItem("search_page"))
            return page(QStringLiteral("nothing here"));
        // QJsonObject keeps its keys sorted, so a comes before b in the rows. a has all fields. b
        // has no extra large picture, title or address: the large picture serves twice and the
        // link is built from the id. c has no picture and gives no row.
        const QJsonObject items{
            {"a", QJsonObject{{"content_id", 7}, {"title", " Wide "}, {"content_thumb_extra_large_url", "https://t4.ftcdn.net/7-xl.jpg"},
                              {"content_thumb_large_url", "https://t4.ftcdn.net/7-l.jpg"}, {"content_original_width", 3000},
                              {"content_original_height", 2000}, {"content_url", "https://stock.adobe.com/images/wide/7"}}},
            {"b", QJsonObject{{"content_id", 8}, {"content_thumb_large_url", "https://t4.ftcdn.net/8-l.jpg"},
                              {"content_original_width", 800}, {"content_original_height", 600}}},
            {"c", QJsonObject{{"content_id", 9}}},
        };
        return page(dataElement(QStringLiteral("image-detail-json"), literal(items)));
    });

    const Outcome outcome = search(*Engines::flow("adobestock", false), "adobestock", words("red car"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kAdobe, "/search"), (QStringList{"/search?k=red%20car", "/search?k=red%20car&search_page=2"}));
    // 3000x2000 is brought to a width of 1000: 2000 * 1000 / 3000 = 666.7, so 667. 800x600 is
    // already within that and stays.
    EXPECT_EQ(rows(outcome),
              (QStringList{
                  "0 https://t4.ftcdn.net/7-xl.jpg | https://t4.ftcdn.net/7-l.jpg | https://stock.adobe.com/images/wide/7 | "
                  "Wide (watermarked preview) | stock.adobe.com | 1000x667 | web |  | 0",
                  "1 https://t4.ftcdn.net/8-l.jpg | https://t4.ftcdn.net/8-l.jpg | https://stock.adobe.com/images/8 | "
                  "(watermarked preview) | stock.adobe.com | 800x600 | web |  | 0",
              }));
}

// Two empty rounds followed by one with rows start the count of empty rounds afresh: the page
// shows a new picture on its 2nd and 5th scroll between rounds, and only a search that kept
// going after rounds 2, 4 and 5 came back empty sees the second one.
TEST_F(StockPages, ARoundWithRowsStartsTheCountOfEmptyRoundsAfresh)
{
    web.handle(kUnsplash, QStringLiteral("/s/photos/red-car"), [](const FixtureWeb::Request &) {
        // Replaces window.scrollTo with a counter, so pictures appear by the number of scrolls,
        // not by how far the page moved. Round 1 reads A, scroll 2 brings S2 into round 3, and
        // scroll 5 brings S5 into round 6. There is no button to press.
        return page(QStringLiteral(
            "<div id=\"shown\"><a href=\"/photos/a\"><img src=\"https://images.unsplash.com/photo-a\" alt=\"A\"></a></div>"
            "<script>let scrolls = 0; window.scrollTo = () => { scrolls += 1; if (scrolls === 2 || scrolls === 5)"
            " document.getElementById('shown').insertAdjacentHTML('beforeend', '<a href=\"/photos/s' + scrolls + '\">"
            "<img src=\"https://images.unsplash.com/photo-s' + scrolls + '\" alt=\"S' + scrolls + '\"></a>'); };</script>"));
    });

    const Outcome outcome = search(*Engines::flow("unsplash", false), "unsplash", words("red car"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    QStringList titles;
    // Puts rank and title in one string; the number in S2 or S5 tells which scroll brought the
    // picture.
    for (const RawHit &hit : outcome.rows)
        titles << QString::number(hit.rank) + u' ' + hit.title;
    // If round 3 did not reset the count, round 5 would be the third empty one and the search
    // would end before S5.
    EXPECT_EQ(titles, (QStringList{"0 A", "1 S2", "2 S5"}));
}

// A reader that is done at once ends the search without rows and without an error; words
// without any letter or number give a slug site an empty piece of its address.
TEST_F(StockPages, AReaderDoneAtOnceEndsTheSearchQuietly)
{
    // Registered by path, so it also answers the second request, the one with pagi=1. That page
    // names no data address either, and the reader is done.
    web.handle(kPixabay, QStringLiteral("/images/search/cats/"), [](const FixtureWeb::Request &) {
        return page(QStringLiteral("no page data, no data address"));
    });
    web.handle(kVecteezy, QStringLiteral("/free-photos/"), [](const FixtureWeb::Request &) { return page(QStringLiteral("nothing")); });

    // The two searches ask different hosts, so their requests stay apart in the shared log without
    // clearing it.
    const Outcome pixabay = search(*Engines::flow("pixabay", false), "pixabay", words("cats"));
    // The slug of these words is empty, so the address ends at /free-photos/.
    const Outcome vecteezy = search(*Engines::flow("vecteezy", false), "vecteezy", words("?!"));

    EXPECT_EQ(bingyahoo::endOf(pixabay), "");
    EXPECT_TRUE(pixabay.rows.isEmpty());
    EXPECT_EQ(targets(kPixabay, "/images/search/cats/"), (QStringList{"/images/search/cats/", "/images/search/cats/?pagi=1"}));
    EXPECT_EQ(bingyahoo::endOf(vecteezy), "");
    EXPECT_TRUE(vecteezy.rows.isEmpty());
    EXPECT_EQ(targets(kVecteezy, "/free-photos/"), QStringList{"/free-photos/"});
}
