#include "engines/PageSearchTesting.h"

#include "runtime/SignIn.h"

#include <gtest/gtest.h>

using bingyahoo::endOf;
using bingyahoo::lines;
using test::FixtureWeb;

namespace {
const QString kX = QStringLiteral("https://x.com");
const QString kXSearch = QStringLiteral("https://x.com/search?q=cats&f=media&src=typed_query");

Query words(const QString &text, bool more = false, bool logos = false)
{
    Query query = test::wordsQuery(text);
    query.more = more;
    query.logos = logos;
    return query;
}

// One picture row as the reader answers it; ranks are added per read.
struct Shown {
    QString full;
    QString thumb;
    QString page;
    QString title;
};

// One row in one line: rank, addresses, title, site, size and kind. Joined by hand: the
// addresses hold escapes such as %3A that arg() would read as its own markers.
QString picture(const RawHit &row)
{
    return QString::number(row.rank) + u' '
        + QStringList{row.full, row.thumb, row.page, row.title, row.site,
                      QString::number(row.width) + u'x' + QString::number(row.height), bingyahoo::kindName(row.kind)}
              .join(QStringLiteral(" | "));
}

// A picture row of the collector: a web picture of no known size on no named site.
QString line(qint64 rank, const Shown &row)
{
    RawHit hit;
    hit.rank = rank;
    hit.full = row.full;
    hit.thumb = row.thumb;
    hit.page = row.page;
    hit.title = row.title;
    hit.kind = HitKind::web;
    return picture(hit);
}

// What the site was asked on the path of its search page (its pictures aside), in order.
QStringList searchesAsked(const QString &host, const QString &target)
{
    const QString path = target.section(u'?', 0, 0);
    QStringList out;
    for (const QString &asked : bingyahoo::asked(host)) {
        if (asked.section(u'?', 0, 0) == path)
            out << asked;
    }
    return out;
}

// Every read answers all the pictures shown then, ranked after everything read before.
QStringList readings(const QList<QList<Shown>> &reads)
{
    QStringList out;
    qint64 rank = 0;
    for (const QList<Shown> &read : reads) {
        for (const Shown &row : read)
            out << line(rank++, row);
    }
    return out;
}

QList<QList<Shown>> repeated(const QList<Shown> &read, int times)
{
    return QList<QList<Shown>>(times, read);
}

// The pictures of the X fixture page: post pictures only, each with its post.
const Shown kCat{"https://pbs.twimg.com/media/cat.svg?format=svg&name=orig",
                 "https://pbs.twimg.com/media/cat.svg?format=svg&name=small", kX + "/maker/status/101", "Cat on a chair"};
// Drawn 120 by 40, but its own size is 1200 by 400.
const Shown kWide{"https://pbs.twimg.com/media/wide.svg?name=orig", "https://pbs.twimg.com/media/wide.svg",
                  kX + "/maker/status/102", "A wide cat"};
// Shown in two posts; the first one counts.
const Shown kTwice{"https://pbs.twimg.com/media/twice.svg?name=orig", "https://pbs.twimg.com/media/twice.svg",
                   kX + "/maker/status/105", ""};
const Shown kDrawn{"https://pbs.twimg.com/media/drawn.svg?name=orig", "https://pbs.twimg.com/media/drawn.svg?name=small",
                   kX + "/maker/status/107", "Drawn as a background"};
const Shown kBanner{"https://pbs.twimg.com/media/banner.svg?name=orig", "https://pbs.twimg.com/media/banner.svg", "",
                    "Search banner"};

Shown loose(const QString &page)
{
    return {"https://pbs.twimg.com/media/loose.svg?name=orig", "https://pbs.twimg.com/media/loose.svg", page,
            "Cat without a post link"};
}

// The post the X page adds with its n-th scroll.
Shown late(int n)
{
    const QString address = QStringLiteral("https://pbs.twimg.com/media/late.svg?n=%1").arg(n);
    return {address + "&name=orig", address, kX + QStringLiteral("/maker/status/%1").arg(200 + n),
            QStringLiteral("Late cat %1").arg(n)};
}

// What the X page shows after `scrolls` scrolls: pictures first, the drawn background last.
QList<Shown> xPage(int scrolls)
{
    QList<Shown> rows{kCat, kWide, kTwice};
    for (int n = 1; n <= scrolls; ++n)
        rows << late(n);
    rows << kDrawn;
    return rows;
}

const QByteArray kNothingShown = "<!doctype html><html><body><p>Nothing to see yet.</p></body></html>";
} // namespace

class SitePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(SitePages, EachSiteIsAskedAtItsSearchPageWithTheWords)
{
    const struct {
        const char *key;
        Query query;
        const char *host;
        const char *target;
    } cases[] = {
        {"x", words("cats"), "x.com", "/search?q=cats&f=media&src=typed_query"},
        {"pinterest", words("cats"), "www.pinterest.com", "/search/pins/?q=cats&rs=typed"},
        {"instagram", words("cats"), "www.instagram.com", "/explore/search/keyword/?q=cats"},
        {"facebook", words("cats"), "www.facebook.com", "/search/photos/?q=cats"},
        {"500px", words("cats"), "500px.com", "/search?q=cats&type=photos&sort=relevance"},
        {"kaboompics", words("cats"), "kaboompics.com", "/gallery?search=cats"},
        {"x", words("cats & dogs"), "x.com", "/search?q=cats%20%26%20dogs&f=media&src=typed_query"},
        {"x", words("acme", false, true), "x.com", "/search?q=acme%20logo&f=media&src=typed_query"},
        // "\blogo" matches the start of Logos, but not the letters inside catalogo.
        {"x", words("Acme Logos", false, true), "x.com", "/search?q=Acme%20Logos&f=media&src=typed_query"},
        {"x", words("catalogo", false, true), "x.com", "/search?q=catalogo%20logo&f=media&src=typed_query"},
        {"kaboompics", words("acme", false, true), "kaboompics.com", "/gallery?search=acme%20logo"},
    };
    for (const auto &c : cases) {
        const QString host = QString::fromLatin1(c.host);
        const QString target = QString::fromLatin1(c.target);
        SCOPED_TRACE(target.toStdString());
        web.reset();
        // The site turns the search away with an empty error page, so the search ends at its
        // first load.
        web.handle(host, target.section(u'?', 0, 0), [](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{503, "", "text/plain", {}};
        });
        const std::optional<EngineFlow> flow = Engines::flow(QString::fromLatin1(c.key), false);
        ASSERT_TRUE(flow);
        pagesearch::Run run(*Engines::byKey(QString::fromLatin1(c.key)));

        const bingyahoo::Outcome &outcome = run((*flow)(run.driver, c.query));

        EXPECT_TRUE(endOf(outcome).startsWith(QStringLiteral("page: ") + Engines::byKey(QString::fromLatin1(c.key))->name + QStringLiteral(" answered 503"))) << endOf(outcome).toStdString();
        EXPECT_EQ(bingyahoo::asked(host), QStringList{target});
    }
}

TEST_F(SitePages, EachSiteReadsThePicturesOfItsPostsOnceMorePerScroll)
{
    const QString pinterest = QStringLiteral("https://www.pinterest.com");
    const QString instagram = QStringLiteral("https://www.instagram.com");
    const QString facebook = QStringLiteral("https://www.facebook.com");
    const QString px = QStringLiteral("https://500px.com");
    const QString kaboom = QStringLiteral("https://kaboompics.com");
    const QString insta = QStringLiteral("https://scontent.cdninstagram.com/v/t51/");
    const QString fb = QStringLiteral("https://scontent.xx.fbcdn.net/v/t39/");
    const struct {
        const char *key;
        const char *host;
        const char *target;
        int reads;
        QList<Shown> shown;
    } cases[] = {
        // The largest srcset candidate, then Pinterest's originals folder; the later of two
        // equal candidates wins; a board's cover has no pin.
        {"pinterest", "www.pinterest.com", "/search/pins/?q=cats&rs=typed", 5,
         {{"https://i.pinimg.com/originals/aa/bb/cat.svg", "https://i.pinimg.com/236x/aa/bb/cat.svg",
           pinterest + "/pin/1001/", "Sleeping cat"},
          {"https://i.pinimg.com/originals/dd/ee/kitten-copy.svg", "https://i.pinimg.com/236x/dd/ee/kitten.svg",
           pinterest + "/pin/1002/", ""}}},
        {"instagram", "www.instagram.com", "/explore/search/keyword/?q=cats", 4,
         {{insta + "post.svg?stp=dst-jpg_e35_p640x640&_nc_cat=1", insta + "post.svg?stp=dst-jpg_e35_p640x640&_nc_cat=1",
           instagram + "/p/Cq1AbC/", "Photo by Maker on May 1. May be an image of a cat."},
          {insta + "reel.svg?stp=dst-jpg_e15&_nc_cat=2", insta + "reel.svg?stp=dst-jpg_e15&_nc_cat=2",
           instagram + "/reel/Dr2XyZ/", "Reel by Maker"}}},
        // A picture passed through the site's proxy is the picture it wraps; a wrapped page
        // is no picture; Flickr's small size becomes its large one.
        {"facebook", "www.facebook.com", "/search/photos/?q=cats", 5,
         {{fb + "cat_n.svg?_nc_cat=1", fb + "cat_n.svg?_nc_cat=1", facebook + "/photo/?fbid=555&set=a.1",
           "May be an image of a cat"},
          {fb + "kitten_n.svg", fb + "kitten_n.svg", facebook + "/photo.php?fbid=556&set=a.2", "A kitten in a box"},
          {"https://news.example/pictures/cat.jpg",
           "https://external.xx.fbcdn.net/emg1/v/t13/1?url=https%3A%2F%2Fnews.example%2Fpictures%2Fcat.jpg&fb_obo=1",
           facebook + "/photo/?fbid=557", "Shared cat"},
          {"https://external.xx.fbcdn.net/emg1/v/t13/2?url=https%3A%2F%2Fnews.example%2Fstory&fb_obo=1",
           "https://external.xx.fbcdn.net/emg1/v/t13/2?url=https%3A%2F%2Fnews.example%2Fstory&fb_obo=1",
           facebook + "/photo/?fbid=558", "Shared story"},
          {"https://live.staticflickr.com/65535/123_abc_b.jpg", "https://live.staticflickr.com/65535/123_abc_m.jpg",
           facebook + "/photo/?fbid=559", "From Flickr"}}},
        {"500px", "500px.com", "/search?q=cats&type=photos&sort=relevance", 7,
         {{"https://drscdn.500px.org/photo/1001/q%3D50_h%3D450/v2?sig=abc",
           "https://drscdn.500px.org/photo/1001/q%3D50_h%3D450/v2?sig=abc", px + "/photo/1001/sleeping-cat-by-maker",
           "Sleeping cat by Maker"},
          {"https://drscdn.500px.org/photo/1002/q%3D50_h%3D450/v2?sig=def",
           "https://drscdn.500px.org/photo/1002/q%3D50_h%3D450/v2?sig=def", px + "/photo/1002/cat-in-the-snow-by-other",
           "Cat in the snow"}}},
        // Only a photo page with its number counts: the pattern's digit class arrives whole.
        {"kaboompics", "kaboompics.com", "/gallery?search=cats", 2,
         {{"https://kaboompics.com/cache/a/b/cat_on_a_sofa.jpeg", "https://kaboompics.com/cache/a/b/cat_on_a_sofa.jpeg",
           kaboom + "/photo/1234/cat-on-a-sofa/", "Cat on a sofa"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        web.clearRequests();
        const QString key = QString::fromLatin1(c.key);
        pagesearch::Run run(*Engines::byKey(key));

        const bingyahoo::Outcome &outcome = run((*Engines::flow(key, false))(run.driver, words("cats")));

        EXPECT_EQ(endOf(outcome), "");
        EXPECT_EQ(lines(outcome.rows, picture), readings(repeated(c.shown, c.reads)));
        // The page is read where it stands: no further pages are asked for.
        const QString target = QString::fromLatin1(c.target);
        EXPECT_EQ(searchesAsked(QString::fromLatin1(c.host), target), QStringList{target});
    }
}

TEST_F(SitePages, XReadsTheNewPostsOfEveryScrollAndScrollsFurtherForMore)
{
    const struct {
        bool more;
        int scrolls;
    } cases[] = {{false, 4}, {true, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.more ? "more" : "plain");
        web.clearRequests();
        pagesearch::Run run(*Engines::byKey("x"));

        const bingyahoo::Outcome &outcome = run(Engines::xPage(run.driver, words("cats", c.more)));

        EXPECT_EQ(endOf(outcome), "");
        QList<QList<Shown>> reads;
        for (int scrolls = 0; scrolls <= c.scrolls; ++scrolls)
            reads << xPage(scrolls);
        EXPECT_EQ(lines(outcome.rows, picture), readings(reads));
        EXPECT_EQ(bingyahoo::asked("x.com"), QStringList{"/search?q=cats&f=media&src=typed_query"});
    }
}

TEST_F(SitePages, NoScrollsReadsThePageOnceWhereItStands)
{
    pagesearch::Run run(*Engines::byKey("x"));

    const bingyahoo::Outcome &outcome =
        run(Engines::site(run.driver, words("cats"), kXSearch, QStringLiteral("/status/"), true, 0));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(lines(outcome.rows, picture), readings({xPage(0)}));
    EXPECT_EQ(test::await(run.driver.eval(QStringLiteral("String(scrollY)"))), "0");
}

TEST_F(SitePages, LinkPatternAndStrictChooseWhichPicturesCountAndTheirPages)
{
    pagesearch::Run run(*Engines::byKey("x"));
    test::await(run.driver.load(kXSearch, 30));
    const struct {
        const char *link;
        bool strict;
        QList<Shown> rows;
    } cases[] = {
        {"/status/", true, {kCat, kWide, kTwice, kDrawn}},
        // Not strict, a picture with only profile links near it (or none) is kept, without a page.
        {"/status/", false, {kBanner, kCat, kWide, loose(""), kTwice, kDrawn}},
        // With no pattern any link counts, and strict has nothing to hold on to.
        {"", true, {kBanner, kCat, kWide, loose(kX + "/other"), kTwice, kDrawn}},
        {"", false, {kBanner, kCat, kWide, loose(kX + "/other"), kTwice, kDrawn}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.link) + (c.strict ? " strict" : ""));
        const QString answer =
            test::await(run.driver.eval(Engines::pictureCollector(QString::fromLatin1(c.link), c.strict)));
        EXPECT_EQ(lines(RawHit::list(answer, 0, HitKind::web), picture), readings({c.rows}));
    }

    // A pattern is only ever a pattern: spliced into a quoted script string, this one would
    // rename the page, and the placeholder inside it would turn into a word.
    const QString hostile = QStringLiteral("('+(document.title='changed')+')|__STRICT__|/status/");
    const QString answer = test::await(run.driver.eval(Engines::pictureCollector(hostile, true)));
    EXPECT_EQ(lines(RawHit::list(answer, 0, HitKind::web), picture), readings({{kCat, kWide, kTwice, kDrawn}}));
    EXPECT_EQ(run.driver.webView().title(), "cats - Search / X");
}

TEST_F(SitePages, NothingShownEndsWithTheSitesSignInTest)
{
    const struct {
        const char *name;
        bool signedIn;
        FixtureWeb::Answer page;
        const char *end;
    } cases[] = {
        {"signed out", false, {200, kNothingShown, "text/html; charset=utf-8", {}}, "signIn: sign in needed"},
        {"signed in", true, {200, kNothingShown, "text/html; charset=utf-8", {}}, ""},
        // Sent to the sign-in page, the search ends before waiting for pictures.
        {"sent to sign in", true,
         {302, "", "text/html", {{"Location", "https://x.com/i/flow/login?redirect_after_login=%2Fsearch"}}},
         "signIn: sign in needed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        web.reset();
        web.handle("x.com", "/search", [page = c.page](const FixtureWeb::Request &) { return page; });
        web.handle("x.com", "/i/flow/login", [](const FixtureWeb::Request &) {
            return bingyahoo::html("<!doctype html><html><body><form>Sign in to X</form></body></html>");
        });
        SignIn::shared().setState("x", c.signedIn);
        pagesearch::Run run(*Engines::byKey("x"));

        const bingyahoo::Outcome &outcome =
            run(Engines::site(run.driver, words("cats"), kXSearch, QStringLiteral("/status/"), true, 0));

        EXPECT_EQ(endOf(outcome), c.end);
        EXPECT_TRUE(outcome.rows.isEmpty());
    }
}

TEST_F(SitePages, ACancelledSearchKeepsWhatItReported)
{
    pagesearch::Run run(*Engines::byKey("x"));
    run.onFound = [](EngineDriver &driver) { driver.token.cancel(); };

    const bingyahoo::Outcome &outcome = run(Engines::xPage(run.driver, words("cats")));

    EXPECT_EQ(endOf(outcome), "cancelled");
    EXPECT_EQ(lines(outcome.rows, picture), readings({xPage(0)}));
}
