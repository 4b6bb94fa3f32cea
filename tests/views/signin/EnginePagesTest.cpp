/*
 * Checks the window that lends the engines' web pages to the user: which engine it opens on, how
 * the picker marks robot checks, and how a page comes and goes. Each test has its own WebSearch
 * and EnginePages, and feeds engine states through a callback over the fixture's hash, so states
 * are inserted before show(). A page's whereabouts are read from its view's parent: the window's
 * container while it is shown, the shared EngineHost once it is given back. The driver's watched
 * flag must change along with that parent. Whatever depends on a page loading is polled with
 * QTest::qWaitFor, which keeps the event loop running.
 */
#include "views/signin/EnginePages.h"

#include "engines/Engines.h"
#include "platform/WebPage.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/EngineDriver.h"
#include "runtime/WebSearch.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/Grabs.h"
#include "views/look/Brand.h"

#include <QComboBox>
#include <QImage>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {
// Goes from driver to page to view through the shared host, so it finds the same widget whether
// the view stands in the window or in the host.
QWebEngineView *viewOf(EngineDriver *driver)
{
    return EngineHost::shared().view(driver->webView().page());
}

QStringList titles(const QComboBox &picker)
{
    QStringList shown;
    for (int i = 0; i < picker.count(); ++i)
        shown << picker.itemText(i);
    return shown;
}
} // namespace

class EnginePagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::useEngineHost();
        // The callback copies `states` when it is called, not here, so a test may still change the
        // hash up to the moment it calls show().
        pages.setStates([this] { return states; });
    }
    void TearDown() override
    {
        // A failed ASSERT can bring a test here before its first show(), hence the check for null.
        // Closing gives the shown page back to the host before `pages` is destroyed.
        if (pages.window())
            pages.window()->close();
    }

    // The index of an engine in the table.
    static int at(const QString &key)
    {
        const QList<EngineInfo> &rows = Engines::all();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].key == key)
                return i;
        }
        // The picker lists the engines in table order, so one index serves both. An unknown key
        // gives -1, which must not be used to index the list of titles; the tests that do so pass
        // keys from the table.
        return -1;
    }

    [[nodiscard]] QList<QWebEngineView *> shownViews() const
    {
        // Only views placed directly in the container count. Comparing the result with a list of
        // one view therefore also proves that the page shown before has left.
        return pages.container()->findChildren<QWebEngineView *>(Qt::FindDirectChildrenOnly);
    }

    // Declared before `pages`, whose constructor takes it, so it is built first and destroyed
    // last.
    WebSearch search;
    EnginePages pages{search};
    QHash<QString, EngineState> states;
};

TEST_F(EnginePagesTest, OpensOnTheFirstEngineWhenNoneIsAtARobotCheck)
{
    // Bing is running but not at a robot check, so its state must not draw the window away from
    // the first row.
    states.insert("bing", EngineState::searching());
    pages.show();
    const QString first = Engines::all().first().key;
    EXPECT_EQ(pages.showing(), first);
    EXPECT_EQ(pages.picker()->currentIndex(), 0);
    EXPECT_EQ(pages.picker()->count(), Engines::all().size());
    EXPECT_EQ(pages.window()->windowTitle(), "Engine Pages");
    EXPECT_TRUE(pages.window()->isVisible());

    EngineDriver *driver = search.driver(first);
    EXPECT_TRUE(driver->watched);
    EXPECT_EQ(shownViews(), QList<QWebEngineView *>{viewOf(driver)});
    EXPECT_EQ(viewOf(driver)->parentWidget(), pages.container());
}

TEST_F(EnginePagesTest, TheFirstEngineAtARobotCheckIsShownAndMarked)
{
    states.insert("yandex", EngineState::robot());
    states.insert("bing", EngineState::robot());
    states.insert("google", EngineState::searching());
    pages.show();
    // Two engines are at a check, and yandex was inserted first. QHash keeps no order, so bing can
    // only win by its place in the engine table.
    EXPECT_EQ(pages.showing(), "bing");
    EXPECT_EQ(pages.picker()->currentIndex(), at("bing"));
    const QStringList shown = titles(*pages.picker());
    EXPECT_EQ(shown[at("google")], "Google");
    EXPECT_EQ(shown[at("bing")], "Bing — robot check");
    EXPECT_EQ(shown[at("yandex")], "Yandex — robot check");
    // Exactly two marked titles: neither a searching engine nor one without a state gets the
    // suffix.
    EXPECT_EQ(shown.filter(" — robot check").size(), 2);

    // An engine asked for by name wins; titles are a snapshot of the last opening.
    states.clear();
    EXPECT_EQ(titles(*pages.picker())[at("bing")], "Bing — robot check");
    pages.show("tineye");
    EXPECT_EQ(pages.showing(), "tineye");
    EXPECT_EQ(pages.picker()->currentIndex(), at("tineye"));
    EXPECT_EQ(titles(*pages.picker())[at("bing")], "Bing");
}

TEST_F(EnginePagesTest, PickingAnotherEngineGivesThePreviousPageBack)
{
    pages.show("google");
    EngineDriver *google = search.driver("google");
    pages.picker()->setCurrentIndex(at("bing"));
    // QComboBox sends activated() only for a choice made by the user, so the test calls picked()
    // itself with the index it has just set.
    pages.picked(pages.picker()->currentIndex());
    EngineDriver *bing = search.driver("bing");

    EXPECT_EQ(pages.showing(), "bing");
    EXPECT_FALSE(google->watched);
    EXPECT_TRUE(bing->watched);
    EXPECT_EQ(viewOf(google)->parentWidget(), &EngineHost::shared());
    // The host puts the view back at its origin at 1366 by 900, whatever size it had in the
    // window.
    EXPECT_EQ(viewOf(google)->geometry(), QRect(0, 0, 1366, 900));
    EXPECT_EQ(shownViews(), QList<QWebEngineView *>{viewOf(bing)});

    // No selection counts as the first engine.
    pages.picked(-1);
    EXPECT_EQ(pages.showing(), Engines::all().first().key);
    // This holds only while bing is not the table's first row; otherwise picking -1 would show
    // bing again and leave it watched.
    EXPECT_FALSE(bing->watched);
}

TEST_F(EnginePagesTest, ShowingTheSameEngineTwiceKeepsOneView)
{
    pages.show("google");
    // The pointer is kept from the first showing, so a replaced view fails the comparison just as
    // a second one would.
    QWebEngineView *view = viewOf(search.driver("google"));
    pages.show("google");
    EXPECT_EQ(shownViews(), QList<QWebEngineView *>{view});
    EXPECT_TRUE(search.driver("google")->watched);
}

TEST_F(EnginePagesTest, ClosingGivesThePageBackAndForgetsIt)
{
    pages.show("bing");
    EngineDriver *bing = search.driver("bing");
    pages.window()->close();
    // Closing must empty this and not leave the old key behind, since the next show() without a
    // name chooses afresh.
    EXPECT_FALSE(pages.showing());
    EXPECT_FALSE(bing->watched);
    EXPECT_EQ(viewOf(bing)->parentWidget(), &EngineHost::shared());
    EXPECT_TRUE(shownViews().isEmpty());

    // Reopened with no engine named: the first of the table, not the one shown before…
    pages.show();
    EXPECT_EQ(pages.showing(), Engines::all().first().key);
    pages.window()->close();
    // …unless one is at a robot check.
    states.insert("yahoo", EngineState::robot());
    // States are read again at each opening, so a check that began while the window was closed
    // decides what is shown now.
    pages.show();
    EXPECT_EQ(pages.showing(), "yahoo");
}

TEST_F(EnginePagesTest, APageGivenBackRestsUnlessItsEngineRuns)
{
    pages.show("google");
    EngineDriver *google = search.driver("google");
    EXPECT_FALSE(google->resting());
    pages.show("bing");
    EngineDriver *bing = search.driver("bing");
    // Once it shows its placeholder, nothing needs the page any more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return google->resting(); }, 20000));
    // Resting also hides the view, which is what sets it apart from the busy page below: that one
    // is given back too but stays unhidden.
    EXPECT_TRUE(viewOf(google)->isHidden());

    // A running engine keeps its page; its run's end lets it rest.
    bing->setBusy(true);
    pages.window()->close();
    EXPECT_FALSE(bing->resting());
    EXPECT_FALSE(viewOf(bing)->isHidden());
    bing->setBusy(false);

    // Shown again, a resting page is live in the window.
    pages.show("google");
    // There is no wait before these checks: show() must have woken the page and moved its view by
    // the time it returns.
    EXPECT_FALSE(google->resting());
    EXPECT_EQ(viewOf(google)->parentWidget(), pages.container());
    EXPECT_TRUE(viewOf(google)->isVisible());
}

TEST_F(EnginePagesTest, AKeyOutsideTheTableSelectsTheFirstItemAndShowsNoPage)
{
    pages.show("bing");
    pages.show("nowhere");
    // The unknown key is kept as given, although the picker falls back to row 0. Bing's page still
    // has to be given back, as with any change of engine.
    EXPECT_EQ(pages.showing(), "nowhere");
    EXPECT_EQ(pages.picker()->currentIndex(), 0);
    EXPECT_TRUE(shownViews().isEmpty());
    EXPECT_FALSE(search.driver("bing")->watched);
}

TEST_F(EnginePagesTest, AWaitingRobotCheckGetsTenMinutesFromBeingShown)
{
    EngineDriver *google = search.driver("google");
    EngineDriver *bing = search.driver("bing");
    // Read before anything is shown, so that the comparison below proves that showing an engine
    // with no waiting check leaves its deadline alone.
    const auto bingDeadline = bing->userDeadline;
    // Set before load() so that the load runs under this token, through which the test ends it.
    google->token = CancelToken();
    // The fixture's robot page keeps the load waiting for the user.
    QCoro::Task<> load = google->load(QStringLiteral("https://www.google.com/sorry/index.html"), 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return google->waitingUser(); }, 20000));
    EXPECT_LT(google->userDeadline, EngineDriver::Clock::now() + 60s);

    pages.show("google");
    // Ten minutes are 600 s, so asking for more than 590 s leaves 10 s for the time between show()
    // and this line. Before the showing, the deadline was less than 60 s away.
    EXPECT_GT(google->userDeadline, EngineDriver::Clock::now() + 590s);
    pages.show("bing");
    EXPECT_EQ(bing->userDeadline, bingDeadline);

    // The load is still waiting for the user, so it is cancelled and then awaited: the coroutine
    // has ended, with Cancelled, before the fixture's drivers are destroyed.
    google->token.cancel();
    EXPECT_THROW(test::await(std::move(load)), Cancelled);
}

TEST_F(EnginePagesTest, TheWindowIsDrawnWithTheBrand)
{
    states.insert("bing", EngineState::robot());
    pages.show();
    // Grabbed once the page has drawn something besides its background.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const QImage page = pages.container()->grab().toImage();
        for (int y = 0; y < page.height(); y += 2) {
            for (int x = 0; x < page.width(); x += 2) {
                // A page not yet drawn has a single colour, so one pixel that differs from the
                // corner is enough. Steps of 2 both ways read about a quarter of the pixels at
                // each poll.
                if (page.pixel(x, y) != page.pixel(0, 0))
                    return true;
            }
        }
        return false;
    }, 20000));
    const QImage shot = pages.window()->grab().toImage();
    EXPECT_TRUE(test::saveGrab(shot, QStringLiteral("engine-pages.png")));
    // The window stands on the brand's dark ground, not the platform's.
    EXPECT_EQ(shot.pixelColor(2, 2), Brand::palette().color(QPalette::Window));
}

// Escape and Ctrl+W close the window as they close the other windows, whether the picker or
// the engine's page has the focus; the page goes back as with any closing.
TEST_F(EnginePagesTest, EscapeAndControlWCloseTheWindow)
{
    const struct {
        const char *name;
        QKeyCombination key;
    } keys[] = {{"Escape", QKeyCombination(Qt::Key_Escape)}, {"Ctrl+W", QKeyCombination(Qt::ControlModifier, Qt::Key_W)}};
    for (const auto &each : keys) {
        // Two keys times two places for the focus make four passes. Each pass opens the window
        // anew, as the one before ended by closing it.
        for (const bool onPage : {false, true}) {
            SCOPED_TRACE(std::string(each.name) + (onPage ? " on the page" : " on the picker"));
            pages.show("bing");
            QWidget *window = pages.window();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            QWidget *focused = onPage ? viewOf(search.driver("bing"))->focusProxy() : pages.picker();
            // A web view passes its focus on to a proxy widget. When it has none, the view itself
            // is given the focus.
            if (!focused)
                focused = viewOf(search.driver("bing"));
            focused->setFocus();
            ASSERT_TRUE(QTest::qWaitFor([&] { return focused->hasFocus(); }, 5000));
            // As typed: to whatever has the focus.
            QTest::keyClick(static_cast<QWidget *>(nullptr), each.key.key(), each.key.keyboardModifiers());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
            EXPECT_FALSE(pages.showing());
            EXPECT_EQ(viewOf(search.driver("bing"))->parentWidget(), &EngineHost::shared());
        }
    }
}
