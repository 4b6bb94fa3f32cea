/*
 * Checks the searches of NASA's and the Met's collections and the dispatch that finds an engine's
 * search by its key. Small builders make the JSON answers, FixtureWeb handlers serve them, and
 * search() runs an engine whose rows, end and requests are then compared. The Met needs two steps,
 * a search for ids and then a request per object, so its object handlers also write to a Window
 * that the test shares with them. Handlers have to be registered before search(), and the Window
 * is read after it returns.
 */
#include "engines/PictureEnginesTesting.h"

#include <QMutex>
#include <QMutexLocker>

#include <gtest/gtest.h>

#include <memory>

using namespace pictures;

namespace {
const QString kNasaHost = QStringLiteral("images-api.nasa.gov");
const QString kMetHost = QStringLiteral("collectionapi.metmuseum.org");
// The search and the objects are on different versions of the interface, so neither path can be
// derived from the other.
const QString kMetSearch = QStringLiteral("/public/collection/v1.1/search");
const QString kMetObjects = QStringLiteral("/public/collection/v1/objects/");

// A width or height of 0 leaves its key out, which makes a link of unknown size rather than one of
// size 0.
QJsonObject nasaLink(const QString &rel, const QString &href, int width = 0, int height = 0)
{
    QJsonObject own{{"rel", rel}, {"href", href}};
    if (width > 0)
        own.insert("width", width);
    if (height > 0)
        own.insert("height", height);
    return own;
}

// Without a photographer the record carries an empty text, and the row's `by` then falls back to
// the center, JSC.
QJsonObject item(const QString &id, const QJsonArray &links, const QString &photographer = {})
{
    const QJsonObject record{{"nasa_id", id},
                             {"title", "Title " + id},
                             {"photographer", photographer},
                             {"center", "JSC"},
                             {"date_created", "1969-07-20T00:00:00Z"}};
    return {{"data", QJsonArray{record}}, {"links", links}};
}

QJsonObject nasaPage(const QJsonArray &items)
{
    return {{"collection", QJsonObject{{"items", items}}}};
}

// `count` items that each give a row.
QJsonArray plainItems(int count)
{
    // Only the canonical link is given and it has no size. A count of 0 makes an empty page, which
    // the page cases below rely on.
    QJsonArray items;
    for (int k = 0; k < count; ++k)
        items.append(item(QStringLiteral("i%1").arg(k), {nasaLink("canonical", QStringLiteral("https://images-assets.nasa.gov/%1~orig.jpg").arg(k))}));
    return items;
}

// The page numbers come back as text in the order they were asked, so a repeated or skipped page
// shows.
QStringList nasaPages()
{
    QStringList pages;
    for (const auto &request : requests(kNasaHost, "/search"))
        pages << request.query().queryItemValue("page");
    return pages;
}
} // namespace

class Collections : public ::testing::Test
{
protected:
    // No handler is put in by default; each test serves the addresses it needs.
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Collections, NasaRowsTakeTheCanonicalElseTheWidestLinkAndEveryRecordARank)
{
    // The first item lists its canonical link last, behind one with a known size, so neither place
    // nor size may decide against it. In the last item two links are 1920 wide: the earlier one
    // wins although the later is a pixel higher, because only the width is compared.
    web.handle(kNasaHost, "/search", [](const FixtureWeb::Request &) {
        return json(nasaPage({
            item("moon 1/a",
                 {nasaLink("preview", "https://images-assets.nasa.gov/m1~thumb.jpg"),
                  nasaLink("alternate", "https://images-assets.nasa.gov/m1~large.jpg", 1920, 1080),
                  nasaLink("canonical", "https://images-assets.nasa.gov/m1~orig.jpg")},
                 "Neil"),
            item("no link", {nasaLink("alternate", "https://images-assets.nasa.gov/unsized.jpg")}),
            QJsonObject{{"data", QJsonArray{}}, {"links", QJsonArray{}}},
            item("m2",
                 {nasaLink("alternate", "https://images-assets.nasa.gov/m2~small.jpg", 640, 360),
                  nasaLink("alternate", "https://images-assets.nasa.gov/m2~large.jpg", 1920, 1080),
                  nasaLink("alternate", "https://images-assets.nasa.gov/m2~large2.jpg", 1920, 1081)}),
        }));
    });

    // More results are wanted, yet one request is enough: four items are fewer than the 100 of a
    // full page.
    const Outcome outcome = search(&Engines::nasa, "nasa", words("moon", true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kNasaHost, "/search"), QStringList{"/search?media_type=image&page_size=100&page=1&q=moon"});
    // The canonical link has no size, so the row says 0x0 and doesn't borrow the 1920x1080 of the
    // other link. The id "moon 1/a" must have its space and slash encoded to stay one part of the
    // details address. Without a preview link, m2 uses its full picture as the thumbnail.
    EXPECT_EQ(rows(outcome).join(u'\n').toStdString(),
              QStringList({
                  "0 https://images-assets.nasa.gov/m1~orig.jpg | https://images-assets.nasa.gov/m1~thumb.jpg | "
                  "https://images.nasa.gov/details/moon%201%2Fa | Title moon 1/a | images.nasa.gov | 0x0 | web |  | 0",
                  // The record without a usable link took rank 1; the empty item took none.
                  "2 https://images-assets.nasa.gov/m2~large.jpg | https://images-assets.nasa.gov/m2~large.jpg | "
                  "https://images.nasa.gov/details/m2 | Title m2 | images.nasa.gov | 1920x1080 | web |  | 0",
              }).join(u'\n').toStdString());
    ASSERT_EQ(outcome.rows.size(), 2);
    EXPECT_EQ(outcome.rows[0].by, "Neil");
    EXPECT_EQ(outcome.rows[1].by, "JSC");
    // The time of day is cut from 1969-07-20T00:00:00Z.
    EXPECT_EQ(outcome.rows[0].date, "1969-07-20");
}

TEST_F(Collections, NasaPagesGoOnWhileFullUpToTheLimit)
{
    // The first two cases offer one full page more than may be asked, so it is the limit that ends
    // them and not a lack of pictures.
    const struct {
        const char *name;
        bool more;
        QList<int> sizes;
        QStringList pages;
    } cases[] = {
        {"two full pages without more", false, {100, 100, 100}, {"1", "2"}},
        {"five with more", true, {100, 100, 100, 100, 100, 100}, {"1", "2", "3", "4", "5"}},
        {"a short page ends", true, {99, 100}, {"1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The reset also drops the requests of the case before, which nasaPages() would otherwise
        // list again.
        web.reset();
        const QList<int> sizes = c.sizes;
        // Pages count from 1 and the list from 0, so page=1 takes sizes[0]. Past the end of the
        // list value() gives 0, which makes an empty page.
        web.handle(kNasaHost, "/search", [sizes](const FixtureWeb::Request &request) {
            return json(nasaPage(plainItems(sizes.value(request.query().queryItemValue("page").toInt() - 1))));
        });

        const Outcome outcome = search(&Engines::nasa, "nasa", words("moon", c.more));

        EXPECT_EQ(bingyahoo::endOf(outcome), "");
        EXPECT_EQ(nasaPages(), c.pages);
        ASSERT_FALSE(outcome.rows.isEmpty());
        // Ranks run on across pages and every item gives a row, so the last rank is one below the
        // number of rows: 99 rows end at rank 98.
        EXPECT_EQ(outcome.rows.last().rank, outcome.rows.size() - 1);
    }
}

TEST_F(Collections, NasaLogoWordsAndALaterFailure)
{
    // The first page is full, which makes the engine ask for the second, and that one fails.
    web.handle(kNasaHost, "/search", [](const FixtureWeb::Request &request) {
        if (request.query().queryItemValue("page") == u"2")
            return json({}, 502);
        return json(nasaPage(plainItems(100)));
    });

    const Outcome outcome = search(&Engines::nasa, "nasa", words("moon", false, true));

    // A failure on a later page is the end of the whole search, but the 100 rows already reported
    // stay.
    EXPECT_EQ(bingyahoo::endOf(outcome), "other: the site answered 502");
    EXPECT_EQ(outcome.rows.size(), 100);
    EXPECT_EQ(targets(kNasaHost, "/search"),
              (QStringList{"/search?media_type=image&page_size=100&page=1&q=moon%20logo",
                           "/search?media_type=image&page_size=100&page=2&q=moon%20logo"}));
}

// --- The Met ---

namespace {
QJsonObject metObject(int id, const QJsonArray &additional = {})
{
    // Odd ids have a small picture of their own and even ids an empty text, so that both ways to a
    // thumbnail are used. Object 1 has no artist, and objectDate is a number where the row has a
    // text.
    return {{"objectID", id},
            {"primaryImage", QStringLiteral("https://images.metmuseum.org/CRDImages/ep/original/o%1.jpg").arg(id)},
            {"primaryImageSmall", id % 2 ? QStringLiteral("https://images.metmuseum.org/CRDImages/ep/web-large/s%1.jpg").arg(id)
                                         : QString()},
            {"additionalImages", additional},
            {"title", QStringLiteral("Work %1").arg(id)},
            {"artistDisplayName", id == 1 ? QString() : QStringLiteral("Painter")},
            {"objectURL", QStringLiteral("https://www.metmuseum.org/art/collection/search/%1").arg(id)},
            {"objectDate", 1880 + id}};
}

// What the object requests met: their ids in order of arrival, and the most that were
// waiting for an answer at once (a held answer never comes).
struct Window {
    // An object handler holds it for its whole run, since it guards the three fields below. The
    // tests read them without it once the search is over.
    QMutex mutex;
    QStringList arrived;
    int open = 0;
    // The highest value `open` has had; it never goes down.
    int most = 0;
};

// The collection: the search answers `ids`; an object in `held` is never answered, one in
// `failing` answers 404, every other its record.
void serveMet(const QJsonArray &ids, const QSet<int> &held, const QSet<int> &failing, std::shared_ptr<Window> window)
{
    FixtureWeb::shared().handle(kMetHost, kMetSearch, [ids](const FixtureWeb::Request &) {
        // The answer lists all the ids whatever limit was asked, so cutting the list is left to
        // the engine.
        return json({{"total", ids.size()}, {"objectIDs", ids}});
    });
    // 120 covers the longest list of ids a test here serves.
    for (int id = 1; id <= 120; ++id) {
        // The handlers stay in the shared FixtureWeb when the test returns, so each copy keeps its
        // own share of the Window alive.
        FixtureWeb::shared().handle(kMetHost, kMetObjects + QString::number(id), [=](const FixtureWeb::Request &) {
            const QMutexLocker lock(&window->mutex);
            window->arrived << QString::number(id);
            ++window->open;
            window->most = std::max(window->most, window->open);
            FixtureWeb::Answer answer = json(metObject(id, {"https://images.metmuseum.org/CRDImages/ep/original/x.jpg",
                                                            "https://images.metmuseum.org/CRDImages/ep/original/y.jpg"}));
            // Returning here leaves the object counted in `open`, as its answer never comes.
            if (held.contains(id)) {
                answer.silent = true;
                return answer;
            }
            // An object that gets an answer is counted out before the lock is released, so between
            // handlers only held ones remain in `open`.
            --window->open;
            // The body is still a complete record; the status alone says that the object failed.
            if (failing.contains(id))
                answer.status = 404;
            return answer;
        });
    }
}

// Both ends are included: idList(1, 8) has eight ids.
QJsonArray idList(int from, int to)
{
    QJsonArray ids;
    for (int id = from; id <= to; ++id)
        ids.append(id);
    return ids;
}
} // namespace

TEST_F(Collections, MetAsksItsLimitAndMakesRowsInTheSearchOrder)
{
    auto window = std::make_shared<Window>();
    // Ids that read as 0 or less go before anything is asked.
    serveMet({3, "x", 0, -4, 1, "2", 10, 4, 5, 6, 7, 8, 9}, {}, {4}, window);

    const Outcome outcome = search(&Engines::met, "met", words("crown", false, true));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(targets(kMetHost, kMetSearch),
              QStringList{"/public/collection/v1.1/search?hasImages=true&limit=40&q=crown%20logo"});
    // Of the thirteen entries "x", 0 and -4 go, which leaves ten requests; the text "2" counts as
    // id 2.
    EXPECT_EQ(window->arrived.size(), 10);
    QStringList found;
    // The rank goes in by its own arg() because the form that takes many arguments accepts only
    // texts.
    for (const RawHit &hit : outcome.rows)
        found << QStringLiteral("%1 %2 | %3 | %4 | %5 | %6 | %7").arg(hit.rank).arg(hit.full, hit.thumb, hit.title, hit.by, hit.date, hit.site);
    const QString images = QStringLiteral("https://images.metmuseum.org/CRDImages/ep/");
    // Object 2 has no small picture, so its thumbnail is the original's address with original/
    // replaced by web-large/. Object 1 has no artist, so its title ends without a dash.
    EXPECT_EQ(found.mid(0, 3),
              (QStringList{
                  "0 " + images + "original/o3.jpg | " + images + "web-large/s3.jpg | Work 3 - Painter | Painter | 1883 | metmuseum.org",
                  "1 " + images + "original/o1.jpg | " + images + "web-large/s1.jpg | Work 1 |  | 1881 | metmuseum.org",
                  "2 " + images + "original/o2.jpg | " + images + "web-large/o2.jpg | Work 2 - Painter | Painter | 1882 | metmuseum.org",
              }));
    // Object 4 failed: the other nine, one row each, ranked 0 to 8 in the search's order.
    EXPECT_EQ(ranks(outcome), (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    // The fourth usable id is 10 and the fifth, 4, failed, so object 5 follows at once and the
    // ranks show no gap.
    EXPECT_TRUE(outcome.rows[3].page.endsWith("/10"));
    EXPECT_EQ(outcome.rows[4].page, "https://www.metmuseum.org/art/collection/search/5");
}

TEST_F(Collections, MetWithMoreAsksAHundredAndShowsEveryPictureOfAnObject)
{
    auto window = std::make_shared<Window>();
    serveMet({7}, {}, {}, window);

    const Outcome outcome = search(&Engines::met, "met", words("crown", true));

    EXPECT_EQ(targets(kMetHost, kMetSearch), QStringList{"/public/collection/v1.1/search?hasImages=true&limit=100&q=crown"});
    QStringList found;
    for (const RawHit &hit : outcome.rows)
        found << QStringLiteral("%1 %2 | %3 | %4").arg(hit.rank).arg(hit.full, hit.thumb, hit.title);
    const QString images = QStringLiteral("https://images.metmuseum.org/CRDImages/ep/");
    // Ranks count rows and not objects here: the main picture comes first, then the additional
    // ones with the same title and with thumbnails made from their own addresses.
    EXPECT_EQ(found, (QStringList{
                         "0 " + images + "original/o7.jpg | " + images + "web-large/s7.jpg | Work 7 - Painter",
                         "1 " + images + "original/x.jpg | " + images + "web-large/x.jpg | Work 7 - Painter",
                         "2 " + images + "original/y.jpg | " + images + "web-large/y.jpg | Work 7 - Painter",
                     }));
}

TEST_F(Collections, MetKeepsTheFirstFortyIdsOfALongAnswer)
{
    auto window = std::make_shared<Window>();
    // Three times the 40 that were asked for, so the engine itself has to cut the list.
    serveMet(idList(1, 120), {}, {}, window);

    const Outcome outcome = search(&Engines::met, "met", words("crown"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    QStringList expected;
    for (int id = 1; id <= 40; ++id)
        expected << QString::number(id);
    QStringList arrived = window->arrived;
    // Arrival order isn't fixed. Both lists are sorted as text, with "10" before "2", which does
    // no harm as it is the same for both.
    arrived.sort();
    expected.sort();
    EXPECT_EQ(arrived, expected);
    EXPECT_EQ(outcome.rows.size(), 40);
    EXPECT_LE(window->most, 4);
}

TEST_F(Collections, MetHoldsAtMostFourObjectRequestsInFlight)
{
    // Four held answers fill the window: nothing more is asked until the budget ends them.
    auto window = std::make_shared<Window>();
    serveMet(idList(1, 8), {1, 2, 3, 4}, {}, window);

    // The last argument is the time budget. Held answers use it up whole, so a small one keeps the
    // test short.
    const Outcome outcome = search([](EngineDriver &driver, Query query) { return Engines::metWithin(driver, query, 2); },
                                   "met", words("crown"));

    // Running out of the budget is a normal end, not a failure of the engine.
    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    // Four requests on their own connections may arrive in any order.
    QStringList arrived = window->arrived;
    arrived.sort();
    // A fifth request sent before one of the four had ended would show here as "5".
    EXPECT_EQ(arrived, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(window->most, 4);
    EXPECT_TRUE(outcome.rows.isEmpty());
}

TEST_F(Collections, MetRefillsTheWindowAroundHeldAnswersAndReportsWhatAnsweredInTime)
{
    auto window = std::make_shared<Window>();
    // Objects 2 and 5 keep two of the four places to the end, and the other eight have to pass
    // through what is left.
    serveMet(idList(1, 10), {2, 5}, {}, window);

    // The held answers keep the search to its whole budget; the budget leaves the other eight
    // time to answer on a busy machine.
    const Outcome outcome = search([](EngineDriver &driver, Query query) { return Engines::metWithin(driver, query, 6); },
                                   "met", words("crown"));

    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(window->arrived.size(), 10);
    EXPECT_LE(window->most, 4);
    QStringList pages;
    // The last part of the page address is the object's id.
    for (const RawHit &hit : outcome.rows)
        pages << hit.page.section(u'/', -1);
    // The rows follow the order of the search with the held ids left out, in whatever order the
    // answers came.
    EXPECT_EQ(pages, (QStringList{"1", "3", "4", "6", "7", "8", "9", "10"}));
    EXPECT_TRUE(test::logText().contains("The Met: 8 of 10 objects answered in time"));
}

TEST_F(Collections, MetFailsWithItsSearchAndEndsQuietlyWithoutIds)
{
    web.handle(kMetHost, kMetSearch, [](const FixtureWeb::Request &) { return json({}, 500); });
    Outcome outcome = search(&Engines::met, "met", words("crown"));
    EXPECT_EQ(bingyahoo::endOf(outcome), "other: the site answered 500");

    // Without this reset the count of search requests below would include the failed one.
    web.reset();
    // With nothing found the ids are null and not an empty list, and this has to read as no ids.
    web.handle(kMetHost, kMetSearch, [](const FixtureWeb::Request &) { return json({{"total", 0}, {"objectIDs", QJsonValue()}}); });
    outcome = search(&Engines::met, "met", words("crown"));
    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_TRUE(outcome.rows.isEmpty());
    EXPECT_EQ(requests(kMetHost, kMetSearch).size(), 1);
}

TEST_F(Collections, TheDispatchGivesThePublicInterfaceEnginesTheirSearches)
{
    // A key without a search of the wanted kind gives a value that tests as false, so a caller has
    // to check it before using it as the last part of this test does.
    for (const char *key : {"commons", "nasa", "met", "lemmy", "mastodon"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(Engines::flow(QString::fromLatin1(key), false));
        EXPECT_FALSE(Engines::flow(QString::fromLatin1(key), true));
    }
    EXPECT_TRUE(Engines::videoFlow("commons"));
    EXPECT_FALSE(Engines::videoFlow("nasa"));

    // The word search of "nasa" is the NASA engine itself.
    web.handle(kNasaHost, "/search", [](const FixtureWeb::Request &) { return json(nasaPage(plainItems(3))); });
    const Outcome outcome = search(*Engines::flow("nasa", false), "nasa", words("moon"));
    EXPECT_EQ(bingyahoo::endOf(outcome), "");
    EXPECT_EQ(outcome.rows.size(), 3);
    EXPECT_EQ(targets(kNasaHost, "/search"), QStringList{"/search?media_type=image&page_size=100&page=1&q=moon"});
}
