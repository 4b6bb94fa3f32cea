/*
 * Runs the four Bing and Yahoo searches against a local fixture web and checks the addresses they
 * ask for and how they end. The table kSites ties a flow to its engine key, host and paths; the
 * tests that walk it reset the web, empty the further pages, run search() and read the outcome.
 * The web is one shared object, so a case has to reset it before setting its own answers. Two
 * plain tests check the size filter and the lookup of flows by key.
 */
#include "engines/BingYahooTesting.h"

#include <gtest/gtest.h>

using namespace bingyahoo;

namespace {
using Flow = QCoro::Task<> (*)(EngineDriver &, Query);

// Where each flow loads its results page and reads its further pages.
struct Site {
    const char *name;
    Flow flow;
    QString key;
    QString host;
    QString shownPath;
    QString furtherPath;
};

// The logo test picks rows by position, 0 and 2 for pictures, 1 and 3 for videos, so the order
// must stay.
const Site kSites[] = {
    {"Bing pictures", &Engines::bingWords, "bing", kBingHost, "/images/search", "/images/async"},
    {"Bing videos", &Engines::bingVideos, "bing", kBingHost, "/videos/search", "/videos/asyncv2"},
    {"Yahoo pictures", &Engines::yahooWords, "yahoo", kYahooImagesHost, "/search/images", "/search/images"},
    {"Yahoo videos", &Engines::yahooVideos, "yahoo", kYahooVideosHost, "/search/video", "/search/video"},
};

Query words(const QString &text, bool logos)
{
    Query query = test::wordsQuery(text);
    query.logos = logos;
    query.more = false;
    return query;
}

// Answers every further page with a page of no results.
void noFurtherResults(const Site &site)
{
    // Yahoo reads further pages from the results path itself, so an empty answer there would stand
    // in for the results page.
    if (site.furtherPath != site.shownPath)
        FixtureWeb::shared().handle(site.host, site.furtherPath, [](const FixtureWeb::Request &) { return html("<html></html>"); });
}
} // namespace

class BingYahoo : public ::testing::Test
{
protected:
    void SetUp() override { test::useEngineHost(); }
    FixtureWeb &web = FixtureWeb::shared();
};

TEST(BingQft, TurnsASizeWordIntoBingsEncodedSizeFilter)
{
    // The value is percent-encoded: "+filterui:imagesize-large" goes out as
    // "%2Bfilterui%3Aimagesize-large", since a bare plus in a query can read as a blank. An empty
    // size adds no parameter at all.
    const struct {
        const char *size;
        const char *qft;
    } cases[] = {
        {"", ""},
        {"large", "&qft=%2Bfilterui%3Aimagesize-large"},
        {"wallpaper", "&qft=%2Bfilterui%3Aimagesize-wallpaper"},
        {"medium", "&qft=%2Bfilterui%3Aimagesize-medium"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Engines::bingQft(QString::fromUtf8(c.size)), c.qft) << c.size;
}

TEST(BingYahooDispatch, GivesTheFourFlowsToTheirKeys)
{
    const auto target = [](const std::optional<EngineFlow> &flow) -> Flow {
        // target() gives null unless the stored callable is exactly a function pointer of type
        // Flow, so a flow wrapped in a lambda would fail the comparisons too.
        return flow && flow->target<Flow>() ? *flow->target<Flow>() : nullptr;
    };
    EXPECT_EQ(target(Engines::flow("bing", false)), &Engines::bingWords);
    EXPECT_EQ(target(Engines::flow("yahoo", false)), &Engines::yahooWords);
    EXPECT_EQ(target(Engines::videoFlow("bing")), &Engines::bingVideos);
    EXPECT_EQ(target(Engines::videoFlow("yahoo")), &Engines::yahooVideos);
    EXPECT_FALSE(Engines::flow("bing", true));
    EXPECT_FALSE(Engines::flow("yahoo", true));
}

TEST_F(BingYahoo, LogoSearchesAddLogoToPictureWordsOnly)
{
    // The word is added when the text lacks "logo" in any case, even inside a longer word: "apple"
    // becomes "apple logo", while "LOGO of apple" and "apple logotype" stay.
    const struct {
        int site;
        const char *text;
        bool logos;
        const char *shown;
    } cases[] = {
        {0, "apple", true, "/images/search?q=apple%20logo&setlang=en&adlt=strict"},
        {0, "Logos of cars", true, "/images/search?q=Logos%20of%20cars&setlang=en&adlt=strict"},
        {0, "apple logotype", true, "/images/search?q=apple%20logotype&setlang=en&adlt=strict"},
        {0, "apple", false, "/images/search?q=apple&setlang=en&adlt=strict"},
        {2, "apple", true, "/search/images?p=apple%20logo&vm=r"},
        {2, "LOGO of apple", true, "/search/images?p=LOGO%20of%20apple&vm=r"},
        {1, "apple", true, "/videos/search?q=apple&setlang=en&adlt=strict"},
        {3, "apple", true, "/search/video?p=apple&vm=r"},
    };
    for (const auto &c : cases) {
        const Site &site = kSites[c.site];
        SCOPED_TRACE(std::string(site.name) + ": " + c.text);
        web.reset();
        noFurtherResults(site);
        const Outcome outcome = search(site.flow, site.key, words(QString::fromUtf8(c.text), c.logos));
        EXPECT_EQ(endOf(outcome), "");
        const QStringList targets = asked(site.host);
        ASSERT_EQ(targets.size(), 2);
        EXPECT_EQ(targets[0], c.shown);
        // The reader's further pages search the same words (Yahoo's re-written address has "+"
        // for blanks).
        const auto wordsOf = [](const QString &target) {
            // Keeps the first parameter alone, so the words must come first:
            // "/search/images?p=apple+logo&vm=r" becomes "p=apple%20logo".
            return target.section(u'?', 1).section(u'&', 0, 0).replace(u'+', QStringLiteral("%20"));
        };
        EXPECT_EQ(wordsOf(targets[1]), wordsOf(targets[0]));
    }
}

TEST_F(BingYahoo, RobotChecksAndUnusablePagesEndEachSearchAsTheyShould)
{
    const struct {
        const char *page;
        const char *end;
    } pages[] = {
        {"pages/just-a-moment.html", "robot: robot check"},
        {"pages/moved-results.html", "script: the results moved"},
        {"pages/no-results.html", ""},
    };
    for (const Site &site : kSites) {
        for (const auto &p : pages) {
            SCOPED_TRACE(std::string(site.name) + " on " + p.page);
            web.reset();
            noFurtherResults(site);
            // The fixture is read here, while the handler is made, so a missing file throws in the
            // test and not when a request comes in.
            web.handle(site.host, site.shownPath,
                       [page = fixture(QString::fromUtf8(p.page))](const FixtureWeb::Request &) { return html(page); });
            // On a robot check search() moves the user's deadline to now, so that round ends at
            // once instead of waiting.
            const Outcome outcome = search(site.flow, site.key, words("red car", false));
            EXPECT_EQ(endOf(outcome), p.end);
            EXPECT_TRUE(outcome.rows.isEmpty());
        }
    }
    EXPECT_TRUE(test::logText().contains("Bing: robot check at https://www.bing.com/images/search?q=red%20car"));
    EXPECT_TRUE(test::logText().contains("Yahoo: robot check at https://video.search.yahoo.com/search/video?p=red%20car"));
}
