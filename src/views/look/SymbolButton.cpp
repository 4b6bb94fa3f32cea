/*
 * Paints a round, translucent white button with one pictogram in its middle. Enter and leave
 * events keep the hover flag and ask for a repaint; the paint derives the disc's strength from
 * that flag and the base class's enabled and pressed states.
 */
#include "views/look/SymbolButton.h"

#include "views/look/Pictograms.h"

#include <QPainter>

namespace {
constexpr int kSide = 32;
}

SymbolButton::SymbolButton(Symbol symbol, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize SymbolButton::sizeHint() const
{
    return {kSide, kSide};
}

void SymbolButton::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SymbolButton::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // One pixel is left free on each side so the outline isn't cut at the widget's edge.
    const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
    // The order decides: disabled wins over pressed, and pressed over hovered.
    const double strength = !isEnabled() ? 0.04 : isDown() ? 0.26 : m_hovered ? 0.18 : 0.1;
    painter.setPen(QPen(QColor(255, 255, 255, int(255 * 0.12)), 1));
    painter.setBrush(QColor(255, 255, 255, int(255 * strength)));
    painter.drawEllipse(disc);
    const QColor ink(255, 255, 255, isEnabled() ? 235 : 90);
    // At the hinted side of 32 the disc is 30 wide and the pictogram's square 15.
    const double side = disc.width() * 0.5;
    const QRectF square(disc.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    switch (m_symbol) {
    case Symbol::chevronLeft:
        Pictograms::chevron(painter, square, ink, true);
        break;
    case Symbol::chevronRight:
        Pictograms::chevron(painter, square, ink, false);
        break;
    case Symbol::close:
        Pictograms::xmark(painter, square, ink);
        break;
    }
}
