/*
 * Runs the play mode from its arguments to the list of videos, then hands that list to checks().
 * applicationDidFinishLaunching() starts work(), which awaits run() and then ends the mode; run()
 * takes the pages given or awaits search(). The search's callbacks file the hits under their
 * engine's key in a shared state, while a loop polls that state every half second and moves the
 * hidden browser along. Once the loop ends, the search is cancelled and choose() picks from what
 * came in, in the order of the engine table.
 */
#include "diagnostics/PlayDelegate.h"

#include "app/BrowserWebView.h"
#include "app/BrowserWindowController.h"
#include "diagnostics/ProbeDelegate.h"
#include "engines/Engines.h"
#include "model/SearchModel.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/EngineInfo.h"
#include "runtime/EngineState.h"
#include "runtime/Log.h"
#include "runtime/Numbers.h"
#include "runtime/Query.h"
#include "runtime/WebSearch.h"

#include <QCoro/QCoroTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <algorithm>
#include <cmath>

const QString PlayDelegate::kUsage = QStringLiteral(
    "--play videos \"<words>\" [--engines a,b] [--each N] [--secs S] [--download] [--related] [--browser] "
    "[--shots dir] | --play url <page> [--full f]");

// The hidden browser of "--browser": opened on the first page found, then looked at when
// each checkpoint (seconds after the opening) has passed.
struct PlayDelegate::Browser {
    // Null until a page is opened and again once the window is destroyed; search() waits for
    // checkpoints only while it is set.
    QPointer<BrowserWindowController> window;
    Clock::time_point opened;
    QList<double> checkpoints{3, 8, 15, 25};
    // The last loading progress the page reported, in percent; the page outlives the search.
    std::shared_ptr<int> progress = std::make_shared<int>(0);
};

PlayDelegate::PlayDelegate(QStringList args)
    : DiagnosticDelegate(std::move(args))
{
}

PlayDelegate::~PlayDelegate() = default;

QStringList PlayDelegate::pages(const QStringList &args)
{
    QStringList found;
    for (qsizetype at = 1; at < args.size() && !args.at(at).startsWith(QStringLiteral("--")); ++at)
        found << args.at(at);
    return found;
}

QList<RawHit> PlayDelegate::pageVideos(const QStringList &pages, const QString &full)
{
    QList<RawHit> videos;
    for (const QString &page : pages) {
        RawHit video;
        video.page = page;
        video.full = full;
        video.kind = HitKind::video;
        videos << video;
    }
    return videos;
}

// The result is not bounded: sleep() holds it through pause(), while search() compares "--wait" as
// read.
double PlayDelegate::seconds(const std::optional<QString> &value, double fallback)
{
    if (!value)
        return fallback;
    return Numbers::readDouble(*value).value_or(fallback);
}

double PlayDelegate::pause(double seconds)
{
    // std::clamp would return "not a number" unchanged, and sleep() could not turn it into
    // milliseconds. Otherwise -2 gives 0 and 9999 gives 1500.
    if (std::isnan(seconds))
        return 0;
    return std::clamp(seconds, 0.0, kTimeout);
}

qint64 PlayDelegate::eachCount(const std::optional<QString> &value)
{
    const std::optional<qint64> count = value ? Numbers::readInteger(*value) : std::nullopt;
    return count ? std::max<qint64>(*count, 0) : kDefaultEach;
}

// No keys at all means every video engine; an empty set of keys means none.
QList<EngineInfo> PlayDelegate::videoEngines(const QList<EngineInfo> &table, const std::optional<QSet<QString>> &keys)
{
    QList<EngineInfo> engines;
    for (const EngineInfo &row : table) {
        if (row.videos && (!keys || keys->contains(row.key)))
            engines << row;
    }
    return engines;
}

// Each engine's hits are filtered against all met before, then cut to `each`. With 1 each, if the
// first engine found A and B and the second B and C, the choice is A and C: B was met, though not
// chosen. Walking `engines` and not the hash keeps the order fixed.
QList<RawHit> PlayDelegate::choose(const QList<EngineInfo> &engines, const QHash<QString, QList<RawHit>> &found,
                                   qint64 each)
{
    QList<RawHit> chosen;
    QSet<QString> seen;
    for (const EngineInfo &engine : engines) {
        const QList<RawHit> fresh = newHits(found.value(engine.key), seen);
        chosen += fresh.mid(0, qsizetype(std::min<qint64>(each, fresh.size())));
    }
    return chosen;
}

qsizetype PlayDelegate::total(const QHash<QString, QList<RawHit>> &found)
{
    qsizetype count = 0;
    for (const QList<RawHit> &hits : found)
        count += hits.size();
    return count;
}

QString PlayDelegate::browserLine(double checkpoint, const QString &url, const std::optional<QString> &title,
                                  bool loading, double progress)
{
    return QString::asprintf("BROWSER after %.0fs: url=", checkpoint) +
           (url.isEmpty() ? QStringLiteral("nil") : ProbeDelegate::first(url, 80)) + QStringLiteral(" title=") +
           title.value_or(QStringLiteral("nil")) + QStringLiteral(" loading=") +
           (loading ? QStringLiteral("yes") : QStringLiteral("no")) + QString::asprintf(" progress=%.2f", progress);
}

void PlayDelegate::say(const QString &message) const
{
    // The message is appended after formatting, so a percent sign in it is never read as a format.
    print(QString::asprintf("%6.1fs  ", elapsed()) + message);
}

double PlayDelegate::elapsed() const
{
    return std::chrono::duration<double>(Clock::now() - m_started).count();
}

double PlayDelegate::secondsOf(const QString &name, double fallback) const
{
    return seconds(option(name), fallback);
}

QCoro::Task<> PlayDelegate::sleep(double seconds)
{
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::duration<double>(pause(seconds)));
    co_await QCoro::sleepFor(wait);
}

void PlayDelegate::applicationDidFinishLaunching()
{
    Log::setEcho(true);
    EngineHost::shared();
    // run() reads the first two arguments without a test of its own, so they are checked before
    // work() starts.
    if (args().size() < 2 || (args().first() != u"videos" && args().first() != u"url"))
        usage(kUsage);
    // A QCoro task starts at once and runs on without being awaited; control comes back here at
    // its first suspension, and then the watchdog is armed.
    work();
    watchdog(kTimeout);
}

QCoro::Task<> PlayDelegate::work()
{
    co_await run();
    // kDone is given whatever the verdicts were; those stand only in the printed lines.
    end(kDone);
}

QCoro::Task<> PlayDelegate::run()
{
    QList<RawHit> videos;
    if (args().first() == u"url")
        videos = pageVideos(pages(args()), option(QStringLiteral("--full")).value_or(QString()));
    else
        videos = co_await search(args().at(1));
    co_await checks(videos);
}

QCoro::Task<QList<RawHit>> PlayDelegate::search(QString words)
{
    std::optional<QSet<QString>> keys;
    if (const std::optional<QString> value = option(QStringLiteral("--engines")))
        keys = engineKeys(*value);
    const QList<EngineInfo> engines = videoEngines(Engines::all(), keys);

    // Shared with the callbacks, which stay installed after the search.
    struct State {
        QHash<QString, QList<RawHit>> found;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    WebSearch &web = WebSearch::shared();
    web.setFlowPicker(&SearchModel::dispatch);
    web.onFound = [state](const QString &key, const QList<RawHit> &hits) { state->found[key].append(hits); };
    web.onState = [this, state](const QString &key, const EngineState &engineState) {
        if (engineState.state() != EngineState::Case::finished)
            return;
        say(key + QStringLiteral(": ") + ProbeDelegate::stateText(engineState) + QStringLiteral(" (") +
            QString::number(state->found.value(key).size()) + u')');
    };
    web.onAllDone = [state] { state->done = true; };

    Query query;
    query.text = words;
    query.videos = true;
    // The callbacks are set before this, so no early report is missed.
    web.start(query, engines);

    const auto begun = Clock::now();
    const double wait = secondsOf(QStringLiteral("--wait"), kDefaultWait);
    const bool withBrowser = flag(QStringLiteral("--browser"));
    Browser browser;
    // The loop goes on for the engines or for the browser: a page opened 10 seconds in keeps it
    // going to about 35 for the last checkpoint, even when the engines are done or the wait is
    // over.
    const auto goOn = [&] {
        const double waited = std::chrono::duration<double>(Clock::now() - begun).count();
        // An infinite wait outlasts every engine; a wait that is not a number ends at once.
        return (!state->done && waited < wait) || (browser.window && !browser.checkpoints.isEmpty());
    };
    while (goOn()) {
        // Pausing before browserStep() means that hits arriving together with the end of the
        // search can still open the browser before goOn() is asked again.
        co_await sleep(kStep);
        if (withBrowser)
            browserStep(browser, state->found);
    }
    web.cancel();

    const QList<RawHit> chosen = choose(engines, state->found, eachCount(option(QStringLiteral("--each"))));
    say(QStringLiteral("search done: ") + QString::number(total(state->found)) + QStringLiteral(" videos; playing ") +
        QString::number(chosen.size()));
    co_return chosen;
}

// Each call opens the browser if there is none yet, then reports at most one checkpoint. While
// there is no hit or no valid address, it returns and the next step tries again.
void PlayDelegate::browserStep(Browser &browser, const QHash<QString, QList<RawHit>> &found)
{
    if (!browser.window) {
        const RawHit *first = nullptr;
        for (const QList<RawHit> &hits : found) {
            if (!hits.isEmpty()) {
                first = &hits.first();
                break;
            }
        }
        if (!first)
            return;
        const QUrl address(first->page, QUrl::StrictMode);
        if (first->page.isEmpty() || !address.isValid())
            return;
        // The browser opens its pages shown and in front; this one is only looked at, so it is
        // sent far off screen behind everything before the event loop puts it up. A load that
        // stalls for a minute is stopped by the browser itself.
        BrowserWindowController *window = BrowserWindowController::open(address, true);
        window->hide();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->move(kOffScreen, kOffScreen);
        window->show();
        window->lower();
        browser.window = window;
        browser.opened = Clock::now();
        if (BrowserWebView *view = window->current()) {
            // The number is captured as a shared pointer because the window can outlive the
            // Browser, a local of search(). With `window` as context the connection ends with it.
            connect(view, &QWebEngineView::loadProgress, window, [progress = browser.progress](int percent) {
                *progress = percent;
            });
        }
        say(QStringLiteral("BROWSER opened ") + ProbeDelegate::first(address.toString(QUrl::FullyEncoded), 100));
    }
    if (browser.checkpoints.isEmpty())
        return;
    const double since = std::chrono::duration<double>(Clock::now() - browser.opened).count();
    if (since < browser.checkpoints.first())
        return;
    // The line names the planned checkpoint, not the measured time: with steps at 2.6 and 3.1
    // seconds, the one for 3 is reported at 3.1.
    const double checkpoint = browser.checkpoints.takeFirst();
    BrowserWebView *view = browser.window->current();
    if (!view) {
        say(browserLine(checkpoint, QString(), std::nullopt, false, 0));
        return;
    }
    const QUrl url = view->url();
    say(browserLine(checkpoint, url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded), view->title(),
                    view->page()->isLoading(), *browser.progress / 100.0));
}
