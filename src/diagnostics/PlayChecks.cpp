// The second half of the play mode: each video of the list plays in one muted off-screen
// player, and what the player's script bridge reported decides the verdict.
#include "diagnostics/PlayDelegate.h"

#include "diagnostics/ProbeDelegate.h"
#include "diagnostics/WindowChecks.h"
#include "model/SearchModel.h"
#include "runtime/Hit.h"
#include "runtime/Numbers.h"
#include "runtime/Web.h"
#include "video/PlayerWebView.h"
#include "video/RelatedVideos.h"
#include "video/VideoSaver.h"
#include "video/VideoSource.h"
#include "views/viewers/VideoViewer.h"

#include <QDir>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {
// What the player reported while one video was current. The player keeps calling back after
// the video's turn (the next one replaces the callbacks), so the lists outlive the turn.
struct Turn {
    // In the order the bridge delivered them; resultLine() relies on it for the last error and for
    // the earliest of equal positions.
    QList<QVariantMap> events;
    QStringList sources;
};

QString eventName(const QVariantMap &event)
{
    return event.value(QStringLiteral("ev")).toString();
}

// A report's number; a value that is missing or no number counts as 0.
double number(const QVariantMap &event, const QString &key)
{
    const QVariant value = event.value(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toDouble();
    default:
        return 0;
    }
}

// A window at the far corner of the desktop, behind everything: the mode's players play in
// it as in a window of the user's, and it never shows on screen.
QWidget *offScreenWindow(const QSize &size, Qt::WindowFlags flags)
{
    auto *window = new QWidget(nullptr, flags);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    window->setGeometry(PlayDelegate::kOffScreen, PlayDelegate::kOffScreen, size.width(), size.height());
    return window;
}

void putUp(QWidget *window)
{
    window->move(PlayDelegate::kOffScreen, PlayDelegate::kOffScreen);
    window->show();
    window->lower();
}
} // namespace

// Parts that read as no number are dropped before the first and last are taken: "640x360" gives
// 640 by 360, "800" gives 800 by 800, "1x2x3" gives 1 by 3. Nothing is bounded here; makePlayer()
// does that.
QSizeF PlayDelegate::playerSize(const std::optional<QString> &value)
{
    QList<double> numbers;
    for (const QString &part : value.value_or(QString()).split(u'x', Qt::SkipEmptyParts)) {
        if (const std::optional<double> read = Numbers::readDouble(part))
            numbers << *read;
    }
    if (numbers.isEmpty())
        return {kDefaultWidth, kDefaultHeight};
    return {numbers.first(), numbers.last()};
}

// The order of the tests matters: a "blob:" address counts as a stream even if it contains
// ".m3u8". The playlist pattern may stand anywhere, so "clip.m3u8?x=1" is still a playlist. What
// is left counts as a file, with no look at its ending.
QString PlayDelegate::mediaKind(const QString &src)
{
    static const QRegularExpression playlist(QStringLiteral("\\.m3u8|\\.mpd"));
    if (src.isEmpty())
        return QStringLiteral("-");
    if (src.startsWith(QStringLiteral("blob:")))
        return QStringLiteral("stream (blob)");
    if (playlist.match(src).hasMatch())
        return QStringLiteral("playlist");
    return QStringLiteral("file");
}

QString PlayDelegate::sourceEntry(const std::optional<VideoSource> &source)
{
    if (!source)
        return QStringLiteral("none");
    return WindowChecks::sourceKind(source) + u' ' + WindowChecks::sourceAddress(source, 110);
}

QString PlayDelegate::playLine(const Hit &hit)
{
    QString line = QStringLiteral("PLAY ") + hit.site + QStringLiteral(" | ") + ProbeDelegate::first(hit.title, 50) +
                   QStringLiteral(" | page=") + ProbeDelegate::first(hit.page, 90);
    if (!hit.full.isEmpty())
        line += QStringLiteral(" | full=") + ProbeDelegate::first(hit.full, 70);
    return line;
}

QString PlayDelegate::mediaSource(const QVariantMap &media)
{
    // toString() would turn a number into text, so the type is tested first and such a value
    // counts as no address.
    const QVariant src = media.value(QStringLiteral("src"));
    return src.typeId() == QMetaType::QString ? src.toString() : QString();
}

// One pass sorts the reports: the "playing" or "time" report with the largest position stands for
// playback, and errors are gathered apart, so a video can both play and have errors. With
// "playing" at 0, "time" at 4, an error and "time" at 9, the line says PLAYING with the values of
// the report at 9, then 1 error.
QString PlayDelegate::resultLine(const QString &site, const QStringList &sources, const QList<QVariantMap> &events,
                                 const QVariantMap &media, bool file)
{
    const QVariantMap *best = nullptr;
    QList<const QVariantMap *> errors;
    for (const QVariantMap &event : events) {
        const QString ev = eventName(event);
        if (ev == u"playing" || ev == u"time") {
            // Of equal positions the earliest report stands.
            if (!best || number(event, QStringLiteral("t")) > number(*best, QStringLiteral("t")))
                best = &event;
        } else if (ev == u"error") {
            errors << &event;
        }
    }
    QString line = site + QStringLiteral(": ") + (sources.isEmpty() ? QStringLiteral("no source") : sources.last()) +
                   QStringLiteral(" -> ");
    // Even a report at position 0 counts as playing; "not playing" means that neither a "playing"
    // nor a "time" report came.
    if (best) {
        const auto given = [best](const char *key) { return WindowChecks::value(*best, QString::fromLatin1(key), QStringLiteral("0")); };
        line += QStringLiteral("PLAYING t=") + given("t") + QStringLiteral(" of ") + given("d") + QStringLiteral("s ") +
                given("w") + u'x' + given("h");
    } else {
        line += QStringLiteral("not playing");
    }
    line += QStringLiteral(" | src ") + mediaKind(mediaSource(media));
    if (!errors.isEmpty()) {
        line += QStringLiteral(" | errors ") + QString::number(errors.size()) + QStringLiteral(" code ") +
                WindowChecks::value(*errors.last(), QStringLiteral("code"), QStringLiteral("0"));
    }
    return line + QStringLiteral(" | download: ") + (file ? QStringLiteral("file") : QStringLiteral("no file"));
}

// No callbacks are set on the viewer's player here, so the line is read from its present state
// instead of from gathered reports.
QString PlayDelegate::viewerLine(const PlayerWebView &player)
{
    const QVariantMap &media = player.media();
    const bool inWindow = player.window() && player.window()->windowHandle();
    return QStringLiteral("viewer player: frame ") + WindowChecks::frame(QRectF(player.geometry())) +
           QStringLiteral(" in window ") + WindowChecks::truth(inWindow) + QStringLiteral(" source ") +
           WindowChecks::sourceKind(player.source()) + u' ' + WindowChecks::sourceAddress(player.source(), 90) +
           QStringLiteral(" media ") + WindowChecks::value(media, QStringLiteral("ev")) + QStringLiteral(" t=") +
           WindowChecks::value(media, QStringLiteral("t")) + u' ' +
           WindowChecks::value(media, QStringLiteral("w"), QStringLiteral("0")) + u'x' +
           WindowChecks::value(media, QStringLiteral("h"), QStringLiteral("0"));
}

// Must run before play(): all turns, with their downloads and pictures, use this one player. The
// layout makes it a child of the window, so m_player stays valid as long as that window lives.
void PlayDelegate::makePlayer()
{
    m_player = new PlayerWebView(true);
    m_player->setPassesScroll(flag(QStringLiteral("--tile")));
    // A size no window can take (none, or past any screen) is held to one that can.
    const QSizeF asked = playerSize(option(QStringLiteral("--size")));
    // Clamping comes before the conversion, as turning a double outside int's range into an int is
    // undefined. std::clamp would pass "not a number" through, so that becomes 1 first; -5 also
    // gives 1 and infinity gives 16384.
    const auto side = [](double points) { return int(std::clamp(std::isnan(points) ? 1.0 : points, 1.0, kLargestSide)); };
    const QSize size(side(asked.width()), side(asked.height()));
    QWidget *window = offScreenWindow(size, Qt::FramelessWindowHint);
    window->layout()->addWidget(m_player);
    // The page keeps its timers and media going behind other windows: Chromium runs with
    // background throttling off for the whole application (see main).
    putUp(window);
    m_window = window;
}

// The list is a copy, since the coroutine reads it again after each suspension. The turns are
// awaited one by one, as they share one player.
QCoro::Task<> PlayDelegate::checks(QList<RawHit> videos)
{
    makePlayer();
    for (int i = 0; i < videos.size(); ++i)
        co_await play(i, videos.at(i));
    if (option(QStringLiteral("--viewer")) && !videos.isEmpty())
        co_await viewer(videos.first());
    // print() leaves out the seconds since launch that say() adds, so these lines don't differ by
    // a time stamp between runs.
    print(QStringLiteral("---- summary"));
    for (const QString &line : std::as_const(m_summary))
        print(line);
}

// One turn: set the callbacks, play, wait, judge, then the extra steps asked for. The callbacks
// are in place before play(), so its first reports already land in this turn's lists.
QCoro::Task<> PlayDelegate::play(int index, RawHit raw)
{
    auto *hit = new Hit(index + 1, raw, this);
    auto turn = std::make_shared<Turn>();
    m_player->onEvent = [turn](const QVariantMap &event) { turn->events << event; };
    m_player->onSource = [turn](const std::optional<VideoSource> &source) { turn->sources << sourceEntry(source); };
    say(playLine(*hit));
    m_player->play(hit, 0);
    co_await sleep(secondsOf(QStringLiteral("--secs"), kDefaultSecs));

    const QString line = resultLine(hit->site, turn->sources, turn->events, m_player->media(),
                                    !VideoSaver::file(*hit, m_player).isEmpty());
    say(QStringLiteral("   ") + line);
    m_summary << line;
    const QString src = mediaSource(m_player->media());
    if (!src.isEmpty())
        say(QStringLiteral("   src: ") + ProbeDelegate::first(src, 150));
    const QVariant frame = m_player->media().value(QStringLiteral("frame"));
    if (frame.typeId() == QMetaType::QString)
        say(QStringLiteral("   frame: ") + ProbeDelegate::first(frame.toString(), 120));

    if (const std::optional<QString> folder = option(QStringLiteral("--shots")))
        WindowChecks::picture(m_player, QDir(*folder).filePath(QString::number(hit->id()) + u'-' +
                                                               Web::safeName(hit->site, QStringLiteral("picture")) +
                                                               QStringLiteral(".png")));
    // Both steps are awaited, so the next video can't replace this one in the player meanwhile.
    // Their time counts towards the mode's 1500 seconds: with 14 seconds of play and a full 240 of
    // download each, 5 videos take 1270 and a 6th would reach 1524.
    if (flag(QStringLiteral("--download")))
        co_await download(hit);
    if (flag(QStringLiteral("--related")))
        co_await related(hit);
}

QCoro::Task<> PlayDelegate::download(Hit *hit)
{
    // The saver reports for as long as it runs, also after this wait has given up.
    auto report = std::make_shared<QString>();
    // Only the last text ends the wait. Texts with a percent sign are left out of the log, the
    // others are printed as they come. The shared pointer is held by copy, so a late call still
    // has a string to write to.
    VideoSaver::save(hit, m_player, [this, report](const QString &text, bool last) {
        if (last)
            *report = text;
        else if (!text.contains(u'%'))
            say(QStringLiteral("   ") + text);
    });
    const auto deadline = Clock::now() + std::chrono::duration<double>(kDownloadLimit);
    while (report->isEmpty() && Clock::now() < deadline)
        co_await sleep(kStep);
    // The 240 is written out in the text and has to change together with kDownloadLimit.
    say(QStringLiteral("   DOWNLOAD: ") + (report->isEmpty() ? QStringLiteral("still going after 240 s") : *report));
}

QCoro::Task<> PlayDelegate::related(Hit *hit)
{
    SearchModel &model = SearchModel::shared();
    QPointer<RelatedVideos> lookup = new RelatedVideos(nullptr, this);
    lookup->load(hit, model.flat(), model.off());
    const auto deadline = Clock::now() + std::chrono::duration<double>(kRelatedLimit);
    // Gives the lookup a second to get going before siteBusy() is first asked; a search not yet
    // begun could otherwise look finished. The deadline is already set, so this second is part of
    // the 120.
    co_await sleep(1);
    while (lookup->siteBusy() && Clock::now() < deadline)
        co_await sleep(kStep);

    QString line = QStringLiteral("   RELATED on ") +
                   (lookup->siteName().isEmpty() ? QStringLiteral("-") : lookup->siteName()) + QStringLiteral(" (") +
                   RelatedVideos::query(*hit).text + QStringLiteral("): ") + QString::number(lookup->site().size());
    if (!lookup->siteProblem().isEmpty())
        line += QStringLiteral(" (") + lookup->siteProblem() + u')';
    say(line + QStringLiteral("; like it in results: ") + QString::number(lookup->results().size()));
    for (const Hit *found : lookup->site().mid(0, 3)) {
        say(QStringLiteral("      ") + ProbeDelegate::first(found->title, 60) + QStringLiteral(" | ") +
            ProbeDelegate::first(found->by, 20) + QStringLiteral(" | ") + ProbeDelegate::first(found->page, 70));
    }
    // Lets go of the video and stops the site search; the model goes with it.
    lookup->forget();
    lookup->deleteLater();
}

// Drives the viewer through the shared model instead of calling a player: the viewer is built and
// its window put up first, then the model is told which video to show.
QCoro::Task<> PlayDelegate::viewer(RawHit first)
{
    auto *hit = new Hit(1, first, this);
    QWidget *window = offScreenWindow(QSize(kViewerWidth, kViewerHeight), Qt::Window | Qt::WindowTitleHint);
    SearchModel &model = SearchModel::shared();
    window->layout()->addWidget(new VideoViewer(model, window));
    putUp(window);
    m_viewerWindow = window;
    model.view(hit);
    co_await sleep(secondsOf(QStringLiteral("--viewer-secs"), kDefaultViewerSecs));

    for (const PlayerWebView *player : WindowChecks::players(window))
        say(viewerLine(*player));
    // The dereference relies on checks(), which comes here only when "--viewer" has a value.
    const QString path = *option(QStringLiteral("--viewer"));
    if (WindowChecks::picture(window, path))
        say(QStringLiteral("viewer drawn to ") + path);
}
