#include "MemorySession.h"

#include "ProcessTree.h"
#include "app/AppDelegate.h"
#include "app/BrowserWindowController.h"
#include "diagnostics/StartEnvironment.h"
#include "diagnostics/WindowChecks.h"
#include "fetch/Thumbs.h"
#include "fonts/FontLibrary.h"
#include "local/GeneratedPictures.h"
#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/BrowserFetch.h"
#include "runtime/EngineDriver.h"
#include "runtime/Hit.h"
#include "support/PictureSamples.h"
#include "video/PlayerWebView.h"
#include "views/look/AppStyle.h"
#include "views/look/Brand.h"
#include "views/look/BrowserLink.h"
#include "views/look/Slot.h"
#include "views/signin/EnginePages.h"
#include "views/signin/SignInWindow.h"
#include "views/viewers/PictureViewer.h"
#include "views/window/MainWindow.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace bench {

namespace {

// A search still busy after this is stuck: the run ends without its settled lines.
constexpr int kSearchGiveUpMs = 10 * 60 * 1000;
// How long a surface may take to show what it opened for (a page, a picture, a video).
constexpr int kSurfaceMs = 30'000;
// An indexing run or a duplicate comparison of the session's folder that takes longer is stuck.
constexpr int kLocalGiveUpMs = 10 * 60 * 1000;
// How long a surface stays open once it shows what it opened for, as a user looks at it.
constexpr int kLookMs = 4000;
const QString kFontWords = QStringLiteral("Quick brown fox");

QCoro::Task<> pause(int ms)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

// Waits until `done` says so, looking every 250 ms: whether it did within `deadlineMs`.
QCoro::Task<bool> until(std::function<bool()> done, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > deadlineMs)
            co_return false;
        co_await pause(250);
    }
    co_return true;
}

void fail(const QString &line)
{
    say(QStringLiteral("failed: ") + line);
    std::_Exit(1);
}

// Waits for the search begun after `before` (the model's generation then) to end; a search that
// never does ends the process.
QCoro::Task<> searchEnded(qint64 before, const QString &what)
{
    SearchModel &model = SearchModel::shared();
    const bool ended = co_await until([&model, before] { return model.generation() != before && !model.busy(); }, kSearchGiveUpMs);
    if (!ended)
        fail(what + QStringLiteral(" never ended"));
}

// Searches the words in the mode, as the search field does, and waits for the search to end.
QCoro::Task<> searchWords(QString mode, QString words, QString what)
{
    SearchModel &model = SearchModel::shared();
    // Quietly: a change of mode would search the last words again in the new one.
    model.setModeQuietly(mode);
    model.setText(words);
    const qint64 before = model.generation();
    model.searchWords(words);
    co_await searchEnded(before, what);
}

// "red fox,grey wolf,snowy owl": a picture search for the first words, a video search for the
// same words, then a picture search for each further entry; after each, once the search has
// ended and `settle` seconds more, one "search N settled" line.
QCoro::Task<> searchRound(QStringList words, double settle)
{
    QList<QPair<QString, QString>> steps{{QStringLiteral("photos"), words.first()}, {QStringLiteral("videos"), words.first()}};
    for (const QString &entry : words.mid(1))
        steps.append({QStringLiteral("photos"), entry});
    SearchModel &model = SearchModel::shared();
    int number = 0;
    for (const auto &[mode, text] : steps) {
        co_await searchWords(mode, text, QStringLiteral("search %1").arg(number + 1));
        co_await pause(int(settle * 1000));
        say(QStringLiteral("search %1 settled: %2 \"%3\", %4 shown").arg(++number).arg(mode, text).arg(model.shown()));
    }
}

// Started up as the application starts (its environment, look and faces), with the main window
// off screen and the engines' host made before the first search.
MainWindow &startWindow()
{
    QApplication::setStyle(new AppStyle);
    QApplication::setFont(Brand::font(13));
    QApplication::setPalette(Brand::palette());
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Brand::registerFonts();
    AppDelegate::shared().showMainAway(WindowChecks::kAway, QSize(1240, 840));
    EngineHost::shared();
    return *AppDelegate::shared().mainWindow();
}

// The process is read in this state before it ends; no teardown after it, as the
// application's own modes end.
QCoro::Task<> endProcess()
{
    co_await pause(2000);
    std::fflush(stdout);
    std::_Exit(0);
}

QCoro::Task<> round(QStringList words, double settle)
{
    co_await searchRound(words, settle);
    co_await endProcess();
}

// ---- The session's steps.

void step(const QString &label)
{
    say(QStringLiteral("step ") + label);
}

QString yesNo(bool yes, const QString &said)
{
    return yes ? said : QStringLiteral("not ") + said;
}

Hit *firstOfKind(bool video)
{
    for (Hit *hit : SearchModel::shared().flat()) {
        if ((hit->kind == HitKind::video) == video)
            return hit;
    }
    return nullptr;
}

// Whether one of the players has reported its media's playback or gave up every source.
bool playing(const QList<PlayerWebView *> &players)
{
    for (const PlayerWebView *player : players) {
        if (!player->media().isEmpty() || (!player->source() && player->later().isEmpty() && player->hit()))
            return true;
    }
    return false;
}

// What the first of the players shows: its source's kind and address.
QString showing(const QList<PlayerWebView *> &players)
{
    if (players.isEmpty())
        return QStringLiteral("no player");
    const std::optional<VideoSource> &source = players.first()->source();
    return source ? source->kind() + u' ' + source->url().host() : QStringLiteral("no source");
}

// The grid's own players: those of the main window outside the viewer and the reels.
QList<PlayerWebView *> tilePlayers(MainWindow &window)
{
    QList<PlayerWebView *> players = WindowChecks::players(&window);
    const QList<PlayerWebView *> viewer = WindowChecks::players(window.videoViewerSlot());
    const QList<PlayerWebView *> reels = WindowChecks::players(window.reelsSlot());
    players.removeIf([&](PlayerWebView *each) { return viewer.contains(each) || reels.contains(each); });
    return players;
}

QCoro::Task<> videos(MainWindow &window, QString words)
{
    co_await searchWords(QStringLiteral("videos"), words, QStringLiteral("the video search"));
    SearchModel &model = SearchModel::shared();
    Hit *video = firstOfKind(true);
    if (!video)
        fail(QStringLiteral("the video search found no video"));
    const int id = video->id();
    step(QStringLiteral("video search \"%1\", %2 shown").arg(words).arg(model.shown()));

    model.setInlinePlaying(id);
    bool played = co_await until([&window] { return playing(tilePlayers(window)); }, kSurfaceMs);
    co_await pause(kLookMs);
    step(QStringLiteral("a tile playing inline (%1, %2)").arg(yesNo(played, QStringLiteral("played")), showing(tilePlayers(window))));

    if (Hit *again = model.byID(id))
        model.view(again);
    played = co_await until([&window] { return playing(WindowChecks::players(window.videoViewerSlot())); }, kSurfaceMs);
    co_await pause(kLookMs);
    step(QStringLiteral("the video viewer open (%1, %2)")
             .arg(yesNo(played, QStringLiteral("played")), showing(WindowChecks::players(window.videoViewerSlot()))));
    // As the viewer's close button does.
    model.setViewing(nullptr);
    co_await until([&window] { return WindowChecks::players(window.videoViewerSlot()).isEmpty(); }, kSurfaceMs);
    step(QStringLiteral("the video viewer closed"));

    model.openReels(nullptr);
    played = co_await until([&window] { return playing(WindowChecks::players(window.reelsSlot())); }, kSurfaceMs);
    const QString shown = showing(WindowChecks::players(window.reelsSlot()));
    co_await pause(kLookMs);
    model.reelsStep(1);
    co_await pause(kLookMs);
    step(QStringLiteral("the reels open, one reel on (%1, %2)").arg(yesNo(played, QStringLiteral("played")), shown));
    model.closeReels();
    co_await until([&window] { return WindowChecks::players(window.reelsSlot()).isEmpty(); }, kSurfaceMs);
    step(QStringLiteral("the reels closed"));
}

// Shows the first picture big, as a click on it does, and closes it; answers the result's page.
QCoro::Task<QString> bigPicture(MainWindow &window)
{
    SearchModel &model = SearchModel::shared();
    Hit *picture = firstOfKind(false);
    if (!picture)
        fail(QStringLiteral("no picture to open big"));
    const QString page = picture->page;
    model.view(picture);
    const bool shown = co_await until(
        [&window] {
            const QList<PictureViewer *> viewers = window.findChildren<PictureViewer *>();
            return std::any_of(viewers.cbegin(), viewers.cend(),
                               [](const PictureViewer *viewer) { return !viewer->image().isNull() || viewer->problem(); });
        },
        kSurfaceMs);
    co_await pause(kLookMs);
    step(QStringLiteral("a picture open big (%1)").arg(yesNo(shown, QStringLiteral("shown"))));
    model.setViewing(nullptr);
    co_await pause(1000);
    step(QStringLiteral("the picture closed"));
    co_return page;
}

QCoro::Task<> thisComputer(QString folder)
{
    SearchModel &model = SearchModel::shared();
    LocalLibrary &library = LocalLibrary::shared();
    bool ended = false;
    const QMetaObject::Connection watch = QObject::connect(&library, &LocalLibrary::chainEnded, [&ended] { ended = true; });
    library.setFolders({QDir::cleanPath(folder)});
    library.update();
    const bool indexed = co_await until([&ended] { return ended; }, kLocalGiveUpMs);
    QObject::disconnect(watch);
    if (!indexed)
        fail(QStringLiteral("the folder's indexing never ended"));
    // As the tab and the sidebar's All Photos show the whole index.
    qint64 before = model.generation();
    model.setModeQuietly(QStringLiteral("local"));
    model.browseLocal();
    co_await searchEnded(before, QStringLiteral("the search of this computer"));
    co_await pause(kLookMs);
    step(QStringLiteral("This Computer over %1 pictures, %2 shown").arg(library.count()).arg(model.shown()));

    before = model.generation();
    model.findDuplicatesOnMac();
    co_await searchEnded(before, QStringLiteral("the duplicates"));
    co_await pause(kLookMs);
    step(QStringLiteral("its duplicates, %1 groups").arg(model.sections().size()));

    QSet<int> few;
    for (Hit *hit : model.flat().mid(0, 4))
        few.insert(hit->id());
    model.setSelecting(true);
    model.setPicked(few);
    co_await pause(kLookMs);
    model.setSelecting(false);
    model.leaveGrouping();
    co_await pause(1000);
    step(QStringLiteral("%1 picked, then none").arg(few.size()));
}

QCoro::Task<> browser(QString page)
{
    BrowserLink::open(QUrl(page));
    bool loaded = false;
    QPointer<BrowserWindowController> window;
    const bool opened = co_await until([&window] {
        const QList<BrowserWindowController *> windows = BrowserWindowController::windows();
        if (!windows.isEmpty())
            window = windows.last();
        return window && window->current();
    }, kSurfaceMs);
    if (opened) {
        QObject::connect(window->current(), &QWebEngineView::loadFinished, window, [&loaded] { loaded = true; });
        co_await until([&loaded] { return loaded; }, kSurfaceMs);
    }
    co_await pause(kLookMs);
    step(QStringLiteral("a result's page in the browser (%1)").arg(yesNo(loaded, QStringLiteral("loaded"))));
    if (window)
        window->close();
    co_await until([] { return BrowserWindowController::windows().isEmpty(); }, kSurfaceMs);
    step(QStringLiteral("the browser closed"));
}

QCoro::Task<> windows()
{
    AppDelegate::shared().showSignIn();
    co_await until([] { return SignInWindow::current() && SignInWindow::current()->isVisible(); }, kSurfaceMs);
    co_await pause(kLookMs);
    step(QStringLiteral("Sign In open"));
    if (SignInWindow *window = SignInWindow::current())
        window->close();
    co_await pause(1000);
    step(QStringLiteral("Sign In closed"));

    AppDelegate::shared().showEnginePages();
    EnginePages &pages = EnginePages::shared();
    co_await until([&pages] { return pages.window() && pages.window()->isVisible() && pages.showing(); }, kSurfaceMs);
    co_await pause(kLookMs);
    step(QStringLiteral("Engine Pages open on %1").arg(pages.showing().value_or(QStringLiteral("nothing"))));
    if (QWidget *window = pages.window())
        window->close();
    co_await pause(1000);
    step(QStringLiteral("Engine Pages closed"));
}

QCoro::Task<> fonts()
{
    SearchModel &model = SearchModel::shared();
    FontLibrary &library = FontLibrary::shared();
    // As a click on the Fonts tab.
    model.setMode(QStringLiteral("fonts"));
    co_await until([&library] { return !library.faces().isEmpty(); }, kSurfaceMs);
    co_await pause(kLookMs);
    step(QStringLiteral("the fonts page, %1 faces").arg(library.faces().size()));
    // Typed a letter at a time, as the sample field hands each edit over.
    for (qsizetype typed = 1; typed <= kFontWords.size(); ++typed) {
        library.setSample(kFontWords.left(typed));
        co_await pause(150);
    }
    co_await pause(kLookMs);
    step(QStringLiteral("\"%1\" typed").arg(kFontWords));
    model.setMode(QStringLiteral("photos"));
    co_await pause(1000);
    step(QStringLiteral("the fonts page left"));
}

QCoro::Task<> searchByPicture(QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("no picture to search by"));
    SearchModel &model = SearchModel::shared();
    // As the Open Picture command does with the file it was given.
    const qint64 before = model.generation();
    model.searchPhoto(file.readAll());
    if (model.generation() == before)
        fail(QStringLiteral("the search by picture never began: ") + model.notice().value_or(QString()));
    co_await searchEnded(before, QStringLiteral("the search by picture"));
    step(QStringLiteral("a search by the picture %1, %2 shown").arg(QFileInfo(path).fileName()).arg(model.shown()));
}

// Which page each content process serves, by what shows it.
void tellPages()
{
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *view = qobject_cast<QWebEngineView *>(widget);
        if (!view || !view->page())
            continue;
        QWebEnginePage *page = view->page();
        if (page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded)
            continue;
        QString what = QString::fromLatin1(view->metaObject()->className());
        if (qobject_cast<EngineHost *>(view->window()))
            what = page->url().path().contains(u"nsfw") ? QStringLiteral("classifier") : QStringLiteral("engine-page");
        else if (qobject_cast<PlayerWebView *>(view))
            what = QStringLiteral("player");
        else if (qobject_cast<BrowserWindowController *>(view->window()))
            what = QStringLiteral("browser");
        for (QObject *above = page->parent(); above; above = above->parent()) {
            if (auto *driver = qobject_cast<EngineDriver *>(above))
                what = QStringLiteral("engine-page(%1)").arg(driver->engine().key);
            else if (qobject_cast<BrowserFetch *>(above))
                what = QStringLiteral("picture-fetch");
        }
        say(QStringLiteral("page %1 %2 %3").arg(page->renderProcessPid()).arg(what, page->url().toDisplayString().left(90)));
    }
}

// What the main process holds in the C library's heap and in its thumbnail memory.
void tellHeap()
{
    const struct mallinfo2 heap = mallinfo2();
    const ImageCache &thumbs = Thumbs::shared().memory();
    say(QStringLiteral("note main process: the C library's heap %1 MB taken from the system, %2 MB of it in use; %3 thumbnails "
                       "in memory, %4 MB")
            .arg(qint64(heap.arena + heap.hblkhd) >> 20)
            .arg(qint64(heap.uordblks + heap.hblkhd) >> 20)
            .arg(thumbs.count())
            .arg(thumbs.totalCost() >> 20));
}

QCoro::Task<> session(MainWindow &window, QStringList words, double settle, SessionFiles files, double rest)
{
    co_await pause(3000);
    step(QStringLiteral("started"));
    co_await searchRound(words, settle);
    const QString page = co_await bigPicture(window);
    co_await videos(window, words.first());
    co_await thisComputer(files.folder);
    co_await browser(page);
    co_await windows();
    co_await fonts();
    co_await searchByPicture(files.picture);
    co_await pause(int(rest * 1000));
    tellPages();
    tellHeap();
    say(QStringLiteral("session settled"));
    // Once the measure has read the settled state: how much of the main process's memory the C
    // library would give back if asked now.
    co_await pause(1000);
    const double before = share(::getpid(), false).pss;
    malloc_trim(0);
    const double after = share(::getpid(), false).pss;
    say(QStringLiteral("note main process after a malloc_trim: %1 MB, %2 MB given back")
            .arg(megabytes(after))
            .arg(megabytes(before - after)));
    co_await endProcess();
}

} // namespace

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    // The measuring process reads each line as it comes.
    std::fflush(stdout);
}

int runRound(int argc, char **argv, const QStringList &words, double settle)
{
    StartEnvironment::settle();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    startWindow();
    round(words, settle);
    return app.exec();
}

int runSession(int argc, char **argv, const QStringList &words, double settle, const SessionFiles &files, double rest)
{
    StartEnvironment::settle();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    session(startWindow(), words, settle, files, rest);
    return app.exec();
}

bool makeSessionPictures(const QString &folder, int count)
{
    // Every fifth picture is a copy of the one five before: byte for byte every other time,
    // else the same picture in the next type.
    const QStringList types{QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("heic"),
                            QStringLiteral("bmp"),  QStringLiteral("tif"), QStringLiteral("gif")};
    if (!QDir().mkpath(folder))
        return false;
    const auto pathOf = [&](int at, const QString &type) {
        return QDir(folder).filePath(QStringLiteral("picture %1.%2").arg(at + 1, 3, 10, QChar(u'0')).arg(type));
    };
    const auto byteCopy = [](int at) { return at >= 5 && at % 10 == 9; };
    // The pictures are drawn and encoded on a few threads (the encoders are programs of their
    // own); the byte-for-byte copies follow once their originals are there.
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        for (int at = next++; at < count; at = next++) {
            if (byteCopy(at))
                continue;
            const bool copy = at >= 5 && at % 5 == 4;
            const QImage picture = test::scene(quint32(copy ? at - 5 : at) * 7919u + 17u);
            if (!test::writeSample(picture, pathOf(at, types.at(at % types.size()))))
                failed = true;
        }
    };
    std::vector<std::thread> workers;
    for (int each = 0; each < 4; ++each)
        workers.emplace_back(work);
    for (std::thread &worker : workers)
        worker.join();
    for (int at = 0; at < count && !failed; ++at) {
        if (byteCopy(at) && !QFile::copy(pathOf(at - 5, types.at((at - 5) % types.size())), pathOf(at, types.at((at - 5) % types.size()))))
            failed = true;
    }
    return !failed;
}

} // namespace bench
