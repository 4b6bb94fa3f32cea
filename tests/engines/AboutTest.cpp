/*
 * Checks how Engines::about settles the off-topic mark of raw hits for a logo search. Queries and
 * hits are built by hand from literals and passed in directly. The table test sends one hit at a
 * time and compares the mark, title and page that come back, while the second test sends three
 * hits at once to see that marking neither drops nor moves them.
 */
#include "engines/Engines.h"

#include <gtest/gtest.h>

namespace {
// The defaults are an empty picture address and no mark, so a case spells these out only when they
// matter to it.
RawHit hit(const char *title, const char *page, const char *full = "", bool offTopic = false)
{
    RawHit hit;
    hit.title = QString::fromUtf8(title);
    hit.page = QString::fromUtf8(page);
    hit.full = QString::fromUtf8(full);
    hit.offTopic = offTopic;
    return hit;
}

Query logoSearch(const char *text, bool logos = true)
{
    Query query;
    query.text = QString::fromUtf8(text);
    query.logos = logos;
    return query;
}
} // namespace

// "Moon Bakery logo" leaves "moon" and "bakery" to look for, since "logo" itself doesn't count.
// "Honeymoon cafe" contains "moon" and stays unmarked, but "a logo" on logos.example is marked.
// When no word is left, as with "a logo", nothing new is marked. A mark that a hit brings along is
// kept in either kind of search.
TEST(About, MarksHitsThatNameNoneOfTheLogoSearchWords)
{
    const struct {
        const char *name;
        Query query;
        RawHit hit;
        bool offTopic;
    } cases[] = {
        {"the title names a word in any case", logoSearch("Moon Bakery logo"),
         hit("MOON shop", "https://shop.example/p/1"), false},
        {"nothing names a word", logoSearch("Moon Bakery logo"),
         hit("Sun cafe", "https://cafe.example/p/1", "https://cafe.example/sun.png"), true},
        {"the page names a word", logoSearch("Moon Bakery logo"),
         hit("", "https://example.com/bakery-brands"), false},
        {"the picture address names a word", logoSearch("Moon Bakery logo"),
         hit("brand", "https://example.com/p/2", "https://cdn.example/Moon.svg"), false},
        {"a word is found inside a longer one", logoSearch("Moon Bakery logo"),
         hit("Honeymoon cafe", "https://cafe.example/"), false},
        {"the word logo alone doesn't count", logoSearch("Moon Bakery logo"),
         hit("a logo", "https://logos.example/logo"), true},
        {"a hit marked before stays marked", logoSearch("Moon Bakery logo"),
         hit("Moon", "https://moon.example/", "", true), true},
        {"words are cut at marks and kept in their own script", logoSearch("Caf\u00e9-M\u00fcller_logo"),
         hit("M\u00dcLLER", "https://x.example/"), false},
        {"numbers are words", logoSearch("Route 66 logo"), hit("66 diner", "https://x.example/"), false},
        {"one-character words are dropped", logoSearch("a b moon logo"), hit("a b", "https://x.example/"), true},
        {"no word is left", logoSearch("a logo"), hit("unrelated", "https://x.example/"), false},
        {"no words at all", logoSearch(""), hit("unrelated", "https://x.example/"), false},
        {"not a logo search", logoSearch("Moon Bakery", false), hit("Sun cafe", "https://cafe.example/"), false},
        {"not a logo search keeps a mark", logoSearch("Moon", false), hit("Sun", "https://s.example/", "", true), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<RawHit> out = Engines::about({c.hit}, c.query);
        // An assertion that ends the test, because the lines below read the first element.
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out[0].offTopic, c.offTopic);
        EXPECT_EQ(out[0].title, c.hit.title);
        EXPECT_EQ(out[0].page, c.hit.page);
    }
}

TEST(About, KeepsOrderAndNumberOfHits)
{
    const QList<RawHit> hits{hit("Sun", "https://a.example/1"), hit("Moon", "https://b.example/2"),
                             hit("Star", "https://c.example/moon")};
    const QList<RawHit> out = Engines::about(hits, logoSearch("moon logo"));
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[0].page, hits[0].page);
    EXPECT_EQ(out[1].page, hits[1].page);
    EXPECT_EQ(out[2].page, hits[2].page);
    // "Star" names the word only in its page address, which is enough; "Sun" names it nowhere.
    EXPECT_EQ((QList<bool>{out[0].offTopic, out[1].offTopic, out[2].offTopic}), (QList<bool>{true, false, false}));
}
