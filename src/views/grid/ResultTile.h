#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class Hit;
class QPainter;
class TileUI;

// How one result is drawn in the grid: a picture area with its marks, a title line and one
// or two info lines. The tile is painted, not a widget, so a grid of thousands costs only
// what is on screen; the grid hands it its state and attaches the clicks.
class ResultTile final
{
public:
    ResultTile() = delete;

    // The grid's state for one tile.
    struct Input {
        bool selected = false; // selected or picked: the highlight
        bool playing = false;  // its video plays inside the tile
        double scale = 1.0;    // the grid's thumbnail scale
        bool veil = true;      // sensitive pictures are veiled
        bool picking = false;  // selection mode: the pick circle shows
        bool picked = false;   // the check mark
        bool keep = false;     // the mark of a group's biggest copy
        bool marked = false;   // bookmarked
        std::optional<QString> unit; // the size badge's unit, when the caller read it already
    };

    // The controls over a playing video.
    enum class Spot { none, expand, stop };

    static constexpr double kPadding = 6;
    static constexpr double kSpacing = 4;
    static constexpr double kRadius = 14;
    static constexpr double kAreaRadius = 12;
    static constexpr double kPictureRadius = 10;
    static constexpr double kPictureHeight = 170;
    static constexpr double kVideoHeight = 150;

    // The texts a tile shows.
    [[nodiscard]] static QString titleLine(const Hit &hit);
    [[nodiscard]] static QString byLine(const Hit &hit);
    [[nodiscard]] static QString viewsLine(const Hit &hit);
    [[nodiscard]] static QString siteLine(const Hit &hit);
    [[nodiscard]] static QString helpLine(const Hit &hit);
    // Whether the site icon shows: the site has a dot in it.
    [[nodiscard]] static bool showsSiteIcon(const Hit &hit);
    // The picture is veiled: veiling is on, the result is flagged and not playing.
    [[nodiscard]] static bool veiled(const Hit &hit, const Input &input);
    [[nodiscard]] static bool isVideo(const Hit &hit);

    // Sizes, in points.
    [[nodiscard]] static double areaHeight(double scale, bool video);
    [[nodiscard]] static int height(double scale, bool video);
    // The picture area inside a tile's rectangle.
    [[nodiscard]] static QRectF area(const QRectF &tile, double scale, bool video);
    // The box, fit and corners of the picture shown in a picture area.
    struct PictureShape {
        QSize box;
        bool fill = false;
        double radius = 0;
    };
    [[nodiscard]] static PictureShape pictureShape(const QRectF &area, bool video);
    // The expand and stop buttons of a playing tile, over the top right of its area.
    struct PlayerButtons {
        QRectF both;
        QRectF expand;
        QRectF stop;
    };
    [[nodiscard]] static PlayerButtons playerButtons(const QRectF &area);
    // Their help texts.
    static const QString kExpandHelp;
    static const QString kStopHelp;
    // Draws those buttons (the inline player lies over the tile's own drawing of them).
    static void paintPlayerButtons(QPainter &painter, const PlayerButtons &buttons);

    // Draws the tile into `tile`; `turn` (0 to 1) turns the spinner of a tile still loading.
    // Only the parts crossing `exposed` are drawn; all of them when it is null.
    static void paint(QPainter &painter, const QRectF &tile, const Hit &hit, TileUI *ui, const Input &input,
                      double turn, const QRectF &exposed = QRectF());
    // Which control of a playing tile lies under `point`.
    [[nodiscard]] static Spot spotAt(const QRectF &tile, const Hit &hit, const Input &input, QPointF point);
    // The help text at `point`: a mark's own, else helpLine.
    [[nodiscard]] static QString toolTipAt(const QRectF &tile, const Hit &hit, const Input &input, QPointF point);

    // The fonts and colours of the results views.
    [[nodiscard]] static QFont caption(QFont::Weight weight = QFont::Normal);
    [[nodiscard]] static QFont caption2(QFont::Weight weight = QFont::Normal);
    [[nodiscard]] static QColor primaryText();
    [[nodiscard]] static QColor secondaryText();
    [[nodiscard]] static QColor accent();
};
