#include "model/SearchModel.h"

#include "local/IndexTesting.h"
#include "local/LocalLibrary.h"
#include "model/SharedModel.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 120000;

class SearchModelIndex : public test::SharedModelTest
{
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

} // namespace
