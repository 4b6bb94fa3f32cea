// The desktop application run as the user runs it: its own process, off screen, in a test
// home, on a private session bus, browsing the fixture web. It is ended with SIGTERM, as a
// session or a service manager ends it; that takes the normal quit path.

#include "app/ServiceProvider.h"
#include "app/ShellTesting.h"
#include "local/IndexTesting.h"
#include "support/FixtureWeb.h"
#include "support/IndexFile.h"
#include "views/window/MainWindowTesting.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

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
    const qsizetype window = log.indexOf("launch: main window \"Mirvo Media\" 1240x840");
    const qsizetype feed = log.indexOf("launch: home feed");
    EXPECT_GE(menus, 0) << log.toStdString();
    EXPECT_GT(bus, menus);
    EXPECT_GT(window, bus);
    EXPECT_GT(feed, window);
    // The index was never built: its first run waits for the first local search.
    EXPECT_FALSE(log.contains("launch: local index update"));

    // Every menu as the running application built it, with its keys.
    const struct {
        const char *menu;
        const char *items;
    } built[] = {
        {"Mirvo Media", "About Mirvo Media, Sign In…, Pictures on This Computer…, Engines and Downloads…, "
                        "Hide Mirvo Media (Ctrl+H), Quit Mirvo Media (Ctrl+Q)"},
        {"File", "New Search (Ctrl+N), Open Picture… (Ctrl+O), Search the Clipboard (Ctrl+Shift+V), Selected Result, "
                 "New Browser Tab (Ctrl+T), "
                 "New Browser Window (Ctrl+Shift+N), Close (Ctrl+W)"},
        {"Edit", "Undo (Ctrl+Z), Redo (Ctrl+Shift+Z), Cut (Ctrl+X), Copy (Ctrl+C), Paste (Ctrl+V), Select All (Ctrl+A), "
                 "Pick Several Results"},
        {"View", "Back (Ctrl+[), Forward (Ctrl+]), Home (Ctrl+Shift+H), Bookmark the Selected Result (Ctrl+D), "
                 "Show Bookmarks (Ctrl+Shift+B), Search Again / Reload (Ctrl+R), Reels (Ctrl+Shift+R), "
                 "Find Duplicates on This Computer, Find Duplicates in These Results, "
                 "Show Everything (more pages from every engine), "
                 "Size on Pictures [Megabytes and Megapixels, Megapixels, Megabytes], Engine Pages (Ctrl+Alt+E), "
                 "Pictures on This Computer (folders, index) (Ctrl+Alt+L), Browser (Ctrl+Alt+B)"},
        {"Window", "Minimize (Ctrl+M), Zoom, Mirvo Media (Ctrl+0), Bring All to Front"},
        {"Help", "Show the Log"},
    };
    for (const auto &each : built) {
        const QString line = QStringLiteral("launch: menu %1: %2\n").arg(QString::fromUtf8(each.menu), QString::fromUtf8(each.items));
        EXPECT_TRUE(log.contains(line)) << each.menu << "\n" << log.toStdString();
    }

    EXPECT_EQ(app.terminate(), 0);
    EXPECT_TRUE(app.log().trimmed().endsWith("quit")) << app.log().toStdString();
    // Qt has nothing to warn of on the way out: no connection made to an object already gone.
    EXPECT_FALSE(app.errors().contains("QObject::connect")) << app.errors().toStdString();
}

TEST(AppProcess, ACookieSetBeforeQuitIsSentAfterTheNextStart)
{
    // A site signs the user in through the pages' shared profile, here in the page the home
    // feed opens on Pexels: quitting ends the pages, then the profile, which writes its cookies
    // out for the next start.
    auto signedIn = std::make_shared<std::atomic<int>>(0);
    test::FixtureWeb::shared().handle("www.pexels.com", "/", [signedIn](const test::FixtureWeb::Request &request) {
        if (request.headers.value("cookie").contains("mvi_member=yes"))
            ++*signedIn;
        return test::FixtureWeb::Answer{200, "<html><body>pexels<img src=\"/kept.png\"></body></html>", "text/html",
                                        {{"Set-Cookie", "mvi_member=yes; Path=/; Secure; Max-Age=86400"}}};
    });
    // The page's picture is asked for with the cookie once the profile holds it: only then is
    // there a cookie for the quit to write out (the page's own request reaching us says nothing
    // of whether its answer has reached the profile yet).
    auto kept = std::make_shared<std::atomic<int>>(0);
    test::FixtureWeb::shared().handle("www.pexels.com", "/kept.png", [kept](const test::FixtureWeb::Request &request) {
        if (request.headers.value("cookie").contains("mvi_member=yes"))
            ++*kept;
        return test::FixtureWeb::Answer{404, "", "text/plain", {}};
    });
    QTemporaryDir home(QDir::tempPath() + "/mvi-app-XXXXXX");
    test::AppProcess app(home.path(), test::noBus(home.path()));
    ASSERT_TRUE(app.start({}));
    ASSERT_TRUE(test::waitFor([&] { return *kept > 0; }, 120000)) << app.log().toStdString();
    EXPECT_EQ(app.terminate(), 0);
    EXPECT_EQ(*signedIn, 0);
    EXPECT_FALSE(app.errors().contains("WebEnginePage still not deleted")) << app.errors().toStdString();

    ASSERT_TRUE(app.start({}));
    EXPECT_TRUE(test::waitFor([&] { return *signedIn > 0; }, 120000)) << app.log().toStdString();
    EXPECT_EQ(app.terminate(), 0);
    EXPECT_FALSE(app.errors().contains("WebEnginePage still not deleted")) << app.errors().toStdString();
}

// A quit closes the index: its file holds the rows the run wrote, with no write-ahead log left
// beside it. And a test copy writes nothing into the desktop's own data folder, the web
// engine's profile included.
TEST(AppProcess, AQuitLeavesTheIndexWholeInItsFileAndATestCopyNothingOutsideItsHome)
{
    QTemporaryDir home(QDir::tempPath() + "/mvi-app-XXXXXX");
    QTemporaryDir data(QDir::tempPath() + "/mvi-data-XXXXXX");
    const QString pictures = QDir(home.path()).filePath("Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    for (const quint32 seed : {3u, 4u})
        ASSERT_TRUE(test::writeScene(QDir(pictures).filePath(QStringLiteral("pier-%1.jpg").arg(seed)), seed));
    // An index built on an earlier run: its update starts a while after launch.
    QFile settings(QDir(home.path()).filePath("settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(QStringLiteral(R"({"localFolders": ["%1"], "localReadText": false,
                                      "localLastUpdate": {"$date": "2026-01-02T03:04:05.000Z"}})")
                       .arg(pictures)
                       .toUtf8());
    settings.close();
    test::AppProcess app(home.path(), test::noBus(home.path()));
    app.setEnvironment("XDG_DATA_HOME", data.path());
    ASSERT_TRUE(app.start({}));
    ASSERT_TRUE(app.waitForLog("launch: home feed")) << app.log().toStdString();
    ASSERT_TRUE(test::waitFor([] { return asked("www.pexels.com", "/"); }, 120000)) << app.log().toStdString();
    ASSERT_TRUE(app.waitForLog("local index: 2 of 2 read", 120000)) << app.log().toStdString();
    EXPECT_EQ(app.terminate(), 0);

    const QString index = QDir(home.path()).filePath("support/local-index.sqlite");
    const QFileInfo log(index + "-wal");
    EXPECT_TRUE(!log.exists() || log.size() == 0) << log.size() << " bytes of log left";
    EXPECT_EQ(test::rowsInTheFileAlone(index), 2);
    EXPECT_EQ(QDir(data.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

TEST(AppProcess, ALinkOnTheCommandLineIsFetchedAndSearchedInsteadOfTheHomeFeed)
{
    test::FixtureWeb::shared().handle("pictures.example", "/cat.png", [](const test::FixtureWeb::Request &) {
        return test::FixtureWeb::Answer{200, png(120, 80), "image/png", {}};
    });
    QTemporaryDir home(QDir::tempPath() + "/mvi-app-XXXXXX");
    // An index built on an earlier run.
    QFile settings(QDir(home.path()).filePath("settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(R"({"localLastUpdate": {"$date": "2026-01-02T03:04:05.000Z"}})");
    settings.close();
    test::AppProcess app(home.path(), test::noBus(home.path()));
    ASSERT_TRUE(app.start({"https://pictures.example/cat.png"}));
    ASSERT_TRUE(app.waitForLog("search: picture 120x80")) << app.log().toStdString();
    EXPECT_TRUE(asked("pictures.example", "/cat.png"));
    EXPECT_TRUE(app.log().contains("launch: searching 1 opened meanwhile"));
    EXPECT_TRUE(app.log().contains("launch: main window \"Mirvo Media\""));
    EXPECT_TRUE(app.log().contains("launch: local index update in 20 s"));
    EXPECT_FALSE(app.log().contains("launch: home feed"));
    EXPECT_EQ(app.terminate(), 0);
    EXPECT_TRUE(app.log().trimmed().endsWith("quit"));
    // The connection that fetched the link is closed while the application still stands: its
    // encryption is not looked up again on the way out, which would warn of a null connection.
    EXPECT_FALSE(app.errors().contains("QObject::connect")) << app.errors().toStdString();
}

TEST(AppProcess, ASecondStartInTheSameHomeHandsItsFileOrTheSelectionToTheRunningOneAndEnds)
{
    test::SessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QTemporaryDir home(QDir::tempPath() + "/mvi-app-XXXXXX");
    test::AppProcess app(home.path(), bus.address());
    ASSERT_TRUE(app.start({}));
    ASSERT_TRUE(app.waitForLog("launch: offered on the session bus as " + ServiceProvider::busName(home.path())))
        << app.log().toStdString();
    ASSERT_TRUE(app.waitForLog("home: "));

    QTemporaryDir folder;
    QFile file(folder.filePath("harbour.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(96, 64));
    file.close();
    const qsizetype before = app.log().size();
    EXPECT_EQ(app.runAnother(home.path(), {"harbour.png"}, folder.path()), 0);
    ASSERT_TRUE(app.waitForLog("search: picture 96x64")) << app.log().toStdString();
    EXPECT_TRUE(app.log().contains("open: " + QUrl::fromLocalFile(folder.filePath("harbour.png")).toString()));
    // The second start never launched: the log has no second launch.
    EXPECT_FALSE(app.log().mid(before).contains("launch: menus")) << app.log().toStdString();

    // The desktop entry's action started without the bus reaches the running copy too; its
    // clipboard is empty here, and it says so.
    EXPECT_EQ(app.runAnother(home.path(), {ServiceProvider::kSearchSelectionSwitch}, folder.path()), 0);
    ASSERT_TRUE(app.waitForLog(QStringLiteral("search the selection: ") + ServiceProvider::kNothingText)) << app.log().toStdString();
    EXPECT_EQ(app.terminate(), 0);
}

TEST(AppProcess, CopiesInTwoTestHomesRunSideBySideOnOneBus)
{
    test::SessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QTemporaryDir firstHome(QDir::tempPath() + "/mvi-app-XXXXXX");
    QTemporaryDir secondHome(QDir::tempPath() + "/mvi-app-XXXXXX");
    ASSERT_NE(ServiceProvider::busName(firstHome.path()), ServiceProvider::busName(secondHome.path()));
    test::AppProcess first(firstHome.path(), bus.address());
    test::AppProcess second(secondHome.path(), bus.address());
    ASSERT_TRUE(first.start({}));
    ASSERT_TRUE(first.waitForLog("launch: offered on the session bus as " + ServiceProvider::busName(firstHome.path())))
        << first.log().toStdString();
    ASSERT_TRUE(second.start({}));
    ASSERT_TRUE(second.waitForLog("launch: offered on the session bus as " + ServiceProvider::busName(secondHome.path())))
        << second.log().toStdString();
    ASSERT_TRUE(second.waitForLog("launch: home feed")) << second.log().toStdString();
    EXPECT_EQ(second.terminate(), 0);
    EXPECT_EQ(first.terminate(), 0);
}

namespace {

// Calls the running application's freedesktop entry as the desktop does after the bus has
// started it.
void callApplication(QDBusConnection &caller, const QString &home, const char *method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        ServiceProvider::busName(home), ServiceProvider::kPath, ServiceProvider::kApplicationInterface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = caller.call(message, QDBus::Block, 20000);
    EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
}

} // namespace

TEST(AppProcess, AStartByTheBusSearchesTheFileItWasStartedForWithoutTheHomeFeedFirst)
{
    test::SessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QTemporaryDir home(QDir::tempPath() + "/mvi-app-XXXXXX");
    test::AppProcess app(home.path(), bus.address());
    app.setEnvironment("DBUS_STARTER_BUS_TYPE", "session");
    ASSERT_TRUE(app.start({}));
    ASSERT_TRUE(app.waitForLog("launch: started by the session bus, waiting for its call")) << app.log().toStdString();

    QTemporaryDir folder;
    QFile file(folder.filePath("quay.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(72, 48));
    file.close();
    QDBusConnection caller = bus.connect("desktop");
    callApplication(caller, home.path(), "Open", {QStringList{QUrl::fromLocalFile(file.fileName()).toString()}, QVariantMap()});

    ASSERT_TRUE(app.waitForLog("search: picture 72x48")) << app.log().toStdString();
    EXPECT_EQ(app.terminate(), 0);
    EXPECT_FALSE(app.log().contains("launch: home feed")) << app.log().toStdString();
}

TEST(AppProcess, AStartByTheBusThatOnlyActivatesShowsTheHomeFeed)
{
    test::SessionBus bus;
    if (!bus.running())
        GTEST_SKIP() << "dbus-daemon is not installed";
    QTemporaryDir home(QDir::tempPath() + "/mvi-app-XXXXXX");
    test::AppProcess app(home.path(), bus.address());
    app.setEnvironment("DBUS_STARTER_BUS_TYPE", "session");
    ASSERT_TRUE(app.start({}));
    ASSERT_TRUE(app.waitForLog("launch: started by the session bus, waiting for its call")) << app.log().toStdString();
    QDBusConnection caller = bus.connect("desktop");
    callApplication(caller, home.path(), "Activate", {QVariantMap()});
    ASSERT_TRUE(app.waitForLog("launch: home feed")) << app.log().toStdString();
    EXPECT_EQ(app.terminate(), 0);
}
