#include "model/SearchModel.h"

#include "local/IndexTesting.h"
#include "local/LocalLibrary.h"
#include "model/SharedModel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kWaitMs = 120000;

class SearchModelIndex : public test::SharedModelTest
{
protected:
    // Indexes keep.jpg, gone.jpg and other.jpg, scenes from `seed` on, into `pictures` alone,
    // and shows All Photos.
    void showThree(const QString &pictures, int seed)
    {
        for (const char *name : {"keep.jpg", "gone.jpg", "other.jpg"})
            ASSERT_TRUE(test::writeScene(pictures + u'/' + QString::fromLatin1(name), seed++));
        LocalLibrary &library = LocalLibrary::shared();
        library.setFolders({pictures});
        library.setReadText(false);
        ASSERT_TRUE(test::indexOnce(library, kWaitMs));
        model.browseLocal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy() && model.shown() == 3; }, kWaitMs));
    }
};

TEST_F(SearchModelIndex, a_run_that_changed_the_index_rebuilds_the_local_results_shown)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(test::writeScene(pictures + QStringLiteral("/first.jpg"), 11));
    LocalLibrary &library = LocalLibrary::shared();
    library.setFolders({pictures});
    library.setReadText(false);
    ASSERT_TRUE(test::indexOnce(library, kWaitMs));
    const QMetaObject::Connection following = model.follow(library);

    model.browseLocal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy() && model.shown() == 1; }, kWaitMs));

    ASSERT_TRUE(test::writeScene(pictures + QStringLiteral("/second.jpg"), 12));
    QSignalSpy stale(&library, &LocalLibrary::searchStale);
    ASSERT_TRUE(test::indexOnce(library, kWaitMs));
    EXPECT_EQ(stale.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.busy() && model.shown() == 2; }, kWaitMs));

    // A run that changed nothing asks nothing of the model.
    const qint64 generation = model.generation();
    ASSERT_TRUE(test::indexOnce(library, kWaitMs));
    EXPECT_EQ(model.generation(), generation);
    QObject::disconnect(following);
}

// What the grid shows after a run that changed the index one way, and the user's place in it.
struct IndexChange {
    const char *name;
    // Changes the home's pictures; `pictures` holds keep.jpg, gone.jpg and other.jpg, and
    // `desktop` is a second chosen folder holding desktop.jpg.
    std::function<void(const QString &pictures, const QString &desktop, LocalLibrary &library)> change;
    QStringList shownNames;
    qint64 width; // of other.jpg's result, 0 when none shows
};

QStringList shownNames(const SearchModel &model)
{
    QStringList names;
    for (const Hit *hit : model.flat())
        names << hit->title;
    names.sort();
    return names;
}

TEST_F(SearchModelIndex, after_a_run_the_grid_shows_what_the_index_holds_and_the_user_keeps_their_place)
{
    const IndexChange cases[] = {
        {"a file removed",
         [](const QString &pictures, const QString &, LocalLibrary &) {
             QFile::remove(pictures + QStringLiteral("/gone.jpg"));
         },
         {QStringLiteral("desktop.jpg"), QStringLiteral("keep.jpg"), QStringLiteral("other.jpg")},
         320},
        {"a file added",
         [](const QString &pictures, const QString &, LocalLibrary &) {
             test::writeScene(pictures + QStringLiteral("/new.jpg"), 34);
         },
         {QStringLiteral("desktop.jpg"), QStringLiteral("gone.jpg"), QStringLiteral("keep.jpg"), QStringLiteral("new.jpg"),
          QStringLiteral("other.jpg")},
         320},
        {"a file changed",
         [](const QString &pictures, const QString &, LocalLibrary &) {
             test::scene(35, QSize(400, 300)).save(pictures + QStringLiteral("/other.jpg"), "JPEG", 90);
         },
         {QStringLiteral("desktop.jpg"), QStringLiteral("gone.jpg"), QStringLiteral("keep.jpg"), QStringLiteral("other.jpg")},
         400},
        {"a file moved into a subfolder",
         [](const QString &pictures, const QString &, LocalLibrary &) {
             QDir().mkpath(pictures + QStringLiteral("/Trips"));
             QFile::rename(pictures + QStringLiteral("/gone.jpg"), pictures + QStringLiteral("/Trips/moved.jpg"));
         },
         {QStringLiteral("desktop.jpg"), QStringLiteral("keep.jpg"), QStringLiteral("moved.jpg"), QStringLiteral("other.jpg")},
         320},
        {"a folder no longer chosen",
         [](const QString &pictures, const QString &, LocalLibrary &library) { library.setFolders({pictures}); },
         {QStringLiteral("gone.jpg"), QStringLiteral("keep.jpg"), QStringLiteral("other.jpg")},
         320},
        {"a folder removed in the folders window",
         [](const QString &, const QString &desktop, LocalLibrary &library) { library.remove(desktop); },
         {QStringLiteral("gone.jpg"), QStringLiteral("keep.jpg"), QStringLiteral("other.jpg")},
         320},
    };
    LocalLibrary &library = LocalLibrary::shared();
    library.setReadText(false);
    const QMetaObject::Connection following = model.follow(library);
    for (const IndexChange &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString pictures = dir.filePath(QStringLiteral("Pictures"));
        const QString desktop = dir.filePath(QStringLiteral("Desktop"));
        ASSERT_TRUE(test::writeScene(pictures + QStringLiteral("/keep.jpg"), 31));
        ASSERT_TRUE(test::writeScene(pictures + QStringLiteral("/gone.jpg"), 32));
        ASSERT_TRUE(test::writeScene(pictures + QStringLiteral("/other.jpg"), 33));
        ASSERT_TRUE(test::writeScene(desktop + QStringLiteral("/desktop.jpg"), 36));
        // The last case's rows leave with its folders, away from a search of this computer.
        model.showBookmarks();
        library.setFolders({pictures, desktop});
        ASSERT_TRUE(test::indexOnce(library, kWaitMs));
        model.browseLocal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy() && model.shown() == 4; }, kWaitMs)) << model.shown();
        Hit *kept = nullptr;
        for (Hit *hit : model.flat())
            if (hit->title == u"keep.jpg")
                kept = hit;
        ASSERT_NE(kept, nullptr);
        const int keptId = kept->id();
        model.setSelected(keptId);
        model.setViewing(kept);

        c.change(pictures, desktop, library);
        ASSERT_TRUE(test::indexOnce(library, kWaitMs));
        const auto otherWidth = [&] {
            for (const Hit *hit : model.flat())
                if (hit->title == u"other.jpg")
                    return hit->width();
            return qint64(0);
        };
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !model.busy() && shownNames(model) == c.shownNames && otherWidth() == c.width; }, kWaitMs))
            << shownNames(model).join(u' ').toStdString() << ", other.jpg " << otherWidth() << " wide";
        EXPECT_EQ(library.count(), c.shownNames.size());
        EXPECT_EQ(library.status(), QString::number(c.shownNames.size()) + QStringLiteral(" pictures on this computer"));
        // The file the user was on stays theirs: selected in the grid and the viewer's result.
        EXPECT_EQ(model.selected(), std::optional<int>(keptId));
        EXPECT_EQ(model.viewing(), model.byID(keptId));
        EXPECT_NE(model.viewing(), nullptr);
        model.setViewing(nullptr);
    }
    QObject::disconnect(following);
}

// A run that ends while the fonts page lies over a search of this computer changes the grid
// below it: going back to This Computer finds what the index holds, as the count says.
TEST_F(SearchModelIndex, a_run_that_ends_under_the_fonts_page_shows_in_the_grid_it_lies_over)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    ASSERT_NO_FATAL_FAILURE(showThree(pictures, 51));
    LocalLibrary &library = LocalLibrary::shared();
    const QMetaObject::Connection following = model.follow(library);

    model.setMode(QStringLiteral("fonts"));
    ASSERT_TRUE(QFile::remove(pictures + QStringLiteral("/gone.jpg")));
    ASSERT_TRUE(test::indexOnce(library, kWaitMs));
    const QStringList left{QStringLiteral("keep.jpg"), QStringLiteral("other.jpg")};
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.busy() && shownNames(model) == left; }, kWaitMs))
        << shownNames(model).join(u' ').toStdString();

    model.setMode(QStringLiteral("local"));
    EXPECT_EQ(shownNames(model), left);
    EXPECT_EQ(model.shown(), 2);
    EXPECT_EQ(library.status(), QStringLiteral("2 pictures on this computer"));
    QObject::disconnect(following);
}

} // namespace

// A file moved to the Trash while a re-run after an indexing run reads the index is in that
// answer still: it stays out of the grid, kept for its Undo, which brings the very result back.
// A file that is there again without that Undo (put back from the desktop's Trash) shows at the
// next run as the index has it.
TEST_F(SearchModelIndex, a_file_trashed_while_the_index_is_read_again_stays_out_until_its_undo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    const QString trash = dir.filePath(QStringLiteral("Trash"));
    ASSERT_TRUE(QDir().mkpath(trash));
    ASSERT_NO_FATAL_FAILURE(showThree(pictures, 41));
    Hit *gone = nullptr;
    for (Hit *hit : model.flat()) {
        if (hit->title == u"gone.jpg")
            gone = hit;
    }
    ASSERT_TRUE(gone);
    const int id = gone->id();
    const QString path = gone->local().toLocalFile();
    const QString trashed = trash + QStringLiteral("/gone.jpg");
    const QStringList all{QStringLiteral("gone.jpg"), QStringLiteral("keep.jpg"), QStringLiteral("other.jpg")};
    const QStringList left{QStringLiteral("keep.jpg"), QStringLiteral("other.jpg")};
    QSignalSpy shownChanges(&model, &SearchModel::shownChanged);
    // The Trash takes the file and its result away while a re-run reads the index on its thread;
    // the index forgets the file only after the answer.
    const auto trashWhileRead = [&] {
        model.indexChanged();
        ASSERT_TRUE(QFile::rename(path, trashed));
        model.forget({id});
        ASSERT_EQ(shownNames(model), left);
        const qsizetype before = shownChanges.count();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shownChanges.count() > before; }, kWaitMs)) << "the re-run's answer came";
    };

    trashWhileRead();
    EXPECT_EQ(shownNames(model), left);
    EXPECT_EQ(model.shown(), 2);
    ASSERT_TRUE(QFile::rename(trashed, path));
    EXPECT_TRUE(model.cameBack({{path, path}}));
    EXPECT_EQ(shownNames(model), all);
    EXPECT_EQ(model.byID(id), gone);

    trashWhileRead();
    EXPECT_EQ(shownNames(model), left);
    ASSERT_TRUE(QFile::rename(trashed, path));
    const qsizetype before = shownChanges.count();
    model.indexChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownChanges.count() > before; }, kWaitMs));
    EXPECT_EQ(shownNames(model), all) << "back without the Undo, it shows once";
    EXPECT_EQ(model.shown(), 3);
}
