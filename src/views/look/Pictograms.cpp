/*
 * Builds each symbol from fractions of its square's side, so one set of proportions serves every
 * size, while a least stroke width keeps small ones visible. The drawing methods save the
 * painter's state and restore it, so a caller's pen and brush survive. Symbols meant to lie on
 * pictures draw their halo first and themselves over it. The star is handed back as a path for the
 * caller to paint.
 */
#include "views/look/Pictograms.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

namespace {

// Round caps and joins keep the ends and corners of thick strokes from looking cut off or spiked.
QPen roundPen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

void Pictograms::playCircle(QPainter &painter, const QRectF &square, const QColor &color)
{
    QPainterPath disc;
    disc.addEllipse(square);
    const double side = square.width();
    const QPointF centre = square.center();
    // The triangle is taken out of the disc, not painted on it, so what lies behind shows through.
    // At side 100 its base stands 14 left of the centre, 22 up and down, and its tip lies 25 to
    // the right.
    QPainterPath triangle;
    triangle.moveTo(centre + QPointF(-side * 0.14, -side * 0.22));
    triangle.lineTo(centre + QPointF(side * 0.25, 0));
    triangle.lineTo(centre + QPointF(-side * 0.14, side * 0.22));
    triangle.closeSubpath();
    painter.save();
    halo(painter, disc, 3, 0.33);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(disc.subtracted(triangle));
    painter.restore();
}

QPainterPath Pictograms::star(const QRectF &square)
{
    QPainterPath path;
    const QPointF centre = square.center();
    const double outer = square.width() / 2;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        // Ten points 36 degrees apart, starting straight up because y grows downwards. Even ones
        // lie on the outer radius and odd ones on the inner: a square of 20 gives 10 and 4.5 in
        // turn.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 == 0 ? outer : inner;
        const QPointF point = centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

void Pictograms::checkCircle(QPainter &painter, const QRectF &square, const QColor &mark, const QColor &disc)
{
    QPainterPath shape;
    shape.addEllipse(square);
    painter.save();
    halo(painter, shape, 2, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    painter.drawEllipse(square);
    const double side = square.width();
    QPainterPath tick;
    tick.moveTo(square.topLeft() + QPointF(side * 0.28, side * 0.52));
    tick.lineTo(square.topLeft() + QPointF(side * 0.44, side * 0.67));
    tick.lineTo(square.topLeft() + QPointF(side * 0.72, side * 0.36));
    // The tick is 11% of the side wide; below a side of about 14 the floor of 1.5 takes over.
    painter.setPen(roundPen(mark, std::max(1.5, side * 0.11)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.restore();
}

void Pictograms::circle(QPainter &painter, const QRectF &square, const QColor &ring, const QColor &disc)
{
    QPainterPath shape;
    shape.addEllipse(square);
    painter.save();
    halo(painter, shape, 2, 0.5);
    const double width = std::max(1.5, square.width() * 0.09);
    // A stroke lies half on either side of its line, so the ellipse moves in by half the width to
    // keep the ring inside the square. At side 20 the ring is 1.8 wide and the inset 0.9.
    const QRectF inside = square.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(disc);
    // The disc reaches the middle of the ring's stroke, so no gap can show between the two.
    painter.drawEllipse(inside);
    painter.setPen(QPen(ring, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(inside);
    painter.restore();
}

void Pictograms::eyeSlash(QPainter &painter, const QRectF &square, const QColor &color)
{
    const double side = square.width();
    const QPointF centre = square.center();
    painter.save();
    const double width = std::max(1.2, side * 0.09);
    painter.setPen(roundPen(color, width));
    painter.setBrush(Qt::NoBrush);
    QPainterPath eye;
    // A quadratic curve rises only half way to its control point: with controls at half the side,
    // the lids peak at a quarter of it above and below the centre.
    eye.moveTo(centre + QPointF(-side * 0.45, 0));
    eye.quadTo(centre + QPointF(0, -side * 0.5), centre + QPointF(side * 0.45, 0));
    eye.quadTo(centre + QPointF(0, side * 0.5), centre + QPointF(-side * 0.45, 0));
    painter.drawPath(eye);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(centre, side * 0.12, side * 0.12);
    painter.setPen(roundPen(color, width));
    painter.drawLine(centre + QPointF(-side * 0.38, -side * 0.38), centre + QPointF(side * 0.38, side * 0.38));
    painter.restore();
}

void Pictograms::photo(QPainter &painter, const QRectF &square, const QColor &color)
{
    const double side = square.width();
    // Wider than high, like a landscape print: a square of 100 gives a frame of 88 by 68.
    const QRectF frame = square.adjusted(side * 0.06, side * 0.16, -side * 0.06, -side * 0.16);
    painter.save();
    painter.setPen(roundPen(color, std::max(1.5, side * 0.07)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, side * 0.1, side * 0.1);
    QPainterPath hills;
    // Two peaks, the left one higher, measured from the frame. At side 100, with the frame's top
    // left at (6, 16), the line runs (14, 74), (39, 46.6), (58, 62), (70, 56.8), (86, 74).
    hills.moveTo(frame.left() + side * 0.08, frame.bottom() - side * 0.1);
    hills.lineTo(frame.left() + side * 0.33, frame.top() + frame.height() * 0.45);
    hills.lineTo(frame.left() + side * 0.52, frame.bottom() - side * 0.22);
    hills.lineTo(frame.left() + side * 0.64, frame.top() + frame.height() * 0.6);
    hills.lineTo(frame.right() - side * 0.08, frame.bottom() - side * 0.1);
    painter.drawPath(hills);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    // The sun stands right above the lower peak: at side 100 its centre is (70, 36).
    painter.drawEllipse(QPointF(frame.right() - side * 0.24, frame.top() + side * 0.2), side * 0.07, side * 0.07);
    painter.restore();
}

void Pictograms::expand(QPainter &painter, const QRectF &square, const QColor &color)
{
    const double side = square.width();
    const QRectF box = square.adjusted(side * 0.15, side * 0.15, -side * 0.15, -side * 0.15);
    const double arm = side * 0.28;
    painter.save();
    painter.setPen(roundPen(color, std::max(1.3, side * 0.11)));
    painter.setBrush(Qt::NoBrush);
    // Each arrow is a shaft from its corner to just short of the centre and a head of two arms
    // along the box's edges. At side 100 the shafts end at 45 and 55 on both axes, which leaves a
    // gap that keeps the arrows apart.
    painter.drawLine(box.topLeft(), box.center() - QPointF(side * 0.05, side * 0.05));
    painter.drawPolyline(QList<QPointF>{box.topLeft() + QPointF(0, arm), box.topLeft(), box.topLeft() + QPointF(arm, 0)});
    painter.drawLine(box.bottomRight(), box.center() + QPointF(side * 0.05, side * 0.05));
    painter.drawPolyline(
        QList<QPointF>{box.bottomRight() - QPointF(0, arm), box.bottomRight(), box.bottomRight() - QPointF(arm, 0)});
    painter.restore();
}

void Pictograms::xmark(QPainter &painter, const QRectF &square, const QColor &color)
{
    const QRectF box = square.adjusted(square.width() * 0.22, square.height() * 0.22, -square.width() * 0.22,
                                       -square.height() * 0.22);
    painter.save();
    painter.setPen(roundPen(color, std::max(1.3, square.width() * 0.12)));
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    painter.restore();
}

void Pictograms::chevron(QPainter &painter, const QRectF &square, const QColor &color, bool left)
{
    const double side = square.width();
    const QPointF centre = square.center();
    // The sign mirrors one shape about the centre: with 1 the ends lie right of it and the tip
    // left, with -1 the other way round.
    const double direction = left ? 1 : -1;
    painter.save();
    painter.setPen(roundPen(color, std::max(1.5, side * 0.12)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QList<QPointF>{centre + QPointF(direction * side * 0.14, -side * 0.3),
                                        centre + QPointF(-direction * side * 0.16, 0),
                                        centre + QPointF(direction * side * 0.14, side * 0.3)});
    painter.restore();
}

void Pictograms::spinner(QPainter &painter, const QRectF &square, const QColor &color, double turn)
{
    const double width = std::max(1.5, square.width() * 0.12);
    const QRectF ring = square.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.save();
    QColor faint = color;
    // The track is a fifth of the colour's own opacity, so a translucent colour keeps the same
    // contrast between track and arc.
    faint.setAlphaF(color.alphaF() * 0.2);
    painter.setPen(QPen(faint, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    painter.setPen(roundPen(color, width));
    // QPainter counts sixteenths of a degree, counterclockwise from three o'clock. Turn 0 starts
    // at 90 degrees, the top; turn 0.25 gives -1440 + 1440 = 0, three o'clock, so a growing turn
    // runs clockwise. The negative span lays the 100-degree arc clockwise from there.
    const int start = int(-turn * 360 * 16) + 90 * 16;
    painter.drawArc(ring, start, -100 * 16);
    painter.restore();
}

// Must come before the shape is painted: the strokes reach inwards from the outline as well as
// outwards, and the shape's own fill covers the inner half.
void Pictograms::halo(QPainter &painter, const QPainterPath &shape, double radius, double opacity)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    // Rings of falling strength around the outline approximate a blurred shadow.
    const int rings = std::max(1, int(std::ceil(radius)));
    // Strokes overlap, so the dark builds up towards the outline. Radius 3 and opacity 0.33 give
    // widths 6, 4 and 2 with alphas 0.033, 0.066 and 0.099; half of the widest is the radius, the
    // farthest the halo reaches.
    for (int i = rings; i >= 1; --i) {
        QColor shade(0, 0, 0);
        shade.setAlphaF(opacity * 0.45 * (1.0 - double(i - 1) / rings) / rings * 2);
        painter.setPen(QPen(shade, 2.0 * i * radius / rings, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(shape);
    }
    painter.restore();
}
