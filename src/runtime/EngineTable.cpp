/*
 * Holds the engine rows and answers lookups by key. The fixed rows come from builtInRows() and
 * homeRows() and are joined once in builtIn(); made() appends the user's own sites from
 * Mine::load() and indexes the whole list by key. The result sits in one process-wide Table behind
 * table(), which all() and both byKey() forms read, so the first of them to run triggers the
 * build. reloadMine() builds a fresh Table and assigns it over the old one, which replaces the
 * list and the index in one call.
 */
#include "runtime/EngineTable.h"

#include "runtime/Mine.h"

#include <QAnyStringView>

#include <initializer_list>

namespace {

// Sign-in pages. Google, Yandex and Flickr sign their users in on hosts of their own.
constexpr QLatin1String kGoogleSignIn{"https://accounts.google.com/"};
constexpr QLatin1String kYandexSignIn{"https://passport.yandex.com/auth"};
constexpr QLatin1String kXSignIn{"https://x.com/i/flow/login"};
constexpr QLatin1String kPinterestSignIn{"https://www.pinterest.com/login/"};
constexpr QLatin1String kRedditSignIn{"https://www.reddit.com/login/"};
constexpr QLatin1String kInstagramSignIn{"https://www.instagram.com/accounts/login/"};
constexpr QLatin1String kFacebookSignIn{"https://www.facebook.com/login/"};
constexpr QLatin1String kFlickrSignIn{"https://identity.flickr.com/login"};
constexpr QLatin1String kTumblrSignIn{"https://www.tumblr.com/login"};

// Baidu sends a robot check to a security page on a host of its own, whatever the page asked.
constexpr QLatin1String kBaiduCheckHost{"wappass.baidu.com"};

// `flags` holds a letter for each search the engine serves: P by picture, W pictures by
// words, V videos, L logos only.
EngineInfo row(QAnyStringView key, QAnyStringView name, QAnyStringView flags, QAnyStringView signIn,
               std::initializer_list<QAnyStringView> captcha, QAnyStringView note)
{
    // QAnyStringView has no contains(), so the letters are searched in a QString. "PWV" sets
    // photo, words and videos; "WL" sets words and logosOnly.
    const QString letters = flags.toString();
    EngineInfo info;
    info.key = key.toString();
    info.name = name.toString();
    info.photo = letters.contains(u'P');
    info.words = letters.contains(u'W');
    info.videos = letters.contains(u'V');
    info.logosOnly = letters.contains(u'L');
    // A row without a sign-in page passes {}, which becomes an empty string here; the same holds
    // for the note.
    info.signIn = signIn.toString();
    // Markers are stored as written. They are looked for in a lower-cased address, so a marker
    // with a capital letter would never match.
    for (const QAnyStringView marker : captcha)
        info.captcha.append(marker.toString());
    info.note = note.toString();
    return info;
}

// A row of the home feed: it serves only the home feed, and has no sign-in page.
EngineInfo feed(const QString &key, const QString &name, const QStringList &captcha, const QString &note)
{
    // photo, words, videos and logosOnly keep their false defaults, so code that picks engines by
    // those flags passes over home rows. Inside this function the name row means this variable and
    // hides the function above.
    EngineInfo row;
    row.key = key;
    row.name = name;
    row.home = true;
    row.captcha = captcha;
    row.note = note;
    return row;
}

// Several sites also have a search row, such as "youtube" beside "home-youtube". The prefix keeps
// the two keys apart; without it made() would end the program on the clash.
QList<EngineInfo> homeRows()
{
    return {
        feed(QStringLiteral("home-commons"), QStringLiteral("Wikimedia Commons (new)"), {},
             QStringLiteral("newest featured pictures and newest videos")),
        feed(QStringLiteral("home-dailymotion"), QStringLiteral("Dailymotion (trending)"), {}, {}),
        feed(QStringLiteral("home-archive"), QStringLiteral("Internet Archive (new)"), {},
             QStringLiteral("films, cartoons, NASA, Prelinger: newest added")),
        feed(QStringLiteral("home-pixabay"), QStringLiteral("Pixabay (new)"), {QStringLiteral("__cf_chl")}, {}),
        feed(QStringLiteral("home-unsplash"), QStringLiteral("Unsplash (editorial)"), {}, {}),
        feed(QStringLiteral("home-pexels"), QStringLiteral("Pexels (new)"), {QStringLiteral("__cf_chl")}, {}),
        feed(QStringLiteral("home-youtube"), QStringLiteral("YouTube (new for your searches)"),
             {QStringLiteral("/sorry/")}, {}),
        feed(QStringLiteral("home-social"), QStringLiteral("TikTok and X (for your searches)"), {},
             QStringLiteral("no sign-in needed: X's public videos through DuckDuckGo")),
    };
}

// Position matters: the rows keep this order through builtIn() and all(), and Hit::engines() lists
// a hit's engines by it. A new key must differ from the others here and from those in homeRows().
QList<EngineInfo> builtInRows()
{
    // The note takes the host from the constant and reads "public posts (lemmy.world)", so the two
    // can't drift apart.
    const QString lemmyNote = QStringLiteral("public posts (%1)").arg(Engines::kLemmyHost);
    return {
        row("google", "Google", "PWV", kGoogleSignIn, {"/sorry/", "captcha"}, "Lens for pictures, Images for words"),
        row("bing", "Bing", "WV", {}, {"captcha", "/challenge"}, "Microsoft's search"),
        row("yahoo", "Yahoo", "WV", {}, {"captcha"}, {}),
        row("yandex", "Yandex", "PWV", kYandexSignIn, {"showcaptcha", "captcha"}, {}),
        row("tineye", "TinEye", "P", {}, {"challenge"}, "exact copies, original sizes"),
        row("saucenao", "SauceNAO", "P", {}, {}, "artwork and its source"),
        row("sogou", "Sogou", "PW", {}, {"antispider", "captcha"}, "China's Sogou picture search"),
        row("so360", "360 Search", "PW", {}, {"captcha", "antispider"}, "China's 360 picture search"),
        row("baidu", "Baidu", "P", {}, {kBaiduCheckHost, "captcha"}, "China's Baidu picture search"),
        row("copyseeker", "Copyseeker", "P", {}, {"challenge"}, "where the picture is used"),
        row("duckduckgo", "DuckDuckGo", "WV", {}, {}, {}),
        row("x", "X", "WV", kXSignIn, {}, {}),
        row("pinterest", "Pinterest", "WV", kPinterestSignIn, {}, {}),
        row("reddit", "Reddit", "WV", kRedditSignIn, {}, {}),
        row("instagram", "Instagram", "WV", kInstagramSignIn, {}, {}),
        row("facebook", "Facebook", "WV", kFacebookSignIn, {}, {}),
        row("flickr", "Flickr", "WV", kFlickrSignIn, {}, {}),
        row("tumblr", "Tumblr", "WV", kTumblrSignIn, {}, {}),
        row("naver", "Naver", "WV", {}, {}, "Korea's search engine"),
        row("brave", "Brave", "W", {}, {"captcha"}, "Brave's own index (not Bing or Google)"),
        row("daum", "Daum", "W", {}, {"captcha"}, "Korea's Kakao search"),
        row("commons", "Wikimedia Commons", "WV", {}, {}, "free full-size pictures, official logos, free videos"),
        row("unsplash", "Unsplash", "W", {}, {}, "free full-size photos (Unsplash+ ones watermarked)"),
        row("imgur", "Imgur", "W", {}, {}, "its public gallery (album covers)"),
        row("500px", "500px", "W", {}, {}, "photographers' photos (1024 wide)"),
        row("wallhaven", "Wallhaven", "W", {}, {}, "wallpapers, original files"),
        row("burst", "Burst", "W", {}, {}, "Shopify's free photos, originals"),
        row("stocksnap", "StockSnap", "W", {}, {}, "free photos (960 wide)"),
        row("kaboompics", "Kaboompics", "W", {}, {}, "small free library"),
        row("getty", "Getty Images", "W", {}, {}, "watermarked previews (612)"),
        row("shutterstock", "Shutterstock", "W", {}, {}, "watermarked previews (1500)"),
        row("adobestock", "Adobe Stock", "W", {}, {}, "watermarked previews (1000)"),
        row("mastodon", "Mastodon", "W", {}, {}, "public posts with the words' #hashtag"),
        row("lemmy", "Lemmy", "W", {}, {}, lemmyNote),
        row("nasa", "NASA", "W", {}, {}, "NASA's image library, originals"),
        row("met", "The Met", "W", {}, {}, "museum works, original pictures"),
        row("brand", "Brand website", "WL", {}, {}, "the company's own logo"),
        row("youtube", "YouTube", "V", {}, {"/sorry/"}, "videos and Shorts"),
        row("tiktok", "TikTok", "V", {}, {}, "short videos: its search and #tag page"),
        row("dailymotion", "Dailymotion", "V", {}, {}, {}),
        row("vimeo", "Vimeo", "V", {}, {}, {}),
        row("bilibili", "Bilibili", "V", {}, {}, "China's video site"),
        row("vkvideo", "VK Video", "V", {}, {"challenge"}, "Russia's video site"),
        row("rutube", "Rutube", "V", {}, {}, "Russia's video site"),
        row("niconico", "Niconico", "V", {}, {}, "Japan's video site: Japanese words find far more"),
        row("rumble", "Rumble", "V", {}, {}, {}),
        row("twitch", "Twitch", "V", {}, {}, "past broadcasts"),
        row("kick", "Kick", "V", {}, {}, "live streams only"),
        row("coub", "Coub", "V", {}, {}, "short loops"),
        row("peertube", "PeerTube", "V", {}, {}, "all public PeerTube sites, via SepiaSearch"),
        row("archive", "Internet Archive", "V", {}, {}, "free films and recordings, with their video files"),
        row("pexels", "Pexels", "WV", {}, {"__cf_chl"}, "free stock photos and videos"),
        row("pixabay", "Pixabay", "WV", {}, {"__cf_chl"}, "free photos (1280) and videos"),
        row("magnific", "Magnific", "WV", {}, {"__cf_chl"}, "Freepik's stock photos (2000) and videos"),
        row("vecteezy", "Vecteezy", "WV", {}, {"__cf_chl"}, "free and Pro stock photos and videos"),
        row("mixkit", "Mixkit", "V", {}, {}, "free stock videos"),
        row("coverr", "Coverr", "V", {}, {"__cf_chl"}, "free stock videos"),
    };
}

// The same rows twice, in listing order and by key. The hash holds copies, so changing a row in
// one place leaves the other stale; that is why the table is replaced whole.
struct Table {
    QList<EngineInfo> all;
    QHash<QString, EngineInfo> byKey;
};

// Runs inside the first initialisation of the static in table(). Whatever it calls, Mine::load()
// included, may use builtIn() but not all() or byKey(), because entering a static's initialisation
// again from within itself is undefined behaviour.
Table made()
{
    Table table;
    table.all = Engines::builtIn() + Mine::load();
    // Making room for all rows up front spares the hash from growing while the loop inserts.
    table.byKey.reserve(table.all.size());
    // std::as_const gives the loop const iterators, so reading the implicitly shared list can't
    // detach it.
    for (const EngineInfo &info : std::as_const(table.all)) {
        // Built-in keys are distinct and Mine::load() drops repeats, so a clash is a bug here.
        if (table.byKey.contains(info.key))
            qFatal("engine key %s appears twice in the engine table", qPrintable(info.key));
        // insert() silently replaces an entry with the same key, so the check has to come before
        // it.
        table.byKey.insert(info.key, info);
    }
    return table;
}

// Built on first use; a static's initialisation is safe even when two threads race to it.
Table &table()
{
    // made() runs for this line on the first call only. The object is not const because
    // reloadMine() assigns to it.
    static Table current = made();
    return current;
}

} // namespace

// Keeps a static of its own instead of reading table(), since made() needs these rows while
// table() is still being initialised. It is also why a reload leaves them alone.
const QList<EngineInfo> &Engines::builtIn()
{
    static const QList<EngineInfo> kRows = builtInRows() + homeRows();
    return kRows;
}

// The reference stays bound to the same list object, but a reload swaps the contents. Iterators
// and references to single rows taken before reloadMine() must not be used after it.
const QList<EngineInfo> &Engines::all()
{
    return table().all;
}

const QHash<QString, EngineInfo> &Engines::byKey()
{
    return table().byKey;
}

// Returns a copy of the row, so the caller may hold it across a reload. The match is exact:
// "google" finds its row, "google " with a trailing space does not.
std::optional<EngineInfo> Engines::byKey(const QString &key)
{
    // One constFind() on a const hash does both the test and the fetch, and unlike operator[] on a
    // mutable hash it can't add an empty row for an unknown key.
    const auto &rows = table().byKey;
    const auto found = rows.constFind(key);
    if (found == rows.constEnd())
        return std::nullopt;
    return *found;
}

void Engines::reloadMine()
{
    // The right side is evaluated first, so the old table stays whole until the new one is
    // complete. If nothing has read the table yet, table() then builds it once more before the
    // assignment.
    table() = made();
}
