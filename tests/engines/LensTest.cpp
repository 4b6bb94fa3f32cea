/*
 * Runs the Lens engine against a fake web and checks both the requests it makes and the rows it
 * reports. The fixture answers the upload with a redirect to a results address, and serve() then
 * answers that address by its udm value, so a test decides only what the landing tab links to and
 * shows. The helpers build those pages as HTML, with targets and links escaped as they would stand
 * in a real page. Handlers and recorded requests live in one shared FixtureWeb, so a test sets its
 * answers before it searches and reads the requests afterwards.
 */
#include "engines/PhotoTesting.h"

#include <gtest/gtest.h>

using namespace photos;

namespace {
const QString kLens = QStringLiteral("lens.google.com");
const QString kGoogle = QStringLiteral("www.google.com");
// resultsPage puts this after the cards of each tab, so a served page has its end mark even when
// it has no cards.
const QString kEnded = QStringLiteral("<p>Looks like you've reached the end</p>");

// `target` must already be percent-encoded, since it goes into the link's query as it stands. The
// link is relative, so a row's full goto address shows that it was resolved against the results
// page's host.
QString card(const QString &target, const QString &inner, const QString &label = {})
{
    // The leading space keeps the attribute apart from the href before it. The label isn't
    // escaped, so it must hold no double quote.
    const QString aria = label.isEmpty() ? QString() : QStringLiteral(" aria-label=\"%1\"").arg(label);
    // All three texts go in with one arg call. Chained calls would search the filled text again
    // and take the %3 of a target's "%3A" for a place marker.
    return QStringLiteral("<div class=\"card\"><a href=\"/goto?url=%1&amp;ved=1\"%2>%3</a></div>").arg(target, aria, inner);
}

// `extra` follows the closing quote of src directly, so it has to bring its own leading space, as
// in ` width="32"`.
QString picture(const QString &source, const QString &extra = {})
{
    return QStringLiteral("<img src=\"%1\"%2>").arg(source, extra);
}

// A Lens results page: its tab links, then its cards.
QString resultsPage(const QString &visual, const QString &exact, const QStringList &cards)
{
    QString body;
    // An empty address leaves the link out, which is how a test says that the page doesn't offer
    // this tab.
    if (!visual.isEmpty())
        body += QStringLiteral("<a href=\"%1\">Visual matches</a>").arg(visual.toHtmlEscaped());
    // The empty span comes first inside the link, so the reader has to find the words "Exact
    // matches" behind another element.
    if (!exact.isEmpty())
        body += QStringLiteral("<a href=\"%1\"><span aria-hidden=\"true\"></span>Exact matches</a>").arg(exact.toHtmlEscaped());
    return body + cards.join(QString()) + kEnded;
}

// The cards of the similar tabs and the exact tab, each named after its tab.
QStringList similarCards(const QString &tab)
{
    return {card("https%3A%2F%2F" + tab + ".example%2Fa",
                 picture("https://encrypted-tbn0.gstatic.com/images?q=" + tab) + "<div>Cat from " + tab + "</div><div>" + tab + ".example</div>")};
}
} // namespace

class Lens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        web.reset();
        // Set after the reset, as the web is shared with other tests. The redirect's udm=26
        // selects the landing tab in serve(), and its vsrid=abc must turn up again in tab
        // addresses made from this one.
        web.handle(kLens, "/v3/upload", [](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{302, "", "text/html", {{"Location", "https://www.google.com/search?vsrid=abc&udm=26"}}};
        });
    }
    // Serves the results tabs; the landing tab (udm 26) offers `visual` and `exact`.
    void serve(const QString &visual, const QString &exact, const QStringList &landing)
    {
        // The three values are captured by copy because the handler runs during the search, after
        // serve() has returned.
        web.handle(kGoogle, "/search", [visual, exact, landing](const FixtureWeb::Request &request) {
            const QString tab = request.query().queryItemValue("udm");
            if (tab == u"26")
                return page(resultsPage(visual, exact, landing));
            // Neither this tab nor the exact one links to further tabs, so the landing page is the
            // only source of tab links.
            if (tab == u"44")
                return page(resultsPage({}, {}, similarCards("visual")));
            // Any other udm value, 48 among them, gets the exact tab with its single copy.
            const QStringList copies{card("https%3A%2F%2Fcopy.example%2Fp", picture("https://encrypted-tbn0.gstatic.com/images?q=copy")
                                                                                 + "<div>Copy</div><div>1024 x 768</div><div>copy.example</div>")};
            return page(resultsPage({}, {}, copies));
        });
    }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST_F(Lens, PostsThePictureAndReadsTheLandingTabThenTheExactMatches)
{
    // A title, the size with thousands commas and the site; a label with a date and a size
    // before the site's line; a favicon-only card; a deferred source over a placeholder; a
    // data picture of its own, tagged.
    const QString jpegData = QStringLiteral("data:image/jpeg;base64,/9j/4AAQSkZJRgABAQ");
    // The id dimg_1 joins the placeholder GIF of card f to the address in the closing script. The
    // script is the list's last entry, so the reader meets the card before the address it needs.
    const QStringList cards{
        card("https%3A%2F%2Fpets.example%2Fa", picture("https://encrypted-tbn0.gstatic.com/images?q=a")
                                                   + "<div>Tabby cat</div><div>1,200 × 800</div><div>pets.example</div>"),
        card("https%3A%2F%2Fnews.example%2Fb", picture("https://encrypted-tbn0.gstatic.com/images?q=b")
                                                   + "<div>Big story</div><div>640 x 480 news.example</div>",
             "Big story 12 Mar 2021 · 640 x 480 · more"),
        card("https%3A%2F%2Fsite.example%2Fc", picture("https://encrypted-tbn0.gstatic.com/images?q=c")
                                                   + "<div>site.example</div><div>A title</div>", "Labelled"),
        card("https%3A%2F%2Ficon.example%2Fd", picture("https://icon.example/favicon.ico") + "<div>Icon only</div>"),
        card("https%3A%2F%2Fsmall.example%2Fe", picture("https://small.example/e.jpg", " width=\"32\"") + "<div>Tiny</div>"),
        card("https%3A%2F%2Fdeferred.example%2Ff", picture("data:image/gif;base64,R0lGODlhAQABAAAAACw=", " id=\"dimg_1\"")
                                                       + "<div>deferred.example</div><div>Deferred</div>"),
        card("https%3A%2F%2Fdata.example%2Fg", picture(jpegData) + "<div>Inline</div><div>data.example</div>"),
        "<script>window.google = {ldi: {dimg_1: 'https://encrypted-tbn0.gstatic.com/images?q=deferred'}};</script>",
    };
    // The tab=v and tab=e marks appear only in these links. A request that carries tab=e therefore
    // proves that the page's own link was followed, not an address built from the results address.
    serve("https://www.google.com/search?vsrid=abc&udm=44&tab=v", "https://www.google.com/search?vsrid=abc&udm=48&tab=e", cards);

    const Outcome outcome = search(&Engines::lens, "google", photo());

    EXPECT_EQ(endOf(outcome), "");
    const auto uploads = requests(kLens, "/v3/upload");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].method, "POST");
    EXPECT_EQ(described(uploads[0]), QStringList{photoPart("encoded_image")});
    const QUrlQuery keys = uploads[0].query();
    EXPECT_EQ(keys.queryItemValue("hl"), "en");
    EXPECT_EQ(keys.queryItemValue("re"), "df");
    EXPECT_EQ(keys.queryItemValue("ep"), "gsbubb");
    // Only the form of this value is checked: exactly thirteen digits.
    EXPECT_TRUE(QRegularExpression("^\\d{13}$").match(keys.queryItemValue("st")).hasMatch()) << keys.queryItemValue("st").toStdString();
    // Without more results the visual tab is never loaded on its own.
    EXPECT_EQ(targets(kGoogle, "/search"), (QStringList{"/search?vsrid=abc&udm=26", "/search?vsrid=abc&udm=48&tab=e"}));

    QStringList found;
    // Each row becomes one line of text, so a failed comparison shows all of its fields at once. A
    // size the card doesn't give reads 0x0.
    for (const RawHit &hit : outcome.rows)
        found << QString::number(hit.rank) + u' ' + QStringList{hit.thumb, hit.page, hit.goto_, hit.title, hit.site,
                                                                QString::number(hit.width) + u'x' + QString::number(hit.height),
                                                                bingyahoo::kindName(hit.kind)}
                                                        .join(QStringLiteral(" | "));
    // Five of the seven cards give a row: the favicon card and the one with a picture 32 wide are
    // left out. The exact tab's copy is the sixth. The check must stop the test, as the lines
    // below index up to 5.
    ASSERT_EQ(found.size(), 6);
    // The page is the link's url value decoded, while the goto address keeps it encoded. "1,200 ×
    // 800" loses its comma and becomes 1200x800.
    EXPECT_EQ(found[0], "0 https://encrypted-tbn0.gstatic.com/images?q=a | https://pets.example/a | "
                        "https://www.google.com/goto?url=https%3A%2F%2Fpets.example%2Fa&ved=1 | Tabby cat | pets.example | 1200x800 | similar");
    EXPECT_EQ(found[1], "1 https://encrypted-tbn0.gstatic.com/images?q=b | https://news.example/b | "
                        "https://www.google.com/goto?url=https%3A%2F%2Fnews.example%2Fb&ved=1 | Big story | news.example | 640x480 | similar");
    // The card's label wins over the "A title" line in its text.
    EXPECT_EQ(found[2], "2 https://encrypted-tbn0.gstatic.com/images?q=c | https://site.example/c | "
                        "https://www.google.com/goto?url=https%3A%2F%2Fsite.example%2Fc&ved=1 | Labelled | site.example | 0x0 | similar");
    EXPECT_EQ(found[3], "3 https://encrypted-tbn0.gstatic.com/images?q=deferred | https://deferred.example/f | "
                        "https://www.google.com/goto?url=https%3A%2F%2Fdeferred.example%2Ff&ved=1 | Deferred | deferred.example | 0x0 | similar");
    // The picture's own data gets an mvi tag between its type and ";base64". The tag's value isn't
    // pinned here, so the text before and after it is checked apart.
    EXPECT_TRUE(found[4].startsWith("4 data:image/jpeg;mvi=")) << found[4].toStdString();
    EXPECT_TRUE(found[4].contains(";base64,/9j/4AAQSkZJRgABAQ | https://data.example/g"));
    // Copies rank from 0 again.
    EXPECT_EQ(found[5], "0 https://encrypted-tbn0.gstatic.com/images?q=copy | https://copy.example/p | "
                        "https://www.google.com/goto?url=https%3A%2F%2Fcopy.example%2Fp&ved=1 | Copy | copy.example | 1024x768 | copy");
}

// Tab links are opened with the user's cookies: one that isn't https on Google's own hosts
// counts as no link, and the tab's own address is made from the results address instead.
TEST_F(Lens, NeverOpensATabLinkOffGooglesOwnSecureHosts)
{
    // In order: a foreign host, Google's host without https, Google's host name as the front part
    // of a foreign one, and a foreign host that merely starts with "google.". The x=1 in each
    // would show in the requests if the link were followed.
    const char *const links[] = {
        "https://evil.example/search?udm=48&x=1",
        "http://www.google.com/search?vsrid=abc&udm=48&x=1",
        "https://www.google.com.evil.example/search?udm=48&x=1",
        "https://google.evil.example/search?udm=48&x=1",
    };
    for (const char *link : links) {
        SCOPED_TRACE(link);
        // Only the recorded requests are dropped; the upload answer from SetUp has to last through
        // all four links.
        web.clearRequests();
        serve({}, QString::fromLatin1(link), similarCards("landing"));

        const Outcome outcome = search(&Engines::lens, "google", photo());

        EXPECT_EQ(endOf(outcome), "");
        QStringList asked;
        // Uploads and thumbnails are left out and every other host is kept, so a request to a
        // foreign host would show. The scheme is kept too, or the plain http link would go
        // unnoticed.
        for (const auto &request : web.requests()) {
            if (request.host != kLens && !request.host.startsWith("encrypted-tbn"))
                asked << request.scheme + "://" + request.host + request.target();
        }
        // The second address is the results address with udm=26 changed to udm=48.
        EXPECT_EQ(asked, (QStringList{"https://www.google.com/search?vsrid=abc&udm=26", "https://www.google.com/search?vsrid=abc&udm=48"}));
        EXPECT_EQ(outcome.rows.size(), 2);
    }
}

TEST_F(Lens, WithMoreResultsReadsTheLandingTabThenTheVisualTabRankedAfterIt)
{
    // No exact link is offered, so the udm=48 request expected below has to be made from the
    // results address.
    serve("https://www.google.com/search?vsrid=abc&udm=44", {}, similarCards("landing"));

    const Outcome outcome = search(&Engines::lens, "google", photo(true));

    EXPECT_EQ(endOf(outcome), "");
    EXPECT_EQ(targets(kGoogle, "/search"),
              (QStringList{"/search?vsrid=abc&udm=26", "/search?vsrid=abc&udm=44", "/search?vsrid=abc&udm=48"}));
    QStringList found;
    for (const RawHit &hit : outcome.rows)
        found << QString::number(hit.rank) + u' ' + hit.page + u' ' + bingyahoo::kindName(hit.kind);
    // The visual tab's row goes on from the landing tab's rank 0 to 1, while the copy starts again
    // at 0.
    EXPECT_EQ(found, (QStringList{"0 https://landing.example/a similar", "1 https://visual.example/a similar", "0 https://copy.example/p copy"}));
}

TEST_F(Lens, ARobotCheckOnTheWayToTheResultsEndsTheEngine)
{
    // This takes the place of SetUp's redirect, so the search is sent to the robot check before it
    // reaches a results tab.
    web.handle(kLens, "/v3/upload", [](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{302, "", "text/html", {{"Location", "https://www.google.com/sorry/index?continue=x"}}};
    });
    const Outcome outcome = search(&Engines::lens, "google", photo());
    EXPECT_EQ(endOf(outcome), "robot: robot check");
    EXPECT_TRUE(targets(kGoogle, "/search").isEmpty());
}
