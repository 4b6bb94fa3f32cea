/*
 * Works out how a video result can be played and lists the ways in the order to try them. A table
 * of address patterns turns the page address of a known site into its embed player's address;
 * PeerTube's address forms are tried after the table, and Rumble and Vimeo are asked over the
 * network when the text alone gives no player. The result's media file and its own page complete
 * the list. The lookups are awaited, so the hit is checked again after each one, as it may have
 * been deleted meanwhile.
 */
#include "video/VideoSource.h"

#include "engines/Engines.h"
#include "runtime/Hit.h"
#include "runtime/Net.h"

#include <QPointer>
#include <QRegularExpression>

#include <functional>

namespace {

// Every table row's address starts so: a scheme, any sub-domains, then the row's host.
const QString kStart = QStringLiteral(R"(^https?://(?:[\w-]+\.)*)");

// `build` receives the list made by groups(): the whole address at 0, the pattern's captures from
// 1. It may read no index beyond the captures its pattern has.
struct Row {
    QString pattern;
    std::function<QString(const QStringList &groups)> build;
};

// Twitch's player wants the domain of the page that embeds it. The text starts with "&", so the
// address before it must already have a query.
const QString kTwitchParent = QStringLiteral("&parent=www.twitch.tv&autoplay=true");

const QList<Row> &rows()
{
    // Tried from the top, and the first row that fits wins. The YouTube row has no kStart, which
    // is how it finds an address inside another one; the remaining rows must match from the
    // beginning.
    static const QList<Row> table{
        // YouTube, also inside another address and on any of its sub-domains.
        {QStringLiteral(R"((?:(?:youtube\.com|youtube-nocookie\.com)/(?:watch\?(?:.*&)?v=|shorts/|embed/|live/|v/)|youtu\.be/)([\w-]{11}))"),
         [](const QStringList &g) {
             // Only the eleven-character id is carried over: "youtu.be/abcdefghijk?t=5" becomes
             // "embed/abcdefghijk" with our own query, and the start time is dropped.
             return QStringLiteral("https://www.youtube.com/embed/") + g[1] + QStringLiteral("?autoplay=1&playsinline=1&rel=0");
         }},
        {kStart + QStringLiteral(R"(vimeo\.com/(?:[^?#]*/)?(\d{5,})(?:/([0-9a-f]{8,}))?)"),
         [](const QStringList &g) {
             // An unlisted Vimeo video plays only with the hash from its address:
             // "vimeo.com/123456789/0a1b2c3d4e" gives "video/123456789?autoplay=1&h=0a1b2c3d4e".
             // Without a hash the second group is empty and "h" is left out.
             return QStringLiteral("https://player.vimeo.com/video/") + g[1] + QStringLiteral("?autoplay=1")
                  + (g[2].isEmpty() ? QString() : QStringLiteral("&h=") + g[2]);
         }},
        {kStart + QStringLiteral(R"((?:dailymotion\.com/(?:embed/)?video/|dai\.ly/)([a-z0-9]+))"),
         [](const QStringList &g) { return QStringLiteral("https://geo.dailymotion.com/player.html?video=") + g[1]; }},
        {kStart + QStringLiteral(R"(tiktok\.com/(?:@[^/]+/video/|embed/v2/|player/v1/)(\d{8,}))"),
         [](const QStringList &g) {
             return QStringLiteral("https://www.tiktok.com/player/v1/") + g[1]
                  + QStringLiteral("?autoplay=1&description=1&music_info=1&rel=0");
         }},
        {kStart + QStringLiteral(R"(nicovideo\.jp/watch/([a-z]{2}\d+|\d+))"),
         [](const QStringList &g) { return QStringLiteral("https://embed.nicovideo.jp/watch/") + g[1] + QStringLiteral("?autoplay=1"); }},
        {kStart + QStringLiteral(R"(twitch\.tv/(?:[^/]+/)?videos?/(\d+))"),
         [](const QStringList &g) { return QStringLiteral("https://player.twitch.tv/?video=v") + g[1] + kTwitchParent; }},
        {kStart + QStringLiteral(R"((?:clips\.twitch\.tv/|twitch\.tv/[^/]+/clip/)([\w-]+))"),
         [](const QStringList &g) { return QStringLiteral("https://clips.twitch.tv/embed?clip=") + g[1] + kTwitchParent; }},
        {kStart + QStringLiteral(R"(twitch\.tv/(\w{3,25})/?$)"),
         [](const QStringList &g) { return QStringLiteral("https://player.twitch.tv/?channel=") + g[1] + kTwitchParent; }},
        {kStart + QStringLiteral(R"(kick\.com/([\w-]+)/?$)"),
         [](const QStringList &g) { return QStringLiteral("https://player.kick.com/") + g[1] + QStringLiteral("?autoplay=true"); }},
        {kStart + QStringLiteral(R"(coub\.com/(?:view|embed)/(\w+))"),
         [](const QStringList &g) {
             return QStringLiteral("https://coub.com/embed/") + g[1]
                  + QStringLiteral("?muted=false&autostart=true&originalSize=false&startWithHD=true");
         }},
        {kStart + QStringLiteral(R"(archive\.org/(?:details|embed)/([^/?#]+))"),
         [](const QStringList &g) { return QStringLiteral("https://archive.org/embed/") + g[1] + QStringLiteral("?autoplay=1"); }},
        {kStart + QStringLiteral(R"(instagram\.com/(?:[\w.]+/)?(?:p|reel|reels|tv)/([\w-]+))"),
         [](const QStringList &g) { return QStringLiteral("https://www.instagram.com/p/") + g[1] + QStringLiteral("/embed/"); }},
        {kStart + QStringLiteral(R"((?:x\.com|twitter\.com)/[^/]+/status/(\d+))"),
         [](const QStringList &g) {
             return QStringLiteral("https://platform.twitter.com/embed/Tweet.html?id=") + g[1]
                  + QStringLiteral("&dnt=true&theme=dark");
         }},
        {kStart + QStringLiteral(R"((?:facebook\.com|fb\.watch)/)"),
         [](const QStringList &g) {
             // Facebook's plugin takes the complete page address as a query value, so it is
             // encoded; this pattern captures nothing and uses only g[0].
             return QStringLiteral("https://www.facebook.com/plugins/video.php?href=") + Engines::enc(g[0])
                  + QStringLiteral("&show_text=false&autoplay=true");
         }},
        {kStart + QStringLiteral(R"(pinterest\.[a-z.]+/pin/(\d+))"),
         [](const QStringList &g) { return QStringLiteral("https://assets.pinterest.com/ext/embed.html?id=") + g[1]; }},
        {kStart + QStringLiteral(R"(tv\.naver\.com/(?:v|embed|h)/(\d+))"),
         [](const QStringList &g) { return QStringLiteral("https://tv.naver.com/embed/") + g[1] + QStringLiteral("?autoPlay=true"); }},
    };
    return table;
}

// The captured groups of the first match, the whole address first; none without a match.
// A group that took no part gives "".
std::optional<QStringList> groups(const QString &pattern, const QString &text)
{
    // Case is ignored while matching, but the captures keep theirs, which matters for ids such as
    // YouTube's.
    const QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid())
        return std::nullopt;
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The full text goes first, not the matched part: the Facebook pattern matches only up to the
    // host's slash, yet its row needs the whole address.
    QStringList found{text};
    // Counts the pattern's groups rather than those that matched, so g[2] exists in the Vimeo row
    // even when the address has no hash.
    for (int i = 1; i <= expression.captureCount(); ++i)
        found << match.captured(i);
    return found;
}

// PeerTube runs on many hosts, so scheme and host are captured and kept: "/w/abcdefgh12" on some
// host becomes "/videos/embed/abcdefgh12?autoplay=1" on the same one.
std::optional<QUrl> peertube(const QString &page, bool short_)
{
    const QString pattern = short_ ? QStringLiteral(R"(^(https?://[^/]+)/w/([\w-]{8,}))")
                                   : QStringLiteral(R"(^(https?://[^/]+)/videos/(?:watch|embed)/([\w-]{8,}))");
    const std::optional<QStringList> g = groups(pattern, page);
    if (!g)
        return std::nullopt;
    return QUrl((*g)[1] + QStringLiteral("/videos/embed/") + (*g)[2] + QStringLiteral("?autoplay=1"));
}

// An address we were handed, counted only when it parses as http(s).
std::optional<QUrl> webAddress(const QString &address)
{
    const QUrl url(Net::prepared(address));
    if (!url.isValid() || !url.scheme().startsWith(QStringLiteral("http"), Qt::CaseInsensitive))
        return std::nullopt;
    return url;
}

} // namespace

VideoSource::VideoSource(Kind kind, QUrl url, QString page, QUrl from)
    : m_kind(kind)
    , m_url(std::move(url))
    , m_page(std::move(page))
    , m_from(std::move(from))
{
}

// Each of the three factories fills only the fields its kind uses and leaves the others empty, so
// that equal sources compare equal.
VideoSource VideoSource::file(const QUrl &url, const QString &page)
{
    return {Kind::file, url, page, {}};
}

VideoSource VideoSource::embed(const QUrl &url, const QUrl &from)
{
    return {Kind::embed, url, {}, from};
}

VideoSource VideoSource::page(const QUrl &url)
{
    return {Kind::page, url, {}, {}};
}

QString VideoSource::kind() const
{
    switch (m_kind) {
    case Kind::file:
        return QStringLiteral("file");
    case Kind::embed:
        return QStringLiteral("player");
    case Kind::page:
        break;
    }
    return QStringLiteral("page");
}

// The referrer counts too, so one file with and without a referrer makes two different sources in
// all().
bool VideoSource::operator==(const VideoSource &other) const
{
    return m_kind == other.m_kind && m_url == other.m_url && m_page == other.m_page && m_from == other.m_from;
}

const QUrl &VideoSource::origin()
{
    // The top-level domain "invalid" is reserved and never resolves, so this origin can't coincide
    // with a real site.
    static const QUrl own(QStringLiteral("https://player.mirvomedia.invalid/"));
    return own;
}

std::optional<QUrl> VideoSource::embed(const QString &page, bool peertube_)
{
    for (const Row &row : rows()) {
        if (const std::optional<QStringList> g = groups(row.pattern, page))
            return QUrl(row.build(*g));
    }
    if (std::optional<QUrl> long_ = peertube(page, false))
        return long_;
    // A path like "/w/" and eight characters could belong to many sites, so the short form is
    // trusted only when the caller knows the result is from PeerTube.
    if (peertube_)
        return peertube(page, true);
    return std::nullopt;
}

// The base keeps just the scheme and host of the result's page, ending in a slash; a page address
// that lacks either falls back to our own origin.
QUrl VideoSource::host(const QUrl &player, const QString &page)
{
    if (player.host().endsWith(QLatin1String(kYouTubeHost)))
        return origin();
    const QUrl url(page);
    if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()) {
        const QUrl base(url.scheme() + QStringLiteral("://") + url.host() + u'/');
        if (base.isValid())
            return base;
    }
    return origin();
}

// Example: a result with both a file and an embed player gives four sources, namely the file
// without referrer, the file with the page as referrer, the player and the page.
QCoro::Task<QList<VideoSource>> VideoSource::all(Hit *hit)
{
    const QPointer<Hit> held(hit);
    if (!held)
        co_return {};
    if (held->full.isEmpty()) {
        const std::optional<QUrl> found = co_await xVideo(held->page);
        if (!held)
            co_return {};
        // Kept in the hit, so the next call finds `full` filled and asks no more.
        if (found)
            held->full = found->toString(QUrl::FullyEncoded);
    }
    const std::optional<QUrl> file = webAddress(held->full);
    // Needs no request, so it comes before the two lookups, which run only when it finds nothing.
    std::optional<QUrl> player = embed(held->page, held->engines().contains(QStringLiteral("peertube")));
    if (!player && held->site.endsWith(QLatin1String(kRumbleHost))) {
        player = co_await rumble(held->page);
        // The guard turns null when the hit is deleted during the wait; `held` must not be used
        // before this test.
        if (!held)
            co_return {};
    }
    if (!player && held->site.endsWith(QLatin1String(kVimeoHost))) {
        player = co_await vimeo(held->page);
        if (!held)
            co_return {};
    }
    std::optional<VideoSource> embedded;
    if (player)
        embedded = VideoSource::embed(*player, host(*player, held->page));

    QList<VideoSource> list;
    // For Coub the player goes ahead of the file; the contains() test below keeps it from being
    // listed a second time.
    if (embedded && held->site.endsWith(QLatin1String(kCoubHost)))
        list << *embedded;
    if (file) {
        // The same file is offered first without and then with a referrer, since a server may
        // refuse one request and accept the other.
        list << VideoSource::file(*file, QString());
        if (held->page.startsWith(QStringLiteral("http")))
            list << VideoSource::file(*file, held->page);
    }
    if (embedded && !list.contains(*embedded))
        list << *embedded;
    if (const std::optional<QUrl> own = webAddress(held->page))
        list << VideoSource::page(*own);
    co_return list;
}
