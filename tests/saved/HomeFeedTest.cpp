/*
 * Pins the table of home engines that HomeFeed::engines returns: its rows, their order and their
 * texts, and the flags that keep them out of the other kinds of search. The expected rows are
 * written out in full, so a change to the table needs the same change here.
 */
#include "saved/HomeFeed.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// Holds standard strings, which GoogleTest prints readably when a comparison fails.
struct Expected {
    std::string key;
    std::string name;
    Strings captcha;
    std::string note;
};

// Turns a Qt list into the type of Expected::captcha, so the two can be compared directly.
Strings plain(const QStringList &list)
{
    Strings out;
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

TEST(HomeFeedEngines, AreTheEightFeedRowsInOrder)
{
    const std::vector<Expected> expected{
        {"home-commons", "Wikimedia Commons (new)", {}, "newest featured pictures and newest videos"},
        {"home-dailymotion", "Dailymotion (trending)", {}, ""},
        {"home-archive", "Internet Archive (new)", {}, "films, cartoons, NASA, Prelinger: newest added"},
        {"home-pixabay", "Pixabay (new)", {"__cf_chl"}, ""},
        {"home-unsplash", "Unsplash (editorial)", {}, ""},
        {"home-pexels", "Pexels (new)", {"__cf_chl"}, ""},
        {"home-youtube", "YouTube (new for your searches)", {"/sorry/"}, ""},
        {"home-social", "TikTok and X (for your searches)", {},
         "no sign-in needed: X's public videos through DuckDuckGo"},
    };
    const QList<EngineInfo> &rows = HomeFeed::engines();
    // Stops the test on a wrong count, since the loop below would otherwise index past the end of
    // a shorter table.
    ASSERT_EQ(rows.size(), qsizetype(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        const EngineInfo &row = rows[qsizetype(i)];
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(row.key.toStdString(), expected[i].key);
        EXPECT_EQ(row.name.toStdString(), expected[i].name);
        EXPECT_EQ(plain(row.captcha), expected[i].captcha);
        EXPECT_EQ(row.note.toStdString(), expected[i].note);
    }
}

TEST(HomeFeedEngines, ServeOnlyTheHomeFeed)
{
    // An empty table would pass this loop unnoticed; the test above is what fixes the number of
    // rows.
    for (const EngineInfo &row : HomeFeed::engines()) {
        SCOPED_TRACE(row.key.toStdString());
        EXPECT_TRUE(row.home);
        EXPECT_FALSE(row.photo);
        EXPECT_FALSE(row.words);
        EXPECT_FALSE(row.videos);
        EXPECT_FALSE(row.logosOnly);
        // Home rows carry neither a sign-in nor an address in the table.
        EXPECT_TRUE(row.signIn.isEmpty());
        EXPECT_TRUE(row.url.isEmpty());
    }
}

} // namespace
