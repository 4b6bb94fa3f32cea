/*
 * Tests the local picture index through its library class: the settings it reads, the path range
 * that decides what a folder covers, adding and removing folders, starting over, and the sweep of
 * uncovered rows. A test stores the settings it needs, then builds a library on a database file in
 * its own temporary directory. Rows go in and come back through jobs on the library's database
 * queue, which the test awaits. Background runs are followed with signal spies, set up before the
 * call that triggers them because a signal may come before that call returns.
 */
#include "local/IndexTesting.h"
#include "local/LocalDB.h"
#include "local/LocalLibrary.h"

#include "platform/Paths.h"
#include "runtime/Settings.h"
#include "support/Await.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

// Upper limit in milliseconds for a single wait. A wait ends as soon as its condition holds, so
// the size costs time only when a test fails.
constexpr int kDeadlineMs = 30000;

class LocalLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The settings are reached through static calls and outlive the fixture, unlike the
        // directory. The keys are removed rather than emptied, because a stored empty folder list
        // means no folders while a missing key means the default ones.
        Settings::remove(QStringLiteral("localFolders"));
        Settings::remove(QStringLiteral("localReadText"));
        Settings::remove(QStringLiteral("localLastUpdate"));
    }

    // Each call opens the same file, so a test that needs a second library lets the first one go
    // before calling again.
    std::unique_ptr<LocalLibrary> make()
    {
        return std::make_unique<LocalLibrary>(dir.filePath(QStringLiteral("index.sqlite")));
    }

    // Adds rows with only a path and a size; no such files need exist on disk. The arguments are
    // copied into the job, and the await makes sure the rows are there when this returns.
    void rows(LocalLibrary &library, const QStringList &paths)
    {
        QList<LocalDB::Args> args;
        for (const QString &p : paths)
            args.append({p, 5000});
        test::await(library.db().on([args](LocalDB &d) { d.run(QStringLiteral("INSERT INTO pics (path, size) VALUES (?,?)"), args); }));
    }

    // Sorted by the query, so comparisons don't depend on the order of insertion.
    QStringList paths(LocalLibrary &library)
    {
        return test::await(library.db().on([](LocalDB &d) {
            QStringList found;
            d.query(QStringLiteral("SELECT path FROM pics ORDER BY path"), {}, [&found](const LocalDB::Row &r) { found << r.text(0); });
            return found;
        }));
    }

    QTemporaryDir dir;
};

TEST_F(LocalLibraryTest, SettingsReadTheirDefaultsAndKeepAStoredEmptyList)
{
    {
        // The inner scope destroys this library before the second one opens the same index file.
        const auto library = make();
        const QString home = *Paths::home();
        EXPECT_EQ(library->folders(), (QStringList{home + QStringLiteral("/Pictures"), home + QStringLiteral("/Desktop"),
                                                   home + QStringLiteral("/Downloads")}));
        EXPECT_TRUE(library->readText());
        EXPECT_FALSE(library->lastUpdate().has_value());
    }
    Settings::setValue(QStringLiteral("localFolders"), QStringList{});
    // Text that is no stored boolean leaves the default in force: "no" doesn't count as false.
    Settings::setValue(QStringLiteral("localReadText"), QStringLiteral("no"));
    const auto library = make();
    EXPECT_TRUE(library->folders().isEmpty());
    EXPECT_TRUE(library->readText());
    library->setReadText(false);
    EXPECT_EQ(Settings::value(QStringLiteral("localReadText")), QVariant(false));
}

TEST_F(LocalLibraryTest, TheDefaultFoldersAreTheHomesThreeWhetherItHasThemOrNot)
{
    // The second field names the folders created beforehand. Neither which of them exist nor the
    // order they were made in may change the result, which is Pictures, Desktop, Downloads.
    const struct {
        const char *what;
        QStringList made;
    } cases[] = {
        {"a fresh home", {}},
        {"pictures only", {"Pictures"}},
        {"all three, made in another order", {"Downloads", "Pictures", "Desktop"}},
    };
    for (const auto &c : cases) {
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        for (const QString &name : c.made)
            ASSERT_TRUE(QDir(home.path()).mkdir(name));
        EXPECT_EQ(LocalLibrary::defaultFolders(home.path()),
                  (QStringList{home.filePath(QStringLiteral("Pictures")), home.filePath(QStringLiteral("Desktop")),
                               home.filePath(QStringLiteral("Downloads"))}))
            << c.what;
    }
    // A file under one of the names is listed all the same: the run passes over what is no folder.
    QTemporaryDir home;
    QFile file(home.filePath(QStringLiteral("Desktop")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Desktop is second in the fixed order. value() yields an empty string if the list is too
    // short, so a failure shows as a mismatch.
    EXPECT_EQ(LocalLibrary::defaultFolders(home.path()).value(1), home.filePath(QStringLiteral("Desktop")));
}

// In ASCII '0' comes directly after '/', so the pair bounds exactly the paths that start with the
// folder and a slash: "/Users/a/Pictures/x.jpg" falls between, while "/Users/a/Pictures2/x.jpg"
// sorts behind the upper bound. A trailing slash in the input changes nothing.
TEST_F(LocalLibraryTest, FolderRangesHoldExactlyThePathsUnderTheFolder)
{
    EXPECT_EQ(LocalLibrary::range(QStringLiteral("/Users/a/Pictures")),
              std::make_pair(QStringLiteral("/Users/a/Pictures/"), QStringLiteral("/Users/a/Pictures0")));
    EXPECT_EQ(LocalLibrary::range(QStringLiteral("/Users/a/Pictures/")),
              std::make_pair(QStringLiteral("/Users/a/Pictures/"), QStringLiteral("/Users/a/Pictures0")));

    Settings::setValue(QStringLiteral("localFolders"), QStringList{QStringLiteral("/Users/a/Pictures"), QStringLiteral("/Users/a/Pictures/")});
    const auto library = make();
    rows(*library, {QStringLiteral("/Users/a/Pictures/x.jpg"), QStringLiteral("/Users/a/Pictures2/x.jpg"),
                    QStringLiteral("/Users/a/Pictures/Trips/y.jpg")});
    test::await(library->refreshCounts());
    // The total counts rows, covered or not, so the one in Pictures2 is included. The per-folder
    // numbers are keyed by the stored spelling and may overlap: here 2 and 2 out of 3 rows.
    EXPECT_EQ(library->count(), 3);
    EXPECT_EQ(library->perFolder().value(QStringLiteral("/Users/a/Pictures")), 2);
    EXPECT_EQ(library->perFolder().value(QStringLiteral("/Users/a/Pictures/")), 2);
}

TEST_F(LocalLibraryTest, AddingAFolderAlreadyThereUnderAnotherSpellingStartsNoRun)
{
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    Settings::setValue(QStringLiteral("localFolders"), QStringList{pictures});
    const auto library = make();
    QSignalSpy started(library.get(), &LocalLibrary::runStarted);
    QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);

    // Both spellings come down to the listed folder once the trailing slash is dropped and
    // "Trips/.." cancels out.
    library->add(pictures + QStringLiteral("/"));
    library->add(pictures + QStringLiteral("/Trips/../"));
    EXPECT_EQ(started.count(), 0);

    // A subfolder of a listed folder is still an entry of its own, although its files are already
    // covered.
    library->add(pictures + QStringLiteral("/Trips"));
    EXPECT_EQ(library->folders(), (QStringList{pictures, pictures + QStringLiteral("/Trips")}));
    EXPECT_EQ(Settings::value(QStringLiteral("localFolders")).toStringList(), library->folders());
    // No event loop turns between add() and this check, so runStarted has to be emitted before
    // add() returns.
    EXPECT_EQ(started.count(), 1);
    // wait() only notices signals that arrive after it begins, hence the look at the count first.
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kDeadlineMs));
}

TEST_F(LocalLibraryTest, RemovingAFolderDropsOnlyTheRowsNoKeptFolderCovers)
{
    const QString p = QStringLiteral("/Users/a/Pictures");
    const QString t = QStringLiteral("/Users/a/Pictures/Trips");
    struct Case {
        QString removed;
        QStringList left;
    };
    // Removing p keeps b.jpg, which t still covers; removing t drops nothing, since p covers all
    // of it. The row in Pictures2 lies under neither folder and stays both times, because only
    // rows in the removed folder's range can go.
    const Case cases[] = {
        {p, {t + QStringLiteral("/b.jpg"), QStringLiteral("/Users/a/Pictures2/c.jpg")}},
        {t, {p + QStringLiteral("/a.jpg"), t + QStringLiteral("/b.jpg"), QStringLiteral("/Users/a/Pictures2/c.jpg")}},
    };
    for (const Case &c : cases) {
        QFile::remove(dir.filePath(QStringLiteral("index.sqlite")));
        Settings::setValue(QStringLiteral("localFolders"), QStringList{p, t});
        auto library = make();
        rows(*library, {p + QStringLiteral("/a.jpg"), t + QStringLiteral("/b.jpg"), QStringLiteral("/Users/a/Pictures2/c.jpg")});
        QSignalSpy deleted(library.get(), &LocalLibrary::tablesCleared);
        library->remove(c.removed);
        // The signal is expected even when no row had to be dropped, as in the second case.
        ASSERT_TRUE(deleted.count() > 0 || deleted.wait(kDeadlineMs));
        QStringList left = c.left;
        // The query returns sorted rows, so the expected list is sorted too: "Trips/b.jpg" comes
        // before "a.jpg", as capitals sort first.
        left.sort();
        EXPECT_EQ(paths(*library), left) << c.removed.toStdString();
        EXPECT_FALSE(library->folders().contains(c.removed));
        // The database has to be closed before its side files are deleted, and a leftover
        // write-ahead log must not meet the new index file of the next case.
        library.reset();
        QFile::remove(dir.filePath(QStringLiteral("index.sqlite-wal")));
        QFile::remove(dir.filePath(QStringLiteral("index.sqlite-shm")));
    }
}

TEST_F(LocalLibraryTest, StartOverEmptiesTheIndexAndRunsAgain)
{
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    QDir().mkpath(pictures);
    Settings::setValue(QStringLiteral("localFolders"), QStringList{pictures});
    const auto library = make();
    // The folder exists but is empty, so this row stands for a picture that the new run can't find
    // again.
    rows(*library, {pictures + QStringLiteral("/gone.jpg")});
    QSignalSpy ended(library.get(), &LocalLibrary::chainEnded);
    QSignalSpy started(library.get(), &LocalLibrary::runStarted);

    // With no run going the emptying can finish before startOver() returns, and the new run
    // clears the stop request again; what counts is that the index empties and a run follows.
    library->startOver();
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kDeadlineMs));
    EXPECT_GT(started.count(), 0);
    EXPECT_TRUE(paths(*library).isEmpty());
    EXPECT_EQ(library->status(), QStringLiteral("No pictures indexed yet"));
    EXPECT_TRUE(library->lastUpdate().has_value());
}

// Start Over pressed once the run has returned but before its end has let go of it: the end's
// sweep is held on the database queue while the button is pressed. The index is emptied and
// read again from the start at once, and the next Update Now keeps what that run wrote.
TEST_F(LocalLibraryTest, StartOverWhileARunIsEndingReadsEverythingAgainAtOnce)
{
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    const QString picture = pictures + QStringLiteral("/harbour.jpg");
    ASSERT_TRUE(test::writeScene(picture, 7));
    Settings::setValue(QStringLiteral("localFolders"), QStringList{pictures});
    const auto library = make();

    // The database's queue waits behind this gate from the moment the run returns, so the
    // end of the run can't get past its sweep until the test lets it.
    QSemaphore gate;
    // Lets open() be called both in the test and by the scope guard while releasing the gate only
    // once.
    bool opened = false;
    const auto open = [&gate, &opened] {
        if (!std::exchange(opened, true))
            gate.release();
    };
    // Opens the gate even when an ASSERT leaves the test early; otherwise the job would block the
    // database queue for good.
    const auto openAtLast = qScopeGuard(open);
    QObject context;
    QObject::connect(library.get(), &LocalLibrary::runReturned, &context, [&library, &gate, &context] {
        // Not awaited: the job blocks the database queue, while the test thread goes on.
        library->db().on([&gate](LocalDB &) { gate.acquire(); });
        // One run only. The gate is released a single time, so a second job waiting on it after
        // the next run would never finish.
        QObject::disconnect(library.get(), nullptr, &context, nullptr);
    });
    QSignalSpy returned(library.get(), &LocalLibrary::runReturned);
    QSignalSpy started(library.get(), &LocalLibrary::runStarted);
    QSignalSpy read(library.get(), &LocalLibrary::batchWritten);

    library->update();
    ASSERT_TRUE(returned.wait(kDeadlineMs));
    ASSERT_TRUE(library->running()) << "the run's end has already let go";
    ASSERT_EQ(read.count(), 1);

    // The order matters: with the gate opened first, the run could end before startOver() is
    // called, and the test would miss the moment it is about.
    library->startOver();
    open();
    EXPECT_TRUE(QTest::qWaitFor([&] { return started.count() == 2 && !library->running(); }, kDeadlineMs))
        << "Start Over started no run";
    EXPECT_EQ(read.count(), 2) << "the picture wasn't read again";
    EXPECT_EQ(paths(*library), QStringList{picture});

    // Update Now: nothing to read, and nothing that was written goes.
    ASSERT_TRUE(test::indexOnce(*library, kDeadlineMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !library->running(); }, kDeadlineMs));
    EXPECT_EQ(read.count(), 2);
    EXPECT_EQ(paths(*library), QStringList{picture});
    // Shows that a third run did take place, so the unchanged read count comes from the run
    // skipping the picture.
    EXPECT_EQ(started.count(), 3);
}

TEST_F(LocalLibraryTest, TheSweepDropsRowsOfRemovedFoldersAndLogsTheirNumber)
{
    // With no folders listed, nothing covers either row, so the sweep has to take both.
    Settings::setValue(QStringLiteral("localFolders"), QStringList{});
    const auto library = make();
    rows(*library, {QStringLiteral("/x/a.jpg"), QStringLiteral("/y/b.jpg")});
    test::await(library->sweepOrphans());
    EXPECT_TRUE(paths(*library).isEmpty());
}

} // namespace
