#include "engines/Engines.h"
#include "engines/Scripts.h"
#include "platform/Cancel.h"
#include "platform/PageHost.h"
#include "platform/WebPage.h"
#include "runtime/EngineDriver.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using test::FixtureWeb;

namespace {
using Clock = std::chrono::steady_clock;

const QString kGoogleHost = QStringLiteral("www.google.com");
const QString kGoogle = QStringLiteral("https://www.google.com");

// A harvest script for the turn tests: answers the rows the fixture page queued since the
// last read and counts the reads, so a test can tell how many turns ran.
const QString kCountingHarvest = QStringLiteral(R"((() => {
    window.__mvReads = (window.__mvReads || 0) + 1;
    if (__FINAL__)
        window.__mvLast = (window.__mvLast || 0) + 1;
    return JSON.stringify((window.__mvRows || []).splice(0));
})())");

QByteArray fixture(const QString &path)
{
    QFile file(QStringLiteral(MVI_FIXTURES_DIR "/web/www.google.com/") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("no fixture " + path.toStdString());
    return file.readAll();
}

FixtureWeb::Answer html(const QByteArray &body, int status = 200)
{
    return {status, body, "text/html; charset=utf-8", {}};
}

// One row as "rank full | thumb | page | title | site | WxH | kind", to compare whole rows.
QString described(const RawHit &hit)
{
    const char *kinds[] = {"copy", "similar", "web", "video"};
    return QStringLiteral("%1 %2 | %3 | %4 | %5 | %6 | %7x%8 | %9")
        .arg(hit.rank)
        .arg(hit.full, hit.thumb, hit.page, hit.title, hit.site)
        .arg(hit.width)
        .arg(hit.height)
        .arg(QString::fromLatin1(kinds[int(hit.kind)]));
}

QStringList described(const QList<RawHit> &hits)
{
    QStringList rows;
    for (const RawHit &hit : hits)
        rows << described(hit);
    return rows;
}

QList<qint64> ranks(const QList<RawHit> &hits)
{
    QList<qint64> list;
    for (const RawHit &hit : hits)
        list << hit.rank;
    return list;
}

// The tag a data address gets: FNV-1a and a Murmur-style step over its UTF-16 code units,
// each in base 36.
QString tagOf(const QString &address)
{
    quint32 a = 0x811c9dc5u;
    quint32 b = 0x9747b28cu;
    for (const QChar c : address) {
        a = (a ^ c.unicode()) * 0x01000193u;
        b = (b ^ c.unicode()) * 0x5bd1e995u;
    }
    return QString::number(a, 36) + QString::number(b, 36);
}

Query search(const QString &text)
{
    Query query = test::wordsQuery(text);
    query.more = false;
    return query;
}

double since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}
} // namespace

class Google : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        driver = std::make_unique<EngineDriver>(*Engines::byKey(QStringLiteral("google")));
        // As the scheduler does: a page needs its view for layout, scrolling and timers.
        PageHost::current()->place(driver->webView().page());
        driver->onFound = [this](const QList<RawHit> &hits) {
            found.append(hits);
            ++batches;
        };
        // An unanswered robot check gives up at once instead of waiting for a user.
        driver->onRobot = [this](bool waiting) {
            if (waiting)
                driver->userDeadline = EngineDriver::Clock::now();
        };
    }

    // Google's search page answers with one fixture page, whatever is searched.
    void serve(const QString &file)
    {
        web.handle(kGoogleHost, QStringLiteral("/search"),
                   [body = fixture(file)](const FixtureWeb::Request &) { return html(body); });
    }

    // The searches asked of Google, in order, as path and query.
    [[nodiscard]] QStringList searches() const
    {
        QStringList list;
        for (const auto &request : web.requests()) {
            if (request.host == kGoogleHost && request.path == u"/search")
                list << request.target();
        }
        return list;
    }

    [[nodiscard]] QStringList asked(const QString &pathStart) const
    {
        QStringList list;
        for (const auto &request : web.requests()) {
            if (request.host == kGoogleHost && request.path.startsWith(pathStart))
                list << request.target();
        }
        return list;
    }

    QString page(const QString &expression) { return test::await(driver->eval(expression)); }

    // Loads a turn-test page and harvests it with the counting script.
    qint64 deep(const QString &path, const QString &tile, qint64 offset, double seconds)
    {
        test::await(driver->load(kGoogle + path, 20));
        return test::await(Engines::googleDeep(*driver, search(QStringLiteral("cats")), kCountingHarvest, tile,
                                               HitKind::web, offset, seconds, false),
                           120000);
    }

    QString images(bool final)
    {
        QString script = Engines::googleReader(QStringLiteral("googleImages"));
        return page(script.replace(QStringLiteral("__FINAL__"), final ? QStringLiteral("true") : QStringLiteral("false")));
    }

    FixtureWeb &web = FixtureWeb::shared();
    std::unique_ptr<EngineDriver> driver;
    QList<RawHit> found;
    int batches = 0;
};

// The harvester's turns, with a harvest script that answers what the page queued.

TEST_F(Google, HarvestPressesMoreUntilThePageSaysItEnded)
{
    const qint64 next = deep(QStringLiteral("/deep/more.html"), QStringLiteral(".tile"), 500, 60);

    EXPECT_EQ(next, 506);
    EXPECT_EQ(ranks(found), (QList<qint64>{500, 501, 502, 503, 504, 505}));
    ASSERT_EQ(found.size(), 6);
    EXPECT_EQ(found[5].title, "Picture 6");
    EXPECT_EQ(found[5].kind, HitKind::web);
    // First read, a read after each of the two presses, then the last read: "end" needs no read.
    EXPECT_EQ(page("String(window.__mvReads)"), "4");
    EXPECT_EQ(page("String(window.__mvLast)"), "1");
    EXPECT_EQ(page("String(window.__mvClicks)"), "2");
    // Controls above the last tiles or in the page's chrome are never pressed.
    EXPECT_EQ(page("window.__mvWrong || 'none'"), "none");
}

TEST_F(Google, HarvestWithoutTurnsReadsFirstAndLastOnly)
{
    const struct {
        const char *why;
        const char *tile;
        double seconds;
    } cases[] = {
        {"no time left", ".tile", 0},
        {"the tile script answers nothing", "[[not a selector", 60},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        found.clear();
        EXPECT_EQ(deep(QStringLiteral("/deep/more.html"), QString::fromUtf8(c.tile), 7, c.seconds), 9);
        EXPECT_EQ(ranks(found), (QList<qint64>{7, 8}));
        EXPECT_EQ(page("String(window.__mvReads)"), "2");
        EXPECT_EQ(page("String(window.__mvLast)"), "1");
        EXPECT_EQ(page("String(window.__mvClicks)"), "0");
    }
}

TEST_F(Google, HarvestScrollsWhenNothingMayBePressedAndStopsAfterFourIdleTurns)
{
    const qint64 next = deep(QStringLiteral("/deep/grow.html?q=cats&udm=2"), QStringLiteral(".tile"), 0, 60);

    // Two scrolls bring a tile each; the third grows nothing but its height answer is new, so
    // the count starts after it; four turns with the same answer end the harvest.
    EXPECT_EQ(next, 4);
    EXPECT_EQ(ranks(found), (QList<qint64>{0, 1, 2, 3}));
    EXPECT_EQ(page("String(window.__mvReads)"), "9");
    // The "More results" link to another search was never followed.
    EXPECT_EQ(asked(QStringLiteral("/deep/")), QStringList{"/deep/grow.html?q=cats&udm=2"});
}

TEST_F(Google, HarvestFollowsOnlyTheNextPageOfTheSameSearch)
{
    const qint64 next = deep(QStringLiteral("/deep/next.html?q=cats&udm=2"), QStringLiteral(".tile"), 0, 60);

    EXPECT_EQ(next, 4);
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[2].title, "Picture 3");
    EXPECT_EQ(found[2].rank, 2);
    EXPECT_EQ(asked(QStringLiteral("/deep/")),
              (QStringList{"/deep/next.html?q=cats&udm=2", "/deep/next.html?q=cats&udm=2&start=10"}));
}

TEST_F(Google, HarvestEndsItsTurnsWhenAPressLeavesThePage)
{
    const qint64 next = deep(QStringLiteral("/deep/away.html"), QStringLiteral(".tile"), 0, 60);

    EXPECT_EQ(next, 2);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[1].title, "Landing");
    EXPECT_EQ(found[1].rank, 1);
    EXPECT_EQ(driver->webView().url().path(), "/deep/landing.html");
    // The new page got the last read alone.
    EXPECT_EQ(page("String(window.__mvReads)"), "1");
    EXPECT_EQ(page("String(window.__mvLast)"), "1");
}

TEST_F(Google, HarvestStopsWhenCancelled)
{
    driver->onFound = [this](const QList<RawHit> &hits) {
        found.append(hits);
        driver->token.cancel();
    };
    EXPECT_THROW(deep(QStringLiteral("/deep/grow.html?q=cats&udm=2"), QStringLiteral(".tile"), 0, 60), Cancelled);
    EXPECT_EQ(found.size(), 2);
}

// The Google Images harvest script, read by hand in the fixture page.

TEST_F(Google, ImagesScriptHoldsATileWithoutDataForOneRead)
{
    test::await(driver->load(kGoogle + QStringLiteral("/images/cats.html"), 20));
    const auto titles = [](const QString &answer) {
        QStringList list;
        for (const RawHit &hit : RawHit::list(answer))
            list << hit.title;
        return list;
    };
    const QString first = images(false);
    EXPECT_TRUE(first.contains("\"tiles\":6")) << first.toStdString();
    EXPECT_EQ(titles(first), (QStringList{"Tabby cat", "Black cat", "Kitten", "Cat drawing"}));
    // The grey cat has a real thumbnail but no data: it goes out with the next read.
    EXPECT_EQ(titles(images(false)), QStringList{"Grey cat"});
    // Nothing twice, and a placeholder without data never, not even in the last read.
    EXPECT_EQ(titles(images(false)), QStringList{});
    EXPECT_EQ(titles(images(true)), QStringList{});
}

TEST_F(Google, ImagesScriptTakesATileWithoutDataAtOnceInTheLastRead)
{
    test::await(driver->load(kGoogle + QStringLiteral("/images/cats.html"), 20));
    QStringList titles;
    for (const RawHit &hit : RawHit::list(images(true)))
        titles << hit.title;
    EXPECT_EQ(titles, (QStringList{"Tabby cat", "Black cat", "Grey cat", "Kitten", "Cat drawing"}));
}

TEST_F(Google, ImagesScriptAnswersNothingWithoutTiles)
{
    test::await(driver->load(kGoogle + QStringLiteral("/images/empty.html"), 20));
    EXPECT_EQ(images(false), "");
    EXPECT_EQ(images(true), "");
}

// Google by words, the whole flow against the fixture site.

TEST_F(Google, WordsHarvestThePictureTabToItsEnd)
{
    serve(QStringLiteral("images/cats.html"));
    test::await(Engines::googleWords(*driver, search(QStringLiteral("cats"))), 120000);

    const QString grey = QStringLiteral("data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ");
    const QString tagged = QStringLiteral("data:image/jpeg;mvi=") + tagOf(grey) + QStringLiteral(";base64,/9j/4AAQSkZJRgABAQ");
    const QStringList expected{
        "0 https://pets.example/full/a.jpg | https://encrypted-tbn0.gstatic.com/images?q=tbn:ldi-a | "
        "https://pets.example/a | Tabby cat | pets.example | 1200x900 | web",
        "1 https://photos.example/b.jpg?w=1&h=2 | https://encrypted-tbn0.gstatic.com/images?q=tbn:bbb | "
        "https://photos.example/b | Black cat | photos.example | 640x480 | web",
        "2 http://far.example/e.gif | https://encrypted-tbn0.gstatic.com/images?q=tbn:eee | "
        "https://far.example/e | Kitten |  | 400x300 | web",
        "3 https://art.example/h.png | data:image/png;mvi=k1;base64,iVBORw0KGgo | "
        "https://art.example/h | Cat drawing |  | 800x1000 | web",
        // Held back by the first read, then brought by the read after the press.
        "4  | " + tagged + " | https://blog.example/c | Grey cat | blog.example | 0x0 | web",
        "5 https://zoo.example/f.webp | https://encrypted-tbn1.gstatic.com/images?q=tbn:fff | "
        "https://zoo.example/f | Lion cub |  | 1920x1080 | web",
        "6 https://wild.example/g.jpg | https://encrypted-tbn2.gstatic.com/images?q=tbn:ggg | "
        "https://wild.example/g | Lynx | wild.example | 900x1600 | web",
    };
    EXPECT_EQ(described(found), expected);
    EXPECT_EQ(batches, 2);
    EXPECT_EQ(searches(), QStringList{"/search?q=cats&udm=2&hl=en&safe=active"});
    EXPECT_EQ(asked(QStringLiteral("/images/")), QStringList{"/images/cats-more.html"});
    EXPECT_EQ(page("window.__mvWrong || 'none'"), "none");
}

TEST_F(Google, WordsInALogoSearchMakeThreePassesAndMarkOffTopicRows)
{
    const struct {
        const char *text;
        const char *words;
    } cases[] = {
        {"apple", "apple%20logo"},
        {"Apple Logos", "Apple%20Logos"},
    };
    serve(QStringLiteral("images/brands.html"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        found.clear();
        web.clearRequests();
        Query query = search(QString::fromUtf8(c.text));
        query.logos = true;
        const auto start = Clock::now();
        test::await(Engines::googleWords(*driver, query), 120000);

        const QString words = QString::fromUtf8(c.words);
        EXPECT_EQ(searches(), (QStringList{
                                  "/search?q=" + words + "&udm=2&hl=en&safe=active",
                                  "/search?q=" + words + "&udm=2&hl=en&safe=active&tbs=ic:trans",
                                  "/search?q=" + words + "%20filetype%3Asvg&udm=2&hl=en&safe=active",
                              }));
        EXPECT_EQ(ranks(found), (QList<qint64>{0, 1, 10000, 10001, 20000, 20001}));
        for (const RawHit &hit : found) {
            SCOPED_TRACE(hit.title.toStdString());
            EXPECT_EQ(hit.offTopic, hit.title == u"Banana stand");
        }
        // Three settling pauses and two pauses between passes.
        EXPECT_GE(since(start), 2 * 3 + 3 * 1.2);
    }
}

TEST_F(Google, WordsForBigPicturesMakeFiveSizePasses)
{
    serve(QStringLiteral("images/brands.html"));
    Query query = search(QStringLiteral("mountains"));
    query.big = true;
    test::await(Engines::googleWords(*driver, query), 120000);

    QStringList expected;
    for (const char *tbs : {"isz:lt,islt:70mp", "isz:lt,islt:40mp", "isz:lt,islt:20mp", "isz:lt,islt:12mp", "isz:l"})
        expected << QStringLiteral("/search?q=mountains&udm=2&hl=en&safe=active&tbs=") + QString::fromLatin1(tbs);
    EXPECT_EQ(searches(), expected);
    EXPECT_EQ(ranks(found), (QList<qint64>{0, 1, 10000, 10001, 20000, 20001, 30000, 30001, 40000, 40001}));
    // Not a logo search: nothing is off topic.
    for (const RawHit &hit : found)
        EXPECT_FALSE(hit.offTopic);
}

TEST_F(Google, WordsStopAPageThatNeverEndsWhenItsTimeIsUp)
{
    serve(QStringLiteral("images/endless.html"));
    const auto start = Clock::now();
    test::await(Engines::googleWords(*driver, search(QStringLiteral("cats"))), 120000);
    const double took = since(start);

    // 1.2 s to settle and 8 s of harvest; the turn under way when the time runs out finishes.
    EXPECT_GE(took, 1.2 + 8);
    EXPECT_LT(took, 30); // far from the 60 s of a search for more
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].thumb.startsWith("data:image/png;mvi=")) << found[0].thumb.toStdString();
}

TEST_F(Google, WordsEndWithTheRobotError)
{
    web.handle(kGoogleHost, QStringLiteral("/sorry/index"), [](const FixtureWeb::Request &) {
        return html("<!doctype html><html><head><title>Google</title></head><body>Please wait.</body></html>", 429);
    });
    const struct {
        const char *why;
        FixtureWeb::Answer answer;
        const char *logged;
    } cases[] = {
        {"sent to the sorry page",
         {302, {}, "text/html", {{"Location", "https://www.google.com/sorry/index?continue=x"}}},
         "Google: robot check at https://www.google.com/sorry/index?continue=x"},
        {"a challenge page",
         html("<!doctype html><html><head><title>Just a moment...</title></head><body>Checking</body></html>"),
         "Google: robot check at https://www.google.com/search?q=cats"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        found.clear();
        web.handle(kGoogleHost, QStringLiteral("/search"), [answer = c.answer](const FixtureWeb::Request &) { return answer; });
        try {
            test::await(Engines::googleWords(*driver, search(QStringLiteral("cats"))), 120000);
            ADD_FAILURE() << "no robot error";
        } catch (const EngineError &error) {
            EXPECT_EQ(error.kind(), EngineError::Kind::robot);
        }
        EXPECT_TRUE(found.isEmpty());
        EXPECT_TRUE(test::logText().contains(QString::fromUtf8(c.logged))) << test::logText().toStdString();
    }
}

TEST_F(Google, WordsOnAPageWithNothingToReadEndWithoutRows)
{
    serve(QStringLiteral("images/empty.html"));
    test::await(Engines::googleWords(*driver, search(QStringLiteral("cats"))), 120000);
    EXPECT_TRUE(found.isEmpty());
    EXPECT_EQ(searches(), QStringList{"/search?q=cats&udm=2&hl=en&safe=active"});
}

TEST(GoogleWords, AreTheWordSearchOfTheGoogleEngine)
{
    using Function = QCoro::Task<> (*)(EngineDriver &, Query);
    const std::optional<EngineFlow> flow = Engines::flow(QStringLiteral("google"), false);
    ASSERT_TRUE(flow.has_value());
    const Function *target = flow->target<Function>();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(*target, &Engines::googleWords);
}

// The tab parameter of a results address.

TEST(GoogleTab, SetsTheTabParameter)
{
    const struct {
        const char *address;
        int tab;
        const char *result;
    } cases[] = {
        {"https://www.google.com/search?udm=2&q=cat", 44, "https://www.google.com/search?udm=44&q=cat"},
        {"https://www.google.com/search?q=cat", 44, "https://www.google.com/search?q=cat&udm=44"},
        {"https://www.google.com/search?q=cat&udm=2&hl=en&udm=12", 50, "https://www.google.com/search?q=cat&udm=50&hl=en&udm=50"},
        {"https://www.google.com/search?q=cat&udm=", 7, "https://www.google.com/search?q=cat&udm=&udm=7"},
        {"https://www.google.com/search?xudm=2", 3, "https://www.google.com/search?xudm=2&udm=3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Engines::googleTab(QString::fromUtf8(c.address), c.tab), c.result);
    }
}

TEST(GoogleTab, ReadsTheTabParameter)
{
    const struct {
        const char *address;
        const char *udm;
    } cases[] = {
        {"https://www.google.com/search?udm=2&q=cat", "2"},
        {"https://www.google.com/search?q=cat", ""},
        {"https://www.google.com/search?q=cat&udm=44&udm=2", "44"},
        {"https://www.google.com/search?udm&udm=3", ""},
        {"https://www.google.com/search?UDM=4", ""},
        {"https://www.google.com/search?q=a b&udm=2", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(Engines::udm(QString::fromUtf8(c.address)), c.udm);
    }
}
