/*
 * Exercises the user's own list of sign-in sites, which lives as one value in the settings. The
 * helpers plant raw values under that settings key, and the tests then go through load, save and
 * remove and compare what load returns. Save and remove both rewrite the whole list from what was
 * loaded, so the order of entries and the treatment of odd ones matter in each test. The fixture
 * clears the key first, so the tests don't depend on each other.
 */
#include "runtime/SignInSites.h"

#include "runtime/Settings.h"

#include "support/LogTail.h"

#include <QVariant>
#include <gtest/gtest.h>

namespace {
using Site = SignInSites::Site;

// Builds the form load returns, while entry below builds the same data in the form the settings
// hold.
Site site(const QString &name, const QString &url)
{
    return Site{{"name", name}, {"url", url}};
}

// Writes past SignInSites::save, so that tests can plant shapes save would refuse or tidy up.
void storeList(const QVariant &value)
{
    Settings::setValue(SignInSites::kSettingsKey, value);
}

QVariantMap entry(const QString &name, const QString &url)
{
    return QVariantMap{{"name", name}, {"url", url}};
}
} // namespace

class SignInSitesTest : public ::testing::Test
{
protected:
    // The settings outlive a single test, so a list left by an earlier one would otherwise be
    // loaded here.
    void SetUp() override { Settings::remove(SignInSites::kSettingsKey); }
};

TEST_F(SignInSitesTest, LoadsOnlyAListOfTextEntries)
{
    EXPECT_TRUE(SignInSites::load().isEmpty());

    // A missing address doesn't make an entry malformed: it is loaded, simply without a "url"
    // member.
    storeList(QVariantList{entry("Shop", "https://shop.example.org"), QVariantMap{{"name", "No address"}}});
    const QList<Site> loaded = SignInSites::load();
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], site("Shop", "https://shop.example.org"));
    EXPECT_FALSE(loaded[1].contains("url"));

    // A single text isn't taken as a list of one.
    storeList(QVariant("https://shop.example.org"));
    EXPECT_TRUE(SignInSites::load().isEmpty());
}

// One bad entry must not cost the user every other site: an add or a remove writes back what
// was loaded.
TEST_F(SignInSitesTest, AMalformedEntryIsSkippedAndLoggedAndTheOthersSurviveAnAddAndARemove)
{
    // Two ways to be malformed: not a map at all, and a map holding something other than text.
    const QVariant malformed[] = {
        QVariant("loose text"),
        QVariant(QVariantMap{{"name", "Bank"}, {"url", 42}}),
    };
    for (const QVariant &bad : malformed) {
        SCOPED_TRACE(bad.toString().toStdString());
        storeList(QVariantList{entry("Shop", "https://shop.example.org"), bad, entry("Mail", "https://mail.example.org")});
        // Taken before load, so the check sees only what this round logs and not the same message
        // from the round before.
        const qint64 logged = test::logSize();
        EXPECT_EQ(SignInSites::load(), (QList<Site>{site("Shop", "https://shop.example.org"), site("Mail", "https://mail.example.org")}));
        // The log counts entries from 1, so the bad one at index 1 is reported as entry 2.
        EXPECT_TRUE(test::logSince(logged).contains("signInSites: entry 2 isn't a set of texts; it was skipped"))
            << test::logSince(logged).toStdString();

        // Both calls write the list back, so the bad entry is gone from the store afterwards,
        // while Mail, which neither call touched, has to survive.
        ASSERT_TRUE(SignInSites::save(std::nullopt, "News", "news.example.org"));
        SignInSites::remove("https://shop.example.org");
        EXPECT_EQ(SignInSites::load(), (QList<Site>{site("Mail", "https://mail.example.org"), site("News", "https://news.example.org")}));
    }
}

TEST_F(SignInSitesTest, AddingNormalisesTheAddressAndNamesItAfterItsHostWhenBlank)
{
    EXPECT_TRUE(SignInSites::save(std::nullopt, " \tMy shop\t ", " shop.example.org/login/ "));
    EXPECT_TRUE(SignInSites::save(std::nullopt, "   ", "https://forum.example.net/sign-in"));
    EXPECT_TRUE(SignInSites::save(std::nullopt, "Two\nlines ", "club.example.com"));
    EXPECT_EQ(SignInSites::load(), (QList<Site>{
                                       site("My shop", "https://shop.example.org/login"),
                                       site("forum.example.net", "https://forum.example.net/sign-in"),
                                       site("Two\nlines", "https://club.example.com"),
                                   }));
}

TEST_F(SignInSitesTest, AnAddressWithoutADotInItsHostSavesNothing)
{
    storeList(QVariantList{entry("Shop", "https://shop.example.org")});
    // The dot is looked for in the host alone, so a full address with a scheme and path fails too
    // when its host is "intranet".
    for (const char *typed : {"localhost", "", "   ", "https://intranet/login"}) {
        EXPECT_FALSE(SignInSites::save(std::nullopt, "Name", typed)) << typed;
        // A refused change must also leave the old entry in place, which the final comparison
        // confirms.
        EXPECT_FALSE(SignInSites::save(site("Shop", "https://shop.example.org"), "Name", typed)) << typed;
    }
    EXPECT_EQ(SignInSites::load(), QList<Site>{site("Shop", "https://shop.example.org")});
}

TEST_F(SignInSitesTest, ChangingOrReaddingASiteKeepsOneEntryAtTheEnd)
{
    const Site shop = site("Shop", "https://shop.example.org");
    const Site forum = site("Forum", "https://forum.example.net");
    storeList(QVariantList{entry("Shop", "https://shop.example.org"), entry("Forum", "https://forum.example.net")});

    // A new name for the same address.
    EXPECT_TRUE(SignInSites::save(shop, "Better shop", "https://shop.example.org"));
    // The old entry is taken out and the new one appended, so Forum moves up to first place.
    EXPECT_EQ(SignInSites::load(), (QList<Site>{forum, site("Better shop", "https://shop.example.org")}));

    // A new address drops the old one.
    EXPECT_TRUE(SignInSites::save(site("Better shop", "https://shop.example.org"), "Better shop", "store.example.org"));
    EXPECT_EQ(SignInSites::load(), (QList<Site>{forum, site("Better shop", "https://store.example.org")}));

    // Adding an address already listed replaces that entry.
    EXPECT_TRUE(SignInSites::save(std::nullopt, "Forum again", "forum.example.net"));
    EXPECT_EQ(SignInSites::load(),
              (QList<Site>{site("Better shop", "https://store.example.org"), site("Forum again", "https://forum.example.net")}));
}

TEST_F(SignInSitesTest, EntriesWithoutAnAddressGoWhenASiteWithoutOneIsSaved)
{
    storeList(QVariantList{QVariantMap{{"name", "Loose"}}, entry("Shop", "https://shop.example.org")});
    // No earlier site is passed, and entries that lack an address are dropped along with this add.
    // Removing by address, tested below, leaves such entries alone.
    EXPECT_TRUE(SignInSites::save(std::nullopt, "Forum", "forum.example.net"));
    EXPECT_EQ(SignInSites::load(),
              (QList<Site>{site("Shop", "https://shop.example.org"), site("Forum", "https://forum.example.net")}));
}

TEST_F(SignInSitesTest, RemovingDropsEveryEntryWithTheAddressAndKeepsThoseWithout)
{
    storeList(QVariantList{entry("Shop", "https://shop.example.org"), QVariantMap{{"name", "Loose"}},
                           entry("Shop again", "https://shop.example.org"), entry("Forum", "https://forum.example.net")});
    // Both entries with this address go, whatever their names, and the rest keep their order.
    SignInSites::remove("https://shop.example.org");
    EXPECT_EQ(SignInSites::load(), (QList<Site>{Site{{"name", "Loose"}}, site("Forum", "https://forum.example.net")}));
}
