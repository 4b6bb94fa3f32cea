#include "views/window/MainWindow.h"

#include "MainWindowTesting.h"
#include "model/SearchModel.h"
#include "platform/widgets/WebSurface.h"
#include "video/PlayerWebView.h"
#include "views/look/LocalVideoView.h"

#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>

// The first video view put into the shown window, a web player as a tile's or a player of this
// machine's files, leaves the window's native window as it was: the window is made for them
// from the start, instead of being made anew (and blanked) for the first one.
TEST(MainWindowSurface, TheFirstVideoViewInTheShownWindowKeepsItsNativeWindow)
{
    const struct {
        const char *name;
        std::function<QWidget *(QWidget *)> make;
    } cases[] = {
        {"a web player",
         [](QWidget *parent) -> QWidget * {
             auto *player = new PlayerWebView(true, parent);
             QSignalSpy loaded(player->page(), &QWebEnginePage::loadFinished);
             player->page()->setHtml(QStringLiteral("<p>playing</p>"));
             player->show();
             EXPECT_TRUE(loaded.wait(20000));
             // The web engine's own drawing widget is in the window once the page shows.
             EXPECT_TRUE(test::waitFor([player] { return player->focusProxy() != nullptr; }, 20000));
             return player;
         }},
        {"a video of this machine",
         [](QWidget *parent) -> QWidget * {
             auto *video = new LocalVideoView(QUrl(), parent);
             video->show();
             return video;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::silenceEngines();
        MainWindow window(SearchModel::shared());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QWindow *handle = window.windowHandle();
        const WId native = window.winId();
        EXPECT_TRUE(WebSurface::ready(window));

        QWidget *view = c.make(window.centralWidget());
        view->setGeometry(20, 80, 480, 270);
        QTest::qWait(0);
        EXPECT_EQ(window.windowHandle(), handle);
        EXPECT_EQ(window.winId(), native) << "the window's native window was made anew";
        EXPECT_TRUE(window.windowHandle()->isVisible());
        delete view;
    }
}
