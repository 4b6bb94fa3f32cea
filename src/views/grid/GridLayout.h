#pragma once

#include "model/Sections.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>

#include <optional>

class Hit;

// Where the results grid puts its section headers and tiles for one width and thumbnail
// scale: columns as many as fit between the section's minimum and maximum width, 12 points
// apart, the grid centred; rows as tall as their tallest tile. Pure geometry in content
// coordinates; it keeps the sections' hit pointers only for the life of one layout.
class GridLayout final
{
public:
    static constexpr double kPadding = 12;
    static constexpr double kGap = 12;
    static constexpr double kSectionGap = 14;
    static constexpr double kHeaderGap = 6;

    struct Columns {
        int count = 1;
        double width = 0;
        friend bool operator==(const Columns &, const Columns &) = default;
    };

    // One section: its header (null when headers are off) and its rows of tiles.
    struct Block {
        QString id;
        QRectF header;
        double top = 0;
        double bottom = 0;
        Columns columns;
        double left = 0;
        QList<Hit *> hits;
        QList<double> rowTops;
        QList<double> rowHeights;
    };

    // A tile's place: its block and its position in that block.
    struct Place {
        int block = 0;
        qsizetype index = 0;
        friend bool operator==(const Place &, const Place &) = default;
    };

    // As many columns of at least `minimum` as fit `available` with kGap between them, each
    // at most `maximum` wide; one column, as wide as there is room for, when none fits.
    [[nodiscard]] static Columns columns(double available, double minimum, double maximum);
    // The column bounds of a section at a thumbnail scale: wider for "videos".
    [[nodiscard]] static std::pair<double, double> columnRange(const QString &sectionId, double scale);
    // A plain result list has no header: one section (or none) whose id is "results".
    [[nodiscard]] static bool hasHeaders(const QList<ResultSection> &sections);

    // Lays the sections out in `width` points; `headerHeight` is the height of one header.
    void build(const QList<ResultSection> &sections, double width, double scale, double headerHeight);

    [[nodiscard]] double height() const { return m_height; }
    [[nodiscard]] const QList<Block> &blocks() const { return m_blocks; }
    [[nodiscard]] QRectF tileRect(const Place &place) const;
    [[nodiscard]] Hit *hitAt(const Place &place) const;
    // The tiles whose rows cross `rect`, in order.
    [[nodiscard]] QList<Place> tilesIn(const QRectF &rect) const;
    [[nodiscard]] std::optional<Place> tileAt(QPointF point) const;
    [[nodiscard]] std::optional<Place> find(int id) const;

private:
    QList<Block> m_blocks;
    QHash<int, Place> m_places;
    double m_height = 0;
    // The tile heights of this scale, measured once: measuring makes fonts.
    int m_pictureTile = 0;
    int m_videoTile = 0;
};
