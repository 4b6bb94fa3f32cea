/*
 * Drives the model through clicks, removals, file moves and undo offers, and checks what it
 * reports after each. Many of the tests seed it through shownResults, so index i in the returned
 * list is the result titled i + 1, as in shown[0] for 1.jpg. Picks, anchor and selection are then
 * compared by id, since the model reports them as ids and not as pointers. Table tests start a new
 * search for each row, because one model serves the whole test and would otherwise carry state
 * from row to row.
 */
#include "model/SearchModel.h"

#include "model/SharedModel.h"
#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "runtime/WebSearch.h"

#include <QSet>
#include <QSignalSpy>
#include <QUrl>
#include <gtest/gtest.h>

// Picks, taking results out, following moved files and the one undo.

namespace {

// Gives these tests their own suite name; the base fixture supplies the model they share.
class SearchModelPicks : public test::SharedModelTest
{
};

RawHit row(const QString &full)
{
    RawHit raw;
    raw.full = full;
    raw.thumb = full;
    raw.page = full.startsWith(u"file:") ? QString() : QStringLiteral("https://pages.example/") + full.section(u'/', -1);
    raw.title = full.section(u'/', -1);
    raw.rank = 1;
    raw.kind = HitKind::web;
    raw.width = 800;
    raw.height = 600;
    raw.bytes = 1000;
    return raw;
}

// The same number gives the same address each time, so web(2).key() finds the result that an
// earlier web(2) added. The rank follows the number, which keeps the shown order predictable.
RawHit web(int n)
{
    RawHit raw = row(QStringLiteral("https://img.example/%1.jpg").arg(n));
    raw.rank = n;
    return raw;
}

// Starts a new search before adding, so a call inside a loop doesn't build on the previous round's
// rows. The rebuild has to come after add and before flat, which returns the shown list the
// callers index into.
QList<Hit *> shownResults(SearchModel &model, int count)
{
    QList<RawHit> rows;
    for (int n = 1; n <= count; ++n)
        rows << web(n);
    model.showBookmarks();
    model.add(QStringLiteral("google"), rows);
    model.rebuild();
    return model.flat();
}

// A set, because picked() is one too: the order in which results were clicked must not matter to
// the comparison.
QSet<int> idsOf(const QList<Hit *> &hits)
{
    QSet<int> ids;
    for (const Hit *hit : hits)
        ids.insert(hit->id());
    return ids;
}

// Keeps the order, unlike idsOf, so a comparison checks the sequence as well as which results are
// there.
QStringList titles(const QList<Hit *> &hits)
{
    QStringList list;
    for (const Hit *hit : hits)
        list << hit->title;
    return list;
}

} // namespace

// A range needs an anchor that is still among the results. With result 0 forgotten, Shift on 3
// acts as a plain click: it picks 3 alone, answers false and makes 3 the new anchor.
TEST_F(SearchModelPicks, ShiftClickAfterTheAnchorWasForgottenFallsBackAndMovesTheAnchor)
{
    const QList<Hit *> shown = shownResults(model, 5);
    model.click(shown[0], Qt::NoModifier);
    model.forget({shown[0]->id()});
    // A forgotten anchor is not cleared, only no longer found.
    EXPECT_EQ(model.anchor(), shown[0]->id());
    EXPECT_FALSE(model.click(shown[3], Qt::ShiftModifier));
    EXPECT_EQ(model.picked(), QSet<int>{shown[3]->id()});
    EXPECT_EQ(model.anchor(), shown[3]->id());
    // Spans from the new anchor at 3 back to 1, which gives 1, 2 and 3.
    EXPECT_TRUE(model.click(shown[1], Qt::ShiftModifier));
    EXPECT_EQ(model.picked(), idsOf({shown[1], shown[2], shown[3]}));
}

// Turning selection mode on takes over the picks made before it, so a user can start with clicks
// and carry on in the mode. Turning it off drops them.
TEST_F(SearchModelPicks, SelectingOffEmptiesThePicksAndOnKeepsThem)
{
    const QList<Hit *> shown = shownResults(model, 3);
    model.click(shown[0], Qt::NoModifier);
    model.click(shown[1], Qt::ControlModifier);
    model.setSelecting(true);
    EXPECT_EQ(model.picked(), idsOf({shown[0], shown[1]}));
    model.setSelecting(false);
    EXPECT_TRUE(model.picked().isEmpty());
}

// No rows are added after the new search, so there is nothing to pick. Selection mode must then
// stay off, or the user would land in a mode with no results to act on.
TEST_F(SearchModelPicks, PickAllWithNothingShownLeavesSelectingAsItWas)
{
    model.showBookmarks();
    model.pickAll();
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_FALSE(model.selecting());
}

// A null argument covers the shown results as a whole. An extra copy is one without the keep mark,
// and ungrouped results don't carry it, so here the three of them are picked and selection mode
// comes on.
TEST_F(SearchModelPicks, ExtraCopiesOutsideAGroupingPickEveryShownResult)
{
    const QList<Hit *> shown = shownResults(model, 3);
    model.pickExtraCopies(nullptr);
    EXPECT_EQ(model.picked(), idsOf(shown));
    EXPECT_TRUE(model.selecting());

    // Only kept copies in scope: nothing changes.
    model.pickNone();
    for (Hit *hit : shown)
        hit->keep = true;
    model.pickExtraCopies(nullptr);
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_FALSE(model.selecting());
}

// The removed result is at once picked, selected and playing inline, so each of those references
// has to go with it. The pick on its neighbour must survive.
TEST_F(SearchModelPicks, ForgetTakesTheResultsOutOfEveryTableAndRebuilds)
{
    const QList<Hit *> shown = shownResults(model, 4);
    const QString key = web(2).key();
    // Clicked in this order so that the selection ends on shown[1], the result about to go, while
    // shown[2] stays picked.
    model.click(shown[2], Qt::NoModifier);
    model.click(shown[1], Qt::ControlModifier);
    model.setInlinePlaying(shown[1]->id());
    const int gone = shown[1]->id();

    // Watches from here on, so the rebuild made while seeding isn't counted.
    QSignalSpy rebuilds(&model, &SearchModel::sectionsChanged);
    model.forget({});
    EXPECT_EQ(rebuilds.count(), 0);

    // 4242 belongs to none of the four results. An unknown id is passed over, and the two ids
    // together still cost one rebuild.
    model.forget({gone, 4242});
    EXPECT_EQ(rebuilds.count(), 1);
    EXPECT_EQ(model.hits().size(), 3);
    EXPECT_EQ(model.byKey(key), nullptr);
    EXPECT_EQ(model.byID(gone), nullptr);
    EXPECT_EQ(model.picked(), QSet<int>{shown[2]->id()});
    EXPECT_FALSE(model.selected());
    EXPECT_FALSE(model.inlinePlaying());
    EXPECT_EQ(titles(model.flat()), (QStringList{"1.jpg", "3.jpg", "4.jpg"}));
}

// The search for a new reel goes forward first and turns back when nothing is left ahead.
TEST_F(SearchModelPicks, ForgettingTheCurrentReelMovesToTheNextElseThePreviousElseCloses)
{
    struct Case {
        int at;
        QList<int> forgotten;
        int expected; // -1: the reels close
    };
    // The numbers are places in the shown list. In the second row the cursor is on 1 and 1, 2 and
    // 3 go, so nothing remains ahead and it falls back to 0. In the last row nothing remains on
    // either side and the pager closes.
    const Case cases[] = {
        {1, {1}, 2},
        {1, {1, 2, 3}, 0},
        {3, {3}, 2},
        {0, {0, 1, 2, 3}, -1},
    };
    for (const Case &c : cases) {
        const QList<Hit *> shown = shownResults(model, 4);
        model.openReels(shown[c.at]);
        // Collected before the call, as forget takes ids and not places.
        QSet<int> ids;
        for (int i : c.forgotten)
            ids.insert(shown[i]->id());
        model.forget(ids);
        if (c.expected < 0) {
            EXPECT_FALSE(model.reelsAt());
            EXPECT_FALSE(model.reelsOpen());
        } else {
            EXPECT_EQ(model.reelsAt(), shown[c.expected]->id()) << c.at;
            EXPECT_TRUE(model.reelsOpen());
        }
    }
}

// A forgotten file must not turn up again in an earlier search, while a web result is taken out of
// the current search alone.
TEST_F(SearchModelPicks, ForgottenFilesLeaveTheHistoryWhileRemovedWebResultsComeBack)
{
    // Answers with no flow for any query, so the rows of the word search are the ones added by
    // hand below.
    WebSearch::shared().setFlowPicker([](const QString &, const Query &, bool) { return std::nullopt; });
    const QString file = QStringLiteral("file:///tmp/pictures/cat.jpg");
    model.showBookmarks();
    model.add(QStringLiteral("bookmarks"), {row(file), web(1)});
    model.rebuild();
    // Starts a second search on top of the bookmarks, which is the one back() returns to. The file
    // and 1.jpg are in both.
    model.searchWords("cats");
    model.add(QStringLiteral("local"), {row(file)});
    model.add(QStringLiteral("google"), {web(1), web(2)});
    model.rebuild();
    ASSERT_EQ(model.hits().size(), 3);

    QSet<int> ids;
    // Picks out the file by its address and 1.jpg by its title, leaving 2.jpg as the one result
    // that stays.
    for (const Hit *hit : model.hits()) {
        if (hit->full == file || hit->title == u"1.jpg")
            ids.insert(hit->id());
    }
    model.forget(ids);
    EXPECT_EQ(titles(model.flat()), QStringList{"2.jpg"});

    // The bookmarks held the file and 1.jpg. The file was forgotten there too, so 1.jpg comes back
    // alone.
    model.back();
    EXPECT_EQ(titles(model.flat()), QStringList{"1.jpg"});
    // Its own result for the file is gone too; its tables are left as they were.
    EXPECT_NE(model.byKey(row(file).key()), nullptr);
}

// A moved file keeps its Hit: the same pointer is found under the new key and the old key finds
// nothing. Views learn of it from Hit::changed, not from a rebuild.
TEST_F(SearchModelPicks, ARelocatedResultIsFoundUnderItsNewAddressWithoutARebuild)
{
    model.showBookmarks();
    const RawHit before = row(QStringLiteral("file:///tmp/pictures/in/cat.jpg"));
    model.add(QStringLiteral("bookmarks"), {before});
    model.rebuild();
    Hit *hit = model.byKey(before.key());
    ASSERT_NE(hit, nullptr);
    // row leaves the page empty for a file, so it is filled in here to show that a move doesn't
    // touch it.
    hit->page = QStringLiteral("https://pages.example/cat");

    struct Case {
        const char *path;
        const char *site;
    };
    // The site comes from the folders around the file: the nearest two in the first path, the
    // single one in the second. The space in the first name tells the encoded address, with
    // cat%201.jpg, from the title, which stays cat 1.jpg.
    const Case cases[] = {
        {"/Volumes/Photos/2023/Trips/cat 1.jpg", "2023/Trips"},
        {"/Pictures/cat.jpg", "Pictures"},
    };
    // Carries the last address over to the next round, so the second move also checks that the key
    // from the first is gone.
    QString previous = before.key();
    for (const Case &c : cases) {
        const QUrl to = QUrl::fromLocalFile(QString::fromUtf8(c.path));
        QSignalSpy rebuilds(&model, &SearchModel::sectionsChanged);
        QSignalSpy changed(hit, &Hit::changed);
        model.relocated(hit, QUrl(hit->full), to);
        RawHit now;
        now.full = to.toString(QUrl::FullyEncoded);
        EXPECT_EQ(model.byKey(now.key()), hit) << c.path;
        EXPECT_EQ(model.byKey(previous), nullptr) << c.path;
        EXPECT_EQ(hit->full, now.full);
        EXPECT_EQ(hit->thumb, now.full);
        EXPECT_EQ(hit->local(), to);
        EXPECT_EQ(hit->title, to.fileName());
        EXPECT_EQ(hit->site, QString::fromUtf8(c.site));
        EXPECT_EQ(hit->page, "https://pages.example/cat");
        EXPECT_GE(changed.count(), 1);
        EXPECT_EQ(rebuilds.count(), 0);
        previous = now.key();
    }
    EXPECT_EQ(model.hits().size(), 1);
}

// There is one undo at a time: a later offer replaces the earlier one, whose action then never
// runs. Running it uses it up, so the second undo() does nothing.
TEST_F(SearchModelPicks, OnlyTheLastOfferedUndoRunsAndOnlyOnce)
{
    int first = 0;
    int second = 0;
    model.offerUndo(QStringLiteral("Moved 2 pictures"), [&] { ++first; });
    model.offerUndo(QStringLiteral("Trashed 1 picture"), [&] { ++second; });
    EXPECT_EQ(model.undoLabel(), "Trashed 1 picture");
    EXPECT_EQ(model.notice(), "Trashed 1 picture");
    model.undo();
    model.undo();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_FALSE(model.undoLabel());

    // An action that offers an undo of its own leaves that offer in place.
    model.offerUndo(QStringLiteral("Moved 1 picture"),
                    [this] { model.offerUndo(QStringLiteral("Put back 1 picture"), [] {}); });
    // The action makes a new offer while it runs. Clearing the undo after the action would wipe
    // that offer, so the old one has to be taken down first.
    model.undo();
    EXPECT_EQ(model.undoLabel(), "Put back 1 picture");
}

// Offering an undo also shows its label as a notice. A new search clears the notice but leaves the
// undo, so the user can still take back the move.
TEST_F(SearchModelPicks, ANewSearchKeepsTheUndoOffered)
{
    model.offerUndo(QStringLiteral("Moved 1 picture"), [] {});
    model.showBookmarks();
    EXPECT_EQ(model.undoLabel(), "Moved 1 picture");
    EXPECT_FALSE(model.notice());
}

// Each case is a run of clicks on six results, checked after each click, since a later one builds
// on the picks and anchor before it.
TEST_F(SearchModelPicks, ClicksPickByModifiersAndSelectionMode)
{
    const Qt::KeyboardModifiers plain = Qt::NoModifier;
    const Qt::KeyboardModifiers command = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    // One click and the state right after it. The list holds the whole set of picks, in shown
    // order, and the answer is true for a click that toggles or spans and false for one that acts
    // as a plain click.
    struct Step {
        int at;
        Qt::KeyboardModifiers modifiers;
        QList<int> picked;
        bool answer;
        int anchor;
    };
    struct Case {
        const char *what;
        bool selecting;
        QList<Step> steps;
    };
    // A Shift range leaves the anchor where it is: from 4, Shift on 1 picks 1 to 4, and Shift on 5
    // then replaces that with 4 and 5. With Control added the range joins the picks: 0 and 5 with
    // the anchor on 5, then 3, gives 0, 3, 4 and 5.
    const QList<Case> cases = {
        {"a plain click picks only that result", false, {{2, plain, {2}, false, 2}, {4, plain, {4}, false, 4}}},
        {"command-clicking twice picks and unpicks", false, {{2, command, {2}, true, 2}, {2, command, {}, true, 2}}},
        {"command-click adds to a plain pick and takes it off again",
         false,
         {{0, plain, {0}, false, 0}, {3, command, {0, 3}, true, 3}, {0, command, {3}, true, 0}}},
        {"shift spans back to the anchor and re-spans from it",
         false,
         {{4, plain, {4}, false, 4}, {1, shift, {1, 2, 3, 4}, true, 4}, {5, shift, {4, 5}, true, 4}}},
        {"shift with command adds the range",
         false,
         {{0, plain, {0}, false, 0}, {5, command, {0, 5}, true, 5}, {3, shift | command, {0, 3, 4, 5}, true, 5}}},
        {"in selection mode a plain click toggles and shift adds",
         true,
         {{1, plain, {1}, true, 1}, {3, shift, {1, 2, 3}, true, 1}, {2, plain, {1, 3}, true, 2}}},
        {"in selection mode plain clicks add up", true, {{1, plain, {1}, true, 1}, {2, plain, {1, 2}, true, 2}}},
        {"shift without an anchor is a plain click", false, {{3, shift, {3}, false, 3}}},
        {"shift and command without an anchor toggle", false, {{3, shift | command, {3}, true, 3}}},
        {"in selection mode shift without an anchor toggles", true, {{3, shift, {3}, true, 3}}},
    };
    for (const Case &c : cases) {
        const QList<Hit *> shown = shownResults(model, 6);
        ASSERT_EQ(shown.size(), 6);
        // A new search leaves no anchor: the first click of every case starts without one.
        ASSERT_FALSE(model.anchor()) << c.what;
        model.setSelecting(c.selecting);
        for (const Step &step : c.steps) {
            const bool answer = model.click(shown[step.at], step.modifiers);
            QList<Hit *> expected;
            for (int i : step.picked)
                expected << shown[i];
            EXPECT_EQ(answer, step.answer) << c.what << ", at " << step.at;
            EXPECT_EQ(model.picked(), idsOf(expected)) << c.what << ", at " << step.at;
            // Compared as lists: pickedHits follows the shown order, whatever the order of the
            // clicks.
            EXPECT_EQ(model.pickedHits(), expected) << c.what << ", at " << step.at;
            EXPECT_EQ(model.anchor(), shown[step.anchor]->id()) << c.what << ", at " << step.at;
            // The selection follows the click even when it takes a pick off, so the selected
            // result need not be a picked one.
            EXPECT_EQ(model.selected(), shown[step.at]->id()) << c.what << ", at " << step.at;
            // A single pick outside selection mode doesn't count as picking, even if a
            // Control-click left it there.
            EXPECT_EQ(model.picking(), c.selecting || step.picked.size() > 1) << c.what << ", at " << step.at;
        }
    }
}

// The selection moved by another way than a click (the reels closing on a result, a step in a
// viewer, a double click) takes the one pick of a plain click away from the result it left; the
// picks of picking stay whatever is selected.
TEST_F(SearchModelPicks, ThePickAPlainClickLeftGoesWhenTheSelectionMovesAnotherWay)
{
    const struct {
        const char *what;
        bool selecting;
        QList<int> clicks; // plain clicks, then Control-clicks on the rest
        int selected;
        QList<int> picked;
    } cases[] = {
        {"another result selected", false, {1}, 3, {}},
        {"the same result selected again", false, {1}, 1, {1}},
        {"two picked: picking", false, {1, 4}, 3, {1, 4}},
        {"selection mode with one pick", true, {1}, 3, {1}},
    };
    for (const auto &c : cases) {
        const QList<Hit *> shown = shownResults(model, 6);
        model.setSelecting(c.selecting);
        // The first click is plain and starts a new set; a second plain click would replace the
        // first pick, so the rest hold Control.
        for (qsizetype n = 0; n < c.clicks.size(); ++n)
            model.click(shown[c.clicks[n]], n == 0 ? Qt::NoModifier : Qt::ControlModifier);
        model.setSelected(shown[c.selected]->id());
        QList<Hit *> expected;
        for (int i : c.picked)
            expected << shown[i];
        EXPECT_EQ(model.picked(), idsOf(expected)) << c.what;
        // Ends the picks and the mode before the next row.
        model.pickNone();
    }

    // Closing the reels on the next reel selects it: the first's pick goes.
    const QList<Hit *> shown = shownResults(model, 6);
    model.click(shown[0], Qt::NoModifier);
    // With no result given, the reels open on the selected one, here the first.
    model.openReels(nullptr);
    model.reelsStep(1);
    model.closeReels();
    EXPECT_EQ(model.selected(), shown[1]->id());
    EXPECT_TRUE(model.picked().isEmpty());
}

// Setting the mode to the value it already has does nothing and sends no signal.
TEST_F(SearchModelPicks, OnlyLeavingSelectionModeDropsThePicks)
{
    const QList<Hit *> shown = shownResults(model, 3);
    model.click(shown[1], Qt::NoModifier);
    // Created after the click, so its own pickedChanged isn't counted.
    QSignalSpy picks(&model, &SearchModel::pickedChanged);
    // Already off: a plain click's one pick stays.
    model.setSelecting(false);
    EXPECT_EQ(model.picked(), QSet<int>{shown[1]->id()});
    model.setSelecting(true);
    model.setSelecting(true);
    EXPECT_EQ(model.picked(), QSet<int>{shown[1]->id()});
    EXPECT_EQ(picks.count(), 0);
    model.setSelecting(false);
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_EQ(picks.count(), 1);
}

// Each piece of state is given a value first, so a check can't pass just because the state was
// never set.
TEST_F(SearchModelPicks, ResettingLeavesPicksGroupingScanAndReels)
{
    const QList<Hit *> shown = shownResults(model, 4);
    shown[0]->group = 1;
    shown[1]->group = 1;
    shown[0]->keep = true;
    model.setGrouped(true);
    model.rebuild();
    // Asks for the first result again, as grouping may have changed the shown order.
    model.click(model.flat().first(), Qt::NoModifier);
    model.setSelecting(true);
    model.setScanning(QStringLiteral("Comparing the pictures… 0 of 4"));
    model.openReels(nullptr);
    ASSERT_TRUE(model.reelsOpen());
    model.zoomReels(3, false);

    model.resetPicks();
    EXPECT_TRUE(model.picked().isEmpty());
    EXPECT_FALSE(model.selecting());
    EXPECT_FALSE(model.anchor());
    EXPECT_FALSE(model.scanning());
    EXPECT_FALSE(model.grouped());
    // Goes through the model's results and not just the shown ones, since a mark left on a hidden
    // result would come back with the next grouping.
    for (const Hit *hit : model.hits()) {
        EXPECT_EQ(hit->group, 0);
        EXPECT_FALSE(hit->keep);
    }
    EXPECT_FALSE(model.reelsOpen());
    EXPECT_FALSE(model.reelsAt());
    EXPECT_DOUBLE_EQ(model.reelsZoom(), 1);
    // The pager's order is left for the next opening to replace.
    EXPECT_TRUE(model.reelsOrder());
}
