/*
 * Turns an engine key into the function that runs its search, from separate tables for searches by
 * picture, by words and for videos. Engines::flow chooses between the first two and
 * Engines::videoFlow uses the third; for words and videos, a key missing from the table is then
 * tried as one of the user's own sites. A key with no match gives an empty optional, not an error.
 * Nothing is searched here: the caller receives a function and starts it with a driver and a
 * query.
 */
#include "engines/Engines.h"
#include "engines/SocialVideos.h"

#include <QHash>

// The one table from an engine key to its search function for each kind of search. An engine
// whose search function isn't written yet is simply absent, and takes no part in that kind
// of search.
namespace {
using Table = QHash<QString, EngineFlow>;

// The table is a static inside the function, so it is built once, on the first call, and doesn't
// depend on the start-up order of globals in other files. The same key may stand for different
// functions in different tables: "google" is Lens here and the picture tab in the word table.
const Table &pictureSearches()
{
    static const Table table{
        {QStringLiteral("google"), &Engines::lens},
        {QStringLiteral("yandex"), &Engines::yandexPhoto},
        {QStringLiteral("tineye"), &Engines::tineye},
        {QStringLiteral("saucenao"), &Engines::saucenao},
        {QStringLiteral("sogou"), &Engines::sogouPhoto},
        {QStringLiteral("so360"), &Engines::so360Photo},
        {QStringLiteral("baidu"), &Engines::baiduPhoto},
        {QStringLiteral("copyseeker"), &Engines::copyseeker},
    };
    return table;
}

// Keys are matched exactly, case included. A key must appear only once in a table, because a later
// entry for it would silently replace the earlier one.
const Table &wordSearches()
{
    static const Table table{
        {QStringLiteral("google"), &Engines::googleWords},
        {QStringLiteral("bing"), &Engines::bingWords},
        {QStringLiteral("yahoo"), &Engines::yahooWords},
        {QStringLiteral("duckduckgo"), &Engines::duckduckgo},
        {QStringLiteral("yandex"), &Engines::yandexWords},
        {QStringLiteral("naver"), &Engines::naver},
        {QStringLiteral("brave"), &Engines::brave},
        {QStringLiteral("daum"), &Engines::daum},
        {QStringLiteral("so360"), &Engines::so360},
        {QStringLiteral("sogou"), &Engines::sogou},
        {QStringLiteral("brand"), &Engines::brand},
        {QStringLiteral("x"), &Engines::xPage},
        {QStringLiteral("pinterest"), &Engines::pinterestPage},
        {QStringLiteral("instagram"), &Engines::instagramPage},
        {QStringLiteral("facebook"), &Engines::facebookPage},
        {QStringLiteral("500px"), &Engines::fiveHundredPxPage},
        {QStringLiteral("kaboompics"), &Engines::kaboompicsPage},
        // The sites whose public JSON interface we read ourselves.
        {QStringLiteral("commons"), &Engines::commons},
        {QStringLiteral("nasa"), &Engines::nasa},
        {QStringLiteral("met"), &Engines::met},
        {QStringLiteral("lemmy"), &Engines::lemmy},
        {QStringLiteral("mastodon"), &Engines::mastodon},
        {QStringLiteral("wallhaven"), &Engines::wallhaven},
        {QStringLiteral("stocksnap"), &Engines::stocksnap},
        // The stock sites read from their own search pages.
        {QStringLiteral("unsplash"), &Engines::unsplash},
        {QStringLiteral("pexels"), &Engines::pexelsPhotos},
        {QStringLiteral("pixabay"), &Engines::pixabayPhotos},
        {QStringLiteral("vecteezy"), &Engines::vecteezyPhotos},
        {QStringLiteral("burst"), &Engines::burst},
        {QStringLiteral("getty"), &Engines::getty},
        {QStringLiteral("shutterstock"), &Engines::shutterstock},
        {QStringLiteral("adobestock"), &Engines::adobestock},
        {QStringLiteral("magnific"), &Engines::magnificPhotos},
        {QStringLiteral("imgur"), &Engines::imgur},
        // The community and photo sites searched from inside their own pages.
        {QStringLiteral("reddit"), &Engines::reddit},
        {QStringLiteral("flickr"), &Engines::flickr},
        {QStringLiteral("tumblr"), &Engines::tumblr},
    };
    return table;
}

// A video engine of the single-run shape written here in full.
EngineFlow singleRunFlow(const Engines::SingleRun &run)
{
    // The run is captured by value because the table keeps this function long after the argument
    // is gone. Engines::singleRun takes its own copy in turn, so a started search doesn't depend
    // on this wrapper staying alive; the driver is passed by reference and must outlive the
    // search.
    return [run](EngineDriver &driver, Query query) { return Engines::singleRun(driver, std::move(query), run); };
}

// Holds three kinds of entry: plain functions, single-run engines described by data alone, and
// functions made by Engines::signedInVideos. In a single-run entry the placeholder must be spelled
// as in its reader script, hence both "PAGES" and "__PAGES__"; the two values after it are for
// searches with and without more results, so "rutube" fills in 3 or 1. Rows get the video kind by
// default, except for "duckduckgo", whose std::nullopt leaves each row the kind it came with.
const Table &videoSearches()
{
    static const Table table{
        {QStringLiteral("bing"), &Engines::bingVideos},
        {QStringLiteral("yahoo"), &Engines::yahooVideos},
        {QStringLiteral("commons"), &Engines::commonsVideos},
        {QStringLiteral("youtube"),
         [](EngineDriver &driver, Query query) {
             // youtubeVideos takes two arguments more than the common signature, so it needs this
             // wrapper; the two empty optionals choose its default set of searches and its default
             // page count.
             return Engines::youtubeVideos(driver, std::move(query), std::nullopt, std::nullopt);
         }},
        {QStringLiteral("dailymotion"), &Engines::dailymotionVideos},
        {QStringLiteral("niconico"), &Engines::niconicoVideos},
        {QStringLiteral("naver"), &Engines::naverVideos},
        {QStringLiteral("tiktok"), &Engines::tiktokVideos},
        {QStringLiteral("vimeo"), &Engines::vimeoVideos},
        {QStringLiteral("bilibili"), &Engines::bilibiliVideos},
        {QStringLiteral("vkvideo"), &Engines::vkvideoVideos},
        {QStringLiteral("twitch"), &Engines::twitchVideos},
        {QStringLiteral("kick"), &Engines::kickVideos},
        {QStringLiteral("archive"), &Engines::archiveVideos},
        {QStringLiteral("google"), &Engines::googleVideos},
        {QStringLiteral("yandex"), &Engines::yandexVideos},
        {QStringLiteral("pexels"), &Engines::pexelsVideos},
        {QStringLiteral("pixabay"), &Engines::pixabayVideos},
        {QStringLiteral("magnific"), &Engines::magnificVideos},
        {QStringLiteral("vecteezy"), &Engines::vecteezyVideos},
        {QStringLiteral("mixkit"), &Engines::mixkitVideos},
        {QStringLiteral("coverr"), &Engines::coverrVideos},
        // One page of the site and one reader that does all the paging from there.
        {QStringLiteral("rutube"), singleRunFlow({QStringLiteral("https://rutube.ru/robots.txt"), QStringLiteral("rutubeVideos"), 60,
                                            {{QStringLiteral("PAGES"), QStringLiteral("3"), QStringLiteral("1")}}})},
        {QStringLiteral("rumble"), singleRunFlow({QStringLiteral("https://rumble.com/robots.txt"), QStringLiteral("rumbleVideos"), 60,
                                            {{QStringLiteral("__PAGES__"), QStringLiteral("8"), QStringLiteral("3")}}})},
        {QStringLiteral("coub"), singleRunFlow({QStringLiteral("https://coub.com/robots.txt"), QStringLiteral("coubVideos"), 60,
                                          {{QStringLiteral("__PAGES__"), QStringLiteral("8"), QStringLiteral("3")}}})},
        {QStringLiteral("peertube"), singleRunFlow({QStringLiteral("https://sepiasearch.org/"), QStringLiteral("peertubeVideos"), 80,
                                              {{QStringLiteral("PAGES"), QStringLiteral("5"), QStringLiteral("2")}}})},
        {QStringLiteral("duckduckgo"),
         singleRunFlow({QStringLiteral("https://duckduckgo.com/"), QStringLiteral("duckduckgoVideos"), Engines::kVideoReaderTimeout,
                  {{QStringLiteral("__PASSES__"), Engines::duckduckgoPasses(true), Engines::duckduckgoPasses(false)}},
                  std::nullopt})},
        {QStringLiteral("x"), Engines::signedInVideos(QStringLiteral("x"), &Engines::xVideos)},
        {QStringLiteral("instagram"), Engines::signedInVideos(QStringLiteral("instagram"), &Engines::instagramVideos)},
        {QStringLiteral("facebook"), Engines::signedInVideos(QStringLiteral("facebook"), &Engines::facebookVideos)},
        // The sites' own video searches, batch after batch from one page of the site.
        {QStringLiteral("reddit"), &Engines::redditVideos},
        {QStringLiteral("tumblr"), &Engines::tumblrVideos},
        {QStringLiteral("pinterest"), &Engines::pinterestVideos},
        {QStringLiteral("flickr"), &Engines::flickrVideos},
    };
    return table;
}

std::optional<EngineFlow> lookUp(const Table &table, const QString &key)
{
    // constFind leaves a missing key apparent, where reading by value would give an empty function
    // that fails only once it is called.
    const auto found = table.constFind(key);
    if (found == table.constEnd())
        return std::nullopt;
    // Answers a copy, so the caller may keep or move the function without touching the shared
    // table.
    return *found;
}

// The user's own sites take part in word and video searches, never in a search by picture.
std::optional<EngineFlow> userSite(const QString &key)
{
    const std::optional<EngineInfo> row = Engines::byKey(key);
    // Both an unknown key and a row without an address end here. A built-in engine missing from a
    // table therefore takes no part in that search unless its row has an address.
    if (!row || row->url.isEmpty())
        return std::nullopt;
    return Engines::mineFlow(*row);
}
} // namespace

std::optional<EngineFlow> Engines::flow(const QString &key, bool photo)
{
    // Returns whatever the picture table says, even nothing, so a picture search never reaches
    // userSite().
    if (photo)
        return lookUp(pictureSearches(), key);
    // The table is asked first, so a user's site can't take the place of a built-in engine with
    // the same key.
    if (auto found = lookUp(wordSearches(), key))
        return found;
    return userSite(key);
}

// The video table alone decides for built-in engines: "brave" has a word search but no entry
// there, so its key goes on to userSite() like an unknown one.
std::optional<EngineFlow> Engines::videoFlow(const QString &key)
{
    if (auto found = lookUp(videoSearches(), key))
        return found;
    return userSite(key);
}
