#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

class Hit;

// One way to play a video result: its media file (with the page to send as referrer, empty
// for none), a site's embed player (with the base address of the page that hosts it), or
// the result's own page. A value; the player tries a result's sources in order.
class VideoSource final
{
public:
    enum class Kind { file, embed, page };

    static VideoSource file(const QUrl &url, const QString &page);
    static VideoSource embed(const QUrl &url, const QUrl &from);
    static VideoSource page(const QUrl &url);

    [[nodiscard]] Kind which() const { return m_kind; }
    // "file", "player" or "page".
    [[nodiscard]] QString kind() const;
    // The file, embed player or page address.
    [[nodiscard]] const QUrl &url() const { return m_url; }
    // A file source's referrer page ("" for none).
    [[nodiscard]] const QString &referrer() const { return m_page; }
    // An embed source's base address.
    [[nodiscard]] const QUrl &from() const { return m_from; }

    bool operator==(const VideoSource &other) const;
    bool operator!=(const VideoSource &other) const { return !(*this == other); }

    // Our own origin, naming no site: the base of YouTube embed pages and of file pages
    // shown without referrer.
    static const QUrl &origin();

    // The ordered ways to play `hit`, duplicate-free, possibly none. Main thread; writes a
    // found X post's file into hit.full once. Never fails; a hit that goes away meanwhile
    // gives none.
    static QCoro::Task<QList<VideoSource>> all(Hit *hit);
    // The embed player of a video page, from the table of sites; none when no row fits.
    static std::optional<QUrl> embed(const QString &page, bool peertube);
    // The base address of the page that hosts embed player `player` for result page `page`.
    static QUrl host(const QUrl &player, const QString &page);

    // The site lookups, each one request, never failing (none on any failure). They answer
    // only http(s) addresses.
    // The best MP4 file of an X post, from the post-syndication service; none without an
    // X post in the page address, without asking.
    static QCoro::Task<std::optional<QUrl>> xVideo(QString page);
    // The embed player with autoplay from Rumble's and Vimeo's oEmbed endpoints.
    static QCoro::Task<std::optional<QUrl>> rumble(QString page);
    static QCoro::Task<std::optional<QUrl>> vimeo(QString page);
    // The token the syndication service asks beside a post number.
    static QString xToken(double post);

    // The site hosts the sources test against.
    static constexpr const char *kRumbleHost = "rumble.com";
    static constexpr const char *kVimeoHost = "vimeo.com";
    static constexpr const char *kVimeoPlayerHost = "player.vimeo.com";
    static constexpr const char *kCoubHost = "coub.com";
    static constexpr const char *kYouTubeHost = "youtube.com";
    static constexpr const char *kYouTubeNoCookieHost = "youtube-nocookie.com";
    static constexpr const char *kDailymotionHost = "dailymotion.com";
    static constexpr const char *kSyndicationHost = "cdn.syndication.twimg.com";

private:
    VideoSource(Kind kind, QUrl url, QString page, QUrl from);

    Kind m_kind;
    QUrl m_url;
    QString m_page;
    QUrl m_from;
};
