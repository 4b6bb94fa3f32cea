#pragma once

#include "runtime/EngineFlow.h"
#include "runtime/EngineInfo.h"
#include "runtime/EngineTable.h"
#include "runtime/Query.h"
#include "runtime/RawHit.h"

#include <QHash>
#include <QLatin1String>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What each engine is asked and how it searches: the dispatch of search functions and the
// engines' own flows, which join this namespace from their own files. The table of rows itself
// is runtime/EngineTable.h.
namespace Engines {

// Keys of the engines whose sites understand quoted phrases, OR and a minus before a word.
const QSet<QString> &operators();
// The words engine `key` searches for: the operator form on a site that understands it,
// else the plain reading of the typed words, or the text as typed when nothing was read.
QString words(const Query &query, const QString &key);
// The query engine `key` receives: a search by picture or of the home feed as it is,
// any other a copy whose text is words(query, key).
Query asked(const Query &query, const QString &key);
// Wraps an engine's search function so that each run receives asked(query, key).
EngineFlow asking(EngineFlow flow, const QString &key);

// The search function of an engine for a search by picture (photo) or by words; none when
// the engine takes no part in that kind of search.
std::optional<EngineFlow> flow(const QString &key, bool photo);
// The engine's video search function, or none.
std::optional<EngineFlow> videoFlow(const QString &key);

// The site the Bing engines search; the site route searches it too.
inline constexpr QLatin1String kBingSite{"https://www.bing.com"};
// Bing's size filter for a size word ("large", "wallpaper", …): "" for none, else
// "&qft=" and the encoded "+filterui:imagesize-<size>".
QString bingQft(const QString &size);
// The Bing Images reader, or with `videos` the Bing Videos reader, ready to run on a Bing
// results page: `from` 0 reads the page shown first, `pages` further pages follow.
QString bingReader(bool videos, int from, int pages);
// Bing pictures by words: one pass, or with big pictures a "wallpaper" and a "large" pass.
QCoro::Task<> bingWords(EngineDriver &driver, Query query);
// Bing's video search.
QCoro::Task<> bingVideos(EngineDriver &driver, Query query);
// Yahoo pictures by words.
QCoro::Task<> yahooWords(EngineDriver &driver, Query query);
// Yahoo's video search.
QCoro::Task<> yahooVideos(EngineDriver &driver, Query query);

// Search words as one query-parameter value: UTF-8 bytes outside A-Z a-z 0-9 "-._~" as %XX.
QString enc(const QString &text);
// DuckDuckGo's video reader, run from its start page with the query's words: the plain
// search, or with `more` also one pass per duration filter.
QString duckduckgoVideoReader(bool more);
// The video reader's duration filters: the plain search alone, or with `more` also short,
// medium and long videos, each a pass of its own.
QString duckduckgoPasses(bool more);
// How long the video reader may run; past it the run fails and its rows are lost.
inline constexpr double kVideoReaderTimeout = 90;
// Runs the video reader on DuckDuckGo's page (loaded by the caller) and answers its rows; a
// run that fails or runs out of time passes its failure on.
QCoro::Task<QString> duckduckgoVideos(EngineDriver &driver, Query query, double timeout = kVideoReaderTimeout);
// A site's public videos through DuckDuckGo's video search, keeping only rows on `hosts`.
QCoro::Task<> viaSearch(EngineDriver &driver, Query query, QStringList hosts);
// Accepts a hit whose page's host (without "www.") is one of `hosts` or lies under one.
std::function<bool(const RawHit &)> hostFilter(const QStringList &hosts);
// In a logo search, marks off-topic the hits that name none of the query's words.
QList<RawHit> about(const QList<RawHit> &hits, const Query &query);
// The words a picture engine searches: in a logo search "<words> logo", unless the words
// already speak of logos.
QString logoWords(const Query &query);
// A copy of the query carrying logoWords() as its text.
Query withLogoWords(Query query);

// DuckDuckGo pictures by words: one pass per filter string the query's wishes call for,
// each picture reported once, by the first pass that found it.
QCoro::Task<> duckduckgo(EngineDriver &driver, Query query);
// The same, beginning no new filter pass once `passSeconds` have passed since the token.
QCoro::Task<> duckduckgoFor(EngineDriver &driver, Query query, double passSeconds);

// Keys of the social sites whose own search needs a signed-in account.
const QSet<QString> &walled();
// The hosts of each social site's public pages, the one to search for first.
const QHash<QString, QStringList> &publicHosts();
// Bing's pictures, or for a video query its videos, of `query.text` on the first host,
// reporting only rows on `hosts`.
QCoro::Task<> viaBing(EngineDriver &driver, Query query, QStringList hosts);
// DuckDuckGo's pictures (or for a video query viaSearch) on the first host, reporting only
// rows on `hosts`.
QCoro::Task<> viaDuck(EngineDriver &driver, Query query, QStringList hosts);
// A social site's search by words: its public pages through Bing, then DuckDuckGo when
// Bing found little, then the site's own search `flow`, for a walled site only when the
// user is signed in. Run by asking() for the keys of publicHosts().
QCoro::Task<> siteRoute(EngineFlow flow, QString key, EngineDriver &driver, Query query);
// The video search of a site that may want its user signed in: the site's own video
// engine `own` unless the user is known to be signed out or it meets its sign-in wall,
// else the site's public videos through viaSearch. Without `own` it is the latter alone.
EngineFlow signedInVideos(const QString &key, EngineFlow own = {});

// Reads the Google results page already loaded in the driver to its end within `seconds`:
// reads, then presses "more results" or scrolls and reads again, each batch reported with
// ranks from `offset`. `harvest` is a page expression with a "__FINAL__" placeholder that
// answers only rows not answered before; `tile` selects one result tile. Answers the next
// free rank. Throws only when cancelled.
QCoro::Task<qint64> googleDeep(EngineDriver &driver, Query query, QString harvest, QString tile,
                                      std::optional<HitKind> kind, qint64 offset, double seconds, bool logos);
// The address with its "udm" tab parameter set to `tab` (appended when it has none).
QString googleTab(const QString &address, int tab);
// The value of the address's first "udm" parameter, or "".
QString udm(const QString &address);
// Google's picture tab by words: one pass, three logo passes or five size passes.
QCoro::Task<> googleWords(EngineDriver &driver, Query query);

// Google's page readers (`name` in scripts/) with the shared tag of data addresses put in.
QString googleReader(const QString &name);

// The site the Yandex engines search.
inline constexpr QLatin1String kYandexSite{"https://yandex.com"};
// Yandex pictures by words; a logo search asks again for transparent pictures.
QCoro::Task<> yandexWords(EngineDriver &driver, Query query);
// Naver pictures by words through its image-list service, else the pictures its results
// page shows.
QCoro::Task<> naver(EngineDriver &driver, Query query);
// Brave, Daum, 360 Search and Sogou pictures by words, each gathered by one page script.
QCoro::Task<> brave(EngineDriver &driver, Query query);
QCoro::Task<> daum(EngineDriver &driver, Query query);
QCoro::Task<> so360(EngineDriver &driver, Query query);
QCoro::Task<> sogou(EngineDriver &driver, Query query);
// A company's official logo: its logo files on Wikimedia Commons as Wikidata names them,
// then the logos on its official website.
QCoro::Task<> brand(EngineDriver &driver, Query query);

// The picture collector, a page expression answering every big enough picture on the
// page with the link it belongs to. `link` (a pattern a link's absolute address must
// match, "" for any) reaches the page as a string literal; `strict` drops pictures without
// such a link and counts only with a pattern.
QString pictureCollector(const QString &link, bool strict);
// Reads the pictures of a site's results page at `address`: one read once something
// shows, then `scrolls` more after scrolling to the bottom, all ranked on; a search that
// found nothing ends with the site's forced sign-in test.
QCoro::Task<> site(EngineDriver &driver, Query query, QString address, QString link, bool strict,
                          int scrolls);
// Reports what the page expression `reader` answers: once something shows (within `firstRead`
// seconds), then `scrolls` more times after scrolling to the bottom, all ranked on. Answers
// how many rows it reported.
QCoro::Task<qint64> readShown(EngineDriver &driver, QString reader, double firstRead, int scrolls);
// A path (with its query) on the site's own origin for an address a site's page handed over,
// resolved against `origin`; "" unless it is https on one of `hosts`, so that a fetch with the
// user's cookies never leaves the site.
QString ownPath(const QString &address, const QString &origin, const QStringList &hosts);

// The community and photo sites searched from inside their own pages with the user's cookies.
// Reddit pictures: its JSON search of posts, then its media search page by page, then its
// media search page read as shown.
QCoro::Task<> reddit(EngineDriver &driver, Query query);
// Flickr photos: the photo search its own page makes, asked again in batches of pages, else
// its search page read as shown.
QCoro::Task<> flickr(EngineDriver &driver, Query query);
// Tumblr pictures: the posts its search page holds and four streams of its own interface,
// a few requests a run, else the pictures its search page shows.
QCoro::Task<> tumblr(EngineDriver &driver, Query query);
// The same sites' (and Pinterest's) own video searches: one page of the site, then batches of
// results fetched by the site's reader script until the site has no more or a limit is met.
QCoro::Task<> redditVideos(EngineDriver &driver, Query query);
QCoro::Task<> tumblrVideos(EngineDriver &driver, Query query);
QCoro::Task<> pinterestVideos(EngineDriver &driver, Query query);
QCoro::Task<> flickrVideos(EngineDriver &driver, Query query);

// The word searches of the social and photo sites read from their own results pages.
QCoro::Task<> xPage(EngineDriver &driver, Query query);
QCoro::Task<> pinterestPage(EngineDriver &driver, Query query);
QCoro::Task<> instagramPage(EngineDriver &driver, Query query);
QCoro::Task<> facebookPage(EngineDriver &driver, Query query);
QCoro::Task<> fiveHundredPxPage(EngineDriver &driver, Query query);
QCoro::Task<> kaboompicsPage(EngineDriver &driver, Query query);

// The engines that read a site's public JSON interface in our own code.
// Wikimedia Commons pictures: up to three aimed searches of its file namespace.
QCoro::Task<> commons(EngineDriver &driver, Query query);
// The preview of a Commons file: the file itself when small and plain, else its 500 px
// rendering in the thumbnail tree or through the file path service.
QString commonsThumb(const QString &file, const QString &mime, qint64 width);
// Wikimedia Commons videos, each as its uploaded file or its tallest WebM derivative.
QCoro::Task<> commonsVideos(EngineDriver &driver, Query query);
// NASA's image library, 100 items a page.
QCoro::Task<> nasa(EngineDriver &driver, Query query);
// The Met collection: the object numbers of a search, then each object's record.
QCoro::Task<> met(EngineDriver &driver, Query query);
// The same, asking for no new object and cutting the ones in flight once `seconds` passed.
QCoro::Task<> metWithin(EngineDriver &driver, Query query, double seconds);
// Pictures posted on Lemmy, through one instance's search.
QCoro::Task<> lemmy(EngineDriver &driver, Query query);
// Pictures of public Mastodon posts under the words' hashtag.
QCoro::Task<> mastodon(EngineDriver &driver, Query query);
// The hashtag Mastodon is asked for: the words' letters and digits, lower-cased.
QString mastodonTag(const QString &words);

// YouTube's videos and Shorts: several filtered searches of the words ("streams", the site's
// filter parameters; none for the default set) asked side by side through the site's own
// search service from its results page, up to `pages` pages each (a decimal number; none
// for the default), or when the service refuses, the results page itself read while scrolled.
QCoro::Task<> youtubeVideos(EngineDriver &driver, Query query, std::optional<QStringList> streams,
                            std::optional<QString> pages);
// Dailymotion's and Niconico's videos through their public JSON search interfaces.
QCoro::Task<> dailymotionVideos(EngineDriver &driver, Query query);
QCoro::Task<> niconicoVideos(EngineDriver &driver, Query query);
// Naver's video search page, read by one script that scrolls it round after round.
QCoro::Task<> naverVideos(EngineDriver &driver, Query query);

// TikTok's videos: its video search page (with more results also the words' tag page) read
// step by step from the cards and the batches the page fetches itself; picture posts dropped.
QCoro::Task<> tiktokVideos(EngineDriver &driver, Query query);
// Waits for the user to answer TikTok's robot check; throws the robot error when they don't
// in time.
QCoro::Task<> tiktokRobot(EngineDriver &driver);
// TikTok's tag of the words: their letters, digits and "_", lower-cased.
QString tiktokTag(const QString &words);

// The single-run shape of many video engines: one page of the site opened, one reader script
// (`script` in scripts/) that does all its paging from there, its rows reported once.
struct SingleRun {
    // A placeholder of the reader and its values with and without more results.
    struct Fill {
        QString name;
        QString more;
        QString fewer;
    };
    QString first;
    QString script;
    double timeout = 60;
    QList<Fill> fills;
    // The kind given to every row; none keeps each row's own.
    std::optional<HitKind> kind = HitKind::video;
};
// Runs one engine of that shape; a reader that fails or runs out of time ends the engine with
// its failure and reports nothing.
QCoro::Task<> singleRun(EngineDriver &driver, Query query, SingleRun run);
// The reader with its placeholders filled for the query.
QString singleRunScript(const SingleRun &run, const Query &query);
// The single-run video engines with a function of their own.
QCoro::Task<> bilibiliVideos(EngineDriver &driver, Query query);
QCoro::Task<> vkvideoVideos(EngineDriver &driver, Query query);
QCoro::Task<> twitchVideos(EngineDriver &driver, Query query);
QCoro::Task<> kickVideos(EngineDriver &driver, Query query);
QCoro::Task<> archiveVideos(EngineDriver &driver, Query query);
// Vimeo's videos through the site's own search service, three pages a run.
QCoro::Task<> vimeoVideos(EngineDriver &driver, Query query);
// The video tabs of the general search engines: Google's page by page, Yandex's with its
// "More videos" button pressed inside one run.
QCoro::Task<> googleVideos(EngineDriver &driver, Query query);
QCoro::Task<> yandexVideos(EngineDriver &driver, Query query);

// The YouTube page reader, a page expression answering the videos the page shows that it
// hasn't answered before on that page, and nudging the page to load more.
QString youTubeReader();
// Reads a YouTube page with youTubeReader(): once something shows (within `firstRead`
// seconds), then `reads` more times 2 s apart while the page loads more, reporting each read.
QCoro::Task<> readYouTube(EngineDriver &driver, double firstRead, int reads);
// Throws the page error that asks the user for YouTube's cookie choice when the driver's
// page is that choice instead of what was loaded.
void youTubeConsent(const EngineDriver &driver);
// The search function of one of the user's own sites: a YouTube channel through its own
// search page, any other site through DuckDuckGo restricted to its host.
EngineFlow mineFlow(const EngineInfo &row);

// The stock and free-photo sites. Most are read round after round by a reader script of the
// site inside its own search page; the pieces of the words a site puts in its addresses:
// lower-cased, cut at every character that is neither a letter nor a number.
QStringList slugPieces(const QString &text);
// Those pieces joined with "-" ("Red  Sports-Car!" gives "red-sports-car").
QString slug(const QString &text);
// A reader's text: the named scripts (helpers first, the reader last) joined in order.
QString stockReader(const QStringList &scripts);
// The one reader of a stock site, with the helpers it needs, as its word engine runs it and
// its home runner too: "unsplash", "pexelsPhotos", "pixabayPhotos" or "pixabayVideos".
QString stockSiteReader(const QString &reader);
QCoro::Task<> unsplash(EngineDriver &driver, Query query);
QCoro::Task<> pexelsPhotos(EngineDriver &driver, Query query);
QCoro::Task<> pixabayPhotos(EngineDriver &driver, Query query);
QCoro::Task<> vecteezyPhotos(EngineDriver &driver, Query query);
QCoro::Task<> burst(EngineDriver &driver, Query query);
QCoro::Task<> getty(EngineDriver &driver, Query query);
QCoro::Task<> shutterstock(EngineDriver &driver, Query query);
QCoro::Task<> adobestock(EngineDriver &driver, Query query);
// The stock-video sites, read the same way.
QCoro::Task<> pexelsVideos(EngineDriver &driver, Query query);
QCoro::Task<> pixabayVideos(EngineDriver &driver, Query query);
QCoro::Task<> magnificVideos(EngineDriver &driver, Query query);
QCoro::Task<> vecteezyVideos(EngineDriver &driver, Query query);
QCoro::Task<> mixkitVideos(EngineDriver &driver, Query query);
QCoro::Task<> coverrVideos(EngineDriver &driver, Query query);
// Magnific's results feed and Imgur's search pages, several pages read by one script run
// from inside the site's search page.
QCoro::Task<> magnificPhotos(EngineDriver &driver, Query query);
QCoro::Task<> imgur(EngineDriver &driver, Query query);
// Wallhaven's and StockSnap's JSON search interfaces, page by page.
QCoro::Task<> wallhaven(EngineDriver &driver, Query query);
QCoro::Task<> stocksnap(EngineDriver &driver, Query query);

// Search by picture: each engine hands the query picture to the site from inside the
// site's own page and reports "copy" and "similar" rows.
// An upload script (`name` in scripts/) with the picture prelude in front: `pages` fills
// its __PAGES__, a page fetch inside it gives up after `fetchSeconds`, `gapMs` lies
// between two fetches of further pages.
inline constexpr double kPhotoFetchTimeout = 25;
inline constexpr int kPhotoGapMs = 3000;
QString photoScript(const QString &name, int pages = 0, double fetchSeconds = kPhotoFetchTimeout,
                    int gapMs = kPhotoGapMs);
// Google Lens: the picture posted from the Lens page, then its visual and exact matches.
QCoro::Task<> lens(EngineDriver &driver, Query query);
// TinEye, SauceNAO, Sogou and 360: one script sends the picture and gathers every page.
QCoro::Task<> tineye(EngineDriver &driver, Query query);
QCoro::Task<> saucenao(EngineDriver &driver, Query query);
QCoro::Task<> sogouPhoto(EngineDriver &driver, Query query);
QCoro::Task<> so360Photo(EngineDriver &driver, Query query);
// Yandex, Baidu and Copyseeker: the site takes the picture, then its results page is read.
QCoro::Task<> yandexPhoto(EngineDriver &driver, Query query);
QCoro::Task<> baiduPhoto(EngineDriver &driver, Query query);
QCoro::Task<> copyseeker(EngineDriver &driver, Query query);
} // namespace Engines
