#pragma once

#include "video/VideoSource.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QVariantMap>
#include <QWebEngineView>

#include <functional>
#include <optional>

class Hit;
class QTimer;
class QWebChannel;
class QWheelEvent;

// The web view that plays a video result from the web. play() gathers the result's sources
// (VideoSource::all) and shows them one after the other: a media file or an embed player
// inside a small page of our own (the player page), a result page by loading it. Scripts in
// a script world of our own report what the media elements do over the bridge; a media file
// whose top-frame element reports an error gives way to the next source.
//
// The bridge: every message is a map with "ev" ("loadedmetadata", "playing", "pause",
// "ended", "error", "time", "blocked" or "focused"), "top" (sent by the top frame), "origin"
// (the sending frame's origin, attached by the top frame's script) and for media reports
// "frame", "t" (seconds to a tenth), "d", "w", "h", "muted", "paused", "src", "code".
// Only the top frame has the web channel. Another frame hands its reports to the top frame's
// script directly when the two share an origin (and so our script world), else over a message
// port that the top frame's script gave that frame alone. No report passes through window
// messages, which the page's own listeners hear too: a page can neither read a report nor
// make one up, and only events the browser itself fired are reported. Each document the
// player shows reports under a token of its own: a page the player has left (for the next
// source, or the next result) counts for nothing more, also while it still shows because the
// next document hasn't come yet.
//
// Owners read position(), playingFile() and media(), and may set onEvent and onSource. A
// stopped player receives nothing more: owners make a new one for the next result.
class PlayerWebView final : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayerWebView)
public:
    // What the application hooks in from above: opening an address in the built-in browser,
    // and YouTube refusing the video of a result (the reels skip on).
    static void setBrowserOpener(std::function<void(const QUrl &)> open);
    static void setBlockedHandler(std::function<void(Hit *)> blocked);

    explicit PlayerWebView(bool muted, QWidget *parent = nullptr);
    ~PlayerWebView() override;

    // Starts playing `hit` from second `from`; nothing when it already plays that result.
    void play(Hit *hit, double from);
    // Stops for good: no media, no sources, no bridge, no callbacks.
    void stop();

    [[nodiscard]] Hit *hit() const { return m_hit; }
    [[nodiscard]] const std::optional<VideoSource> &source() const { return m_source; }
    [[nodiscard]] const QList<VideoSource> &later() const { return m_later; }
    // The last media report (not pause, ended or error) of the page.
    [[nodiscard]] const QVariantMap &media() const { return m_media; }
    [[nodiscard]] bool focused() const { return m_focused; }
    [[nodiscard]] double startAt() const { return m_startAt; }
    // The playback second last reported, 0 without one.
    [[nodiscard]] double position() const;
    // The address the media element plays when it is http(s), else "".
    [[nodiscard]] QString playingFile() const;

    // Hands every wheel event to the scroll area around the view (an inline player), or,
    // with none, to the first widget around it that takes it; the page has the rest.
    void setPassesScroll(bool passes) { m_passesScroll = passes; }
    [[nodiscard]] bool passesScroll() const { return m_passesScroll; }

    // Called with every bridge message that reaches the owners.
    std::function<void(const QVariantMap &)> onEvent;
    // Called with each source shown, none when none is left.
    std::function<void(const std::optional<VideoSource> &)> onSource;

    // The embed address with the site's start parameter.
    [[nodiscard]] static QString starting(const QUrl &player, double from);
    // The player page around `body`, with its referrer policy.
    [[nodiscard]] static QString playerPage(const QString &policy, const QString &body);
    // & " < > written as entities.
    [[nodiscard]] static QString escaped(const QString &text);
    // Whether a navigation to `url` may go on.
    [[nodiscard]] static bool allowed(const QUrl &url);

    // The bridge's entry: a message as the channel delivers it.
    void receive(const QVariantMap &message);

    // How many milliseconds after a result page was loaded a player that has heard of no video
    // of it takes it that the video plays only there: an inline player then shows the still.
    static constexpr int kInlineCheckMs = 9000;
    // A result page still loading this long after it was asked for, with no video of it
    // heard of, is stopped, as a request that timed out.
    static constexpr int kPageTimeoutMs = 60'000;
    // Tests shorten it.
    void setPageTimeout(int ms) { m_pageTimeoutMs = ms; }

    // Whether a player of this run found that `hit` plays only on its own page: no video of
    // the page was heard of before the check.
    [[nodiscard]] static bool knownOnItsPage(const Hit &hit);

    // Whether an event over the view would magnify the page (⌃-wheel, a pinch): the player's
    // zoom is off, so they never reach the page.
    [[nodiscard]] static bool magnifies(const QEvent &event);

    // A pop-up opens only this soon after a click in the player.
    static constexpr int kPopUpAfterClickMs = 3000;
    // The still's delay; tests shorten it.
    void setStillAfter(int ms) { m_stillAfterMs = ms; }
    // The clock of the pop-up rule (UTC); tests hand in their own.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);
    // The script world of the player's own scripts.
    static constexpr quint32 kWorld = 77;

Q_SIGNALS:
    // A new source is shown (none when none is left); for owners that follow with signals.
    void sourceShown();
    // A bridge message reached the owners.
    void reported(const QVariantMap &message);
    // The shown result plays only on its own page (knownOnItsPage now says so).
    void playsOnItsPage();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void childEvent(QChildEvent *event) override;

private:
    class Page;

    static QCoro::Task<> gather(QPointer<PlayerWebView> self, QPointer<Hit> hit, quint64 task, int id);
    void next();
    void showPage(const QString &policy, const QUrl &base, const QString &body);
    // Gives the document the player shows next a token of its own, so that whatever a document
    // shown before it still reports goes unheard.
    void newDocument();
    void pageCheck(std::optional<int> id);
    void crashed();
    void newWindow(const QUrl &url);
    void watchChild(QObject *child);
    // Whether a widget around the player took the wheel.
    bool passOn(const QWheelEvent &wheel);

    Page *m_page;
    QWebChannel *m_channel;
    QObject *m_bridge;
    // The token of the document shown now, unknown to the pages' own scripts: a message without
    // it is forged or comes from a document the player has left. Empty while the next result's
    // first document is still to come.
    QString m_token;
    // The bridge and media watch script, its token still to be filled in.
    QString m_watch;
    QPointer<Hit> m_hit;
    int m_hitId = 0;
    std::optional<VideoSource> m_source;
    QList<VideoSource> m_later;
    quint64 m_task = 0; // the number of the running gathering; a newer one drops it
    QDateTime m_clicked;
    Clock m_now;
    int m_stillAfterMs = kInlineCheckMs;
    double m_startAt = 0;
    bool m_focused = false;
    bool m_passesScroll = false;
    bool m_stopped = false;
    int m_pageTimeoutMs = kPageTimeoutMs;
    QTimer *m_pageTimer;
    std::optional<int> m_restarted; // the result a renderer crash restarted once
    QVariantMap m_media;
};
