#pragma once

// What a picture of the grid shows of its tiles' marks, read from its pixels: the frame of
// the selection and the check of a pick, both in the accent colour.

#include "runtime/Hit.h"
#include "views/grid/ResultTile.h"
#include "views/grid/ResultsGrid.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <cmath>
#include <functional>

namespace test {

namespace detail {

inline bool nearAccent(const QColor &seen, int within)
{
    const QColor accent = ResultTile::accent();
    return std::abs(seen.red() - accent.red()) + std::abs(seen.green() - accent.green()) + std::abs(seen.blue() - accent.blue())
        < within;
}

// The titles of the tiles wholly in the grid's view for which `shows` holds, given the tile's
// rectangle in `shot`'s pixels.
inline QStringList tilesShowing(const QImage &shot, const QWidget &window, const ResultsGrid &grid, const QList<Hit *> &shown,
                                const std::function<bool(const Hit &, const QRect &)> &shows)
{
    const double ratio = shot.devicePixelRatio();
    QStringList titles;
    for (const Hit *hit : shown) {
        const QRect tile = grid.tileRect(hit->id());
        if (tile.isNull() || !grid.viewport()->rect().contains(tile))
            continue;
        const QRect inShot(grid.viewport()->mapTo(&window, tile.topLeft()) * ratio, tile.size() * ratio);
        if (shows(*hit, inShot))
            titles << hit->title;
    }
    return titles;
}

} // namespace detail

// The titles of the tiles wholly in the grid's view whose left edge `shot` (a picture of
// `window`) shows in the accent colour of the selection's frame.
inline QStringList framedTiles(const QImage &shot, const QWidget &window, const ResultsGrid &grid, const QList<Hit *> &shown)
{
    const double ratio = shot.devicePixelRatio();
    return detail::tilesShowing(shot, window, grid, shown, [&shot, ratio](const Hit &, const QRect &tile) {
        return detail::nearAccent(shot.pixelColor(tile.left() + int(ratio), tile.center().y()), 90);
    });
}

// The titles of the tiles wholly in the grid's view that `shot` shows with the check of a
// pick: its disc of the accent colour in the top right corner of the picture area.
inline QStringList checkedTiles(const QImage &shot, const QWidget &window, const ResultsGrid &grid, const QList<Hit *> &shown,
                                double scale)
{
    const double ratio = shot.devicePixelRatio();
    return detail::tilesShowing(shot, window, grid, shown, [&](const Hit &hit, const QRect &tile) {
        const QRectF area = ResultTile::area(QRectF(QPointF(0, 0), QSizeF(tile.size()) / ratio), scale, ResultTile::isVideo(hit));
        // The disc is 20 points across, 6 in from the corner.
        const QRect corner((tile.left() + int((area.right() - 30) * ratio)), tile.top() + int(area.top() * ratio),
                           int(30 * ratio), int(30 * ratio));
        int accent = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y) {
            for (int x = corner.left(); x <= corner.right(); ++x)
                accent += detail::nearAccent(shot.pixelColor(x, y), 60) ? 1 : 0;
        }
        // Most of the disc: the rest is the white check and the smoothed edge.
        return accent > 100 * ratio * ratio;
    });
}

} // namespace test
