#include "views/look/WindowFrames.h"

#include "runtime/Settings.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"
#include "views/signin/EnginePages.h"
#include "views/signin/SignInWindow.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// What the application does as it quits, without ending the test.
void quitting()
{
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
}

// The size a fresh window gets from the frame saved under `name`.
QSize savedSize(const QString &name)
{
    QWidget fresh(nullptr, Qt::Window);
    fresh.resize(100, 100);
    WindowFrames::restore(&fresh, name);
    return fresh.size();
}

} // namespace

// The sign-in and engine pages windows keep their frames when the application quits while
// they show, as they do when closed; a window that isn't showing keeps the frame it was
// closed with.
TEST(WindowFrames, TheSignInAndEnginePagesWindowsSaveTheirFramesOnQuit)
{
    test::useEngineHost();
    WebSearch search;
    EnginePages pages{search};
    const struct {
        const char *name;
        QString frame;
        std::function<QWidget *()> open;
    } windows[] = {
        {"sign in", QString::fromLatin1(SignInWindow::kFrameName),
         [] {
             SignInWindow::showWindow();
             return static_cast<QWidget *>(SignInWindow::current());
         }},
        {"engine pages", QString::fromLatin1(EnginePages::kFrameName),
         [&pages] {
             pages.show(QStringLiteral("bing"));
             return pages.window();
         }},
    };
    for (const auto &each : windows) {
        QWidget *window = each.open();
        ASSERT_TRUE(window && window->isVisible()) << each.name;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << each.name;
        window->resize(761, 533);
        quitting();
        EXPECT_EQ(savedSize(each.frame), QSize(761, 533)) << each.name;

        // Closed, it saves; hidden, the next quit leaves that frame alone.
        window->resize(745, 577);
        window->close();
        window->resize(730, 590);
        quitting();
        EXPECT_EQ(savedSize(each.frame), QSize(745, 577)) << each.name;
    }
}
