/*
 * Checks the rules for the sites a user adds: the key made from an address, the tidying of typed
 * addresses, the test for YouTube, the engine row and the stored list. A row is built from a name
 * and an address, and saving keeps only those two, so loading has to build the rest again. Loading
 * also has to cope with whatever the settings hold, leaving out entries it can't use and repeated
 * addresses. The store tests share one settings key and remove it before and after each test.
 */
#include "runtime/Mine.h"
#include "runtime/Settings.h"
#include "support/LogTail.h"

#include <QVariant>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The bytes are read as UTF-8, so "\xC3\x89" in a case below arrives as the one letter É.
QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// Keeps the rows' order and gives std::string, which gtest prints as readable text when a
// comparison fails.
Strings keysOf(const QList<EngineInfo> &rows)
{
    Strings keys;
    for (const EngineInfo &row : rows)
        keys.push_back(row.key.toStdString());
    return keys;
}

Strings namesOf(const QList<EngineInfo> &rows)
{
    Strings names;
    for (const EngineInfo &row : rows)
        names.push_back(row.name.toStdString());
    return names;
}

// An invalid value leaves its field out altogether, which is not the same as storing an empty
// text: entry("No address", {}) has no "url" at all.
QVariantMap entry(const QVariant &name, const QVariant &url)
{
    QVariantMap fields;
    if (name.isValid())
        fields.insert("name", name);
    if (url.isValid())
        fields.insert("url", url);
    return fields;
}

// The keys are written out rather than computed, so a change to the hash, the lower-casing or the
// way the digits are written fails here. Such a change would give a site the user already has a
// different key.
TEST(MineKey, IsMyAndTheFnv1aHashOfTheLowerCasedAddress)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"abc", "my.e71fa2190541574b"},
        {"ABC", "my.e71fa2190541574b"},
        {"", "my.cbf29ce484222325"}, // nothing hashed leaves the offset basis
        {"a", "my.af63dc4c8601ec8c"},
        {"foobar", "my.85944171f73967e8"},
        {"https://example.com", "my.837b2b5793a240b3"},
        {"HTTPS://Example.COM", "my.837b2b5793a240b3"},
        {"aa", "my.89c4307b54596b7"},    // 15 digits: no leading zero is written
        {"\xC3\x89", "my.ac21707b7181e01"}, // É hashes as the UTF-8 of é
    };
    for (const auto &[address, key] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(Mine::key(q(address)).toStdString(), key);
    }
}

TEST(MineAddress, NormalisesTypedAddresses)
{
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"  example.com/  ", "https://example.com"},
        {"HTTP://Example.com", "HTTP://Example.com"},
        {"Https://example.com/a", "Https://example.com/a"},
        {"http://example.com", "http://example.com"},
        {"https://example.com/path/?#", "https://example.com/path"},
        {"https://example.com/#?/", "https://example.com"},
        {"\n\twww.example.com/gallery \r\n", "https://www.example.com/gallery"},
        {"exa mple.com / cats", "https://example.com/cats"},
        {"example.com:8080/", "https://example.com:8080"},
        {"https://www.youtube.com/@nasa/", "https://www.youtube.com/@nasa"},
        {"example", std::nullopt},
        {"https://localhost/", std::nullopt},
        {"", std::nullopt},
        {"   \n ", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto &[typed, expected] : cases) {
        SCOPED_TRACE("typed: [" + typed + "]");
        const std::optional<QString> address = Mine::address(q(typed));
        // Both sides must agree on whether there is an address before either is read; a mismatch
        // ends the test here, so *expected below is never empty.
        ASSERT_EQ(address.has_value(), expected.has_value());
        if (address) {
            EXPECT_EQ(address->toStdString(), *expected);
        }
    }
}

// The host must be youtube.com itself or end in ".youtube.com", in any case. "notyoutube.com"
// fails for want of the dot, and "youtube.com.example.net" because the name isn't at the end.
TEST(MineIsYouTube, AcceptsYouTubesDomainAndItsSubdomainsOnly)
{
    const std::vector<std::pair<std::string, bool>> cases{
        {"https://www.youtube.com/@nasa", true},
        {"https://youtube.com/c/nasa", true},
        {"https://m.YouTube.com/@nasa", true},
        {"http://music.youtube.com", true},
        {"https://notyoutube.com/@nasa", false},
        {"https://youtube.com.example.net/", false},
        {"https://example.com/youtube.com", false},
        {"youtube.com/@nasa", false}, // no scheme, so no host
        {"", false},
    };
    for (const auto &[address, expected] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(Mine::isYouTube(q(address)), expected);
    }
}

TEST(MineRow, IsAWordAndVideoEngineMarkedAsTheUsers)
{
    const EngineInfo row = Mine::row("Cats", "https://cats.example.org");
    // The key comes from the address alone, so the name "Cats" plays no part in it.
    EXPECT_EQ(row.key, Mine::key("https://cats.example.org"));
    EXPECT_EQ(row.name.toStdString(), "Cats");
    EXPECT_FALSE(row.photo);
    EXPECT_TRUE(row.words);
    EXPECT_TRUE(row.videos);
    EXPECT_FALSE(row.logosOnly);
    EXPECT_FALSE(row.home);
    EXPECT_TRUE(row.signIn.isEmpty());
    EXPECT_TRUE(row.captcha.isEmpty());
    EXPECT_EQ(row.note.toStdString(), "yours");
    EXPECT_EQ(row.url.toStdString(), "https://cats.example.org");
}

// The address alone makes the difference: the same call with another site, as in the test above,
// leaves word searches on.
TEST(MineRow, OfAYouTubeChannelTakesPartInVideoSearchesOnly)
{
    const EngineInfo row = Mine::row("NASA", "https://www.youtube.com/@nasa");
    EXPECT_FALSE(row.words);
    EXPECT_TRUE(row.videos);
}

// Each test starts and ends without a stored list.
class MineStore : public ::testing::Test
{
protected:
    // The key is removed, not set to an empty list, so a test starts as a user does who has never
    // added a site.
    void SetUp() override { Settings::remove(Mine::kSettingsKey); }
    void TearDown() override { Settings::remove(Mine::kSettingsKey); }
};

TEST_F(MineStore, NothingStoredLoadsNoRows)
{
    EXPECT_TRUE(Mine::load().isEmpty());
}

TEST_F(MineStore, SavedRowsLoadBackInOrder)
{
    const QList<EngineInfo> rows{Mine::row("Cats", "https://cats.example.org"),
                                 Mine::row("NASA", "https://www.youtube.com/@nasa"),
                                 Mine::row("Dogs", "https://dogs.example.org/gallery")};
    Mine::save(rows);
    // Whole rows are compared although only name and address are stored. The channel must
    // therefore come back with its word search off, like the row that was saved.
    EXPECT_EQ(Mine::load(), rows);

    // Saving replaces the stored list and doesn't add to it: after this only "Cats" is left.
    Mine::save(rows.first(1));
    EXPECT_EQ(Mine::load(), rows.first(1));

    // An empty list is saved as such and clears what was there before.
    Mine::save({});
    EXPECT_TRUE(Mine::load().isEmpty());
}

TEST_F(MineStore, SavesEachRowAsItsNameAndAddress)
{
    Mine::save({Mine::row("Cats", "https://cats.example.org"), Mine::row("Dogs", "https://dogs.example.org")});
    // Read straight from the settings and not through load(), so the stored form itself is
    // checked.
    const QVariantList stored = Settings::value(Mine::kSettingsKey).toList();
    ASSERT_EQ(stored.size(), 2);
    // The maps must match as a whole, so a further stored field would fail here as well.
    EXPECT_EQ(stored[0].toMap(), entry("Cats", "https://cats.example.org"));
    EXPECT_EQ(stored[1].toMap(), entry("Dogs", "https://dogs.example.org"));
}

// The entry without a name, the one without an address and the empty one are all passed over, and
// the two whole entries keep their order.
TEST_F(MineStore, EntriesWithoutANameOrAnAddressAreSkipped)
{
    Settings::setValue(Mine::kSettingsKey,
                       QVariantList{entry("Cats", "https://cats.example.org"), entry({}, "https://nameless.example.org"),
                                    entry("No address", {}), QVariantMap{}, entry("Dogs", "https://dogs.example.org")});
    EXPECT_EQ(namesOf(Mine::load()), (Strings{"Cats", "Dogs"}));
}

TEST_F(MineStore, AddressesDifferingOnlyInCaseKeepTheFirst)
{
    Settings::setValue(Mine::kSettingsKey, QVariantList{entry("First", "https://Cats.example.org"),
                                                        entry("Other", "https://dogs.example.org"),
                                                        entry("Second", "https://cats.EXAMPLE.org")});
    // The first and third addresses are equal once lower-cased. The first entry wins, with its
    // name and its place in the list.
    const QList<EngineInfo> rows = Mine::load();
    EXPECT_EQ(namesOf(rows), (Strings{"First", "Other"}));
    // The stored address has a capital C and still gives the key of the lower-case one.
    EXPECT_EQ(keysOf(rows)[0], Mine::key("https://cats.example.org").toStdString());
}

TEST_F(MineStore, AValueThatIsNoListLoadsNoRows)
{
    // The list of texts is a list, but none of its items is an entry with fields. A single entry
    // outside a list isn't taken for a list of one either.
    const std::vector<std::pair<std::string, QVariant>> cases{
        {"a text", QStringLiteral("https://cats.example.org")},
        {"a number", 7},
        {"a list of texts", QStringList{"Cats", "https://cats.example.org"}},
        {"one entry alone", entry("Cats", "https://cats.example.org")},
    };
    for (const auto &[what, value] : cases) {
        SCOPED_TRACE(what);
        Settings::setValue(Mine::kSettingsKey, value);
        EXPECT_TRUE(Mine::load().isEmpty());
    }
}

// One bad entry must not cost the user every other engine: the next save writes back what
// was loaded.
TEST_F(MineStore, AMalformedEntryIsSkippedAndLoggedAndTheOthersAreKept)
{
    const QVariantMap cats = entry("Cats", "https://cats.example.org");
    const QVariantMap dogs = entry("Dogs", "https://dogs.example.org");
    // Each of these has the wrong type in some place. A number isn't turned into text, so 42 can't
    // pass as the address "42".
    const std::vector<std::pair<std::string, QVariant>> bad{
        {"a text", QStringLiteral("https://birds.example.org")},
        {"a number as an address", entry("Birds", 42)},
        {"a list as a name", entry(QStringList{"Birds"}, "https://birds.example.org")},
    };
    for (const auto &[what, value] : bad) {
        SCOPED_TRACE(what);
        // The bad entry stands between two good ones, so the test sees that loading goes on after
        // it. Counted from one, it is the "entry 2" of the log line.
        Settings::setValue(Mine::kSettingsKey, QVariantList{cats, value, dogs});
        // Marks the log's end before loading. Without it the line logged for an earlier case would
        // satisfy the check for a later one.
        const qint64 logged = test::logSize();
        const QList<EngineInfo> rows = Mine::load();
        EXPECT_EQ(namesOf(rows), (Strings{"Cats", "Dogs"}));
        EXPECT_TRUE(test::logSince(logged).contains("mineEngines: entry 2 isn't a set of texts; it was skipped"))
            << test::logSince(logged).toStdString();
        // Saves what was loaded plus one new site, as adding a site would. The good entries must
        // survive that round, and the bad one is no longer stored.
        Mine::save(rows + QList<EngineInfo>{Mine::row("Fish", "https://fish.example.org")});
        EXPECT_EQ(namesOf(Mine::load()), (Strings{"Cats", "Dogs", "Fish"}));
    }
}

} // namespace
