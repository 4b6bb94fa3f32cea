/*
 * Checks the arithmetic that places results in the grid: how many columns fit, where headers and
 * tiles go, and how a rectangle, a point or an id leads back to a tile. Tests build sections of
 * made-up results, pass them to a layout with a width, a scale and a header height, and read the
 * blocks and rectangles that come out. Nothing is drawn. A layout has to be built before it is
 * asked anything, and the results are held by an OwnedHits that is declared ahead of the sections
 * pointing to them.
 */
#include "views/grid/GridLayout.h"

#include "runtime/Hit.h"
#include "runtime/RawHit.h"
#include "support/OwnedHits.h"
#include "views/grid/ResultTile.h"

#include <gtest/gtest.h>

namespace {

RawHit raw(int n, HitKind kind = HitKind::web)
{
    RawHit hit;
    hit.full = QStringLiteral("https://img.example/%1.jpg").arg(n);
    hit.kind = kind;
    return hit;
}

// The section holds pointers to results kept by `owned`, which therefore has to live as long as
// the section and any layout built from it. The id is used as the title as well.
ResultSection section(test::OwnedHits &owned, const QString &id, int count, HitKind kind = HitKind::web)
{
    ResultSection made{id, id, {}};
    for (int i = 0; i < count; ++i)
        made.hits << &owned.add(raw(int(owned.next()), kind), {});
    return made;
}

} // namespace

// The count is the largest n for which n × minimum + (n − 1) × 12 still fits, but at least one.
// The width is then an equal share of the room up to the maximum: for 1216 and 250, four columns
// fit and each gets (1216 − 36) / 4 = 295.
TEST(GridLayout, ColumnsFitBetweenTheirMinimumAndMaximum)
{
    struct Case {
        double available;
        double minimum;
        double maximum;
        GridLayout::Columns expected;
    };
    const Case cases[] = {
        // Six of 190 fit 1216 (6 × 190 + 5 × 12 = 1200); they share the room: 192 each.
        {1216, 190, 280, {6, 192}},
        // Room for one 190 column and not two: one column, capped at its maximum.
        {300, 190, 280, {1, 280}},
        // Exactly two.
        {392, 190, 280, {2, 190}},
        // Narrower than the minimum: one column as wide as the room.
        {150, 190, 280, {1, 150}},
        // The videos' wider columns.
        {1216, 250, 360, {4, 295}},
        // At scale 2.5 the minimum is 475: two columns.
        {1216, 475, 700, {2, 602}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GridLayout::columns(c.available, c.minimum, c.maximum), c.expected) << c.available << " " << c.minimum;
}

TEST(GridLayout, ColumnRangeFollowsTheScaleAndIsWiderForVideos)
{
    EXPECT_EQ(GridLayout::columnRange(QStringLiteral("results"), 1.0), std::pair(190.0, 280.0));
    EXPECT_EQ(GridLayout::columnRange(QStringLiteral("videos"), 1.0), std::pair(250.0, 360.0));
    // An id other than "videos" gets the narrower range, here doubled by the scale: 190 and 280
    // become 380 and 560.
    EXPECT_EQ(GridLayout::columnRange(QStringLiteral("home-1"), 2.0), std::pair(380.0, 560.0));
}

// It takes both a single section and the id "results" to go without headers. Videos alone get one,
// and so do results as soon as a second section stands beside them.
TEST(GridLayout, OnlyAPlainResultListGoesWithoutHeaders)
{
    test::OwnedHits owned;
    EXPECT_FALSE(GridLayout::hasHeaders({section(owned, QStringLiteral("results"), 2)}));
    EXPECT_TRUE(GridLayout::hasHeaders({section(owned, QStringLiteral("videos"), 2)}));
    EXPECT_TRUE(GridLayout::hasHeaders(
        {section(owned, QStringLiteral("results"), 2), section(owned, QStringLiteral("videos"), 2)}));
}

TEST(GridLayout, TilesFillRowsLeftToRightCentredInTheWidth)
{
    test::OwnedHits owned;
    // Seven tiles in four columns make a full row and one of three, so index 4 is the first tile
    // of the second row.
    const QList<ResultSection> sections{section(owned, QStringLiteral("results"), 7)};
    GridLayout layout;
    // 1000 − 24 of padding: four columns of 235 (4 × 235 + 36 = 976).
    layout.build(sections, 1000, 1.0, 34);
    ASSERT_EQ(layout.blocks().size(), 1);
    EXPECT_EQ(layout.blocks()[0].columns, (GridLayout::Columns{4, 235}));
    // The header height of 34 is passed to build all the same, but a plain result list gets a null
    // header and its first tile starts right at the padding.
    EXPECT_TRUE(layout.blocks()[0].header.isNull());
    const QRectF first = layout.tileRect({0, 0});
    const QRectF second = layout.tileRect({0, 1});
    const QRectF fifth = layout.tileRect({0, 4});
    EXPECT_EQ(first.topLeft(), QPointF(12, 12));
    EXPECT_EQ(second.left(), first.right() + 12);
    EXPECT_EQ(fifth.left(), first.left());
    EXPECT_EQ(fifth.top(), first.bottom() + 12);
    EXPECT_EQ(first.height(), ResultTile::height(1.0, false));
    // The total height ends one padding of 12 below the last row, even though that row isn't full.
    EXPECT_EQ(layout.height(), fifth.bottom() + 12);
}

TEST(GridLayout, WideWindowsCentreColumnsAtTheirMaximum)
{
    test::OwnedHits owned;
    GridLayout layout;
    // Room for 11 columns of 190: they share what is left and stay under 280.
    layout.build({section(owned, QStringLiteral("results"), 3)}, 2400, 1.0, 34);
    const GridLayout::Columns columns = layout.blocks()[0].columns;
    // Three results still give 11 columns: the count follows from the width, not from the number
    // of tiles.
    EXPECT_EQ(columns.count, 11);
    const double used = columns.count * columns.width + (columns.count - 1) * GridLayout::kGap;
    // Here 11 columns share 2376 − 120 of room, about 205 each, so they use all of it and the left
    // edge is at the padding of 12. The tolerance leaves room for rounding.
    EXPECT_NEAR(layout.blocks()[0].left, 12 + (2400 - 24 - used) / 2, 0.5);
}

TEST(GridLayout, HeadersComeBeforeEachSectionAndVideoRowsAreTaller)
{
    test::OwnedHits owned;
    const QList<ResultSection> sections{section(owned, QStringLiteral("results"), 3),
                                        section(owned, QStringLiteral("videos"), 2, HitKind::video)};
    GridLayout layout;
    layout.build(sections, 900, 1.0, 34);
    ASSERT_EQ(layout.blocks().size(), 2);
    const GridLayout::Block &pictures = layout.blocks()[0];
    const GridLayout::Block &videos = layout.blocks()[1];
    // The header spans the width without the padding on both sides: 900 − 24 = 876.
    EXPECT_EQ(pictures.header, QRectF(12, 12, 876, 34));
    EXPECT_EQ(layout.tileRect({0, 0}).top(), 12 + 34 + GridLayout::kHeaderGap);
    // The second section is measured from the bottom of the first, so a change in the height of
    // the picture rows moves the videos along.
    EXPECT_EQ(videos.header.top(), pictures.bottom + GridLayout::kSectionGap);
    EXPECT_EQ(videos.rowHeights[0], ResultTile::height(1.0, true));
    EXPECT_NE(videos.rowHeights[0], pictures.rowHeights[0]);
}

TEST(GridLayout, FindsTheTilesOfARectangleAndAPoint)
{
    test::OwnedHits owned;
    const QList<ResultSection> sections{section(owned, QStringLiteral("results"), 400)};
    GridLayout layout;
    layout.build(sections, 1000, 1.0, 34);
    // The distance from one row's top to the next, gap included; the band below is worked out from
    // it.
    const double rowHeight = layout.blocks()[0].rowHeights[0] + GridLayout::kGap;
    // Rows 10 and 11 (four tiles each) cross a band in their middle.
    const double top = 12 + 10 * rowHeight + 20;
    // The band starts 20 below the top of row 10 and ends 10 below the top of row 11, so it
    // touches both rows: 2 × 4 tiles, from index 40 to 47.
    const QList<GridLayout::Place> band = layout.tilesIn(QRectF(0, top, 1000, rowHeight - 10));
    ASSERT_EQ(band.size(), 8);
    EXPECT_EQ(band.first(), (GridLayout::Place{0, 40}));
    EXPECT_EQ(band.last(), (GridLayout::Place{0, 47}));

    const QRectF tile = layout.tileRect({0, 42});
    EXPECT_EQ(layout.tileAt(tile.center()), (GridLayout::Place{0, 42}));
    // Six to the right of the tile is the middle of the 12 wide gap before tile 43. A point there
    // belongs to neither neighbour, so it gives no place rather than the nearest tile.
    EXPECT_FALSE(layout.tileAt(QPointF(tile.right() + 6, tile.center().y())).has_value());
    EXPECT_EQ(layout.find(sections[0].hits[42]->id()), (GridLayout::Place{0, 42}));
}
