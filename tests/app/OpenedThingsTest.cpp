#include "app/OpenedThings.h"

#include "app/AppDelegate.h"
#include "model/SearchModel.h"
#include "runtime/Settings.h"
#include "runtime/WebSearch.h"
#include "support/Await.h"
#include "support/EngineTesting.h"
#include "support/FreshProcess.h"
#include "views/bars/TopBar.h"
#include "views/window/MainWindow.h"
#include "views/window/MainWindowTesting.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(90, 60, 160));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An engine that waits a minute, noting that it started and whether it was stopped.
struct Waiter {
    bool started = false;
    bool stopped = false;
};
Waiter g_waiter;

QCoro::Task<> waitAMinute(EngineDriver &driver, Query)
{
    g_waiter.started = true;
    try {
        co_await driver.pause(60);
    } catch (...) {
        g_waiter.stopped = true;
        throw;
    }
}

// Pictures in a folder of their own, named by their size.
class OpenedThingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::silenceEngines();
        // Launch offers nothing on any bus here.
        delegate.setBus(QDBusConnection(QStringLiteral("no bus")));
        model.setModeQuietly("photos");
    }

    QUrl picture(int width, int height)
    {
        const QString path = folder.filePath(QStringLiteral("%1x%2.png").arg(width).arg(height));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(png(width, height));
        return QUrl::fromLocalFile(path);
    }

    // Until what was opened has been read and taken.
    bool settled()
    {
        return test::waitFor([this] { return !delegate.opening(); }, 10000);
    }

    // The whole launch: the window is shown first and the rest follows once it was drawn.
    void launch()
    {
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(test::waitFor([this] { return delegate.launched(); }, 10000));
    }

    SearchModel &model = SearchModel::shared();
    AppDelegate delegate{model};
    QTemporaryDir folder;
};

} // namespace

TEST(OpenedThings, CommandLineArgumentsBecomeFilesAndLinks)
{
    const QString here = QStringLiteral("/home/someone/Pictures");
    const struct {
        const char *name;
        QStringList arguments;
        QStringList expected;
    } cases[] = {
        {"nothing", {}, {}},
        {"a relative path is taken from the working folder", {"cats/tabby.jpg"}, {"file:///home/someone/Pictures/cats/tabby.jpg"}},
        {"an absolute path stays", {"/tmp/a.png"}, {"file:///tmp/a.png"}},
        {"dots are resolved", {"../b.png"}, {"file:///home/someone/b.png"}},
        {"a link stays a link", {"https://pictures.example/cat.png?size=l"}, {"https://pictures.example/cat.png?size=l"}},
        {"a file address", {"file:///tmp/c.png"}, {"file:///tmp/c.png"}},
        {"options are skipped", {"--verbose", "-x", "a.png"}, {"file:///home/someone/Pictures/a.png"}},
        {"after -- everything is a file", {"--", "-odd.png"}, {"file:///home/someone/Pictures/-odd.png"}},
        {"a colon without slashes is a file name", {"notes:today.png"}, {"file:///home/someone/Pictures/notes:today.png"}},
        {"order is kept", {"https://a.example/1.png", "2.png"}, {"https://a.example/1.png", "file:///home/someone/Pictures/2.png"}},
    };
    for (const auto &each : cases) {
        QStringList got;
        for (const QUrl &url : OpenedThings::addresses(each.arguments, here))
            got << url.toString();
        EXPECT_EQ(got, each.expected) << each.name;
    }
}

TEST(OpenedThings, AFileGivesItsBytesALinkItsTextAndAnUnreadableFileNothing)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("notes.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    const std::optional<Clipboard::Thing> bytes = test::await(OpenedThings::thing(QUrl::fromLocalFile(path)));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->kind, Clipboard::Thing::Kind::picture);
    EXPECT_EQ(bytes->picture, "not a picture");

    const std::optional<Clipboard::Thing> link = test::await(OpenedThings::thing(QUrl("https://pictures.example/cat.png")));
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, Clipboard::Thing::Kind::link);
    EXPECT_EQ(link->text, "https://pictures.example/cat.png");

    EXPECT_FALSE(test::await(OpenedThings::thing(QUrl::fromLocalFile(folder.filePath("missing.png")))));
}

TEST(OpenedThings, OnlyPlainFilesOfAPicturesSizeAreReadWhole)
{
    QTemporaryDir folder;
    const QString small = folder.filePath("small.png");
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(png(8, 8));
    file.close();
    const QString big = folder.filePath("big.png");
    QFile huge(big);
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // Sparse: the size counts, not the blocks written.
    ASSERT_TRUE(huge.resize(OpenedThings::kMaxFileBytes + 1));
    huge.close();
    const QString link = folder.filePath("link.png");
    ASSERT_TRUE(QFile::link(small, link));
    const QString pipe = folder.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    const struct {
        const char *name;
        QString path;
        bool readable;
    } cases[] = {
        {"a picture file", small, true},
        {"a link to one", link, true},
        {"a file over the limit", big, false},
        {"a folder", folder.path(), false},
        {"a device that never ends", "/dev/zero", false},
        {"a pipe that would wait for a writer", pipe, false},
        {"nothing there", folder.filePath("missing.png"), false},
    };
    for (const auto &each : cases) {
        EXPECT_EQ(OpenedThings::readable(each.path), each.readable) << each.name;
        EXPECT_EQ(test::await(OpenedThings::thing(QUrl::fromLocalFile(each.path)), 10000).has_value(), each.readable) << each.name;
    }
}

TEST(OpenedThings, TheClipboardGivesWordsOnlyWhereWordsAreAllowed)
{
    using Kind = Clipboard::Thing::Kind;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText("paper lanterns");
    EXPECT_EQ(test::await(OpenedThings::readClipboard(true)).kind, Kind::words);
    EXPECT_EQ(test::await(OpenedThings::readClipboard(false)).kind, Kind::nothing);
    // Where there is no selection of its own, the selection is the clipboard.
    EXPECT_EQ(test::await(OpenedThings::readSelection()).text, "paper lanterns");

    clipboard->setText("https://pictures.example/cat.png");
    EXPECT_EQ(test::await(OpenedThings::readClipboard(false)).kind, Kind::link);

    auto *picture = new QMimeData;
    picture->setData("image/png", png(20, 10));
    clipboard->setMimeData(picture);
    EXPECT_EQ(test::await(OpenedThings::readClipboard(false)).kind, Kind::picture);

    clipboard->clear();
    EXPECT_EQ(test::await(OpenedThings::readClipboard(true)).kind, Kind::nothing);
}

TEST_F(OpenedThingsTest, ALaunchWithNothingOpenedShowsTheHomeFeedAndSchedulesNoFirstIndexing)
{
    // Before the first search: the shared model can't go back to that.
    if (!test::inFreshProcess())
        return;
    delegate.applicationDidFinishLaunching();
    // The window shows with its bars before anything else is made or started.
    ASSERT_NE(delegate.mainWindow(), nullptr);
    EXPECT_TRUE(delegate.mainWindow()->isVisible());
    EXPECT_FALSE(delegate.launched());
    EXPECT_FALSE(delegate.mainWindow()->complete());
    EXPECT_FALSE(model.started());
    EXPECT_FALSE(test::logText().contains("launch: home feed"));
    // The menu bar is in the window with its titles; what the menus hold comes after drawing.
    ASSERT_NE(delegate.menuBar(), nullptr);
    EXPECT_EQ(delegate.menuBar()->parentWidget(), delegate.mainWindow());
    ASSERT_EQ(delegate.menuBar()->actions().size(), 7);
    QMenu *file = delegate.menuBar()->actions()[1]->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(delegate.menuBar()->actions()[1]->text(), "File");
    EXPECT_TRUE(file->actions().isEmpty());

    ASSERT_TRUE(test::waitFor([this] { return delegate.launched(); }, 10000));
    EXPECT_FALSE(file->actions().isEmpty());
    EXPECT_NE(delegate.menuBar()->findChild<QAction *>(QStringLiteral("showLog")), nullptr);
    EXPECT_TRUE(test::logText().contains("launch: menu File: New Search (Ctrl+N)"));
    EXPECT_TRUE(delegate.mainWindow()->complete());
    ASSERT_NE(delegate.mainWindow(), nullptr);
    EXPECT_TRUE(delegate.mainWindow()->isVisible());
    EXPECT_EQ(delegate.mainWindow()->windowTitle(), "Mirvo Media");
    EXPECT_EQ(delegate.mainWindow()->menuBar(), delegate.menuBar());
    EXPECT_TRUE(model.query().home);
    EXPECT_FALSE(delegate.indexUpdate().isActive());
    const QString log = test::logText();
    EXPECT_TRUE(log.contains("launch: menus Mirvo Media, File, Edit, View, Engines, Window, Help"));
    EXPECT_TRUE(log.contains("launch: not offered on the session bus: there is no session bus"));
    EXPECT_TRUE(log.contains("launch: home feed"));
    // Drawn first, then the feed; its engines, held while the feed is first drawn, go on.
    EXPECT_LT(log.indexOf("launch: main window drawn"), log.indexOf("launch: home feed"));
    EXPECT_GE(log.indexOf("launch: main window drawn"), 0);
    EXPECT_TRUE(test::waitFor([] { return !WebSearch::shared().held(); }, 10000));
}

TEST_F(OpenedThingsTest, ThingsOpenedBeforeLaunchWaitAndAreTakenInOrderInsteadOfTheHomeFeed)
{
    // Before the first search: the shared model can't go back to that.
    if (!test::inFreshProcess())
        return;
    model.setModeQuietly("local");
    delegate.open({picture(64, 48)});
    // The file is read off the main thread; then the window comes up and the local mode is
    // left, and the search waits.
    ASSERT_TRUE(settled());
    ASSERT_NE(delegate.mainWindow(), nullptr);
    EXPECT_TRUE(delegate.mainWindow()->isVisible());
    EXPECT_EQ(model.mode(), "photos");
    delegate.open({QUrl("https://pictures.example/cat.png")});
    ASSERT_TRUE(settled());
    ASSERT_EQ(delegate.pending().size(), 2);
    EXPECT_EQ(delegate.pending()[0].kind, Clipboard::Thing::Kind::picture);
    EXPECT_EQ(delegate.pending()[1].kind, Clipboard::Thing::Kind::link);
    EXPECT_FALSE(model.started());

    launch();
    EXPECT_TRUE(delegate.pending().isEmpty());
    EXPECT_FALSE(model.query().home);
    EXPECT_EQ(model.query().width, 64);
    EXPECT_EQ(model.preparing(), SearchModel::kGettingLinkLine);
}

TEST_F(OpenedThingsTest, OnlyTheFirstOfSeveralOpenedFilesIsSearched)
{
    launch();
    delegate.open({picture(30, 20), picture(40, 20), picture(50, 20)});
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.query().width, 30);
}

TEST_F(OpenedThingsTest, AnUnreadableFileIsIgnoredWithoutAWindow)
{
    delegate.open({QUrl::fromLocalFile(folder.filePath("missing.png")), picture(30, 20)});
    ASSERT_TRUE(settled());
    EXPECT_EQ(delegate.mainWindow(), nullptr);
    EXPECT_TRUE(delegate.pending().isEmpty());
}

// A pipe, a device or a file larger than any picture, named on the command line, is passed
// over at once without a word and without a window; launch then shows the home feed.
TEST_F(OpenedThingsTest, APipeOrADeviceOpenedIsPassedOverAtOnceAndLaunchShowsTheHomeFeed)
{
    const QString pipe = folder.filePath(QStringLiteral("pipe.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString &path : {pipe, QStringLiteral("/dev/zero")}) {
        delegate.open({QUrl::fromLocalFile(path)});
        ASSERT_TRUE(settled()) << path.toStdString();
        EXPECT_EQ(delegate.mainWindow(), nullptr) << path.toStdString();
        EXPECT_TRUE(delegate.pending().isEmpty()) << path.toStdString();
    }
    launch();
    EXPECT_TRUE(model.query().home);
}

TEST_F(OpenedThingsTest, AfterLaunchAnOpenedLinkLeavesTheLocalModeAndIsFetched)
{
    launch();
    model.setModeQuietly("local");
    delegate.open({QUrl("https://pictures.example/cat.png")});
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.mode(), "photos");
    EXPECT_EQ(model.preparing(), SearchModel::kGettingLinkLine);
    // The fetch ends with its own notice (the fixture web has no such picture): it ends here, not
    // in the next test of the process.
    EXPECT_TRUE(test::waitFor([this] { return !model.preparing().has_value(); }, 30000));
}

TEST_F(OpenedThingsTest, OpenedBytesThatAreNoPictureSayWhy)
{
    launch();
    const QString path = folder.filePath("notes.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    delegate.open({QUrl::fromLocalFile(path)});
    ASSERT_TRUE(settled());
    EXPECT_EQ(model.notice(), SearchModel::kUnreadablePictureNotice);
}

TEST_F(OpenedThingsTest, ClosingTheMainWindowHidesItAndReopeningBringsBackTheSameWindow)
{
    launch();
    MainWindow *window = delegate.mainWindow();
    window->resize(1100, 700);
    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate.applicationShouldHandleReopen();
    EXPECT_EQ(delegate.mainWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(1100, 700));
}

TEST_F(OpenedThingsTest, TheMainWindowFirstOpensCentredAt1240By840AndLaterWhereItWasLeft)
{
    Settings::remove(QString::fromLatin1(AppDelegate::kFrameName));
    launch();
    MainWindow *window = delegate.mainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->centralWidget()->size(), QSize(1240, 840));
    const QRect screen = window->screen()->availableGeometry();
    // Centred before it is shown, so the frame the platform adds then may shift it a little.
    const QSize frame = window->frameGeometry().size() - window->geometry().size();
    EXPECT_LE((window->geometry().center() - screen.center()).manhattanLength(), frame.width() + frame.height() + 2);

    window->setGeometry(QRect(40, 60, 1000, 700));
    delegate.applicationWillTerminate();
    const QRect left = window->geometry();

    // The next run's window.
    AppDelegate next(model);
    next.showMain();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(next.mainWindow()));
    EXPECT_EQ(next.mainWindow()->geometry(), left);
}

// A frame saved while the window could be made narrower than its top bar now needs shows at
// the width the bar needs from the first time the window shows, not narrower until the bar
// has laid itself out.
TEST_F(OpenedThingsTest, AFrameSavedNarrowerThanTheTopBarNeedsShowsAtItsWidthAtOnce)
{
    {
        QWidget narrower(nullptr, Qt::Window);
        narrower.setGeometry(QRect(20, 40, 930, 600));
        narrower.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&narrower));
        Settings::setValue(QString::fromLatin1(AppDelegate::kFrameName), narrower.saveGeometry());
    }
    delegate.showMain();
    MainWindow *window = delegate.mainWindow();
    ASSERT_TRUE(window && window->isVisible());
    const int needed = window->topBar()->minimumSizeHint().width();
    ASSERT_GT(needed, MainWindow::kMinWidth);
    EXPECT_EQ(window->centralWidget()->width(), needed);
    EXPECT_EQ(window->minimumWidth(), needed);
}

TEST_F(OpenedThingsTest, QuittingDuringAWebSearchCancelsIt)
{
    g_waiter = {};
    WebSearch::shared().setFlowPicker([](const QString &key, const Query &, bool) -> std::optional<EngineFlow> {
        if (key != u"google")
            return std::nullopt;
        return EngineFlow(&waitAMinute);
    });
    launch();
    model.searchWords("paper lanterns");
    ASSERT_TRUE(test::waitFor([] { return g_waiter.started; }, 20000));
    EXPECT_FALSE(g_waiter.stopped);

    delegate.applicationWillTerminate();
    EXPECT_TRUE(test::waitFor([] { return g_waiter.stopped; }, 5000));
    EXPECT_TRUE(test::logText().trimmed().endsWith("quit"));
}
