/*
 * Works out where the result tiles lie and answers which tile is at a point, in a rectangle or
 * under an id. build() stacks the sections downwards into blocks, each with its columns, row tops
 * and row heights, and notes every hit's place. The queries read only what the last build()
 * stored, so it must run again when the sections, width or scale change. A Place is a block's
 * number and an index into its hits, so one kept from before a new build() may point at another
 * tile or at none.
 */
#include "views/grid/GridLayout.h"

#include "runtime/Hit.h"
#include "views/grid/ResultTile.h"

#include <algorithm>
#include <cmath>

GridLayout::Columns GridLayout::columns(double available, double minimum, double maximum)
{
    // The count stays at 1 even without room, because rows and columns are found by dividing by
    // it.
    if (available <= 0)
        return {1, 0};
    // A row of n columns has n - 1 gaps, so one gap is added to the room to make each column cost
    // its minimum plus a gap. With a gap of 10, a room of 800 and a minimum of 190, 810 / 200
    // gives 4 columns, each (800 - 30) / 4 = 192.5 wide, floored to 192.
    const int count = std::max(1, int(std::floor((available + kGap) / (minimum + kGap))));
    const double width = std::min(maximum, (available - (count - 1) * kGap) / count);
    return {count, std::floor(width)};
}

std::pair<double, double> GridLayout::columnRange(const QString &sectionId, double scale)
{
    if (sectionId == u"videos")
        return {250 * scale, 360 * scale};
    return {190 * scale, 280 * scale};
}

bool GridLayout::hasHeaders(const QList<ResultSection> &sections)
{
    // A lone section gets a header too unless its id is "results".
    return !(sections.size() <= 1 && (sections.isEmpty() || sections.first().id == u"results"));
}

void GridLayout::build(const QList<ResultSection> &sections, double width, double scale, double headerHeight)
{
    m_blocks.clear();
    m_places.clear();
    const bool headers = hasHeaders(sections);
    const double available = std::max(0.0, width - 2 * kPadding);
    // Kept as members so that tileRect() later places tiles by the same heights the rows were
    // built with.
    m_pictureTile = ResultTile::height(scale, false);
    m_videoTile = ResultTile::height(scale, true);
    const int pictureTile = m_pictureTile;
    const int videoTile = m_videoTile;
    double y = kPadding;
    for (const ResultSection &section : sections) {
        Block block;
        block.id = section.id;
        block.top = y;
        if (headers) {
            block.header = QRectF(kPadding, y, available, headerHeight);
            y += headerHeight + kHeaderGap;
        }
        const auto [minimum, maximum] = columnRange(section.id, scale);
        block.columns = columns(available, minimum, maximum);
        const double used = block.columns.count * block.columns.width + (block.columns.count - 1) * kGap;
        // Centres the columns in what the maximum width and the rounding leave over: 4 columns of
        // 192 with gaps of 10 use 798 of 800, so they start 1 further in.
        block.left = kPadding + std::max(0.0, (available - used) / 2);
        block.hits = section.hits;
        for (qsizetype i = 0; i < section.hits.size(); i += block.columns.count) {
            bool video = false;
            // One video makes the whole row as tall as a video tile. The bound cuts the last row
            // short: 10 hits in 4 columns leave it indexes 8 and 9.
            for (qsizetype j = i; j < std::min(section.hits.size(), i + block.columns.count); ++j)
                video = video || ResultTile::isVideo(*section.hits[j]);
            // The gap goes before each row but the first, so none is left under the last one.
            if (!block.rowTops.isEmpty())
                y += kGap;
            block.rowTops << y;
            block.rowHeights << (video ? videoTile : pictureTile);
            y += block.rowHeights.last();
        }
        block.bottom = y;
        // The size of m_blocks is the number this block is about to get, so the places must be
        // noted before it is appended.
        for (qsizetype i = 0; i < section.hits.size(); ++i)
            m_places.insert(section.hits[i]->id(), Place{int(m_blocks.size()), i});
        m_blocks << block;
        y += kSectionGap;
    }
    // The last section added a gap with nothing after it; that is taken off and the bottom padding
    // put in its place.
    m_height = m_blocks.isEmpty() ? 0 : y - kSectionGap + kPadding;
}

QRectF GridLayout::tileRect(const Place &place) const
{
    const Block &block = m_blocks[place.block];
    // Index 9 in 4 columns is row 2, column 1, both counted from 0.
    const qsizetype row = place.index / block.columns.count;
    const qsizetype column = place.index % block.columns.count;
    const double height = ResultTile::isVideo(*block.hits[place.index]) ? m_videoTile : m_pictureTile;
    // A tile shorter than its row sits in the row's middle.
    const double top = block.rowTops[row] + (block.rowHeights[row] - height) / 2;
    return {block.left + column * (block.columns.width + kGap), top, block.columns.width, height};
}

Hit *GridLayout::hitAt(const Place &place) const
{
    return m_blocks[place.block].hits[place.index];
}

QList<GridLayout::Place> GridLayout::tilesIn(const QRectF &rect) const
{
    QList<Place> places;
    for (int b = 0; b < m_blocks.size(); ++b) {
        const Block &block = m_blocks[b];
        // A section without hits has no rows to look through, though it may still have a header.
        if (block.bottom < rect.top() || block.top > rect.bottom() || block.rowTops.isEmpty())
            continue;
        // The first row whose bottom reaches the rectangle, found by halving.
        qsizetype first = 0;
        qsizetype last = block.rowTops.size();
        // Row bottoms only grow, which halving relies on. With bottoms at 90, 190 and 290 and a
        // rectangle from 195, row 1 ends too early and row 2 reaches it, so the search stops at 2.
        while (first < last) {
            const qsizetype middle = (first + last) / 2;
            if (block.rowTops[middle] + block.rowHeights[middle] < rect.top())
                first = middle + 1;
            else
                last = middle;
        }
        for (qsizetype row = first; row < block.rowTops.size(); ++row) {
            if (block.rowTops[row] > rect.bottom())
                break;
            const qsizetype from = row * block.columns.count;
            const qsizetype to = std::min(block.hits.size(), from + block.columns.count);
            // Takes whole rows without looking at the rectangle's left and right, so a tile beside
            // it can be included.
            for (qsizetype i = from; i < to; ++i)
                places << Place{b, i};
        }
    }
    return places;
}

std::optional<GridLayout::Place> GridLayout::tileAt(QPointF point) const
{
    // The exact test is needed because tilesIn() gives whole rows; a point in a gap or above a
    // shorter tile finds none.
    for (const Place &place : tilesIn(QRectF(point, QSizeF(1, 1)))) {
        if (tileRect(place).contains(point))
            return place;
    }
    return std::nullopt;
}

std::optional<GridLayout::Place> GridLayout::find(int id) const
{
    // An id that wasn't among the sections of the last build() has no place.
    const auto found = m_places.constFind(id);
    if (found == m_places.constEnd())
        return std::nullopt;
    return *found;
}
