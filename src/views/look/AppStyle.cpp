/*
 * Draws the two "more" chevrons of a toolbar as vector icons and makes menus scroll, leaving other
 * hints and icons to the base style. standardIcon() settles the reading direction and hands a
 * ChevronsIcon engine to the QIcon it returns. When the icon is needed as a picture, pixmap() goes
 * through scaledPixmap(), which makes a clear pixmap and calls paint() on it. The engine keeps
 * just its direction, so it can be cloned freely and draws the same at any size.
 */
#include "views/look/AppStyle.h"

#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

namespace {
// Grey reads on the light windows and the dark one alike.
constexpr QRgb kInk = 0xff8e8e93;

// The two chevrons of a bar's "more" button, drawn at any size.
class ChevronsIcon final : public QIconEngine
{
public:
    ChevronsIcon(Qt::Orientation orientation, bool rightToLeft)
        : m_orientation(orientation)
        , m_rightToLeft(rightToLeft)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal side = std::min(rect.width(), rect.height());
        // An empty rectangle stops here, before the pen width is divided by the side.
        if (side <= 0)
            return;
        // Drawn pointing right in a unit square, then turned to the bar's direction.
        QPainterPath path;
        // The second chevron ends at 0.51 + 0.25 = 0.76, so the pair spans 0.24 to 0.76 and sits
        // centred in the square.
        for (const qreal x : {0.24, 0.51}) {
            path.moveTo(x, 0.25);
            path.lineTo(x + 0.25, 0.5);
            path.lineTo(x, 0.75);
        }
        // The two shifts make the square's middle the centre of the turn; without them it would
        // turn about its corner and leave the square. A vertical bar points down whichever way the
        // text reads.
        QTransform turn;
        turn.translate(0.5, 0.5);
        if (m_orientation == Qt::Vertical)
            turn.rotate(90);
        else if (m_rightToLeft)
            turn.rotate(180);
        turn.translate(-0.5, -0.5);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(QRectF(rect).center() - QPointF(side / 2, side / 2));
        painter->scale(side, side);
        QColor ink = QColor::fromRgba(kInk);
        if (mode == QIcon::Disabled)
            ink.setAlphaF(0.4);
        // The painter is scaled by the side, so the width is divided by it: side 20 gives a 2
        // pixel line, side 10 the minimum of 1.2.
        QPen pen(ink, std::max<qreal>(1.2, side / 10) / side);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(turn.map(path));
        painter->restore();
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // A 16 by 16 size at scale 2 makes 32 by 32 pixels, while paint() still works in 16 by 16
        // because the pixmap carries the ratio.
        QPixmap picture(size * scale);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint(&painter, QRect(QPoint(), size), mode, state);
        return picture;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine *clone() const override { return new ChevronsIcon(m_orientation, m_rightToLeft); }
    QString key() const override { return QStringLiteral("chevrons"); }

private:
    Qt::Orientation m_orientation;
    bool m_rightToLeft;
};
} // namespace

AppStyle::AppStyle() = default;

int AppStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *returnData) const
{
    // The engines menu alone lists about ninety items: in columns it would cover the screen.
    if (hint == SH_Menu_Scrollable)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    // The option's direction wins over the widget's, and the application's serves when neither is
    // given.
    const bool rightToLeft = (option ? option->direction : (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection()))
        == Qt::RightToLeft;
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
        // The QIcon takes ownership of the engine.
        return QIcon(new ChevronsIcon(Qt::Horizontal, rightToLeft));
    case SP_ToolBarVerticalExtensionButton:
        return QIcon(new ChevronsIcon(Qt::Vertical, rightToLeft));
    default:
        return QProxyStyle::standardIcon(icon, option, widget);
    }
}
