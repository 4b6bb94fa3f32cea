#include "views/grid/ResultsGrid.h"

#include "engines/Engines.h"
#include "fetch/DragItem.h"
#include "fetch/TestPictures.h"
#include "model/SearchModel.h"
#include "model/SharedModel.h"
#include "runtime/Hit.h"
#include "support/Settle.h"
#include "views/grid/ResultsTesting.h"
#include "views/look/QuickLookGallery.h"
#include "views/look/QuickLookWindow.h"
#include "views/look/TileUI.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <algorithm>

using test::eventually;
using test::showing;

namespace {

// Many results share a dozen thumbnails, so the thumbnail loader decodes twelve pictures.
QList<RawHit> many(int count)
{
    QList<QString> thumbs;
    for (int i = 0; i < 12; ++i)
        thumbs << test::dataAddress(test::scenery(160, 107, i));
    QList<RawHit> list;
    for (int n = 1; n <= count; ++n) {
        RawHit raw = test::picture(n);
        raw.thumb = thumbs[n % 12];
        list << raw;
    }
    return list;
}

struct Shown {
    explicit Shown(int width = 1000, int height = 700)
        : grid(SearchModel::shared())
    {
        grid.resize(width, height);
        grid.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    ResultsGrid grid;
};

QPoint centreOf(ResultsGrid &grid, const Hit *hit)
{
    return grid.tileRect(hit->id()).center();
}

// A home feed with every engine off and nothing fetched. (Results of a switched-off engine
// would be left out.) What the feed finds of its own (this computer's pictures, the bookmarks
// and the recent results that earlier tests of the process left) is let go once this
// computer's part has answered, so the feed holds nothing yet. (Letting go of this computer's
// pictures takes them out of the process's history too; no test here goes back.)
SearchModel &beginHome()
{
    SearchModel &model = SearchModel::shared();
    QSet<QString> off;
    for (const EngineInfo &row : Engines::all())
        off.insert(row.key);
    model.setOff(off);
    Query query;
    query.home = true;
    query.more = true;
    model.begin(query, true);
    EXPECT_TRUE(eventually([&model] { return model.counts().contains(QStringLiteral("local")); }, 20000))
        << "this computer's part never answered";
    QSet<int> found;
    for (const Hit *hit : model.hits())
        found.insert(hit->id());
    model.forget(found);
    return model;
}

// The home feed's local part and the part of recent searches.
void showHome(const QList<RawHit> &local, const QList<RawHit> &recent)
{
    SearchModel &model = beginHome();
    model.add(QStringLiteral("local"), local);
    model.add(QStringLiteral("recent"), recent);
    model.rebuild();
}

void pinch(ResultsGrid &grid, Qt::NativeGestureType type, double value = 0)
{
    const QPointF at(100, 100);
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at, grid.viewport()->mapToGlobal(at),
                              value, QPointF());
    QCoreApplication::sendEvent(grid.viewport(), &event);
}

} // namespace

// Each test starts from a shared model that looks new, and leaves it so: a home feed switches
// every engine off, a test of copies groups the results, others pick, select or scale.
class ResultsGridTest : public test::SharedModelTest
{
};

TEST_F(ResultsGridTest, APlainResultListHasNoHeader)
{
    showing(test::pictures(3));
    Shown shown;
    EXPECT_EQ(SearchModel::shared().sections().size(), 1);
    EXPECT_FALSE(shown.grid.header(0).has_value());
    EXPECT_TRUE(shown.grid.headerRect(0).isNull());
}

TEST_F(ResultsGridTest, SectionsOfTheHomeFeedHaveHeadersWithCountsAndShowAllOnlyOnThisMac)
{
    showHome(test::pictures(2, 100), test::pictures(3, 200));
    Shown shown;
    ASSERT_EQ(SearchModel::shared().sections().size(), 2);
    const std::optional<ResultsGrid::Header> local = shown.grid.header(0);
    const std::optional<ResultsGrid::Header> web = shown.grid.header(1);
    ASSERT_TRUE(local && web);
    EXPECT_EQ(local->title, QStringLiteral("On This Computer · newest"));
    EXPECT_EQ(local->count, QStringLiteral("2"));
    EXPECT_EQ(local->buttons, QStringList{QStringLiteral("Show All")});
    EXPECT_EQ(web->title, QStringLiteral("From your recent searches"));
    EXPECT_EQ(web->count, QStringLiteral("3"));
    EXPECT_TRUE(web->buttons.isEmpty());
}

TEST_F(ResultsGridTest, GroupsOfCopiesHaveTheExtraCopiesButtonAndNoCount)
{
    SearchModel &model = showing(test::pictures(5));
    const QList<Hit *> hits = model.flat();
    ASSERT_EQ(hits.size(), 5);
    for (int i = 0; i < 5; ++i) {
        hits[i]->group = i < 3 ? 1 : 2;
        hits[i]->keep = i == 0 || i == 3;
    }
    model.setGrouped(true);
    model.rebuild();
    Shown shown;
    ASSERT_EQ(model.sections().size(), 2);
    for (int section = 0; section < 2; ++section) {
        const std::optional<ResultsGrid::Header> header = shown.grid.header(section);
        ASSERT_TRUE(header);
        EXPECT_TRUE(header->count.isEmpty());
        EXPECT_EQ(header->buttons, QStringList{QStringLiteral("Pick the Extra Copies")});
    }
    // The second group's button picks that group's extra copy alone.
    const QRect button = shown.grid.headerButtonRect(1, QStringLiteral("Pick the Extra Copies"));
    ASSERT_FALSE(button.isNull());
    QTest::mouseClick(shown.grid.viewport(), Qt::LeftButton, {}, button.center());
    QSet<int> extra;
    for (const Hit *hit : model.sections()[1].hits) {
        if (!hit->keep)
            extra.insert(hit->id());
    }
    EXPECT_EQ(model.picked(), extra);
    EXPECT_TRUE(model.selecting());
}

TEST_F(ResultsGridTest, StateMessageShowsWhileThereIsNoSection)
{
    SearchModel &model = showing({});
    Shown shown;
    EXPECT_EQ(shown.grid.stateMessage(), QStringLiteral("Nothing found."));
    EXPECT_FALSE(shown.grid.stateBusy());
    // A search of this machine waits for its answer: "Searching…" with a spinner. (An empty
    // index can answer before browseLocal() returns, so the grid is read while it is busy.)
    QString whileBusy;
    bool spinning = false;
    {
        QObject context;
        QObject::connect(&model, &SearchModel::busyChanged, &context, [&] {
            if (model.busy()) {
                whileBusy = shown.grid.stateMessage();
                spinning = shown.grid.stateBusy();
            }
        });
        model.browseLocal();
    }
    EXPECT_EQ(whileBusy, QStringLiteral("Searching…"));
    EXPECT_TRUE(spinning);
}

TEST_F(ResultsGridTest, ColumnsFollowTheWidthAndTheThumbnailScale)
{
    SearchModel &model = showing(test::pictures(12));
    Shown shown(1000, 700);
    const QList<Hit *> hits = model.flat();
    ASSERT_EQ(hits.size(), 12);
    const int scrollBar = shown.grid.verticalScrollBar()->isVisible() ? shown.grid.verticalScrollBar()->width() : 0;
    const GridLayout::Columns expected =
        GridLayout::columns(shown.grid.viewport()->width() - 24, 190, 280);
    EXPECT_EQ(shown.grid.grid().blocks()[0].columns, expected) << scrollBar;
    EXPECT_EQ(shown.grid.tileRect(hits[0]->id()).width(), int(expected.width));
    EXPECT_EQ(shown.grid.tileRect(hits[1]->id()).top(), shown.grid.tileRect(hits[0]->id()).top());

    model.setTileScale(2.0);
    const GridLayout::Columns doubled = GridLayout::columns(shown.grid.viewport()->width() - 24, 380, 560);
    EXPECT_EQ(shown.grid.grid().blocks()[0].columns, doubled);
    EXPECT_EQ(doubled.count, 2);
    EXPECT_EQ(shown.grid.tileRect(hits[0]->id()).height(), ResultTile::height(2.0, false));
    // The third result starts the second row.
    EXPECT_GT(shown.grid.tileRect(hits[2]->id()).top(), shown.grid.tileRect(hits[0]->id()).bottom());
}

TEST_F(ResultsGridTest, OnlyTilesNearTheViewportAreBuiltAndOnlyVisibleOnesPainted)
{
    SearchModel &model = showing(many(2000));
    Shown shown(1000, 700);
    const QList<Hit *> hits = model.flat();
    ASSERT_EQ(hits.size(), 2000);

    const int columns = shown.grid.grid().blocks()[0].columns.count;
    const QList<int> built = shown.grid.builtTiles();
    EXPECT_GE(built.size(), columns * 3);
    EXPECT_LE(built.size(), columns * 8);
    EXPECT_TRUE(built.contains(hits[0]->id()));
    EXPECT_FALSE(built.contains(hits[1999]->id()));

    // Rendering the grid paints its whole viewport once.
    (void)shown.grid.grab();
    const QRect viewport = shown.grid.viewport()->rect();
    for (int id : shown.grid.paintedTiles())
        EXPECT_TRUE(shown.grid.tileRect(id).intersects(viewport)) << id;
    for (const Hit *hit : hits.mid(0, columns * 2))
        EXPECT_TRUE(shown.grid.paintedTiles().contains(hit->id()));

    // The tiles on screen load their thumbnails.
    EXPECT_TRUE(eventually([&] { return !shown.grid.tile(hits[0]->id())->image().isNull(); }));

    // At the end, the first tiles are gone and the last ones are there.
    shown.grid.verticalScrollBar()->setValue(shown.grid.verticalScrollBar()->maximum());
    EXPECT_EQ(shown.grid.tile(hits[0]->id()), nullptr);
    EXPECT_NE(shown.grid.tile(hits[1999]->id()), nullptr);
    EXPECT_LE(shown.grid.builtTiles().size(), columns * 8);
}

TEST_F(ResultsGridTest, AClickSelectsOnlyOnceTheDoubleClickIntervalHasPassed)
{
    SearchModel &model = showing(test::pictures(6));
    Shown shown;
    Hit *hit = model.flat()[2];
    QSignalSpy selected(&model, &SearchModel::selectedChanged);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(shown.grid.viewport(), Qt::LeftButton, {}, centreOf(shown.grid, hit));
    EXPECT_FALSE(model.selected().has_value());
    ASSERT_TRUE(selected.wait(QApplication::doubleClickInterval() * 4));
    EXPECT_GE(clock.elapsed(), QApplication::doubleClickInterval() - 20);
    EXPECT_EQ(model.selected(), hit->id());
    EXPECT_EQ(model.picked(), QSet<int>{hit->id()});
}

TEST_F(ResultsGridTest, AControlClickTogglesThePick)
{
    SearchModel &model = showing(test::pictures(6));
    Shown shown;
    const QList<Hit *> hits = model.flat();
    ASSERT_EQ(hits.size(), 6);
    model.click(hits[0], Qt::NoModifier);
    QSignalSpy picked(&model, &SearchModel::pickedChanged);
    QTest::mouseClick(shown.grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(shown.grid, hits[3]));
    ASSERT_TRUE(picked.wait(QApplication::doubleClickInterval() * 4));
    EXPECT_EQ(model.picked(), (QSet<int>{hits[0]->id(), hits[3]->id()}));
    EXPECT_TRUE(model.picking());
}

TEST_F(ResultsGridTest, ADoubleClickOpensTheViewerAndRunsNoClick)
{
    SearchModel &model = showing(test::pictures(6));
    Shown shown;
    Hit *hit = model.flat()[1];
    QSignalSpy picked(&model, &SearchModel::pickedChanged);
    QTest::mouseDClick(shown.grid.viewport(), Qt::LeftButton, {}, centreOf(shown.grid, hit));
    EXPECT_EQ(model.viewing(), hit);
    EXPECT_EQ(model.selected(), hit->id());
    // The grid holds a click for one double-click interval before taking it as single. A timer
    // as long and as precise, started after the double click, fires after that hold would
    // have ended.
    QTimer after;
    after.setSingleShot(true);
    after.setTimerType(Qt::PreciseTimer);
    QSignalSpy passed(&after, &QTimer::timeout);
    after.start(QApplication::doubleClickInterval());
    ASSERT_TRUE(passed.wait(QApplication::doubleClickInterval() * 20));
    EXPECT_EQ(picked.count(), 0);
    EXPECT_TRUE(model.picked().isEmpty());
}

TEST_F(ResultsGridTest, APlainClickOnAVideoPlaysItAndAControlClickOnlyPicksIt)
{
    SearchModel &model = showing({test::video(1), test::video(2), test::video(3)});
    Shown shown;
    const QList<Hit *> hits = model.flat();
    ASSERT_EQ(hits.size(), 3);
    QSignalSpy playing(&model, &SearchModel::inlineChanged);
    QTest::mouseClick(shown.grid.viewport(), Qt::LeftButton, {}, centreOf(shown.grid, hits[0]));
    ASSERT_TRUE(playing.wait(QApplication::doubleClickInterval() * 4));
    EXPECT_EQ(model.inlinePlaying(), hits[0]->id());

    QSignalSpy picked(&model, &SearchModel::pickedChanged);
    QTest::mouseClick(shown.grid.viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(shown.grid, hits[1]));
    ASSERT_TRUE(picked.wait(QApplication::doubleClickInterval() * 4));
    EXPECT_EQ(model.inlinePlaying(), hits[0]->id());
    EXPECT_TRUE(model.picked().contains(hits[1]->id()));
}

TEST_F(ResultsGridTest, ADoubleClickOnAFileOfThisMachineTogglesQuickLookOverTheLocalResults)
{
    QTemporaryDir folder;
    QList<RawHit> files;
    for (int n = 1; n <= 3; ++n) {
        const QString path = QDir(folder.path()).filePath(QStringLiteral("photo%1.jpg").arg(n));
        test::scenery(300, 200, n).save(path, "JPEG");
        RawHit raw = test::picture(n);
        raw.full = QUrl::fromLocalFile(path).toString();
        raw.thumb = raw.full;
        files << raw;
    }
    SearchModel &model = showing(files, QStringLiteral("bookmarks"));
    Shown shown;
    const QList<Hit *> hits = model.flat();
    ASSERT_EQ(hits.size(), 3);
    QTest::mouseDClick(shown.grid.viewport(), Qt::LeftButton, {}, centreOf(shown.grid, hits[1]));
    QuickLookGallery &gallery = QuickLookGallery::shared();
    ASSERT_TRUE(gallery.isVisible());
    EXPECT_EQ(model.viewing(), nullptr);
    const QList<QUrl> expected{hits[0]->local(), hits[1]->local(), hits[2]->local()};
    EXPECT_EQ(gallery.items(), expected);
    EXPECT_EQ(gallery.panel()->currentIndex(), 1);

    QTest::mouseDClick(shown.grid.viewport(), Qt::LeftButton, {}, centreOf(shown.grid, hits[2]));
    EXPECT_FALSE(gallery.isVisible());
}

TEST_F(ResultsGridTest, APinchScalesFromTheScaleItBeganAtWithinBounds)
{
    EXPECT_DOUBLE_EQ(ResultsGrid::pinchScale(1.0, 3.0), 2.5);
    EXPECT_DOUBLE_EQ(ResultsGrid::pinchScale(1.0, 0.2), 0.6);
    EXPECT_DOUBLE_EQ(ResultsGrid::pinchScale(1.2, 1.5), 1.8);

    SearchModel &model = showing(test::pictures(4));
    model.setTileScale(1.0);
    Shown shown;
    pinch(shown.grid, Qt::BeginNativeGesture);
    pinch(shown.grid, Qt::ZoomNativeGesture, 0.5);
    EXPECT_DOUBLE_EQ(model.tileScale(), 1.5);
    pinch(shown.grid, Qt::ZoomNativeGesture, 0.2);
    EXPECT_DOUBLE_EQ(model.tileScale(), 1.8);
    pinch(shown.grid, Qt::EndNativeGesture);
    // The second pinch starts from where the first left.
    pinch(shown.grid, Qt::BeginNativeGesture);
    pinch(shown.grid, Qt::ZoomNativeGesture, -0.5);
    EXPECT_DOUBLE_EQ(model.tileScale(), 0.9);
    pinch(shown.grid, Qt::ZoomNativeGesture, -0.9);
    EXPECT_DOUBLE_EQ(model.tileScale(), 0.6);
    pinch(shown.grid, Qt::EndNativeGesture);
}

TEST_F(ResultsGridTest, HeadersStayPinnedWhileTheirSectionScrolls)
{
    showHome(many(60), test::pictures(20, 500));
    Shown shown(1000, 500);
    const double firstEnd = shown.grid.grid().blocks()[0].bottom;
    // Half-way through the first section its header sits at the top of the viewport.
    shown.grid.verticalScrollBar()->setValue(int(firstEnd / 2));
    EXPECT_EQ(shown.grid.headerRect(0).top(), 0);
    // Near its end the header leaves with it, above the viewport's top.
    shown.grid.verticalScrollBar()->setValue(int(firstEnd) - 10);
    EXPECT_LT(shown.grid.headerRect(0).top(), 0);
    EXPECT_LE(shown.grid.headerRect(0).bottom(), 11);
    // The second header is still where its section begins.
    EXPECT_GT(shown.grid.headerRect(1).top(), 0);
}

namespace {

// A grid between two bars that come and go, as the notices come above the results and the
// selection's bars below them.
struct Framed {
    explicit Framed(SearchModel &model)
    {
        auto *column = new QVBoxLayout(&root);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (QWidget **bar : {&above, &below}) {
            *bar = new QWidget(&root);
            (*bar)->setFixedHeight(40);
            (*bar)->hide();
        }
        grid = new ResultsGrid(model, &root);
        column->addWidget(above);
        column->addWidget(grid, 1);
        column->addWidget(below);
        root.resize(1000, 700);
        root.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&root));
    }
    // The view's top edge for tiles: the foot of a header pinned there.
    [[nodiscard]] int top() const
    {
        for (int section = 0; section < grid->grid().blocks().size(); ++section) {
            const QRect header = grid->headerRect(section);
            if (!header.isNull() && header.top() <= 0 && header.bottom() >= 0)
                return header.bottom() + 1;
        }
        return 0;
    }
    [[nodiscard]] bool inView(const Hit *hit) const
    {
        return grid->viewport()->rect().adjusted(0, top(), 0, 0).contains(grid->tileRect(hit->id()));
    }
    // The first tile any part of which is on screen: the one a new layout keeps in its place.
    [[nodiscard]] const Hit *firstOnScreen(const QList<Hit *> &hits) const
    {
        const auto first = std::find_if(hits.cbegin(), hits.cend(), [this](const Hit *hit) {
            const QRect tile = grid->tileRect(hit->id());
            return !tile.isNull() && tile.bottom() >= 0;
        });
        return first == hits.cend() ? nullptr : *first;
    }
    QWidget root;
    QWidget *above = nullptr;
    ResultsGrid *grid = nullptr;
    QWidget *below = nullptr;
};

} // namespace

// A bar that comes above or below the grid takes its room from the view: the selected tile
// that was wholly in view stays so, by the least scroll there is, and stays put when it needs
// none. Every other new layout (a rebuild, results streaming in, a new width or scale) keeps
// the first tile on screen where it was, however near an edge the selected tile lies.
TEST_F(ResultsGridTest, ABarTakingRoomKeepsTheSelectedTileInViewAndElseTheTilesInPlace)
{
    // Where the selected tile lies before the change: where selecting it scrolled it (the
    // view's foot, a gap above it), or scrolled from there by the user.
    enum class Start { atTheFoot, sixOverTheFoot, fiveUnderTheTop, outOfView };
    enum class Change { rebuild, resultsAbove, narrower, biggerTiles, barAbove, barBelow, barAboveGoes };
    enum class Then { firstTileStays, selectedAtTheFoot };
    const struct {
        const char *name;
        bool headed; // two sections, each under a header that stays pinned at the top
        Start start;
        Change change;
        Then then;
    } cases[] = {
        {"a rebuild that changes nothing, the tile 6 px over the foot", false, Start::sixOverTheFoot, Change::rebuild,
         Then::firstTileStays},
        {"a rebuild that changes nothing, the tile 5 px under the top", false, Start::fiveUnderTheTop, Change::rebuild,
         Then::firstTileStays},
        {"a rebuild that changes nothing, the tile 5 px under the pinned header", true, Start::fiveUnderTheTop, Change::rebuild,
         Then::firstTileStays},
        {"results streaming in between the first tile and the selected one", false, Start::atTheFoot, Change::resultsAbove,
         Then::firstTileStays},
        {"the window narrowed", false, Start::atTheFoot, Change::narrower, Then::firstTileStays},
        {"bigger thumbnails", false, Start::atTheFoot, Change::biggerTiles, Then::firstTileStays},
        {"a bar comes above the grid", false, Start::atTheFoot, Change::barAbove, Then::selectedAtTheFoot},
        {"a bar comes above the grid, under headers", true, Start::atTheFoot, Change::barAbove, Then::selectedAtTheFoot},
        {"a bar comes below the grid", false, Start::atTheFoot, Change::barBelow, Then::selectedAtTheFoot},
        {"a bar comes above the grid, the tile 5 px under the top", false, Start::fiveUnderTheTop, Change::barAbove,
         Then::firstTileStays},
        {"a bar comes above the grid, the tile 5 px under the pinned header", true, Start::fiveUnderTheTop, Change::barAbove,
         Then::firstTileStays},
        {"the bar above the grid goes", false, Start::atTheFoot, Change::barAboveGoes, Then::firstTileStays},
        {"a bar comes above the grid, the selection out of view", false, Start::outOfView, Change::barAbove,
         Then::firstTileStays},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SearchModel &model = SearchModel::shared();
        const QSet<QString> off = model.off();
        const auto restoring = qScopeGuard([&model, off] {
            model.setSelected(std::nullopt);
            model.setTileScale(1.0);
            model.setOff(off);
        });
        if (c.headed)
            showHome(many(200), test::pictures(20, 500));
        else
            showing(many(200));
        ASSERT_EQ(GridLayout::hasHeaders(model.sections()), c.headed);
        model.setTileScale(1.0);
        Framed framed(model);
        ResultsGrid *grid = framed.grid;
        QScrollBar *scroll = grid->verticalScrollBar();
        if (c.change == Change::barAboveGoes) {
            framed.above->show();
            ASSERT_TRUE(test::settle(framed.root));
        }

        Hit *selected = model.flat()[60];
        model.setSelected(selected->id());
        ASSERT_TRUE(test::settle(framed.root));
        ASSERT_TRUE(framed.inView(selected));
        ASSERT_GT(grid->tileRect(selected->id()).bottom(), grid->viewport()->height() - 40) << "not at the foot";
        switch (c.start) {
        case Start::atTheFoot:
            break;
        case Start::sixOverTheFoot:
            scroll->setValue(scroll->value() - 6);
            break;
        case Start::fiveUnderTheTop:
            scroll->setValue(scroll->value() + grid->tileRect(selected->id()).top() - framed.top() - 5);
            break;
        case Start::outOfView:
            scroll->setValue(scroll->value() + 2 * grid->viewport()->height());
            break;
        }
        ASSERT_EQ(framed.inView(selected), c.start != Start::outOfView);
        const QList<Hit *> shown = model.flat();
        const Hit *first = framed.firstOnScreen(shown);
        ASSERT_TRUE(first);
        const int firstTop = grid->tileRect(first->id()).top();

        switch (c.change) {
        case Change::rebuild:
            model.rebuild();
            break;
        case Change::resultsAbove: {
            // Ranked as the 51st result, they sort in after it.
            QList<RawHit> more = test::pictures(8, 1001);
            for (RawHit &raw : more)
                raw.rank = 51;
            model.add(QStringLiteral("google"), more);
            model.rebuild();
            const QList<Hit *> now = model.flat();
            const qsizetype firstNew = std::find_if(now.cbegin(), now.cend(), [&more](const Hit *hit) {
                                           return hit->full == more[0].full;
                                       }) - now.cbegin();
            ASSERT_GT(firstNew, now.indexOf(first)) << "not under the first tile";
            ASSERT_LT(firstNew, now.indexOf(selected)) << "not over the selected tile";
            break;
        }
        case Change::narrower:
            framed.root.resize(800, framed.root.height());
            break;
        case Change::biggerTiles:
            model.setTileScale(1.25);
            break;
        case Change::barAbove:
            framed.above->show();
            break;
        case Change::barBelow:
            framed.below->show();
            break;
        case Change::barAboveGoes:
            framed.above->hide();
            break;
        }
        ASSERT_TRUE(test::settle(framed.root));

        const QRect tile = grid->tileRect(selected->id());
        const std::string where = testing::PrintToString(tile) + " in " + testing::PrintToString(grid->viewport()->rect());
        switch (c.then) {
        case Then::firstTileStays:
            EXPECT_EQ(grid->tileRect(first->id()).top(), firstTop) << first->title.toStdString() << "; selected " << where;
            break;
        case Then::selectedAtTheFoot:
            EXPECT_TRUE(framed.inView(selected)) << where;
            EXPECT_EQ(tile.bottom(), grid->viewport()->height() - 1) << "not the least scroll: " << where;
            break;
        }
    }
}

// The home feed's parts arrive one after another: the kept part of the web at once, this
// computer's newest once the index has answered, in a section above it. A view still at its top
// stays there and shows what came above; one the user has scrolled, by a pixel or well into the
// web's part, keeps its first tile where it was.
TEST_F(ResultsGridTest, AtItsTopTheViewStaysThereAsAPartArrivesAboveAndScrolledItKeepsItsFirstTile)
{
    const struct {
        const char *name;
        int scrolled;
    } cases[] = {{"at its top", 0}, {"scrolled by a pixel", 1}, {"scrolled into the web's part", 600}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SearchModel &model = SearchModel::shared();
        const QSet<QString> off = model.off();
        const auto restoring = qScopeGuard([&model, off] { model.setOff(off); });
        beginHome();
        model.add(QStringLiteral("cache"), many(60));
        model.rebuild();
        Framed framed(model);
        ResultsGrid *grid = framed.grid;
        QScrollBar *scroll = grid->verticalScrollBar();
        ASSERT_TRUE(test::settle(framed.root));
        ASSERT_EQ(grid->header(0)->title, QStringLiteral("New on the web"));
        scroll->setValue(c.scrolled);
        ASSERT_EQ(scroll->value(), c.scrolled);
        const Hit *first = framed.firstOnScreen(model.flat());
        ASSERT_TRUE(first);
        const int firstTop = grid->tileRect(first->id()).top();

        model.add(QStringLiteral("local"), test::pictures(8, 900));
        model.rebuild();
        ASSERT_TRUE(test::settle(framed.root));
        ASSERT_EQ(grid->header(0)->title, QStringLiteral("On This Computer · newest"));
        if (c.scrolled == 0) {
            EXPECT_EQ(scroll->value(), 0);
            EXPECT_TRUE(grid->viewport()->rect().contains(grid->headerRect(0))) << testing::PrintToString(grid->headerRect(0));
            EXPECT_TRUE(framed.inView(model.sections()[0].hits.first()));
        } else {
            EXPECT_EQ(grid->tileRect(first->id()).top(), firstTop) << first->title.toStdString();
            EXPECT_GT(scroll->value(), c.scrolled);
        }
    }
}

TEST_F(ResultsGridTest, ARightClickAsksForTheResultsMenu)
{
    SearchModel &model = showing(test::pictures(3));
    Shown shown;
    Hit *hit = model.flat()[2];
    QSignalSpy asked(&shown.grid, &ResultsGrid::menuRequested);
    const QPoint at = centreOf(shown.grid, hit);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, shown.grid.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(shown.grid.viewport(), &event);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().at(0).value<Hit *>(), hit);
}

TEST_F(ResultsGridTest, AWebVideoDragsItsPageALocalFileItsFileAndAWebPictureItsFetchedFile)
{
    SearchModel &model = showing({test::video(1), test::picture(3)});
    Hit *video = model.flat()[0];
    std::unique_ptr<QMimeData> data(ResultsGrid::defaultDragItem(*video));
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl(QStringLiteral("https://videos.example/watch/1"))});
    // The web picture carries the item that fetches its full picture into a named file.
    std::unique_ptr<QMimeData> picture(ResultsGrid::defaultDragItem(*model.flat()[1]));
    EXPECT_NE(qobject_cast<DragItem *>(picture.get()), nullptr);

    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(test::textured(8, 8).save(path));
    RawHit raw = test::picture(2);
    raw.full = QUrl::fromLocalFile(path).toString();
    SearchModel &local = showing({raw}, QStringLiteral("bookmarks"));
    std::unique_ptr<QMimeData> file(ResultsGrid::defaultDragItem(*local.flat()[0]));
    EXPECT_EQ(file->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
}

TEST_F(ResultsGridTest, SensitiveResultsAreVeiledWithABlurInBlurModeAndLeftOutInHideMode)
{
    RawHit flagged = test::picture(7);
    flagged.nsfw = true;
    SearchModel &model = SearchModel::shared();
    model.setSensitiveMode(QStringLiteral("hide"));
    showing({test::picture(1), flagged});
    EXPECT_EQ(model.flat().size(), 1);

    model.setSensitiveMode(QStringLiteral("blur"));
    ASSERT_EQ(model.flat().size(), 2);
    Shown shown;
    Hit *veiled = nullptr;
    for (Hit *hit : model.flat()) {
        if (hit->sensitive().value_or(false))
            veiled = hit;
    }
    ASSERT_NE(veiled, nullptr);
    TileUI *tile = shown.grid.tile(veiled->id());
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(eventually([&] { return !tile->image().isNull(); }));
    ASSERT_FALSE(tile->blurred().isNull());
    EXPECT_EQ(tile->blurred().size(), tile->image().size());
    EXPECT_NE(tile->blurred(), tile->image().convertToFormat(tile->blurred().format()));
}
