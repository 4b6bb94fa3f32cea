/*
 * Paints a fixed-size round button from its symbol, its dot and whether it is enabled, pressed or
 * hovered; clicks come from QAbstractButton. The setters and the enter and leave handlers record a
 * change and ask for a repaint, and paintEvent turns the state into colours.
 */
#include "views/bars/RoundButton.h"

#include <QPainter>

RoundButton::RoundButton(const QString &symbol, const QString &help, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setToolTip(help);
    setFixedSize(kSide, kSide);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
}

void RoundButton::setSymbol(const QString &symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    update();
}

void RoundButton::setDot(bool shown)
{
    if (m_dot == shown)
        return;
    m_dot = shown;
    update();
}

QSize RoundButton::sizeHint() const
{
    return {kSide, kSide};
}

QColor RoundButton::ink(bool live)
{
    QColor ink = Brand::Look::text();
    if (!live)
        ink.setAlphaF(0.32);
    return ink;
}

// Uses ink and kSymbol just as paintEvent does, so the list keeps to what is drawn.
QList<Brand::Symbol> RoundButton::symbolsShown(const QString &symbol)
{
    return {{symbol, ink(true), kSymbol}, {symbol, ink(false), kSymbol}};
}

void RoundButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RoundButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RoundButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool live = isEnabled();
    QColor fill = Brand::Look::surface();
    // Pressed is tested before hovered, since the mouse is usually over a pressed button too. A
    // disabled one keeps the plain surface.
    if (live && isDown())
        fill = Brand::Look::ink();
    else if (live && m_hovered)
        fill = Brand::Look::raised();
    const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Brand::Look::line(), 1));
    painter.setBrush(fill);
    painter.drawEllipse(circle);

    const QPixmap symbol = Brand::symbol(m_symbol, ink(live), kSymbol, devicePixelRatioF());
    const QRect place((width() - kSymbol) / 2, (height() - kSymbol) / 2, kSymbol, kSymbol);
    painter.drawPixmap(place, symbol);

    // QRect::right() is one less than the edge, hence the + 1 below: the symbol spans 9 to 25, so
    // the dot starts at x = 25 - 8 + 6 = 23 and y = 9 - 5 = 4.
    if (m_dot) {
        // Top-right of the symbol, moved 6 right and 5 up.
        const QRectF dot(place.right() + 1 - kDot + 6, place.top() - 5, kDot, kDot);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Brand::Look::green());
        painter.drawEllipse(dot);
    }
}
