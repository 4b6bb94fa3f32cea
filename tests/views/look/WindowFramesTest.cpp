#include "views/look/WindowFrames.h"

#include "runtime/Settings.h"
#include "runtime/WebSearch.h"
#include "support/EngineTesting.h"
#include "views/signin/EnginePages.h"
#include "views/signin/SignInWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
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

// A window that now needs more room than the frame it saved, at the screen's right edge, grows
// to its least size into the screen rather than past its edge, whether that least is its own
// or the one its layout asks.
TEST(WindowFrames, AWindowGrownPastItsSavedFrameStaysOnItsScreen)
{
    const QString name = QStringLiteral("grownFrameTest");
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect left(room.right() - 310, room.top() + 100, 300, 200);
    {
        QWidget saver(nullptr, Qt::Window);
        saver.setGeometry(left);
        saver.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&saver));
        ASSERT_TRUE(QTest::qWaitFor([&] { return saver.geometry() == left; }));
        WindowFrames::save(&saver, name);
    }
    const QSize least(500, 150);
    const struct {
        const char *name;
        std::function<void(QWidget &)> ask;
    } cases[] = {
        {"its own least", [least](QWidget &window) { window.setMinimumSize(least); }},
        {"its layout's least",
         [least](QWidget &window) {
             auto *layout = new QVBoxLayout(&window);
             layout->setContentsMargins(0, 0, 0, 0);
             auto *inside = new QWidget(&window);
             inside->setFixedSize(least);
             layout->addWidget(inside);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window(nullptr, Qt::Window);
        c.ask(window);
        WindowFrames::restore(&window, name);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(window.width(), least.width());
        EXPECT_TRUE(room.contains(window.geometry())) << window.geometry().left() << " to " << window.geometry().right();
        EXPECT_EQ(window.geometry().top(), left.top());
    }
    Settings::remove(name);
}
