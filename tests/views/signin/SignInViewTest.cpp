/*
 * Covers the sign-in view, its tiles, the dialog for the user's own sites and the window around
 * them. The own sites in Settings and the marks in SignIn::shared() outlive a test, so the fixture
 * resets both, and a test that starts with own sites stores them before it makes a view. Tiles are
 * looked up by object name: "site:" and a key, "mine:" and an address, or "add". Icons come from
 * FixtureWeb, and modal dialogs are answered by a timer queued before the click that opens them.
 * Drawing is judged by counting pixels of a brand colour in a grab.
 */
#include "views/signin/SignInView.h"

#include "app/BrowserWindowController.h"
#include "runtime/Settings.h"
#include "runtime/SignIn.h"
#include "runtime/SignInSites.h"
#include "support/Await.h"
#include "support/FixtureWeb.h"
#include "support/Grabs.h"
#include "views/look/Brand.h"
#include "views/look/SignInTiles.h"
#include "views/signin/SignInWindow.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <functional>

using test::FixtureWeb;

namespace {

// The form in which Settings holds one own site; the stored value is a QVariantList of these maps.
QVariantMap entry(const QString &name, const QString &url)
{
    return QVariantMap{{"name", name}, {"url", url}};
}

// A round badge with the site's initial, as the icon service would answer.
QByteArray iconFor(const QString &domain)
{
    static const QHash<QString, QColor> colours{
        {"google.com", QColor(66, 133, 244)}, {"yandex.com", QColor(252, 63, 29)}, {"x.com", QColor(20, 20, 20)},
        {"pinterest.com", QColor(230, 0, 35)}, {"reddit.com", QColor(255, 69, 0)}, {"instagram.com", QColor(193, 53, 132)},
        {"facebook.com", QColor(24, 119, 242)}, {"flickr.com", QColor(0, 99, 220)}, {"tumblr.com", QColor(0, 25, 53)},
        {"youtube.com", QColor(255, 0, 0)},
    };
    QImage image(128, 128, QImage::Format_ARGB32);
    // A new QImage holds whatever was in its memory, so it is cleared first. The corners outside
    // the circle then stay transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A domain missing from the table gets a dark grey badge, so a request for any host is still
    // answered with a picture.
    painter.setBrush(colours.value(domain, Qt::darkGray));
    painter.setPen(Qt::NoPen);
    // Taking 4 pixels off each side of the 128 leaves a circle 120 pixels across, with room for
    // its smoothed edge.
    painter.drawEllipse(image.rect().adjusted(4, 4, -4, -4));
    QFont font;
    font.setPixelSize(64);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, domain.left(1).toUpper());
    // The painter has to let go of the image before it is saved, as painting must be finished by
    // then.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void serveIcons()
{
    // The badge is drawn at each request from the `domain` item of the query. The size asked for
    // in `sz` is not read: the answer is 128 by 128 in any case.
    FixtureWeb::shared().handle("www.google.com", "/s2/favicons", [](const FixtureWeb::Request &request) {
        return FixtureWeb::Answer{200, iconFor(request.query().queryItemValue("domain")), "image/png", {}};
    });
}

// Gives null when no tile has the name, which the removal test uses as proof that a tile is gone.
// A test that calls click() on the result directly counts on the tile being there.
SignInTile *tileNamed(const SignInView &view, const QString &name)
{
    for (SignInTile *tile : view.tiles()) {
        if (tile->objectName() == name)
            return tile;
    }
    return nullptr;
}

// Answers the next modal dialog with `answer` once it is up.
void answerDialog(std::function<void(QDialog &)> answer)
{
    // A modal dialog runs an event loop inside the click that opens it, so code after that click
    // has to wait until it closes. A zero timer queued beforehand fires within that loop. `answer`
    // is captured by copy because this function has returned by then.
    QTimer::singleShot(0, [answer] {
        ASSERT_TRUE(QTest::qWaitFor([] { return qobject_cast<QDialog *>(QApplication::activeModalWidget()); }, 5000));
        answer(*qobject_cast<QDialog *>(QApplication::activeModalWidget()));
    });
}

void fillAndPress(QDialog &dialog, const QString &name, const QString &address, const QString &button)
{
    dialog.findChild<QLineEdit *>("name")->setText(name);
    dialog.findChild<QLineEdit *>("address")->setText(address);
    for (QPushButton *pushed : dialog.findChildren<QPushButton *>()) {
        if (pushed->text() == button) {
            // The click may close the dialog, so the function returns at once and touches neither
            // the dialog nor its buttons again.
            pushed->click();
            return;
        }
    }
    // When no button has the text, the dialog is still closed after the failure is noted; left
    // open, it would keep the test inside its event loop.
    ADD_FAILURE() << "no button " << button.toStdString();
    dialog.reject();
}

// Saves a picture of the widget for a person to look at, and checks that the tile that adds a
// site shows its plus in the accent.
void save(QWidget &widget, const SignInView &view, const QString &file)
{
    const QImage image = widget.grab().toImage();
    EXPECT_TRUE(test::saveGrab(image, file)) << file.toStdString();
    const SignInTile *add = tileNamed(view, "add");
    ASSERT_NE(add, nullptr);
    // The tile's rectangle in the coordinates of the grabbed widget, so that red elsewhere in the
    // picture is not counted. mapTo() needs the widget to be an ancestor of the tile, which holds
    // for the window as well as for the view itself.
    const QRect place(add->mapTo(&widget, QPoint(0, 0)), add->size());
    EXPECT_GT(test::pixelsOf(image, Brand::red(), place, 40), 10) << file.toStdString();
}

// The address the browser's shown tab went to.
bool showing(BrowserWindowController *browser, const QUrl &url)
{
    return QTest::qWaitFor([&] { return browser->current() && browser->current()->url() == url; }, 20000);
}

// The browser windows are counted for the whole process, and a test expects exactly one after its
// first click. One left open would spoil such a count.
void closeBrowsers()
{
    for (BrowserWindowController *window : BrowserWindowController::windows())
        window->close();
}
} // namespace

class SignInViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A suite run before in the same process may have left the views without a browser.
        BrowserWindowController::connectViews();
        Settings::remove(SignInSites::kSettingsKey);
        for (auto it = SignIn::marks().cbegin(); it != SignIn::marks().cend(); ++it)
            SignIn::shared().setState(it.key(), false);
    }
};

TEST_F(SignInViewTest, WithoutOwnSitesShowsTheSitesYouTubeAndTheAddTile)
{
    SignInView view;
    QStringList names;
    for (SignInTile *tile : view.tiles())
        names << tile->objectName();
    // The order counts as well as the names: ten sites at 0 to 9, then the add tile. Own sites go
    // between the two, which is where the index 10 in a later test comes from.
    EXPECT_EQ(names, (QStringList{"site:google", "site:yandex", "site:x", "site:pinterest", "site:reddit", "site:instagram",
                                  "site:facebook", "site:flickr", "site:tumblr", "site:youtube", "add"}));
    // isHidden() is asked because this view is not on the screen: isVisible() would be false here
    // whether or not the footnote had been hidden.
    EXPECT_TRUE(view.footnote()->isHidden());
    EXPECT_EQ(view.tiles().last()->caption(), "Add a site");
    EXPECT_EQ(view.checkAgain()->text(), "Check Again");
    EXPECT_GE(view.minimumWidth(), 520);
    EXPECT_GE(view.minimumHeight(), 520);
}

TEST_F(SignInViewTest, IconsAreAskedForTheSitesHostWithoutOneSignInLabel)
{
    const struct {
        const char *url;
        const char *host;
    } cases[] = {
        {"https://accounts.google.com/", "google.com"},
        {"https://passport.yandex.com/auth", "yandex.com"},
        {"https://identity.flickr.com/login", "flickr.com"},
        {"https://www.accounts.example.com/", "accounts.example.com"}, // one label only
        {"https://x.com/i/flow/login", "x.com"},
        {"https://www.youtube.com/", "youtube.com"},
        {"not an address", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SiteTile::iconHost(c.url), c.host) << c.url;
    EXPECT_EQ(SiteTile::iconAddress("google.com").toString(), "https://www.google.com/s2/favicons?sz=128&domain=google.com");

    // The handler has to be in place before the view is made: the tiles ask for their icons
    // although this view is not shown.
    serveIcons();
    SignInView view;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // all_of is also true for an empty list, so this wait means something only because the
        // view already has its tiles when its constructor returns.
        const QList<SiteTile *> sites = view.siteTiles();
        return std::all_of(sites.cbegin(), sites.cend(), [](SiteTile *tile) { return tile->hasIcon(); });
    }, 20000));
    QStringList asked;
    for (const FixtureWeb::Request &request : FixtureWeb::shared().requests()) {
        if (request.path == "/s2/favicons")
            asked << request.query().queryItemValue("domain");
    }
    // A view made earlier may still be asking too; what counts is which hosts are asked.
    asked.removeDuplicates();
    // Requests arrive in no fixed order, so the hosts are sorted before they are compared.
    asked.sort();
    EXPECT_EQ(asked, (QStringList{"facebook.com", "flickr.com", "google.com", "instagram.com", "pinterest.com",
                                  "reddit.com", "tumblr.com", "x.com", "yandex.com", "youtube.com"}));
}

TEST_F(SignInViewTest, SignedInTilesCarryTheMarkUntilARefreshFindsNoCookie)
{
    // These marks are set before the view exists, to show that new tiles read them. Yandex is
    // marked later, to show that a tile already made follows a change.
    SignIn::shared().setState("google", true);
    SignIn::shared().setState("youtube", true);
    SignInView view;
    auto *google = qobject_cast<SiteTile *>(tileNamed(view, "site:google"));
    auto *yandex = qobject_cast<SiteTile *>(tileNamed(view, "site:yandex"));
    auto *youTube = qobject_cast<SiteTile *>(tileNamed(view, "site:youtube"));
    ASSERT_TRUE(google && yandex && youTube);
    EXPECT_TRUE(google->isSignedIn());
    EXPECT_EQ(google->toolTip(), "Signed in: opens Google");
    EXPECT_FALSE(yandex->isSignedIn());
    EXPECT_EQ(yandex->toolTip(), "Sign in to Yandex");
    // The mark set for "youtube" above has no effect on this tile: it stays unmarked and keeps the
    // words of a site not signed in to.
    EXPECT_FALSE(youTube->isSignedIn());
    EXPECT_EQ(youTube->toolTip(), "Sign in to YouTube");
    // The green mark has its own help; the rest of the tile keeps the tile's.
    google->resize(google->sizeHint());
    EXPECT_EQ(google->toolTipAt(google->markRect().center()), "Signed in");
    // A point in the middle, 4 pixels above the bottom edge, lies in the caption and clear of the
    // mark.
    EXPECT_EQ(google->toolTipAt(QPointF(google->width() / 2.0, google->height() - 4.0)), "Signed in: opens Google");
    // Yandex has no mark at this moment, so the place where one would be answers with the tile's
    // own help.
    EXPECT_EQ(yandex->toolTipAt(yandex->markRect().center()), "Sign in to Yandex");
    EXPECT_GE(google->markRect().top(), 0) << "the mark lies inside the tile, where the pointer reaches it";

    SignIn::shared().setState("yandex", true);
    EXPECT_TRUE(yandex->isSignedIn());

    // The profile holds no session cookie, so the refresh clears every mark.
    test::await(SignIn::shared().reload());
    // await() returned only when the reload was over, so the tiles can be checked without polling.
    EXPECT_FALSE(google->isSignedIn());
    EXPECT_EQ(google->toolTip(), "Sign in to Google");
    EXPECT_FALSE(yandex->isSignedIn());
    EXPECT_EQ(youTube->toolTip(), "Sign in to YouTube");
}

TEST_F(SignInViewTest, ATileClickOpensItsPageInTheBrowser)
{
    Settings::setValue(SignInSites::kSettingsKey, QVariantList{entry("Shop", "https://shop.example.org/login")});
    SignInView view;
    tileNamed(view, "site:youtube")->click();
    // An ASSERT, because first() on the next line needs a list that is not empty.
    ASSERT_EQ(BrowserWindowController::windows().size(), 1);
    BrowserWindowController *browser = BrowserWindowController::windows().first();
    EXPECT_TRUE(showing(browser, QUrl("https://www.youtube.com/")));

    // A second click opens a tab of the same window.
    tileNamed(view, "mine:https://shop.example.org/login")->click();
    ASSERT_EQ(BrowserWindowController::windows().size(), 1);
    EXPECT_EQ(browser->tabs()->count(), 2);
    EXPECT_TRUE(showing(browser, QUrl("https://shop.example.org/login")));

    tileNamed(view, "site:pinterest")->click();
    EXPECT_TRUE(showing(browser, QUrl("https://www.pinterest.com/login/")));
    closeBrowsers();
}

TEST_F(SignInViewTest, OwnSitesAreListedWithTheirAddressAndCanBeRemoved)
{
    Settings::setValue(SignInSites::kSettingsKey,
                       QVariantList{entry("Shop", "https://shop.example.org/login"), entry("Forum", "https://forum.example.net")});
    SignInView view;
    EXPECT_FALSE(view.footnote()->isHidden());
    auto *shop = qobject_cast<MineTile *>(tileNamed(view, "mine:https://shop.example.org/login"));
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->name(), "Shop");
    EXPECT_EQ(shop->toolTip(), "https://shop.example.org/login");
    // The ten built-in tiles hold 0 to 9, so the first own site is at 10. With the second own site
    // and the add tile that makes 10 + 2 + 1 = 13.
    EXPECT_EQ(view.tiles().indexOf(shop), 10);
    EXPECT_EQ(view.tiles().size(), 13);
    ASSERT_EQ(shop->actions().size(), 2);
    EXPECT_EQ(shop->actions()[0]->text(), "Rename or Change the Address…");
    EXPECT_EQ(shop->actions()[1]->text(), "Remove");

    // The removal must reach the view's list, its tiles and the stored setting, so all three are
    // checked. `shop` is not used after this line; the tile is looked up again by name.
    shop->actions()[1]->trigger();
    EXPECT_EQ(view.mine().size(), 1);
    EXPECT_EQ(tileNamed(view, "mine:https://shop.example.org/login"), nullptr);
    EXPECT_EQ(SignInSites::load().size(), 1);

    // A change made elsewhere shows only in a view made afterwards.
    Settings::remove(SignInSites::kSettingsKey);
    EXPECT_EQ(view.mine().size(), 1);
    EXPECT_TRUE(SignInView().mine().isEmpty());
}

TEST_F(SignInViewTest, TheDialogAddsRenamesOrCancels)
{
    SignInView view;
    answerDialog([](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QLabel *>("message")->text(), "Add a site to sign in to");
        EXPECT_EQ(dialog.findChild<QLineEdit *>("name")->placeholderText(), "Name, e.g. My shop");
        EXPECT_EQ(dialog.findChild<QLineEdit *>("address")->placeholderText(), "Address, e.g. example.com/login");
        fillAndPress(dialog, "", "shop.example.org/login", "Add");
    });
    tileNamed(view, "add")->click();
    ASSERT_EQ(view.mine().size(), 1);
    EXPECT_EQ(view.mine()[0].value("name"), "shop.example.org");
    ASSERT_NE(tileNamed(view, "mine:https://shop.example.org/login"), nullptr);
    EXPECT_FALSE(view.footnote()->isHidden());

    answerDialog([](QDialog &dialog) {
        EXPECT_EQ(dialog.findChild<QLabel *>("message")->text(), "Change shop.example.org");
        // The dialog opens with the address as it was stored, scheme included, and not as it was
        // typed.
        EXPECT_EQ(dialog.findChild<QLineEdit *>("address")->text(), "https://shop.example.org/login");
        fillAndPress(dialog, "My shop", "https://shop.example.org/login", "Save");
    });
    tileNamed(view, "mine:https://shop.example.org/login")->actions()[0]->trigger();
    // The address is saved unchanged and so already stands in the list. It must count as a change
    // to that entry and not add a second one.
    ASSERT_EQ(view.mine().size(), 1);
    EXPECT_EQ(view.mine()[0].value("name"), "My shop");

    answerDialog([](QDialog &dialog) { fillAndPress(dialog, "Other", "other.example.org", "Cancel"); });
    tileNamed(view, "add")->click();
    // The view's list and the stored one are checked separately, since a cancelled dialog must
    // leave both as they were.
    EXPECT_EQ(view.mine().size(), 1);
    EXPECT_EQ(SignInSites::load().size(), 1);

    // The bare word "intranet" is not accepted as an address: pressing Add stores nothing, and the
    // one site from before remains.
    answerDialog([](QDialog &dialog) { fillAndPress(dialog, "Intranet", "intranet", "Add"); });
    tileNamed(view, "add")->click();
    EXPECT_EQ(SignInSites::load().size(), 1);
}

TEST_F(SignInViewTest, TheWindowIsMadeOnceAndDrawnWithTheBrand)
{
    serveIcons();
    Settings::setValue(SignInSites::kSettingsKey,
                       QVariantList{entry("My shop", "https://shop.example.org/login"),
                                    entry("Neighbourhood photo club", "https://club.example.net")});
    // The spy is connected before the window opens, so no change sent during the opening is
    // missed.
    QSignalSpy refreshed(&SignIn::shared(), &SignIn::changed);
    SignInWindow::showWindow();
    SignInWindow *window = SignInWindow::current();
    ASSERT_NE(window, nullptr);
    SignInWindow::showWindow();
    EXPECT_EQ(SignInWindow::current(), window);
    EXPECT_EQ(window->windowTitle(), "Sign In");
    EXPECT_EQ(window->size(), QSize(560, 620));
    EXPECT_TRUE(window->isVisible());

    // The refresh that showing started, then the marks to draw.
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.size() >= 2; }, 20000));
    // Marked only now because a refresh that finds no session cookie clears the marks. Set before
    // those two changes had come, they could be gone again by the time the picture is taken.
    SignIn::shared().setState("google", true);
    SignIn::shared().setState("pinterest", true);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QList<SiteTile *> sites = window->view()->siteTiles();
        return std::all_of(sites.cbegin(), sites.cend(), [](SiteTile *tile) { return tile->hasIcon(); });
    }, 20000));
    save(*window, *window->view(), "sign-in-window.png");

    // Alone, as the drawing mode draws it: 560 points wide.
    SignInView view;
    view.resize(560, 640);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // The second view has tiles of its own, so their icons are waited for separately.
        const QList<SiteTile *> sites = view.siteTiles();
        return std::all_of(sites.cbegin(), sites.cend(), [](SiteTile *tile) { return tile->hasIcon(); });
    }, 20000));
    save(view, view, "sign-in-view.png");

    // Closing may only hide the window. If it were deleted on closing, `window` would dangle here
    // and the next showWindow() would have to make another.
    window->close();
    EXPECT_FALSE(window->isVisible());
    SignInWindow::showWindow();
    EXPECT_EQ(SignInWindow::current(), window);
    EXPECT_TRUE(window->isVisible());
    window->close();
}

// Escape closes the window as it closes the other windows, keeping its frame; showing it again
// brings the same window back.
TEST_F(SignInViewTest, EscapeClosesTheWindowAsInTheOtherWindows)
{
    SignInWindow::showWindow();
    SignInWindow *window = SignInWindow::current();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->move(window->pos() + QPoint(7, 5));
    // Read back and not calculated, as the window system may place the window a little differently
    // from what was asked. The uneven offset helps tell a kept position from a default one.
    const QPoint moved = window->pos();

    // As typed: to whatever has the focus in the window.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape, Qt::ShiftModifier);
    // Escape closes the window only when pressed alone: with Shift held it must stay open.
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());

    SignInWindow::showWindow();
    EXPECT_EQ(SignInWindow::current(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), moved);
    window->close();
}

// The words a tile paints itself (the name under a site's square, "Add a site", the name in
// the square of a site of the user's own) take the text colour of the look the window wears:
// in the dark look they are light, in the light look dark.
TEST(SignInTiles, TheirWordsTakeTheTextColourOfTheLook)
{
    struct Look {
        const char *name;
        QColor ground;
        QColor text;
        QColor secondary;
    };
    const Look looks[] = {
        {"dark", Brand::Dark::ink(), Brand::Dark::text(), Brand::Dark::secondary()},
        {"light", Brand::Light::ink(), Brand::Light::text(), Brand::Light::secondary()},
    };
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name);
        QWidget window;
        QPalette palette;
        // The look reaches the tiles through the window's palette, which child widgets inherit.
        // Each of the three roles gets its colour from the same look, so words that kept the other
        // look's colour would not be counted below.
        palette.setColor(QPalette::Window, look.ground);
        palette.setColor(QPalette::WindowText, look.text);
        palette.setColor(QPalette::PlaceholderText, look.secondary);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        // No address, so no icon is asked for: the square keeps the name's first letter.
        auto *site = new SiteTile(QStringLiteral("Wikimedia Commons"), QString(), false, &window);
        // `window` is the parent of all three tiles and deletes them at the end of each pass, so
        // they are not freed here.
        auto *mine = new MineTile(QStringLiteral("Photo club"), QStringLiteral("https://club.example.net"), &window);
        auto *add = new AddTile(&window);
        int x = 0;
        for (SignInTile *tile : {static_cast<SignInTile *>(site), static_cast<SignInTile *>(mine), static_cast<SignInTile *>(add)}) {
            // The tiles stand side by side at x = 0, 120 and 240. Each is 110 wide with 10
            // between, so the window ends up 360 wide.
            tile->setGeometry(x, 0, 110, tile->sizeHint().height());
            x += 120;
        }
        window.resize(x, site->sizeHint().height());
        const QImage image = window.grab().toImage();
        EXPECT_TRUE(test::saveGrab(image, QStringLiteral("sign-in-tiles-%1.png").arg(QString::fromLatin1(look.name))));

        // The distance from the tile's top to the first row under its square; the words of a site
        // and of the add tile are looked for from there down.
        const int below = SignInTile::kTop + SignInTile::kSquare + SignInTile::kGap;
        // `mine` is left out because its name is painted inside the square, where the check after
        // this loop looks for it.
        for (SignInTile *tile : {static_cast<SignInTile *>(site), static_cast<SignInTile *>(add)}) {
            const QRect caption(tile->x(), below, tile->width(), tile->height() - below);
            EXPECT_GT(test::pixelsOf(image, look.text, caption, 40), 15) << tile->caption().toStdString() << ": no words under the square";
        }
        // The square is centred in the tile, so its left edge is half the spare width in. Moving 6
        // pixels further in on each side, and so taking 12 off both lengths, keeps the square's
        // edge out of the count.
        const QRect square(mine->x() + (mine->width() - SignInTile::kSquare) / 2 + 6, SignInTile::kTop + 6, SignInTile::kSquare - 12,
                           SignInTile::kSquare - 12);
        EXPECT_GT(test::pixelsOf(image, look.text, square, 40), 15) << "no name in the own site's square";
    }
}
