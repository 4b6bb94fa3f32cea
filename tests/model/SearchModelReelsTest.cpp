/*
 * Checks the pager that shows one result at a time: where it opens, how it steps, zooms and skips,
 * and what closing leaves behind. openReels takes its order from the shown results, reelsStep
 * moves a cursor along them, and closeReels hands the cursor over to the grid's selection. Zoom
 * and pan belong to the current reel and start afresh on a move. Listeners on reelsAtChanged read
 * the model inside the signal, so the order in which it updates its state matters.
 */
#include "model/SearchModel.h"

#include "model/PlainResults.h"
#include "model/SharedModel.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

// The reels pager's side of the model.

namespace {
class SearchModelReels : public test::SharedModelTest
{
};
} // namespace

// The cursor and the order stay unset, which is not the same as an empty order: an unset one means
// the pager has not opened.
TEST_F(SearchModelReels, OpeningWithNothingShownDoesNothing)
{
    model.showBookmarks();
    model.openReels(nullptr);
    EXPECT_FALSE(model.reelsOpen());
    EXPECT_FALSE(model.reelsAt());
    EXPECT_FALSE(model.reelsOrder());
}

// The start has to be among the shown results, as the pager pages through those alone.
TEST_F(SearchModelReels, OpensAtTheGivenResultElseTheSelectedElseTheFirst)
{
    QList<RawHit> rows = {test::plainRow(1), test::plainRow(2), test::plainRow(3), test::plainRow(4, HitKind::video)};
    model.showBookmarks();
    model.add(QStringLiteral("bookmarks"), rows);
    // Filters out the video, so the fourth row is in the model but not in flat(). This is the
    // hidden result used below.
    model.setKind(QStringLiteral("pictures"));
    const QList<Hit *> shown = model.flat();
    ASSERT_EQ(shown.size(), 3);
    Hit *hidden = model.byKey(rows[3].key());
    ASSERT_NE(hidden, nullptr);

    model.openReels(shown[2]);
    EXPECT_EQ(model.reelsAt(), shown[2]->id());
    EXPECT_TRUE(model.reelsOpen());
    EXPECT_EQ(model.reelsOrder(), (QList<int>{shown[0]->id(), shown[1]->id(), shown[2]->id()}));
    model.closeReels();

    model.setSelected(shown[1]->id());
    model.openReels(nullptr);
    EXPECT_EQ(model.reelsAt(), shown[1]->id());
    model.closeReels();

    // Neither a given nor a selected result that isn't shown is a start.
    model.setSelected(hidden->id());
    model.openReels(nullptr);
    EXPECT_EQ(model.reelsAt(), shown[0]->id());
    model.closeReels();
    model.setSelected(shown[1]->id());
    // A given result that isn't shown leads straight to the first, even though shown[1] is
    // selected and visible. The selection counts only when no result is given.
    model.openReels(hidden);
    EXPECT_EQ(model.reelsAt(), shown[0]->id());
}

// A step that would pass an end is refused as a whole and not shortened: from 2 of 0 to 3, two
// places on stays at 2, while one place on reaches 3.
TEST_F(SearchModelReels, SteppingStopsAtBothEndsAndEasesEachMove)
{
    const QList<Hit *> shown = test::shownPlain(model, 4);
    model.openReels(shown[0]);
    QList<bool> eased;
    QObject context;
    // Reads the flag inside the signal, as it is true just for the length of the move and false
    // again afterwards.
    QObject::connect(&model, &SearchModel::reelsAtChanged, &context, [&] { eased << model.reelsEased(); });

    model.reelsStep(-1);
    EXPECT_EQ(model.reelsAt(), shown[0]->id());
    model.reelsStep(2);
    EXPECT_EQ(model.reelsAt(), shown[2]->id());
    model.reelsStep(2);
    EXPECT_EQ(model.reelsAt(), shown[2]->id());
    model.reelsStep(1);
    EXPECT_EQ(model.reelsAt(), shown[3]->id());
    model.reelsStep(1);
    EXPECT_EQ(model.reelsAt(), shown[3]->id());
    // Five steps but two entries: the three refused ones send no signal.
    EXPECT_EQ(eased, (QList<bool>{true, true}));
    EXPECT_FALSE(model.reelsEased());

    // A cursor off the shown results jumps to the first without easing.
    model.setReelsAt(9999);
    // Placing the cursor by hand also sends the signal, so that entry is dropped before the step.
    eased.clear();
    model.reelsStep(1);
    EXPECT_EQ(model.reelsAt(), shown[0]->id());
    EXPECT_EQ(eased, QList<bool>{false});
}

// The factor multiplies the current zoom, and the result is then held between 1 and 10. Whatever
// ends at 1 also recentres, since an unzoomed picture has nothing to pan to.
TEST_F(SearchModelReels, ZoomStaysBetweenOneAndTenAndSnapsBackNearOne)
{
    struct Case {
        double from;
        double factor;
        bool reset;
        double zoom;
        bool recentred;
    };
    const Case cases[] = {
        {1, 0.5, false, 1, true},      // never below 1
        {8, 2, false, 10, false},      // never above 10
        {2, 0.5025, false, 1, true},   // 1.005 snaps to 1
        {2, 0.52, false, 1.04, false}, // above 1.01 it stays
        {6, 3, true, 1, true},         // reset
        {1, 3, false, 3, false},
    };
    const QList<Hit *> shown = test::shownPlain(model, 2);
    model.openReels(shown[0]);
    for (const Case &c : cases) {
        // Resets to 1 whatever the factor, so that the next call lands exactly on the starting
        // zoom.
        model.zoomReels(c.from, true);
        model.zoomReels(c.from, false);
        // Set after the starting zoom, because the reset above would clear it.
        model.setReelsPan(QSizeF(30, 40));
        model.zoomReels(c.factor, c.reset);
        EXPECT_DOUBLE_EQ(model.reelsZoom(), c.zoom) << c.from << " by " << c.factor;
        EXPECT_EQ(model.reelsPan(), c.recentred ? QSizeF(0, 0) : QSizeF(30, 40)) << c.from << " by " << c.factor;
    }
}

TEST_F(SearchModelReels, AnotherReelStartsUnzoomedAndCentred)
{
    const QList<Hit *> shown = test::shownPlain(model, 3);
    model.openReels(shown[0]);
    model.zoomReels(4, false);
    model.setReelsPan(QSizeF(-12, 7));
    QSignalSpy zoom(&model, &SearchModel::reelsZoomChanged);
    // Moving to the reel already shown is no move, so the zoom of 4 stays.
    model.setReelsAt(shown[0]->id());
    EXPECT_EQ(zoom.count(), 0);
    // The page that hears of the move already reads the reset.
    std::optional<std::pair<double, QSizeF>> heard;
    QObject context;
    QObject::connect(&model, &SearchModel::reelsAtChanged, &context,
                     [&] { heard = std::pair(model.reelsZoom(), model.reelsPan()); });
    // Zoom and pan are reset before the signal goes out; the other way round, the listener would
    // read 4 and the old pan.
    model.reelsStep(1);
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1);
    EXPECT_EQ(model.reelsPan(), QSizeF(0, 0));
    ASSERT_TRUE(heard);
    EXPECT_DOUBLE_EQ(heard->first, 1);
    EXPECT_EQ(heard->second, QSizeF(0, 0));
    EXPECT_EQ(zoom.count(), 1);
}

// The grid should pick up where the pager stopped, so the selection goes to the reel last seen and
// not the one it opened on.
TEST_F(SearchModelReels, ClosingSelectsTheLastReelInTheGrid)
{
    const QList<Hit *> shown = test::shownPlain(model, 3);
    model.openReels(shown[0]);
    model.reelsStep(2);
    model.closeReels();
    EXPECT_FALSE(model.reelsOpen());
    EXPECT_FALSE(model.reelsOrder());
    EXPECT_EQ(model.selected(), shown[2]->id());
}

TEST_F(SearchModelReels, RefusedVideosAreSkippedEightTimesInARowThenThePagerStays)
{
    // Twelve, so that there are still reels ahead when the limit is met: it is the count that
    // stops the pager and not the end of the list.
    const QList<Hit *> shown = test::shownPlain(model, 12, HitKind::video);
    model.openReels(shown[0]);
    // Reels 0 to 7 are refused in turn, each moving the cursor one on, so it ends on 8 with the
    // count at its limit.
    for (int n = 1; n <= SearchModel::kMaxReelsSkipped; ++n) {
        model.reelsBlocked(shown[n - 1]);
        ASSERT_EQ(model.reelsAt(), shown[n]->id()) << n;
        EXPECT_EQ(model.notice(), "Skipped: restricted by YouTube");
        EXPECT_EQ(model.reelsSkipped(), n);
    }
    // A report about a reel already left changes nothing.
    model.reelsBlocked(shown[0]);
    EXPECT_EQ(model.reelsSkipped(), SearchModel::kMaxReelsSkipped);

    // The ninth refusal in a row: the pager stays and the notice changes from a skip to an
    // explanation.
    model.reelsBlocked(shown[8]);
    EXPECT_EQ(model.reelsAt(), shown[8]->id());
    EXPECT_EQ(model.notice(), "YouTube won't play these videos here (restricted on this network or account).");

    // Stepping starts the count again.
    model.reelsStep(1);
    EXPECT_EQ(model.reelsSkipped(), 0);
    model.reelsBlocked(shown[9]);
    EXPECT_EQ(model.reelsAt(), shown[10]->id());
    // Moves on to 11 with the count at 2, well under the limit, so it is the end of the list that
    // holds the next one.
    model.reelsBlocked(shown[10]);
    // The last reel has nothing after it.
    model.reelsBlocked(shown[11]);
    EXPECT_EQ(model.reelsAt(), shown[11]->id());
    EXPECT_EQ(model.notice(), "YouTube won't play these videos here (restricted on this network or account).");
}

// New results must not shift the pages under the user, so those already there keep their places
// and the order grows at its end.
TEST_F(SearchModelReels, WhileOpenNewResultsComeAfterThePagesAlreadyThere)
{
    const QList<Hit *> shown = test::shownPlain(model, 3);
    model.openReels(shown[1]);
    RawHit early = test::plainRow(50, HitKind::web);
    // A low rank, which would otherwise speak for an early place; landing last shows that the open
    // pages come first.
    early.rank = 0;
    model.add(QStringLiteral("google"), {early});
    model.rebuild();
    const QList<Hit *> now = model.flat();
    ASSERT_EQ(now.size(), 4);
    EXPECT_EQ(now.mid(0, 3), shown);
    EXPECT_EQ(model.reelsOrder()->size(), 4);
    EXPECT_EQ(model.reelsOrder()->last(), now.last()->id());
}

TEST_F(SearchModelReels, SteppingMovesWithinTheShownResults)
{
    struct Case {
        int at; // -1: the cursor is on no shown result
        int places;
        int to;
        bool eased;
    };
    // The last column is compared only when the cursor moves. From a cursor on no shown result, a
    // step in either direction lands on the first without easing.
    const Case cases[] = {
        {0, 1, 1, true},   {1, 2, 3, true},  {3, -3, 0, true}, {3, 1, 3, false},
        {0, -1, 0, false}, {2, 5, 2, false}, {-1, 1, 0, false}, {-1, -1, 0, false},
    };
    for (const Case &c : cases) {
        const QList<Hit *> shown = test::shownPlain(model, 4);
        // Row -1 can't be used as an index, so the pager opens on the first reel and the cursor is
        // then moved off the list.
        model.openReels(shown[std::max(c.at, 0)]);
        if (c.at < 0)
            model.setReelsAt(9999);
        model.zoomReels(5, false);
        QList<bool> moves;
        {
            // Lives for this block alone, which ends the connection with it. Otherwise a later
            // round would still call a lambda that refers to this round's list.
            QObject context;
            QObject::connect(&model, &SearchModel::reelsAtChanged, &context, [&] { moves << model.reelsEased(); });
            model.reelsStep(c.places);
        }
        EXPECT_EQ(model.reelsAt(), shown[c.to]->id()) << c.at << " by " << c.places;
        const bool moved = c.at != c.to;
        EXPECT_EQ(moves, moved ? QList<bool>{c.eased} : QList<bool>{}) << c.at << " by " << c.places;
        // A move to another reel starts it unzoomed; staying keeps the zoom.
        EXPECT_DOUBLE_EQ(model.reelsZoom(), moved ? 1 : 5) << c.at << " by " << c.places;
    }
}

TEST_F(SearchModelReels, SteppingWithNothingShownClearsTheCursor)
{
    const QList<Hit *> shown = test::shownPlain(model, 2);
    model.openReels(shown[0]);
    model.showBookmarks();
    // Puts an id from the earlier search back under the cursor, so the step has something to
    // clear.
    model.setReelsAt(shown[0]->id());
    model.reelsStep(1);
    EXPECT_FALSE(model.reelsAt());
}
