/*
 * Checks the way from a picture on a web page, shown in the app's own browser, to a search for
 * that picture: which picture is chosen, how its bytes are fetched, and what the shared
 * SearchModel holds afterwards. Pages and pictures come from the fixture web. A browser test opens
 * a page, calls mark(), starts the search, then waits in expectSearchedSize() or expectNotice().
 * mark() has to come before the search, because the outcome is read as a change from the state it
 * left. The pictures of a test differ in size, so the width and height in the query tell which one
 * was taken.
 */
#include "app/PagePicture.h"

#include "BrowserTesting.h"
#include "app/BrowserWebView.h"
#include "app/BrowserWindowController.h"
#include "engines/Engines.h"
#include "model/SearchModel.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

using test::FixtureWeb;

namespace {
// The referrer expected in the cross-site test spells this host out, so the two have to change
// together.
const QString kSite = QStringLiteral("pics.example.org");

// Without margins and with block images, the first picture starts at the view's top left corner.
// The context menu test counts on that when it clicks at fixed points.
QByteArray page(const QByteArray &head, const QByteArray &body)
{
    return "<!doctype html><html><head><title>Pictures</title>" + head
        + "<style>body { margin: 0; } img { display: block; }</style></head><body>" + body + "</body></html>";
}

// An empty path matches every request to the host. The list covers everything recorded since the
// last clearRequests(), including what loading the page itself asked for.
QList<FixtureWeb::Request> requestsFor(const QString &host, const QString &path = {})
{
    QList<FixtureWeb::Request> found;
    for (const FixtureWeb::Request &request : FixtureWeb::shared().requests()) {
        if (request.host == host && (path.isEmpty() || request.path == path))
            found.append(request);
    }
    return found;
}
} // namespace

// The model is shared by the whole process, so SetUp clears what an earlier test may have left in
// it. The generation can't be reset this way and is compared with the value mark() stored.
class PagePictureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        // The searches started here need no engine: what counts is the picture they were given.
        QSet<QString> off;
        for (const EngineInfo &engine : Engines::all())
            off.insert(engine.key);
        model.setOff(off);
        model.setNotice(std::nullopt);
        // searched() expects no preparing line at the end, so one left over from another test
        // would fail this one.
        model.setPreparing(std::nullopt);
        // Counts how often the browser asks for the main window. The callback holds this fixture's
        // address.
        BrowserWindowController::showMain = [this] { ++shown; };
    }

    void TearDown() override
    {
        // The fixture is destroyed after this, so a callback left in place would count into a dead
        // object. Dropping it first also keeps the closing of the browsers from reaching it.
        BrowserWindowController::showMain = nullptr;
        test::closeBrowsers();
    }

    // Opens the page on the picture site and answers its view once loaded.
    BrowserWebView *show(const QString &path, const QByteArray &html)
    {
        // The page has to be served before the window opens, as loading asks for it at once. The
        // answer is null when no window came up, which callers check before using the view.
        test::servePage(kSite, path, html);
        BrowserWindowController *window = test::openLoaded(QUrl("https://" + kSite + path));
        return window ? window->current() : nullptr;
    }

    // Waits for the search to start or for a notice; true when a search started.
    bool searched()
    {
        // A new generation or a notice ends the wait, whichever comes first. If both are there, it
        // counts as a search.
        const bool ended = QTest::qWaitFor([&] { return model.generation() != generation || model.notice().has_value(); },
                                           60000);
        EXPECT_TRUE(ended) << "neither a search nor a notice";
        EXPECT_FALSE(model.preparing().has_value());
        return model.generation() != generation;
    }

    void expectSearchedSize(int width, int height)
    {
        // ASSERT leaves only this helper, not the test that called it, so a loop over cases goes
        // on to its next case.
        ASSERT_TRUE(searched()) << model.notice().value_or("").toStdString();
        EXPECT_EQ(model.query().width, width);
        EXPECT_EQ(model.query().height, height);
        EXPECT_FALSE(model.query().b64.isEmpty());
        EXPECT_FALSE(model.query().local);
    }

    void expectNotice(const char *notice)
    {
        // searched() does the waiting, so it must run before the notice is read. It also shows
        // that the failure started no search.
        EXPECT_FALSE(searched());
        EXPECT_EQ(model.notice(), std::optional<QString>(QString::fromUtf8(notice)));
    }

    // Call it right before each search, in loops too. A notice from the case before would end the
    // wait in searched() at once and look like a failure.
    void mark()
    {
        generation = model.generation();
        model.setNotice(std::nullopt);
    }

    SearchModel &model = SearchModel::shared();
    qint64 generation = 0;
    int shown = 0;
};

TEST(PagePictureRules, PagePointsFollowTheZoom)
{
    // The view's point is divided by the zoom, so 400 / 2.0 gives 200 and 300 / 2.0 gives 150.
    EXPECT_EQ(BrowserWebView::pagePoint({400, 300}, 2.0), QPointF(200, 150));
    EXPECT_EQ(BrowserWebView::pagePoint({400, 300}, 1.0), QPointF(400, 300));
    // The two scales multiply: 0.5 * 2.0 is 1, and the point stays as it is. In the case after it
    // a zoom of 0 counts as 0.1, so 40 becomes 400.
    EXPECT_EQ(BrowserWebView::pagePoint({400, 300}, 0.5, 2.0), QPointF(400, 300));
    // Each scale counts as at least 0.1.
    EXPECT_EQ(BrowserWebView::pagePoint({40, 30}, 0.0), QPointF(400, 300));
    // The script carries both coordinates with two decimals, and looks the point up just once.
    EXPECT_EQ(PagePicture::pointerScript({200, 150.5}).count("elementsFromPoint(200.00, 150.50)"), 1);
}

TEST(PagePictureRules, OnlyDataAddressesOfPicturesAreTaken)
{
    // The bytes are a real PNG, so the octet-stream case passes on its content although its type
    // names no picture. The SVG case has no base64 mark and is percent-encoded text instead.
    const QByteArray picture = test::png(3, 2);
    const struct {
        QString answer;
        bool taken;
    } cases[] = {
        {"data:image/png;base64," + picture.toBase64(), true},
        {"data:application/octet-stream;base64," + picture.toBase64(), true},
        {"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/%3E", true},
        {"data:text/html;base64," + QByteArray("<html></html>").toBase64(), false},
        {"data:image/png;base64,***", false},
        {"data:image/png,%zz", false},
        {"no comma", false},
        {"", false},
    };
    // The message shows only the first 50 characters, since an encoded picture can be long.
    for (const auto &c : cases)
        EXPECT_EQ(PagePicture::picture(c.answer).has_value(), c.taken) << c.answer.left(50).toStdString();
}

TEST_F(PagePictureTest, TheMainPictureIsTheLargestShownUnlessItIsSmallAndThePageDeclaresOne)
{
    test::servePicture(kSite, "/shown.png", test::png(150, 150));
    test::servePicture(kSite, "/big.png", test::png(250, 250));
    test::servePicture(kSite, "/declared.png", test::png(300, 200));
    test::servePicture(kSite, "/tiny.png", test::png(40, 30));
    test::servePicture(kSite, "/below.png", test::png(600, 500));
    // The 150 by 150 picture gives way to the declared one and the 250 by 250 one doesn't, so the
    // limit for small lies between them. In the last case both are shown at 150 by 150, an area of
    // 22500 each: the shown size decides, not the file's 250 by 250, and the first in the page
    // wins.
    const struct {
        const char *name;
        QByteArray head;
        QByteArray body;
        int width;
        int height;
    } cases[] = {
        {"small shown, declared", R"(<meta property="og:image" content="/declared.png">)",
         R"(<img src="/tiny.png"><img src="/shown.png">)", 300, 200},
        {"small shown, declared for twitter", R"(<meta name="twitter:image" content="declared.png">)",
         R"(<img src="/shown.png">)", 300, 200},
        {"small shown, nothing declared", "", R"(<img src="/tiny.png"><img src="/shown.png">)", 150, 150},
        {"big shown wins", R"(<meta property="og:image" content="/declared.png">)",
         R"(<img src="/shown.png"><img src="/big.png">)", 250, 250},
        {"the larger one out of sight", "",
         R"(<img src="/shown.png"><div style="height: 4000px"></div><img src="/below.png">)", 150, 150},
        {"same area: the first", "", R"(<img src="/shown.png"><img src="/big.png" width="150" height="150">)", 150, 150},
    };
    // Gives each case an address of its own, and at the end is the number of times the main window
    // should have been asked for.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        BrowserWebView *view = show(QStringLiteral("/main%1.html").arg(++n), page(c.head, c.body));
        ASSERT_TRUE(view);
        // The choice compares sizes, and an image that hasn't loaded may not have its size yet.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return test::runIn(view->page(), "Array.from(document.images).every(i => i.complete)").toBool();
        }, test::kPageWaitMs));
        mark();
        BrowserWindowController::windows().last()->searchPagePicture();
        expectSearchedSize(c.width, c.height);
    }
    EXPECT_EQ(shown, n);
}

TEST_F(PagePictureTest, APageWithoutAPictureSaysSo)
{
    BrowserWebView *view = show("/words.html", page("", "<p>Only words here.</p>"));
    ASSERT_TRUE(view);
    mark();
    BrowserWindowController::windows().last()->searchPagePicture();
    expectNotice("There's no picture on that page to search.");
    // A search that finds no picture leaves the main window alone.
    EXPECT_EQ(shown, 0);
}

TEST_F(PagePictureTest, ThePictureUnderThePointerIsTheWidestCandidatePosterOrBackground)
{
    test::servePicture(kSite, "/s.png", test::png(100, 80));
    test::servePicture(kSite, "/m.png", test::png(200, 160));
    test::servePicture(kSite, "/l.png", test::png(400, 320));
    test::servePicture(kSite, "/poster.png", test::png(320, 180));
    test::servePicture(kSite, "/back.png", test::png(90, 90));
    // Fixed positions put each element at a known place, so the points below hit exactly one of
    // them. The widest candidate stands in the middle of its srcset, so taking the first or the
    // last would give another size.
    BrowserWebView *view = show("/pointer.html", page("", R"html(
<img style="position:absolute; left:0; top:0; width:100px; height:80px" src="/s.png"
     srcset="/s.png 100w, /l.png 400w, /m.png 200w">
<img style="position:absolute; left:0; top:100px; width:100px; height:80px" src="/s.png" srcset="/m.png 1x, /l.png 2x">
<video style="position:absolute; left:0; top:200px; width:160px; height:90px" poster="/poster.png"></video>
<div style="position:absolute; left:0; top:300px; width:90px; height:90px; background-image:url('back.png')"></div>
<p style="position:absolute; left:0; top:420px">words</p>)html"));
    ASSERT_TRUE(view);
    const struct {
        QPointF point;
        int width;
        int height;
    } cases[] = {
        {{50, 40}, 400, 320},   // the widest candidate, not the shown size
        {{50, 140}, 400, 320},  // the densest one
        {{80, 245}, 320, 180},  // the video's poster
        {{45, 345}, 90, 90},    // the background picture
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.point.y());
        // Sets the point directly, as a right click would, so no menu has to open here.
        view->setMenuPoint(c.point);
        mark();
        view->searchImageAtPoint();
        expectSearchedSize(c.width, c.height);
    }

    // The last picture ends at 390, so this point has none under it. The notice differs from the
    // one for a whole page without pictures.
    view->setMenuPoint({10, 428});
    mark();
    view->searchImageAtPoint();
    expectNotice("Mirvo Media couldn't find the picture under the mouse.");
}

TEST_F(PagePictureTest, TheContextMenuOffersTheSearchOnlyOverAPicture)
{
    test::servePicture(kSite, "/menu.png", test::png(300, 200));
    BrowserWebView *view = show("/menu.html", page("", R"(<img src="/menu.png" width="300" height="200"><p>words</p>)"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::runIn(view->page(), "document.images[0].complete").toBool(); },
                                test::kPageWaitMs));
    // Becomes null by itself if the menu is deleted, so the lambda below never returns a dangling
    // menu.
    QPointer<QMenu> shownMenu;
    // Declared after shownMenu and so destroyed before it, which cuts the connection while the
    // variable it writes to still exists.
    QObject context;
    QObject::connect(view, &BrowserWebView::menuShown, &context, [&shownMenu](QMenu *menu) { shownMenu = menu; });
    const auto rightClick = [&](QPoint at) -> QMenu * {
        shownMenu.clear();
        // The web view passes its input to a child widget, its focus proxy, so a click sent to the
        // view itself might not reach the page.
        QWidget *target = view->focusProxy() ? view->focusProxy() : view;
        QTest::mouseClick(target, Qt::RightButton, {}, at);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shownMenu.isNull(); }, test::kPageWaitMs));
        return shownMenu;
    };

    QMenu *overPicture = rightClick({150, 100});
    ASSERT_TRUE(overPicture);
    ASSERT_FALSE(overPicture->actions().isEmpty());
    EXPECT_EQ(overPicture->actions().first()->text(), "Search Image with Mirvo Media");
    EXPECT_TRUE(overPicture->actions().value(1)->isSeparator());
    EXPECT_EQ(view->menuPoint(), QPointF(150, 100));
    overPicture->close();

    // Forgets the point of the first click, so that the empty point expected below can't be
    // confused with what that click left.
    view->setMenuPoint({});
    // The picture is 200 high and starts at the top, so 215 lies just under it.
    QMenu *overWords = rightClick({20, 215});
    ASSERT_TRUE(overWords);
    for (QAction *action : overWords->actions())
        EXPECT_NE(action->text(), "Search Image with Mirvo Media");
    EXPECT_EQ(view->menuPoint(), QPointF());
    overWords->close();

    // The item searches what is under the point where the menu opened.
    mark();
    overPicture = rightClick({150, 100});
    ASSERT_TRUE(overPicture);
    overPicture->actions().first()->trigger();
    expectSearchedSize(300, 200);
    overPicture->close();

    // At twice the size a point of the view lies at half its distance in the page.
    view->setZoomFactor(2.0);
    // The zoom reaches the page a little later. A narrower innerWidth shows that the page has been
    // laid out anew, and only then does the click land where it should.
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::runIn(view->page(), "window.innerWidth").toInt() < 700; },
                                test::kPageWaitMs));
    mark();
    // Taken as a page point, (400, 300) would lie outside the 300 by 200 picture. Halved to (200,
    // 150) it lies inside.
    overPicture = rightClick({400, 300});
    ASSERT_TRUE(overPicture);
    EXPECT_EQ(view->menuPoint(), QPointF(200, 150));
    overPicture->actions().first()->trigger();
    expectSearchedSize(300, 200);
}

TEST_F(PagePictureTest, APictureOfThePagesSiteIsFetchedByThePageWithItsCookies)
{
    // The picture is given only with the cookie that the page below sets, so a request without the
    // browser's cookies gets a 403.
    FixtureWeb::shared().handle(kSite, "/private.png", [](const FixtureWeb::Request &request) {
        if (!request.headers.value("cookie").contains("member=yes"))
            return FixtureWeb::Answer{403, "members only", "text/plain", {}};
        return FixtureWeb::Answer{200, test::png(220, 120), "image/png", {}};
    });
    FixtureWeb::shared().handle(kSite, "/members.html", [](const FixtureWeb::Request &) {
        // The page shows the picture at 300 by 200 while the file is 220 by 120, so the size in
        // the query proves that the file's own bytes were searched.
        return FixtureWeb::Answer{200, page("", R"(<img src="/private.png" width="300" height="200">)"),
                                  "text/html; charset=utf-8", {{"Set-Cookie", "member=yes; Path=/; Secure"}}};
    });
    const QUrl address("https://" + kSite + "/members.html");
    BrowserWindowController *window = test::openLoaded(address);
    ASSERT_TRUE(window);
    mark();
    window->searchPagePicture();
    expectSearchedSize(220, 120);
    // Every request for it came from the page: none went out on its own.
    const QList<FixtureWeb::Request> asked = requestsFor(kSite, "/private.png");
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(asked.isEmpty());
    for (const FixtureWeb::Request &request : asked) {
        // The browser engine adds this header to its requests, which tells them from those the app
        // sends by itself.
        EXPECT_TRUE(request.headers.contains("sec-fetch-mode"));
        EXPECT_EQ(request.headers.value("referer"), address.toEncoded());
    }
    EXPECT_EQ(shown, 1);
}

TEST_F(PagePictureTest, APictureThePageMayNotReadIsFetchedDirectlyWithThePageAsReferrer)
{
    test::servePicture("cdn.example.net", "/open.png", test::png(130, 170));
    BrowserWebView *view = show("/cross.html", page("", R"(<img src="https://cdn.example.net/open.png">)"));
    ASSERT_TRUE(view);
    // Drops the requests made while the page loaded, so only those of the search are looked at.
    FixtureWeb::shared().clearRequests();
    mark();
    view->searchPicture("https://cdn.example.net/open.png");
    expectSearchedSize(130, 170);
    // One direct request is enough. Attempts made through the page may be in the list as well and
    // don't count against it.
    bool direct = false;
    for (const FixtureWeb::Request &request : requestsFor("cdn.example.net", "/open.png"))
        direct = direct || (!request.headers.contains("sec-fetch-mode") && request.headers.value("referer") == "https://pics.example.org/cross.html");
    EXPECT_TRUE(direct);
}

TEST_F(PagePictureTest, APictureOnlyItsOwnSiteGivesComesThroughAPageOfThatSite)
{
    // The site answers only requests made from its own pages.
    FixtureWeb::shared().handle("guarded.example.net", "/photo.png", [](const FixtureWeb::Request &request) {
        // The browser sets this header itself, and a page on the picture site can't get the value
        // same-origin for another host. A search that succeeds must therefore have asked from a
        // page of the guarded host.
        if (request.headers.value("sec-fetch-site") != "same-origin")
            return FixtureWeb::Answer{403, "no", "text/plain", {}};
        return FixtureWeb::Answer{200, test::png(77, 55), "image/png", {}};
    });
    BrowserWebView *view = show("/guarded.html", page("", "<p>a page</p>"));
    ASSERT_TRUE(view);
    mark();
    view->searchPicture("https://guarded.example.net/photo.png");
    expectSearchedSize(77, 55);
}

TEST_F(PagePictureTest, ADataAddressIsSearchedWithoutTheNetwork)
{
    // The underscore is there because inline is a C++ keyword.
    const QByteArray inline_ = "data:image/png;base64," + test::png(260, 240).toBase64();
    BrowserWebView *view = show("/inline.html", page("", "<img src=\"" + inline_ + "\">"));
    ASSERT_TRUE(view);
    FixtureWeb::shared().clearRequests();
    mark();
    BrowserWindowController::windows().last()->searchPagePicture();
    expectSearchedSize(260, 240);
    // The browser may ask for the site's icon on its own at any time, so that request is allowed.
    // Any other would mean the picture went over the network.
    for (const FixtureWeb::Request &request : FixtureWeb::shared().requests())
        EXPECT_EQ(request.path, "/favicon.ico") << request.url().toString().toStdString();
}

TEST_F(PagePictureTest, APictureThatCannotBeHadSaysSoAndALocalSearchTurnsToTheWeb)
{
    BrowserWebView *view = show("/gone.html", page("", R"(<img src="https://gone.example.net/x.png" width="300" height="300">)"));
    ASSERT_TRUE(view);
    mark();
    view->searchPicture("https://gone.example.net/x.png");
    // No handler is set for this host, so the search has to end with a notice instead of waiting
    // on.
    expectNotice("That picture couldn't be downloaded.");

    test::servePicture(kSite, "/here.png", test::png(64, 48));
    // Starts from the local mode, so the checks below show that the search itself left it: the
    // query isn't local and the mode is photos again.
    model.setModeQuietly("local");
    mark();
    view->searchPicture("https://" + kSite + "/here.png");
    expectSearchedSize(64, 48);
    EXPECT_EQ(model.mode(), "photos");
}
