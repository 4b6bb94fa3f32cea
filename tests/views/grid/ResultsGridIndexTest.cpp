/*
 * Checks that the grid keeps its scrolled place when an index run drops a file. One test indexes a
 * folder of generated pictures, shows them in a grid scrolled halfway, deletes the file of the
 * first result, indexes again and compares the first visible tile's id and position with those
 * noted before.
 */
#include "views/grid/ResultsGrid.h"

#include "local/IndexTesting.h"
#include "local/LocalLibrary.h"
#include "model/SearchModel.h"
#include "model/SharedModel.h"
#include "runtime/Hit.h"
#include "support/Settle.h"

#include <QFile>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int kWaitMs = 120000;
constexpr int kPictures = 30;

class ResultsGridIndex : public test::SharedModelTest
{
};

// The shown result of the file named `title`; none when the grid doesn't show it.
const Hit *shownNamed(const SearchModel &model, const QString &title)
{
    for (const Hit *hit : model.flat())
        if (hit->title == title)
            return hit;
    return nullptr;
}

TEST_F(ResultsGridIndex, ARunThatTakesOutAFileAboveTheViewLeavesTheFirstTileWhereTheUserScrolledIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString pictures = dir.filePath(QStringLiteral("Pictures"));
    // Numbers are padded to two digits, p00.jpg to p29.jpg, and each picture gets its own seed, 50
    // to 79.
    for (int i = 0; i < kPictures; ++i)
        ASSERT_TRUE(test::writeScene(pictures + QStringLiteral("/p%1.jpg").arg(i, 2, 10, QChar(u'0')), 50 + i));
    LocalLibrary &library = LocalLibrary::shared();
    library.setFolders({pictures});
    library.setReadText(false);
    ASSERT_TRUE(test::indexOnce(library, kWaitMs));
    const QMetaObject::Connection following = model.follow(library);
    // A failed ASSERT returns early, so the guard ends the connection on that path too.
    const auto unfollowing = qScopeGuard([following] { QObject::disconnect(following); });

    model.browseLocal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy() && model.shown() == kPictures; }, kWaitMs)) << model.shown();
    ResultsGrid grid(model);
    grid.resize(1000, 500);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    ASSERT_TRUE(test::settle(grid));

    // Scrolled to the middle: the first tile partly on screen is the one a new layout keeps.
    QScrollBar *scroll = grid.verticalScrollBar();
    scroll->setValue(scroll->maximum() / 2);
    ASSERT_GT(scroll->value(), 0);
    ASSERT_TRUE(test::settle(grid));
    const QList<Hit *> before = model.flat();
    // Rects are in viewport coordinates: a tile from -90 to 40 is partly visible and matches, one
    // ending at -1 is wholly above.
    const auto first = std::find_if(before.cbegin(), before.cend(), [&grid](const Hit *hit) {
        const QRect tile = grid.tileRect(hit->id());
        return !tile.isNull() && tile.bottom() >= 0;
    });
    ASSERT_NE(first, before.cend());
    ASSERT_NE(first, before.cbegin()) << "a tile above the view is taken out";
    // Title, id and top are copied now, so the later checks needn't read through pointers taken
    // before the second run.
    const QString title = (*first)->title;
    const int id = (*first)->id();
    const int top = grid.tileRect(id).top();
    const QString above = before.first()->title;

    // The title serves as the file name here, extension included.
    ASSERT_TRUE(QFile::remove(pictures + u'/' + above));
    ASSERT_TRUE(test::indexOnce(library, kWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !model.busy() && model.shown() == kPictures - 1; }, kWaitMs))
        << model.shown();
    ASSERT_TRUE(test::settle(grid));
    EXPECT_EQ(shownNamed(model, above), nullptr);
    const Hit *kept = shownNamed(model, title);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->id(), id);
    // An equal top means the scroll position made up for any change in the layout above.
    EXPECT_EQ(grid.tileRect(kept->id()).top(), top) << title.toStdString();
}

} // namespace
