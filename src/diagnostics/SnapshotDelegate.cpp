/*
 * Runs one search in the real main window and, after a set wait, reports on it with a picture and
 * printed lines. The launch method sets up the window and the model, starts the search and leaves
 * one timer, which leads to firstCheck(). From there a plain run selects the first result and
 * saves, while an inline run goes through inlineChecks(), which plays the result in its tile and
 * then in the viewer. Both paths read the shared SearchModel at the time of the check, so the
 * lines show what it holds then.
 */
#include "diagnostics/SnapshotDelegate.h"

#include "app/AppDelegate.h"
#include "diagnostics/WindowChecks.h"
#include "platform/widgets/EngineHost.h"
#include "runtime/Log.h"
#include "video/PlayerWebView.h"
#include "views/look/Slot.h"
#include "views/window/MainWindow.h"

#include <QAbstractScrollArea>
#include <QCoro/QCoroTimer>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <chrono>
#include <cmath>

namespace {

// In milliseconds this is 86,400,000, which still fits the int that the timer takes.
constexpr double kLongestWait = 86400;

QCoro::Task<> later(double seconds)
{
    // Suspends only the calling coroutine; the event loop runs on, so pages keep loading and
    // playing. Fractions of a millisecond are dropped.
    co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(seconds * 1000)));
}

bool inScrollView(const QWidget &view)
{
    // Climbs the whole chain, because a scroll area's content sits under its viewport and so has
    // the area as a grandparent or further up.
    for (const QWidget *above = view.parentWidget(); above; above = above->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(above))
            return true;
    }
    return false;
}

QString lastEvent(const PlayerWebView &player)
{
    return WindowChecks::value(player.media(), QStringLiteral("ev"));
}

} // namespace

SnapshotDelegate::SnapshotDelegate(QStringList args)
    : DiagnosticDelegate(std::move(args))
{
}

double SnapshotDelegate::waitSeconds(const QString &text)
{
    bool number = false;
    const double seconds = text.toDouble(&number);
    // Only the whole text counts as a number; nan is none.
    if (!number || text.trimmed() != text || std::isnan(seconds))
        return kDefaultWait;
    // "-3" becomes 0, and "1e9" or "inf" becomes 86400.
    return std::clamp(seconds, 0.0, kLongestWait);
}

QString SnapshotDelegate::countsLine(qint64 shown, const QList<ResultSection> &sections,
                                     const QList<SearchModel::EngineEntry> &engines)
{
    QStringList blocks;
    for (const ResultSection &section : sections)
        blocks << section.title + u' ' + QString::number(section.hits.size());
    QStringList counts;
    for (const SearchModel::EngineEntry &engine : engines)
        counts << engine.key + u'=' + QString::number(engine.count);
    // All three texts are filled in by one call, so a section title that holds something like "%2"
    // isn't taken for a placeholder.
    return QStringLiteral("shown %1, sections %2, engines %3").arg(QString::number(shown), WindowChecks::list(blocks), WindowChecks::list(counts));
}

QString SnapshotDelegate::sightLine(const QStringList &labels, const QList<Hit *> &hits)
{
    // An empty `shows` means not looked at yet, and false means looked at without success. Three
    // hits with none, false and true give "looked 2 of 3, shows 1".
    const auto looked = std::count_if(hits.begin(), hits.end(), [](const Hit *hit) { return hit->shows.has_value(); });
    const auto shows = std::count_if(hits.begin(), hits.end(), [](const Hit *hit) { return hit->shows.value_or(false); });
    return QStringLiteral("sight %1: looked %2 of %3, shows %4")
        .arg(WindowChecks::list(labels), QString::number(looked), QString::number(hits.size()), QString::number(shows));
}

QString SnapshotDelegate::sensitiveLine(const QString &mode, const QList<ResultSection> &sections)
{
    qsizetype checked = 0;
    qsizetype sensitive = 0;
    for (const ResultSection &section : sections) {
        for (const Hit *hit : section.hits) {
            // A bool adds 0 or 1. Hits are counted section by section, so one that stands in two
            // sections counts twice.
            checked += hit->sensitive().has_value();
            sensitive += hit->sensitive().value_or(false);
        }
    }
    return QStringLiteral("sensitive (%1): checked %2, sensitive %3").arg(mode, QString::number(checked), QString::number(sensitive));
}

QString SnapshotDelegate::tileLine(const PlayerWebView &player)
{
    using namespace WindowChecks;
    // The size at the end comes from the values the page reported for its media, while the frame
    // is the widget's own geometry.
    return QStringLiteral("TILE player ") + frame(QRectF(player.geometry())) + QStringLiteral(" scroll view ")
         + truth(inScrollView(player)) + QStringLiteral(" source ") + sourceKind(player.source()) + u' '
         + sourceAddress(player.source(), kTileAddressChars) + QStringLiteral(" media ") + lastEvent(player) + QStringLiteral(" t=")
         + decimal(player.position()) + u' ' + value(player.media(), QStringLiteral("w")) + u'x'
         + value(player.media(), QStringLiteral("h"));
}

QString SnapshotDelegate::viewerLine(const PlayerWebView &player)
{
    using namespace WindowChecks;
    // Leaves out the frame, the scroll view and the media size that tileLine() gives, and allows a
    // longer address.
    return QStringLiteral("VIEWER player source ") + sourceKind(player.source()) + u' '
         + sourceAddress(player.source(), kViewerAddressChars) + QStringLiteral(" media ") + lastEvent(player) + QStringLiteral(" t=")
         + decimal(player.position());
}

void SnapshotDelegate::applicationDidFinishLaunching()
{
    Log::setEcho(true);
    // The arguments by position: 0 the picture's file, 1 the words, 2 the wait, 3 the mode, 4 a
    // format or "inline". The first two are required.
    if (args().size() < 2)
        usage(QString::fromLatin1(kUsage));

    // The application's own main window, placed off screen before it first shows; a frame
    // the user's own runs saved doesn't change the size drawn.
    MainWindow &window = AppDelegate::shared().makeMain();
    window.resize(kWidth, kHeight);
    window.move(WindowChecks::kAway);
    window.show();
    // Moved once more after showing, since a window system may choose its own place for a window
    // when it first appears.
    window.move(WindowChecks::kAway);
    window.lower();
    m_window = &window;
    // Every engine's hidden page lives in the host's window, made before the search starts.
    EngineHost::shared();

    SearchModel &model = SearchModel::shared();
    // Mode and format are set before the search starts, so it runs under them from the beginning.
    if (args().size() >= 4)
        model.setMode(args().at(3));
    // "inline" shares its place with the format, so it must not reach the model as one.
    if (args().size() >= 5 && !inlineAsked()) {
        model.setFormat(args().at(4));
        model.rebuild();
    }
    const QString &words = args().at(1);
    model.setText(words);
    model.searchWords(words);

    // The whole wait, also when every engine has ended sooner: the subject and sensitive checks
    // of the results found go on after the search, and the report counts them.
    const double wait = waitSeconds(args().size() >= 3 ? args().at(2) : QString());
    // A precise timer, because Qt's default coarse one may be off by 5 percent, which is more than
    // two seconds on a wait of 45.
    QTimer::singleShot(int(std::llround(wait * 1000)), Qt::PreciseTimer, this, &SnapshotDelegate::firstCheck);
}

bool SnapshotDelegate::inlineAsked() const
{
    return args().size() >= 5 && args().at(4) == u"inline";
}

void SnapshotDelegate::firstCheck()
{
    SearchModel &model = SearchModel::shared();
    const QList<ResultSection> &sections = model.sections();
    // Both levels are checked, as a section may be empty. Without results nothing is selected, and
    // the plain run still saves its picture.
    if (!sections.isEmpty() && !sections.first().hits.isEmpty())
        model.setSelected(sections.first().hits.first()->id());
    if (inlineAsked()) {
        inlineChecks();
        return;
    }
    QTimer::singleShot(kSaveAfterMs, this, [this] { save(true); });
}

void SnapshotDelegate::save(bool exitAfter)
{
    // A file that can't be written is not reported: the lines still tell what the model holds.
    if (!WindowChecks::picture(m_window, args().at(0)))
        end(kFailed);
    const SearchModel &model = SearchModel::shared();
    print(countsLine(model.shown(), model.sections(), model.engineSummary()));
    print(sightLine(model.sightLabels(), model.hits()));
    print(sensitiveLine(model.sensitiveMode(), model.sections()));
    // The inline run passes false, because it still has the viewer to check after the picture.
    if (exitAfter)
        end(kDone);
}

QList<PlayerWebView *> SnapshotDelegate::tilePlayers() const
{
    QList<PlayerWebView *> players = WindowChecks::players(m_window);
    if (m_window) {
        // The viewer lies over the window here, where it is a sheet of its own elsewhere.
        const QList<PlayerWebView *> viewer = WindowChecks::players(m_window->videoViewerSlot());
        // The viewer's slot is inside the window, so its players turn up in the first list too and
        // have to be taken out.
        players.removeIf([&viewer](PlayerWebView *player) { return viewer.contains(player); });
    }
    return players;
}

QWidget *SnapshotDelegate::sheet() const
{
    // The guarded pointer is empty once the window is gone; a hidden viewer counts as no sheet.
    if (!m_window || !m_window->videoViewerSlot()->isVisible())
        return nullptr;
    return m_window->videoViewerSlot();
}

QCoro::Task<> SnapshotDelegate::inlineChecks()
{
    SearchModel &model = SearchModel::shared();
    // Read only before the first wait, as the model may change its sections while this coroutine
    // is suspended.
    const QList<ResultSection> &sections = model.sections();
    // Taking the first hit below needs a filled section, so end() must not return here.
    if (sections.isEmpty() || sections.first().hits.isEmpty()) {
        print(QStringLiteral("no videos"));
        end(kFailed);
    }
    // Keeps a guarded pointer and the id, since the hit may be deleted during the wait: the
    // pointer then turns empty and the id is used for the lookup.
    const QPointer<Hit> first = sections.first().hits.first();
    const int id = first->id();
    model.setInlinePlaying(id);

    co_await later(kTilePlay);
    for (const PlayerWebView *player : tilePlayers())
        print(tileLine(*player));
    // Taken while the tile still plays and before the viewer opens over the window.
    save(false);

    // The result may have gone meanwhile (a sensitive one leaves the grid); its id still names it.
    model.view(first ? first.data() : model.byID(id));
    // Counted right after opening, with no wait between, so it shows whether the tile's player is
    // gone by then.
    print(QStringLiteral("OPEN from ") + WindowChecks::decimal(model.viewingFrom()) + QStringLiteral("s; tile players left: ")
          + QString::number(tilePlayers().size()));

    co_await later(kViewerPlay);
    QWidget *shown = sheet();
    for (const PlayerWebView *player : WindowChecks::players(shown))
        print(viewerLine(*player));
    // A missing sheet gets a line of its own, but the run still ends with kDone.
    if (!shown)
        print(QStringLiteral("no viewer sheet"));
    end(kDone);
}
