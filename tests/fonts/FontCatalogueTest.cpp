// The web catalogue's families: the cache kept for a week, the refusals with and without a
// cache, answers that don't read, and how entries become faces in popularity order.

#include "fonts/FontTesting.h"
#include "runtime/Settings.h"

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

using test::Library;

namespace {

// Compared in full with problem(), so a change of wording in the library has to be made here too.
// This text also covers an error status and an answer that is too large, not just a dead
// connection.
const QString kNoConnection = QStringLiteral("Google's fonts couldn't be listed (no connection?).");
const QString kUnreadable = QStringLiteral("Google's font list couldn't be read.");
const QString kHost = QStringLiteral("fonts.google.com");

// Serves both as input for the parser and as the exact bytes expected in the cache after a
// download. If the file can't be opened the result is empty, which the parser tests reject.
QByteArray fixtureCatalogue()
{
    QFile file(QStringLiteral(MVI_FIXTURES_DIR "/web/fonts.google.com/metadata/fonts"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The name is put into the JSON as it stands, so it must not contain quotes or backslashes.
QByteArray oneFamily(const char *family)
{
    return QByteArray(R"({"familyMetadataList":[{"family":")") + family + R"(","popularity":1}]})";
}

// Dates the cache ageSeconds back from now; a negative age puts it in the future. Has to run
// before load(), as the library looks at the cache when it starts, and it makes the folder itself
// because no start has done so yet.
void writeCache(FontLibrary &lib, const QByteArray &bytes, qint64 ageSeconds)
{
    QDir().mkpath(lib.dir());
    QFile file(lib.cacheFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Written out first, so closing doesn't touch the time again.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
}

// Keeps the order of faces(), so callers can check the ranking as well as the names.
QStringList googleFamilies(const FontLibrary &lib)
{
    QStringList families;
    for (const FontLibrary::Face &face : lib.faces()) {
        if (face.source == u"google")
            families << face.family;
    }
    return families;
}

// Counts the faces of this machine, which carry the source "mac". How many there are depends on
// the machine, so the tests only ask for more than zero.
qsizetype macCount(const FontLibrary &lib)
{
    return std::count_if(lib.faces().begin(), lib.faces().end(), [](const FontLibrary::Face &face) { return face.source == u"mac"; });
}

// Starts the library and waits until the catalogue is settled, whether from the cache, from the
// web or by failing. Cache files, handlers and settings have to be ready before this call.
void load(FontLibrary &lib)
{
    lib.start();
    ASSERT_TRUE(test::until([&] { return !lib.loadingGoogle(); }));
}

TEST(FontCatalogue, readsEntriesIntoFacesInPopularityOrder)
{
    // The parser is called directly, without a library, a cache or a request.
    const std::optional<QList<FontLibrary::Face>> faces = FontLibrary::catalogue(fixtureCatalogue());
    ASSERT_TRUE(faces);
    QStringList families;
    for (const FontLibrary::Face &face : *faces)
        families << face.family;
    // Equal popularity keeps the catalogue's order; an entry without a family is skipped.
    EXPECT_EQ(families, QStringList({"Open Sans", "Roboto Mono", "Dancing Script", "Amiri", "Reem Kufi", "Lalezar", "Lone Family"}));

    // The positions used from here on are those of the sorted list checked above, not those in the
    // fixture.
    const FontLibrary::Face &roboto = faces->at(1);
    EXPECT_EQ(roboto.source, QStringLiteral("google"));
    EXPECT_EQ(roboto.category, QStringLiteral("Monospace"));
    EXPECT_EQ(roboto.styles, QStringList({"400", "400i", "700"}));
    EXPECT_EQ(roboto.designers, QStringLiteral("Christian Robertson"));
    EXPECT_FALSE(roboto.arabic);
    const FontLibrary::Face &amiri = faces->at(3);
    EXPECT_EQ(amiri.popularity, 12);
    EXPECT_TRUE(amiri.arabic);
    // Several designers are joined into one text with a comma and a space.
    EXPECT_EQ(amiri.designers, QStringLiteral("Khaled Hosny, Sebastian Kosch"));
    // "subsets" as one text rather than a list covers nothing.
    EXPECT_FALSE(faces->at(4).arabic);
    EXPECT_TRUE(faces->at(5).arabic);
    const FontLibrary::Face &lone = faces->at(6);
    EXPECT_EQ(lone.category, QString());
    EXPECT_FALSE(lone.arabic);
    EXPECT_TRUE(lone.styles.isEmpty());
    // 9999 is also the rank given when the popularity is no number, as the next test shows; it
    // puts the family behind the ranked ones here.
    EXPECT_EQ(lone.popularity, 9999);
    EXPECT_EQ(lone.designers, QString());
}

// The rank comes from the web: a number far outside int's range must not turn into an
// undefined conversion.
TEST(FontCatalogue, aRankOutsideTheRangeOfIntIsTheFirstOrTheLast)
{
    // Fractions are cut off, so 12.9 gives 12, and numbers beyond int stop at its nearest end:
    // 2147483648, one too many, becomes 2147483647. A quoted "7" is text, not a number, and gets
    // the default of 9999.
    const struct {
        const char *popularity;
        int expected;
    } cases[] = {
        {"12.9", 12},
        {"-3", -3},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"1e300", 2147483647},
        {"-1e300", -2147483647 - 1},
        {"\"7\"", 9999},
        {"null", 9999},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.popularity);
        // The popularity goes in as raw JSON, which is how a case can be a number, a quoted text
        // or null.
        const QByteArray answer = QByteArray(R"({"familyMetadataList":[{"family":"Far","popularity":)") + c.popularity + "}]}";
        const std::optional<QList<FontLibrary::Face>> faces = FontLibrary::catalogue(answer);
        ASSERT_TRUE(faces);
        ASSERT_EQ(faces->size(), 1);
        EXPECT_EQ(faces->first().popularity, c.expected);
    }
}

TEST(FontCatalogue, answersThatDoNotRead)
{
    // An empty list reads and gives no faces, which is different from an answer that doesn't read.
    // Text ahead of the first brace is skipped, as in the second case. One entry that is no
    // object, the 3, spoils the whole answer, whereas an object without a family is merely left
    // out.
    const struct {
        const char *answer;
        bool reads;
        qsizetype faces;
    } cases[] = {
        {R"({"familyMetadataList":[]})", true, 0},
        {")]}'\n{\"familyMetadataList\":[{\"family\":\"A\"}]}", true, 1},
        {"no braces at all", false, 0},
        {"[1, 2]", false, 0},
        {R"({"familyMetadataList":[{"family":"A"}, 3]})", false, 0},
        {R"({"familyMetadataList":{"family":"A"}})", false, 0},
        {R"({"other":[]})", false, 0},
        {R"({"familyMetadataList":[{"family":"A"})", false, 0},
    };
    for (const auto &c : cases) {
        const std::optional<QList<FontLibrary::Face>> faces = FontLibrary::catalogue(QByteArray(c.answer));
        EXPECT_EQ(faces.has_value(), c.reads) << c.answer;
        // Without a value there is no list to count, so the size is compared only for answers that
        // read.
        if (faces) {
            EXPECT_EQ(faces->size(), c.faces) << c.answer;
        }
    }
}

TEST(FontCatalogue, aCacheAWeekOldOrYoungerIsReadWithoutAsking)
{
    // A week is 7 * 86,400 = 604,800 seconds. The 5 seconds taken off allow for the time between
    // writing the file and the library checking its age. The negative age is a file dated an hour
    // ahead, which counts as fresh.
    for (const qint64 age : {qint64(604'800) - 5, qint64(0), qint64(-3600)}) {
        SCOPED_TRACE(age);
        // The fixture web is shared, so requests left from earlier rounds would spoil the check
        // that none was made.
        test::FixtureWeb::shared().clearRequests();
        Library made;
        writeCache(*made.lib, oneFamily("Cached Family"), age);
        load(*made.lib);
        EXPECT_EQ(googleFamilies(*made.lib), QStringList({"Cached Family"}));
        EXPECT_EQ(made.lib->problem(), std::nullopt);
        EXPECT_TRUE(test::requestsTo(kHost).isEmpty());
    }
}

TEST(FontCatalogue, anOlderCacheIsReplacedByTheCataloguesAnswer)
{
    Library made;
    // One second past the week is enough; time passing during the test only makes the cache older,
    // so no margin is needed.
    writeCache(*made.lib, oneFamily("Cached Family"), 604'801);
    load(*made.lib);
    const QList<test::FixtureWeb::Request> asked = test::requestsTo(kHost);
    // Stops the test here if nothing was asked, since first() needs an entry.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().target(), QStringLiteral("/metadata/fonts"));
    EXPECT_EQ(asked.first().scheme, QStringLiteral("https"));
    EXPECT_EQ(googleFamilies(*made.lib).first(), QStringLiteral("Open Sans"));
    // This machine's faces stay first.
    EXPECT_GT(macCount(*made.lib), 0);
    EXPECT_EQ(made.lib->faces().first().source, QStringLiteral("mac"));
    QFile cache(made.lib->cacheFile());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    // The answer is stored byte for byte as received, not as parsed faces.
    EXPECT_EQ(cache.readAll(), fixtureCatalogue());
}

TEST(FontCatalogue, refusedWithAnOldCacheListsTheOldCatalogueQuietly)
{
    test::FixtureWeb::shared().handle(kHost, QStringLiteral("/metadata/fonts"),
                                      [](const test::FixtureWeb::Request &) { return test::reply(503, "busy", "text/plain"); });
    Library made;
    // 30 days, far beyond the week, so the library has to ask and meets the refusal.
    writeCache(*made.lib, oneFamily("Cached Family"), 30 * 86'400);
    const QDateTime before = QFileInfo(made.lib->cacheFile()).lastModified();
    load(*made.lib);
    EXPECT_EQ(test::requestsTo(kHost).size(), 1);
    EXPECT_EQ(googleFamilies(*made.lib), QStringList({"Cached Family"}));
    EXPECT_EQ(made.lib->problem(), std::nullopt);
    // The file's time must not move: a refusal that renewed it would make the old catalogue pass
    // as fresh for another week.
    EXPECT_EQ(QFileInfo(made.lib->cacheFile()).lastModified(), before);
}

TEST(FontCatalogue, refusedWithoutACacheSaysSoAndListsThisMachineAlone)
{
    test::FixtureWeb::shared().handle(kHost, QStringLiteral("/metadata/fonts"),
                                      [](const test::FixtureWeb::Request &) { return test::reply(404, "no", "text/plain"); });
    Library made;
    load(*made.lib);
    // The server did answer, with 404, yet the message is the one for a missing connection.
    EXPECT_EQ(made.lib->problem(), kNoConnection);
    EXPECT_TRUE(googleFamilies(*made.lib).isEmpty());
    EXPECT_GT(macCount(*made.lib), 0);
    // The body of a refusal must not become the cache, or the next start would read it as the
    // catalogue.
    EXPECT_FALSE(QFileInfo::exists(made.lib->cacheFile()));
}

TEST(FontCatalogue, anAnswerThatDoesNotReadIsKeptAndReported)
{
    test::FixtureWeb::shared().handle(kHost, QStringLiteral("/metadata/fonts"), [](const test::FixtureWeb::Request &) {
        return test::reply(200, "<html>maintenance</html>", "text/html");
    });
    {
        Library made;
        load(*made.lib);
        EXPECT_EQ(made.lib->problem(), kUnreadable);
        EXPECT_TRUE(googleFamilies(*made.lib).isEmpty());
        // The page is stored although it doesn't parse, because the answer itself came with status
        // 200.
        QFile cache(made.lib->cacheFile());
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
        EXPECT_EQ(cache.readAll(), QByteArray("<html>maintenance</html>"));
    }
    // A fresh cache that doesn't read fails again without asking.
    test::FixtureWeb::shared().clearRequests();
    Library again;
    // 60 seconds old, well within the week, so the library settles for this file.
    writeCache(*again.lib, "<html>maintenance</html>", 60);
    load(*again.lib);
    EXPECT_EQ(again.lib->problem(), kUnreadable);
    EXPECT_TRUE(test::requestsTo(kHost).isEmpty());
}

TEST(FontCatalogue, anAnswerLargerThanTheBoundIsRefused)
{
    test::FixtureWeb::shared().handle(kHost, QStringLiteral("/metadata/fonts"), [](const test::FixtureWeb::Request &) {
        QByteArray body = R"({"familyMetadataList":[{"family":"Huge","pad":")";
        // The padding alone is as long as the limit, so the JSON around it takes the body past it.
        // The whole is well formed, which leaves its size as the only ground for refusal.
        body += QByteArray(FontLibrary::kMaxCatalogueBytes, 'x');
        body += R"("}]})";
        return test::reply(200, body, "application/json");
    });
    Library made;
    load(*made.lib);
    // Reported as a failed download, not as an unreadable list, and unlike an unreadable answer it
    // leaves no cache file.
    EXPECT_EQ(made.lib->problem(), kNoConnection);
    EXPECT_FALSE(QFileInfo::exists(made.lib->cacheFile()));
}

TEST(FontCatalogue, theAddressIsASetting)
{
    // Set before the library starts, which is when the address is needed. The added query tells
    // this address from the usual one, while the handler below still matches by path.
    Settings::setValue(QString::fromLatin1(FontLibrary::kCatalogueKey), QStringLiteral("https://fonts.google.com/metadata/fonts?v=2"));
    test::FixtureWeb::shared().handle(kHost, QStringLiteral("/metadata/fonts"),
                                      [](const test::FixtureWeb::Request &) { return test::reply(200, oneFamily("Set"), "application/json"); });
    Library made;
    load(*made.lib);
    // Removed before the assertions, because a failing ASSERT leaves the test at once and the
    // setting would then reach the tests that follow.
    Settings::remove(QString::fromLatin1(FontLibrary::kCatalogueKey));
    ASSERT_EQ(test::requestsTo(kHost).size(), 1);
    EXPECT_EQ(test::requestsTo(kHost).first().rawQuery, QStringLiteral("v=2"));
    EXPECT_EQ(googleFamilies(*made.lib), QStringList({"Set"}));
}

} // namespace
