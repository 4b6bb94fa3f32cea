#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

// The small symbols of the result views, drawn as paths so they stay sharp at any scale:
// each fills or strokes the square it is given.
class Pictograms final
{
public:
    Pictograms() = delete;

    // A filled disc with a right-pointing triangle cut out of it.
    static void playCircle(QPainter &painter, const QRectF &square, const QColor &color);
    // A five-pointed star.
    static QPainterPath star(const QRectF &square);
    // A disc in `disc` with a check mark in `mark`.
    static void checkCircle(QPainter &painter, const QRectF &square, const QColor &mark, const QColor &disc);
    // A ring in `ring` over a disc in `disc`.
    static void circle(QPainter &painter, const QRectF &square, const QColor &ring, const QColor &disc);
    // An eye crossed out.
    static void eyeSlash(QPainter &painter, const QRectF &square, const QColor &color);
    // A framed landscape: the stand-in for a picture that couldn't be loaded.
    static void photo(QPainter &painter, const QRectF &square, const QColor &color);
    // Two arrows pointing out of opposite corners.
    static void expand(QPainter &painter, const QRectF &square, const QColor &color);
    // A cross.
    static void xmark(QPainter &painter, const QRectF &square, const QColor &color);
    // A chevron pointing left (`left`) or right.
    static void chevron(QPainter &painter, const QRectF &square, const QColor &color, bool left);
    // An arc that turns with `turn` (0 to 1): the busy indicator.
    static void spinner(QPainter &painter, const QRectF &square, const QColor &color, double turn);
    // A soft dark halo behind a shape, standing in for a drop shadow.
    static void halo(QPainter &painter, const QPainterPath &shape, double radius, double opacity);
};
