#include "platform/widgets/EngineHost.h"

#include "platform/WebSetup.h"
#include "platform/widgets/WebSurface.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <gtest/gtest.h>

TEST(EngineHost, IsMadeOnceAndInstalledAsThePageHost)
{
    EngineHost &host = EngineHost::shared();
    EXPECT_EQ(&host, &EngineHost::shared());
    EXPECT_EQ(PageHost::current(), static_cast<PageHost *>(&host));
    EXPECT_TRUE(host.isVisible());
    EXPECT_TRUE(host.testAttribute(Qt::WA_DontShowOnScreen));
    EXPECT_EQ(host.size(), QSize(EngineHost::kWidth, EngineHost::kHeight));
}

TEST(EngineHost, APageGivenBackRegainsTheFullFrame)
{
    EngineHost &host = EngineHost::shared();
    QWebEnginePage page(WebSetup::profile());
    host.place(&page);
    QWebEngineView *view = host.view(&page);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), &host);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 1366, 900));

    // Borrowed by a window that the user resized, then given back.
    QWidget borrower;
    view->setParent(&borrower);
    view->setGeometry(10, 10, 400, 300);
    host.place(&page);
    EXPECT_EQ(host.view(&page), view);
    EXPECT_EQ(view->parentWidget(), &host);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 1366, 900));
}

TEST(EngineHost, AWorkerPageIsSeenAtASmallSizeAndAnEnginePageAtTheFullOne)
{
    EngineHost &host = EngineHost::shared();
    QWebEnginePage worker(WebSetup::profile());
    QWebEnginePage engine(WebSetup::profile());
    host.placeSmall(&worker);
    host.place(&engine);
    EXPECT_EQ(host.view(&worker)->geometry(), QRect(0, 0, EngineHost::kSmallSide, EngineHost::kSmallSide));
    EXPECT_EQ(host.view(&engine)->geometry(), QRect(0, 0, 1366, 900));
    // Both are seen, so neither is throttled: a page learns it is once its view has been drawn.
    for (QWebEnginePage *page : {&worker, &engine}) {
        EXPECT_TRUE(host.view(page)->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([page] { return page->isVisible(); }, 5000));
    }
}

TEST(EngineHost, PlacingAPageBringsAHiddenHostBack)
{
    EngineHost &host = EngineHost::shared();
    host.hide();
    QWebEnginePage page(WebSetup::profile());
    host.place(&page);
    EXPECT_TRUE(host.isVisible());
}

TEST(EngineHost, ARestingPageIsOutOfSightUntilItWakesAndABorrowedOneIsLeftAlone)
{
    EngineHost &host = EngineHost::shared();
    QWebEnginePage page(WebSetup::profile());
    host.place(&page);
    // A page that has shown something, as every engine's page has: the web engine tells
    // whether a page is seen only once it has content.
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.setHtml(QStringLiteral("<p>page</p>"));
    ASSERT_TRUE(loaded.wait(20000));
    QWebEngineView *view = host.view(&page);
    ASSERT_TRUE(page.isVisible());
    host.rest(&page);
    EXPECT_TRUE(view->isHidden());
    EXPECT_FALSE(page.isVisible());
    host.wake(&page);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(page.isVisible());

    QWidget borrower;
    view->setParent(&borrower);
    view->show();
    host.rest(&page);
    EXPECT_FALSE(view->isHidden());
    view->hide();
    host.wake(&page);
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->parentWidget(), &borrower);
    host.place(&page);
}

// The host's window is made for its views from the start, so the first view put into it leaves
// its native window as it was: made, never shown (a window manager would pull it onto the
// screen). Its pages still run their timers at full speed: five chained 50 ms timers take about
// a quarter of a second, where a throttled page waits about a second for each.
TEST(EngineHost, ItsWindowIsNeverShownWhileItsPagesKeepTheirTimers)
{
    EngineHost &host = EngineHost::shared();
    QWindow *window = host.windowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WebSurface::ready(host), WebSurface::applies());
    const WId native = host.winId();

    QWebEnginePage page(WebSetup::profile());
    host.place(&page);
    QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
    page.setHtml(QStringLiteral("<script>const start = performance.now(); let left = 5;"
                                "const tick = () => { if (--left > 0) setTimeout(tick, 50);"
                                " else document.title = 'took ' + Math.round(performance.now() - start); };"
                                "setTimeout(tick, 50);</script>"));
    ASSERT_TRUE(loaded.wait(20000));
    ASSERT_TRUE(QTest::qWaitFor([&page] { return page.title().startsWith(u"took "); }, 20000));
    const int took = page.title().mid(5).toInt();
    EXPECT_GE(took, 250);
    EXPECT_LT(took, 1000) << "the page's timers were throttled";

    EXPECT_TRUE(host.view(&page)->isVisible());
    EXPECT_EQ(host.windowHandle(), window);
    EXPECT_EQ(host.winId(), native) << "the host's native window was made anew";
    EXPECT_FALSE(window->isVisible()) << "the host's native window was shown";
    host.rest(&page);
}
