#include "diagnostics/UITestDelegate.h"

#include "app/AppDelegate.h"
#include "diagnostics/WindowChecks.h"
#include "fetch/FileOps.h"
#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/Hit.h"
#include "runtime/Log.h"
#include "runtime/Settings.h"
#include "video/PlayerWebView.h"
#include "views/window/MainWindow.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <chrono>
#include <cmath>
#include <functional>

namespace {

// Far off any screen: the window is drawn, never seen.
constexpr QPoint kAway(-30000, -30000);
// Wider than any screen the pictures are compared on; a larger width is taken as this one.
constexpr int kWidest = 10000;
// A day: a longer wait is a typing slip, not a plan.
constexpr double kLongestWait = 86400;

// The first `count` characters as a reader counts them (an accent and its letter are one).
QString firstCharacters(const QString &text, int count)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < count && graphemes.toNextBoundary() >= 0)
        ++seen;
    return seen < count ? text : text.left(graphemes.position());
}

// The whole text as a decimal number; none for anything else (blanks around it included).
std::optional<double> number(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || text.trimmed() != text)
        return std::nullopt;
    return value;
}

} // namespace

UITestDelegate::UITestDelegate(QStringList args, Limits limits)
    : DiagnosticDelegate(std::move(args))
    , m_limits(limits)
{
}

int UITestDelegate::windowWidth(const QString &text)
{
    const std::optional<double> width = number(text);
    // No width, or one that leaves no window to draw, is the usual one.
    if (!width || !std::isfinite(*width) || *width < 1)
        return kWidth;
    return int(std::lround(std::min(*width, double(kWidest))));
}

double UITestDelegate::seconds(const QString &text, double fallback)
{
    const std::optional<double> value = number(text);
    if (!value || std::isnan(*value) || *value < 0)
        return fallback;
    return std::min(*value, kLongestWait);
}

QString UITestDelegate::testFolder(const QString &subject)
{
    return QDir::cleanPath(QDir::current().absoluteFilePath(subject));
}

bool UITestDelegate::testPictures(const QList<Hit *> &hits, const QString &folder)
{
    const QString inside = folder + u'/';
    return std::all_of(hits.cbegin(), hits.cend(), [&inside](const Hit *hit) {
        return hit && hit->local().isLocalFile() && hit->local().toLocalFile().startsWith(inside);
    });
}

QStringList UITestDelegate::localFiles(const QList<Hit *> &hits)
{
    QStringList files;
    for (const Hit *hit : hits) {
        if (hit && hit->local().isLocalFile())
            files << hit->local().toLocalFile();
    }
    return files;
}

QStringList UITestDelegate::onDisk(const QStringList &files)
{
    QStringList states;
    for (const QString &file : files)
        states << (QFileInfo::exists(file) ? QStringLiteral("here") : QStringLiteral("gone"));
    return states;
}

QStringList UITestDelegate::onDisk(const QList<Hit *> &hits)
{
    return onDisk(localFiles(hits));
}

QString UITestDelegate::playerLine(const PlayerWebView &player)
{
    const QString title = player.hit() ? firstCharacters(player.hit()->title, 40) : QStringLiteral("-");
    return title + u' ' + WindowChecks::sourceKind(player.source()) + u' '
           + WindowChecks::value(player.media(), QStringLiteral("ev"));
}

void UITestDelegate::applicationDidFinishLaunching()
{
    Log::setEcho(true);
    // Before the arguments: the scenarios move files and replace the library's folders.
    if (!inTestHome()) {
        print(QStringLiteral("--ui runs only in a test copy (MVI_HOME)"));
        end(kRefused);
    }
    if (args().size() < 3)
        usage(QString::fromLatin1(kUsage));
    m_outDir = args().at(0);

    const int width = windowWidth(qEnvironmentVariable("MVI_WIDTH"));
    AppDelegate &app = AppDelegate::shared();
    app.showMainAway(kAway, QSize(width, kHeight));
    MainWindow *window = app.mainWindow();
    m_window = window;
    // As the application's launch: the engines' pages live in their host, and the end of an
    // indexing run rebuilds the local results shown.
    EngineHost::shared();
    app.model().follow(LocalLibrary::shared());

    Settings::setValue(QString::fromLatin1(FileOps::kTrashNoAsk), true);
    [](UITestDelegate *self, QString scenario, QString subject) -> QCoro::Task<> {
        co_await self->run(scenario, subject);
        end(kDone);
    }(this, args().at(1), args().at(2));
}

QCoro::Task<> UITestDelegate::run(const QString &scenario, const QString &subject)
{
    if (scenario == u"dupes")
        co_await dupes(testFolder(subject));
    else if (scenario == u"move")
        co_await move(testFolder(subject));
    else if (scenario == u"reels")
        co_await reels(subject);
    else if (scenario == u"home")
        co_await home(subject);
    else if (scenario == u"fonts")
        co_await fonts(subject);
    else if (scenario == u"videos")
        co_await videos(testFolder(subject));
    else if (scenario == u"hometab")
        co_await hometab(testFolder(subject));
    else if (scenario == u"nvr")
        co_await nvr(subject);
    else if (scenario == u"webdupes")
        co_await webdupes(subject);
    else
        // A name it doesn't know ends the run as done: the line tells the person what went wrong.
        print(QStringLiteral("usage: ") + QString::fromLatin1(kUsage));
}

void UITestDelegate::shot(const QString &step)
{
    if (!m_window)
        return;
    // A window that gives no picture gives no line either: the line belongs to the picture.
    if (!WindowChecks::picture(m_window, QDir(m_outDir).filePath(step + QStringLiteral(".png"))))
        return;
    const SearchModel &model = SearchModel::shared();
    const auto reelsAt = model.reelsAt();
    const auto &notice = model.notice();
    print(QStringLiteral("[%1] shown %2, sections %3, picked %4, picking %5, reels %6 at %7, notice: %8")
              .arg(step)
              .arg(model.shown())
              .arg(model.sections().size())
              .arg(model.picked().size())
              .arg(WindowChecks::truth(model.picking()), WindowChecks::truth(model.reelsOpen()),
                   reelsAt ? QString::number(*reelsAt) : QStringLiteral("-"), notice ? *notice : QStringLiteral("-")));
}

QCoro::Task<> UITestDelegate::later(double seconds)
{
    const double bounded = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLongestWait) : 0.0;
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(std::llround(bounded * 1000))));
}

QCoro::Task<> UITestDelegate::busyWait()
{
    std::function<bool()> busy = [] { return SearchModel::shared().busy(); };
    std::function<QString()> awaited = [] { return QStringLiteral("the search to end"); };
    co_await waitWhile(std::move(busy), std::chrono::milliseconds(300), m_limits.search, std::move(awaited));
}

QCoro::Task<> UITestDelegate::scanWait()
{
    std::function<bool()> scanning = [] { return SearchModel::shared().scanning().has_value(); };
    std::function<QString()> awaited = [] {
        return QStringLiteral("the comparison of the pictures to end (%1)").arg(SearchModel::shared().scanning().value_or(QString()));
    };
    co_await waitWhile(std::move(scanning), std::chrono::milliseconds(500), m_limits.scan, std::move(awaited));
}

QCoro::Task<> UITestDelegate::indexStep(const QString &folder)
{
    LocalLibrary &library = LocalLibrary::shared();
    library.setFolders({QDir::cleanPath(folder)});
    // The library stops indexing before its counts are read again; the chain's end comes after
    // them, so what is printed next is the count of this run.
    bool ended = false;
    const QMetaObject::Connection watch =
        connect(&library, &LocalLibrary::chainEnded, this, [&ended] { ended = true; });
    library.update();
    std::function<bool()> indexing = [&ended] { return !ended; };
    std::function<QString()> awaited = [&library] { return QStringLiteral("the indexing to end (%1)").arg(library.status()); };
    co_await waitWhile(std::move(indexing), std::chrono::milliseconds(500), m_limits.indexing, std::move(awaited));
    disconnect(watch);
}

void UITestDelegate::quietLocal()
{
    SearchModel &model = SearchModel::shared();
    model.setModeQuietly(QStringLiteral("local"));
    model.browseLocal();
}

QCoro::Task<> UITestDelegate::report(const QString &label)
{
    co_await busyWait();
    co_await later(0.5);
    const QList<Hit *> flat = SearchModel::shared().flat();
    const auto videos = std::count_if(flat.cbegin(), flat.cend(), [](const Hit *hit) { return hit->kind == HitKind::video; });
    print(QStringLiteral("%1: %2 shown, %3 videos").arg(label).arg(SearchModel::shared().shown()).arg(videos));
}

QStringList UITestDelegate::playerLines() const
{
    QStringList lines;
    for (const PlayerWebView *player : WindowChecks::players(m_window))
        lines << playerLine(*player);
    return lines;
}

QString UITestDelegate::extra(int index) const
{
    return args().value(2 + index);
}
