/*
 * Exercises a list of pinned folder paths that is kept in Settings and feeds the folder index of a
 * LocalLibrary. Pinning stores the path as given, signals the change and adds the folder to the
 * index unless an indexed folder already covers it. Unpinning changes the stored list and leaves
 * the index alone. The tests put a known state into Settings and the library, build a
 * PinnedFolders over them, and then compare its paths, the stored value and the library's folders.
 */
#include "saved/PinnedFolders.h"

#include "local/LocalLibrary.h"
#include "runtime/Settings.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The longest wait, in milliseconds, for an indexing run to end during teardown.
constexpr int kRunMs = 30000;
const QString kKey = QString::fromLatin1(PinnedFolders::kKey);

class PinnedFoldersTest : public ::testing::Test
{
protected:
    // Both stored lists are removed before the library is built, so an earlier test's folders
    // can't leak in. The explicit empty setFolders then fixes the starting point.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Settings::remove(kKey);
        Settings::remove(QStringLiteral("localFolders"));
        library = std::make_unique<LocalLibrary>(dir.filePath(QStringLiteral("index.sqlite")));
        library->setFolders({});
    }

    void TearDown() override
    {
        // A pin that adds a folder starts a run; it ends before its library goes.
        if (library->running()) {
            // Waiting runs the event loop until the signal arrives. A time-out is a non-fatal
            // failure, so the key below is still removed.
            QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
            EXPECT_TRUE(ended.wait(kRunMs));
        }
        Settings::remove(kKey);
    }

    // Declared before the library, so it is destroyed after it: the folder with index.sqlite
    // outlives its user.
    QTemporaryDir dir;
    std::unique_ptr<LocalLibrary> library;
};

TEST_F(PinnedFoldersTest, APinIsAddedToTheIndexOnlyWhenNoIndexedFolderHoldsIt)
{
    // Coverage goes by whole path parts: /data/pics covers /data/pics/trips but not /data/pics2. A
    // pinned parent is appended and the indexed child stays. Composed and decomposed accents count
    // as the same name.
    const struct {
        const char *what;
        QStringList indexed;
        QString pinned;
        QStringList indexedAfter;
    } cases[] = {
        {"inside an indexed folder", {"/data/pics"}, "/data/pics/trips", {"/data/pics"}},
        {"holding an indexed folder", {"/data/pics/trips"}, "/data/pics", {"/data/pics/trips", "/data/pics"}},
        {"inside a folder given with its final slash", {"/data/pics/"}, "/data/pics/trips", {"/data/pics/"}},
        {"a sibling whose name starts alike", {"/data/pics"}, "/data/pics2", {"/data/pics", "/data/pics2"}},
        {"the indexed folder itself", {"/data/pics"}, "/data/pics", {"/data/pics"}},
        {"anything under the root", {"/"}, "/data/pics", {"/"}},
        {"nothing indexed", {}, "/data/pics", {"/data/pics"}},
        {"the same name with its accent decomposed", {QStringLiteral("/data/caf\u00e9")}, QStringLiteral("/data/cafe\u0301/x"),
         {QStringLiteral("/data/caf\u00e9")}},
    };
    for (const auto &row : cases) {
        SCOPED_TRACE(row.what);
        // The stored list has to go before PinnedFolders is built, since a new object starts from
        // it; otherwise the previous row's pin would show up in paths().
        Settings::remove(kKey);
        library->setFolders(row.indexed);
        PinnedFolders pins(*library);
        QSignalSpy changed(&pins, &PinnedFolders::pathsChanged);
        pins.pin(row.pinned);
        EXPECT_EQ(pins.paths(), QStringList{row.pinned});
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(library->folders(), row.indexedAfter);
        EXPECT_EQ(Settings::value(kKey).toStringList(), QStringList{row.pinned});
    }
}

TEST_F(PinnedFoldersTest, PinningAgainChangesNothingAndUnpinningLeavesTheIndex)
{
    PinnedFolders pins(*library);
    pins.pin(QStringLiteral("/data/a"));
    pins.pin(QStringLiteral("/data/b"));
    EXPECT_EQ(library->folders(), (QStringList{"/data/a", "/data/b"}));

    // The library no longer holds /data/a and the stored list was changed behind the list's
    // back: a second pin asks neither.
    library->setFolders({});
    // The pins would not write this value themselves, so finding it afterwards proves that nothing
    // was saved.
    Settings::setValue(kKey, QStringList{"marker"});
    QSignalSpy changed(&pins, &PinnedFolders::pathsChanged);
    pins.pin(QStringLiteral("/data/a"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(Settings::value(kKey).toStringList(), QStringList{"marker"});
    EXPECT_TRUE(library->folders().isEmpty());
    // Paths are compared by their texts: a final "/" makes another entry.
    pins.pin(QStringLiteral("/data/a/"));
    EXPECT_EQ(pins.paths(), (QStringList{"/data/a", "/data/b", "/data/a/"}));
    // The pin keeps its final slash, while the index receives the folder without it.
    EXPECT_EQ(library->folders(), QStringList{"/data/a"});

    pins.unpin(QStringLiteral("/data/a"));
    EXPECT_EQ(pins.paths(), (QStringList{"/data/b", "/data/a/"}));
    EXPECT_EQ(library->folders(), QStringList{"/data/a"});
    // Unpinning what isn't pinned still writes the list.
    Settings::setValue(kKey, QStringList{"marker"});
    // The write comes from the list in memory, so the marker gives way to the two remaining pins.
    pins.unpin(QStringLiteral("/data/none"));
    EXPECT_EQ(Settings::value(kKey).toStringList(), (QStringList{"/data/b", "/data/a/"}));
}

TEST_F(PinnedFoldersTest, TheListSurvivesARestartWithItsRepeatsAndABadValueReadsAsNone)
{
    Settings::setValue(kKey, QStringList{"/data/x", "/data/y", "/data/x"});
    {
        PinnedFolders pins(*library);
        EXPECT_EQ(pins.paths(), (QStringList{"/data/x", "/data/y", "/data/x"}));
        // One unpin removes both copies of /data/x, leaving just /data/y.
        pins.unpin(QStringLiteral("/data/x"));
        EXPECT_EQ(pins.paths(), QStringList{"/data/y"});
        pins.pin(QStringLiteral("/data/z"));
    }
    // A second object on the same key sees what unpin and pin wrote, with the new pin at the end.
    EXPECT_EQ(PinnedFolders(*library).paths(), (QStringList{"/data/y", "/data/z"}));

    Settings::setValue(kKey, 42);
    EXPECT_TRUE(PinnedFolders(*library).paths().isEmpty());
    // QVariant would turn a lone string into a one-item list, so the empty result shows that the
    // stored type itself counts.
    Settings::setValue(kKey, QStringLiteral("/data/one"));
    EXPECT_TRUE(PinnedFolders(*library).paths().isEmpty());
}

TEST_F(PinnedFoldersTest, AFolderIsPinnedAsHandedAndIndexedInItsStandardSpellingWithoutFollowingLinks)
{
    const QString real = dir.filePath(QStringLiteral("real/Trips"));
    ASSERT_TRUE(QDir().mkpath(real));
    const QString link = dir.filePath(QStringLiteral("link"));
    // The folder exists under two paths, link/Trips and real/Trips, which lets the test tell
    // cleaning a path from resolving a link.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), link));

    PinnedFolders pins(*library);
    pins.pin(link + QStringLiteral("/Trips/"));
    EXPECT_EQ(pins.paths(), QStringList{link + QStringLiteral("/Trips/")});
    EXPECT_EQ(library->folders(), QStringList{link + QStringLiteral("/Trips")});
    // The same spelling again changes nothing; the index already covers the other spelling.
    pins.pin(link + QStringLiteral("/Trips/"));
    // Cleaning drops the "." part and the final slash, which gives the entry already present, so
    // the list doesn't grow.
    library->add(link + QStringLiteral("/./Trips/"));
    EXPECT_EQ(pins.paths(), QStringList{link + QStringLiteral("/Trips/")});
    EXPECT_EQ(library->folders(), QStringList{link + QStringLiteral("/Trips")});
    // Where the link leads is another spelling, kept as such; the indexing run walks the
    // one folder once.
    library->add(real);
    EXPECT_EQ(library->folders(), (QStringList{link + QStringLiteral("/Trips"), real}));
}

} // namespace
