#pragma once

#include "diagnostics/DiagnosticDelegate.h"
#include "runtime/RawHit.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

class Hit;
class PlayerWebView;
class QWidget;
class VideoSource;
struct EngineInfo;

// "--play videos <words>" or "--play url <page>…": checks video playback end to end without a
// user. It gathers videos (a real video search over the video engines, a few from each, or
// the pages given), plays each for a few seconds in one muted off-screen player, the one the
// results window uses, and judges from what the player's script bridge reported whether and
// how it played. On request it also saves each video, looks up related ones, writes pictures
// of the player and finally checks the first video in the application's own video viewer.
// Every progress line carries the seconds since launch; the summary at the end is made to be
// compared between runs.
class PlayDelegate final : public DiagnosticDelegate
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    explicit PlayDelegate(QStringList args);
    ~PlayDelegate() override;

    void applicationDidFinishLaunching() override;

    static constexpr double kTimeout = 1500;
    static constexpr double kDefaultWait = 150;
    static constexpr qint64 kDefaultEach = 1;
    static constexpr double kDefaultSecs = 14;
    static constexpr double kDefaultViewerSecs = 40;
    static constexpr double kStep = 0.5;
    static constexpr double kDownloadLimit = 240;
    static constexpr double kRelatedLimit = 120;
    static constexpr double kDefaultWidth = 1000;
    static constexpr double kDefaultHeight = 562;
    static constexpr double kLargestSide = 16384;
    static constexpr int kViewerWidth = 1300;
    static constexpr int kViewerHeight = 840;
    static constexpr int kOffScreen = -40000;

    // What follows "usage: " when the arguments make no run.
    static const QString kUsage;

    // ---- The pure pieces of the search and choice (PlayDelegate.cpp).
    // The pages of the "url" form: from the second argument up to the first later one that
    // begins with "--"; none when the second itself does.
    [[nodiscard]] static QStringList pages(const QStringList &args);
    // One video per page, in order, each with `full` as its file address.
    [[nodiscard]] static QList<RawHit> pageVideos(const QStringList &pages, const QString &full);
    // A number of seconds from an option's whole value, `fallback` when it reads as none.
    [[nodiscard]] static double seconds(const std::optional<QString> &value, double fallback);
    // A pause the timer can keep: not a number and below 0 give 0, beyond the mode's
    // time-out gives the time-out (the run ends before such a pause would).
    [[nodiscard]] static double pause(double seconds);
    // Videos taken from each engine: a whole number, 1 when there is none; a negative one is 0.
    [[nodiscard]] static qint64 eachCount(const std::optional<QString> &value);
    // The video engines of `table` in its order, only those named in `keys` when given.
    [[nodiscard]] static QList<EngineInfo> videoEngines(const QList<EngineInfo> &table,
                                                        const std::optional<QSet<QString>> &keys);
    // Up to `each` new videos per engine, engine after engine; a video an earlier engine
    // reported is never taken again, and every video an engine reported counts as met.
    [[nodiscard]] static QList<RawHit> choose(const QList<EngineInfo> &engines,
                                              const QHash<QString, QList<RawHit>> &found, qint64 each);
    // Every video of every engine, repeats across engines included.
    [[nodiscard]] static qsizetype total(const QHash<QString, QList<RawHit>> &found);
    // "BROWSER after 3s: url=… title=… loading=yes progress=0.40"; a missing address or
    // title is "nil".
    [[nodiscard]] static QString browserLine(double checkpoint, const QString &url, const std::optional<QString> &title,
                                             bool loading, double progress);

    // ---- The pure pieces of the playback checks (PlayChecks.cpp).
    // The player window's size from "WxH": the first and the last number read, one alone
    // for both; 1000 × 562 when none reads.
    [[nodiscard]] static QSizeF playerSize(const std::optional<QString> &value);
    // "-", "stream (blob)", "playlist" or "file" for the address the media element plays.
    [[nodiscard]] static QString mediaKind(const QString &src);
    // "file <address>", "player <address>", "page <address>", or "none".
    [[nodiscard]] static QString sourceEntry(const std::optional<VideoSource> &source);
    // "PLAY <site> | <title> | page=<page>[ | full=<full>]".
    [[nodiscard]] static QString playLine(const Hit &hit);
    // The verdict on one video from what the player reported while it was current: its site,
    // the last source shown, whether and how far it played, what the media element played,
    // its errors, and whether there is a file to save.
    [[nodiscard]] static QString resultLine(const QString &site, const QStringList &sources,
                                            const QList<QVariantMap> &events, const QVariantMap &media, bool file);
    // The media element's address when the report gives it as text, else "".
    [[nodiscard]] static QString mediaSource(const QVariantMap &media);
    // "viewer player: frame (…) in window true source file … media time t=3.5 160x120".
    [[nodiscard]] static QString viewerLine(const PlayerWebView &player);

private:
    struct Browser;

    // One line of the run, stamped with the seconds since launch.
    void say(const QString &message) const;
    // Suspends the run; a wait that can't be kept is clamped (pause()).
    static QCoro::Task<> sleep(double seconds);
    [[nodiscard]] double elapsed() const;
    // An option's seconds, `fallback` when absent or not a number.
    [[nodiscard]] double secondsOf(const QString &name, double fallback) const;

    QCoro::Task<> work();
    QCoro::Task<> run();
    QCoro::Task<QList<RawHit>> search(QString words);
    void browserStep(Browser &browser, const QHash<QString, QList<RawHit>> &found);

    // ---- The playback checks (PlayChecks.cpp).
    QCoro::Task<> checks(QList<RawHit> videos);
    void makePlayer();
    QCoro::Task<> play(int index, RawHit raw);
    void shot(Hit &hit) const;
    QCoro::Task<> download(Hit *hit);
    QCoro::Task<> related(Hit *hit);
    QCoro::Task<> viewer(RawHit first);

    const Clock::time_point m_started = Clock::now();
    // The player's window, kept for the life of the process.
    QPointer<QWidget> m_window;
    PlayerWebView *m_player = nullptr;
    // The video viewer's window, kept for the life of the process.
    QPointer<QWidget> m_viewerWindow;
    QStringList m_summary;
};
