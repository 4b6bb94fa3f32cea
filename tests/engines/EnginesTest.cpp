/*
 * Checks the table of engines against a copy written out by hand, row by row and by its counts.
 * The search engines come first, then the home feeds, then the user's own sites, which Mine saves
 * and Engines picks up only in reloadMine. That table is shared by the whole process, so the
 * fixture empties the saved sites and reloads around each test. The numbers 57, 65 and those above
 * them rest on this order and must be raised together when an engine is added.
 */
#include "engines/Engines.h"
#include "runtime/Mine.h"
#include "runtime/Settings.h"

#include <QSet>
#include <QUrl>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Turns the list into standard strings, which gtest prints as readable text when a comparison
// fails.
Strings plain(const QStringList &list)
{
    Strings out;
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

// One expected row. The flag letters must stand in the order in which flagsOf adds them, since the
// two strings are compared whole: "VW" would never match a row.
struct Expected {
    std::string key;
    std::string name;
    std::string flags;      // P photo, W words, V videos, L logos only, H home
    std::string signInPath; // the path of the sign-in page; "" for none
    Strings captcha;
    std::string note;
};

// Takes the host from Engines, so a change of host needs no change here. It must stay above
// kBuiltIn, which copies it: these objects are initialized from top to bottom.
const std::string kLemmyNote = "public posts (" + QString(Engines::kLemmyHost).toStdString() + ")";

// The position counts as well as the content: entry i is compared with row i of the table, so a
// new engine must be entered here at the same place.
const std::vector<Expected> kBuiltIn{
    {"google", "Google", "PWV", "/", {"/sorry/", "captcha"}, "Lens for pictures, Images for words"},
    {"bing", "Bing", "WV", "", {"captcha", "/challenge"}, "Microsoft's search"},
    {"yahoo", "Yahoo", "WV", "", {"captcha"}, ""},
    {"yandex", "Yandex", "PWV", "/auth", {"showcaptcha", "captcha"}, ""},
    {"tineye", "TinEye", "P", "", {"challenge"}, "exact copies, original sizes"},
    {"saucenao", "SauceNAO", "P", "", {}, "artwork and its source"},
    {"sogou", "Sogou", "PW", "", {"antispider", "captcha"}, "China's Sogou picture search"},
    {"so360", "360 Search", "PW", "", {"captcha", "antispider"}, "China's 360 picture search"},
    {"baidu", "Baidu", "P", "", {"wappass.baidu.com", "captcha"}, "China's Baidu picture search"},
    {"copyseeker", "Copyseeker", "P", "", {"challenge"}, "where the picture is used"},
    {"duckduckgo", "DuckDuckGo", "WV", "", {}, ""},
    {"x", "X", "WV", "/i/flow/login", {}, ""},
    {"pinterest", "Pinterest", "WV", "/login/", {}, ""},
    {"reddit", "Reddit", "WV", "/login/", {}, ""},
    {"instagram", "Instagram", "WV", "/accounts/login/", {}, ""},
    {"facebook", "Facebook", "WV", "/login/", {}, ""},
    {"flickr", "Flickr", "WV", "/login", {}, ""},
    {"tumblr", "Tumblr", "WV", "/login", {}, ""},
    {"naver", "Naver", "WV", "", {}, "Korea's search engine"},
    {"brave", "Brave", "W", "", {"captcha"}, "Brave's own index (not Bing or Google)"},
    {"daum", "Daum", "W", "", {"captcha"}, "Korea's Kakao search"},
    {"commons", "Wikimedia Commons", "WV", "", {}, "free full-size pictures, official logos, free videos"},
    {"unsplash", "Unsplash", "W", "", {}, "free full-size photos (Unsplash+ ones watermarked)"},
    {"imgur", "Imgur", "W", "", {}, "its public gallery (album covers)"},
    {"500px", "500px", "W", "", {}, "photographers' photos (1024 wide)"},
    {"wallhaven", "Wallhaven", "W", "", {}, "wallpapers, original files"},
    {"burst", "Burst", "W", "", {}, "Shopify's free photos, originals"},
    {"stocksnap", "StockSnap", "W", "", {}, "free photos (960 wide)"},
    {"kaboompics", "Kaboompics", "W", "", {}, "small free library"},
    {"getty", "Getty Images", "W", "", {}, "watermarked previews (612)"},
    {"shutterstock", "Shutterstock", "W", "", {}, "watermarked previews (1500)"},
    {"adobestock", "Adobe Stock", "W", "", {}, "watermarked previews (1000)"},
    {"mastodon", "Mastodon", "W", "", {}, "public posts with the words' #hashtag"},
    {"lemmy", "Lemmy", "W", "", {}, kLemmyNote},
    {"nasa", "NASA", "W", "", {}, "NASA's image library, originals"},
    {"met", "The Met", "W", "", {}, "museum works, original pictures"},
    {"brand", "Brand website", "WL", "", {}, "the company's own logo"},
    {"youtube", "YouTube", "V", "", {"/sorry/"}, "videos and Shorts"},
    {"tiktok", "TikTok", "V", "", {}, "short videos: its search and #tag page"},
    {"dailymotion", "Dailymotion", "V", "", {}, ""},
    {"vimeo", "Vimeo", "V", "", {}, ""},
    {"bilibili", "Bilibili", "V", "", {}, "China's video site"},
    {"vkvideo", "VK Video", "V", "", {"challenge"}, "Russia's video site"},
    {"rutube", "Rutube", "V", "", {}, "Russia's video site"},
    {"niconico", "Niconico", "V", "", {}, "Japan's video site: Japanese words find far more"},
    {"rumble", "Rumble", "V", "", {}, ""},
    {"twitch", "Twitch", "V", "", {}, "past broadcasts"},
    {"kick", "Kick", "V", "", {}, "live streams only"},
    {"coub", "Coub", "V", "", {}, "short loops"},
    {"peertube", "PeerTube", "V", "", {}, "all public PeerTube sites, via SepiaSearch"},
    {"archive", "Internet Archive", "V", "", {}, "free films and recordings, with their video files"},
    {"pexels", "Pexels", "WV", "", {"__cf_chl"}, "free stock photos and videos"},
    {"pixabay", "Pixabay", "WV", "", {"__cf_chl"}, "free photos (1280) and videos"},
    {"magnific", "Magnific", "WV", "", {"__cf_chl"}, "Freepik's stock photos (2000) and videos"},
    {"vecteezy", "Vecteezy", "WV", "", {"__cf_chl"}, "free and Pro stock photos and videos"},
    {"mixkit", "Mixkit", "V", "", {}, "free stock videos"},
    {"coverr", "Coverr", "V", "", {"__cf_chl"}, "free stock videos"},
};

// Kept apart from kBuiltIn because the feeds follow one pattern: the flag H alone, no sign-in page
// and no address. Their order is checked too.
const Strings kHomeKeys{"home-commons", "home-dailymotion", "home-archive", "home-pixabay",
                        "home-unsplash", "home-pexels", "home-youtube", "home-social"};

// Folds the five flags into one string, so a single comparison catches a flag too many as well as
// one missing. The brand row, with words and logosOnly set, gives "WL".
std::string flagsOf(const EngineInfo &row)
{
    std::string flags;
    if (row.photo)
        flags += 'P';
    if (row.words)
        flags += 'W';
    if (row.videos)
        flags += 'V';
    if (row.logosOnly)
        flags += 'L';
    if (row.home)
        flags += 'H';
    return flags;
}

// Keeps order and duplicates, so comparing the result checks the sequence of the rows and not just
// which keys occur.
Strings keysOf(const QList<EngineInfo> &rows)
{
    Strings keys;
    for (const EngineInfo &row : rows)
        keys.push_back(row.key.toStdString());
    return keys;
}

// Every test starts and ends with no sites of the user's own and a table read afresh.
class EngineTable : public ::testing::Test
{
protected:
    void SetUp() override { clearSites(); }
    void TearDown() override { clearSites(); }

    static void clearSites()
    {
        // The removal must come first: the reload then finds no saved sites. Without the reload
        // the table would keep the rows of the test before.
        Settings::remove(Mine::kSettingsKey);
        Engines::reloadMine();
    }
};

TEST_F(EngineTable, BuiltInRowsAreTheCatalogueInDisplayOrder)
{
    const QList<EngineInfo> &rows = Engines::builtIn();
    // An assertion, not an expectation, because the loop below indexes the table by the positions
    // of kBuiltIn and a shorter table would be read past its end.
    ASSERT_EQ(rows.size(), qsizetype(kBuiltIn.size() + kHomeKeys.size()));
    for (size_t i = 0; i < kBuiltIn.size(); ++i) {
        const Expected &want = kBuiltIn[i];
        const EngineInfo &row = rows[qsizetype(i)];
        SCOPED_TRACE("row " + std::to_string(i + 1) + ": " + want.key);
        EXPECT_EQ(row.key.toStdString(), want.key);
        EXPECT_EQ(row.name.toStdString(), want.name);
        EXPECT_EQ(flagsOf(row), want.flags);
        EXPECT_EQ(plain(row.captcha), want.captcha);
        EXPECT_EQ(row.note.toStdString(), want.note);
        EXPECT_TRUE(row.url.isEmpty());
        if (want.signInPath.empty()) {
            EXPECT_TRUE(row.signIn.isEmpty());
        } else {
            // Only the path is compared exactly; the scheme must be https and the host may be any
            // that is not empty. Google's "/" needs the slash in the address, since QUrl gives an
            // empty path for an address that stops at the host.
            const QUrl page(row.signIn);
            EXPECT_EQ(page.scheme().toStdString(), "https");
            EXPECT_FALSE(page.host().isEmpty());
            EXPECT_EQ(page.path().toStdString(), want.signInPath);
        }
    }
}

TEST_F(EngineTable, HomeFeedRowsFollowTheBuiltInRows)
{
    const QList<EngineInfo> &rows = Engines::builtIn();
    ASSERT_EQ(rows.size(), 65);
    // Rows 0 to 56 are the 57 search engines, so the eight feeds are rows 57 to 64.
    EXPECT_EQ(keysOf(rows.mid(57)), kHomeKeys);
    for (const EngineInfo &row : rows.mid(57)) {
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_EQ(flagsOf(row), "H");
        EXPECT_TRUE(row.signIn.isEmpty());
        EXPECT_TRUE(row.url.isEmpty());
    }
}

TEST_F(EngineTable, FlagCountsMatchTheSearchesOffered)
{
    int photo = 0, words = 0, videos = 0, logos = 0;
    for (const EngineInfo &row : Engines::builtIn().first(57)) {
        // Each flag adds 0 or 1, and a row may count several times: google adds to photo, words
        // and videos. That is why the totals 8, 37 and 34 come to more than the 57 rows.
        photo += row.photo;
        words += row.words;
        videos += row.videos;
        logos += row.logosOnly;
    }
    EXPECT_EQ(photo, 8);
    EXPECT_EQ(words, 37);
    EXPECT_EQ(videos, 34);
    EXPECT_EQ(logos, 1);
}

TEST_F(EngineTable, ExactlyTheNineSignInSitesHaveASignInPage)
{
    QSet<QString> keys;
    // Goes through the whole table, so a home feed with a sign-in page would fail here too.
    for (const EngineInfo &row : Engines::all())
        if (!row.signIn.isEmpty())
            keys.insert(row.key);
    const QSet<QString> expected{"google", "yandex", "x", "pinterest", "reddit",
                                 "instagram", "facebook", "flickr", "tumblr"};
    EXPECT_EQ(keys, expected);
}

TEST_F(EngineTable, KeysAreUniqueShortAndLowerCase)
{
    QSet<QString> seen;
    for (const EngineInfo &row : Engines::all()) {
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_FALSE(seen.contains(row.key));
        seen.insert(row.key);
        EXPECT_FALSE(row.key.isEmpty());
        // Together with the loop below this allows lower-case ASCII letters, digits and marks, as
        // in "500px" and "home-commons".
        EXPECT_EQ(row.key, row.key.toLower());
        for (const QChar c : row.key)
            EXPECT_LT(c.unicode(), 128);
    }
    // The prefixes "home-" and "my." mark the feeds and the user's sites, so a search engine's key
    // may start with neither.
    for (const EngineInfo &row : Engines::builtIn().first(57)) {
        EXPECT_FALSE(row.key.startsWith("home-"));
        EXPECT_FALSE(row.key.startsWith("my."));
    }
}

TEST_F(EngineTable, WithoutUserSitesAllIsTheBuiltInTable)
{
    EXPECT_EQ(Engines::all(), Engines::builtIn());
    EXPECT_EQ(Engines::all().size(), 65);
    EXPECT_EQ(Engines::byKey().size(), 65);
    // Compares an optional with a plain row, so a key that is not found fails just as a wrong row
    // does.
    for (const EngineInfo &row : Engines::all())
        EXPECT_EQ(Engines::byKey(row.key), row);
}

TEST_F(EngineTable, ByKeyFindsXWithASignInPageAndNoRobotMarkers)
{
    const auto x = Engines::byKey(QStringLiteral("x"));
    // Stops the test when the entry is missing, since the lines below reach into it.
    ASSERT_TRUE(x);
    EXPECT_EQ(x->name.toStdString(), "X");
    EXPECT_FALSE(x->signIn.isEmpty());
    EXPECT_TRUE(x->captcha.isEmpty());
}

TEST_F(EngineTable, ByKeyHasNoEntryForKeysNoRowCarries)
{
    // Near misses of real keys: another case, a space before or after, a bare prefix, and a key in
    // the form of a user's site while none is saved. The lookup neither trims nor folds case.
    for (const char *key : {"", "gogle", "Google", " google", "google ", "home-", "my.e71fa2190541574b"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(Engines::byKey(QString::fromUtf8(key)));
    }
}

TEST_F(EngineTable, SaucenaoHasNoRobotMarkers)
{
    const auto saucenao = Engines::byKey(QStringLiteral("saucenao"));
    ASSERT_TRUE(saucenao);
    EXPECT_TRUE(saucenao->captcha.isEmpty());
}

TEST_F(EngineTable, UserSitesComeAfterTheHomeRowsOnceReloaded)
{
    Mine::save({Mine::row("Cats blog", "https://cats.example.org"),
                Mine::row("Space", "https://www.youtube.com/@nasa")});
    EXPECT_EQ(Engines::all().size(), 65); // the table keeps what it read until it is reloaded
    Engines::reloadMine();

    const QList<EngineInfo> &rows = Engines::all();
    // Stops here if a site is missing, because rows 65 and 66 are read by index below.
    ASSERT_EQ(rows.size(), 67);
    EXPECT_EQ(rows.first(65), Engines::builtIn());
    // The two sites keep the order in which they were saved, and their keys are the ones Mine::key
    // gives for the addresses.
    EXPECT_EQ(rows[65].key, Mine::key("https://cats.example.org"));
    EXPECT_EQ(rows[66].key, Mine::key("https://www.youtube.com/@nasa"));
    for (const EngineInfo &row : rows.mid(65)) {
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_TRUE(row.key.startsWith("my."));
        EXPECT_EQ(row.note.toStdString(), "yours");
        EXPECT_FALSE(row.url.isEmpty());
        EXPECT_TRUE(row.videos);
        EXPECT_EQ(Engines::byKey(row.key), row);
    }
    // An ordinary website can be searched for pictures by words as well as for videos; the YouTube
    // channel offers videos only.
    EXPECT_TRUE(rows[65].words);
    EXPECT_FALSE(rows[66].words);
    EXPECT_EQ(Engines::byKey().size(), 67);
}

TEST_F(EngineTable, RemovedUserSiteLosesItsEntryAfterReload)
{
    const EngineInfo site = Mine::row("Cats blog", "https://cats.example.org");
    Mine::save({site});
    Engines::reloadMine();
    ASSERT_TRUE(Engines::byKey(site.key));

    // Saving an empty list is not enough by itself: the lookup goes by the table last read, so the
    // reload must follow before the key is gone.
    Mine::save({});
    Engines::reloadMine();
    EXPECT_FALSE(Engines::byKey(site.key));
    EXPECT_EQ(Engines::all().size(), 65);
}

TEST_F(EngineTable, AListReadBeforeAReloadKeepsItsRows)
{
    // Held by value on purpose. QList shares its data until one side changes, so this copy keeps
    // its 65 rows while the reload brings the table to 66.
    const QList<EngineInfo> before = Engines::all();
    Mine::save({Mine::row("Cats blog", "https://cats.example.org")});
    Engines::reloadMine();
    EXPECT_EQ(before.size(), 65);
    EXPECT_EQ(Engines::all().size(), 66);
}

} // namespace
