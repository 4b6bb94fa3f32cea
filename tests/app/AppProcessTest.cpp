// The desktop application run as the user runs it: its own process, off screen, in a test
// home, on a private session bus, browsing the fixture web. It is ended with SIGTERM, as a
// session or a service manager ends it; that takes the normal quit path.

#include "app/ShellTesting.h"
#include "support/FixtureWeb.h"
#include "views/MainWindowTesting.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(220, 180, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool asked(const QString &host, const QString &path)
{
    for (const test::FixtureWeb::Request &request : test::FixtureWeb::shared().requests()) {
        if (request.host == host && request.path == path)
            return true;
    }
    return false;
}

} // namespace

TEST(AppProcess, LaunchBuildsTheMenusStartsTheHomeFeedAndQuitsCleanlyOnTerm)
{
    QTemporaryDir home(QDir::tempPath() + "/mvi-app-XXXXXX");
    test::AppProcess app(home.path(), test::noBus(home.path()));
    ASSERT_TRUE(app.start({}));
    ASSERT_TRUE(app.waitForLog("home: ")) << app.log().toStdString();
    const QString log = app.log();
    const qsizetype menus = log.indexOf("launch: menus Mirvo Media, File, Edit, View, Engines, Window, Help");
    const qsizetype bus = log.indexOf("launch: not offered on the session bus: there is no session bus");
    const qsizetype feed = log.indexOf("launch: home feed");
    EXPECT_GE(menus, 0);
    EXPECT_GT(bus, menus);
    EXPECT_GT(feed, bus);

    EXPECT_EQ(app.terminate(), 0);
    EXPECT_TRUE(app.log().trimmed().endsWith("quit")) << app.log().toStdString();
}

TEST(AppProcess, ALinkOnTheCommandLineIsFetchedAndSearchedInsteadOfTheHomeFeed)
{
    test::FixtureWeb::shared().handle("pictures.example", "/cat.png", [](const test::FixtureWeb::Request &) {
        return test::FixtureWeb::Answer{200, png(120, 80), "image/png", {}};
    });
    QTemporaryDir home(QDir::tempPath() + "/mvi-app-XXXXXX");
    test::AppProcess app(home.path(), test::noBus(home.path()));
    ASSERT_TRUE(app.start({"https://pictures.example/cat.png"}));
    ASSERT_TRUE(app.waitForLog("search: picture 120x80")) << app.log().toStdString();
    EXPECT_TRUE(asked("pictures.example", "/cat.png"));
    EXPECT_TRUE(app.log().contains("launch: searching 1 opened meanwhile"));
    EXPECT_FALSE(app.log().contains("launch: home feed"));
    EXPECT_EQ(app.terminate(), 0);
}

TEST(AppProcess, ASecondStartHandsItsFileToTheRunningOneAndEnds)
{
    test::SessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QTemporaryDir home(QDir::tempPath() + "/mvi-app-XXXXXX");
    test::AppProcess app(home.path(), bus.address());
    ASSERT_TRUE(app.start({}));
    ASSERT_TRUE(app.waitForLog("launch: offered on the session bus as org.mirvo.MirvoMedia")) << app.log().toStdString();
    ASSERT_TRUE(app.waitForLog("home: "));

    QTemporaryDir folder;
    QFile file(folder.filePath("harbour.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(96, 64));
    file.close();
    // The second start has a home of its own: it must not launch at all.
    QTemporaryDir secondHome(QDir::tempPath() + "/mvi-app-XXXXXX");
    EXPECT_EQ(app.runAnother(secondHome.path(), {"harbour.png"}, folder.path()), 0);
    EXPECT_FALSE(QFile::exists(QDir(secondHome.path()).filePath("support/app.log")));

    ASSERT_TRUE(app.waitForLog("search: picture 96x64")) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains("open: " + QUrl::fromLocalFile(folder.filePath("harbour.png")).toString()));
    EXPECT_EQ(app.terminate(), 0);
}
