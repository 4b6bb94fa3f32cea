/*
 * Draws a capsule button entirely by hand from a few state fields, while QToolButton still handles
 * presses, clicks and the menu. The setters store a state and ask for a repaint, and also for a
 * new layout where the width can change. sizeHint() and paintEvent() add up the same padding,
 * symbol, gap, title and chevron, so a change to one must be made in the other or the contents no
 * longer fit the capsule.
 */
#include "views/look/Chip.h"

#include "views/look/Brand.h"

#include <QEvent>
#include <QIcon>
#include <QMenu>
#include <QPainter>

namespace {
constexpr int kGap = 6;
constexpr int kIndicator = 9;
} // namespace

Chip::Chip(QWidget *parent)
    : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(Brand::font(13));
}

void Chip::setLit(bool lit)
{
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

void Chip::setSymbol(const QString &name)
{
    if (m_symbol == name)
        return;
    m_symbol = name;
    // The chip paints its symbol itself, in its ink; the same symbol is its icon as well, for
    // what reads the button rather than its picture.
    setIcon(name.isEmpty() ? QIcon() : QIcon(Brand::symbol(symbolShown(name), 1.0)));
    updateGeometry();
    update();
}

Brand::Symbol Chip::symbolShown(const QString &name)
{
    return {name, Brand::Look::mark(), kSymbol};
}

void Chip::setFilled(bool filled)
{
    m_filled = filled;
    setFont(Brand::font(13, filled ? QFont::Bold : QFont::Normal));
    updateGeometry();
    update();
}

void Chip::setInk(const QColor &ink)
{
    m_ink = ink;
    update();
}

void Chip::setIndicated(bool indicated)
{
    if (m_indicated == indicated)
        return;
    m_indicated = indicated;
    updateGeometry();
    update();
}

bool Chip::hasIndicator() const
{
    return m_indicated && menu() != nullptr;
}

int Chip::padX() const
{
    return m_filled ? 14 : kPadX;
}

QSize Chip::sizeHint() const
{
    const QFontMetrics metrics(font());
    // With a title 40 pixels wide, a symbol and a chevron, an unfilled chip asks for 24 + 40 + 19
    // + 13 = 96 pixels. A symbol without a title brings no gap.
    int width = 2 * padX() + metrics.horizontalAdvance(text());
    if (!m_symbol.isEmpty())
        width += kSymbol + (text().isEmpty() ? 0 : kGap);
    if (hasIndicator())
        width += kIndicator + kGap - 2;
    return {width, metrics.height() + 2 * kPadY};
}

QSize Chip::minimumSizeHint() const
{
    // paintEvent() never shortens the title, so the chip can't do with less than its full size.
    return sizeHint();
}

void Chip::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QToolButton::enterEvent(event);
}

void Chip::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QToolButton::leaveEvent(event);
}

void Chip::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QToolButton::changeEvent(event);
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, the one-pixel rim falls on whole pixels and stays inside the widget.
    const QRectF capsule = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = capsule.height() / 2;
    const bool live = isEnabled();
    // An open menu keeps the chip looking pressed for as long as it shows.
    const bool down = isDown() || (menu() && menu()->isVisible());

    QColor fill;
    QColor rim;
    // Filled wins over lit: a chip that is both is drawn solid, without a rim.
    if (m_filled) {
        fill = Brand::red();
        if (down)
            fill = fill.darker(115);
        else if (m_hovered && live)
            fill = fill.lighter(108);
        if (!live)
            fill.setAlphaF(0.4);
        rim = Qt::transparent;
    } else if (m_lit) {
        fill = Brand::red();
        fill.setAlphaF(down ? 0.2 : m_hovered ? 0.16 : 0.12);
        rim = Brand::red();
        rim.setAlphaF(0.55);
    } else {
        fill = down ? Brand::Look::ink() : m_hovered ? Brand::Look::raised() : Brand::Look::surface();
        rim = Brand::Look::line();
    }
    painter.setPen(rim.alpha() ? QPen(rim, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, radius, radius);

    QColor ink = m_ink.isValid() ? m_ink : Brand::Look::mark();
    // A disabled chip shows it by fainter ink; only the filled one fades its ground too.
    if (!live)
        ink.setAlphaF(m_filled ? 0.6 : 0.35);
    const qreal ratio = devicePixelRatioF();
    int x = padX();
    if (!m_symbol.isEmpty()) {
        painter.drawPixmap(QRect(x, (height() - kSymbol) / 2, kSymbol, kSymbol), Brand::symbol(m_symbol, ink, kSymbol, ratio));
        x += kSymbol + (text().isEmpty() ? 0 : kGap);
    }
    painter.setPen(ink);
    painter.setFont(font());
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // The spare pixel keeps rounding from clipping the last letter.
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (hasIndicator()) {
        QColor chevron = ink;
        // Scales the ink's own alpha, so the chevron fades with a disabled chip: 0.35 becomes
        // about 0.25.
        chevron.setAlphaF(ink.alphaF() * 0.7);
        // Four pixels after the title, the same kGap - 2 that sizeHint() sets aside.
        const int left = x + textWidth + kGap - 2;
        painter.drawPixmap(QRect(left, (height() - kIndicator) / 2 + 1, kIndicator, kIndicator),
                           Brand::symbol(QStringLiteral("chevron-down"), chevron, kIndicator, ratio));
    }
}
