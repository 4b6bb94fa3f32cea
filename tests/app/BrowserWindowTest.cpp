/*
 * Drives real browser windows against pages that a shared fixture web server answers, and checks
 * navigation, tabs, dialogs, downloads and sign-in from the outside, through widgets, signals and
 * the log. A test registers its pages before it loads them, opens a window, acts by typing,
 * clicking or running a script, and then waits with a time limit, because page work finishes in
 * the event loop and not when the call returns. Address parsing, routing by scheme and download
 * names are checked by tables that need no window. The window list, fixture handlers, sign-in
 * state, notice and Downloads folder are shared by the whole process, so the tests reset or
 * restore what they depend on.
 */
#include "app/BrowserWindowController.h"

#include "BrowserTesting.h"
#include "app/BrowserDownloads.h"
#include "app/BrowserPage.h"
#include "app/BrowserWebView.h"
#include "model/SearchModel.h"
#include "platform/Paths.h"
#include "runtime/SignIn.h"
#include "support/EngineTesting.h"
#include "support/FixtureWeb.h"
#include "support/Grabs.h"
#include "support/Looks.h"
#include "views/look/Brand.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>

using test::FixtureWeb;
using namespace std::chrono_literals;

namespace {
// Collects the addresses the system was asked to open.
class Outside final : public QObject
{
    Q_OBJECT
public:
    // Takes over the scheme for as long as the object lives, so it has to be made before the step
    // that may hand an address to the system.
    explicit Outside(const QString &scheme)
        : m_scheme(scheme)
    {
        // Qt finds the receiver by this name at run time. "take" must stay a public slot with one
        // QUrl argument: a rename would still compile, but no address would be collected.
        QDesktopServices::setUrlHandler(scheme, this, "take");
    }
    // Handlers are registered for the whole process, so the scheme is given back here; that
    // happens too when a failed ASSERT leaves the test early.
    ~Outside() override { QDesktopServices::unsetUrlHandler(m_scheme); }

    // Addresses in the order they came. Nothing empties the list, so a test compares it with all
    // that has been opened since the object was made.
    QList<QUrl> opened;

public Q_SLOTS:
    void take(const QUrl &url) { opened.append(url); }

private:
    // Kept because the destructor must name the same scheme to take the handler out again.
    QString m_scheme;
};

// Waits for the box that asks before an address leaves the browser, and gives null when none shows
// in time. The box comes back still open, for the caller to press. This suits a box that is shown
// without an event loop of its own; one that runs its own loop would hold this wait up, and goes
// through test::whenShown instead.
QMessageBox *question(BrowserWindowController *window)
{
    QMessageBox *found = nullptr;
    const bool up = QTest::qWaitFor([&] {
        found = window->findChild<QMessageBox *>(QStringLiteral("askOutside"));
        return found && found->isVisible();
    }, test::kPageWaitMs);
    // The search may have left a box in `found` that exists but is hidden, so the outcome of the
    // wait decides, not the pointer.
    return up ? found : nullptr;
}

// The middle of an element of the page, in the view's coordinates.
QPoint linkPoint(BrowserWebView *view, const QString &id)
{
    // The rectangle is measured from the corner of the visible page, so its middle can be clicked
    // as it is: an element at 0,0 that is 200 wide and 30 high gives 100,15.
    const QVariantList box = test::runIn(view->page(), QStringLiteral("(() => { const r = document.getElementById('%1')"
                                                                      ".getBoundingClientRect(); return [r.x + r.width / 2, r.y + r.height / 2]; })()")
                                                           .arg(id))
                                 .toList();
    // With no element of that id the script fails and its answer is no list of two numbers. The
    // null point that results lies at 0,0, so a misspelt id shows up as a click in the corner.
    return box.size() == 2 ? QPoint(qRound(box[0].toDouble()), qRound(box[1].toDouble())) : QPoint();
}

// Acts as a user who replaces the field's text and presses Return. Setting the text drops what
// stood there, so callers needn't clear the last address. The navigation has merely begun when
// this returns; callers wait for its outcome.
void type(BrowserWindowController *window, const QString &text)
{
    window->address()->setFocus();
    window->address()->setText(text);
    QTest::keyClick(window->address(), Qt::Key_Return);
}

// The offered name comes from the header and not from the path, so the same path can be loaded
// again and a test can offer a name that the path doesn't hint at. Callers compare the saved file
// with the body given here.
void serveDownload(const QString &path, const QByteArray &disposition)
{
    FixtureWeb::shared().handle("files.example.org", path, [disposition](const FixtureWeb::Request &) {
        return FixtureWeb::Answer{200, QByteArray("%PDF-1.4 tiny"), "application/octet-stream", {{"Content-Disposition", disposition}}};
    });
}
} // namespace

// Supplies the two pages that nearly all windows may come to, home and the search results. They
// are registered by path alone, and the query is left to vary: /imghp answers for the home address
// with its ?hl=en, and /search for whatever words were typed.
class BrowserWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::servePage("www.google.com", "/imghp", "<html><head><title>Images</title></head><body>home</body></html>");
        test::servePage("www.google.com", "/search", "<html><head><title>Results</title></head><body>results</body></html>");
    }
    // Runs after a failed ASSERT as well, so a test that stops halfway leaves no window to the
    // next one. Tests rely on this when they expect a first open to make a new window.
    void TearDown() override { test::closeBrowsers(); }
};

// The text is trimmed first, and blank text gives no address. Text with a scheme before "://" is
// taken as it stands; one word with a dot becomes an https address; the rest is searched for. So
// "example.org" is opened, while "localhost" has no dot and "kite.png in the sky" has blanks, and
// both are searched for.
TEST(BrowserAddress, TypedTextBecomesAnAddressOrASearch)
{
    const struct {
        const char *typed;
        const char *address; // "" for nothing
    } cases[] = {
        {"", ""},
        {"  \n\t ", ""},
        {"kites", "https://www.google.com/search?q=kites"},
        {"red kites", "https://www.google.com/search?q=red%20kites"},
        {"  red kites \n", "https://www.google.com/search?q=red%20kites"},
        {"a&b=c", "https://www.google.com/search?q=a%26b%3Dc"},
        {"éclair", "https://www.google.com/search?q=%C3%A9clair"},
        {"localhost", "https://www.google.com/search?q=localhost"}, // no dot
        {"kite.png in the sky", "https://www.google.com/search?q=kite.png%20in%20the%20sky"}, // a blank
        {"example.org", "https://example.org"},
        {" www.example.org/a/b?x=1 ", "https://www.example.org/a/b?x=1"},
        {"http://example.org/page", "http://example.org/page"},
        {"HTTPS://Example.org/", "https://example.org/"},
        {"file:///tmp/page.html", "file:///tmp/page.html"},
        {"zoommtg://zoom.us/join?confno=1", "zoommtg://zoom.us/join?confno=1"}, // handed on later
        {"://nothing", "https://www.google.com/search?q=%3A%2F%2Fnothing"},
    };
    for (const auto &c : cases) {
        const std::optional<QUrl> url = BrowserWindowController::addressFor(QString::fromUtf8(c.typed));
        // The fully encoded form is compared because the plain one would turn %20 back into a
        // blank and hide a missing escape. In "a&b=c" the escapes matter most: a bare & would end
        // the search words after "a". No address becomes a null string, which equals the empty one
        // in the table.
        EXPECT_EQ(url ? url->toString(QUrl::FullyEncoded) : QString(), QString::fromUtf8(c.address)) << c.typed;
    }
    EXPECT_EQ(BrowserWindowController::home().toString(), "https://www.google.com/imghp?hl=en");
}

// The route depends on the address, the kind of navigation and the frame, and on nothing a window
// holds. Web addresses load in either frame. A file loads in the main frame when typed, reloaded
// or reached through the history, and is refused when a page leads there. Another scheme goes to
// the system when typed, is asked about when a page chose it in the main frame, and is refused in
// an inner frame.
TEST(BrowserAddress, NavigationsAreRoutedByScheme)
{
    using Route = BrowserPage::Route;
    using Type = QWebEnginePage::NavigationType;
    const struct {
        const char *url;
        Type type;
        bool mainFrame;
        Route route;
    } cases[] = {
        {"https://www.example.org/", Type::NavigationTypeLinkClicked, true, Route::load},
        {"http://www.example.org/", Type::NavigationTypeRedirect, false, Route::load},
        {"HTTPS://www.example.org/", Type::NavigationTypeOther, true, Route::load},
        {"about:blank", Type::NavigationTypeOther, false, Route::load},
        {"data:text/html,hi", Type::NavigationTypeLinkClicked, true, Route::load},
        {"blob:https://www.example.org/1234", Type::NavigationTypeOther, true, Route::load},
        {"", Type::NavigationTypeOther, true, Route::load},
        {"file:///tmp/a.html", Type::NavigationTypeTyped, true, Route::load},
        {"file:///tmp/a.html", Type::NavigationTypeBackForward, true, Route::load},
        {"file:///tmp/a.html", Type::NavigationTypeReload, true, Route::load},
        {"file:///tmp/a.html", Type::NavigationTypeLinkClicked, true, Route::refuse},
        {"file:///tmp/a.html", Type::NavigationTypeRedirect, true, Route::refuse},
        {"file:///tmp/a.html", Type::NavigationTypeOther, true, Route::refuse},
        {"file:///tmp/a.html", Type::NavigationTypeTyped, false, Route::refuse},
        {"mailto:someone@example.org", Type::NavigationTypeLinkClicked, true, Route::ask},
        {"mailto:someone@example.org", Type::NavigationTypeOther, true, Route::ask},
        {"mailto:someone@example.org", Type::NavigationTypeLinkClicked, false, Route::refuse},
        {"zoommtg://zoom.us/join", Type::NavigationTypeTyped, true, Route::system},
    };
    // QUrl puts the scheme into small letters as it parses, so the HTTPS row reaches the router as
    // https.
    for (const auto &c : cases)
        EXPECT_EQ(BrowserPage::route(QUrl(QString::fromUtf8(c.url)), c.type, c.mainFrame), c.route) << c.url << " " << c.type;
}

TEST_F(BrowserWindowTest, OpeningWithoutAnAddressShowsHomeAndFocusesTheAddressField)
{
    // Holds because TearDown waits until the last window is gone; a window left over would take
    // the address as a new tab and spoil the counts below.
    EXPECT_TRUE(BrowserWindowController::windows().isEmpty());
    BrowserWindowController *window = test::openLoaded(QUrl());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->current()->url(), BrowserWindowController::home());
    EXPECT_EQ(window->focusWidget(), window->address());
    EXPECT_EQ(window->address()->placeholderText(), "Address or words");
    // The field is the user's while it has the focus.
    EXPECT_EQ(window->address()->text(), "");
    // The title is reported apart from the end of loading, so a loaded page is no promise that the
    // window already carries its title.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == "Images"; }, test::kPageWaitMs));

    // A given address opens in a new tab of the same window, without taking the field.
    const QUrl page("https://www.example.com/");
    EXPECT_EQ(test::openLoaded(page), window);
    EXPECT_EQ(window->tabs()->count(), 2);
    EXPECT_EQ(window->tabs()->currentIndex(), 1);
    // With the focus away from the field, the field is free to follow the page; that is why it
    // shows an address here and was empty before.
    EXPECT_NE(window->focusWidget(), window->address());
    EXPECT_EQ(window->address()->text(), page.toString());

    // Switching tabs shows the other tab's address.
    window->tabs()->setCurrentIndex(0);
    EXPECT_EQ(window->address()->text(), BrowserWindowController::home().toString());
    EXPECT_EQ(window->windowTitle(), "Images");

    // The tab bar's new-tab button opens the home page with the field ready for typing.
    auto *plus = window->findChild<QToolButton *>(QStringLiteral("newTab"));
    ASSERT_TRUE(plus);
    plus->click();
    // The tab is there as soon as the click returns, so its count and index need no wait; its page
    // does.
    EXPECT_EQ(window->tabs()->count(), 3);
    EXPECT_EQ(window->tabs()->currentIndex(), 2);
    EXPECT_TRUE(test::showsLoaded(window->current(), BrowserWindowController::home()));
    EXPECT_EQ(window->focusWidget(), window->address());
}

TEST_F(BrowserWindowTest, ANewWindowIsMadeWhenAskedForOrWhenNoneIsOpen)
{
    const QUrl page("https://www.example.com/");
    BrowserWindowController *first = test::openLoaded(page);
    BrowserWindowController *second = test::openLoaded(page, true);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // The list keeps the order of opening here, with the second window after the first.
    EXPECT_EQ(BrowserWindowController::windows(), (QList<BrowserWindowController *>{first, second}));
    // The next tab joins the frontmost window.
    EXPECT_EQ(test::openLoaded(page), second);
    EXPECT_EQ(second->tabs()->count(), 2);
    EXPECT_EQ(first->tabs()->count(), 1);

    // Closing the last tab closes its window.
    second->closeTab(1);
    // The tabs are closed from the end, so the index of the one that is left doesn't shift between
    // the two calls.
    second->closeTab(0);
    // The window leaves the list some time after its last tab has closed, so the count is waited
    // for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return BrowserWindowController::windows().size() == 1; }, 1000));
}

TEST_F(BrowserWindowTest, TheToolbarHoldsItsFiveItemsInOrder)
{
    BrowserWindowController *window = test::openLoaded(QUrl("https://www.example.com/"));
    QStringList items;
    for (QAction *action : window->toolbar()->actions()) {
        QWidget *widget = window->toolbar()->widgetForAction(action);
        // An action that holds a widget may have no name, and then the widget's name stands for
        // it. An item with neither adds an empty string, so an extra separator would fail the
        // comparison too.
        items << (action->objectName().isEmpty() && widget ? widget->objectName() : action->objectName());
    }
    EXPECT_EQ(items, (QStringList{"nav", "reload", "address", "search", "results"}));
    EXPECT_EQ(window->findChild<QAction *>("reload")->toolTip(), "Reload this page (Ctrl+R)");
    EXPECT_EQ(window->findChild<QAction *>("search")->toolTip(), "Search this page's main picture with Mirvo Media");
    EXPECT_EQ(window->findChild<QAction *>("results")->toolTip(), "Show the Mirvo Media results");
    // An action without a name is let off, since it may merely hold a widget. A named one must
    // have an icon.
    for (QAction *action : window->toolbar()->actions())
        EXPECT_FALSE(action->icon().isNull() && !action->objectName().isEmpty()) << action->objectName().toStdString();
    EXPECT_GE(window->address()->minimumWidth(), 360);
    const QImage shot = window->grab().toImage();
    EXPECT_TRUE(test::saveGrab(shot, QStringLiteral("browser.png")));
    // The page's address is written in its field, and the toolbar's buttons are drawn.
    QLineEdit *address = window->address();
    EXPECT_TRUE(test::drawnIn(shot, QRect(address->mapTo(window, QPoint(0, 0)), address->size())));
    QToolBar *bar = window->toolbar();
    // The strip from the bar's left edge to where the address field begins, over the bar's full
    // height. If the field began at 120, the strip would be 120 wide; the items that come before
    // the field lie in it.
    const QRect navigation(bar->mapTo(window, QPoint(0, 0)), QSize(address->mapTo(bar, QPoint(0, 0)).x(), bar->height()));
    EXPECT_TRUE(test::drawnIn(shot, navigation));

    // The results button brings the main window forward.
    int shown = 0;
    // The hook is shared by all windows and here holds a reference to a local counter. No ASSERT
    // may stand between this line and the reset, as an early return would leave the hook pointing
    // at a counter that is gone.
    BrowserWindowController::showMain = [&shown] { ++shown; };
    window->findChild<QAction *>("results")->trigger();
    EXPECT_EQ(shown, 1);
    BrowserWindowController::showMain = nullptr;
}

// The steps build on one another: the two addresses typed here are the history that the back and
// forward buttons walk at the end.
TEST_F(BrowserWindowTest, TheAddressFieldSearchesWordsAndOpensHosts)
{
    BrowserWindowController *window = test::openLoaded(QUrl("https://www.example.com/"));
    type(window, "red kites");
    EXPECT_TRUE(test::showsLoaded(window->current(), QUrl("https://www.google.com/search?q=red%20kites")));
    EXPECT_NE(window->focusWidget(), window->address());
    // The field shows the readable form, with the %20 of the address turned into a blank. The
    // address itself is still the encoded one checked above.
    EXPECT_EQ(window->address()->text(), "https://www.google.com/search?q=red kites");

    type(window, "www.example.com");
    EXPECT_TRUE(test::showsLoaded(window->current(), QUrl("https://www.example.com/")));

    // Blank text does nothing.
    const int requests = FixtureWeb::shared().requests().size();
    type(window, "   ");
    EXPECT_EQ(window->current()->url(), QUrl("https://www.example.com/"));
    // The address alone couldn't tell doing nothing from loading the same page again; the number
    // of requests can.
    EXPECT_EQ(FixtureWeb::shared().requests().size(), requests);

    // Back and forward follow the history.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->backButton()->isEnabled(); }, test::kPageWaitMs));
    // Typing an address starts a new end of the history, so nothing lies ahead. The history is now
    // example.com, the search, example.com, and one step back lands on the search with one page
    // ahead.
    EXPECT_FALSE(window->forwardButton()->isEnabled());
    window->backButton()->click();
    EXPECT_TRUE(test::showsLoaded(window->current(), QUrl("https://www.google.com/search?q=red%20kites")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->forwardButton()->isEnabled(); }, test::kPageWaitMs));
}

// An arrow that can be used is drawn in the look's text colour, one that can't is faded, in
// either look: back after a page has been left, forward before any has been gone back from.
TEST_F(BrowserWindowTest, TheArrowsAreInTheTextColourWhenUsableAndFadedWhenNot)
{
    // The line between usable and faded: the usable arrow must reach this contrast with the bar,
    // and the faded one must stay under it.
    constexpr double kSeen = 3.0;
    for (const Brand::Scheme scheme : {Brand::Scheme::dark, Brand::Scheme::light}) {
        // Made before the window, so the window is opened under this look, and kept to the end of
        // the turn, after the window has closed.
        const test::SchemeFor chosen(scheme);
        const QString look = scheme == Brand::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        SCOPED_TRACE(look.toStdString());
        BrowserWindowController *window = test::openLoaded(QUrl("https://www.example.com/"), true);
        ASSERT_TRUE(window);
        // One typed address puts both states into a single picture: there is now a page to go back
        // to and none to go forward to.
        type(window, "red kites");
        ASSERT_TRUE(test::showsLoaded(window->current(), QUrl("https://www.google.com/search?q=red%20kites")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->backButton()->isEnabled(); }, test::kPageWaitMs));
        ASSERT_FALSE(window->forwardButton()->isEnabled());
        // Lets pending updates of the buttons be dealt with before the picture is taken.
        QCoreApplication::processEvents();

        const QImage shot = window->grab().toImage();
        // The rectangles below are in widget units and the colours are read by image pixel. The
        // two agree at a ratio of 1; at 2, the point 10,10 of the window would be pixel 20,20.
        ASSERT_EQ(shot.devicePixelRatio(), 1.0);
        EXPECT_TRUE(test::saveGrab(shot, QStringLiteral("browser-arrows-%1.png").arg(look)));
        const auto area = [&](const QWidget *button) { return QRect(button->mapTo(window, QPoint(0, 0)), button->size()); };
        const QRect back = area(window->backButton());
        const QRect forward = area(window->forwardButton());
        // The bar's ground, at the arrows' corner.
        const QColor ground = shot.pixelColor(back.topLeft() + QPoint(1, 1));
        // Equal colours have a contrast of 1, so 1.2 leaves room for a slight shade. It also shows
        // that the sampled corner is the bar's ground and not part of an arrow, on which the
        // measures below depend.
        EXPECT_LT(test::contrast(ground, Brand::Look::ink()), 1.2) << ground.name().toStdString();
        const double usable = test::strongest(shot, back, ground);
        const double faded = test::strongest(shot, forward, ground);
        // A thin arrow's smoothed edges come short of the text colour itself.
        EXPECT_GE(usable, test::contrast(Brand::Look::text(), ground) * 0.75);
        // A floor of its own beside the share of the text colour. If the text's contrast were 12,
        // the share would ask for 9 and be the stricter one; under 4 the share falls below 3, and
        // this line decides.
        EXPECT_GE(usable, kSeen);
        // Together with the next line this gives the faded arrow a range: weak enough to look
        // unusable, yet over 1.3, so an arrow that isn't drawn at all doesn't pass as faded.
        EXPECT_LT(faded, kSeen);
        EXPECT_GT(faded, 1.3) << "the faded arrow isn't there at all";
        window->close();
        // The next look opens a window of its own; waiting here keeps a window drawn in the old
        // look out of that turn.
        ASSERT_TRUE(QTest::qWaitFor([] { return BrowserWindowController::windows().isEmpty(); }, 1000));
    }
}

// One tab goes down the three steps: a titled page, a page with a host but no title, and
// about:blank, which has neither. Using the same tab also shows that the earlier title doesn't
// linger.
TEST_F(BrowserWindowTest, TheTitleFallsBackToTheHostThenToBrowser)
{
    test::servePage("plain.example.org", "/untitled.html", "<html><body>no title here</body></html>");
    BrowserWindowController *window = test::openLoaded(QUrl("https://www.google.com/imghp?hl=en"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == "Images"; }, test::kPageWaitMs));
    window->load(QUrl("https://plain.example.org/untitled.html"));
    EXPECT_TRUE(test::showsLoaded(window->current(), QUrl("https://plain.example.org/untitled.html")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == "plain.example.org"; }, test::kPageWaitMs))
        << window->windowTitle().toStdString();
    window->load(QUrl("about:blank"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == "Browser"; }, test::kPageWaitMs))
        << window->windowTitle().toStdString();
}

// A page's title shows as it is in the window's title, its tab and the tab's help: "[*]" is
// no mark of changes, "&" marks no keyboard letter and markup is words.
TEST_F(BrowserWindowTest, APagesTitleShowsAsItIsInTheWindowAndItsTab)
{
    const QString title = QStringLiteral("R&B [*] <b>notes</b>");
    test::servePage("marks.example.org", "/page.html",
                    "<html><head><title>R&amp;B [*] &lt;b&gt;notes&lt;/b&gt;</title></head><body>marks</body></html>");
    BrowserWindowController *window = test::openLoaded(QUrl("https://marks.example.org/page.html"));
    // The native window has to exist, because its title is what is compared next. The widget's own
    // title would be given back just as it was set, before Qt deals with "[*]".
    ASSERT_TRUE(window->windowHandle());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowHandle()->title() == title; }, test::kPageWaitMs))
        << window->windowHandle()->title().toStdString();
    QTabWidget *tabs = window->tabs();
    const int index = tabs->indexOf(window->current());
    EXPECT_EQ(test::menuShown(tabs->tabText(index)), title);
    // A lone "&" in "R&B" would make Alt+B switch to this tab. An empty shortcut shows that the
    // mark has been escaped.
    EXPECT_TRUE(QKeySequence::mnemonic(tabs->tabText(index)).isEmpty());
    QTextDocument help;
    help.setHtml(tabs->tabToolTip(index));
    // Qt draws a tool tip as rich text when it looks like markup, and as plain words otherwise.
    // The test reads it the same way, so either way of keeping the title whole passes, as long as
    // the user sees the title unchanged.
    EXPECT_EQ(Qt::mightBeRichText(tabs->tabToolTip(index)) ? help.toPlainText() : tabs->tabToolTip(index), title);
}

TEST_F(BrowserWindowTest, PopUpsOpenAsTabsAndCloseTheirTab)
{
    test::servePage("pop.example.org", "/opener.html", "<html><head><title>Opener</title></head><body></body></html>");
    test::servePage("pop.example.org", "/child.html", "<html><head><title>Child</title></head><body></body></html>");
    BrowserWindowController *window = test::openLoaded(QUrl("https://pop.example.org/opener.html"));
    // The script asks for a window of a given size, and a tab is expected all the same. The
    // closing 'ok' gives the script a plain value to answer with, in place of the new window
    // object.
    test::runIn(window->current()->page(), "window.open('https://pop.example.org/child.html', 'child', 'width=300,height=200'); 'ok'");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->tabs()->count() == 2; }, test::kPageWaitMs));
    EXPECT_EQ(BrowserWindowController::windows().size(), 1);
    BrowserWebView *child = window->tab(1);
    // A pop-up comes to the front, as its page has something to show at once; the opener becomes
    // current again when it goes.
    EXPECT_EQ(window->current(), child);
    EXPECT_TRUE(test::showsLoaded(child, QUrl("https://pop.example.org/child.html")));

    // A pop-up that closes itself closes its tab.
    test::runIn(child->page(), "window.close(); 'ok'");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->tabs()->count() == 1; }, test::kPageWaitMs));
    EXPECT_EQ(window->current()->url(), QUrl("https://pop.example.org/opener.html"));
}

// The two ways to a file differ in who chose it. Typing the address counts as the user's choice
// and loads; the click on the page's link is the page's choice and is refused, though both files
// lie in the same folder.
TEST_F(BrowserWindowTest, ATypedFileAddressOpensButAPageCannotLeadToAFile)
{
    const QString folder = Paths::sub(*Paths::home(), "pages");
    QFile second(QDir(folder).filePath("second.html"));
    ASSERT_TRUE(second.open(QIODevice::WriteOnly));
    second.write("<html><head><title>Second</title></head><body>second</body></html>");
    // Closing writes the text out, so the page is complete on disk before the browser reads it.
    second.close();
    QFile first(QDir(folder).filePath("first.html"));
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    first.write("<html><head><title>First</title></head><body><a id=next href=\"second.html\">next</a></body></html>");
    first.close();
    const QUrl firstUrl = QUrl::fromLocalFile(first.fileName());

    BrowserWindowController *window = test::openLoaded(QUrl("https://www.example.com/"));
    type(window, firstUrl.toString());
    ASSERT_TRUE(test::showsLoaded(window->current(), firstUrl));

    test::runIn(window->current()->page(), "document.getElementById('next').click(); 'ok'");
    // A refused navigation changes nothing in the page that could be waited for, so the log line
    // marks the moment. The unchanged address and title mean something once the refusal is known
    // to have happened.
    EXPECT_TRUE(QTest::qWaitFor([] { return test::logText().contains("Browser: refused a page's way to file:"); },
                                test::kPageWaitMs));
    EXPECT_EQ(window->current()->url(), firstUrl);
    EXPECT_EQ(window->windowTitle(), "First");
}

TEST_F(BrowserWindowTest, OtherSchemesGoToTheSystemAfterAskingWhenThePageChoseThem)
{
    Outside outside("mirvo-test");
    test::servePage("links.example.org", "/links.html",
                    "<html><body><a id=app href=\"mirvo-test:hello\">app</a></body></html>");
    const QUrl page("https://links.example.org/links.html");
    BrowserWindowController *window = test::openLoaded(page);

    // A page's link asks first; Cancel keeps it from the system. (The web engine hands on
    // another scheme only for a real click.)
    const QPoint link = linkPoint(window->current(), "app");
    // The web view hands its input to an inner widget. Mouse events have to be sent to that one to
    // reach the page.
    QWidget *target = window->current()->focusProxy();
    ASSERT_TRUE(target);
    QTest::mouseClick(target, Qt::LeftButton, {}, link);
    QMessageBox *box = question(window);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->informativeText().contains("mirvo-test:hello"));
    EXPECT_TRUE(test::showsPlainText(box));
    test::press(box, "Cancel");
    // Checked before the second click, so an address sent in spite of Cancel can't be mistaken for
    // the one that Open sends.
    EXPECT_TRUE(outside.opened.isEmpty());

    QTest::mouseClick(target, Qt::LeftButton, {}, link);
    box = question(window);
    ASSERT_TRUE(box);
    test::press(box, "Open");
    EXPECT_EQ(outside.opened, (QList<QUrl>{QUrl("mirvo-test:hello")}));
    EXPECT_EQ(window->current()->url(), page);

    // What the user types goes without a question.
    type(window, "mirvo-test://typed/1");
    EXPECT_EQ(outside.opened.size(), 2);
    // value() gives an empty address if the second one never came, so a failure is reported
    // instead of reading past the end of the list.
    EXPECT_EQ(outside.opened.value(1), QUrl("mirvo-test://typed/1"));
    EXPECT_EQ(window->current()->url(), page);
}

// The link asks for a new tab, and where it leads is settled after that request. The tab has to go
// again whichever answer is given, and the page that held the link stays in front.
TEST_F(BrowserWindowTest, APopUpWhoseWayGoesToAnotherSchemeLeavesNoEmptyTab)
{
    Outside outside("mirvo-test");
    test::servePage("links.example.org", "/popup.html",
                    "<html><body><a id=app href=\"mirvo-test:away\" target=_blank>app</a></body></html>");
    const QUrl page("https://links.example.org/popup.html");
    BrowserWindowController *window = test::openLoaded(page);
    const QPoint link = linkPoint(window->current(), "app");
    QWidget *target = window->current()->focusProxy();
    ASSERT_TRUE(target);
    for (const char *answer : {"Cancel", "Open"}) {
        QTest::mouseClick(target, Qt::LeftButton, {}, link);
        QMessageBox *box = question(window);
        ASSERT_TRUE(box) << answer;
        test::press(box, answer);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->tabs()->count() == 1; }, test::kPageWaitMs)) << answer;
        EXPECT_EQ(window->current()->url(), page) << answer;
    }
    // One address after both rounds: Cancel sent nothing and Open sent it once.
    EXPECT_EQ(outside.opened, (QList<QUrl>{QUrl("mirvo-test:away")}));
}

TEST_F(BrowserWindowTest, AlertsAndConfirmationsShowTheHostAndThePagesText)
{
    test::servePage("ask.example.org", "/ask.html", "<html><body>ask</body></html>");
    BrowserWindowController *window = test::openLoaded(QUrl("https://ask.example.org/ask.html"));
    QWebEnginePage *page = window->current()->page();
    // Each case gives the script, the name of its dialog, the text expected in it, the button to
    // press and what the script must then yield. An alert has no result, so 'went on' after it
    // shows that the script ran on once the dialog was answered.
    const struct {
        const char *script;
        const char *box;
        const char *text;
        const char *button;
        QVariant answer;
    } cases[] = {
        {"confirm('Delete it?')", "confirm", "Delete it?", "OK", true},
        {"confirm('Delete it?')", "confirm", "Delete it?", "Cancel", false},
        {"alert('Saved.'); 'went on'", "alert", "Saved.", "OK", "went on"},
        // The page's text is shown as it is, never as markup.
        {"alert('<b>bold</b><img src=x>'); 'went on'", "alert", "<b>bold</b><img src=x>", "OK", "went on"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        QVariant answer;
        bool done = false;
        // The script stands still until the dialog is answered, so the answer has to come from
        // inside the wait. The first function presses the button when the dialog shows; the second
        // starts the script and waits for its value.
        const bool answered = test::whenShown<QMessageBox>(
            window, QString::fromUtf8(c.box),
            [&](QMessageBox *box) {
                EXPECT_EQ(box->text(), "ask.example.org");
                EXPECT_EQ(box->informativeText(), QString::fromUtf8(c.text));
                EXPECT_TRUE(test::showsPlainText(box));
                // The page waits for the answer.
                EXPECT_FALSE(done);
                test::press(box, QString::fromUtf8(c.button));
            },
            [&] {
                page->runJavaScript(QString::fromUtf8(c.script), [&](const QVariant &value) {
                    answer = value;
                    done = true;
                });
                return QTest::qWaitFor([&] { return done; }, test::kPageWaitMs);
            });
        // Stops at the first case that goes wrong, since the next script would run in a page that
        // may still be waiting.
        ASSERT_TRUE(answered);
        EXPECT_EQ(answer, c.answer);
    }

    // A prompt gets no answer, and no dialog: a dialog left up would be put away, failing.
    QTimer::singleShot(test::kPageWaitMs / 2, window, [window] {
        // This runs after 10 of the 20 seconds that runIn waits below, which leaves a script held
        // by a dialog time to answer. The timer is tied to the window and is dropped if the window
        // goes first.
        for (QDialog *dialog : window->findChildren<QDialog *>()) {
            if (dialog->isVisible()) {
                ADD_FAILURE() << "a dialog showed for the prompt";
                dialog->reject();
            }
        }
    });
    // A prompt without an answer gives null, and String() turns that into the word "null". This
    // tells it apart from the suggested 'me' and from a script that gave no value at all.
    EXPECT_EQ(test::runIn(page, "String(prompt('Your name?', 'me'))"), "null");
}

TEST_F(BrowserWindowTest, AFileInputGetsWhatIsChosenInItsDialog)
{
    // The folder must hold these two files and no others, because the case that chooses the whole
    // folder expects exactly their names.
    const QString folder = Paths::sub(*Paths::home(), "pick");
    for (const char *name : {"a.txt", "b.txt"}) {
        QFile file(QDir(folder).filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text");
    }
    // The inputs have fixed sizes and stand one under the other, so each has a middle of its own
    // to click. They differ in what they accept: one file, several files, or a folder with all
    // that is in it.
    test::servePage("forms.example.org", "/upload.html", R"(<html><body style="margin:0">
<input type=file id=one style="display:block; width:200px; height:30px">
<input type=file id=many multiple style="display:block; width:200px; height:30px">
<input type=file id=folder webkitdirectory style="display:block; width:200px; height:30px">
</body></html>)");
    BrowserWindowController *window = test::openLoaded(QUrl("https://forms.example.org/upload.html"));
    BrowserWebView *view = window->current();
    QWidget *target = view->focusProxy();
    ASSERT_TRUE(target);
    const struct {
        const char *input;
        QFileDialog::FileMode mode;
        QString choose; // what is typed into the dialog; empty to cancel it
        QStringList names;
    } cases[] = {
        {"one", QFileDialog::ExistingFile, "a.txt", {"a.txt"}},
        {"many", QFileDialog::ExistingFiles, R"("a.txt" "b.txt")", {"a.txt", "b.txt"}},
        {"many", QFileDialog::ExistingFiles, "", {}},
        {"folder", QFileDialog::Directory, folder, {"a.txt", "b.txt"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.input);
        // The names are sorted and joined, so the order in which the page lists them doesn't
        // matter: two files always read "a.txt,b.txt", and an empty choice reads as an empty
        // string.
        const QString names = QStringLiteral("Array.from(document.getElementById('%1').files).map(f => f.name).sort().join(',')")
                                  .arg(QString::fromLatin1(c.input));
        // Clears what an earlier case chose. The input for several files is used twice, and the
        // cancelled turn expects no names, so the two from the turn before must be gone.
        test::runIn(view->page(), QStringLiteral("document.getElementById('%1').value = ''; 'ok'").arg(QString::fromLatin1(c.input)));
        bool answered = false;
        const QPoint input = linkPoint(view, QString::fromLatin1(c.input));
        test::whenShown<QFileDialog>(
            window, QStringLiteral("chooseFiles"),
            [&](QFileDialog *dialog) {
                EXPECT_EQ(dialog->fileMode(), c.mode);
                // Set before the dialog is answered and read by the wait in the second function,
                // which ends once the dialog has closed and control is back there.
                answered = true;
                if (c.choose.isEmpty()) {
                    dialog->reject();
                    return;
                }
                // The folder comes first, because the plain names chosen next are looked up in it.
                // The folder case gives a full path.
                dialog->setDirectory(folder);
                dialog->selectFile(c.choose);
                // The dialog checks what was typed as its own Open button does.
                static_cast<QDialog *>(dialog)->accept();
            },
            [&] {
                QTest::mouseClick(target, Qt::LeftButton, {}, input);
                return QTest::qWaitFor([&] { return answered; }, test::kPageWaitMs);
            });
        const QString wanted = c.names.join(u',');
        // The page learns of the choice some time after the dialog has closed, so its list is
        // asked for again and again until it matches.
        EXPECT_TRUE(QTest::qWaitFor([&] { return test::runIn(view->page(), names).toString() == wanted; }, test::kPageWaitMs))
            << test::runIn(view->page(), names).toString().toStdString();
    }
}

TEST_F(BrowserWindowTest, ClosingATabOrItsWindowReadsTheSignInStateAgain)
{
    // Makes a handler that sends one given cookie with its page. The cookie is copied into the
    // handler, which stays registered after this call is over.
    const auto session = [](const QByteArray &cookie) {
        return [cookie](const FixtureWeb::Request &) {
            return FixtureWeb::Answer{200, "<html><body>reddit</body></html>", "text/html", {{"Set-Cookie", cookie}}};
        };
    };
    FixtureWeb::shared().handle("www.reddit.com", "/login", session("reddit_session=abc; Domain=reddit.com; Path=/; Secure; Max-Age=3600"));
    // A life of 0 seconds makes the browser drop the cookie of the same name, domain and path at
    // once, which is how this site signs the user out.
    FixtureWeb::shared().handle("www.reddit.com", "/logout", session("reddit_session=; Domain=reddit.com; Path=/; Secure; Max-Age=0"));
    SignIn &signIn = SignIn::shared();
    BrowserWindowController *window = test::openLoaded(QUrl("https://www.example.com/"));
    test::openLoaded(QUrl("https://www.reddit.com/login"));
    ASSERT_EQ(window->tabs()->count(), 2);
    // Puts the state to false by hand after the page has set its cookie. If it turns true later,
    // closing the tab must have read the cookies again.
    signIn.setState("reddit", false);

    // The sign-in made in the tab shows once the tab closes.
    window->closeTab(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return signIn.isSignedIn("reddit"); }, test::kPageWaitMs));

    // And the sign-out once the window closes.
    window->load(QUrl("https://www.reddit.com/logout"));
    ASSERT_TRUE(test::showsLoaded(window->current(), QUrl("https://www.reddit.com/logout")));
    window->close();
    // The window may be gone by now and isn't touched again; the sign-in state belongs to the
    // process and can still be asked.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !signIn.isSignedIn("reddit"); }, test::kPageWaitMs));
}

TEST_F(BrowserWindowTest, ASiteThatStopsAnsweringIsGivenUp)
{
    FixtureWeb::shared().handle("stalled.example.org", "/page", [](const FixtureWeb::Request &) {
        FixtureWeb::Answer answer;
        // Leaves the request without a reply, so the load stays open until the browser itself ends
        // it.
        answer.silent = true;
        return answer;
    });
    const QUrl start("https://www.example.com/");
    BrowserWindowController *window = test::openLoaded(start);
    // Puts the shared limit back when the test ends, by whichever way it leaves, so later loads in
    // other tests get the usual time.
    struct Limit {
        std::chrono::milliseconds kept = BrowserWebView::loadLimit;
        ~Limit() { BrowserWebView::loadLimit = kept; }
    } restore;
    // Shortened after the start page has loaded, so it applies to the stalled page alone. Half a
    // second is far inside the 20 seconds the test waits.
    BrowserWebView::loadLimit = 500ms;

    window->load(QUrl("https://stalled.example.org/page"));
    EXPECT_TRUE(QTest::qWaitFor([] { return test::logText().contains("Browser: stalled.example.org took too long"); },
                                test::kPageWaitMs));
    // The log line alone would not show that the load has ended; the page has to stop loading as
    // well.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->current()->page()->isLoading(); }, test::kPageWaitMs));
}

TEST_F(BrowserWindowTest, APagesFullScreenFillsTheWindowUntilItEnds)
{
    test::servePage("video.example.org", "/watch.html", R"html(<html><body style="margin:0">
<button id=big style="width:200px; height:60px" onclick="document.documentElement.requestFullscreen()">big</button>
</body></html>)html");
    const QUrl watch("https://video.example.org/watch.html");
    BrowserWindowController *window = test::openLoaded(QUrl("https://www.example.com/"));
    // A second tab, so that there is another one to switch to in the last part.
    test::openLoaded(watch);
    BrowserWebView *view = window->current();
    // The window's state and the two bars may change at different moments, so all three have to
    // hold together before the wait ends.
    const auto fullScreen = [&] {
        return window->windowState().testFlag(Qt::WindowFullScreen) && !window->toolbar()->isVisible()
               && !window->tabs()->tabBar()->isVisible();
    };
    // Spelled out instead of negating the check above: a window that has left full screen but
    // still hides a bar is neither, and must not pass as normal.
    const auto normal = [&] {
        return !window->windowState().testFlag(Qt::WindowFullScreen) && window->toolbar()->isVisible()
               && window->tabs()->tabBar()->isVisible();
    };
    // Full screen needs the user's click.
    const auto click = [&] { QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, linkPoint(view, "big")); };

    click();
    ASSERT_TRUE(QTest::qWaitFor(fullScreen, test::kPageWaitMs));
    test::runIn(view->page(), "document.exitFullscreen(); 'ok'");
    EXPECT_TRUE(QTest::qWaitFor(normal, test::kPageWaitMs));

    // Escape ends it.
    click();
    ASSERT_TRUE(QTest::qWaitFor(fullScreen, test::kPageWaitMs));
    QTest::keyClick(view->focusProxy(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor(normal, test::kPageWaitMs));

    // Showing another tab ends it too.
    click();
    ASSERT_TRUE(QTest::qWaitFor(fullScreen, test::kPageWaitMs));
    window->tabs()->setCurrentIndex(0);
    EXPECT_TRUE(QTest::qWaitFor(normal, test::kPageWaitMs));
    // The page has to leave full screen too, or it would still think it fills the screen when its
    // tab is shown again. `view` is still the first page's tab, while the window's current one has
    // changed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return test::runIn(view->page(), "document.fullscreenElement === null").toBool(); },
                                test::kPageWaitMs));
}

// The name is what follows the last slash of either kind, without its leading dots. Control
// characters and marks that file names can't hold turn into single blanks, with none left before
// the extension; if nothing remains, the name is "download". So "../../.bashrc" gives ".bashrc"
// and then "bashrc".
TEST(BrowserDownloadNames, SuggestedNamesAreMadeSafe)
{
    // One literal below is written in two pieces because the c after \x01 is a hexadecimal digit
    // and would be read as part of the escape.
    const struct {
        const char *suggested;
        const char *name;
    } cases[] = {
        {"report.pdf", "report.pdf"},
        {"", "download"},
        {"../../.bashrc", "bashrc"},
        {"..\\..\\Windows\\evil.exe", "evil.exe"},
        {"/etc/passwd", "passwd"},
        {"...hidden.txt", "hidden.txt"},
        {".", "download"},
        {"a\tb\x01" "c.txt", "a b c.txt"},
        {"photo\u202Egpj.exe", "photo gpj.exe"}, // the right-to-left override
        {"what: a <name>?.png", "what a name.png"},
        {"folder/", "download"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BrowserDownloads::fileName(QString::fromUtf8(c.suggested)), QString::fromUtf8(c.name)) << c.suggested;
    // A long name keeps its extension.
    const QString longName = BrowserDownloads::fileName(QString(200, u'x') + ".pdf");
    // 204 characters go in and at most 80 come out. The cut has to come from the front part, or
    // the file would lose its type.
    EXPECT_TRUE(longName.endsWith(".pdf"));
    EXPECT_LE(longName.size(), 80);
}

TEST(BrowserDownloadNames, ANameInUseGetsANumberBeforeItsExtension)
{
    const QString folder = Paths::sub(*Paths::home(), "unique");
    const QDir dir(folder);
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the line. The name is then taken, which is all that is needed here.
    QFile(dir.filePath("report.pdf")).open(QIODevice::WriteOnly);
    QFile(dir.filePath("notes")).open(QIODevice::WriteOnly);
    EXPECT_EQ(BrowserDownloads::reserve(folder, "fresh.pdf"), dir.filePath("fresh.pdf"));
    // Counting starts at 2, as the file without a number counts as the first.
    EXPECT_EQ(BrowserDownloads::reserve(folder, "report.pdf"), dir.filePath("report 2.pdf"));
    EXPECT_EQ(BrowserDownloads::reserve(folder, "notes"), dir.filePath("notes 2"));
    EXPECT_EQ(BrowserDownloads::reserve(folder, "archive.tar.gz"), dir.filePath("archive.tar.gz"));
    // A name just given out is held, though nothing has been written to it yet.
    EXPECT_TRUE(QFile::exists(dir.filePath("fresh.pdf")));
    EXPECT_EQ(BrowserDownloads::reserve(folder, "fresh.pdf"), dir.filePath("fresh 2.pdf"));
    // "report 2.pdf" was given out above and is held, so the same request moves on to 3.
    EXPECT_EQ(BrowserDownloads::reserve(folder, "report.pdf"), dir.filePath("report 3.pdf"));
}

TEST_F(BrowserWindowTest, FilesThePageCannotShowAreSavedIntoDownloads)
{
    serveDownload("/report", "attachment; filename=\"report.pdf\"");
    serveDownload("/sneaky", "attachment; filename=\".profile\"");
    // Listens before the first load, so that even a download that ends quickly is recorded.
    QSignalSpy ended(&BrowserDownloads::shared(), &BrowserDownloads::ended);
    BrowserWindowController *window = test::openLoaded(QUrl("https://www.example.com/"));
    const QDir downloads(Paths::saved());
    EXPECT_EQ(downloads.path(), QDir(*Paths::home()).filePath("Downloads"));

    for (const QString &expected : {QStringLiteral("report.pdf"), QStringLiteral("report 2.pdf")}) {
        // Clears the notice of the turn before; otherwise the second turn would pass on the first
        // one's message.
        SearchModel::shared().setNotice(std::nullopt);
        window->load(QUrl("https://files.example.org/report"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, test::kPageWaitMs));
        // Taking the entry out empties the record again, so the next wait stands for the next
        // download. The signal carries the saved path first and then whether the download
        // succeeded.
        const QList<QVariant> end = ended.takeFirst();
        EXPECT_EQ(end.at(0).toString(), downloads.filePath(expected));
        EXPECT_TRUE(end.at(1).toBool());
        QFile saved(downloads.filePath(expected));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), "%PDF-1.4 tiny");
        EXPECT_EQ(SearchModel::shared().notice(), std::optional<QString>("Downloaded to Downloads."));
    }
    // The page stays where it was, and the held names were written over, not beside.
    EXPECT_EQ(window->current()->url(), QUrl("https://www.example.com/"));
    // The list is sorted by name, and a blank comes before a dot, so the numbered file stands
    // first.
    EXPECT_EQ(downloads.entryList(QDir::Files), (QStringList{"report 2.pdf", "report.pdf"}));

    // A link that opens its download in a new tab leaves no empty tab behind.
    test::servePage("files.example.org", "/list.html", "<html><body><a id=get target=_blank href=\"/report\">get</a></body></html>");
    window->load(QUrl("https://files.example.org/list.html"));
    ASSERT_TRUE(test::showsLoaded(window->current(), QUrl("https://files.example.org/list.html")));
    test::runIn(window->current()->page(), "document.getElementById('get').click(); 'ok'");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, test::kPageWaitMs));
    // The two earlier files are still there, so this third download of the same name gets the 3.
    EXPECT_EQ(ended.takeFirst().at(0).toString(), downloads.filePath("report 3.pdf"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->tabs()->count() == 1; }, test::kPageWaitMs));

    window->load(QUrl("https://files.example.org/sneaky"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty(); }, test::kPageWaitMs));
    const QString saved = ended.takeFirst().at(0).toString();
    // Whatever name the server offers, the file must land directly in the Downloads folder. The
    // next check adds that ".profile" may not keep its dot, which would hide the file.
    EXPECT_EQ(QFileInfo(saved).absolutePath(), downloads.absolutePath());
    EXPECT_FALSE(QFileInfo(saved).fileName().startsWith(u'.')) << saved.toStdString();
}

#include "BrowserWindowTest.moc"
